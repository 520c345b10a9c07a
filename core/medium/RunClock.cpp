/*
 * Picks the run's stop rule from the global parameters and does the clock's less frequent moves:
 * warm-up, exchange tails and quiet stretches. The warm-up borrows the time limit, then hands the
 * stop rule back shifted to where the clock stands. Counter and time move together, with counter
 * sums checked in 64 bits.
 */
#include "core/medium/RunClock.h"

#include <algorithm>
#include <cmath>

#include "core/medium/Globals.h"

StopLimits RunStopLimits() {
  StopLimits limits{StopRule::kTime, params.frames, params.runs, params.steps, params.time};
  if (params.frames > 0) {
    limits.rule = StopRule::kFrames;
  } else if (params.runs > 0) {
    limits.rule = StopRule::kAttempts;
  } else if (params.steps > 0) {
    limits.rule = StopRule::kSteps;
  }
  return limits;
}

RunClock::RunClock(const StopLimits& limits, double slot, SlotTrace* trace)
    : limits_(limits),
      time_limit_(TimeLimitOf(limits)),
      warm_steps_(0),
      warm_time_(0.0),
      warm_limits_(limits),
      steps_(0),
      time_(0.0),
      after_tail_(-1),
      tail_slots_(0),
      slot_(slot),
      adder_(slot),
      trace_(trace) {
  assert(slot > 0.0 && std::isfinite(slot));
}

RunClock::~RunClock() {}

double RunClock::TimeLimitOf(const StopLimits& limits) {
  return limits.rule == StopRule::kTime ? limits.time : HUGE_VAL;
}

void RunClock::FailAtSlotLimit() { trace_->FailAtSlotLimit(); }

void RunClock::BeginWarmUp(double seconds) {
  assert(seconds > 0.0 && steps_ == 0);
  // The stop rule waits; only the warm-up's time ends this part.
  time_limit_ = seconds;
  // Saved before the next line overwrites the rule; EndWarmUp restores it.
  warm_limits_ = limits_;
  limits_.rule = StopRule::kTime;
}

void RunClock::EndWarmUp() {
  limits_ = warm_limits_;
  warm_steps_ = steps_;
  warm_time_ = time_;
  if (limits_.rule == StopRule::kSteps) {
    // A limit of 5000 after 1000 warm-up slots becomes 6000, capped at INT32_MAX.
    limits_.steps = static_cast<int32_t>(
        std::min<int64_t>(static_cast<int64_t>(limits_.steps) + steps_, INT32_MAX));
  }
  time_limit_ = limits_.rule == StopRule::kTime ? time_ + limits_.time : HUGE_VAL;
}

void RunClock::AdvanceTail(int32_t slots) {
  // Tested before the addition, which could otherwise overflow the signed counter.
  if (static_cast<int64_t>(steps_) + slots > INT32_MAX) FailAtSlotLimit();
  steps_ += slots;
  time_ += slots * slot_;
  // The slot's own step follows.
  after_tail_ = static_cast<int64_t>(steps_) + 1;
  // From step 10, a tail of 5 gives 15 and after_tail_ 16, so PassedAtOnce returns 5 once Step has
  // run.
  tail_slots_ = slots;
}

void RunClock::AdvanceTail(int32_t slots, double seconds) {
  const double before = time_;
  AdvanceTail(slots);
  time_ = before + seconds;
}

int32_t RunClock::TakeQuiet(int64_t slots, int32_t frames, int32_t attempts) {
  // Only the counter and the time move in these slots: the counts allow
  // them up to the steps limit, and the time limit is tested between the
  // additions of `slot`.
  const int64_t allowed = std::min(
      {slots, static_cast<int64_t>(INT32_MAX) - 1 - steps_, CountsAllow(steps_, frames, attempts)});
  // Negative when a tail has carried the counter past a steps limit.
  if (allowed <= 0) return 0;
  const int32_t taken = adder_.Add(time_, static_cast<int32_t>(allowed), time_limit_);
  // The time limit may stop Add early, so the counter moves by what was added, not by what was
  // allowed.
  steps_ += taken;
  return taken;
}
