#ifndef VANT_CORE_MEDIUM_GLOBALS_H_
#define VANT_CORE_MEDIUM_GLOBALS_H_

#include "params/VantParams.h"
#include "stats/Stopwatch.h"
#include "support/GenRand.h"

namespace vant_globals {
// The parameter set itself; see `params` and UnconfiguredParams.
extern VantParams parameter_set;
}  // namespace vant_globals

// The three process-wide objects, constructed in this order before main
// runs and destroyed in the reverse order after it returns: the parameter
// set, the random source (seeded from the clock) and the stopwatch of the
// whole run. Every unit that reads the parameters or draws includes this
// header; none of them needs the driver.
//
// `params` is the parameter set as everything after configuration sees it:
// read-only, so that the compiler refuses a write. It names the object
// itself (no indirection at run time).
inline constexpr const VantParams& params = vant_globals::parameter_set;
extern GenRand Rand;
extern Stopwatch Chrono;

// The parameter set before it is configured, writable: for what a program
// does before ConfigureParams (its title, its own help) and for putting it
// back to its defaults before configuring it again (the tests, the
// fuzzers). Nothing writes it once ConfigureParams has run.
VantParams& UnconfiguredParams();

// The steps every program of the project takes on its command line before
// anything runs: keep the arguments, merge the options file, register every
// option, answer help, reseed when `seed` is given, derive the timing and
// refuse unusable values, and take the station count of a `topology` into
// `nn`. From here on `params` is only read.
void ConfigureParams(int argc, char** argv);

#endif  // VANT_CORE_MEDIUM_GLOBALS_H_
