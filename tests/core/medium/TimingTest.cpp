// The medium's timing rules (docs/timing.md): exact durations, the ACK
// timeout and the control frames' rates, each on its own scripted network
// with the tiny timings of tests/core/ScenarioTest.cpp (slots of 0.5 ms, a
// data frame of 3 slots, 1436 us; SIFS + ACK 3 slots, 1044 us; a DIFS of 2
// slots, 900 us), and the run without them unchanged.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/engines/EngineChoice.h"
#include "core/medium/Globals.h"
#include "core/medium/VantNetwork.h"
#include "tests/TestSupport.h"
#include "tests/core/Timeline.h"

namespace {

using vant_test::Configure;
using vant_test::Timeline;

std::vector<std::string> Tiny(std::vector<std::string> more) {
  std::vector<std::string> args = {"slot=5e-4", "difs=9e-4", "sifs=1e-3"};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// The clock's time at the start of every slot in which station `k` begins
// a transmission, over `slots` slots.
std::vector<double> FrameStarts(Timeline& run, int k, int32_t slots) {
  std::vector<double> starts;
  for (int32_t s = 0; s < slots; ++s) {
    const double before = run.net->clock.time();
    run.Play(1);
    if (run.Node(k).IsStartingTransmitting()) starts.push_back(before);
  }
  return starts;
}

// --- timing=exact -----------------------------------------------------------

// A lone station's frames: the slots are those of the slotted run, but from
// one frame's start to the next the clock adds the exact frame, SIFS and
// ACK and DIFS, and then whole slots of backoff (offset_cw=2: 2 slots).
TEST(ExactTimingTest, ABusyPeriodLastsItsExactLengthAndTheGridRestartsAfterItsDifs) {
  const double frame = 1436e-6, answer = 1e-3 + 44e-6, difs = 900e-6, slot = 5e-4;
  for (const char* timing : {"slots", "exact"}) {
    SCOPED_TRACE(timing);
    Timeline run(
        Tiny({"nn=1", "cw_min=1", "stage_max=0", "offset_cw=2", std::string("timing=") + timing}),
        {1});
    const std::vector<double> starts = FrameStarts(run, 0, 40);
    ASSERT_GE(starts.size(), 3u);
    // The same slots either way: the answer, its decision slot (the DIFS's
    // first), the DIFS's second and 2 backoff slots.
    EXPECT_EQ(run.receiver.substr(0, 16), "..DDDAAAA...DDDA");
    const double cycle =
        std::string(timing) == "exact" ? frame + answer + difs + 2 * slot : (3 + 3 + 2 + 2) * slot;
    EXPECT_NEAR(starts[1] - starts[0], cycle, 1e-12);
    EXPECT_NEAR(starts[2] - starts[1], cycle, 1e-12);
  }
}

// A collision lasts the frame and a DIFS (or an EIFS); the colliders' next
// frames start on the grid that its end restarts. Under RTS/CTS the contended
// frame is the RTS alone (52 us at 6 Mbit/s: 1 slot) and a success adds
// SIFS, data frame, SIFS and ACK at their exact length.
TEST(ExactTimingTest, CollisionsAndTheRestOfAnExchangeTakeTheirExactLength) {
  // Seed 4: after the collision station 1 draws 1 and sends alone; with
  // eifs=2 the grid restarts at the end of an EIFS (1.944 ms) instead.
  for (const char* eifs : {"eifs=0", "eifs=2"}) {
    SCOPED_TRACE(eifs);
    Timeline run(Tiny({"nn=2", "cw_min=1", "offset_cw=1", "seed=4", "timing=exact", eifs}), {2, 2});
    const bool after_eifs = std::string(eifs) == "eifs=2";
    const std::vector<double> starts = FrameStarts(run, 1, after_eifs ? 14 : 12);
    EXPECT_EQ(run.receiver, after_eifs ? "...222.....DDD" : "...222...DDD");
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_NEAR(starts[1] - starts[0], 1436e-6 + (after_eifs ? 1944e-6 : 900e-6) + 5e-4, 1e-12);
  }
  {
    Timeline run(
        Tiny({"nn=1", "basic=0", "timing=exact", "cw_min=1", "stage_max=0", "offset_cw=2"}), {1});
    ASSERT_EQ(params.L, 1);
    const double rts = 52e-6, cts = 1e-3 + 44e-6, tail = 1e-3 + 1436e-6 + 1e-3 + 44e-6;
    const std::vector<double> starts = FrameStarts(run, 0, 40);
    ASSERT_GE(starts.size(), 2u);
    EXPECT_NEAR(starts[1] - starts[0], rts + cts + tail + 900e-6 + 2 * 5e-4, 1e-12);
  }
}
}  // namespace

namespace {

// --- ack_timeout=1 -----------------------------------------------------------

// Stations 0 and 1 collide; station 2, counting down meanwhile, freezes.
// Without the timeout the colliders find no answer within the DIFS and
// resume with station 2 (station 0 draws 1 and sends first). With it (SIFS
// + slot + 20 us = 1.52 ms: 4 slots) they wait out the timeout, count the
// failure, then wait a DIFS: station 2 resumes after the DIFS as before
// and sends alone.
TEST(AckTimeoutTest, ColliderWaitsItsTimeoutThenADifsWhileTheOthersResume) {
  struct Case {
    const char* timeout;
    const char* picture;
  };
  const Case cases[] = {
      {"ack_timeout=0",
       "receiver  ...222...DDDAAAA\n"
       "station 0 dbbTttwwCTttwwwS\n"
       "station 1 dbbTttwwCbdddddd\n"
       "station 2 dbbbddddbbdddddd\n"},
      {"ack_timeout=1",
       "receiver  ...222....DDDAAAA\n"
       "station 0 dbbTttwwwwCdddddd\n"
       "station 1 dbbTttwwwwCdddddd\n"
       "station 2 dbbbddddbbTttwwwS\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.timeout);
    Timeline run(Tiny({"nn=3", "cw_min=1", "offset_cw=1", "seed=4", c.timeout}), {2, 2, 4});
    if (std::string(c.timeout) == "ack_timeout=1") {
      ASSERT_EQ(params.slots_ack_timeout, 4);
    }
    run.Play(static_cast<int32_t>(std::string(c.picture).find('\n')) - 10);
    // Without the timeout the colliders count the failure in slot 8 and
    // count their backoff from there, with station 2; with it they count it
    // in slot 10, 4 slots after their frame, and a DIFS follows.
    EXPECT_EQ(run.Picture(), c.picture);
    EXPECT_EQ(run.net->receiver.collision_count, 1);
  }
}

}  // namespace

namespace {

using vant_test::RunBinary;

// --- control_rate ------------------------------------------------------------

// The RTS at the rate the rule names, the CTS at the highest basic rate (6,
// 12, 24 Mbit/s) not above the RTS's, the ACK at the highest not above the
// data rate; frame times of 802.11a (preamble 20 us, 4 us symbols). Without
// the option the rates of ct_ack_rate stay.
TEST(ControlRateTest, RtsCtsAndAckTakeTheRatesOfTheBasicRateSet) {
  struct Case {
    std::vector<std::string> args;
    double rts_us, cts_us, ack_us;
  };
  const std::vector<Case> cases = {
      {{"B=54000000", "control_rate=6000000"}, 52, 44, 28},  // the ns-3 peer's
      {{"B=54000000", "control_rate=basic"}, 28, 28, 28},
      {{"B=54000000", "control_rate=data"}, 24, 28, 28},
      {{"B=9000000", "control_rate=data"}, 44, 44, 44},
      {{"B=36000000", "control_rate=12000000"}, 36, 32, 28},
      {{"B=54000000"}, 28, 28, 28},  // as before: everything at 24 Mbit/s
      {{"B=54000000", "ct_ack_rate=1"}, 28, 44, 44},
      {{"B=54000000", "ct_ack_rate=1", "control_rate=6000000"}, 52, 44, 28},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    std::vector<std::string> args = c.args;
    args.push_back("basic=0");
    Configure(args);
    EXPECT_NEAR(params.time_rts, c.rts_us * 1e-6, 1e-12);
    EXPECT_NEAR(params.time_response, c.cts_us * 1e-6, 1e-12);
    EXPECT_NEAR(params.time_final_ack, c.ack_us * 1e-6, 1e-12);
  }
}

// The peer's exchange at 54 Mbit/s with RTS and CTS at 6 Mbit/s and a frame
// of 1534 bytes: 454 us from the RTS to the end of the DIFS, exactly.
TEST(ControlRateTest, ExactExchangeOfThePeerLasts454Microseconds) {
  Configure(
      {"B=54000000", "DATA=12000", "APP=0", "basic=0", "control_rate=6000000", "timing=exact"});
  const double exchange =
      params.time_contended + (params.sifs + params.time_response) + params.time_tail + params.difs;
  EXPECT_NEAR(exchange, 454e-6, 1e-12);
  EXPECT_EQ(params.L, 6);  // the RTS alone: 52 us
}

// Values outside the rules are refused with one error line (exit code 2).
TEST(ControlRateTest, UnknownRulesAreRefused) {
  for (const char* arg : {"control_rate=7000000", "control_rate=fast",
                          "control_rate=", "timing=exactly", "control_rate=-6000000"}) {
    SCOPED_TRACE(arg);
    const auto run = RunBinary(std::string(arg) + " time=0.001");
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.err.rfind("Error: option '", 0), 0u) << run.err;
    EXPECT_EQ(run.out, "");
  }
}

}  // namespace

namespace {

// --- at_once=1 ---------------------------------------------------------------

// Frames that arrive at idle stations in slot 5, at the given fractions of
// the slot; both stations' DIFS is long over. On the grid both go out at
// the edge of slot 6 and collide. Off the grid the first goes at its
// arrival and the second, 0.5 slot (250 us) later, senses it, and sends
// after a DIFS and a stage-0 backoff (1 slot: cw_min=1); two arrivals 2 us
// apart, within the detection window (aCCATime, 4 us), still collide.
TEST(AtOnceTest, AnArrivalOffTheGridEscapesTheCollisionAtTheNextEdge) {
  struct Case {
    const char* at_once;
    double second;  // the second arrival, in slots
    const char* picture;
  };
  const Case cases[] = {
      {"at_once=0", 5.7,
       "receiver  ......222...\n"
       "station 0 iiiiiiTttwwC\n"
       "station 1 iiiiiiTttwwC\n"},
      {"at_once=1", 5.7,
       "receiver  ......DDDAAAA..DDDA\n"
       "station 0 iiiiiiTttwwwSdbiiii\n"
       "station 1 iiiiiiaaaaaaaabTttw\n"},
      {"at_once=1", 5.2 + 2e-6 / 5e-4,
       "receiver  ......222...\n"
       "station 0 iiiiiiTttwwC\n"
       "station 1 iiiiiiTttwwC\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.at_once) + " " + std::to_string(c.second));
    Timeline run(Tiny({"nn=2", "load=1", "cw_min=1", "offset_cw=1", c.at_once}));
    run.Play(5);
    run.Node(0).queue->Schedule(5.2 * params.slot);
    run.Node(1).queue->Schedule(c.second * params.slot);
    run.Play(static_cast<int32_t>(std::string(c.picture).find('\n')) - 10 - 5);
    EXPECT_EQ(run.Picture(), c.picture);
  }
}

// A saturated station whose countdown ends at the edge of slot 6 defers to
// a frame sent off the grid in slot 5, and sends after its busy period and
// a DIFS (slots 12 and 13), its backoff being over; on the grid the two
// collide, and again after drawing the same backoff.
TEST(AtOnceTest, AStationWhoseCountdownEndsAtTheEdgeDefersToAnEarlierStart) {
  for (const char* at_once : {"at_once=0", "at_once=1"}) {
    SCOPED_TRACE(at_once);
    Timeline run(Tiny({"nn=2", "loads=0:1", "cw_min=1", "offset_cw=1", at_once}), {0, 5});
    run.Play(5);
    run.Node(0).queue->Schedule(5.2 * params.slot);
    run.Play(14);
    EXPECT_EQ(run.Picture(), std::string(at_once) == "at_once=0"
                                 ? "receiver  ......222....222...\n"
                                   "station 0 iiiiiiTttwwCbTttwwC\n"
                                   "station 1 dbbbbbTttwwCbTttwwC\n"
                                 : "receiver  ......DDDAAAA.DDDAA\n"
                                   "station 0 iiiiiiTttwwwSdbdddd\n"
                                   "station 1 dbbbbbddddddddTttww\n");
  }
}

}  // namespace

namespace {

// --- eifs --------------------------------------------------------------------

// After the collision of stations 0 and 1 every station waits an EIFS with
// eifs=2 (SIFS + ACK at 6 Mbit/s + DIFS = 1.944 ms: 4 slots) where it would
// wait a DIFS (2 slots): the colliders find no answer within it and count
// their backoff from its end, as station 2 does.
TEST(EifsTest, AfterACollisionEveryStationWaitsAnEifs) {
  struct Case {
    const char* eifs;
    const char* picture;
  };
  const Case cases[] = {
      {"eifs=0",
       "receiver  ...222...DDDAAAA\n"
       "station 0 dbbTttwwCTttwwwS\n"
       "station 1 dbbTttwwCbdddddd\n"
       "station 2 dbbbddddbbdddddd\n"},
      {"eifs=2",
       "receiver  ...222.....DDDAAAA\n"
       "station 0 dbbTttwwwwCTttwwwS\n"
       "station 1 dbbTttwwwwCbdddddd\n"
       "station 2 dbbbddddddbbdddddd\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.eifs);
    Timeline run(Tiny({"nn=3", "cw_min=1", "offset_cw=1", "seed=4", c.eifs}), {2, 2, 4});
    ASSERT_EQ(params.slots_eifs, 4);
    run.Play(static_cast<int32_t>(std::string(c.picture).find('\n')) - 10);
    EXPECT_EQ(run.Picture(), c.picture);
  }
}

// eifs=1 is EIFS after a frame received in error: on the ideal channel no
// frame is (every collision fails in its first slot), so runs are those of
// eifs=0; with a topology or fading it is refused, not being built there.
TEST(EifsTest, AfterAFrameInErrorOnlyWhereFramesCanBeReceivedInError) {
  const std::string args = "seed=5 nn=10 time=0.2 debug=0 stats=S,Pc,steps";
  EXPECT_EQ(RunBinary(args + " eifs=1").out, RunBinary(args).out);
  for (const char* channel : {"topology=0:1,1:2", "rssi_typ=2 rssi_avg=-75"}) {
    const auto run = RunBinary(args + " eifs=1 " + channel);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.err.rfind("Error: option 'eifs' 1", 0), 0u) << run.err;
  }
}

}  // namespace

namespace {

// With exact durations a frame sent off the grid ends its exact length
// after its arrival: its slots are still those from the next edge (6, 7,
// 8), the last of them shorter by the 0.3 ms by which it began before the
// edge. (The run's first slot ends its first DIFS: 0.4 ms.)
TEST(AtOnceTest, WithExactDurationsAFrameSentOffTheGridEndsItsLengthAfterItsArrival) {
  for (const char* at_once : {"at_once=0", "at_once=1"}) {
    SCOPED_TRACE(at_once);
    Timeline run(Tiny({"nn=1", "load=1", "timing=exact", at_once}));
    run.Play(5);
    run.Node(0).queue->Schedule(2.6e-3);  // in slot 5, [2.4, 2.9) ms
    run.Play(4);
    EXPECT_EQ(run.receiver, "......DDD");
    const double start = std::string(at_once) == "at_once=1" ? 2.6e-3 : 2.9e-3;
    EXPECT_NEAR(run.net->clock.time(), start + 1436e-6, 1e-12);
  }
}

}  // namespace
