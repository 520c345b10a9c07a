// The stations' configurations: what the builder derives from the
// parameters, and that each station, the receiver and every engine follow
// the configuration of the station concerned, not one of the run.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/engines/EventEngine.h"
#include "core/engines/FastForward.h"
#include "core/medium/Globals.h"
#include "core/medium/RunChecks.h"
#include "core/medium/StationConfig.h"
#include "core/medium/VantNetwork.h"
#include "tests/TestSupport.h"
#include "tests/core/Timeline.h"

namespace {

using vant_test::Configure;

// --- The builder ------------------------------------------------------------------

TEST(StationConfigTest, BuilderDerivesTheAccessTheTailAndEachStationsLoad) {
  struct Case {
    std::vector<std::string> args;
    bool no_difs;
    bool rts_cts;
    bool tail;  // the tail is params.slots_tail (else 0)
    std::vector<double> loads;
  };
  const std::vector<Case> cases = {
      {{}, false, false, false, {0, 0, 0, 0}},
      {{"basic=0"}, false, true, true, {0, 0, 0, 0}},
      // L forces no-ACK and so basic access: no tail.
      {{"L=20"}, true, false, false, {0, 0, 0, 0}},
      {{"L=20", "basic=0"}, true, false, false, {0, 0, 0, 0}},
      {{"load=7", "loads=1:100,3:5"}, false, false, false, {7, 100, 7, 5}},
      {{"loads=0-2:50", "basic=0"}, false, true, true, {50, 50, 50, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"nn=4", "seed=1", "debug=0"});
    Configure(args);
    const StationConfigs configs(params, CheckTraffic(4));
    ASSERT_EQ(configs.stations(), 4);
    for (int32_t k = 0; k < 4; ++k) {
      const StationConfig& config = configs.Of(k);
      EXPECT_EQ(config.no_difs, c.no_difs) << k;
      EXPECT_EQ(config.rts_cts, c.rts_cts) << k;
      EXPECT_EQ(config.slots_tail, c.tail ? params.slots_tail : 0) << k;
      EXPECT_EQ(config.load, c.loads[static_cast<size_t>(k)]) << k;
      // Stations with the same load share one entry.
      for (int32_t j = 0; j < k; ++j) {
        EXPECT_EQ(&configs.Of(j) == &config, configs.Of(j).load == config.load) << j << k;
      }
    }
    if (c.tail) {
      EXPECT_GT(params.slots_tail, 0);
    }
  }
}

TEST(StationConfigTest, BuilderTakesTheWindowRetriesTimingAndQueue) {
  Configure({"cw_min=8", "stage_max=3", "offset_cw=2", "retry_limit=4", "arrivals=1", "queue=9",
             "load=3", "seed=1", "debug=0"});
  const StationConfig config = StationConfigOf(params, 3.0);
  EXPECT_EQ(config.cw_min, 8);
  EXPECT_EQ(config.stage_max, 3);
  EXPECT_EQ(config.offset_cw, 2);
  EXPECT_EQ(config.retry_limit, params.retry_limit);
  EXPECT_EQ(config.slots_difs, params.slots_difs);
  EXPECT_EQ(config.L, params.L);
  EXPECT_EQ(config.slots_response, params.slots_response);
  EXPECT_EQ(config.slots_data, params.slots_data);
  EXPECT_TRUE(config.periodic);
  EXPECT_EQ(config.queue, 9);
}

// --- Stations that differ ---------------------------------------------------------

// Station `k` of a built network rebuilt with a configuration of its own
// (saturated), as a builder that configured it apart would have built it.
// The network found the configuration its stations share when it was
// built: a network changed so may only be played by engines that move each
// station by its own (not the contention cycles).
void GiveOwnConfig(VantNetwork& network, int32_t k, const StationConfig& config) {
  network.nodes[static_cast<size_t>(k)] = VantNode(k, config, &network.service_log);
}

// Tiny timings (tests/core/ScenarioTest.cpp): frames of L = 3 slots, a
// DIFS of 2 slots, the answer 3; every later backoff is offset_cw.
const std::vector<std::string> kTiny = {"slot=5e-4", "difs=9e-4",   "sifs=1e-3",  "nn=2",
                                        "cw_min=1",  "stage_max=0", "offset_cw=2"};

// Station 1 sends frames of 5 slots and draws 4 after each success;
// station 0 keeps the run's 3 slots and 2. Station 1 (backoff 1) sends
// first, and the receiver takes 5 data slots from it; station 0 froze
// with 2 of its 4 backoff slots counted and sends its 3 slots after the
// DIFS. Meanwhile station 1 counts 4 slots of its own next backoff, frozen
// by station 0's frame with one left.
TEST(StationConfigTest, EachStationAndTheReceiverFollowTheStationsOwnConfiguration) {
  vant_test::Timeline run(kTiny, {4, 1});
  StationConfig longer = run.Node(1).config();
  longer.L = 5;
  longer.offset_cw = 4;
  GiveOwnConfig(*run.net, 1, longer);
  run.Node(1).backoff = 1;
  ASSERT_TRUE(run.PlayUntil([&] { return run.Node(0).successes == 1; }));
  EXPECT_EQ(run.Picture(),
            "receiver  ..DDDDDAAAA....DDDAAAA\n"
            "station 0 dbbdddddddddbbbTttwwwS\n"
            "station 1 dbTttttwwwSdbbbbdddddd\n");
  EXPECT_EQ(run.Node(0).backoff, 2);
  EXPECT_EQ(run.Node(1).backoff, 1);
}

// The fast engines step each station by its own configuration too: a
// network with one station configured apart plays the same slots with the
// fast slot loop and the event engine as with the reference loop.
TEST(StationConfigTest, EnginesPlayStationsThatDifferAsTheReferenceLoop) {
  struct Case {
    std::vector<std::string> args;
    bool events;  // the event engine, else the fast slot loop
  };
  const std::vector<Case> cases = {
      {{"nn=5", "steps=20000"}, false},
      {{"nn=5", "steps=20000", "topology=0:1:2,2:3:4"}, true},
      {{"nn=5", "steps=20000", "rssi_typ=2", "rssi_avg=-75"}, true},
      {{"nn=5", "steps=20000", "L=4"}, false},  // no-ACK access
      {{"nn=5", "steps=20000", "basic=0", "loads=0:300", "queue=3"}, false},
  };
  for (const Case& c : cases) {
    const std::vector<std::string>& args = c.args;
    SCOPED_TRACE(::testing::PrintToString(args));
    struct Played {
      std::vector<int32_t> counts;
      uint32_t next_draw;
    };
    auto play = [&](bool reference) {
      std::vector<std::string> all = args;
      all.insert(all.end(), {"seed=3", "debug=0"});
      Configure(all);
      VantNetwork network;
      StationConfig apart = network.nodes[1].config();
      apart.cw_min = 4;
      apart.stage_max = 1;
      apart.L += 2;
      apart.slots_difs += 1;
      apart.retry_limit = 2;
      apart.load = 0.0;
      GiveOwnConfig(network, 1, apart);
      if (reference) {
        network.Flow();
      } else if (c.events) {
        EventEngine(network).Run();
      } else {
        FastForward(network, false).Run();
      }
      network.EndRun();
      Played played{{network.clock.steps(), network.receiver.frame_count,
                     network.receiver.collision_count, network.busy_slots},
                    Rand.Integer()};
      for (const VantNode& node : network.nodes) {
        played.counts.insert(played.counts.end(),
                             {node.successes, node.collisions, node.drops, node.slots_backoff,
                              node.slots_tx, node.backoff, node.difs_left, node.service_start});
      }
      return played;
    };
    const Played reference = play(true);
    const Played fast = play(false);
    EXPECT_EQ(fast.counts, reference.counts);
    EXPECT_EQ(fast.next_draw, reference.next_draw);
    EXPECT_GT(reference.counts[1], 0);  // frames were delivered
  }
}

}  // namespace
