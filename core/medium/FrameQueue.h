#ifndef VANT_CORE_MEDIUM_FRAMEQUEUE_H_
#define VANT_CORE_MEDIUM_FRAMEQUEUE_H_

#include <cstdint>

#include "core/medium/ServiceLog.h"

// One station's traffic below saturation (docs/traffic.md): the source of
// its frames and the queue it serves them from, with the counters the
// report prints. During the run the station (VantNode) is its only writer:
// it takes the arrivals at the start of each slot, and delivers or drops
// the frame at the head. The traffic (core/medium/Traffic.h) builds it from the
// station's configuration and ends it with the run (Traffic::Finish, which
// takes the last arrivals and counts the empty time); the report reads it.
//
// The source draws from a generator of its own, SplitMix64 with a state
// per station seeded from the run's seed by a fixed rule, apart from the
// backoff stream: the j-th arrival of a station depends on the seed, the
// station and its load alone, whatever order an engine takes them in.
// Poisson arrivals have exponential gaps of mean 1/rate; periodic ones a
// constant gap 1/rate after a first arrival uniform in [0, 1/rate).
//
// The queue is a FIFO of `capacity` arrival times (the frame in service at
// the head) in storage the owner reserves before the run; an arrival to a
// full queue is lost and counted. Times are seconds of the run's clock.
class FrameQueue {
 public:
  // REQUIRES: rate > 0, capacity >= 1, `times` holds `capacity` doubles and
  // outlives the queue, as do `clock` (the run's clock) and `sojourns`.
  FrameQueue(double rate, bool periodic, uint32_t seed, int32_t station, int32_t capacity,
             double* times, const double* clock, ServiceLog* sojourns);
  virtual ~FrameQueue();

  bool Empty() const { return count_ == 0; }
  // The arrival time of the frame at the head. REQUIRES: !Empty().
  double HeadArrival() const { return times_[head_]; }
  // The run's clock: the start of the slot being played.
  double Now() const { return *clock_; }
  // The time of the next arrival not yet taken.
  double NextArrival() const { return next_; }
  // Moves the next arrival to `time`; the source goes on from there. For
  // scripted scenarios, which place arrivals in chosen slots.
  void Schedule(double time) { next_ = time; }
  // Takes every frame that arrived before `now` into the queue (or counts
  // it lost). Returns true when the queue was empty and now holds a frame.
  bool TakeArrivals(double now);
  // The frame at the head leaves the queue at the end of the slot being
  // played: delivered (its sojourn counted), or dropped at the retry limit.
  // `slot` is the slot's length in seconds; a delivery ends `rest` seconds
  // later, the rest of an RTS/CTS exchange that the receiver adds to the
  // clock after the slot that decides it, and takes the arrivals before
  // the last slot of that rest first. REQUIRES: !Empty().
  void Deliver(double slot, double rest);
  void Discard(double slot);
  // The end of the run at `now`: the last arrivals are taken and the time
  // the queue has been empty since its last frame left is counted.
  void Finish(double now);
  // The end of a warm-up at `now` (RunClock::BeginWarmUp): the counters
  // start again from 0, and the frames queued now, which arrived during
  // it, count in none of them (neither delivered nor sojourn) when they
  // leave. REQUIRES: the arrivals before `now` have been taken.
  void StartMeasuring(double now);
  // Frames still queued that arrived during the warm-up.
  int32_t unmeasured() const { return unmeasured_; }

  int32_t frames() const { return count_; }
  int32_t capacity() const { return capacity_; }
  int64_t offered() const { return offered_; }
  int64_t lost() const { return lost_; }
  int64_t delivered() const { return delivered_; }
  // Sum and sum of squares of the delivered frames' sojourns (seconds),
  // formed in the order of delivery.
  double sojourn_sum() const { return sojourn_sum_; }
  double sojourn_squares() const { return sojourn_squares_; }
  // Seconds the queue has been empty, up to the last Finish.
  double empty_time() const { return empty_time_; }

  // The generator: SplitMix64's finaliser, and the state of `station`'s
  // stream for `seed`.
  static uint64_t Mix64(uint64_t z);
  static uint64_t StreamState(uint32_t seed, int32_t station);

 private:
  // Uniform on [0, 1) from the top 53 bits of the next output.
  double Uniform();
  void DrawNext();
  void Pop(double end);

  double rate_;
  bool periodic_;
  uint64_t state_;
  // Periodic arrivals: the first one, and how many have been drawn.
  double phase_;
  int64_t drawn_;
  double next_;

  int32_t capacity_;
  int32_t head_;
  int32_t count_;
  int32_t unmeasured_;
  double* times_;
  const double* clock_;
  ServiceLog* sojourns_;

  int64_t offered_;
  int64_t lost_;
  int64_t delivered_;
  double sojourn_sum_;
  double sojourn_squares_;
  double empty_time_;
  // When the queue last became empty.
  double empty_since_;
};

#endif  // VANT_CORE_MEDIUM_FRAMEQUEUE_H_
