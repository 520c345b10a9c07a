// The run's clock: the stop rule at each limit's boundary, the engines'
// stretches against the same slots stepped one by one, and the error
// before the slot counter could wrap.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/medium/RunClock.h"
#include "tests/TestSupport.h"

namespace {

constexpr double kSlot = 9e-6;

StopLimits Limits(StopRule rule, int32_t limit, double time = 0.0) {
  return StopLimits{rule, limit, limit, limit, time};
}

// Slots played one by one while the rule lets the run go on, the receiver
// counting one frame and one attempt in each.
int32_t SlotsPlayed(RunClock& clock) {
  int32_t counted = 0;
  while (clock.Continues(counted, counted) && counted < 1000) {
    clock.Step();
    ++counted;
  }
  return counted;
}

TEST(RunClockTest, EachStopRuleEndsTheRunAtItsLimit) {
  struct Case {
    const char* name;
    StopLimits limits;
    int32_t played;
  };
  const Case cases[] = {
      {"frames", Limits(StopRule::kFrames, 3), 3},
      {"attempts", Limits(StopRule::kAttempts, 4), 4},
      {"steps", Limits(StopRule::kSteps, 5), 5},
      // Times 0, 1, 2 slots are below 2.5 slots; 3 slots is not.
      {"time", Limits(StopRule::kTime, 0, 2.5 * kSlot), 3},
      // The running sum decides: ten additions of 0.1 give
      // 0.9999999999999999, still below a limit of 1, where 10 * 0.1 is not.
      {"time as summed", Limits(StopRule::kTime, 0, 1.0), 11},
      // A rule ignores every other limit.
      {"steps over time", StopLimits{StopRule::kSteps, 1, 1, 7, 1e-12}, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double slot = c.limits.time == 1.0 ? 0.1 : kSlot;
    SlotTrace trace;
    RunClock clock(c.limits, slot, &trace);
    EXPECT_EQ(SlotsPlayed(clock), c.played);
    EXPECT_EQ(clock.steps(), c.played);
  }
}

// The reference for a stretch: its slots stepped one by one, the stop rule
// tested before each, and in the event slot the counts gained and the
// frame's tail put on the clock before the slot's own step. Returns whether
// every test held.
bool StepStretch(RunClock& clock, const RunClock::Stretch& s, int32_t frames, int32_t attempts) {
  for (int64_t j = 1; j <= s.slots; ++j) {
    if (!clock.Continues(frames, attempts)) return false;
    if (j == s.event) {
      frames += s.frames_gain;
      attempts += s.attempts_gain;
      if (s.frames_gain > 0) clock.AdvanceTail(s.tail);
    }
    clock.Step();
  }
  return true;
}

TEST(RunClockTest, StretchIsTakenWholeExactlyWhenItsSlotsWouldAllBePlayed) {
  struct Case {
    const char* name;
    StopLimits limits;
    RunClock::Stretch stretch;
  };
  const RunClock::Stretch frame{10, 4, 1, 1, 5};  // a frame in slot 4 of 10, tail 5
  const RunClock::Stretch last{10, 10, 1, 1, 5};  // the frame in the last slot
  const Case cases[] = {
      // Steps: the tail counts for the tests after the event.
      {"steps, ends on the limit", Limits(StopRule::kSteps, 100 + 10 + 5), frame},
      {"steps, one past", Limits(StopRule::kSteps, 100 + 10 + 4), frame},
      {"steps, event last, tail after every test", Limits(StopRule::kSteps, 110), last},
      {"steps, event last, one past", Limits(StopRule::kSteps, 109), last},
      // Frames: the event's frame is seen by the tests after it.
      {"frames, reached inside", Limits(StopRule::kFrames, 3), frame},
      {"frames, reached after", Limits(StopRule::kFrames, 4), frame},
      {"frames, reached in the last slot", Limits(StopRule::kFrames, 3), last},
      {"attempts, reached inside", Limits(StopRule::kAttempts, 3), frame},
      {"attempts, already reached", Limits(StopRule::kAttempts, 2),
       RunClock::Stretch{3, 0, 0, 0, 0}},
      // Time: each addition is tested, the tail before the event's own.
      {"time, ends inside the tail", Limits(StopRule::kTime, 0, 108.5 * kSlot), frame},
      {"time, after the stretch", Limits(StopRule::kTime, 0, 115.5 * kSlot), frame},
      {"time, no event", Limits(StopRule::kTime, 0, 104.5 * kSlot),
       RunClock::Stretch{5, 0, 0, 0, 0}},
      {"time, one slot short", Limits(StopRule::kTime, 0, 104.5 * kSlot),
       RunClock::Stretch{6, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SlotTrace trace;
    RunClock taken(c.limits, kSlot, &trace);
    RunClock stepped(c.limits, kSlot, &trace);
    // 100 slots played, 2 frames and attempts counted.
    for (int k = 0; k < 100; ++k) {
      taken.Step();
      stepped.Step();
    }
    const bool whole = StepStretch(stepped, c.stretch, 2, 2);
    const double time_before = taken.time();
    ASSERT_EQ(taken.Take(c.stretch, 2, 2), whole);
    if (whole) {
      EXPECT_EQ(taken.steps(), stepped.steps());
      EXPECT_EQ(taken.time(), stepped.time());  // bit for bit
    } else {
      EXPECT_EQ(taken.steps(), 100);
      EXPECT_EQ(taken.time(), time_before);
    }
  }
}

TEST(RunClockTest, QuietSlotsAreTakenUpToTheLimit) {
  struct Case {
    const char* name;
    StopLimits limits;
    int32_t taken;
  };
  const Case cases[] = {
      {"steps", Limits(StopRule::kSteps, 30), 20},
      {"time", Limits(StopRule::kTime, 0, 17.5 * kSlot), 8},
      {"frames not reached", Limits(StopRule::kFrames, 3), 50},
      {"frames reached", Limits(StopRule::kFrames, 2), 0},
      {"attempts reached", Limits(StopRule::kAttempts, 1), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SlotTrace trace;
    RunClock clock(c.limits, kSlot, &trace);
    RunClock stepped(c.limits, kSlot, &trace);
    for (int k = 0; k < 10; ++k) {
      clock.Step();
      stepped.Step();
    }
    EXPECT_EQ(clock.TakeQuiet(50, 2, 2), c.taken);
    for (int k = 0; k < c.taken; ++k) stepped.Step();
    EXPECT_EQ(clock.steps(), stepped.steps());
    EXPECT_EQ(clock.time(), stepped.time());
  }
}

// The slot counter is 32 bits: a slot or a tail that would take it past
// 2^31 - 1 ends the run with exit code 2 and one error line; the stretches
// leave its last slots to the loop.
TEST(RunClockTest, CounterStopsWithAnErrorBeforeItCouldWrap) {
  struct Case {
    const char* name;
    int32_t gap;  // slots below 2^31 - 1 at the start
    int32_t tail;
  };
  const Case cases[] = {{"a slot", 0, 0}, {"a tail", 3, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SlotTrace trace;
    RunClock clock(Limits(StopRule::kFrames, 10), kSlot, &trace);
    clock.StartAt(INT32_MAX - c.gap - 1);
    clock.Step();  // the counter's last slot is still played
    std::string err;
    const int code = vant_test::ExitCodeOf(stderr, &err, [&] {
      if (c.tail > 0) clock.AdvanceTail(c.tail);
      clock.Step();
    });
    EXPECT_EQ(code, 2);
    EXPECT_EQ(err.rfind("Error: the run reached 2147483647 slots", 0), 0u) << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1);
  }
  SlotTrace trace;
  RunClock clock(Limits(StopRule::kFrames, 10), kSlot, &trace);
  clock.StartAt(INT32_MAX - 10);
  EXPECT_FALSE(clock.Take(RunClock::Stretch{10, 0, 0, 0, 0}, 0, 0));
  EXPECT_FALSE(clock.Take(RunClock::Stretch{6, 2, 1, 1, 4}, 0, 0));
  EXPECT_TRUE(clock.Take(RunClock::Stretch{9, 0, 0, 0, 0}, 0, 0));
  EXPECT_EQ(clock.TakeQuiet(100, 0, 0), 0);
  EXPECT_EQ(clock.steps(), INT32_MAX - 1);
}

}  // namespace
