// Scripted scenarios for the stations' and the receiver's state machines:
// small networks with fixed seeds, run slot by slot through the real loop,
// whose receiver trace is compared with the one the model predicts.
//
// Trace items (one per slot): "." idle, "D" a data slot received, "A" a slot
// of the receiver's answer, "2" two stations on the air, "1" one station
// left over from a collision. With the defaults at 6 Mbit/s a data frame
// lasts L = 160 slots, DIFS 4 slots and the answer 7 slots, so one frame of
// a lone station reads  "." x (3 + backoff), "D" x 160, "A" x 8.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Globals.h"
#include "core/VantNetwork.h"
#include "tests/TestSupport.h"
#include "tests/core/Capture.h"

namespace {

using vant_test::Capture;
using vant_test::Configure;

std::string Repeat(int32_t count, char item) {
  return std::string(static_cast<size_t>(count), item);
}

std::vector<std::string> With(std::vector<std::string> args, const std::string& more) {
  args.push_back(more);
  return args;
}

// Drives the real loop one slot at a time: every Flow() runs under a steps
// limit one slot past the current one and ends its trace line, so each
// call yields exactly the trace item of its slot.
class Stepper {
 public:
  explicit Stepper(const std::vector<std::string>& args) {
    Configure(With(args, "debug=3"));
    net.reset(new VantNetwork());
    net->stop_by = &VantNetwork::StopBySteps;
  }

  // Runs one slot and returns its trace item.
  std::string Slot() {
    params.steps = net->step_count + 1;
    Capture err(stderr);
    net->Flow();
    std::string item = err.Finish();
    EXPECT_EQ(item.back(), '\n');
    item.pop_back();
    trace += item;
    ++slots;
    return item;
  }

  // Runs slots until `done` holds after one; false if it never did.
  bool RunUntil(const std::function<bool()>& done, int32_t limit = 5000) {
    for (int32_t i = 0; i < limit; ++i) {
      Slot();
      if (done()) return true;
    }
    return false;
  }

  VantNode& Node(int k) { return net->nodes[static_cast<size_t>(k)]; }

  std::unique_ptr<VantNetwork> net;
  std::string trace;
  int32_t slots = 0;  // loop turns so far; the last one run is slots - 1
};

// The first seed for which the freshly built network satisfies `wanted`.
uint32_t FindSeed(const std::vector<std::string>& args,
                  const std::function<bool(const VantNetwork&)>& wanted) {
  for (uint32_t seed = 1; seed < 10000; ++seed) {
    Configure(With(args, "seed=" + std::to_string(seed)));
    VantNetwork network;
    if (wanted(network)) return seed;
  }
  ADD_FAILURE() << "no seed found";
  return 0;
}

std::string SeedArg(uint32_t seed) { return "seed=" + std::to_string(seed); }

bool Is(const VantNode& node, VantNode::State state) { return node.state == state; }

// --- Acknowledged access, ideal channel ------------------------------------

TEST(LoneStationTest, TraceIsIdleSlotsThenDataThenAnswerPerFrame) {
  // The backoffs are the first draws of the run: one at construction, one
  // per success.
  Rand.Seed(11);
  int32_t backoff[3];
  for (int32_t& b : backoff) b = Rand.IntegerInterval(1, 16);

  Configure({"nn=1", "frames=3", "seed=11", "debug=3"});
  VantNetwork network;
  Capture err(stderr);
  network.Flow();
  const std::string trace = err.Finish();

  std::string expected;
  for (int32_t b : backoff) expected += Repeat(3 + b, '.') + Repeat(160, 'D') + Repeat(8, 'A');
  EXPECT_EQ(trace, expected + "\n");
  // The frames limit ends the run with the very slot of the third success.
  EXPECT_EQ(network.step_count, static_cast<int32_t>(expected.size()));
  EXPECT_EQ(network.frame_count, 3);
  EXPECT_EQ(network.nodes[0].successes, 3);
  EXPECT_EQ(network.nodes[0].slots_tx, 3 * 160);
  EXPECT_EQ(network.nodes[0].slots_backoff, backoff[0] + backoff[1] + backoff[2]);
  EXPECT_EQ(network.collision_count, 0);
  EXPECT_EQ(network.busy_slots, 3 * 160);
}

TEST(LoneStationTest, SucceedsInTheEighthSlotAfterItsLastTransmissionSlot) {
  Stepper run({"nn=1", "seed=3"});
  const int32_t backoff = run.Node(0).backoff;
  int32_t last_tx = -1;
  ASSERT_TRUE(run.RunUntil([&] {
    if (run.Node(0).IsTransmitting()) last_tx = run.slots - 1;
    return run.Node(0).successes == 1;
  }));
  const int32_t success = run.slots - 1;
  EXPECT_EQ(success - last_tx, 8);
  // Four DIFS slots (the fourth is the first backoff slot), the backoff,
  // then the frame.
  EXPECT_EQ(last_tx, 3 + backoff + 160 - 1);
  EXPECT_TRUE(Is(run.Node(0), &VantNode::StateWaitFirstDIFS));
  EXPECT_TRUE(run.Node(0).IsNewAttempt());
  EXPECT_EQ(run.Node(0).slots_backoff, backoff);
  // The receiver counts the frame in the same slot and is free again.
  EXPECT_EQ(run.net->frame_count, 1);
  EXPECT_EQ(run.trace, Repeat(3 + backoff, '.') + Repeat(160, 'D') + Repeat(8, 'A'));
  EXPECT_EQ(run.Node(0).stage, 0);
  EXPECT_EQ(run.Node(0).difs_left, params.slots_difs);
}

TEST(TwoStationTest, SameBackoffCollidesAndEachFailsFiveSlotsAfterItsLastSlot) {
  const std::vector<std::string> args = {"nn=2"};
  const uint32_t seed =
      FindSeed(args, [](const VantNetwork& n) { return n.nodes[0].backoff == n.nodes[1].backoff; });
  Stepper run(With(args, SeedArg(seed)));
  const int32_t b = run.Node(0).backoff;
  int32_t last_tx = -1;
  ASSERT_TRUE(run.RunUntil([&] {
    if (run.Node(0).IsTransmitting()) last_tx = run.slots - 1;
    return run.Node(0).collisions == 1;
  }));
  const int32_t failure = run.slots - 1;
  EXPECT_EQ(failure - last_tx, 5);
  for (int k = 0; k < 2; ++k) {
    EXPECT_EQ(run.Node(k).collisions, 1);
    EXPECT_EQ(run.Node(k).successes, 0);
    EXPECT_EQ(run.Node(k).stage, 1);
    EXPECT_EQ(run.Node(k).retries, 1);
    // Straight into backoff, without a further DIFS.
    EXPECT_TRUE(Is(run.Node(k), &VantNode::StateWaitCW));
  }
  EXPECT_EQ(run.net->collision_count, 1);
  EXPECT_EQ(run.net->attempt_count, 1);
  EXPECT_EQ(run.net->collision_slots, 160);
  EXPECT_EQ(run.net->frame_count, 0);

  // The next transmission begins after the smaller of the new backoffs;
  // the other station hears it and freezes.
  const int32_t b0 = run.Node(0).backoff, b1 = run.Node(1).backoff;
  ASSERT_TRUE(run.RunUntil([&] { return run.net->transmitters > 0; }));
  const std::string next = b0 == b1 ? "2" : "D";
  EXPECT_EQ(run.trace,
            Repeat(3 + b, '.') + Repeat(160, '2') + Repeat(4 + std::min(b0, b1), '.') + next);
  EXPECT_LE(std::max(b0, b1), 32);  // stage-1 window
}

TEST(TwoStationTest, BusySlotDuringBackoffFreezesItAndAsksForAFullDifs) {
  const std::vector<std::string> args = {"nn=2"};
  const uint32_t seed = FindSeed(
      args, [](const VantNetwork& n) { return n.nodes[0].backoff + 2 <= n.nodes[1].backoff; });
  Stepper run(With(args, SeedArg(seed)));
  const int32_t b0 = run.Node(0).backoff, b1 = run.Node(1).backoff;
  ASSERT_TRUE(run.RunUntil([&] { return run.Node(0).successes == 1; }));
  // Station 1 counted b0 backoff slots down, then waited out the frame and
  // the answer with its counter frozen; the slot in which station 0 began
  // was still a backoff slot for it, as it learns of the frame one slot late.
  EXPECT_EQ(run.Node(1).slots_backoff, b0 + 1);
  EXPECT_EQ(run.Node(1).backoff, b1 - b0);
  // After the answer both need a full DIFS: station 1 resumes its backoff
  // at its fourth idle slot, station 0 (new backoff) likewise.
  const int32_t rest0 = run.Node(0).backoff, rest1 = b1 - b0;
  ASSERT_TRUE(run.RunUntil([&] { return run.net->transmitters > 0; }));
  const std::string frame = Repeat(160, 'D') + Repeat(8, 'A');
  const std::string next = rest0 == rest1 ? "2" : "D";
  EXPECT_EQ(run.trace,
            Repeat(3 + b0, '.') + frame + Repeat(3 + std::min(rest0, rest1), '.') + next);
}

TEST(RtsCtsTest, SuccessAddsTheRestOfTheExchangeAtOnce) {
  Stepper run({"nn=1", "basic=0", "seed=5"});
  const int32_t b = run.Node(0).backoff;
  const int32_t rts = params.L;
  ASSERT_LT(rts, 160);  // an RTS, not a data frame
  ASSERT_TRUE(run.RunUntil([&] { return run.net->frame_count == 1; }));
  EXPECT_EQ(run.trace,
            Repeat(3 + b, '.') + Repeat(rts, 'D') + Repeat(params.slots_response + 1, 'A'));
  EXPECT_EQ(run.net->step_count, run.slots + params.slots_tail);
  EXPECT_DOUBLE_EQ(run.net->sim_time, run.net->step_count * params.slot);
  EXPECT_EQ(run.Node(0).successes, 1);
  EXPECT_GT(params.slots_tail, 160);  // data frame, SIFS and final ACK
}

TEST(RtsCtsTest, StepsLimitMayBeOvershotByTheTail) {
  Rand.Seed(5);
  const int32_t b = Rand.IntegerInterval(1, 16);
  // A limit that falls on the slot of the first success.
  Configure({"nn=1", "basic=0", "seed=5", "debug=0"});
  const int32_t success_slot = 3 + b + params.L + params.slots_response;
  Configure({"nn=1", "basic=0", "seed=5", "debug=0", "steps=" + std::to_string(success_slot + 1)});
  VantNetwork network;
  network.Flow();
  EXPECT_EQ(network.frame_count, 1);
  EXPECT_EQ(network.step_count, success_slot + 1 + params.slots_tail);
}

// --- Retry limit -------------------------------------------------------------

// A DIFS longer than the answer: the station's DIFS countdown ends after
// the answer did, so it counts every attempt as failed although the
// receiver completed every exchange.
struct RetryCase {
  const char* retry_limit;
  const char* stage_max;
  std::vector<std::pair<int32_t, int32_t>> stage_retries;  // after failures 1, 2, ...
};

TEST(RetryLimitTest, FailuresRaiseTheStageUntilTheFrameIsDropped) {
  const std::vector<RetryCase> cases = {
      {"2", "6", {{1, 1}, {2, 2}, {0, 0}, {1, 1}}},
      {"0", "2", {{1, 1}, {2, 2}, {2, 3}, {2, 4}}},
      {"1", "1", {{1, 1}, {0, 0}, {1, 1}, {0, 0}}},
  };
  for (const RetryCase& c : cases) {
    SCOPED_TRACE(std::string("retry_limit=") + c.retry_limit + " stage_max=" + c.stage_max);
    Stepper run({"nn=1", "difs=1e-4", "seed=9", std::string("retry_limit=") + c.retry_limit,
                 std::string("stage_max=") + c.stage_max});
    ASSERT_GT(params.slots_difs, params.slots_response);
    for (size_t k = 0; k < c.stage_retries.size(); ++k) {
      ASSERT_TRUE(
          run.RunUntil([&] { return run.Node(0).collisions == static_cast<int32_t>(k + 1); }));
      EXPECT_EQ(run.Node(0).stage, c.stage_retries[k].first);
      EXPECT_EQ(run.Node(0).retries, c.stage_retries[k].second);
      EXPECT_LE(run.Node(0).backoff, 16 << run.Node(0).stage);
    }
    EXPECT_EQ(run.Node(0).successes, 0);
    EXPECT_EQ(run.net->frame_count, 4);
    EXPECT_EQ(run.net->collision_count, 0);
  }
}

// --- No-ACK access -------------------------------------------------------------

TEST(NoAckTest, LoneStationNeedsNoDifsAndNoAnswer) {
  Rand.Seed(21);
  int32_t backoff[2];
  for (int32_t& b : backoff) b = Rand.IntegerInterval(1, 16);
  Configure({"nn=1", "L=20", "frames=2", "seed=21", "debug=3"});
  ASSERT_NE(params.no_difs, 0);
  VantNetwork network;
  Capture err(stderr);
  network.Flow();
  // The first backoff slot is the first slot of the run; after a success
  // the next backoff starts in the slot after the last data slot.
  const std::string expected =
      Repeat(backoff[0] - 1, '.') + Repeat(20, 'D') + Repeat(backoff[1], '.') + Repeat(20, 'D');
  EXPECT_EQ(err.Finish(), expected + "\n");
  // The receiver counts a frame in its last data slot; the station judges
  // that slot only in the next one, which the frames limit no longer runs.
  EXPECT_EQ(network.frame_count, 2);
  EXPECT_EQ(network.nodes[0].successes, 1);
  EXPECT_EQ(network.nodes[0].slots_tx, 40);
  EXPECT_EQ(network.step_count, static_cast<int32_t>(expected.size()));
}

TEST(NoAckTest, OverlapInAnySlotFailsBothTransmissions) {
  // Two stations hidden from each other: the later one starts while the
  // earlier one transmits, so both overlap for part of their frames.
  const std::vector<std::string> args = {"topology=0,1", "L=20"};
  const uint32_t seed =
      FindSeed(args, [](const VantNetwork& n) { return n.nodes[0].backoff != n.nodes[1].backoff; });
  Stepper run(With(args, SeedArg(seed)));
  const int32_t b0 = run.Node(0).backoff, b1 = run.Node(1).backoff;
  const int32_t d = std::abs(b0 - b1);
  ASSERT_TRUE(run.RunUntil([&] { return run.Node(0).collisions + run.Node(1).collisions == 2; }));
  EXPECT_EQ(run.trace.substr(0, static_cast<size_t>(std::min(b0, b1) - 1 + 20 + d + 1)),
            Repeat(std::min(b0, b1) - 1, '.') + Repeat(d, 'D') + Repeat(20 - d, '2') +
                Repeat(d, '1') + ".");
  EXPECT_EQ(run.Node(0).successes + run.Node(1).successes, 0);
  EXPECT_EQ(run.Node(0).stage, 1);
  EXPECT_EQ(run.Node(1).stage, 1);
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
    EXPECT_TRUE(network.generate_rssi == &VantNetwork::GenerateRSSINothing);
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

TEST(TopologyTest, HiddenStationsOverlapAndTheReceiverSeesOneLongCollision) {
  const std::vector<std::string> args = {"topology=0,1"};
  const uint32_t seed =
      FindSeed(args, [](const VantNetwork& n) { return n.nodes[0].backoff != n.nodes[1].backoff; });
  Stepper run(With(args, SeedArg(seed)));
  const int32_t b0 = run.Node(0).backoff, b1 = run.Node(1).backoff;
  const int32_t d = std::abs(b0 - b1);
  ASSERT_TRUE(run.RunUntil([&] { return run.net->collision_count == 1; }));
  // A reception that a second transmitter turns into a collision, which
  // lasts until the later frame ends as well.
  EXPECT_EQ(run.trace, Repeat(3 + std::min(b0, b1), '.') + Repeat(d, 'D') + Repeat(160 - d, '2') +
                           Repeat(d, '1') + ".");
  EXPECT_EQ(run.net->collision_slots, 160 + d);
  EXPECT_EQ(run.net->frame_count, 0);
  // The later station did not hear the earlier one: its backoff ran
  // uninterrupted (it is still waiting for its answer now).
  EXPECT_EQ(run.Node(b0 < b1 ? 1 : 0).slots_backoff, std::max(b0, b1));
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
  const std::vector<std::string> args = {"nn=3", "rssi_typ=1"};
  // A run whose first event is a lone success of station 0.
  const uint32_t seed = FindSeed(args, [](const VantNetwork& n) {
    return n.nodes[0].backoff + 1 < std::min(n.nodes[1].backoff, n.nodes[2].backoff);
  });
  int32_t redraw_slot = -1;
  {
    Stepper probe(With(args, SeedArg(seed)));
    ASSERT_TRUE(probe.RunUntil([&] { return probe.Node(0).IsNewAttempt(); }));
    ASSERT_EQ(probe.Node(0).successes, 1);
    redraw_slot = probe.slots - 1;
  }
  Stepper run(With(args, SeedArg(seed)));
  while (run.slots < redraw_slot) run.Slot();
  ASSERT_FALSE(run.Node(0).IsNewAttempt());
  const double kept = run.net->Rssi(1, 2);
  // Restart the random source so that the draws of the next slot are known.
  Rand.Seed(1234);
  run.Slot();
  ASSERT_TRUE(run.Node(0).IsNewAttempt());
  Rand.Seed(1234);
  EXPECT_EQ(run.Node(0).backoff, Rand.IntegerInterval(1, 16));  // Succeed, in the sensing pass
  for (int j = 0; j < 3; ++j) {
    const double value = Draw(1);  // then row and column 0, in order
    EXPECT_EQ(run.net->Rssi(0, j), value) << j;
    EXPECT_EQ(run.net->Rssi(j, 0), value) << j;
  }
  EXPECT_EQ(run.net->Rssi(1, 2), kept);
  EXPECT_EQ(run.net->Rssi(2, 1), kept);
}

TEST(FadingTest, IdealChannelAndTopologyNeverRedraw) {
  for (const char* model : {"rssi_typ=0", "topology=0:1,1:2"}) {
    SCOPED_TRACE(model);
    Configure({"nn=3", model, "frames=5", "seed=4", "debug=0"});
    VantNetwork network;
    const PowerTable before = network.rssi_matrix;
    network.Flow();
    EXPECT_EQ(network.frame_count, 5);
    EXPECT_EQ(network.rssi_matrix, before);
  }
}

// --- Stop conditions --------------------------------------------------------------

TEST(StopConditionTest, FirstSetLimitWinsInTheOrderFramesRunsStepsTime) {
  struct Case {
    std::vector<std::string> args;
    VantNetwork::Predicate expected;
  };
  const std::vector<Case> cases = {
      {{}, &VantNetwork::StopByTime},
      {{"frames=10", "runs=5", "steps=100", "time=1"}, &VantNetwork::StopByFrames},
      {{"frames=-1", "runs=5", "steps=100"}, &VantNetwork::StopByAttempts},
      {{"runs=0", "steps=100", "time=1"}, &VantNetwork::StopBySteps},
      {{"steps=-3", "time=0.5"}, &VantNetwork::StopByTime},
  };
  for (const Case& c : cases) {
    Configure(With(c.args, "debug=0"));
    VantNetwork network;
    EXPECT_TRUE(network.stop_by == c.expected) << ::testing::PrintToString(c.args);
  }
  // frames=10 with time=1: ten frames, however long they take.
  Configure({"frames=10", "time=1e-9", "nn=3", "seed=2", "debug=0"});
  VantNetwork network;
  network.Flow();
  EXPECT_EQ(network.frame_count, 10);
}

TEST(StopConditionTest, RunsLimitCountsCollisionsToo) {
  Configure({"runs=25", "nn=8", "seed=6", "debug=0"});
  VantNetwork network;
  network.Flow();
  EXPECT_EQ(network.attempt_count, 25);
  EXPECT_EQ(network.frame_count + network.collision_count, 25);
}

TEST(StopConditionTest, NoStationsLeaveEverySlotIdle) {
  Configure({"nn=0", "steps=50", "debug=0"});
  VantNetwork network;
  network.Flow();
  EXPECT_EQ(network.step_count, 50);
  EXPECT_EQ(network.idle_run, 50);
  EXPECT_EQ(network.busy_slots, 0);
}

}  // namespace
