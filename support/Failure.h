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

// A warning: an input the program runs with, but not as typed. Prints one
// line, "Warning: " and the printf-style message, on standard error. Once
// SetWarningsFatal(true) has been called (the `strict` option), the same
// message ends the program instead, as "Error: " and exit code 2, so that a
// script never publishes a row that ran with something it did not write.
void Warn(const char* format, ...) __attribute__((format(printf, 1, 2)));
void SetWarningsFatal(bool fatal);
// Warnings of one kind (names, values, stats= columns) stop after this many
// lines; one more line then counts the rest.
constexpr int kMaxWarningLines = 20;

// Flushes standard output and ends the program with exit code 4 and one
// "Error: " line when anything written to it was lost (a full disk, a
// closed pipe with SIGPIPE ignored, /dev/full): a report that did not
// arrive must not look like a complete run.
void CheckOutputWritten();
constexpr int kOutputFailure = 4;

#endif  // VANT_SUPPORT_FAILURE_H_
