#include "params/LoadList.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/Functions.h"

// Digits beyond these name a station beyond any count anyway.
constexpr size_t kIndexDigits = 10;

// A station index in [begin, end): decimal digits only. Longer numbers are
// cut to a value beyond every station count.
bool ReadStationIndex(const char* begin, const char* end, int64_t* index) {
  if (begin == end) return false;
  int64_t value = 0;
  for (const char* p = begin; p < end; ++p) {
    if (*p < '0' || *p > '9') return false;
    if (p - begin < static_cast<std::ptrdiff_t>(kIndexDigits)) value = value * 10 + (*p - '0');
  }
  *index = value;
  return true;
}

std::string StationsText(int32_t stations) {
  if (stations == 0) return "there are no stations";
  return "the stations are 0.." + std::to_string(stations - 1);
}

namespace {

static_assert(kMaxLoad == 1e6, "update the refusal text of a rate");

std::string RateText(double rate) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", rate);
  return text;
}

// One item [begin, end) of the list: its stations and rate, or why not.
struct Item {
  int64_t first = 0;
  int64_t last = 0;
  double rate = 0.0;
};

// Reads one item, checked against everything but the earlier items.
bool ReadItem(const char* begin, const char* end, double slot, int32_t stations, Item* item,
              std::string* why) {
  if (begin == end) {
    *why = "is empty";
    return false;
  }
  const char* colon = static_cast<const char*>(std::memchr(begin, ':', end - begin));
  const char* dash =
      colon == nullptr ? nullptr : static_cast<const char*>(std::memchr(begin, '-', colon - begin));
  const bool indices =
      colon != nullptr && (dash == nullptr ? ReadStationIndex(begin, colon, &item->first)
                                           : ReadStationIndex(begin, dash, &item->first) &&
                                                 ReadStationIndex(dash + 1, colon, &item->last));
  if (!indices) {
    *why = "is not STATION:RATE or FIRST-LAST:RATE with decimal station indices";
    return false;
  }
  if (dash == nullptr) item->last = item->first;
  if (item->first > item->last) {
    *why = "names its first station after its last";
    return false;
  }
  if (item->last >= stations) {
    const char* digits = dash == nullptr ? begin : dash + 1;
    *why = "names station " + QuotedStart(std::string(digits, colon)) + ", but " +
           StationsText(stations);
    return false;
  }
  // The rate ends at the item's end: strtod stops at the comma after it.
  char* stop = nullptr;
  item->rate = colon + 1 == end ? std::nan("") : std::strtod(colon + 1, &stop);
  if (stop != end || !IsLoad(item->rate)) {
    *why = "has a rate that is not a finite number of frames per second in 0..1000000";
    return false;
  }
  if (item->rate > MaxLoad(slot)) {
    *why = "has a rate above " + RateText(MaxLoad(slot)) + " frames per second, " +
           RateText(kMaxArrivalsPerSlot) + " per slot of " + RateText(slot) + " s";
    return false;
  }
  return true;
}

}  // namespace

bool IsLoad(double rate) { return std::isfinite(rate) && rate >= 0.0 && rate <= kMaxLoad; }

double MaxLoad(double slot) { return std::min(kMaxLoad, kMaxArrivalsPerSlot / slot); }

bool StationLoads(const char* text, double load, double slot, int32_t stations,
                  std::vector<double>* rates, LoadListError* error,
                  std::vector<int32_t>* named_by) {
  rates->assign(static_cast<size_t>(stations), load);
  // The item that named each station (0: none), so that a station is
  // named once and each item costs the stations it names.
  std::vector<int32_t> own;
  std::vector<int32_t>& named = named_by != nullptr ? *named_by : own;
  named.assign(static_cast<size_t>(stations), 0);
  if (text == nullptr || *text == '\0') return true;
  const char* begin = text;
  for (int32_t number = 1;; ++number) {
    const char* end = std::strchr(begin, ',');
    if (end == nullptr) end = begin + std::strlen(begin);
    Item item;
    std::string why;
    bool valid = ReadItem(begin, end, slot, stations, &item, &why);
    for (int64_t k = item.first; valid && k <= item.last; ++k) {
      const int32_t before = named[static_cast<size_t>(k)];
      if (before != 0) {
        why = "names station " + std::to_string(k) + ", which item " + std::to_string(before) +
              " names too";
        valid = false;
        break;
      }
      named[static_cast<size_t>(k)] = number;
      (*rates)[static_cast<size_t>(k)] = item.rate;
    }
    if (!valid) {
      error->item = number;
      error->text = QuotedStart(std::string(begin, end));
      error->why = why;
      return false;
    }
    if (*end == '\0') return true;
    begin = end + 1;
  }
}
