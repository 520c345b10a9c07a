#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/VantNetwork.h"
#include "model/BianchiModel.h"
#include "tests/TestSupport.h"

namespace {

using vant_test::Configure;

// Bianchi's published equation is what the model reduces to without an
// offset and without a retry limit.
TEST(BianchiModelTest, TauIsBianchisClosedFormWithoutOffsetOrLimit) {
  struct Case {
    int W, m;
  };
  for (const Case c : {Case{16, 6}, Case{32, 3}, Case{8, 0}, Case{1024, 1}}) {
    Configure({"offset_cw=0", "cw_min=" + std::to_string(c.W), "stage_max=" + std::to_string(c.m)});
    const BianchiModel model;
    for (double p : {0.0, 0.01, 0.2, 0.45, 0.55, 0.8, 0.99}) {
      EXPECT_NEAR(model.Tau(p), BianchiModel::BianchiTau(p, c.W, c.m),
                  1e-12 * BianchiModel::BianchiTau(p, c.W, c.m))
          << "W=" << c.W << " m=" << c.m << " p=" << p;
    }
  }
}

// With a retry limit the chain stops after retry_limit + 1 attempts; the
// first slot after a busy period is idle for sure with offset_cw 1, which
// leaves (W_k - 1) / 2 backoff slots plus the transmission per attempt.
TEST(BianchiModelTest, TauWithRetryLimitByHand) {
  Configure({"retry_limit=2", "cw_min=16", "stage_max=6"});
  const BianchiModel model;
  const double p = 0.3;
  const double by_hand = (1 + p + p * p) / (8.5 + p * 16.5 + p * p * 32.5);
  EXPECT_NEAR(model.Tau(p), by_hand, 1e-15);

  // retry_limit_f 1 with stage_max 2 folds into 3 retries: stages 0, 1, 2, 2.
  Configure({"retry_limit_f=1", "cw_min=4", "stage_max=2", "offset_cw=0"});
  const BianchiModel folded;
  const double q = 0.5;
  EXPECT_NEAR(folded.Tau(q),
              (1 + q + q * q + q * q * q) / (2.5 + q * 4.5 + q * q * 8.5 + q * q * q * 8.5), 1e-15);
}

TEST(BianchiModelTest, SolvesTheFixedPoint) {
  for (int n : {2, 3, 10, 50, 300}) {
    Configure({"nn=" + std::to_string(n)});
    BianchiModel model;
    model.Solve();
    EXPECT_NEAR(model.p, 1.0 - std::pow(1.0 - model.tau, n - 1), 1e-11) << "nn=" << n;
    EXPECT_GT(model.p, 0.0);
    EXPECT_NEAR(model.Ptr, 1.0 - std::pow(1.0 - model.tau, n), 1e-15);
  }
  Configure({"nn=1"});
  BianchiModel lone;
  lone.Solve();
  EXPECT_EQ(lone.p, 0.0);
  EXPECT_DOUBLE_EQ(lone.Ps, 1.0);
  Configure({"nn=0"});
  BianchiModel none;
  none.Solve();
  EXPECT_EQ(none.S, 0.0);
  EXPECT_EQ(none.Ptr, 0.0);
}

struct Timing {
  std::vector<std::string> args;
  int success;    // L + A + D (+ tail with RTS/CTS); L without ACKs
  int collision;  // L + D; L without ACKs
};

const std::vector<Timing> kTimings = {
    {{}, 160 + 7 + 4, 160 + 4},
    {{"B=54000000"}, 20 + 5 + 4, 20 + 4},
    {{"basic=0"}, 8 + 7 + 4 + 167, 8 + 4},
    {{"B=54000000", "basic=0"}, 5 + 5 + 4 + 25, 5 + 4},
    {{"L=10"}, 10, 10},
    {{"no_difs=1", "B=54000000"}, 20, 20},
};

TEST(BianchiModelTest, ExchangeSlotsFromTheDerivedTiming) {
  for (const Timing& t : kTimings) {
    Configure(t.args);
    EXPECT_EQ(BianchiModel::SuccessSlots(), t.success) << ::testing::PrintToString(t.args);
    EXPECT_EQ(BianchiModel::CollisionSlots(), t.collision) << ::testing::PrintToString(t.args);
  }
}

// Slots the simulator needs for `frames` frames with the options `args`.
int32_t StepsForFrames(std::vector<std::string> args, int frames) {
  args.push_back("frames=" + std::to_string(frames));
  args.push_back("debug=0");
  args.push_back("seed=5");
  Configure(args);
  VantNetwork network;
  network.Flow();
  EXPECT_EQ(network.frame_count, frames);
  return network.step_count;
}

// A lone station with cw_min 1 always draws offset_cw: its cycle is
// SuccessSlots + offset_cw slots, frame after frame, and the model's
// throughput is exactly that of the simulator.
TEST(BianchiModelTest, LoneStationCycleIsExact) {
  for (const Timing& t : kTimings) {
    for (int offset : {0, 3}) {
      std::vector<std::string> args = t.args;
      args.insert(args.end(), {"nn=1", "cw_min=1", "offset_cw=" + std::to_string(offset)});
      const int32_t first = StepsForFrames(args, 40);
      const int32_t second = StepsForFrames(args, 140);
      const int32_t cycle = t.success + offset;
      EXPECT_EQ(second - first, 100 * cycle) << ::testing::PrintToString(args);

      Configure(args);
      BianchiModel model;
      model.Solve();
      EXPECT_NEAR(model.S_slots, 100.0 * params.slots_data / (second - first), 1e-12)
          << ::testing::PrintToString(args);
      EXPECT_NEAR(model.T * params.slot, 100.0 * (params.DATA + params.APP) / (second - first),
                  1e-9);
    }
  }
}

// With the default random backoff (1 ... 16) the mean cycle is
// D + 8.5 + L + A = 179.5 slots.
TEST(BianchiModelTest, LoneStationMeanCycle) {
  const int32_t steps = StepsForFrames({"nn=1"}, 20000);
  EXPECT_NEAR(steps / 20000.0, 179.5, 0.1);
  Configure({"nn=1"});
  BianchiModel model;
  model.Solve();
  EXPECT_NEAR(model.S_slots, 160.0 / 179.5, 1e-12);
}

// Long seeded runs of the simulator against the model: throughput and the
// stations' collision probability within a few percent.
TEST(BianchiModelTest, AgreesWithLongSeededRuns) {
  const std::vector<std::vector<std::string>> cases = {
      {"nn=5"},
      {"nn=40"},
      {"nn=10", "B=54000000"},
      {"nn=10", "basic=0"},
      {"nn=20", "retry_limit=2"},
      {"nn=10", "L=10"},
      {"nn=20", "cw_min=32", "stage_max=3", "offset_cw=3"},
  };
  for (std::vector<std::string> args : cases) {
    Configure(args);
    BianchiModel model;
    model.Solve();

    args.insert(args.end(), {"time=20", "seed=11", "debug=0"});
    Configure(args);
    VantNetwork network;
    network.Flow();
    const double s =
        network.frame_count * (double(params.DATA) + params.APP) / network.sim_time / params.B;
    int64_t successes = 0, failures = 0;
    for (const VantNode& node : network.nodes) {
      successes += node.successes;
      failures += node.collisions;
    }
    const double p = double(failures) / double(successes + failures);
    EXPECT_NEAR(s, model.S, 0.02 * model.S) << ::testing::PrintToString(args);
    EXPECT_NEAR(p, model.p, 0.03 * model.p) << ::testing::PrintToString(args);
  }
}

vant_test::RunResult RunModel(const std::string& args) {
  return vant_test::RunProgram(VANT_MODEL_BINARY, args);
}

TEST(BianchiModelTest, BinaryPrintsOneRowAndWarnsOffTheIdealChannel) {
  const vant_test::RunResult plain = RunModel("nn=1 debug=1");
  EXPECT_EQ(plain.exit_code, 0);
  EXPECT_EQ(plain.out,
            "nn, W, m, tau, p, Ptr, Ps, S_slots, S, T\n"
            "1, 16, 6, 0.117647, 0, 0.117647, 1, 0.891365, 0.844321, 5.06592e+06\n");
  EXPECT_EQ(plain.err, "");
  EXPECT_EQ(RunModel("nn=1 debug=0").out.find("nn, W"), std::string::npos);

  const vant_test::RunResult faded = RunModel("rssi_typ=2 rssi_avg=-70");
  EXPECT_EQ(faded.exit_code, 0);
  EXPECT_NE(faded.err.find("Warning: the model assumes an ideal channel"), std::string::npos);
  const vant_test::RunResult topology = RunModel("topology=0:1:2,3 debug=0");
  EXPECT_EQ(topology.out.substr(0, 3), "4, ");
  EXPECT_NE(topology.err.find("ideal channel"), std::string::npos);
  EXPECT_EQ(RunModel("topology=0:x").exit_code, 5);

  const vant_test::RunResult help = RunModel("-h");
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.out.find("assumes an ideal channel"), std::string::npos);
  EXPECT_NE(help.out.find("Vant model v2.4.178"), std::string::npos);
  EXPECT_EQ(vant_test::RunBinary("-h").out.find("assumes an ideal channel"), std::string::npos);
}

}  // namespace
