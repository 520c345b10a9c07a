#include "core/Vant.h"

#include <cstdio>

#include "core/RunChecks.h"
#include "core/VantNetwork.h"
#include "core/VantReport.h"
#include "support/Failure.h"

int RunVant(int argc, char** argv) {
  Chrono.start();
  ConfigureParams(argc, argv);
  VantReport::CheckSelection();
  if (params.check != 0) {
    // The dry run: every check a run makes, then the values it would use.
    CheckRunSettings();
    params.PrintValues();
    CheckOutputWritten();
    return 0;
  }
  {
    VantNetwork network;
    if (params.debug >= 2) {
      std::fprintf(stderr, "# seed %lu\n", static_cast<unsigned long>(Rand.LastSeed()));
    }
    network.Flow();
    network.Statistics();
    CheckOutputWritten();
    Chrono.stop();
    Chrono.print("global");
  }
  return 0;
}
