/*
 * Runs small whole simulations and checks their end results: two configure and build the network
 * in this process, the third starts the built program and reads its exit code and output.
 */
#include <gtest/gtest.h>

#include "core/VantNetwork.h"
#include "tests/TestSupport.h"

namespace {

using vant_test::CatchExits;
using vant_test::Configure;
using vant_test::ProgramExit;

TEST(SmokeTest, LoneStationOnAnIdealChannelNeverCollides) {
  Configure({"nn=1", "steps=20000", "seed=7", "debug=0"});
  VantNetwork network;
  network.Flow();
  EXPECT_EQ(network.step_count, 20000);
  EXPECT_EQ(network.collision_count, 0);
  EXPECT_GT(network.frame_count, 100);
  // With no other station to collide with, each counted frame must also be the lone station's
  // success.
  EXPECT_EQ(network.nodes[0].successes, network.frame_count);
}

TEST(SmokeTest, NoStopConditionExitsWithOne) {
  CatchExits catcher;
  Configure({"time=0", "debug=0"});
  try {
    VantNetwork network;
    // Reached only if the constructor returns instead of exiting.
    FAIL() << "expected an exit";
  } catch (const ProgramExit& exit) {
    EXPECT_EQ(exit.code, 1);
  }
}

TEST(SmokeTest, BinaryRunsWithDefaults) {
  const vant_test::RunResult run = vant_test::RunBinary("");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_NE(run.out.find("nn, B, DATA"), std::string::npos);
  EXPECT_NE(run.err.find("# global "), std::string::npos);
}

}  // namespace
