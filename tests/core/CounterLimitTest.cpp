#include <gtest/gtest.h>

#include <cstdint>

#include "core/VantNetwork.h"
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

TEST(CounterLimitTest, StepsLimitAtTheCounterLimitEndsCleanly) {
  Configure({"nn=2", "steps=2147483647", "seed=1", "debug=0"});
  VantNetwork network;
  network.clock.StartAt(INT32_MAX - 500);
  vant_harness::Run(network);
  EXPECT_EQ(network.clock.steps(), INT32_MAX);
}

}  // namespace
