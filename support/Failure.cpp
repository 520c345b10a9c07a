/*
 * Routes each way of ending the program through Finish: Fail after its message, Warn when warnings
 * are fatal, and the output check through Fail. The handler and the fatal switch are shared by the
 * whole process.
 */
#include "support/Failure.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
FailureHandler current_handler = nullptr;
bool warnings_fatal = false;
}  // namespace

void Fail(int code, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  Finish(code);
}

void Finish(int code) {
  // Flushed before the handler runs, since one that throws or jumps away never reaches exit, which
  // would flush otherwise.
  std::fflush(stdout);
  std::fflush(stderr);
  if (current_handler != nullptr) current_handler(code);
  std::exit(code);
}

FailureHandler SetFailureHandler(FailureHandler handler) {
  FailureHandler old = current_handler;
  current_handler = handler;
  return old;
}

void Warn(const char* format, ...) {
  std::fputs(warnings_fatal ? "Error: " : "Warning: ", stderr);
  std::va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
  if (warnings_fatal) Finish(2);
}

void SetWarningsFatal(bool fatal) { warnings_fatal = fatal; }

void CheckOutputWritten() {
  // Cleared so that the message cannot quote a stale error. If only an earlier write failed, the
  // flush may succeed and errno stay 0; the reason is then left out.
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  if (flushed && std::ferror(stdout) == 0) return;
  const int error = errno;
  // Nothing more can reach standard output; a second failed flush in
  // Finish changes nothing.
  Fail(kOutputFailure, "Error: could not write the output to standard output%s%s\n",
       error != 0 ? ": " : "", error != 0 ? std::strerror(error) : "");
}
