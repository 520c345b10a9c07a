#ifndef VANT_TESTS_CAPTURE_H_
#define VANT_TESTS_CAPTURE_H_

// Captures what the program writes to standard output or standard error
// while the object lives, by pointing the file descriptor at a temporary
// file. The simulation writes its trace and its report with the C streams,
// so this sees exactly the bytes the real program would print.
// The tests capture output this way only, one object per stream at a time.

#include <unistd.h>

#include <cstdio>
#include <string>

namespace vant_test {

class Capture {
 public:
  explicit Capture(std::FILE* stream) : stream_(stream), fd_(fileno(stream)) {
    std::fflush(stream_);
    file_ = std::tmpfile();
    saved_ = dup(fd_);
    dup2(fileno(file_), fd_);
  }
  ~Capture() { Finish(); }
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;

  // Restores the stream and returns everything written to it.
  std::string Finish() {
    if (file_ == nullptr) return text_;
    std::fflush(stream_);
    dup2(saved_, fd_);
    close(saved_);
    std::rewind(file_);
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file_)) > 0) text_.append(buffer, got);
    std::fclose(file_);
    file_ = nullptr;
    return text_;
  }

 private:
  std::FILE* stream_;
  int fd_;
  int saved_ = -1;
  std::FILE* file_ = nullptr;
  std::string text_;
};

}  // namespace vant_test

#endif  // VANT_TESTS_CAPTURE_H_
