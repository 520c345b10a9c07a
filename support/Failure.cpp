#include "support/Failure.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {
FailureHandler current_handler = nullptr;
}

void Fail(int code, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  Finish(code);
}

void Finish(int code) {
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
