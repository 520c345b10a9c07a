/*
 * Turns a text of station ranges with rates into LoadRange records and looks up a station's rate
 * in them. ParseLoadList cuts the text at commas and passes each item to ParseItem, which relies
 * on ParseIndex and IsLoad; the first bad item ends the parse with false and leaves the earlier
 * ranges in the vector. Overlaps are refused, so LoadOf can return the first match.
 */
#include "params/LoadList.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace {

constexpr int32_t kMaxIndex = 9999999;

// A station index: decimal digits only, at most kMaxIndex.
bool ParseIndex(const std::string& text, int32_t* index) {
  // Seven digits cannot overflow strtol; "00000001" is refused for its length.
  if (text.empty() || text.size() > 7) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  *index = static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10));
  return *index <= kMaxIndex;
}

// One item "I:R" or "I-J:R".
bool ParseItem(const std::string& item, LoadRange* range) {
  const size_t colon = item.find(':');
  if (colon == std::string::npos) return false;
  const std::string stations = item.substr(0, colon);
  const std::string rate = item.substr(colon + 1);
  const size_t dash = stations.find('-');
  if (dash == std::string::npos) {
    if (!ParseIndex(stations, &range->first)) return false;
    range->last = range->first;
  } else if (!ParseIndex(stations.substr(0, dash), &range->first) ||
             !ParseIndex(stations.substr(dash + 1), &range->last) || range->first > range->last) {
    return false;
  }
  // strtod would read an empty rate as 0 and pass the end test below.
  if (rate.empty()) return false;
  char* end = nullptr;
  range->rate = std::strtod(rate.c_str(), &end);
  return *end == '\0' && IsLoad(range->rate);
}

}  // namespace

bool IsLoad(double rate) { return std::isfinite(rate) && rate >= 0.0 && rate <= kMaxLoad; }

bool ParseLoadList(const char* text, std::vector<LoadRange>* ranges) {
  ranges->clear();
  if (text == nullptr || *text == '\0') return true;
  const std::string whole(text);
  size_t start = 0;
  while (true) {
    const size_t comma = whole.find(',', start);
    const std::string item =
        whole.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    LoadRange range{};
    if (!ParseItem(item, &range)) return false;
    // Two items naming one station would leave its load to their order.
    for (const LoadRange& other : *ranges) {
      // Ranges 1-4 and 4-6 meet at 4 and are refused; 1-3 and 4-6 pass.
      if (range.first <= other.last && other.first <= range.last) return false;
    }
    ranges->push_back(range);
    if (comma == std::string::npos) return true;
    // After a trailing comma the next item is empty, and ParseItem refuses it.
    start = comma + 1;
  }
}

double LoadOf(const std::vector<LoadRange>& ranges, int32_t station, double load) {
  for (const LoadRange& range : ranges) {
    if (station >= range.first && station <= range.last) return range.rate;
  }
  return load;
}
