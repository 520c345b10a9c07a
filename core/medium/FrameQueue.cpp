#include "core/medium/FrameQueue.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint64_t kGamma = 0x9E3779B97F4A7C15ull;

}  // namespace

FrameQueue::FrameQueue(double rate, bool periodic, uint32_t seed, int32_t station, int32_t capacity,
                       double* times, const double* clock, ServiceLog* sojourns)
    : rate_(rate),
      periodic_(periodic),
      state_(StreamState(seed, station)),
      phase_(0.0),
      drawn_(0),
      next_(0.0),
      capacity_(capacity),
      head_(0),
      count_(0),
      unmeasured_(0),
      times_(times),
      clock_(clock),
      sojourns_(sojourns),
      offered_(0),
      lost_(0),
      delivered_(0),
      sojourn_sum_(0.0),
      sojourn_squares_(0.0),
      empty_time_(0.0),
      empty_since_(0.0) {
  if (periodic_) phase_ = Uniform() / rate_;
  DrawNext();
}

FrameQueue::~FrameQueue() {}

uint64_t FrameQueue::Mix64(uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

uint64_t FrameQueue::StreamState(uint32_t seed, int32_t station) {
  const uint64_t run = Mix64(static_cast<uint64_t>(seed) + kGamma);
  return Mix64(run + static_cast<uint64_t>(station));
}

double FrameQueue::Uniform() {
  state_ += kGamma;
  return static_cast<double>(Mix64(state_) >> 11) * 0x1p-53;
}

void FrameQueue::DrawNext() {
  if (periodic_) {
    // From the phase at once rather than summed, so that the gaps do not
    // drift.
    next_ = phase_ + static_cast<double>(drawn_) / rate_;
  } else {
    next_ += -std::log(1.0 - Uniform()) / rate_;
  }
  drawn_++;
}

bool FrameQueue::TakeArrivals(double now) {
  bool began = false;
  while (next_ < now) {
    offered_++;
    if (count_ == capacity_) {
      lost_++;
    } else {
      if (count_ == 0) {
        // An arrival within the slot that emptied the queue finds it never
        // empty.
        empty_time_ += std::max(0.0, next_ - empty_since_);
        began = true;
      }
      times_[(head_ + count_) % capacity_] = next_;
      count_++;
    }
    DrawNext();
  }
  return began;
}

void FrameQueue::Pop(double end) {
  head_ = head_ + 1 == capacity_ ? 0 : head_ + 1;
  count_--;
  if (count_ == 0) empty_since_ = end;
}

void FrameQueue::Deliver(double slot, double rest) {
  const double end = *clock_ + rest + slot;
  if (unmeasured_ > 0) {
    // A frame of the warm-up: it leaves as a measured one would, uncounted.
    unmeasured_--;
    if (rest > 0.0) TakeArrivals(*clock_ + rest);
    Pop(end);
    return;
  }
  const double sojourn = end - times_[head_];
  delivered_++;
  sojourn_sum_ += sojourn;
  sojourn_squares_ += sojourn * sojourn;
  // Binned by whole slots, rounded up: the percentiles' resolution.
  sojourns_->Add(static_cast<int64_t>(std::ceil(sojourn / slot)));
  // The frames that arrived during the rest of the exchange, before its
  // last slot, still find this one queued, as they would on a medium
  // played slot by slot: a full queue loses them.
  if (rest > 0.0) TakeArrivals(*clock_ + rest);
  Pop(end);
}

void FrameQueue::Discard(double slot) {
  if (unmeasured_ > 0) unmeasured_--;
  Pop(*clock_ + slot);
}

void FrameQueue::StartMeasuring(double now) {
  unmeasured_ = count_;
  offered_ = 0;
  lost_ = 0;
  delivered_ = 0;
  sojourn_sum_ = 0.0;
  sojourn_squares_ = 0.0;
  empty_time_ = 0.0;
  if (count_ == 0) empty_since_ = std::max(empty_since_, now);
}

void FrameQueue::Finish(double now) {
  TakeArrivals(now);
  if (count_ == 0) empty_time_ += std::max(0.0, now - empty_since_);
  empty_since_ = now;
}
