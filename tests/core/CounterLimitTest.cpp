#include <gtest/gtest.h>

#include <cstdint>

#include "core/medium/VantNetwork.h"
#include "tests/TestSupport.h"

namespace {

using vant_test::CatchExits;
using vant_test::Configure;
using vant_test::ProgramExit;

// A frames-limited run that cannot finish before the slot counter is full
// ends with exit code 2 instead of wrapping. Reaching 2^31 - 1 slots takes
// minutes, so the run starts a few slots short of it.
TEST(CounterLimitTest, FramesLimitedRunStopsAtTheSlotCounterLimit) {
  struct Case {
    const char* access;
    int32_t start_gap;
  };
  // Basic access steps one slot at a time; an RTS/CTS success adds the rest
  // of the exchange at once and must not jump past the limit either.
  const Case cases[] = {{"basic=1", 1000}, {"basic=0", 1000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.access);
    CatchExits catcher;
    Configure({"nn=2", "frames=1000000", "seed=1", "debug=0", c.access});
    VantNetwork network;
    network.clock.StartAt(INT32_MAX - c.start_gap);
    try {
      vant_harness::Run(network);
      FAIL() << "expected an exit";
    } catch (const ProgramExit& exit) {
      EXPECT_EQ(exit.code, 2);
    }
    EXPECT_GT(network.clock.steps(), INT32_MAX - c.start_gap);
    EXPECT_LE(network.clock.steps(), INT32_MAX);
    EXPECT_GT(network.receiver.frame_count, 0);
    EXPECT_LT(network.receiver.frame_count, 1000000);
  }
}

// A station that transmits in every slot counts as many slots as the
// counter: the run must end before a slot that would take either past
// 2^31 - 1, in the slot loop and in the fast one.
TEST(CounterLimitTest, NoCountOfSlotsGoesPastTheCounter) {
  for (const char* ffwd : {"ffwd=0", "ffwd=1"}) {
    SCOPED_TRACE(ffwd);
    CatchExits catcher;
    Configure({"nn=1", "L=8", "no_difs=1", "cw_min=1", "stage_max=0", "offset_cw=0",
               "frames=1000000", "seed=1", "debug=0", ffwd});
    VantNetwork network;
    const int32_t start = INT32_MAX - 100;
    network.clock.StartAt(start);
    network.busy_slots = start;
    network.nodes[0].slots_tx = start;
    network.counted_from_start = false;  // the counters are set, not counted
    try {
      vant_harness::Run(network);
      FAIL() << "expected an exit";
    } catch (const ProgramExit& exit) {
      EXPECT_EQ(exit.code, 2);
    }
    EXPECT_EQ(network.clock.steps(), INT32_MAX);
    EXPECT_EQ(network.busy_slots, INT32_MAX);
    EXPECT_EQ(network.nodes[0].slots_tx, INT32_MAX);
  }
}

TEST(CounterLimitTest, StepsLimitAtTheCounterLimitEndsCleanly) {
  Configure({"nn=2", "steps=2147483647", "seed=1", "debug=0"});
  VantNetwork network;
  network.clock.StartAt(INT32_MAX - 500);
  vant_harness::Run(network);
  EXPECT_EQ(network.clock.steps(), INT32_MAX);
}

}  // namespace
