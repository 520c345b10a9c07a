// Random argument lists through the whole configuration: every registration,
// help, the option checks, the seed, Initialize and Validate. Whatever they
// accept must then build a network and run 200 slots without a sanitizer
// report.
//
// Input: arguments separated by line breaks (NUL bytes too, since an
// argument cannot hold one). `optfile` arguments are dropped: reading files
// is the options-file target's business.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/medium/VantNetwork.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vant_fuzz::InstallExitHandler();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args(1);
  for (size_t i = 0; i < size && args.size() <= 64; ++i) {
    const char c = static_cast<char>(data[i]);
    if (c == '\n' || c == '\0') {
      args.emplace_back();
    } else {
      args.back().push_back(c);
    }
  }
  std::vector<std::string> kept;
  for (const std::string& arg : args) {
    if (arg.compare(0, 8, "optfile=") != 0) kept.push_back(arg);
  }
  if (!vant_fuzz::Configure(kept)) return 0;

  // The checks accepted the set: a short run must be sound. The stop
  // condition is replaced by a fixed number of slots so that every input
  // ends quickly: the set is configured again behind options that come
  // first (and so win). Up to 256 stations are run, about 50 ms an input
  // under the sanitizers with fading (1000 take a quarter of a second, and
  // the 10000 that are accepted would spend the fuzzing time filling an
  // 800 MB power table).
  if (params.topology.count == 0 && params.nn > 256) return 0;
  std::vector<std::string> bounded = {"frames=0", "runs=0", "steps=200"};
  bounded.insert(bounded.end(), kept.begin(), kept.end());
  if (!vant_fuzz::Configure(bounded)) return 0;
  try {
    VantNetwork network;
    vant_harness::Run(network);
    vant_harness::Report(network);
    vant_fuzz::Check(network.clock.steps() >= 200);
    vant_fuzz::Check(network.receiver.frame_count + network.receiver.collision_count ==
                     network.receiver.attempt_count);
  } catch (const vant_fuzz::FuzzExit&) {
  }
  return 0;
}
