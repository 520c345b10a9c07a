// Scripted scenarios for the stations' and the receiver's state machines:
// small networks with tiny timings and known backoffs, played slot by slot
// through the reference loop with the trace on, and compared with the slot
// timeline written out in each scenario: one line for the receiver's trace
// and one for each station, one column per slot.
//
// Timings: slots of 0.5 ms (option slot) make a default data frame L = 3
// slots long; the DIFS (0.9 ms) takes 2 slots and SIFS plus ACK (1 ms +
// 44 us) 3. A lone station with a backoff of 1 reads
//     receiver  ..DDDAAAA
//     station 0 dbTttwwwS
// the DIFS's second slot being also its first backoff slot, and the answer
// 3 slots plus the slot in which the receiver counts the frame.
//
// The receiver's line is its trace, one item per slot: "." idle, "D" a
// data slot received, "A" a slot of its answer, "2" (or any count) the
// stations on the air in a collision ("10|" for ten or more), "1" one
// station left over from a collision.
// Each station's line says what it did in the slot (tests/core/Timeline.h).
//
// Backoffs: the first ones are set right after the network is built;
// `cw_min=1` and `stage_max=0` make every later draw `offset_cw`.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/medium/Globals.h"
#include "core/medium/VantNetwork.h"
#include "tests/Capture.h"
#include "tests/TestSupport.h"
#include "tests/core/Timeline.h"

namespace {

using vant_test::Capture;
using vant_test::Configure;
using vant_test::Timeline;

const std::vector<std::string> kTiny = {"slot=5e-4", "difs=9e-4", "sifs=1e-3"};

// The tiny timings with `more`; the seed is 1 unless `more` names one (the
// first argument of a name wins).
std::vector<std::string> Tiny(std::vector<std::string> more) {
  std::vector<std::string> args = kTiny;
  args.insert(args.end(), more.begin(), more.end());
  args.push_back("seed=1");
  return args;
}

// --- Acknowledged access, ideal channel ------------------------------------------

// One frame of a lone station, for several first backoffs, and the start
// of the next one after a full DIFS (offset_cw=2: its new backoff is 2). A
// backoff of 0 sends in the slot that ends the DIFS, with no backoff slot.
TEST(LoneStationTest, IdleSlotsThenFrameThenAnswerThenAFullDifs) {
  struct Case {
    int32_t backoff;
    const char* picture;
  };
  const Case cases[] = {
      {0,
       "receiver  .DDDAAAA...D\n"
       "station 0 dTttwwwSdbbT\n"},
      {1,
       "receiver  ..DDDAAAA...D\n"
       "station 0 dbTttwwwSdbbT\n"},
      {3,
       "receiver  ....DDDAAAA...D\n"
       "station 0 dbbbTttwwwSdbbT\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.backoff);
    Timeline run(Tiny({"nn=1", "cw_min=1", "stage_max=0", "offset_cw=2"}), {c.backoff});
    ASSERT_TRUE(run.PlayUntil([&] { return run.Node(0).successes == 1; }));
    // The receiver counts the frame in the same slot, and the station
    // begins its next attempt there: back at stage 0 with a full DIFS.
    EXPECT_EQ(run.net->receiver.frame_count, 1);
    EXPECT_TRUE(run.Node(0).IsNewAttempt());
    EXPECT_EQ(run.Node(0).difs_left, 2);
    EXPECT_EQ(run.Node(0).slots_backoff, c.backoff);
    run.Play(4);
    EXPECT_EQ(run.Picture(), c.picture);
  }
}

// The whole run in one Flow: a frames limit ends it with the very slot of
// the third success.
TEST(LoneStationTest, FramesLimitEndsTheRunInTheSlotOfTheLastSuccess) {
  Configure(Tiny({"nn=1", "cw_min=1", "stage_max=0", "offset_cw=2", "frames=3", "debug=3"}));
  VantNetwork network;
  Capture err(stderr);
  network.Flow();
  EXPECT_EQ(err.Finish(), "...DDDAAAA...DDDAAAA...DDDAAAA\n");
  EXPECT_EQ(network.clock.steps(), 30);
  EXPECT_EQ(network.receiver.frame_count, 3);
  EXPECT_EQ(network.nodes[0].successes, 3);
  EXPECT_EQ(network.nodes[0].slots_tx, 9);
  EXPECT_EQ(network.nodes[0].slots_backoff, 6);
  EXPECT_EQ(network.receiver.collision_count, 0);
  EXPECT_EQ(network.busy_slots, 9);
}

// Station 1 hears station 0's frame one slot late (the slot in which 0
// began was still a backoff slot for it), freezes its counter with 2 left,
// waits out the frame and the answer and then a full DIFS, and sends after
// its 2 remaining slots, before station 0 (new backoff 3), which freezes in
// turn.
TEST(TwoStationTest, BusySlotFreezesTheBackoffUntilAFullDifsFollows) {
  Timeline run(Tiny({"nn=2", "cw_min=1", "stage_max=0", "offset_cw=3"}), {1, 3});
  run.Play(19);
  EXPECT_EQ(run.Picture(),
            "receiver  ..DDDAAAA...DDDAAAA\n"
            "station 0 dbTttwwwSdbbbdddddd\n"
            "station 1 dbbdddddddbbTttwwwS\n");
  EXPECT_EQ(run.Node(0).backoff, 1);  // 3, less the two slots it counted
}

// Two stations with the same backoff collide; each finds no answer in the
// DIFS after its frame, counts a failure in the third slot after its last
// one and goes straight to backoff at stage 1, without a further DIFS (the
// slot of the failure is its first backoff slot). With seed 4 the new
// backoffs, from 1..2, are 2 and 1: station 1 sends alone.
TEST(CollisionTest, SameBackoffCollidesAndBothGoStraightToBackoff) {
  Timeline run(Tiny({"nn=2", "cw_min=1", "offset_cw=1", "seed=4"}), {2, 2});
  ASSERT_TRUE(run.PlayUntil([&] { return run.Node(0).collisions == 1; }));
  for (int k = 0; k < 2; ++k) {
    EXPECT_EQ(run.Node(k).stage, 1);
    EXPECT_EQ(run.Node(k).retries, 1);
  }
  ASSERT_EQ(run.Node(0).backoff, 2);
  ASSERT_EQ(run.Node(1).backoff, 1);
  EXPECT_EQ(run.net->receiver.collision_count, 1);
  EXPECT_EQ(run.net->receiver.attempt_count, 1);
  EXPECT_EQ(run.net->receiver.collision_slots, 3);
  EXPECT_EQ(run.net->receiver.frame_count, 0);
  run.Play(7);
  EXPECT_EQ(run.Picture(),
            "receiver  ...222...DDDAAAA\n"
            "station 0 dbbTttwwCbdddddd\n"
            "station 1 dbbTttwwCTttwwwS\n");
}

// Every transmitter counts in the trace; ten or more end with "|".
TEST(CollisionTest, TraceCountsTheTransmitters) {
  for (int nn : {3, 10, 12}) {
    SCOPED_TRACE(nn);
    Timeline run(Tiny({"nn=" + std::to_string(nn)}), std::vector<int32_t>(nn, 1));
    run.Play(6);
    const std::string count = std::to_string(nn) + (nn > 9 ? "|" : "");
    EXPECT_EQ(run.receiver, ".." + count + count + count + ".");
  }
}

// Under RTS/CTS the contended frame is the RTS (3 slots here) and the
// answer the CTS; a success adds the rest of the exchange (data frame, SIFS
// and ACK: 5 slots) to the clock at once, without playing it.
TEST(RtsCtsTest, SuccessAddsTheRestOfTheExchangeAtOnce) {
  Timeline run(Tiny({"nn=1", "basic=0"}), {1});
  ASSERT_EQ(params.L, 3);
  ASSERT_EQ(params.slots_tail, 5);
  ASSERT_TRUE(run.PlayUntil([&] { return run.net->receiver.frame_count == 1; }));
  EXPECT_EQ(run.Picture(),
            "receiver  ..DDDAAAA\n"
            "station 0 dbTttwwwS\n");
  EXPECT_EQ(run.net->clock.steps(), 9 + 5);
  EXPECT_DOUBLE_EQ(run.net->clock.time(), 14 * params.slot);
}

// A steps limit is tested before every slot, so the tail of a success in
// the last slot allowed runs past it.
TEST(RtsCtsTest, StepsLimitMayBeOvershotByTheTail) {
  Configure(Tiny({"nn=1", "basic=0", "debug=0", "steps=9", "ffwd=0"}));
  VantNetwork network;
  network.nodes[0].backoff = 1;
  network.Flow();
  EXPECT_EQ(network.receiver.frame_count, 1);
  EXPECT_EQ(network.clock.steps(), 9 + 5);
}

// --- An answer shorter than the DIFS -----------------------------------------------

// With the default SIFS the answer takes 1 slot, less than the DIFS of 2:
// the answer is over before the station's DIFS count reaches 0, so it
// counts a failure although the receiver completed the exchange.
TEST(ShortAnswerTest, StationCountsAFailureForAFrameTheReceiverCompleted) {
  Timeline run({"slot=5e-4", "difs=9e-4", "seed=1", "nn=1"}, {1});
  ASSERT_EQ(params.slots_response, 1);
  run.Play(8);
  EXPECT_EQ(run.Picture(),
            "receiver  ..DDDAA.\n"
            "station 0 dbTttwwC\n");
  EXPECT_EQ(run.net->receiver.frame_count, 1);
  EXPECT_EQ(run.Node(0).collisions, 1);
}

// Every attempt thus fails, and the failures climb the stages until the
// retry limit drops the frame.
TEST(ShortAnswerTest, FailuresRaiseTheStageUntilTheRetryLimitDropsTheFrame) {
  struct Case {
    const char* retry_limit;
    const char* stage_max;
    std::vector<std::pair<int32_t, int32_t>> stage_retries;  // after failures 1, 2, ...
  };
  const Case cases[] = {
      {"2", "6", {{1, 1}, {2, 2}, {0, 0}, {1, 1}}},
      {"0", "2", {{1, 1}, {2, 2}, {2, 3}, {2, 4}}},
      {"1", "1", {{1, 1}, {0, 0}, {1, 1}, {0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("retry_limit=") + c.retry_limit + " stage_max=" + c.stage_max);
    Timeline run({"slot=5e-4", "difs=9e-4", "seed=1", "nn=1", "cw_min=1",
                  std::string("retry_limit=") + c.retry_limit,
                  std::string("stage_max=") + c.stage_max});
    for (size_t k = 0; k < c.stage_retries.size(); ++k) {
      ASSERT_TRUE(
          run.PlayUntil([&] { return run.Node(0).collisions == static_cast<int32_t>(k + 1); }));
      EXPECT_EQ(run.Node(0).stage, c.stage_retries[k].first);
      EXPECT_EQ(run.Node(0).retries, c.stage_retries[k].second);
      // Drawn from the window of the new stage: 1..2^stage.
      EXPECT_GE(run.Node(0).backoff, 1);
      EXPECT_LE(run.Node(0).backoff, 1 << run.Node(0).stage);
    }
    EXPECT_EQ(run.Node(0).successes, 0);
    EXPECT_EQ(run.net->receiver.frame_count, 4);
    EXPECT_EQ(run.net->receiver.collision_count, 0);
  }
}

// --- Hidden stations ------------------------------------------------------------------

// Station 1 does not hear station 0 and counts its backoff through 0's
// frame: the reception turns into a collision that lasts until 1's frame
// ends too. Both fail when their DIFS after the frame passes unanswered.
TEST(HiddenStationTest, OverlappingFramesMakeOneLongCollision) {
  Timeline run(Tiny({"topology=0,1", "cw_min=1", "stage_max=0", "offset_cw=5"}), {1, 3});
  run.Play(10);
  EXPECT_EQ(run.Picture(),
            "receiver  ..DD211...\n"
            "station 0 dbTttwwCbb\n"
            "station 1 dbbbTttwwC\n");
  EXPECT_EQ(run.net->receiver.collision_count, 1);
  EXPECT_EQ(run.net->receiver.collision_slots, 5);
  EXPECT_EQ(run.net->receiver.frame_count, 0);
  // Its 3 backoff slots ran through 0's frame uninterrupted; the slot of
  // its failure is the first of its next backoff.
  EXPECT_EQ(run.Node(1).slots_backoff, 3 + 1);
}

// --- No-ACK access ----------------------------------------------------------------------

// Option L forces no-ACK access: no DIFS and no answer. The first backoff
// slot is the first slot of the run; the receiver counts a frame in its
// last slot, the station in the slot after it, whose activity is already a
// backoff slot of its next frame.
TEST(NoAckTest, LoneStationNeedsNoDifsAndNoAnswer) {
  Configure({"L=3", "nn=1", "cw_min=1", "stage_max=0", "offset_cw=2", "frames=2", "debug=3"});
  VantNetwork network;
  Capture err(stderr);
  network.Flow();
  EXPECT_EQ(err.Finish(), ".DDD..DDD\n");
  EXPECT_EQ(network.receiver.frame_count, 2);
  // The station judges the last frame only in the slot the limit no longer
  // runs.
  EXPECT_EQ(network.nodes[0].successes, 1);
  EXPECT_EQ(network.nodes[0].slots_tx, 6);

  Timeline run({"L=3", "nn=1", "cw_min=1", "stage_max=0", "offset_cw=2"});
  run.Play(9);
  EXPECT_EQ(run.Picture(),
            "receiver  .DDD..DDD\n"
            "station 0 bTttSbTtt\n");
}

// Two hidden stations: a transmission that another overlaps in any of its
// slots fails, also when the overlap is its last slot only.
TEST(NoAckTest, OverlapInAnySlotFailsBothTransmissions) {
  struct Case {
    int32_t later_backoff;
    const char* picture;
  };
  const Case cases[] = {
      {2,
       "receiver  D221....\n"
       "station 0 TtxCbbbb\n"
       "station 1 bTxxCbbb\n"},
      {3,
       "receiver  DD211...\n"
       "station 0 TttCbbbb\n"
       "station 1 bbTxxCbb\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.later_backoff);
    Timeline run({"L=3", "topology=0,1", "cw_min=1", "stage_max=0", "offset_cw=9"},
                 {1, c.later_backoff});
    run.Play(8);
    EXPECT_EQ(run.Picture(), c.picture);
    EXPECT_EQ(run.Node(0).successes + run.Node(1).successes, 0);
  }
}

}  // namespace
