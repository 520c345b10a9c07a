// The topology parser with network construction and 300 slots of
// simulation and the report. Input: one byte of switches (access mode,
// trace, report forms), then the topology text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/medium/VantNetwork.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vant_fuzz::InstallExitHandler();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t switches = data[0];
  std::string topology;
  for (size_t i = 1; i < size && data[i] != 0; ++i) topology.push_back(static_cast<char>(data[i]));

  std::vector<std::string> args = {"topology=" + topology, "steps=300", "seed=1"};
  args.push_back((switches & 1) != 0 ? "basic=0" : "basic=1");
  if ((switches & 2) != 0) args.push_back("L=3");
  args.push_back((switches & 4) != 0 ? "debug=3" : "debug=0");
  if ((switches & 8) != 0) args.push_back("pdf_nodes=1");
  if ((switches & 16) != 0) args.push_back("pdf_idle=1");
  if ((switches & 32) != 0) args.push_back("csv=0");
  if ((switches & 64) != 0) args.push_back("shownode=" + std::to_string(switches >> 7));
  if (!vant_fuzz::Configure(args)) return 0;

  try {
    VantNetwork network;
    vant_fuzz::Check(params.nn >= 1 && params.nn <= 1000);
    vant_fuzz::Check(network.nodes.size() == static_cast<size_t>(params.nn));
    // Up to 1000 stations are built; networks of up to 200 are run. A slot
    // costs stations x transmitters, and hidden stations all transmit:
    // under the sanitizers 200 take about 0.15 s an input, 1000 take 2.5 s.
    if (params.nn <= 200) {
      vant_harness::Run(network);
      vant_harness::Report(network);
    }
  } catch (const vant_fuzz::FuzzExit& exit) {
    vant_fuzz::Check(exit.code == 5 || exit.code == 2);
  }
  return 0;
}
