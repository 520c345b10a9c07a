#include "core/medium/ServiceLog.h"

#include <algorithm>
#include <cmath>

ServiceLog::ServiceLog(const int32_t* slot_counter)
    : slot_counter_(slot_counter), enabled_(false), frames_(0) {}

ServiceLog::~ServiceLog() {}

void ServiceLog::Clear() {
  frames_ = 0;
  std::fill(dense_.begin(), dense_.end(), 0);
  std::fill(occupied_.begin(), occupied_.end(), 0);
  sparse_.clear();
  std::fill(station_slots_.begin(), station_slots_.end(), 0);
  std::fill(station_frames_.begin(), station_frames_.end(), 0);
}

void ServiceLog::Enable(int32_t stations) {
  station_slots_.resize(static_cast<size_t>(stations), 0);
  station_frames_.resize(static_cast<size_t>(stations), 0);
  if (enabled_) return;
  enabled_ = true;
  // Room for the whole dense part, allocated but not touched: Delivered
  // grows it within this capacity, so the loop never allocates for it, and
  // a short run neither clears nor scans entries it never reached.
  dense_.reserve(static_cast<size_t>(kDense));
  occupied_.assign(static_cast<size_t>(kDense / 64), 0);
}

double ServiceLog::MeanSlots() const {
  // Summed over the histogram in increasing order, so that the result does
  // not depend on the order in which frames were delivered.
  double sum = 0.0;
  ForEach([&sum](int64_t slots, int64_t count) {
    sum += static_cast<double>(slots) * static_cast<double>(count);
  });
  return sum / static_cast<double>(frames_);
}

double ServiceLog::StdSlots() const {
  const double mean = MeanSlots();
  double sum = 0.0;
  ForEach([&sum, mean](int64_t slots, int64_t count) {
    const double d = static_cast<double>(slots) - mean;
    sum += d * d * static_cast<double>(count);
  });
  return std::sqrt(sum / static_cast<double>(frames_));
}

int64_t ServiceLog::Quantile(double q) const {
  if (frames_ == 0) return -1;
  // The nearest rank: the ceil(q * frames)-th smallest time, at least the
  // first.
  int64_t rank = static_cast<int64_t>(std::ceil(q * static_cast<double>(frames_)));
  if (rank < 1) rank = 1;
  int64_t seen = 0;
  int64_t found = -1;
  Walk([&](int64_t slots, int64_t count) {
    seen += count;
    if (seen >= rank) found = slots;
    return found >= 0;
  });
  return found;
}
