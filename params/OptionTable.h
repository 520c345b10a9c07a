#ifndef VANT_PARAMS_OPTIONTABLE_H_
#define VANT_PARAMS_OPTIONTABLE_H_

#include <cstdint>

#include "params/VantParams.h"
#include "support/CSV.h"

// The option table: one row per registration, in the order the help lists
// them, with the option's name, field, default, help text and accepted
// values. The rows, and the constructor (the defaults) and the
// registration that read them, are in OptionTable.cpp; the checks of the
// typed values and the dry run (params/TypedValues.h) read the same rows.
// The table is constant data that the compiler lays out (constexpr), so
// start-up builds nothing from it, and the global parameter set, whose
// constructor reads it while the globals of other files are built, never
// sees it unset; nothing writes it.
//
// Row k is the registry's entry k (SimParams::options), one for one.

// What a check sees of one option: the converted value (as a double, which
// holds every 32-bit and 16-bit value exactly), the text typed for it and
// whether the registry had to saturate a 32-bit number.
struct Typed {
  double number;
  const char* text;
  bool saturated;
};

// The values an option accepts. `accepts` is a plain function of the typed
// value; `ignored` (optional) names the settings under which the model does
// not use the option, so that nothing is refused for a value that has no
// effect. `range` completes "option 'NAME' must ..." in the refusal.
struct Check {
  bool (*accepts)(const Typed& value) = nullptr;
  const char* range = nullptr;
  bool (*ignored)(const VantParams& params) = nullptr;
};

// The documented values of a switch or a choice, and what the run does
// with any other: `accepts` tells a documented value, `set` completes
// "option 'NAME' takes ...", and `effect` says how the model reads the
// value given.
struct Choices {
  bool (*accepts)(int32_t value) = nullptr;
  const char* set = nullptr;
  // The documented value that the model reads any other as, and how the
  // warning says so.
  int32_t as = 0;
  const char* effect = nullptr;
};

// A value that Initialize rounds to another one (the data rate to a
// standard rate), and the unit the warning gives it in.
struct Rounding {
  int32_t (*round)(int32_t value) = nullptr;
  const char* what = nullptr;
  const char* unit = nullptr;
};

// One registration: name, field (through the member pointer of its type),
// default, help text, hidden flag and accepted values. A synonym is a row
// of its own bound to the same field; it has no default or check, since
// those belong to the field, which the first row of a field declares.
struct OptionRow {
  const char* name;
  char type;  // i, f, b, s or c, as the help shows it
  int32_t VantParams::*i;
  double VantParams::*f;
  int16_t VantParams::*b;
  const char* VantParams::*s;
  CSV VantParams::*c;
  double default_value;  // types i, f and b; s and c start unset and empty
  const char* help;
  int16_t hidden;
  bool synonym;
  Check check;
  Choices choices = {};
  // The settings under which another option replaces this one, so that
  // what was typed for it is not warned about (the range check's
  // `ignored` when not given).
  bool (*replaced)(const VantParams& params) = nullptr;
  // The option is read by nothing: given at all, it warns.
  bool no_effect = false;
  Rounding rounding = {};
  // The value is one comma-separated list that the program takes whole: a
  // list row (type c) always, a text row when it parses a list of its own.
  bool whole_list = false;
};

// Every option, in registration order.
extern const OptionRow kOptions[];
extern const int32_t kOptionCount;

#endif  // VANT_PARAMS_OPTIONTABLE_H_
