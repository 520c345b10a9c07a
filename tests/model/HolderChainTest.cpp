// The chain of stations holding a frame (model/HolderChain.h): the rows it
// leaves out on the last solve's word must never change what it finds.

#include <gtest/gtest.h>

#include <vector>

#include "model/HolderChain.h"

namespace {

HolderChain::Inputs LightLoad(int32_t nn) {
  HolderChain::Inputs in;
  in.nn = nn;
  in.tau.assign(nn + 1, 0.06);
  in.marked_rate.assign(nn + 1, 1.0);
  in.at_once = 1e-4;
  in.arrive_success = in.arrive_collision = 0.01;
  in.behind.assign(nn + 1, 0.02);
  in.behind_at_once = 0.01;
  in.success_slots = 170.0;
  in.collision_slots = 160.0;
  in.success_held = 168.0;
  return in;
}

// A last solve that put all the mass at the top (as beyond the knee) while
// the load is light now: the chain started at the top finds its way down
// and is built whole again, to the same levels as without a last solve.
TEST(HolderChainTest, RowsLeftOutOnTheLastSolvesWordAreBuiltWhenTheMassComesDown) {
  const HolderChain::Inputs in = LightLoad(20);
  const HolderChain::Result plain = HolderChain::Solve(in);
  HolderChain::Inputs guided = in;
  guided.last_levels.assign(21, 0.0);
  guided.last_levels[20] = 1.0;
  const HolderChain::Result again = HolderChain::Solve(guided);
  ASSERT_EQ(again.levels.size(), plain.levels.size());
  for (size_t k = 0; k < plain.levels.size(); ++k) {
    EXPECT_DOUBLE_EQ(again.levels[k], plain.levels[k]) << "level " << k;
  }
  EXPECT_GT(plain.levels[0], 0.5);
  EXPECT_DOUBLE_EQ(again.held, plain.held);
}

// Every departure leaving a frame behind closes the top level: the chain
// gets there and stays.
TEST(HolderChainTest, EveryDepartureLeavingAFrameBehindClosesTheTop) {
  HolderChain::Inputs in = LightLoad(20);
  in.behind.assign(21, 1.0);
  const HolderChain::Result result = HolderChain::Solve(in);
  EXPECT_DOUBLE_EQ(result.levels[20], 1.0);
  for (int32_t k = 0; k < 20; ++k) EXPECT_EQ(result.levels[k], 0.0) << "level " << k;
}

}  // namespace
