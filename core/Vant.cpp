#include "core/Vant.h"

#include <cstdio>

#include "core/VantNetwork.h"

// Defined in one translation unit so that they are built in this order and
// destroyed in the reverse one.
VantParams params;
GenRand Rand;
Stopwatch Chrono;

void ConfigureParams(int argc, char** argv) {
  params.GetArguments(argc, argv);
  // The options file is merged before any other option is registered,
  // because each registration reads its value once, when it is made.
  params.RegisterOptfile();
  if (params.optfile != nullptr) params.ParseOptionsFile(params.optfile);
  params.RegisterOptions();
  params.CatchHelp(79);
  params.CheckOptions();
  params.ApplySeed();
  params.Initialize();
  params.Validate();
}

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
