#ifndef VANT_FUZZ_FUZZSUPPORT_H_
#define VANT_FUZZ_FUZZSUPPORT_H_

// Shared by the libFuzzer targets: the program's exits (Fail, help) become a
// thrown FuzzExit so that one process can run thousands of inputs, and the
// global parameter set is rebuilt from an argument list exactly as the
// program builds it. Each target installs the handler in
// LLVMFuzzerInitialize.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/medium/Globals.h"
#include "support/Failure.h"
#include "tests/Harness.h"

namespace vant_fuzz {

struct FuzzExit {
  int code;
};

inline void ThrowExit(int code) { throw FuzzExit{code}; }

inline void InstallExitHandler() { SetFailureHandler(&ThrowExit); }

// Resets `params` to its defaults and configures it from `args` (without the
// program name), as the tests do (tests/Harness.h). Returns false when the
// program would have ended (an error or help), with its exit code in
// `*code` when given. The argument texts live until the next call, which
// first rebuilds the parameter set that points into them.
inline bool Configure(const std::vector<std::string>& args, int* code = nullptr) {
  static std::unique_ptr<vant_harness::ArgList> list;
  // The previous list goes only once the parameter set is rebuilt.
  const std::unique_ptr<vant_harness::ArgList> previous = std::move(list);
  list.reset(new vant_harness::ArgList(args));
  try {
    vant_harness::ConfigureFrom(*list);
  } catch (const FuzzExit& exit) {
    if (code != nullptr) *code = exit.code;
    return false;
  }
  return true;
}

// A finding of a target's own consistency check, reported as a crash.
inline void Check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace vant_fuzz

#endif  // VANT_FUZZ_FUZZSUPPORT_H_
