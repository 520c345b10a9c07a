#ifndef VANT_SUPPORT_FAILURE_H_
#define VANT_SUPPORT_FAILURE_H_

// How the program ends on a user error: the message goes to standard error
// and the process exits with the given code. The handler is replaceable so
// that a fuzzer or a test can run the same code paths without losing its
// process; a replacement must not return (throw or longjmp instead).
using FailureHandler = void (*)(int code);

// Prints the printf-style message to standard error, then runs the handler
// (by default: exit with `code`).
[[noreturn]] void Fail(int code, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Ends the program with `code` through the same handler, without a message
// (help ends this way with 0).
[[noreturn]] void Finish(int code);

// Installs `handler` (nullptr: back to the default) and returns the old one.
FailureHandler SetFailureHandler(FailureHandler handler);

#endif  // VANT_SUPPORT_FAILURE_H_
