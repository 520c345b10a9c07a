#ifndef VANT_CORE_VANT_H_
#define VANT_CORE_VANT_H_

#include "core/medium/Globals.h"

// The simulator's driver: one run of the program, from the command line to
// the "global" timing line, or instead the dry run (`check`) or a listing
// (`list`); returns the exit code of a complete run (0).
// User errors end the process from inside with their own codes.
int RunVant(int argc, char** argv);

#endif  // VANT_CORE_VANT_H_
