#ifndef VANT_PARAMS_LOADLIST_H_
#define VANT_PARAMS_LOADLIST_H_

#include <cstdint>
#include <string>
#include <vector>

// The per-station loads of the options `load` and `loads` (docs/traffic.md).
// `loads` is a comma-separated list of items "I:R" or "I-J:R" that give
// stations I..J (decimal indices, I <= J) R frames per second; stations
// not named take `load`. A rate, here as for `load`, is a finite number in
// 0..MaxLoad(slot), and 0 means a saturated station.
//
// The list is read once, by StationLoads, into one rate per station: what
// the run's checks, the traffic and the stations read. It needs the station
// count, which a topology gives, so it is read with the run's checks
// (core/medium/RunChecks.h), not with the other options. Its cost is linear in the
// text and the station count: each item names stations not named before,
// so a valid list has at most as many items as stations, and the reading
// stops at the first item that is not valid.

// The largest load accepted, in frames per second: every arrival costs a
// draw, and this is already about nine arrivals per slot of 9 us.
constexpr double kMaxLoad = 1e6;
// The most frames a load may offer a station per slot: a frame lasts a slot
// at least, so this is ten times what any station carries, and it bounds
// the draws per played slot whatever the slot's length.
constexpr double kMaxArrivalsPerSlot = 10;

// A station index in [begin, end): decimal digits only, longer numbers cut
// to a value beyond every station count; false when it is not one. And
// the stations an index must name, as a refusal says it ("the stations are
// 0..N-1"). Shared by the lists of station ranges (`loads`, `classes`).
bool ReadStationIndex(const char* begin, const char* end, int64_t* index);
std::string StationsText(int32_t stations);

// Whether `rate` is a finite number in 0..kMaxLoad (the range of the
// option `load`, which the option table checks alone).
bool IsLoad(double rate);
// The largest load accepted with slots of `slot` seconds: kMaxLoad, or
// less where that would offer more than kMaxArrivalsPerSlot per slot.
double MaxLoad(double slot);

// Why a list was refused: its first bad item (counted from 1), that item's
// text (as typed, cut by QuotedStart) and the rest of the sentence "option
// 'loads' item N, 'TEXT', ...".
struct LoadListError {
  int32_t item = 0;
  std::string text;
  std::string why;
};

// The load of each of `stations` stations, into `rates` (resized): the
// item of `text` that names it, else `load`. Returns false at the first
// item that is empty, not "I:R" or "I-J:R" with decimal indices, whose
// first index exceeds its last, that names a station beyond the stations
// or one an earlier item names, or whose rate is not read whole or not a
// load for `slot`; `error` then says which and why, and `rates` holds
// nothing of use. An empty or absent text names no station. With `named`,
// it also holds the item that names each station (0: none).
bool StationLoads(const char* text, double load, double slot, int32_t stations,
                  std::vector<double>* rates, LoadListError* error,
                  std::vector<int32_t>* named = nullptr);

#endif  // VANT_PARAMS_LOADLIST_H_
