#include "core/Vant.h"

#include <cstdio>

#include "core/EngineChoice.h"
#include "core/VantNetwork.h"
#include "core/VantReport.h"

int RunVant(int argc, char** argv) {
  Chrono.start();
  ConfigureParams(argc, argv);
  {
    VantNetwork network;
    if (VantReport::NeedsServiceTimes()) network.service_log.Enable();
    if (params.debug >= 2) {
      std::fprintf(stderr, "# seed %lu\n", static_cast<unsigned long>(Rand.LastSeed()));
    }
    Stopwatch loop_watch;
    Simulate(network, &loop_watch);
    VantReport(network, loop_watch).Print();
    std::fflush(stdout);
    Chrono.stop();
    Chrono.print("global");
  }
  return 0;
}
