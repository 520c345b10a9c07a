#ifndef VANT_PARAMS_CLASSLIST_H_
#define VANT_PARAMS_CLASSLIST_H_

#include <cstdint>
#include <string>
#include <vector>

#include "params/VantParams.h"

// Classes of stations (docs/classes.md), the option `classes`: a
// comma-separated list of items, each a class, "I/NAME:VALUE/..." or
// "I-J/NAME:VALUE/..." that gives stations I..J (decimal indices, I <= J)
// their own values of some options. The names are those of the options
// (first names only): cw_min, stage_max, retry_limit, retry_limit_f,
// offset_cw, B, DATA, APP, load, arrivals and queue, each in its option's
// range (the option table's check, params/OptionTable.h), and `aifsn`, the
// class's AIFS number in 2..15: its AIFS is the run's DIFS and (AIFSN - 2)
// slots more, rounded to slots as the DIFS is, so that AIFSN 2 is the
// run's DIFS. Stations not named take the run's values: they are class 0,
// the items classes 1, 2, ... in order.
//
// The list is read once, by ReadClasses, with the station count (which a
// topology gives), by the run's checks (core/medium/RunChecks.h), like the
// list of `loads` (params/LoadList.h), and in time linear in its text and
// the stations: each item names stations no earlier item names. Each
// class's parameters are then derived by ClassParameters, through the same
// Initialize as the run's own, and checked by CheckClassParameters.

// The options a class may give, in the order check=1 prints them.
enum ClassField : int32_t {
  kClassCwMin,
  kClassStageMax,
  kClassRetryLimit,
  kClassRetryLimitF,
  kClassOffsetCw,
  kClassB,
  kClassData,
  kClassApp,
  kClassAifsn,
  kClassLoad,
  kClassArrivals,
  kClassQueue,
  kClassFields
};
// The name of each field, as the item and check=1 write it.
const char* ClassFieldName(int32_t field);

// One class: its stations and the values it gives (`given` marks them).
struct StationClass {
  int32_t first = 0;
  int32_t last = -1;
  // The item's text as typed (cut by QuotedStart), for refusals.
  std::string text;
  bool given[kClassFields] = {};
  double value[kClassFields] = {};
};

// The classes of a run, and the class of each station (0: none, else the
// item's number).
struct ClassList {
  std::vector<StationClass> classes;
  std::vector<int32_t> of_station;
  // Whether any item was given.
  bool Any() const { return !classes.empty(); }
};

// Why a list was refused: its first bad item (counted from 1), that item's
// text and the rest of the sentence "option 'classes' item N, 'TEXT', ...".
struct ClassListError {
  int32_t item = 0;
  std::string text;
  std::string why;
};

// The classes of `text` for `stations` stations with slots of `slot`
// seconds, into `list` (replaced). Returns false at the first item that is
// empty, whose stations are not "I" or "I-J" with decimal indices, whose
// first index exceeds its last, that names a station beyond the stations or
// one an earlier item names, that holds a pair not "NAME:VALUE", an unknown
// name, a name twice, or a value not read whole or out of its option's
// range (a load also above MaxLoad(slot)); `error` then says which and why.
// An empty or absent text gives no class: every station in class 0.
bool ReadClasses(const char* text, double slot, int32_t stations, ClassList* list,
                 ClassListError* error);

// The parameter set of class `c` of the run `run`: every option's value as
// the run has it, the class's values in their place, and everything
// derived again by Initialize, as the run's own was (the timing of the
// class's frame and answer, the folding of retry_limit_f, the rate's
// rounding), then the class's AIFS in slots. A class that gives
// retry_limit and not retry_limit_f takes its retry_limit as given.
// REQUIRES: `run` is initialised; `out` is a fresh parameter set.
void ClassParameters(const VantParams& run, const StationClass& c, VantParams* out);

// Whether the class's derived parameters can run, as Validate checks the
// run's: the window, the frame's length, the derived durations and the
// retry count. Returns false with the rest of the sentence in `why`.
bool CheckClassParameters(const VantParams& derived, std::string* why);

// The values of class `c` as the run uses them, "I-J/NAME:VALUE/..." with
// every field, the frame's slots L and the AIFS's slots after them.
std::string ClassText(const StationClass& c, const VantParams& derived);

// The dry run's lines of the classes, after the options': one
// "classes.N=TEXT" per class (ClassText), in order.
void PrintClassValues(const VantParams& run, const ClassList& list);

#endif  // VANT_PARAMS_CLASSLIST_H_
