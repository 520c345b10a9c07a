// Traffic below saturation (docs/traffic.md): scripted slot timelines of a
// station with a queue, played through the reference loop, and the
// conservation of frames over whole runs.
//
// Timings as in ScenarioTest.cpp: slots of 0.5 ms, a default frame of
// L = 3 slots, a DIFS of 2 slots, SIFS plus ACK of 3; `cw_min=1`,
// `stage_max=0` and `offset_cw=2` make every backoff 2. The loaded
// stations get a load so small (1e-6 frames/s) that their own source adds
// nothing within the scenario; the frames are scheduled into chosen slots.
//
// Each station's line says what it did in the slot: "i" idle, "a" waiting
// for a DIFS after an arrival, "d" a DIFS slot, "b" a backoff slot, "T"
// the first slot of a transmission, "t" a further one, "w" waiting for
// the answer, "S" or "C" the slot in which it counts a success or a
// failure. The receiver's line is its trace.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/engines/EngineChoice.h"
#include "core/medium/Globals.h"
#include "core/medium/VantNetwork.h"
#include "tests/Capture.h"
#include "tests/TestSupport.h"
#include "tests/core/Timeline.h"

namespace {

using vant_test::Capture;
using vant_test::Configure;
using vant_test::RunBinary;
using vant_test::RunResult;
using vant_test::Timeline;

// The timings above with `args` (the first argument of a name wins).
std::vector<std::string> Tiny(std::vector<std::string> args) {
  for (const char* arg :
       {"slot=5e-4", "difs=9e-4", "sifs=1e-3", "cw_min=1", "stage_max=0", "offset_cw=2"}) {
    args.push_back(arg);
  }
  return args;
}

// A lone idle station has seen the medium idle for a DIFS (slot 0, and the
// sensing before the run, as a saturated station's first DIFS): its frame,
// arriving in slot 4, goes out at once in slot 5. After the success it
// counts its post-backoff down (a DIFS, 2 backoff slots) and, its queue
// empty, goes idle without transmitting.
TEST(TrafficTest, ArrivalAfterAnIdleDifsGoesOutAtOnceAndPostBackoffEndsIdle) {
  Timeline run(Tiny({"nn=1", "load=1e-6"}));
  run.ArriveIn(0, 4);
  run.Play(20);
  EXPECT_EQ(run.Picture(),
            "receiver  .....DDDAAAA........\n"
            "station 0 iiiiiTttwwwSdbbiiiii\n");
  EXPECT_EQ(run.net->nodes[0].backoff, 0);
  EXPECT_EQ(run.net->nodes[0].queue->delivered(), 1);
}

// Station 1 (saturated, backoff 1) is on the air when station 0's frame
// arrives (slot 3): station 0 waits through the frame and the answer for
// the medium to be idle for a DIFS (slots 8 and 9, the slot in which the
// receiver counts the frame being idle), then draws a backoff from stage 0
// (2) and counts it down from the slot that ends the DIFS, exactly as
// station 1 does after its success: the two collide, fail a DIFS after
// their frames and count their next backoff down at once.
TEST(TrafficTest, ArrivalWhileTheMediumIsBusyWaitsADifsThenABackoff) {
  Timeline run(Tiny({"nn=2", "loads=0:1e-6"}), {0, 1});
  run.ArriveIn(0, 3);
  run.Play(24);
  EXPECT_EQ(run.Picture(),
            "receiver  ..DDDAAAA...222....222..\n"
            "station 0 iiiiaaaaaabbTttwwCbTttww\n"
            "station 1 dbTttwwwSdbbTttwwCbTttww\n");
}

// A frame that arrives during the post-backoff is sent when the countdown
// ends, with no DIFS of its own; the one after it, queued behind it, is
// sent after the next post-backoff. Service times count from the head of
// the queue: the first frame's from the slot after its arrival.
TEST(TrafficTest, FramesArrivingDuringThePostBackoffGoOutWhenItEnds) {
  Configure({"stats=delay_slots"});
  Timeline run(Tiny({"nn=1", "load=1e-6"}));
  run.net->service_log.Enable();
  for (int32_t slot : {0, 9, 10}) run.ArriveIn(0, slot);
  run.Play(38);
  EXPECT_EQ(run.Picture(),
            "receiver  .DDDAAAA...DDDAAAA...DDDAAAA..........\n"
            "station 0 iTttwwwSdbbTttwwwSdbbTttwwwSdbbiiiiiii\n");
  const FrameQueue& queue = *run.net->nodes[0].queue;
  EXPECT_EQ(queue.offered(), 3);
  EXPECT_EQ(queue.delivered(), 3);
  EXPECT_EQ(run.net->service_log.frames(), 3);
  // Slots 1..7; 10..17, from the slot after the arrival at the empty
  // queue; 18..27, from the slot after the previous frame's success.
  EXPECT_DOUBLE_EQ(run.net->service_log.MeanSlots(), (7 + 8 + 10) / 3.0);
}

// With no-ACK access the DIFS is the one idle slot before. A lone
// station's frame, arriving on an idle medium, goes out at once; then its
// post-backoff ends idle. Station 0's frame below arrives while station 1
// transmits: it waits for an idle slot (slot 3), draws 2 and counts down,
// frozen through station 1's next frame.
TEST(TrafficTest, NoAckArrivalsWaitForOneIdleSlot) {
  Timeline lone(Tiny({"nn=1", "load=1e-6", "no_difs=1"}));
  lone.ArriveIn(0, 2);
  lone.Play(10);
  EXPECT_EQ(lone.Picture(),
            "receiver  ...DDD....\n"
            "station 0 iiiTttSbii\n");
  Timeline run(Tiny({"nn=2", "loads=0:1e-6", "no_difs=1"}), {0, 1});
  run.ArriveIn(0, 2);
  run.Play(12);
  EXPECT_EQ(run.Picture(),
            "receiver  DDD..DDD.DDD\n"
            "station 0 iiiabbbbbTtt\n"
            "station 1 TttSbTttSbbb\n");
}

// A queue of one frame holds the frame in service only: every arrival
// while it is served is lost, and counted.
TEST(TrafficTest, FullQueueLosesAndCountsTheArrivals) {
  Timeline run(Tiny({"nn=1", "load=1e-6", "queue=1"}));
  // The frame of slot 0 is delivered in slot 7; the one of slot 6, taken at
  // the start of slot 7, still finds it queued; the one of slot 7 does not.
  for (int32_t slot : {0, 2, 3, 6, 7}) run.ArriveIn(0, slot);
  run.Play(20);
  EXPECT_EQ(run.Picture(),
            "receiver  .DDDAAAA...DDDAAAA..\n"
            "station 0 iTttwwwSdbbTttwwwSdb\n");
  const FrameQueue& queue = *run.net->nodes[0].queue;
  EXPECT_EQ(queue.offered(), 5);
  EXPECT_EQ(queue.lost(), 3);
  EXPECT_EQ(queue.delivered(), 2);
  EXPECT_TRUE(queue.Empty());
}

// Under RTS/CTS the success is decided at the CTS and the rest of the
// exchange (data frame and final ACK) goes on the clock at once. A lone
// station's frames, at a load this light each arriving at an empty queue
// on an idle medium, are served exactly as long as the whole exchange
// (RTS, CTS, the slot that decides it, and that rest) and leave within a
// slot more. In both loops.
TEST(TrafficTest, RtsCtsFramesServeAndLeaveWithTheRestOfTheirExchange) {
  for (const char* ffwd : {"ffwd=0", "ffwd=1"}) {
    SCOPED_TRACE(ffwd);
    Configure({"nn=1", "load=1", "basic=0", "time=30", "seed=3", ffwd});
    VantNetwork net;
    net.service_log.Enable();
    Simulate(net);
    const FrameQueue& queue = *net.nodes[0].queue;
    ASSERT_GT(queue.delivered(), 10);
    const int32_t exchange = params.L + params.slots_response + 1 + params.slots_tail;
    EXPECT_EQ(net.service_log.Quantile(1e-9), exchange);
    EXPECT_EQ(net.service_log.Quantile(1.0), exchange);
    // An arrival waits for the slot after its own: up to one slot more.
    const double sojourn = queue.sojourn_sum() / static_cast<double>(queue.delivered());
    EXPECT_GT(sojourn, exchange * params.slot);
    EXPECT_LT(sojourn, (exchange + 1) * params.slot);
  }
}

// A frame that arrives at an empty queue during the rest of another
// station's RTS/CTS exchange, which the clock passes in one step, is at the
// head from the slot after the one it arrived in, as if those slots were
// played. With a queue of one frame every frame arrives at an empty queue,
// so its sojourn exceeds its service by less than a slot.
TEST(TrafficTest, RtsCtsServiceStartsInTheSlotAfterTheArrivalDuringAnExchange) {
  for (const char* ffwd : {"ffwd=0", "ffwd=1"}) {
    SCOPED_TRACE(ffwd);
    Configure({"nn=3", "load=150", "queue=1", "basic=0", "time=2", "seed=5", ffwd});
    VantNetwork net;
    net.service_log.Enable();
    Simulate(net);
    double sojourns = 0.0;
    int64_t frames = 0;
    for (const VantNode& node : net.nodes) {
      sojourns += node.queue->sojourn_sum();
      frames += node.queue->delivered();
    }
    ASSERT_GT(frames, 100);
    const double wait = sojourns / frames - net.service_log.MeanSlots() * params.slot;
    EXPECT_GE(wait, 0.0);
    EXPECT_LT(wait, params.slot);
  }
}

// A frame that arrives at its own station during the rest of that
// station's RTS/CTS exchange still finds the frame on the air queued: with
// a queue of one frame it is lost, with more it waits behind it. So no slot
// of the station's run belongs to two services, however heavy the load.
TEST(TrafficTest, RtsCtsArrivalsDuringTheOwnExchangeQueueBehindIt) {
  for (const char* queue : {"queue=1", "queue=3"}) {
    for (const char* ffwd : {"ffwd=0", "ffwd=1"}) {
      SCOPED_TRACE(std::string(queue) + " " + ffwd);
      Configure({"nn=1", "load=3000", "basic=0", "time=1", "seed=2", queue, ffwd});
      VantNetwork net;
      net.service_log.Enable();
      net.traffic.KeepSojourns();
      Simulate(net);
      const FrameQueue& frames = *net.nodes[0].queue;
      ASSERT_GT(frames.delivered(), 100);
      EXPECT_GT(frames.lost(), 0);
      EXPECT_LE(net.service_log.MeanSlots() * frames.delivered(), net.clock.steps());
    }
  }
}

// The rest of an RTS/CTS exchange, scripted: station 0's frame (arriving
// in slot 4) is sent as an RTS in slots 5 to 7 and succeeds at the CTS in
// slot 11; the clock then passes the rest, slots 12 to 16, at once and
// plays slot 17 next. A frame arriving at station 0 in slot 13 finds the
// frame of the exchange still queued: lost with a queue of one, queued
// behind it with more. One arriving at station 1's empty queue in slot 14
// is taken at the start of slot 17 and has been at the head since slot 15.
TEST(TrafficTest, RtsCtsRestOfAnExchangeTellsEveryQueueOfItsArrivals) {
  struct Case {
    const char* queue;
    int64_t lost;
    int32_t queued;
  };
  for (const Case& c : {Case{"queue=1", 1, 0}, Case{"queue=3", 0, 1}}) {
    SCOPED_TRACE(c.queue);
    Timeline run(Tiny({"nn=2", "load=1e-6", "basic=0", c.queue}));
    ASSERT_EQ(params.slots_tail, 5);
    run.ArriveIn(0, 4);
    run.Node(1).queue->Schedule(14.5 * params.slot);
    run.Play(6);  // slots 0 to 5: station 0 has taken its frame
    run.Node(0).queue->Schedule(13.5 * params.slot);
    run.Play(7);  // slots 6 to 11, then 17
    EXPECT_EQ(run.Picture(),
              "receiver  .....DDDAAAA.\n"
              "station 0 iiiiiTttwwwSd\n"
              "station 1 iiiiiiiiiiiia\n");
    EXPECT_EQ(run.net->clock.steps(), 18);
    const FrameQueue& own = *run.Node(0).queue;
    EXPECT_EQ(own.delivered(), 1);
    EXPECT_EQ(own.lost(), c.lost);
    EXPECT_EQ(own.frames(), c.queued);
    EXPECT_EQ(run.Node(0).service_start, 17);  // after the rest of the exchange
    EXPECT_EQ(run.Node(1).queue->frames(), 1);
    EXPECT_EQ(run.Node(1).queue->HeadArrival(), 14.5 * params.slot);
    EXPECT_EQ(run.Node(1).service_start, 15);
  }
}

// No-ACK access under RTS/CTS: the receiver counts station 0's frame
// (arriving in slot 2, sent in slots 3 to 5) in its last slot and the
// clock passes the rest of the exchange, slots 6 to 10, at once; the
// station decides in slot 11, the first slot after it. The rest counts
// once: the frame's service is slots 3 to 11, its sojourn ends with slot
// 11. A frame arriving in slot 13, after the post-backoff (slots 11 and
// 12), is not taken before it arrives: the station goes idle in slot 13
// and sends it in slot 14.
TEST(TrafficTest, NoAckRtsCtsFrameEndsWithTheRestOnceAndTakesNoLaterArrival) {
  Configure({"stats=delay_slots"});
  Timeline run(Tiny({"nn=1", "load=1e-6", "no_difs=1", "basic=0"}));
  ASSERT_EQ(params.slots_tail, 5);
  run.net->service_log.Enable();
  run.ArriveIn(0, 2);
  run.Play(4);
  run.Node(0).queue->Schedule(13.5 * params.slot);
  run.Play(6);  // slots 4 and 5, then 11 to 14
  EXPECT_EQ(run.Picture(),
            "receiver  ...DDD...D\n"
            "station 0 iiiTttSbiT\n");
  const FrameQueue& queue = *run.Node(0).queue;
  EXPECT_EQ(queue.delivered(), 1);
  EXPECT_DOUBLE_EQ(run.net->service_log.MeanSlots(), 9);
  EXPECT_DOUBLE_EQ(queue.sojourn_sum(), 9.5 * params.slot);
}

// Whole runs, every access mode, both arrival kinds, small and large
// queues, loads below and above saturation, drops, per-station loads,
// fading and a topology: the frames delivered are the frames offered less
// those lost, dropped and still queued at the end; and the fast slot loop,
// which skips quiet slots up to the next arrival, leaves every station,
// queue and counter as the reference loop does.
TEST(TrafficTest, DeliveredFramesAreOfferedLessLostDroppedAndQueued) {
  const char* const cases[] = {
      "nn=5 load=50",
      "nn=5 load=2000 arrivals=1",
      "nn=10 load=300 queue=2 retry_limit=1",
      "nn=3 load=100 basic=0",
      "nn=4 load=500 L=20",
      "nn=6 load=100 loads=0:5000,3-4:1 rssi_typ=2 rssi_avg=-80",
      "nn=4 load=1000 topology=0:1,1:2,2:3 queue=3",
      "nn=20 load=3 arrivals=1 offset_cw=0",
      // Loaded and saturated stations: `frames` counts both kinds.
      "nn=2 loads=0:200 steps=3000",
      "nn=4 loads=1-2:400 no_difs=1 basic=0",
  };
  for (const char* args : cases) {
    SCOPED_TRACE(args);
    std::vector<std::unique_ptr<VantNetwork>> runs;
    for (const char* ffwd : {"ffwd=0", "ffwd=1"}) {
      std::vector<std::string> all = {"time=0.5", "seed=7", ffwd};
      std::istringstream words(args);
      for (std::string word; words >> word;) all.push_back(word);
      Configure(all);
      runs.emplace_back(new VantNetwork());
      runs.back()->service_log.Enable();
      runs.back()->traffic.KeepSojourns();
      Simulate(*runs.back());
    }
    // Delivered by the loaded stations: their queues' count.
    const VantNetwork& network = *runs[0];
    const VantNetwork& fast = *runs[1];
    EXPECT_EQ(fast.clock.steps(), network.clock.steps());
    EXPECT_EQ(fast.clock.time(), network.clock.time());
    EXPECT_EQ(fast.busy_slots, network.busy_slots);
    int64_t offered = 0, lost = 0, queued = 0, drops = 0, delivered = 0, saturated = 0;
    for (size_t k = 0; k < network.nodes.size(); ++k) {
      const VantNode& node = network.nodes[k];
      const VantNode& twin = fast.nodes[k];
      EXPECT_EQ(twin.successes, node.successes);
      EXPECT_EQ(twin.collisions, node.collisions);
      EXPECT_EQ(twin.slots_backoff, node.slots_backoff);
      EXPECT_EQ(twin.difs_left, node.difs_left);
      EXPECT_EQ(twin.service_start, node.service_start);
      if (node.queue == nullptr) {
        saturated += node.successes;
        continue;
      }
      EXPECT_EQ(twin.queue->offered(), node.queue->offered());
      EXPECT_EQ(twin.queue->sojourn_sum(), node.queue->sojourn_sum());
      EXPECT_EQ(twin.queue->empty_time(), node.queue->empty_time());
      drops += node.drops;
      offered += node.queue->offered();
      lost += node.queue->lost();
      queued += node.queue->frames();
      delivered += node.queue->delivered();
    }
    EXPECT_GT(offered, 0);
    EXPECT_EQ(delivered, offered - lost - drops - queued);
    EXPECT_EQ(offered, network.traffic.Offered());
    // The receiver's frames are the loaded stations' deliveries and the
    // saturated ones' (each with its service time): `frames` equals the
    // loaded stations' only when no station is saturated.
    EXPECT_EQ(network.service_log.frames(), network.receiver.frame_count);
    EXPECT_EQ(network.traffic.sojourns().frames(), delivered);
    EXPECT_EQ(delivered == network.receiver.frame_count, saturated == 0);
  }
}

// No-ACK access decides a frame in the slot after the one in which the
// receiver counts it: a run that stops between the two (always, with a
// `frames` limit) still gives that frame its service time and, with a
// load, its sojourn. Every frame the receiver counts has both, in both
// loops, saturated or loaded, in basic access and under RTS/CTS.
TEST(TrafficTest, NoAckRunsGiveEveryCountedFrameItsServiceAndSojourn) {
  const char* const cases[] = {
      "nn=1 frames=1 L=8 load=100",
      "nn=2 time=0.01 L=8",
      "nn=5 frames=40 no_difs=1 load=300",
      "nn=3 frames=25 no_difs=1 basic=0 load=100 loads=1:0",
  };
  for (const char* args : cases) {
    for (const char* ffwd : {"ffwd=0", "ffwd=1"}) {
      SCOPED_TRACE(std::string(args) + " " + ffwd);
      std::vector<std::string> all = {"seed=1", ffwd};
      std::istringstream words(args);
      for (std::string word; words >> word;) all.push_back(word);
      Configure(all);
      VantNetwork net;
      net.service_log.Enable();
      net.traffic.KeepSojourns();
      Simulate(net);
      ASSERT_GT(net.receiver.frame_count, 0);
      EXPECT_EQ(net.service_log.frames(), net.receiver.frame_count);
      int64_t loaded = 0;
      for (const VantNode& node : net.nodes) {
        if (node.queue != nullptr) loaded += node.queue->delivered();
      }
      EXPECT_EQ(net.traffic.sojourns().frames(), loaded);
    }
  }
  // The lone frame of the first case: its 8 slots and the slot after, in
  // which its station would decide it.
  Configure({"nn=1", "frames=1", "L=8", "load=100", "seed=1"});
  VantNetwork net;
  net.service_log.Enable();
  Simulate(net);
  EXPECT_DOUBLE_EQ(net.service_log.MeanSlots(), 9);
}

// Beyond saturation the queues grow: at the end they hold many frames per
// station, the oldest arrived near the start, and most of the offered
// frames were not carried. Within the stations' capacity the queues stay
// short, however long the run, and nothing warns. `queued` and
// `queued_age` are what the queues hold at the end.
TEST(TrafficTest, QueuesThatGrewSayTheStationsWereBeyondSaturation) {
  struct Case {
    const char* args;
    bool grew;
  };
  const Case cases[] = {
      {"nn=10 load=20 time=5", false},
      {"nn=10 load=20 time=5 loads=0:0,1:0", false},  // saturated stations aside
      {"nn=10 load=200 time=1", true},
      {"nn=4 load=3000 queue=3 time=1", false},   // a tiny queue cannot grow
      {"nn=10 load=2000 queue=20 time=1", true},  // full queues that lose
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    std::vector<std::string> all = {"seed=4"};
    std::istringstream words(c.args);
    for (std::string word; words >> word;) all.push_back(word);
    Configure(all);
    VantNetwork net;
    Simulate(net);
    EXPECT_EQ(net.traffic.Grew(), c.grew);
    int64_t queued = 0;
    double oldest = net.clock.time();
    for (const VantNode& node : net.nodes) {
      if (node.queue == nullptr || node.queue->Empty()) continue;
      queued += node.queue->frames();
      oldest = std::min(oldest, node.queue->HeadArrival());
    }
    EXPECT_EQ(net.traffic.Queued(), queued);
    EXPECT_EQ(net.traffic.QueuedAge(net.clock.time()), net.clock.time() - oldest);
    if (c.grew) {
      EXPECT_GT(net.traffic.QueuedAge(net.clock.time()), 0.5 * net.clock.time());
    }
  }
}

// The warning is one line, after the run; with `strict=1` it is an error
// with exit code 2 and nothing on standard output. A run within capacity
// prints no warning.
TEST(TrafficTest, RunBeyondSaturationWarnsOnceAndStrictRefusesIt) {
  const RunResult beyond = RunBinary("nn=10 load=200 time=1 seed=4 stats=queued");
  EXPECT_EQ(beyond.exit_code, 0);
  EXPECT_EQ(beyond.err.find("Warning: the stations were beyond saturation"),
            beyond.err.find("Warning:"));
  EXPECT_NE(beyond.err.find("sojourn and delay cover the delivered frames only"),
            std::string::npos);
  EXPECT_EQ(beyond.err.find("Warning:", beyond.err.find("Warning:") + 1), std::string::npos);
  const RunResult strict = RunBinary("nn=10 load=200 time=1 seed=4 strict=1");
  EXPECT_EQ(strict.exit_code, 2);
  EXPECT_EQ(strict.out, "");
  EXPECT_NE(strict.err.find("Error: the stations were beyond saturation"), std::string::npos);
  const RunResult within = RunBinary("nn=10 load=20 time=1 seed=4 strict=1");
  EXPECT_EQ(within.exit_code, 0);
  EXPECT_EQ(within.err.find("Warning"), std::string::npos);
}

}  // namespace
