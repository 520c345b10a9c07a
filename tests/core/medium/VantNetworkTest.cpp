// The network apart from its slots: the power table a topology or a fading
// model builds and redraws, and the choice of the stop condition.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/medium/Globals.h"
#include "core/medium/VantNetwork.h"
#include "tests/TestSupport.h"

namespace {

using vant_test::Configure;

std::vector<std::string> With(std::vector<std::string> args, const std::string& more) {
  args.push_back(more);
  return args;
}

// --- Topology -------------------------------------------------------------------

TEST(TopologyTest, GroupsFixTheTableAndReplaceNn) {
  struct Case {
    const char* topology;
    int32_t nn;
    // Pairs expected to hear each other at the ideal level, at the
    // threshold level (";-82"), or not at all.
    std::vector<std::pair<int, int>> hear, at_threshold, hidden;
  };
  const std::vector<Case> cases = {
      {"topology=0:1:2;-82,3,4:5",
       6,
       {{4, 5}},
       {{0, 1}, {0, 2}, {1, 2}},
       {{3, 0}, {3, 5}, {0, 4}, {2, 5}}},
      {"topology=2:1,4:5", 6, {{1, 2}, {4, 5}}, {}, {{0, 1}, {3, 4}, {0, 3}, {2, 4}}},
      {"topology=0:1", 2, {{0, 1}}, {}, {}},
      {"topology=2", 3, {}, {}, {{0, 1}, {0, 2}, {1, 2}}},
      {"topology=0::1", 2, {{0, 1}}, {}, {}},
      {"topology=1:1", 2, {{1, 1}}, {}, {{0, 1}}},
      {"topology=", 1, {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.topology);
    Configure({c.topology, "nn=9", "rssi_typ=2", "seed=1", "debug=0"});
    VantNetwork network;
    EXPECT_EQ(params.nn, c.nn);
    ASSERT_EQ(network.nodes.size(), static_cast<size_t>(c.nn));
    EXPECT_EQ(network.channel_kind, ChannelKind::kTopology);
    for (auto p : c.hear) {
      EXPECT_EQ(network.Rssi(p.first, p.second), params.rssi_thr_uw + 1.0);
      EXPECT_EQ(network.Rssi(p.second, p.first), params.rssi_thr_uw + 1.0);
    }
    for (auto p : c.at_threshold) EXPECT_EQ(network.Rssi(p.second, p.first), params.rssi_thr_uw);
    for (auto p : c.hidden) {
      EXPECT_EQ(network.Rssi(p.first, p.second), 0.0);
      EXPECT_EQ(network.Rssi(p.second, p.first), 0.0);
    }
  }
}

// --- Fading ---------------------------------------------------------------------

// The value of one generator call, replayed on the shared random source.
double Draw(int rssi_typ) {
  return rssi_typ == 1
             ? params.rssi_min_uw + Rand.Real() * (params.rssi_max_uw - params.rssi_min_uw)
             : Rand.RayleighFading(params.rssi_avg_uw, params.rssi_min_uw);
}

TEST(FadingTest, ConstructionDrawsBackoffsFirstThenOnePowerPerPair) {
  for (int rssi_typ : {1, 2}) {
    SCOPED_TRACE(rssi_typ);
    Configure({"nn=4", "rssi_typ=" + std::to_string(rssi_typ), "seed=77", "debug=0"});
    ASSERT_EQ(params.rssi_typ, rssi_typ);  // not an ideal channel
    VantNetwork network;
    Rand.Seed(77);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(network.nodes[k].backoff, Rand.IntegerInterval(1, 16));
    for (int i = 0; i < 3; ++i) {
      for (int j = i + 1; j < 4; ++j) {
        const double value = Draw(rssi_typ);
        EXPECT_EQ(network.Rssi(i, j), value) << i << "," << j;
        EXPECT_EQ(network.Rssi(j, i), value) << i << "," << j;
      }
    }
  }
}

TEST(FadingTest, NewAttemptRedrawsTheStationsRowAfterTheSensingDraws) {
  // Tiny timings (a frame of 3 slots, a DIFS of 2, an answer of 3): station
  // 0, with a backoff of 1, sends in slots 2..4 and succeeds in slot 8,
  // whose activity begins its next attempt; the others, with a backoff of
  // 9, cannot reach 0 before then.
  Configure({"nn=3", "rssi_typ=1", "slot=5e-4", "difs=9e-4", "sifs=1e-3", "seed=1", "debug=0"});
  VantNetwork network;
  network.nodes[0].backoff = 1;
  network.nodes[1].backoff = network.nodes[2].backoff = 9;
  for (int slot = 0; slot < 8; ++slot) network.PlaySlot();
  ASSERT_FALSE(network.nodes[0].IsNewAttempt());
  const double kept = network.Rssi(1, 2);
  // Restart the random source so that the draws of the next slot are known.
  Rand.Seed(1234);
  network.PlaySlot();
  ASSERT_EQ(network.nodes[0].successes, 1);
  ASSERT_TRUE(network.nodes[0].IsNewAttempt());
  Rand.Seed(1234);
  EXPECT_EQ(network.nodes[0].backoff, Rand.IntegerInterval(1, 16));  // Succeed, in the sensing pass
  for (int j = 0; j < 3; ++j) {
    const double value = Draw(1);  // then row and column 0, in order
    EXPECT_EQ(network.Rssi(0, j), value) << j;
    EXPECT_EQ(network.Rssi(j, 0), value) << j;
  }
  EXPECT_EQ(network.Rssi(1, 2), kept);
  EXPECT_EQ(network.Rssi(2, 1), kept);
}

TEST(FadingTest, IdealChannelAndTopologyNeverRedraw) {
  // Every entry of the power table, row by row.
  auto powers = [](const VantNetwork& network) {
    std::vector<double> all;
    const int32_t count = static_cast<int32_t>(network.nodes.size());
    for (int32_t r = 0; r < count; ++r) {
      for (int32_t s = 0; s < count; ++s) all.push_back(network.Rssi(r, s));
    }
    return all;
  };
  for (const char* model : {"rssi_typ=0", "topology=0:1,1:2"}) {
    SCOPED_TRACE(model);
    Configure({"nn=3", model, "frames=5", "seed=4", "debug=0"});
    VantNetwork network;
    const std::vector<double> before = powers(network);
    vant_harness::Run(network);
    EXPECT_EQ(network.receiver.frame_count, 5);
    EXPECT_EQ(powers(network), before);
  }
}

// --- Stop conditions --------------------------------------------------------------

TEST(StopConditionTest, FirstSetLimitWinsInTheOrderFramesRunsStepsTime) {
  struct Case {
    std::vector<std::string> args;
    StopRule expected;
  };
  const std::vector<Case> cases = {
      {{}, StopRule::kTime},
      {{"frames=10", "runs=5", "steps=100", "time=1"}, StopRule::kFrames},
      {{"frames=-1", "runs=5", "steps=100"}, StopRule::kAttempts},
      {{"runs=0", "steps=100", "time=1"}, StopRule::kSteps},
      {{"steps=-3", "time=0.5"}, StopRule::kTime},
  };
  for (const Case& c : cases) {
    Configure(With(c.args, "debug=0"));
    VantNetwork network;
    EXPECT_EQ(network.clock.rule(), c.expected) << ::testing::PrintToString(c.args);
  }
  // frames=10 with time=1: ten frames, however long they take.
  Configure({"frames=10", "time=1e-9", "nn=3", "seed=2", "debug=0"});
  VantNetwork network;
  vant_harness::Run(network);
  EXPECT_EQ(network.receiver.frame_count, 10);
}

TEST(StopConditionTest, RunsLimitCountsCollisionsToo) {
  Configure({"runs=25", "nn=8", "seed=6", "debug=0"});
  VantNetwork network;
  vant_harness::Run(network);
  EXPECT_EQ(network.receiver.attempt_count, 25);
  EXPECT_EQ(network.receiver.frame_count + network.receiver.collision_count, 25);
}

TEST(StopConditionTest, NoStationsLeaveEverySlotIdle) {
  Configure({"nn=0", "steps=50", "debug=0"});
  VantNetwork network;
  vant_harness::Run(network);
  EXPECT_EQ(network.clock.steps(), 50);
  EXPECT_EQ(network.idle_run, 50);
  EXPECT_EQ(network.busy_slots, 0);
}

}  // namespace
