/*
 * Keeps a frame queue for each station with a positive arrival rate and reduces the queues to
 * totals and means. Build comes first: it lays the queues out in station order, each over its own
 * stretch of one shared array. The totals then walk the queues, so stations without a rate enter
 * no average.
 */
#include "core/Traffic.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/Globals.h"

Traffic::Traffic(const double* clock)
    : clock_(clock), slot_counter_(0), sojourns_(&slot_counter_) {}

Traffic::~Traffic() {}

void Traffic::Build(const std::vector<double>& rates, uint32_t seed) {
  const int32_t stations = static_cast<int32_t>(rates.size());
  const int32_t loaded = static_cast<int32_t>(
      std::count_if(rates.begin(), rates.end(), [](double rate) { return rate > 0.0; }));
  // Without a positive rate there are no queues, no index entries and no enabled sojourn log.
  if (loaded == 0) return;
  // CheckTraffic bounds loaded * queue; the storage is left untouched
  // until frames arrive.
  const int32_t capacity = params.queue;
  times_.reset(new double[static_cast<size_t>(loaded) * static_cast<size_t>(capacity)]);
  queues_.reserve(static_cast<size_t>(loaded));
  index_.assign(static_cast<size_t>(stations), -1);
  sojourns_.Enable();
  for (int32_t k = 0; k < stations; ++k) {
    const double rate = rates[static_cast<size_t>(k)];
    if (!(rate > 0.0)) continue;
    // Rates {0, 5, 3} give index_ {-1, 0, 1}; with a capacity of 4, the last station's times start
    // at element 4.
    index_[static_cast<size_t>(k)] = static_cast<int32_t>(queues_.size());
    double* times = times_.get() + queues_.size() * static_cast<size_t>(capacity);
    queues_.emplace_back(rate, params.arrivals == 1, seed, k, capacity, times, clock_, &sojourns_);
  }
}

double Traffic::NextArrival() const {
  // Infinity is the answer without queues.
  double next = std::numeric_limits<double>::infinity();
  for (const FrameQueue& queue : queues_) next = std::min(next, queue.NextArrival());
  return next;
}

void Traffic::Finish(double now) {
  for (FrameQueue& queue : queues_) queue.Finish(now);
}

int64_t Traffic::Offered() const {
  int64_t sum = 0;
  for (const FrameQueue& queue : queues_) sum += queue.offered();
  return sum;
}

int64_t Traffic::Lost() const {
  int64_t sum = 0;
  for (const FrameQueue& queue : queues_) sum += queue.lost();
  return sum;
}

double Traffic::EmptyShare(double run_time) const {
  double sum = 0.0;
  for (const FrameQueue& queue : queues_) sum += queue.empty_time();
  // Averaged over the queues: empty times 2 and 4 in a run of 10 give 6 / 20 = 0.3.
  return sum / (static_cast<double>(queues_.size()) * run_time);
}

double Traffic::SojournMean() const {
  double sum = 0.0;
  int64_t frames = 0;
  for (const FrameQueue& queue : queues_) {
    sum += queue.sojourn_sum();
    frames += queue.delivered();
  }
  return sum / static_cast<double>(frames);
}

double Traffic::SojournStd() const {
  double squares = 0.0;
  int64_t frames = 0;
  for (const FrameQueue& queue : queues_) {
    squares += queue.sojourn_squares();
    frames += queue.delivered();
  }
  if (frames == 0) return std::nan("");
  const double mean = SojournMean();
  // Mean of the squares less the square of the mean: sojourns 1 and 3 give 10 / 2 - 4 = 1.
  const double variance = squares / static_cast<double>(frames) - mean * mean;
  // Rounding may leave a tiny negative variance when every sojourn is the
  // same.
  return std::sqrt(variance > 0.0 ? variance : 0.0);
}
