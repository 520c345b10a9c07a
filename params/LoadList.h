#ifndef VANT_PARAMS_LOADLIST_H_
#define VANT_PARAMS_LOADLIST_H_

#include <cstdint>
#include <vector>

// The per-station loads of the option `loads` (docs/traffic.md): a
// comma-separated list of items "I:R" or "I-J:R" that give stations I..J
// (decimal indices, I <= J) R frames per second. Stations not named take
// the option `load`. A rate, here as for `load`, is a finite number in
// 0..kMaxLoad, and 0 means a saturated station.
//
// Parsing knows nothing of the station count: whether an index lies
// beyond the stations is for the run's checks (core/RunChecks.h), which
// know it once a topology has been read.

// The largest load accepted, in frames per second: every arrival costs a
// draw, and this is already about nine arrivals per slot of 9 us.
constexpr double kMaxLoad = 1e6;

// Whether `rate` is a load the run accepts.
bool IsLoad(double rate);

struct LoadRange {
  int32_t first;
  int32_t last;
  double rate;
};

// Parses `text` into `ranges` (cleared first), in the order given.
// Returns false for a text that is not such a list: an empty item, an
// index that is not decimal digits or beyond 9999999, a range whose first
// index exceeds its last, a rate that is not read whole or not a load, or
// a station named by two items. An empty or absent text is an empty list.
bool ParseLoadList(const char* text, std::vector<LoadRange>* ranges);

// The load of station `station`: the range naming it, else `load`.
double LoadOf(const std::vector<LoadRange>& ranges, int32_t station, double load);

#endif  // VANT_PARAMS_LOADLIST_H_
