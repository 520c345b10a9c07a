#include "core/medium/Globals.h"

#include "core/medium/Topology.h"

// Defined in one translation unit so that they are built in this order and
// destroyed in the reverse one.
VantParams vant_globals::parameter_set;
GenRand Rand;
Stopwatch Chrono;

VantParams& UnconfiguredParams() { return vant_globals::parameter_set; }

void ConfigureParams(int argc, char** argv) {
  VantParams& set = vant_globals::parameter_set;
  set.GetArguments(argc, argv);
  // The options file is merged before any other option is registered,
  // because each registration reads its value once, when it is made.
  set.RegisterOptfile();
  if (set.optfile != nullptr) set.ParseOptionsFile(set.optfile);
  set.RegisterOptions();
  set.CatchHelp(79);
  set.CheckOptions();
  set.ApplySeed();
  set.Initialize();
  set.Validate();
  // A topology sets the station count, which the run's checks, the network
  // and the report all read from `nn`. A text whose indices are not all
  // valid leaves `nn` as typed: the run's checks refuse it later, where
  // they refuse every topology (core/medium/RunChecks.h).
  if (set.topology.count > 0) {
    const int32_t stations = Topology::CountStations(set.topology.source);
    if (stations >= 0) set.nn = stations;
  }
}
