#ifndef VANT_TESTS_TESTSUPPORT_H_
#define VANT_TESTS_TESTSUPPORT_H_

// Helpers shared by the tests: configuring the global parameters from an
// argument list as the program does, catching the program's exits (with
// what they print), and running the real binary.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <deque>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/medium/Globals.h"
#include "core/medium/StationConfig.h"
#include "support/Failure.h"
#include "tests/ArgList.h"
#include "tests/Capture.h"
#include "tests/Harness.h"

namespace vant_test {

// Thrown by the failure handler instead of exiting.
struct ProgramExit {
  int code;
};

inline void ThrowExit(int code) { throw ProgramExit{code}; }

// Installs ThrowExit for the scope of the object.
class CatchExits {
 public:
  CatchExits() : old_(SetFailureHandler(&ThrowExit)) {}
  ~CatchExits() { SetFailureHandler(old_); }

 private:
  FailureHandler old_;
};

// Runs `step` with exits caught and `stream` captured: returns the exit code
// it ended with, or -1 when it returned, and leaves in `captured` what it
// wrote to `stream`.
template <typename Step>
int ExitCodeOf(std::FILE* stream, std::string* captured, Step&& step) {
  CatchExits catcher;
  Capture capture(stream);
  int code = -1;
  try {
    std::forward<Step>(step)();
  } catch (const ProgramExit& exit) {
    code = exit.code;
  }
  *captured = capture.Finish();
  return code;
}

// Rebuilds the global parameters with their defaults and configures them
// from `args` (without the program name) exactly as the program does. The
// argument texts stay alive for the rest of the process, since string and
// list options refer into them. An error or help throws ProgramExit under
// CatchExits and ends the test program otherwise.
inline void Configure(const std::vector<std::string>& args) {
  static std::deque<ArgList> lists;
  vant_harness::ConfigureFrom(lists.emplace_back(args));
}

// The configuration the global parameters give a saturated station, for
// tests that build stations without a network. Stations point into it, so
// each one is kept for the rest of the process (a new one only when the
// parameters give another).
inline const StationConfig& ParamsConfig() {
  static std::deque<StationConfig> configs;
  const StationConfig config = StationConfigOf(params, 0.0);
  if (configs.empty() || configs.back() != config) configs.push_back(config);
  return configs.back();
}

struct RunResult {
  int exit_code;
  std::string out;
  std::string err;
};

// Runs `program` with `args` (a shell-quoted string), capturing both streams.
inline RunResult RunProgram(const std::string& program, const std::string& args,
                            const std::string& stdin_file = "/dev/null") {
  // One file per process and call: ctest runs tests in parallel processes.
  static int calls = 0;
  const std::string err_path = ::testing::TempDir() + "vant_stderr_" +
                               std::to_string(static_cast<long>(getpid())) + "_" +
                               std::to_string(++calls) + ".txt";
  const std::string command = program + " " + args + " <" + stdin_file + " 2>" + err_path;
  RunResult result{-1, "", ""};
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, got);
  const int status = pclose(pipe);
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (std::FILE* err = std::fopen(err_path.c_str(), "r")) {
    while ((got = std::fread(buffer, 1, sizeof buffer, err)) > 0) result.err.append(buffer, got);
    std::fclose(err);
  }
  std::remove(err_path.c_str());
  return result;
}

// Runs the real simulator.
inline RunResult RunBinary(const std::string& args, const std::string& stdin_file = "/dev/null") {
  return RunProgram(VANT_BINARY, args, stdin_file);
}

// The lines of a program's output, without their newlines.
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace vant_test

#endif  // VANT_TESTS_TESTSUPPORT_H_
