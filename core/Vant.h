#ifndef VANT_CORE_VANT_H_
#define VANT_CORE_VANT_H_

#include "params/VantParams.h"
#include "stats/Stopwatch.h"
#include "support/GenRand.h"

// The three process-wide objects, constructed in this order before main
// runs: the parameter set, the random source (seeded from the clock) and
// the stopwatch of the whole run.
extern VantParams params;
extern GenRand Rand;
extern Stopwatch Chrono;

// Steps the driver takes before the network exists: keep the arguments,
// merge the options file, register every option, answer help, reseed when
// `seed` is given, derive the timing and refuse unusable values.
void ConfigureParams(int argc, char** argv);

// One run of the program, from the command line to the "global" timing
// line; returns the exit code of a complete run (0). User errors end the
// process from inside with their own codes.
int RunVant(int argc, char** argv);

#endif  // VANT_CORE_VANT_H_
