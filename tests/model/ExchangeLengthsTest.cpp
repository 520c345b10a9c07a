#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/medium/VantNetwork.h"
#include "model/BianchiModel.h"
#include "model/ExchangeLengths.h"
#include "tests/TestSupport.h"

namespace {

using vant_test::Configure;

// The scenario compared with ns-3 (README, "Against ns-3"): 1534-byte frames,
// CW 15 .. 1023 drawn 0 .. CW, no retry limit.
// Options in `more` come first, and so win over the scenario's.
std::vector<std::string> Scenario(int nn, int mbps, std::vector<std::string> more = {}) {
  std::vector<std::string> args = more;
  args.insert(args.end(),
              {"nn=" + std::to_string(nn), "B=" + std::to_string(mbps * 1000000), "DATA=12000",
               "APP=0", "cw_min=16", "stage_max=6", "offset_cw=0", "retry_limit=0"});
  return args;
}

// At 54 Mbit/s, in µs: the data frame 248 (28 slots), SIFS + ACK at 24 Mbit/s
// 16 + 28 (5 slots), DIFS 34 (4 slots), the ACK timeout 45 (5 slots). Under
// RTS/CTS with the RTS at 6 Mbit/s: RTS 52, SIFS + CTS 16 + 44.
TEST(ExchangeLengthsTest, LengthsFollowTheTimingRules) {
  struct Case {
    std::vector<std::string> args;
    bool ns3_eifs;                    // EIFS after every collision with the ACK as sent
    double success_us, collision_us;  // 9 µs a slot
    int deferral;
  };
  const std::vector<Case> cases = {
      {{}, false, 37 * 9, 32 * 9, 0},
      {{"timing=exact"}, false, 326, 282, 0},
      {{"ack_timeout=1"}, false, 37 * 9, 32 * 9, 5},
      {{"timing=exact", "ack_timeout=1"}, false, 326, 282, 5},
      // RTS 52 + 16 + CTS 44 + 16 + DATA 248 + 16 + ACK 28 + DIFS 34; RTS + DIFS.
      {{"timing=exact", "basic=0", "control_rate=6000000"}, false, 454, 86, 0},
      // eifs=2: EIFS = 16 + 44 + 34 = 94 µs (11 slots), longer than the
      // colliders' 5 slots + 34 µs with the timeout.
      {{"timing=exact", "eifs=2"}, false, 326, 248 + 94, 0},
      {{"timing=exact", "eifs=2", "ack_timeout=1"}, false, 326, 248 + 94, 0},
      {{"eifs=2"}, false, 37 * 9, (28 + 11) * 9, 0},
      // ns-3's variant: 16 + 28 + 34 = 78 µs (9 slots), shorter than the
      // colliders' 5 slots + 34 µs.
      {{"timing=exact"}, true, 326, 248 + 78, 0},
      {{"timing=exact", "ack_timeout=1"}, true, 326, 248 + 79, 0},
      {{}, true, 37 * 9, (28 + 9) * 9, 0},
      {{"L=10"}, true, 90, 90, 0},
  };
  for (const Case& c : cases) {
    Configure(Scenario(20, 54, c.args));
    ExchangeRules rules = RulesFromParams();
    if (c.ns3_eifs) rules.eifs_seconds = Ns3VariantEifsSeconds();
    const ExchangeLengths lengths = LengthsFor(rules);
    const std::string where = ::testing::PrintToString(c.args) + (c.ns3_eifs ? " ns-3 EIFS" : "");
    EXPECT_NEAR(lengths.success * 9.0, c.success_us, 1e-9) << where;
    EXPECT_NEAR(lengths.collision * 9.0, c.collision_us, 1e-9) << where;
    EXPECT_EQ(lengths.deferral, c.deferral) << where;
  }
}

// A collider's retry that resumes after the others counts `missed` slots
// more, and sends only the kept share of its zero draws after a busy period
// (cw_min 4, stage_max 1, no retry limit: stages 0, 1, 1, ...).
TEST(ExchangeLengthsTest, DeferredRetriesByHand) {
  Configure({"cw_min=4", "stage_max=1", "offset_cw=0"});
  const BianchiModel model;
  const double q = 0.4;
  const double a = 0.1;
  BianchiModel::Deferred deferred;
  deferred.missed = 2.0;
  deferred.zero_kept = 0.5;
  const double first = 0.75 * q;  // a zero draw after a success never collides
  const double again = (1 - 1.0 / 16) * q + a / 16;
  const double retries = first / (1 - again);
  const BianchiModel::Chain chain = model.Attempts(q, a, deferred);
  EXPECT_NEAR(chain.attempts, 1 + retries, 1e-14);
  EXPECT_NEAR(chain.Tau(), (0.75 + retries * 15 / 16) / (1.5 + retries * (3.5 + 2.0)), 1e-14);
}

// A lone station (cw_min 1, offset_cw 0: every draw 0) sends frame after
// frame, each exchange its exact 326 µs.
TEST(ExchangeLengthsTest, LoneStationExactCycle) {
  Configure(Scenario(1, 54, {"cw_min=1", "timing=exact", "ack_timeout=1"}));
  BianchiModel model;
  model.Solve();
  EXPECT_NEAR(model.delay, 326e-6, 1e-15);
  EXPECT_NEAR(model.T, 12000 / 326e-6, 1e-6);
}

// ns-3's published Bianchi table with EIFS after every collision (54 Mbit/s,
// 1500-byte payload), in Mbit/s, against the model with exact durations and
// EIFS after every collision as that table counts it (the ACK at 24 Mbit/s,
// 78 µs); with the medium's EIFS (`eifs=2`, the ACK at 6 Mbit/s, 94 µs) the
// model, like the simulator, is 1 to 2 % below it.
TEST(ExchangeLengthsTest, ReproducesNs3EifsTable) {
  const struct {
    int nn;
    double mbps;
  } table[] = {{5, 29.2861}, {10, 27.3763}, {20, 25.3325}, {30, 24.0944}, {50, 22.4162}};
  for (const auto& row : table) {
    Configure(Scenario(row.nn, 54, {"timing=exact"}));
    ExchangeRules rules = RulesFromParams();
    rules.eifs_seconds = Ns3VariantEifsSeconds();
    BianchiModel model(rules);
    model.Solve();
    EXPECT_NEAR(model.T / 1e6, row.mbps, 0.01 * row.mbps) << "nn=" << row.nn;
  }
}

// ns-3.37's saturated throughput on the scenario (tools/peers/run-ns3.sh, the
// means of docs/data/ns3-saturated.csv and ns3-rts.csv, Mbit/s of payload),
// against the model with exact durations, the ACK (CTS) timeout and ns-3's
// control rates (RTS and CTS at 6 Mbit/s): within 0.5 % at 54 Mbit/s and
// under RTS/CTS, 1 % in basic access at 6 Mbit/s (where 3 x 30 s of ns-3
// hold the mean to about ±0.7 %). Without the options the model is 1.5 to
// 2 % low in basic access at 54 Mbit/s, and 7 % high under RTS/CTS.
TEST(ExchangeLengthsTest, ReproducesNs3SaturatedRuns) {
  const struct {
    int nn, mbps;
    bool rts;
    double ns3;
  } runs[] = {{5, 54, false, 29.7131},  {10, 54, false, 28.1333}, {20, 54, false, 26.2760},
              {30, 54, false, 25.1170}, {50, 54, false, 23.5288}, {5, 6, false, 4.69867},
              {10, 6, false, 4.36480},  {20, 6, false, 4.02613},  {30, 6, false, 3.78720},
              {50, 6, false, 3.52000},  {5, 54, true, 24.0343},   {20, 54, true, 23.5270},
              {50, 54, true, 22.8349},  {5, 6, true, 5.12987},    {50, 6, true, 5.07200}};
  for (const auto& run : runs) {
    const std::string where = "nn=" + std::to_string(run.nn) + " B=" + std::to_string(run.mbps) +
                              (run.rts ? " basic=0" : "");
    Configure(Scenario(run.nn, run.mbps,
                       {"timing=exact", "ack_timeout=1", "control_rate=6000000",
                        run.rts ? "basic=0" : "basic=1"}));
    BianchiModel model;
    model.Solve();
    const double tolerance = run.mbps == 6 && !run.rts ? 0.01 : 0.005;
    EXPECT_NEAR(model.T / 1e6, run.ns3, tolerance * run.ns3) << where;
  }
}

// The simulator under the same options (seeded runs of 10 s): the model's
// throughput within 1 %, its collision probability within 3 %, in basic
// access, under RTS/CTS with ns-3's control rates and with EIFS after every
// collision.
TEST(ExchangeLengthsTest, AgreesWithTheSimulatorUnderTheOptions) {
  const std::vector<std::vector<std::string>> cases = {
      Scenario(20, 54, {"timing=exact", "ack_timeout=1"}),
      Scenario(50, 6, {"timing=exact", "ack_timeout=1"}),
      Scenario(10, 54, {"timing=exact", "ack_timeout=1", "basic=0", "control_rate=6000000"}),
      Scenario(20, 54, {"timing=exact", "eifs=2"}),
  };
  for (std::vector<std::string> args : cases) {
    Configure(args);
    BianchiModel model;
    model.Solve();

    args.insert(args.begin(), {"time=10", "seed=7", "debug=0"});
    Configure(args);
    VantNetwork network;
    vant_harness::Run(network);
    const double t = network.receiver.frame_count * 12000.0 / network.clock.time();
    int64_t successes = 0, failures = 0;
    for (const VantNode& node : network.nodes) {
      successes += node.successes;
      failures += node.collisions;
    }
    const double p = double(failures) / double(successes + failures);
    EXPECT_NEAR(t, model.T, 0.01 * model.T) << ::testing::PrintToString(args);
    EXPECT_NEAR(p, model.p, 0.03 * model.p) << ::testing::PrintToString(args);
  }
}

}  // namespace
