// The measures beyond the default row: frames dropped at the retry limit,
// Jain's fairness index over the stations' delivered frames, and the MAC
// service time of delivered frames (mean, spread, quantiles).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/medium/Globals.h"
#include "core/medium/VantNetwork.h"
#include "tests/Capture.h"
#include "tests/TestSupport.h"

namespace {

using vant_test::Capture;
using vant_test::Configure;

const char* const kMeasures =
    "stats=drops,fairness,delay,delay_slots,delay_std,delay_p50,delay_p99,collisions,frames";

struct Measured {
  std::unique_ptr<VantNetwork> net;
  std::vector<double> values;  // in the order of kMeasures
};

Measured Measure(std::vector<std::string> args) {
  args.push_back(kMeasures);
  args.push_back("csv=1");
  args.push_back("debug=0");
  Configure(args);
  Measured m;
  m.net.reset(new VantNetwork());
  vant_harness::Run(*m.net);
  Capture out(stdout);
  vant_harness::Report(*m.net);
  std::istringstream row(out.Finish());
  std::string cell;
  while (std::getline(row, cell, ',')) m.values.push_back(std::atof(cell.c_str()));
  EXPECT_EQ(m.values.size(), 9u);
  return m;
}

enum { kDrops, kFairness, kDelay, kDelaySlots, kDelayStd, kP50, kP99, kCollisions, kFrames };

TEST(MeasuresTest, FairnessIsJainsIndexOverTheStationsFrames) {
  for (const char* nn : {"nn=1", "nn=3", "nn=12"}) {
    Measured m = Measure({nn, "seed=4", "time=2", "rssi_typ=2", "rssi_avg=-80"});
    double sum = 0.0, squares = 0.0;
    for (const VantNode& node : m.net->nodes) {
      sum += node.successes;
      squares += static_cast<double>(node.successes) * node.successes;
    }
    const double n = static_cast<double>(m.net->nodes.size());
    EXPECT_NEAR(m.values[kFairness], sum * sum / (n * squares), 1e-5) << nn;
    EXPECT_GT(m.values[kFairness], 1.0 / n - 1e-9);
    EXPECT_LE(m.values[kFairness], 1.0 + 1e-9);
  }
  // Undefined without stations or without frames: the table's -999.9.
  EXPECT_EQ(Measure({"nn=0", "time=0.01"}).values[kFairness], -999.9);
  EXPECT_EQ(Measure({"nn=3", "steps=10"}).values[kFairness], -999.9);
  EXPECT_EQ(Measure({"nn=3", "steps=10"}).values[kDelay], -999.9);
}

TEST(MeasuresTest, ServiceTimesTileEachStationsRun) {
  // Every slot of a station's run belongs to one of its frames: without
  // drops the delivered frames' service times add up to the slots before
  // each station's open frame, and that is stations x steps less the open
  // frames.
  for (const char* access : {"basic=1", "basic=0", "L=30"}) {
    Measured m = Measure({"nn=6", "seed=11", "time=3", access});
    ASSERT_EQ(m.values[kDrops], 0) << access;
    int64_t before_open = 0;
    for (const VantNode& node : m.net->nodes) before_open += node.service_start;
    const double frames = m.values[kFrames];
    ASSERT_GT(frames, 100) << access;
    const ServiceLog& log = m.net->service_log;
    EXPECT_EQ(log.frames(), static_cast<int64_t>(frames)) << access;
    EXPECT_NEAR(log.MeanSlots() * frames, static_cast<double>(before_open), 1e-6) << access;
    // In seconds: the stations' time less their open frames.
    const double open = 6.0 * m.net->clock.steps() - static_cast<double>(before_open);
    EXPECT_NEAR(m.values[kDelay] * frames, 6.0 * m.net->clock.time() - open * params.slot,
                1e-4 * m.net->clock.time())
        << access;
    EXPECT_LE(m.values[kP50], m.values[kP99]) << access;
    EXPECT_GT(m.values[kDelayStd], 0.0) << access;
  }
}

TEST(MeasuresTest, LoneStationServesDifsBackoffFrameAndAnswer) {
  // DIFS (4 slots) + mean backoff (1..16: 8.5) + L (160) + answer (7) at
  // 6 Mbit/s; the backoff is the only random part, its spread that of a
  // uniform draw from 16 values.
  Measured m = Measure({"nn=1", "seed=5", "time=50"});
  const double frames = m.values[kFrames];
  const double spread = std::sqrt((16.0 * 16.0 - 1.0) / 12.0);
  EXPECT_NEAR(m.values[kDelaySlots], 4 + 8.5 + 160 + 7, 4 * spread / std::sqrt(frames));
  EXPECT_NEAR(m.values[kDelayStd] / params.slot, spread, 0.05);
  EXPECT_NEAR(m.values[kDelay], m.values[kDelaySlots] * params.slot, 1e-5 * m.values[kDelay]);
  // Quantiles are whole slots of the same distribution: 172..187 slots.
  EXPECT_GE(m.values[kP50] / params.slot, 172 - 1e-6);
  EXPECT_LE(m.values[kP99] / params.slot, 187 + 1e-6);
}

TEST(MeasuresTest, DropsOnlyWithARetryLimitAndNeverAboveFailures) {
  Measured unlimited = Measure({"nn=20", "seed=2", "time=2", "retry_limit=0"});
  EXPECT_EQ(unlimited.values[kDrops], 0);
  EXPECT_GT(unlimited.values[kCollisions], 0);
  // Every drop is a failed attempt of its station. The network's
  // `collisions` counts collided busy periods, each of which fails two or
  // more stations, so drops are bounded by the stations' failures.
  Measured limited = Measure({"nn=20", "seed=2", "time=2", "retry_limit=1", "cw_min=2"});
  int64_t drops = 0, failures = 0;
  for (const VantNode& node : limited.net->nodes) {
    drops += node.drops;
    failures += node.collisions;
  }
  EXPECT_GT(drops, 0);
  EXPECT_EQ(limited.values[kDrops], drops);
  EXPECT_LE(drops, failures);
  // With one retry every frame that is not delivered is dropped at its
  // second failure: at most half the failures.
  EXPECT_LE(2 * drops, failures);
}

// The stations' drops are summed in 64 bits and printed in full: many
// stations that give up at every attempt pass 2^31 drops within the slot
// counter's limit. The counters start near their limit here instead.
TEST(MeasuresTest, DropsBeyondThirtyTwoBitsArePrintedInFull) {
  Configure({"nn=3", "seed=1", "steps=2000", "retry_limit=1", "cw_min=1", "stage_max=0",
             "offset_cw=0", "stats=drops", "csv=1", "debug=0"});
  VantNetwork net;
  for (VantNode& node : net.nodes) node.drops = 1000000000;
  vant_harness::Run(net);
  int64_t drops = 0;
  for (const VantNode& node : net.nodes) drops += node.drops;
  ASSERT_GT(drops, int64_t{3000000000});  // the run dropped frames of its own
  Capture out(stdout);
  vant_harness::Report(net);
  EXPECT_EQ(out.Finish(), std::to_string(drops) + "\n");
}

TEST(MeasuresTest, DelayDistributionPrecedesTheRowAndCountsEveryFrame) {
  // Per slot up to 1024 slots, then bins of 1024 labelled by their first
  // slot count; the last row ends the cumulative share at 1.
  Configure({"nn=40", "seed=3", "time=1", "pdf_delay=1", "debug=0", "stats=frames"});
  VantNetwork net;
  vant_harness::Run(net);
  Capture out(stdout);
  vant_harness::Report(net);
  std::istringstream lines(out.Finish());
  std::string line;
  ASSERT_TRUE(std::getline(lines, line));
  EXPECT_EQ(line, "delay_slots, count, prob, cum_prob");
  int64_t total = 0, expected_first = 1, last_first = 0;
  std::vector<std::string> rows;
  while (std::getline(lines, line)) rows.push_back(line);
  ASSERT_GE(rows.size(), 2u);
  for (size_t i = 0; i + 1 < rows.size(); ++i) {
    long long first = 0, count = 0;
    ASSERT_EQ(std::sscanf(rows[i].c_str(), "%lld, %lld,", &first, &count), 2) << rows[i];
    EXPECT_EQ(first, expected_first);
    expected_first = first + (first <= 1024 ? 1 : 1024);
    last_first = first;
    total += count;
  }
  EXPECT_GT(last_first, 1024);  // 40 stations: some frames wait long
  EXPECT_EQ(rows.back(), std::to_string(net.receiver.frame_count));
  EXPECT_EQ(total, net.service_log.frames());
  EXPECT_NE(rows[rows.size() - 2].find(", 1"), std::string::npos);
}

TEST(MeasuresTest, DefaultRowIsUnchangedWithoutSelection) {
  Configure({"nn=2", "steps=100", "debug=1"});
  VantNetwork net;
  vant_harness::Run(net);
  Capture out(stdout);
  vant_harness::Report(net);
  const std::string text = out.Finish();
  EXPECT_EQ(text.find("delay"), std::string::npos);
  EXPECT_EQ(text.find("fairness"), std::string::npos);
}

}  // namespace
