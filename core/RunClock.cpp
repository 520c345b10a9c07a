#include "core/RunClock.h"

#include <algorithm>
#include <cmath>

#include "core/Globals.h"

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

void RunClock::LimitSteps(int32_t steps) {
  limits_.rule = StopRule::kSteps;
  limits_.steps = steps;
  time_limit_ = TimeLimitOf(limits_);
}

void RunClock::FailAtSlotLimit() { trace_->FailAtSlotLimit(); }

void RunClock::AdvanceTail(int32_t slots) {
  if (static_cast<int64_t>(steps_) + slots > INT32_MAX) FailAtSlotLimit();
  steps_ += slots;
  time_ += slots * slot_;
  // The slot's own step follows.
  after_tail_ = static_cast<int64_t>(steps_) + 1;
  tail_slots_ = slots;
}

bool RunClock::Take(const Stretch& stretch, int32_t frames, int32_t attempts) {
  assert(stretch.slots >= 1 && stretch.event >= 0 && stretch.event <= stretch.slots);
  assert(stretch.tail >= 0);
  // Only a frame puts the rest of its exchange on the clock.
  const int64_t tail = stretch.frames_gain > 0 ? stretch.tail : 0;
  if (static_cast<int64_t>(steps_) + stretch.slots + tail > INT32_MAX - 1) return false;
  // The counters only grow inside the stretch, so the stop rule holds
  // before each of its slots when it holds before the first and, once the
  // event's counts and tail are in, before the last.
  const bool after_event = stretch.event > 0 && stretch.event < stretch.slots;
  const int64_t before = after_event ? stretch.event : stretch.slots;
  if (CountsAllow(steps_, frames, attempts) < before) return false;
  if (after_event &&
      CountsAllow(steps_ + stretch.event + tail, static_cast<int64_t>(frames) + stretch.frames_gain,
                  static_cast<int64_t>(attempts) + stretch.attempts_gain) <
          stretch.slots - stretch.event) {
    return false;
  }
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
  time_ = t;
  steps_ += static_cast<int32_t>(stretch.slots + tail);
  if (tail > 0) {
    after_tail_ = steps_ - (stretch.slots - stretch.event);
    tail_slots_ = stretch.tail;
  }
  return true;
}

int32_t RunClock::TakeQuiet(int64_t slots, int32_t frames, int32_t attempts) {
  // Only the counter and the time move in these slots: the counts allow
  // them up to the steps limit, and the time limit is tested between the
  // additions of `slot`.
  const int64_t allowed = std::min(
      {slots, static_cast<int64_t>(INT32_MAX) - 1 - steps_, CountsAllow(steps_, frames, attempts)});
  if (allowed <= 0) return 0;
  const int32_t taken = adder_.Add(time_, static_cast<int32_t>(allowed), time_limit_);
  steps_ += taken;
  return taken;
}
