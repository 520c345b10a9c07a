#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/medium/VantNetwork.h"
#include "model/BianchiModel.h"
#include "tests/TestSupport.h"

namespace {

using vant_test::Configure;

// With offset_cw 1 the slot after a busy period is idle for sure, so draws
// 1 ... W behave as Bianchi's 0 ... W - 1: without a retry limit the model
// is Bianchi's published equation (and the zero-draw collision probability
// plays no part, since no draw is 0).
TEST(BianchiModelTest, TauIsBianchisClosedFormWithOffsetOne) {
  struct Case {
    int W, m;
  };
  for (const Case c : {Case{16, 6}, Case{32, 3}, Case{8, 0}, Case{1024, 1}}) {
    Configure({"cw_min=" + std::to_string(c.W), "stage_max=" + std::to_string(c.m)});
    const BianchiModel model;
    for (double p : {0.0, 0.01, 0.2, 0.45, 0.55, 0.8, 0.99}) {
      EXPECT_NEAR(model.Tau(p, 0.7), BianchiModel::BianchiTau(p, c.W, c.m),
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
  EXPECT_NEAR(model.Tau(p, 0.0), by_hand, 1e-15);

  // offset_cw 0: a draw of 0 (1 / W_k) transmits in the post-busy slot, where
  // it collides with probability a after a collision and never after a
  // success; only draws >= 1 count post-idle slots (mean b = (W_k - 1) / 2).
  // retry_limit_f 1 with stage_max 2 folds into 3 retries: stages 0, 1, 2, 2;
  // the first attempt's zero draw follows a drop with probability p0 * Q.
  Configure({"retry_limit_f=1", "cw_min=4", "stage_max=2", "offset_cw=0"});
  const BianchiModel folded;
  const double q = 0.5;
  const double a = 0.2;
  const double p1 = 7.0 / 8 * q + a / 8;
  const double p2 = 15.0 / 16 * q + a / 16;
  const double p0 = 3.0 / 4 * q / (1 - a / 4 * p1 * p2 * p2);
  EXPECT_NEAR(folded.Tau(q, a),
              (3.0 / 4 + p0 * 7 / 8 + p0 * p1 * 15 / 16 + p0 * p1 * p2 * 15 / 16) /
                  (1.5 + p0 * 3.5 + p0 * p1 * 7.5 + p0 * p1 * p2 * 7.5),
              1e-15);
  const BianchiModel::Chain chain = folded.Attempts(q, a);
  EXPECT_NEAR(chain.drop, p0 * p1 * p2 * p2, 1e-15);
  EXPECT_NEAR(chain.attempts, 1 + p0 + p0 * p1 + p0 * p1 * p2, 1e-15);
  // Colliders draw 0 at the next stage, after a drop at stage 0.
  EXPECT_NEAR(chain.collided_then_zero * chain.attempts,
              p0 / 8 + p0 * p1 / 16 + p0 * p1 * p2 / 16 + p0 * p1 * p2 * p2 / 4, 1e-15);
}

// A collider's zero draw meets the zero draws of the other colliders of a
// post-idle collision: with two others, J = 1 or 2 of them collided.
TEST(BianchiModelTest, AgainCollisionByHand) {
  Configure({"nn=3"});
  const BianchiModel three;
  const double t = 0.3;
  const double z = 0.1;
  const double one = 2 * t * (1 - t);
  const double two = t * t;
  EXPECT_NEAR(three.AgainCollision(t, z),
              1 - (one * (1 - z) + two * (1 - z) * (1 - z)) / (one + two), 1e-15);
  EXPECT_NEAR(three.AgainCollision(1e-300, z), z, 1e-15);  // one other collider
  EXPECT_NEAR(three.AgainCollision(1.0, z), 1 - (1 - z) * (1 - z), 1e-15);
  Configure({"nn=1"});
  EXPECT_EQ(BianchiModel().AgainCollision(t, z), 0.0);
}

TEST(BianchiModelTest, SolvesTheFixedPoint) {
  for (int offset : {1, 0}) {
    for (int n : {2, 3, 10, 50, 300}) {
      Configure({"nn=" + std::to_string(n), "offset_cw=" + std::to_string(offset)});
      BianchiModel model;
      model.Solve();
      const std::string where = "nn=" + std::to_string(n) + " offset_cw=" + std::to_string(offset);
      EXPECT_NEAR(model.p_idle, 1.0 - std::pow(1.0 - model.tau, n - 1), 1e-11) << where;
      EXPECT_NEAR(model.Tau(model.p_idle, model.p_again), model.tau, 1e-11) << where;
      EXPECT_GT(model.p, 0.0) << where;
      if (offset == 1) {
        // No zero draws: every attempt follows an idle slot, and every generic
        // slot is open to all stations.
        EXPECT_NEAR(model.p, model.p_idle, 1e-15) << where;
        EXPECT_NEAR(model.Ptr, 1.0 - std::pow(1.0 - model.tau, n), 1e-15) << where;
      } else {
        // Zero draws after a success never collide, and rarely after a
        // collision.
        EXPECT_LT(model.p, model.p_idle) << where;
        EXPECT_GT(model.p_again, 0.0) << where;
        EXPECT_LT(model.p_again, model.p_idle) << where;
      }
    }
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
  EXPECT_EQ(none.delay, 0.0);
}

// Windows of 1 or 2 without an offset: every or every other draw is 0.
// With cw_min 1 the first station to succeed keeps the channel (it draws 0
// again and the others stay frozen), unless every window is 1 and the
// stations collide for ever. The others push the fixed point to tau = 1,
// where the numbers must stay finite.
TEST(BianchiModelTest, ZeroDrawWindowsStayFinite) {
  struct Case {
    std::vector<std::string> args;
    double s_slots;  // < 0: only checked to be finite
    double delay_slots;
  };
  const std::vector<Case> cases = {
      {{"nn=3", "cw_min=1", "offset_cw=0"}, 160.0 / 171, 171},
      {{"nn=3", "cw_min=1", "offset_cw=0", "stage_max=0"}, 0, 0},
      {{"nn=50", "cw_min=2", "offset_cw=0", "stage_max=0", "retry_limit=1"}, -1, -1},
      {{"nn=10000", "cw_min=2", "offset_cw=0", "stage_max=0"}, -1, -1},
      {{"nn=20", "cw_min=1", "stage_max=0", "retry_limit=5"}, -1, -1},
  };
  for (const Case& c : cases) {
    Configure(c.args);
    BianchiModel model;
    model.Solve();
    const std::string where = ::testing::PrintToString(c.args);
    for (double value : {model.tau, model.p, model.Ptr, model.Ps, model.S_slots}) {
      EXPECT_TRUE(value >= 0.0 && value <= 1.0) << where << ": " << value;
    }
    EXPECT_TRUE(std::isfinite(model.delay) && model.delay >= 0.0) << where << ": " << model.delay;
    if (c.s_slots >= 0) {
      EXPECT_NEAR(model.S_slots, c.s_slots, 1e-12) << where;
      EXPECT_NEAR(model.delay, c.delay_slots * params.slot, 1e-15) << where;
    }
  }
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
  vant_harness::Run(network);
  EXPECT_EQ(network.receiver.frame_count, frames);
  return network.clock.steps();
}

// A lone station with cw_min 1 always draws offset_cw: its cycle is
// SuccessSlots + offset_cw slots, frame after frame, and the model's
// throughput and service time are exactly those of the simulator.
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
      EXPECT_NEAR(model.delay, cycle * params.slot, 1e-15) << ::testing::PrintToString(args);
    }
  }
}

// With the default random backoff (1 ... 16) the mean cycle is
// D + 8.5 + L + A = 179.5 slots; with offset_cw 0 (0 ... 15) it is 178.5,
// since a draw of 0 transmits in the first slot after the DIFS.
TEST(BianchiModelTest, LoneStationMeanCycle) {
  struct Case {
    const char* offset;
    double cycle;
  };
  for (const Case c : {Case{"offset_cw=1", 179.5}, Case{"offset_cw=0", 178.5}}) {
    const int32_t steps = StepsForFrames({"nn=1", c.offset}, 20000);
    EXPECT_NEAR(steps / 20000.0, c.cycle, 0.1) << c.offset;
    Configure({"nn=1", c.offset});
    BianchiModel model;
    model.Solve();
    EXPECT_NEAR(model.S_slots, 160.0 / c.cycle, 1e-12) << c.offset;
    EXPECT_NEAR(model.delay, c.cycle * 9e-6, 1e-15) << c.offset;
  }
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
      // Zero draws: the post-busy slots, with drops, without ACKs, RTS/CTS.
      {"nn=20", "retry_limit=2", "offset_cw=0"},
      {"nn=10", "L=10", "offset_cw=0"},
      {"nn=10", "basic=0", "offset_cw=0"},
  };
  for (std::vector<std::string> args : cases) {
    Configure(args);
    BianchiModel model;
    model.Solve();

    args.insert(args.end(), {"time=20", "seed=11", "debug=0"});
    Configure(args);
    VantNetwork network;
    vant_harness::Run(network);
    const double s = network.receiver.frame_count * (double(params.DATA) + params.APP) /
                     network.clock.time() / params.B;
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

// Means over seeds 1, 2, 3 of 100 simulated seconds (11111112 slots) of
// the simulator: S_slots, and the mean service time of a delivered frame
// in slots, from one frame's end to the next one's at the same station.
struct LongRuns {
  std::vector<std::string> args;
  double s_slots;
  double service;
};

const std::vector<LongRuns> kLongRuns = {
    {{"nn=20", "offset_cw=0"}, 0.677621, 4722.41},
    {{"nn=50", "offset_cw=0"}, 0.597936, 13379.38},
    {{"nn=20", "offset_cw=0", "B=54000000"}, 0.491053, 814.58},
    {{"nn=50", "offset_cw=0", "B=54000000"}, 0.442191, 2261.47},
    {{"nn=20"}, 0.664512, 4815.58},
    {{"nn=50"}, 0.581866, 13748.94},
    {{"nn=20", "B=54000000"}, 0.480669, 832.17},
    {{"nn=50", "B=54000000"}, 0.430022, 2325.46},
    {{"nn=20", "retry_limit=2", "offset_cw=0"}, 0.508742, 2798.09},
    {{"nn=20", "retry_limit=2"}, 0.488654, 2991.10},
};

// Plays `args` for 11111112 slots with `seed`. Without a retry limit every
// frame is delivered and the stations' frames tile the run, so the mean
// service is nn * steps / frames; with drops the run is played slot by
// slot to time the delivered frames.
LongRuns MeasureLongRun(std::vector<std::string> args, int seed) {
  const int32_t steps = 11111112;
  args.insert(args.end(),
              {"seed=" + std::to_string(seed), "debug=0", "steps=" + std::to_string(steps)});
  Configure(args);
  VantNetwork network;
  double service = 0.0;
  if (params.retry_limit == 0) {
    vant_harness::Run(network);
    service = double(params.nn) * network.clock.steps() / network.receiver.frame_count;
  } else {
    const size_t count = network.nodes.size();
    std::vector<int32_t> ended(count, -1), successes(count, 0), collisions(count, 0);
    double sum = 0.0;
    int64_t timed = 0;
    // Slot by slot, through the reference loop's own slot.
    for (int32_t slot = 0; slot < steps; ++slot) {
      network.PlaySlot();
      for (size_t i = 0; i < count; ++i) {
        const VantNode& node = network.nodes[i];
        const bool success = node.successes != successes[i];
        // A drop resets the retries in the collision that ends the frame.
        const bool drop = node.collisions != collisions[i] && node.retries == 0;
        if (success && ended[i] >= 0) {
          sum += slot - ended[i];
          ++timed;
        }
        if (success || drop) ended[i] = slot;
        successes[i] = node.successes;
        collisions[i] = node.collisions;
      }
    }
    service = sum / timed;
  }
  return LongRuns{{},
                  double(network.receiver.frame_count) * params.slots_data / network.clock.steps(),
                  service};
}

// The model against the recorded figures: S_slots within 1 %, and so the
// service time without drops, where it is nn over the frame rate. With
// drops the delivered frames' service is a difference of two larger
// quantities and carries the error of the drop probability: within 2 %.
TEST(BianchiModelTest, AgreesWithRecordedLongRuns) {
  for (const LongRuns& run : kLongRuns) {
    Configure(run.args);
    BianchiModel model;
    model.Solve();
    const std::string where = ::testing::PrintToString(run.args);
    EXPECT_NEAR(model.S_slots, run.s_slots, 0.01 * run.s_slots) << where;
    const double tolerance = params.retry_limit == 0 ? 0.01 : 0.02;
    EXPECT_NEAR(model.delay / params.slot, run.service, tolerance * run.service) << where;
  }
}

// Slow (some 20 s): replays the recorded runs. Run it with
// --gtest_also_run_disabled_tests after a change to the simulator, and
// record the figures it prints when they moved.
TEST(BianchiModelTest, DISABLED_RecordedLongRunsMatchTheSimulator) {
  for (const LongRuns& run : kLongRuns) {
    LongRuns mean{run.args, 0.0, 0.0};
    for (int seed : {1, 2, 3}) {
      const LongRuns one = MeasureLongRun(run.args, seed);
      mean.s_slots += one.s_slots / 3.0;
      mean.service += one.service / 3.0;
    }
    std::string args;
    for (const std::string& arg : run.args) args += "\"" + arg + "\", ";
    std::printf("    {{%s}, %.6f, %.2f},\n", args.substr(0, args.size() - 2).c_str(), mean.s_slots,
                mean.service);
    EXPECT_NEAR(mean.s_slots, run.s_slots, 1e-6) << ::testing::PrintToString(run.args);
    EXPECT_NEAR(mean.service, run.service, 0.01) << ::testing::PrintToString(run.args);
  }
}

vant_test::RunResult RunModel(const std::string& args) {
  return vant_test::RunProgram(VANT_MODEL_BINARY, args);
}

TEST(BianchiModelTest, BinaryPrintsOneRowAndWarnsOffTheIdealChannel) {
  const vant_test::RunResult plain = RunModel("nn=1 debug=1");
  EXPECT_EQ(plain.exit_code, 0);
  EXPECT_EQ(plain.out,
            "nn, W, m, tau, p, Ptr, Ps, S_slots, S, T, delay\n"
            "1, 16, 6, 0.117647, 0, 0.117647, 1, 0.891365, 0.844321, 5.06592e+06, 0.0016155\n");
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
