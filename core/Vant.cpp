#include "core/Vant.h"

#include <cstdio>

#include "core/VantNetwork.h"

int RunVant(int argc, char** argv) {
  Chrono.start();
  ConfigureParams(argc, argv);
  {
    VantNetwork network;
    if (params.debug >= 2) {
      std::fprintf(stderr, "# seed %lu\n", static_cast<unsigned long>(Rand.LastSeed()));
    }
    network.Flow();
    network.Statistics();
    std::fflush(stdout);
    Chrono.stop();
    Chrono.print("global");
  }
  return 0;
}
