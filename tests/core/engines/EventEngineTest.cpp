// The event engine with loads: every run with a load under a topology or
// fading must end exactly as the reference loop (ffwd=0) ends it, queues
// included. Idle stations sleep until the slot that takes their next
// arrival, so the cases aim at that slot: arrivals scripted on either side
// of a slot's start, during the rest of an RTS/CTS exchange, during a
// post-backoff, and loads from light to far beyond saturation, unequal,
// periodic, with tiny queues and a warm-up. (The saturated runs are held
// to the reference in FastForwardTest.cpp.)

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/engines/EngineChoice.h"
#include "core/medium/Globals.h"
#include "core/medium/VantNetwork.h"
#include "tests/Capture.h"
#include "tests/TestSupport.h"

namespace {

using vant_test::Configure;

const char* const kHidden = "topology=0:1:2:3:4,5:6:7:8:9,4:5";
const char* const kStats =
    "stats=frames,collisions,drops,delay,delay_p99,offered,lost,queue_empty,sojourn,sojourn_std,"
    "sojourn_p99,queued,queued_age";

std::string Join(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& arg : args) text += arg + " ";
  return text;
}

uint64_t Bits(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// A scripted first arrival: station `station`'s source is moved to `time`
// before the run and goes on from there.
struct Scripted {
  int32_t station;
  double time;
};

// Everything a loaded run leaves behind: the report (the station rows with
// their queues' measures), the stations' and queues' counters, the times
// bit for bit, and the next draw of the backoff stream.
struct Outcome {
  std::string report;
  std::vector<int64_t> counts;
  uint32_t next_draw = 0;
  bool operator==(const Outcome& other) const {
    return report == other.report && counts == other.counts && next_draw == other.next_draw;
  }
};

// `start_steps` > 0 starts the slot counter there, so that the run meets
// its limit; the exit code is then the first count.
Outcome Play(std::vector<std::string> args, int ffwd, const std::vector<Scripted>& script = {},
             int32_t start_steps = 0) {
  args.insert(args.end(), {"debug=0", "pdf_nodes=1", kStats, "ffwd=" + std::to_string(ffwd)});
  Configure(args);
  VantNetwork network;
  EXPECT_EQ(ChooseEngine(network), ffwd == 0 ? Engine::kReferenceLoop : Engine::kEventEngine)
      << Join(args);
  for (const Scripted& s : script) network.nodes[s.station].queue->Schedule(s.time);
  int exit_code = 0;
  if (start_steps > 0) network.clock.StartAt(start_steps);
  try {
    vant_harness::Run(network);
  } catch (const vant_test::ProgramExit& exit) {
    exit_code = exit.code;
  }
  Outcome outcome;
  vant_test::Capture out(stdout);
  vant_harness::Report(network);
  outcome.report = out.Finish();
  std::vector<int64_t>& c = outcome.counts;
  c = {exit_code,
       network.clock.steps(),
       static_cast<int64_t>(Bits(network.clock.time())),
       network.receiver.frame_count,
       network.busy_slots,
       network.idle_run};
  for (const VantNode& node : network.nodes) {
    c.insert(c.end(), {node.successes, node.collisions, node.drops, node.slots_backoff,
                       node.slots_tx, node.backoff, node.difs_left, node.service_start,
                       node.state_flags, static_cast<int64_t>(Bits(node.rssi))});
    const FrameQueue* queue = node.queue;
    if (queue == nullptr) continue;
    c.insert(c.end(), {queue->frames(), queue->offered(), queue->lost(), queue->delivered(),
                       static_cast<int64_t>(Bits(queue->sojourn_sum())),
                       static_cast<int64_t>(Bits(queue->empty_time())),
                       static_cast<int64_t>(Bits(queue->NextArrival()))});
  }
  outcome.next_draw = Rand.Integer();
  return outcome;
}

void ExpectSameRun(const std::vector<std::string>& args, const std::vector<Scripted>& script = {},
                   int32_t start_steps = 0) {
  const Outcome reference = Play(args, 0, script, start_steps);
  const Outcome events = Play(args, 1, script, start_steps);
  EXPECT_EQ(reference.report, events.report) << Join(args);
  EXPECT_EQ(reference.counts, events.counts) << Join(args);
  EXPECT_EQ(reference.next_draw, events.next_draw) << Join(args);
}

// The start of slot k on the run's clock: the running sum of k slots.
double SlotStart(int32_t k) {
  double t = 0.0;
  for (int32_t s = 0; s < k; ++s) t += params.slot;
  return t;
}

// Loads from 10 % to 300 % of saturation on each kind of channel the
// engine takes: a hidden-node topology, Rayleigh and uniform fading; basic
// access and RTS/CTS (whose rests put arrivals between played slots);
// Poisson and periodic arrivals, unequal loads with saturated stations
// among loaded ones, queues of one and two frames, a warm-up that ends
// with frames queued, and every kind of stop rule.
TEST(EventEngineTest, LoadedRunsEndAsInTheReferenceLoop) {
  const std::vector<std::vector<std::string>> cases = {
      {"seed=41", kHidden, "load=2", "time=0.5"},
      {"seed=42", kHidden, "load=12", "basic=0", "time=0.5"},
      {"seed=43", kHidden, "load=60", "queue=2", "steps=40000"},
      {"seed=44", kHidden, "load=6", "arrivals=1", "B=54000000", "frames=300"},
      {"seed=45", kHidden, "loads=0:40,1:0,2:0", "load=4", "warmup=0.05", "time=0.3"},
      {"seed=46", "nn=20", "rssi_typ=2", "rssi_avg=-75", "load=2.3", "time=0.5"},
      {"seed=47", "nn=20", "rssi_typ=2", "rssi_avg=-75", "load=21", "basic=0", "time=0.4"},
      {"seed=48", "nn=12", "rssi_typ=2", "rssi_avg=-82", "load=80", "queue=1", "runs=400"},
      {"seed=49", "nn=8", "rssi_typ=2", "rssi_avg=-70", "load=30", "arrivals=1", "offset_cw=0",
       "cw_min=1", "warmup=0.01", "time=0.2"},
      {"seed=50", "nn=10", "rssi_typ=1", "rssi_max=-82", "loads=0:90,3:0", "load=9", "time=0.3"},
      {"seed=51", "nn=6", "rssi_typ=1", "rssi_max=-60", "load=300", "basic=0", "retry_limit=1",
       "time=0.2"},
  };
  for (const std::vector<std::string>& args : cases) ExpectSameRun(args);
}

// Scripted arrivals at idle stations. The first one wakes its station in
// slot k, which is thus played; the second falls on either side of that
// slot's start, or on it (a frame is taken in the first slot that starts
// after it; in basic access the starts are sums of whole slots): early in
// the run and after a long quiet stretch. The others follow while the
// frames, their answers or, with RTS/CTS, the rest of an exchange hold the
// medium: a frame that arrives during the rest, whose slots the clock
// passes at once, dates its service from the slot after its arrival; at
// a hidden station the medium is idle, and a frame goes out at once.
TEST(EventEngineTest, ScriptedArrivalsAreTakenInTheReferenceSlot) {
  struct Run {
    std::vector<std::string> args;
    std::vector<int32_t> stations;  // in the order of their arrivals
  };
  const std::vector<Run> runs = {
      {{"seed=52", kHidden, "load=0.5", "time=0.3"}, {0, 6, 1, 2, 7}},
      {{"seed=53", kHidden, "load=0.5", "loads=5:0,6:0", "basic=0", "time=0.3"}, {0, 1, 7, 2, 8}},
      {{"seed=54", "nn=5", "rssi_typ=2", "rssi_avg=-75", "load=0.5", "basic=0", "time=0.3"},
       {0, 1, 3, 2, 4}},
  };
  for (const Run& run : runs) {
    Configure(run.args);
    const double slot = params.slot;
    for (const int32_t k : {1, 2, 7, 300, 4001, 12345}) {
      const double start = SlotStart(k);
      for (const double time : {std::nextafter(start, 0.0), start, std::nextafter(start, 1.0)}) {
        const std::vector<int32_t>& s = run.stations;
        ExpectSameRun(run.args, {{s[0], start - 0.5 * slot},
                                 {s[1], time},
                                 {s[2], time + 3.5 * slot},
                                 {s[3], time + 25.5 * slot},
                                 {s[4], time + 80.5 * slot}});
      }
    }
  }
}

// A loaded run that meets the slot counter's limit fails in the same slot
// in both loops, with the same queues: the engine hands the counter's last
// slots, and the arrivals its queues have not taken yet, to the network's
// own loop.
TEST(EventEngineTest, LoadedRunMeetsTheSlotCounterLimitInTheSameSlot) {
  vant_test::CatchExits catcher;
  const std::vector<std::vector<std::string>> cases = {
      {"seed=56", kHidden, "load=40", "frames=1000000"},
      {"seed=57", "nn=6", "rssi_typ=2", "rssi_avg=-75", "load=3", "basic=0", "runs=1000000"},
  };
  for (const std::vector<std::string>& args : cases) {
    const Outcome reference = Play(args, 0, {}, INT32_MAX - 3000);
    EXPECT_EQ(reference.counts[0], 2) << Join(args);  // the exit code
    ExpectSameRun(args, {}, INT32_MAX - 3000);
  }
}

// The engine's sleeping stations must wake at all: an idle network whose
// only frames are scripted delivers each of them, at the station and in
// the slot the reference loop does (compared above), and a run's service
// times begin where the arrival was taken.
TEST(EventEngineTest, ScriptedFramesAtAnIdleNetworkAreDelivered) {
  const std::vector<std::string> args = {"seed=55", kHidden, "load=1e-3", "time=0.05"};
  const Outcome events = Play(args, 1, {{0, 1e-3}, {7, 2e-3}, {9, 2e-3}});
  EXPECT_EQ(events, Play(args, 0, {{0, 1e-3}, {7, 2e-3}, {9, 2e-3}}));
  Configure(args);
  VantNetwork network;
  network.nodes[0].queue->Schedule(1e-3);
  vant_harness::Run(network);
  EXPECT_EQ(network.nodes[0].queue->delivered(), 1);
  EXPECT_EQ(network.nodes[0].successes, 1);
  EXPECT_EQ(network.nodes[1].successes, 0);
}

}  // namespace
