#ifndef VANT_CORE_MEDIUM_RUNCLOCK_H_
#define VANT_CORE_MEDIUM_RUNCLOCK_H_

#include <cassert>
#include <cstdint>
#include <limits>

#include "core/medium/SlotClock.h"
#include "core/medium/SlotTrace.h"

// Which limit ends the run: the first of `frames`, `runs`, `steps` and
// `time` that is set.
enum class StopRule : uint8_t { kFrames, kAttempts, kSteps, kTime };

// The stop rule and its limits, fixed when the run is built.
struct StopLimits {
  StopRule rule;
  int32_t frames;
  int32_t attempts;
  int32_t steps;
  double time;
};

// The stop rule of the configured run: the first limit that is set wins,
// negative ones count as not set, and a run without any is limited by
// `time`. REQUIRES: the global parameters are initialised.
StopLimits RunStopLimits();

// The run's clock: the slot counter (`steps`, the index of the slot being
// played), the simulated time (seconds, the start of that slot) and the
// stop rule. The network owns it (VantNetwork::clock); nobody else writes
// time. The reference loop and every engine advance it through the
// operations below and nothing else: one slot (Step), the rest of an
// RTS/CTS exchange (AdvanceTail, which the receiver calls), and the
// engines' stretches of slots played in one step (Take, TakeQuiet). The
// stop rule is written once (CountsAllow and the time limit); Continues
// and the stretches test it as the loop would before every slot.
//
// The simulated time is a running sum: each slot adds `slot` to it, and the
// rest of an exchange adds `slots * slot` at once; the stretches take the
// same additions in the same order (through SlotClock, bit for bit), so
// every engine's times are the reference's to the last bit. The counter is
// a 32-bit signed integer: a step that would take it past 2^31 - 1 ends the
// run with an error (exit code 2, the trace's line ended first), and the
// stretches leave the counter's last slots to the loop so that it fails in
// the same slot.
//
// The readers (the report, the station's service log, the queues) read the
// counter and the time through steps() and time(), or the addresses below.
class RunClock {
 public:
  // `trace` (the receiver's) is ended before the counter's error; it
  // outlives the clock. REQUIRES: `slot` > 0 and finite.
  RunClock(const StopLimits& limits, double slot, SlotTrace* trace);
  // The trace to end before the counter's error, for an owner whose trace
  // is built after its clock (the network's receiver, which points back to
  // the clock). REQUIRES: before the first slot.
  void EndsTrace(SlotTrace* trace) { trace_ = trace; }
  virtual ~RunClock();
  RunClock(const RunClock&) = delete;
  RunClock& operator=(const RunClock&) = delete;

  int32_t steps() const { return steps_; }
  double time() const { return time_; }
  double slot() const { return slot_; }
  StopRule rule() const { return limits_.rule; }
  // Read-only views of the counter and the time, for the parts that keep a
  // pointer to them (ServiceLog, Traffic).
  const int32_t* steps_address() const { return &steps_; }
  const double* time_address() const { return &time_; }

  // Whether the run goes on before the slot to be played, with the
  // receiver's counts of frames and attempts.
  bool Continues(int32_t frames, int32_t attempts) const {
    return CountsAllow(steps_, frames, attempts) > 0 && time_ < time_limit_;
  }

  // The end of one slot: the counter and the time advance.
  void Step() {
    if (steps_ == INT32_MAX) FailAtSlotLimit();
    ++steps_;
    time_ += slot_;
  }
  // The same for a slot that the loop played, with the receiver's counts of
  // frames and attempts after it: a frames or attempts limit still not met
  // once the counter holds 2^31 - 1 slots ends the run with the counter's
  // error before another slot is played, so that no count of slots (a
  // station's, the channel's) goes past the counter. (A steps limit is met
  // by then, and a time limit that needs more slots was refused before the
  // run: CheckTimeLimit.)
  void Step(int32_t frames, int32_t attempts) {
    Step();
    if (steps_ == INT32_MAX && limits_.rule != StopRule::kSteps &&
        limits_.rule != StopRule::kTime && CountsAllow(steps_, frames, attempts) > 0) {
      FailAtSlotLimit();
    }
  }

  // The same for a slot that lasts `seconds` rather than `slot`: the
  // exact durations of the medium (`timing=exact`, docs/timing.md), which
  // give the last slot of each phase of a busy period what is left of its
  // exact length. Only the reference loop plays such runs.
  // REQUIRES: 0 <= seconds <= slot.
  void StepFor(int32_t frames, int32_t attempts, double seconds) {
    assert(seconds >= 0.0 && seconds <= slot_);
    const double before = time_;
    Step(frames, attempts);
    time_ = before + seconds;
  }

  // The rest of an RTS/CTS exchange (the data frame and the final ACK
  // after the CTS), `slots` slots put on the clock at once after the slot
  // that decides the success: the counter and the time advance by them.
  // The receiver's success calls it (Receiver::Succeed) with the sender's
  // tail (VantNode::ExchangeTail); the stretches add it alike. The clock
  // keeps the step for the slot played after it (PassedAtOnce), in which
  // the stations take the arrivals of those slots, in order, each queue
  // knowing that they arrived during slots that were not played
  // (VantNetwork::TakeArrivals); the sender's frame ends with them
  // (core/medium/StationTraffic.h, "The rest of an RTS/CTS exchange").
  void AdvanceTail(int32_t slots);
  // The same with exact durations: the `slots` slots take `seconds`.
  void AdvanceTail(int32_t slots, double seconds);
  // The slots that the clock passed at once just before the slot being
  // played (AdvanceTail), or 0 when it played or skipped the slot before.
  int32_t PassedAtOnce() const { return steps_ == after_tail_ ? tail_slots_ : 0; }

  // A stretch of slots played in one step by an engine: `slots` slots, in
  // slot `event` of which (1-based, 0 for none) the receiver counts
  // `frames_gain` frames and `attempts_gain` attempts, which the tests of
  // the slots after it see; a frame counted there puts the rest of its
  // exchange, `tail` slots, on the clock before the event slot's own
  // addition of `slot`.
  struct Stretch {
    int64_t slots;
    int64_t event;
    int32_t frames_gain;
    int32_t attempts_gain;
    int32_t tail;
  };
  // Advances the counter and the time over the stretch if the stop rule
  // holds before each of its slots (with the receiver's counts `frames`
  // and `attempts` before it), and returns whether it did; otherwise
  // changes nothing. The counter's last slots are refused.
  // REQUIRES: 1 <= slots < 2^31, 0 <= event <= slots, gains and tail >= 0.
  // Inline: the contention cycles take two stretches per cycle.
  inline bool Take(const Stretch& stretch, int32_t frames, int32_t attempts);
  // Whether Take would advance over the stretch, changing nothing; an
  // engine that plays a stretch in several Takes asks it for the whole
  // first (each part of an allowed stretch is then allowed).
  bool Allows(const Stretch& stretch, int32_t frames, int32_t attempts) const {
    double end;
    return Fits(stretch, frames, attempts, &end);
  }
  // Advances them over as many as the stop rule allows of `slots` slots
  // with no event, in which only the counter and the time move, short of
  // the counter's last slots; returns how many.
  int32_t TakeQuiet(int64_t slots, int32_t frames, int32_t attempts);

  // The warm-up (`warmup`): the run is first played up to the first slot
  // that starts at `seconds` or later, under that time limit alone
  // (BeginWarmUp); then the measured run follows, under the stop rule
  // counted from there (EndWarmUp): its `steps` and `time` limits are
  // added to the clock at the warm-up's end, and the receiver's counts
  // start again from 0 (VantNetwork::EndWarmUp). The report reads the
  // measured run's slots and time; the model keeps reading steps() and
  // time(), which run on. Without a warm-up both are the clock's own.
  // REQUIRES: seconds > 0, BeginWarmUp before the first slot and once.
  void BeginWarmUp(double seconds);
  void EndWarmUp();
  int32_t measured_steps() const { return steps_ - warm_steps_; }
  double measured_time() const { return time_ - warm_time_; }

  // For checks of the counter's limit, which a run reaches only after
  // minutes: moves the counter to `steps` (the time stays).
  void StartAt(int32_t steps) { steps_ = steps; }

 private:
  // The stop rule by the counters, the time aside: how many slots from
  // slot `steps` on it allows with the receiver's counts `frames` and
  // `attempts` unchanged (kAll for every one, 0 when the run ends before
  // slot `steps`).
  static constexpr int64_t kAll = std::numeric_limits<int64_t>::max();
  int64_t CountsAllow(int64_t steps, int64_t frames, int64_t attempts) const {
    switch (limits_.rule) {
      case StopRule::kFrames:
        return frames < limits_.frames ? kAll : 0;
      case StopRule::kAttempts:
        return attempts < limits_.attempts ? kAll : 0;
      case StopRule::kSteps:
        return limits_.steps - steps;
      case StopRule::kTime:
        break;
    }
    return kAll;
  }
  // The time part of the rule, compared before every addition of `slot`:
  // the time limit under a time rule, +inf otherwise.
  static double TimeLimitOf(const StopLimits& limits);
  [[noreturn]] void FailAtSlotLimit();
  // Take's test: whether the stop rule allows the stretch, and the time
  // after it (`end`).
  [[gnu::always_inline]] inline bool Fits(const Stretch& stretch, int32_t frames, int32_t attempts,
                                          double* end) const;

  StopLimits limits_;
  double time_limit_;
  // Where the measured run began (0 without a warm-up), and the stop rule
  // kept during the warm-up.
  int32_t warm_steps_;
  double warm_time_;
  StopLimits warm_limits_;
  int32_t steps_;
  double time_;
  // The slot played after the last tail, and the tail's slots.
  int64_t after_tail_;
  int32_t tail_slots_;
  const double slot_;
  // The bulk additions of the stretches (a cache of the binade it adds in,
  // so that the tests may use it too).
  mutable SlotClock adder_;
  SlotTrace* trace_;
};

bool RunClock::Take(const Stretch& stretch, int32_t frames, int32_t attempts) {
  double t;
  if (!Fits(stretch, frames, attempts, &t)) return false;
  // Only a frame puts the rest of its exchange on the clock.
  const int64_t tail = stretch.frames_gain > 0 ? stretch.tail : 0;
  time_ = t;
  steps_ += static_cast<int32_t>(stretch.slots + tail);
  if (tail > 0) {
    after_tail_ = steps_ - (stretch.slots - stretch.event);
    tail_slots_ = stretch.tail;
  }
  return true;
}

bool RunClock::Fits(const Stretch& stretch, int32_t frames, int32_t attempts, double* end) const {
  assert(stretch.slots >= 1 && stretch.event >= 0 && stretch.event <= stretch.slots);
  assert(stretch.frames_gain >= 0 && stretch.attempts_gain >= 0 && stretch.tail >= 0);
  // Only a frame puts the rest of its exchange on the clock.
  const int64_t tail = stretch.frames_gain > 0 ? stretch.tail : 0;
  if (static_cast<int64_t>(steps_) + stretch.slots + tail > INT32_MAX - 1) return false;
  // The counts only grow inside the stretch, and the rule allows fewer
  // slots as they grow: it holds before each of the stretch's slots when it
  // holds before the last, with what that slot's test sees (the event's
  // counts and tail, when the event comes before it).
  const bool after_event = stretch.event > 0 && stretch.event < stretch.slots;
  const int64_t last = static_cast<int64_t>(steps_) + stretch.slots - 1 + (after_event ? tail : 0);
  const int64_t last_frames =
      static_cast<int64_t>(frames) + (after_event ? stretch.frames_gain : 0);
  const int64_t last_attempts =
      static_cast<int64_t>(attempts) + (after_event ? stretch.attempts_gain : 0);
  if (CountsAllow(last, last_frames, last_attempts) <= 0) return false;
  // The time: every slot is one addition of `slot`, tested against the
  // limit before it; the event slot's tail comes before its own addition.
  const double limit = time_limit_;
  double t = time_;
  if (stretch.event > 0 && tail > 0) {
    const int32_t first = static_cast<int32_t>(stretch.event - 1);
    if (adder_.Add(t, first, limit) != first || !(t < limit)) return false;
    t += stretch.tail * slot_;
    t += slot_;
    const int32_t rest = static_cast<int32_t>(stretch.slots - stretch.event);
    if (adder_.Add(t, rest, limit) != rest) return false;
  } else {
    const int32_t all = static_cast<int32_t>(stretch.slots);
    if (adder_.Add(t, all, limit) != all) return false;
  }
  *end = t;
  return true;
}

#endif  // VANT_CORE_MEDIUM_RUNCLOCK_H_
