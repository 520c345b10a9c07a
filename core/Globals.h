#ifndef VANT_CORE_GLOBALS_H_
#define VANT_CORE_GLOBALS_H_

#include "params/VantParams.h"
#include "stats/Stopwatch.h"
#include "support/GenRand.h"

// The three process-wide objects, constructed in this order before main
// runs and destroyed in the reverse order after it returns: the parameter
// set, the random source (seeded from the clock) and the stopwatch of the
// whole run. Every unit that reads the parameters or draws includes this
// header; none of them needs the driver.
extern VantParams params;
extern GenRand Rand;
extern Stopwatch Chrono;

// The steps every program of the project takes on its command line before
// anything runs: keep the arguments, merge the options file, register every
// option, answer help, reseed when `seed` is given, derive the timing and
// refuse unusable values. From here on `params` is only read.
void ConfigureParams(int argc, char** argv);

#endif  // VANT_CORE_GLOBALS_H_
