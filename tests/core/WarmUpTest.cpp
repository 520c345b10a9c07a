// The warm-up (`warmup`, core/medium/RunClock.h): the run is played from its
// first slot, and the measures cover only what follows the warm-up. A run
// with a warm-up plays exactly the slots of the same run without one (the
// warm-up draws nothing); its counts are that run's counts less those of
// the warm-up's slots, and its frames that arrived (or, saturated, began
// their service) during the warm-up count in no per-frame measure.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/engines/EngineChoice.h"
#include "core/medium/Globals.h"
#include "core/medium/VantNetwork.h"
#include "tests/TestSupport.h"

namespace {

using vant_test::Configure;
using vant_test::RunBinary;
using vant_test::RunResult;

std::vector<std::string> Args(const char* args, std::vector<std::string> more) {
  std::istringstream words(args);
  for (std::string word; words >> word;) more.push_back(word);
  return more;
}

// What the report counts, summed over the stations.
struct Counts {
  int32_t frames, attempts, collisions, busy;
  int64_t successes, slots_tx, offered, lost;

  explicit Counts(const VantNetwork& net)
      : frames(net.receiver.frame_count),
        attempts(net.receiver.attempt_count),
        collisions(net.receiver.collision_count),
        busy(net.busy_slots),
        successes(0),
        slots_tx(0),
        offered(net.traffic.Offered()),
        lost(net.traffic.Lost()) {
    for (const VantNode& node : net.nodes) {
      successes += node.successes;
      slots_tx += node.slots_tx;
    }
  }
};

TEST(WarmUpTest, MeasuresCoverTheSlotsAfterItOfTheSameRun) {
  const char* const cases[] = {
      "nn=5",
      "nn=3 L=8",
      "nn=4 load=150",
      "nn=3 load=100 basic=0",
      "nn=3 load=2000 queue=20 retry_limit=1",
      "nn=4 load=300 loads=0:0 no_difs=1",
      "B=36000000 DATA=8 topology=0:1:2:3:4:5:6:7:8,8:9:10:11:12:13:14;-82 stage_max=4",
      "nn=17 rssi_typ=2 rssi_avg=-70 retry_limit_f=3 offset_cw=2",
  };
  for (const char* args : cases) {
    for (const char* ffwd : {"ffwd=0", "ffwd=1"}) {
      SCOPED_TRACE(std::string(args) + " " + ffwd);
      Configure(Args(args, {"warmup=0.02", "steps=6000", "seed=6", ffwd}));
      VantNetwork warm;
      warm.service_log.Enable();
      warm.traffic.KeepSojourns();
      Simulate(warm);
      const int32_t warm_steps = warm.clock.steps() - warm.clock.measured_steps();
      ASSERT_GT(warm_steps, 0);
      EXPECT_GE(warm.clock.measured_steps(), 6000);

      // The same run without a warm-up, slot by slot, counted where the
      // warm-up ended (after the arrivals before that slot).
      Configure(Args(args, {"steps=1", "seed=6"}));
      VantNetwork plain;
      while (plain.clock.steps() < warm_steps) plain.PlaySlot();
      ASSERT_EQ(plain.clock.steps(), warm_steps);
      if (plain.traffic.Any()) plain.TakeArrivals();
      const Counts before(plain);
      while (plain.clock.steps() < warm.clock.steps()) plain.PlaySlot();
      plain.EndRun();
      EXPECT_EQ(plain.clock.steps(), warm.clock.steps());
      EXPECT_EQ(plain.clock.time(), warm.clock.time());

      const Counts after(plain), measured(warm);
      EXPECT_EQ(measured.frames, after.frames - before.frames);
      EXPECT_EQ(measured.attempts, after.attempts - before.attempts);
      EXPECT_EQ(measured.collisions, after.collisions - before.collisions);
      EXPECT_EQ(measured.busy, after.busy - before.busy);
      EXPECT_EQ(measured.successes, after.successes - before.successes);
      EXPECT_EQ(measured.slots_tx, after.slots_tx - before.slots_tx);
      EXPECT_EQ(measured.offered, after.offered - before.offered);
      EXPECT_EQ(measured.lost, after.lost - before.lost);

      // The frames of the warm-up count in no per-frame measure: a
      // saturated station's first frame after it has no service time, and
      // at the loaded stations the frames that arrived after it are
      // conserved.
      bool saturated = false;
      for (const VantNode& node : warm.nodes) saturated |= node.queue == nullptr;
      EXPECT_LE(warm.service_log.frames() + (saturated ? 1 : 0), warm.receiver.frame_count);
      int64_t delivered = 0, offered = 0, lost = 0, drops = 0, queued = 0;
      for (const VantNode& node : warm.nodes) {
        if (node.queue == nullptr) continue;
        delivered += node.queue->delivered();
        offered += node.queue->offered();
        lost += node.queue->lost();
        drops += node.drops;
        queued += node.queue->frames() - node.queue->unmeasured();
      }
      EXPECT_EQ(delivered, offered - lost - drops - queued);
      EXPECT_EQ(warm.traffic.sojourns().frames(), delivered);
    }
  }
}

// A warm-up is seconds, 0 or more, that fit in the slot counter with the
// measured run's limit; check=1 prints it.
TEST(WarmUpTest, RefusedOutsideItsRangeAndPrintedByTheDryRun) {
  for (const char* args :
       {"warmup=-1", "warmup=inf", "warmup=2e4 time=1", "warmup=1e4 steps=2000000000"}) {
    SCOPED_TRACE(args);
    const RunResult run = RunBinary(args);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind("Error: option 'warmup' must ", 0), 0u);
  }
  const RunResult check = RunBinary("check=1 warmup=0.25");
  EXPECT_EQ(check.exit_code, 0);
  EXPECT_NE(check.out.find("\nwarmup=0.25\n"), std::string::npos);
}

}  // namespace
