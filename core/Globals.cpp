#include "core/Globals.h"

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
