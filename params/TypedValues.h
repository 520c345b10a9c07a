#ifndef VANT_PARAMS_TYPEDVALUES_H_
#define VANT_PARAMS_TYPEDVALUES_H_

#include "params/VantParams.h"

// The parameter set's look at the values as they were typed, declared with
// it in params/VantParams.h and defined in TypedValues.cpp over the rows of
// the option table (params/OptionTable.h):
//
// CheckOptions(): refuses a typed value outside its option's accepted
//   values and warns of one the run does not take as typed: a number not
//   read whole, beyond the 32-bit range or cut to 16 bits, a switch or
//   choice outside its documented values, a rate that Initialize rounds,
//   an option without effect. It reads the fields before Initialize, while
//   each still holds what its deciding entry typed.
// PrintValues(): the dry run's output, each value as the run reads it (a
//   switch or choice outside its values as the value the model takes).
//
// Kept apart from the table, so that the table reads as data, and from the
// derived timing, which never looks at what was typed.

#endif  // VANT_PARAMS_TYPEDVALUES_H_
