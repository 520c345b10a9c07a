// The load model (model/LoadModel.h): its limits, and its predictions
// beside long runs of the simulator recorded with
// tools/load-model-check.sh (three runs of 100 s each, seeds 1 to 3).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/medium/Globals.h"
#include "model/BianchiModel.h"
#include "model/LoadModel.h"
#include "tests/TestSupport.h"

namespace {

using vant_test::Configure;

// Below saturation the stations carry what is offered; far above it they
// are saturated and the model is Bianchi's; a load too small to meet
// another frame is a lone station's exchange.
TEST(LoadModelTest, OfferedBelowTheKneeSaturatedAboveItLoneAtTheStart) {
  for (const char* nn : {"nn=5", "nn=20"}) {
    SCOPED_TRACE(nn);
    Configure({nn});
    BianchiModel saturated;
    saturated.Solve();
    Configure({nn, "load=5"});
    LoadModel light;
    light.Solve();
    EXPECT_NEAR(light.S, light.offered_S, 1e-9 * light.offered_S);
    EXPECT_LT(light.p, saturated.p);
    Configure({nn, "load=100000"});
    LoadModel heavy;
    heavy.Solve();
    // The saturated collision probability exactly; S and the service time
    // from the model's own service, which sums the chain's slots rather
    // than sharing the channel's frame rate out.
    EXPECT_NEAR(heavy.p, saturated.p, 1e-9);
    EXPECT_NEAR(heavy.S, saturated.S, 0.005 * saturated.S);
    EXPECT_NEAR(heavy.delay, saturated.delay, 0.005 * saturated.delay);
    EXPECT_DOUBLE_EQ(heavy.rho, 1.0);
  }
  // One frame in a long while: no collision, and a service of the exchange
  // itself, as a run shows it: the frame goes out at once, and its L slots,
  // the answer and the slot that decides its success count.
  Configure({"nn=1", "load=1e-3"});
  LoadModel lone;
  lone.Solve();
  EXPECT_NEAR(lone.p, 0.0, 1e-12);
  EXPECT_NEAR(lone.delay / params.slot, params.L + params.slots_response + 1, 1e-3);
}

// Options at the edges of the model, light and far above the knee: the
// chain stays a distribution and the results stay numbers (a level the
// chain never visits, a window of 2, no exponential backoff, drops, no
// answer, one frame at most, many stations).
TEST(LoadModelTest, EdgeOptionsGiveFiniteResults) {
  const std::vector<std::vector<std::string>> cases = {{"nn=1"},
                                                       {"nn=2"},
                                                       {"nn=20", "cw_min=2"},
                                                       {"nn=20", "stage_max=0"},
                                                       {"nn=20", "retry_limit=1"},
                                                       {"nn=20", "no_difs=1"},
                                                       {"nn=20", "L=10"},
                                                       {"nn=20", "queue=1"},
                                                       {"nn=100"}};
  for (const std::vector<std::string>& options : cases) {
    for (const char* load : {"load=1e-3", "load=1e5"}) {
      std::vector<std::string> args = options;
      args.push_back(load);
      SCOPED_TRACE(::testing::PrintToString(args));
      Configure(args);
      LoadModel model;
      model.Solve();
      EXPECT_GE(model.p, 0.0);
      EXPECT_LE(model.p, 1.0);
      EXPECT_GT(model.S, 0.0);
      EXPECT_LE(model.S, model.offered_S * (1.0 + 1e-9));
      EXPECT_GT(model.delay, 0.0);
      EXPECT_TRUE(std::isfinite(model.delay));
      EXPECT_GE(model.rho, 0.0);
      EXPECT_LE(model.rho, 1.0);
    }
  }
}

// Loads by tenths of a decade from 1e-12 to 158 frames/s, beyond the knee: the
// chain's levels above 0 hold 1e-15 of the mass at the lightest, and its
// busy slots and collisions must be as exact as their own size. Ps and p
// are probabilities; p and the service time never fall as the load grows
// (beyond the knee, where the fixed point may stop on its best round, by
// 1e-4 of themselves at most), and p grows smoothly: at most by a factor 3
// between neighbours below the knee (it is about proportional to the load
// at light loads), and where it jumps, at the knee, to the saturated
// model's p, as the chain hands over to it.
TEST(LoadModelTest, LoadScanStaysAProbabilityAndGrowsWithoutJumps) {
  for (const char* nn : {"nn=5", "nn=20", "nn=200"}) {
    SCOPED_TRACE(nn);
    Configure({nn});
    BianchiModel saturated;
    saturated.Solve();
    double last_p = 0.0;
    double last_delay = 0.0;
    for (int tenth = -120; tenth <= 22; ++tenth) {
      char load[40];
      std::snprintf(load, sizeof load, "load=%.4g", std::pow(10.0, tenth / 10.0));
      SCOPED_TRACE(load);
      Configure({nn, load});
      LoadModel model;
      model.Solve();
      EXPECT_LE(model.Ps, 1.0);
      EXPECT_GT(model.Ps, 0.0);
      EXPECT_LE(model.Ptr, 1.0);
      EXPECT_GE(model.p, 0.0);
      EXPECT_LE(model.p, 1.0);
      EXPECT_TRUE(std::isfinite(model.delay));
      EXPECT_GT(model.delay, 0.0);
      EXPECT_GE(model.p, last_p * (1.0 - 1e-4));
      EXPECT_GE(model.delay, last_delay * (1.0 - 1e-4));
      const bool handed_over = std::fabs(model.p - saturated.p) < 1e-3 * saturated.p;
      if (last_p > 0.0 && !handed_over) {
        EXPECT_LE(model.p, 3.0 * last_p);
      }
      last_p = model.p;
      last_delay = model.delay;
    }
  }
}

// With one frame at most and a load far beyond a lone station's rate, the
// next frame arrives early in the post-backoff and waits for it to end: the
// station is as good as saturated, and its service the saturated one, not
// the bare exchange of a frame sent at once.
TEST(LoadModelTest, OneFrameQueueFarBeyondTheKneeWaitsForThePostBackoff) {
  Configure({"nn=1"});
  BianchiModel saturated;
  saturated.Solve();
  Configure({"nn=1", "queue=1", "load=1e5"});
  LoadModel heavy;
  heavy.Solve();
  EXPECT_NEAR(heavy.delay, saturated.delay, 0.03 * saturated.delay);
  EXPECT_NEAR(heavy.S, saturated.S, 0.02 * saturated.S);
}

struct Recorded {
  std::vector<std::string> args;
  double S;
  double p;      // Pc_node
  double delay;  // seconds
};

// Means of three runs of 100 s (tools/load-model-check.sh 100), at 20, 50,
// 70 and 90 % of the saturated rate of each station count.
const std::vector<Recorded> kRecorded = {
    {{"nn=5", "load=21.7905"}, 0.148926, 0.00304, 0.001656},
    {{"nn=5", "load=54.4762"}, 0.371704, 0.01757, 0.002032},
    {{"nn=5", "load=76.2666"}, 0.520393, 0.04431, 0.002543},
    {{"nn=5", "load=98.0571"}, 0.667733, 0.11122, 0.003837},
    {{"nn=10", "load=10.0266"}, 0.137091, 0.00248, 0.001658},
    {{"nn=10", "load=25.0664"}, 0.340263, 0.01737, 0.002030},
    {{"nn=10", "load=35.093"}, 0.477346, 0.04352, 0.002550},
    {{"nn=10", "load=45.1195"}, 0.613855, 0.10693, 0.003930},
    {{"nn=20", "load=4.59156"}, 0.125256, 0.00261, 0.001654},
    {{"nn=20", "load=11.4789"}, 0.314025, 0.01500, 0.001998},
    {{"nn=20", "load=16.0704"}, 0.438517, 0.03626, 0.002447},
    {{"nn=20", "load=20.662"}, 0.563228, 0.08628, 0.003558},
    {{"nn=50", "load=1.60605"}, 0.107938, 0.00101, 0.001625},
    {{"nn=50", "load=4.01511"}, 0.272313, 0.01099, 0.001905},
    {{"nn=50", "load=5.62116"}, 0.382347, 0.02670, 0.002245},
    {{"nn=50", "load=7.22721"}, 0.491995, 0.05739, 0.002916},
};

// Just below the knee, where the chain has a crowded mode beside the
// light one (the same runs).
const std::vector<Recorded> kRecordedNearTheKnee = {
    {{"nn=20", "load=24"}, 0.654415, 0.20688, 0.007742},
    {{"nn=50", "load=8.8"}, 0.599155, 0.15838, 0.006304},
    {{"nn=50", "load=8.9"}, 0.605893, 0.17175, 0.007037},
};

// What the model achieves against them, recorded (README, "The load
// model"): S within the runs' own spread of the offered load (1 %, and 1.5 %
// at the lightest load of 50 stations, where 100 s hold some 8,000
// frames), the service time within 3 %, the collision probability within
// 9 % or 0.005; just below the knee, the collision probability and the
// service time within 15 %.
TEST(LoadModelTest, AgreesWithRecordedLongRuns) {
  struct Limits {
    const std::vector<Recorded>* runs;
    double S, delay, p, p_floor;  // relative, and p's absolute floor
  };
  for (const Limits& limits : {Limits{&kRecorded, 0.015, 0.03, 0.09, 0.005},
                               Limits{&kRecordedNearTheKnee, 0.01, 0.15, 0.15, 0.0}}) {
    for (const Recorded& run : *limits.runs) {
      Configure(run.args);
      LoadModel model;
      model.Solve();
      const std::string where = ::testing::PrintToString(run.args);
      EXPECT_NEAR(model.S, run.S, limits.S * run.S) << where;
      EXPECT_NEAR(model.delay, run.delay, limits.delay * run.delay) << where;
      EXPECT_NEAR(model.p, run.p, std::max(limits.p_floor, limits.p * run.p)) << where;
    }
  }
}

// Disabled, as it reruns the simulator (a few seconds): replays the recorded
// runs and prints the figures to record when they moved. Run it with
// --gtest_also_run_disabled_tests after a change to the simulator.
TEST(LoadModelTest, DISABLED_RecordedLongRunsMatchTheSimulator) {
  std::vector<Recorded> runs = kRecorded;
  runs.insert(runs.end(), kRecordedNearTheKnee.begin(), kRecordedNearTheKnee.end());
  for (const Recorded& run : runs) {
    Recorded mean{run.args, 0.0, 0.0, 0.0};
    std::string args;
    for (const std::string& arg : run.args) args += arg + " ";
    for (int seed : {1, 2, 3}) {
      const vant_test::RunResult result = vant_test::RunBinary(
          args + "time=100 debug=0 stats=S,Pc_node,delay seed=" + std::to_string(seed));
      double s = 0, p = 0, d = 0;
      ASSERT_EQ(std::sscanf(result.out.c_str(), "%lf, %lf, %lf", &s, &p, &d), 3) << result.out;
      mean.S += s / 3.0;
      mean.p += p / 3.0;
      mean.delay += d / 3.0;
    }
    std::printf("    {{\"%s\", \"%s\"}, %.6f, %.5f, %.6f},\n", run.args[0].c_str(),
                run.args[1].c_str(), mean.S, mean.p, mean.delay);
    EXPECT_NEAR(mean.S, run.S, 1e-6);
    EXPECT_NEAR(mean.p, run.p, 1e-5);
    EXPECT_NEAR(mean.delay, run.delay, 1e-6);
  }
}

vant_test::RunResult RunModel(const std::string& args) {
  return vant_test::RunProgram(VANT_MODEL_BINARY, args);
}

TEST(LoadModelTest, BinaryTakesLoadRefusesPerStationLoadsAndWarns) {
  const vant_test::RunResult loaded = RunModel("nn=10 load=25 debug=1");
  EXPECT_EQ(loaded.exit_code, 0);
  EXPECT_EQ(loaded.out.substr(0, loaded.out.find('\n')),
            "nn, W, m, load, tau, p, Ptr, Ps, S_slots, S, T, delay, rho, offered_S");
  const vant_test::RunResult per_station = RunModel("nn=10 loads=0:5");
  EXPECT_EQ(per_station.exit_code, 2);
  EXPECT_NE(per_station.err.find("Error: vant-model covers equal loads only"), std::string::npos);
  EXPECT_EQ(RunModel("nn=10 load=5 offset_cw=0").exit_code, 2);
  EXPECT_NE(RunModel("nn=10 load=5 arrivals=1").err.find("assumes Poisson arrivals"),
            std::string::npos);
}

// The accuracy warning where the model is off against the simulator, near
// and beyond the knee (92 % of the saturated rate of 20 stations is about 21
// frames/s), and nowhere else, so that strict=1 runs the light loads and
// the recorded runs at 90 % of it.
TEST(LoadModelTest, WarnsNearAndBeyondTheKneeOnly) {
  struct Case {
    const char* args;
    bool knee, unsettled;
  };
  for (const Case& c :
       {Case{"nn=20 load=10", false, false}, Case{"nn=20 load=1e-10", false, false},
        Case{"nn=20 load=20.662", false, false}, Case{"nn=20 load=22", true, false},
        Case{"nn=200 load=50", true, false}, Case{"nn=50 load=100 retry_limit=3", true, true}}) {
    SCOPED_TRACE(c.args);
    const vant_test::RunResult run = RunModel(std::string(c.args) + " debug=0");
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.err.find("Warning: the load is near or beyond the knee") != std::string::npos,
              c.knee)
        << run.err;
    EXPECT_EQ(run.err.find("fixed point did not settle") != std::string::npos, c.unsettled)
        << run.err;
    const vant_test::RunResult strict = RunModel(std::string(c.args) + " debug=0 strict=1");
    EXPECT_EQ(strict.exit_code, c.knee || c.unsettled ? 2 : 0) << strict.err;
    EXPECT_EQ(strict.out.empty(), c.knee || c.unsettled);
  }
}

}  // namespace
