/*
 * Lays out one frame queue per loaded station inside a single shared block of arrival times, then
 * answers questions about the whole by walking those queues. Build fixes the layout; the queues
 * then read one common clock and log into one common sojourn log. No total is cached, so each
 * result reflects the queues as they stand when asked, and the end-of-run figures need Finish
 * first.
 */
#include "core/medium/Traffic.h"

#include <algorithm>
#include <cmath>
#include <limits>

Traffic::Traffic(const double* clock)
    : clock_(clock), slot_counter_(0), sojourns_(&slot_counter_) {}

Traffic::~Traffic() {}

void Traffic::Build(const StationConfigs& configs, uint32_t seed) {
  const int32_t stations = configs.stations();
  // CheckTraffic bounds the frames of all queues; the storage is left
  // untouched until frames arrive.
  size_t frames = 0;
  int32_t loaded = 0;
  for (int32_t k = 0; k < stations; ++k) {
    const StationConfig& config = configs.Of(k);
    // The negated test also skips a NaN load. The loop below must use the same test, or the slices
    // would not fit the block.
    if (!(config.load > 0.0)) continue;
    frames += static_cast<size_t>(config.queue);
    loaded++;
  }
  if (loaded == 0) return;
  times_.reset(new double[frames]);
  // QueueOf hands out pointers into this vector, so nothing may be added once Build is done.
  queues_.reserve(static_cast<size_t>(loaded));
  index_.assign(static_cast<size_t>(stations), -1);
  double* times = times_.get();
  for (int32_t k = 0; k < stations; ++k) {
    const StationConfig& config = configs.Of(k);
    if (!(config.load > 0.0)) continue;
    // With loads 0, 0.5, 0, 0.2 and queues of 10, index_ becomes -1, 0, -1, 1 and the second
    // queue's slice starts at times_[10].
    index_[static_cast<size_t>(k)] = static_cast<int32_t>(queues_.size());
    queues_.emplace_back(config.load, config.periodic, seed, k, config.queue, times, clock_,
                         &sojourns_);
    times += config.queue;
  }
}

double Traffic::NextArrival() const {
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
  // Without this return the NaN variance would fail the test below and come out as 0.
  if (frames == 0) return std::nan("");
  const double mean = SojournMean();
  // Sojourns of 1 and 3 s give 10 / 2 - 2 * 2 = 1.
  const double variance = squares / static_cast<double>(frames) - mean * mean;
  // Rounding may leave a tiny negative variance when every sojourn is the
  // same.
  return std::sqrt(variance > 0.0 ? variance : 0.0);
}

int64_t Traffic::Queued() const {
  int64_t sum = 0;
  for (const FrameQueue& queue : queues_) sum += queue.frames();
  return sum;
}

double Traffic::QueuedAge(double now) const {
  if (queues_.empty()) return std::nan("");
  double oldest = now;
  for (const FrameQueue& queue : queues_) {
    if (!queue.Empty()) oldest = std::min(oldest, queue.HeadArrival());
  }
  return now - oldest;
}

bool Traffic::Grew() const {
  const int64_t queued = Queued();
  const double uncarried = static_cast<double>(queued + Lost());
  // With two loaded stations, 9 queued and none lost, 500 offered frames give true (9 > 8, 9 > 5),
  // but 1000 give false (9 < 10).
  return queued > kSteadyQueue * static_cast<int64_t>(queues_.size()) &&
         uncarried > kUncarriedShare * static_cast<double>(Offered());
}
