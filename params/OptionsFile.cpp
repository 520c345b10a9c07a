/*
 * Reads a regular file whole into a string, within a size limit. ReadOptionsFile checks the kind
 * of file by path, opens it, checks again on the descriptor and then reads until the end or one
 * byte past the limit. Failures go to Fail, which must not return, after closing the descriptor if
 * it is open.
 */
#include "params/OptionsFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>

#include "support/Failure.h"

namespace {

// Why `mode` is no file to read options from, or nullptr for a regular one.
const char* NotRegularReason(mode_t mode) {
  if (S_ISREG(mode)) return nullptr;
  if (S_ISDIR(mode)) return "it is a directory";
  if (S_ISFIFO(mode)) return "it is a FIFO";
  if (S_ISSOCK(mode)) return "it is a socket";
  if (S_ISCHR(mode)) return "it is a character device";
  if (S_ISBLK(mode)) return "it is a block device";
  return "it is no regular file";
}

}  // namespace

void ReadOptionsFile(const char* path, int64_t limit, std::string* bytes) {
  const long limit_mib = static_cast<long>(limit >> 20);
  struct stat info;
  if (stat(path, &info) != 0) Fail(3, "Error: Could not open options file %s\n", path);
  if (const char* reason = NotRegularReason(info.st_mode)) {
    Fail(3, "Error: Could not open options file %s: %s, not a regular file\n", path, reason);
  }
  // O_NONBLOCK keeps the open from hanging if the path has become a FIFO since stat.
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) Fail(3, "Error: Could not open options file %s\n", path);
  // The path may name another file by now, so the opened one is examined.
  if (fstat(fd, &info) != 0 || NotRegularReason(info.st_mode) != nullptr) {
    close(fd);
    Fail(3, "Error: Could not open options file %s\n", path);
  }
  if (info.st_size > limit) {
    close(fd);
    Fail(3,
         "Error: Could not read options file %s: it holds %lld bytes, more than the %ld MiB "
         "an options file may hold\n",
         path, static_cast<long long>(info.st_size), limit_mib);
  }
  // The size is only a hint (a file can grow, some report 0): read at most
  // one byte beyond the limit to see whether it is passed.
  bytes->assign(static_cast<size_t>(std::min<int64_t>(info.st_size, limit)) + 1, '\0');
  size_t got = 0;
  for (;;) {
    if (got == bytes->size()) {
      if (static_cast<int64_t>(got) > limit) break;
      // Growing before the read matters: a read of 0 bytes would return 0 and look like the end of
      // the file.
      bytes->resize(std::min<size_t>(bytes->size() * 2, static_cast<size_t>(limit) + 1));
    }
    const ssize_t n = read(fd, &(*bytes)[got], bytes->size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      Fail(3, "Error: Could not open options file %s\n", path);
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  if (static_cast<int64_t>(got) > limit) {
    Fail(3,
         "Error: Could not read options file %s: it holds more than the %ld MiB an options "
         "file may hold\n",
         path, limit_mib);
  }
  // Cuts off the unused zero bytes.
  bytes->resize(got);
}
