#ifndef VANT_TESTS_PARAMS_SPECIALFILES_H_
#define VANT_TESTS_PARAMS_SPECIALFILES_H_

// Paths in the test's temporary directory that name no regular file: a
// FIFO that nobody writes to, a bound Unix socket and a symbolic link to a
// device. They are removed when the object goes.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace vant_test {

class SpecialFiles {
 public:
  // `tag` and the process id keep the names of tests that run at once apart.
  SpecialFiles(const std::string& tag, const char* device)
      : fifo(Path(tag, ".fifo")), socket_path(Path(tag, ".sock")), link(Path(tag, "-device.opts")) {
    Remove();
    EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    socket_ = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket_path.c_str());
    EXPECT_EQ(bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(symlink(device, link.c_str()), 0);
  }
  SpecialFiles(const SpecialFiles&) = delete;
  SpecialFiles& operator=(const SpecialFiles&) = delete;
  ~SpecialFiles() {
    close(socket_);
    Remove();
  }

  const std::string fifo;
  const std::string socket_path;
  const std::string link;

 private:
  static std::string Path(const std::string& tag, const char* suffix) {
    return ::testing::TempDir() + "vant-" + tag + "-" + std::to_string(getpid()) + suffix;
  }
  void Remove() {
    unlink(fifo.c_str());
    unlink(socket_path.c_str());
    unlink(link.c_str());
  }
  int socket_ = -1;
};

}  // namespace vant_test

#endif  // VANT_TESTS_PARAMS_SPECIALFILES_H_
