/*
 * Takes the program from its command line to its exit code. The parsed options select a listing, a
 * dry run or a simulation, and each path checks its output before returning 0. For a simulation
 * the network is built, the logs it needs are switched on, the loop runs, and the report reads the
 * results.
 */
#include "core/Vant.h"

#include <cstdio>

#include "core/engines/EngineChoice.h"
#include "core/medium/RunChecks.h"
#include "core/medium/VantNetwork.h"
#include "core/report/ReportColumns.h"
#include "core/report/VantReport.h"
#include "params/OptionList.h"
#include "support/Failure.h"

int RunVant(int argc, char** argv) {
  Chrono.start();
  ConfigureParams(argc, argv);
  const VantParams::Listing listing = params.AskedListing();
  if (listing != VantParams::Listing::kNone) {
    // A listing instead of a run: the option table or the report's columns.
    if (listing == VantParams::Listing::kOptions) {
      PrintOptionList();
    } else {
      PrintReportColumns();
    }
    CheckOutputWritten();
    return 0;
  }
  // Ahead of the dry-run branch, so that a dry run checks the report selection too.
  VantReport::CheckSelection();
  if (params.check != 0) {
    // The dry run: every check a run makes, then the values it would use.
    const ClassList classes = CheckRunSettings();
    params.PrintValues();
    PrintClassValues(params, classes);
    CheckOutputWritten();
    return 0;
  }
  {
    VantNetwork network;
    // The logs must be on before Simulate to cover the whole run.
    if (VantReport::NeedsServiceTimes())
      network.service_log.Enable(VantReport::TrackedStations(network));
    if (VantReport::NeedsSojourns()) network.traffic.KeepSojourns();
    if (params.debug >= 2) {
      std::fprintf(stderr, "# seed %lu\n", static_cast<unsigned long>(Rand.LastSeed()));
    }
    Stopwatch loop_watch;
    Simulate(network, &loop_watch);
    CheckQueuesAfterRun(network.traffic);
    VantReport(network, loop_watch).Print();
    CheckOutputWritten();
    Chrono.stop();
    Chrono.print("global");
  }
  return 0;
}
