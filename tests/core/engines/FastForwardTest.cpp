// The fast-forward (ffwd=1) must be invisible: for any options, the run that
// skips slots in which only counters change ends in exactly the state of the
// slot-by-slot run (ffwd=0) and prints the same report. Random option sets
// cover every access mode, the power models, topologies, retry limits,
// offsets and each kind of stop condition; tools/ffwd-diff.sh runs many
// more through the real program.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/engines/EngineChoice.h"
#include "core/medium/VantNetwork.h"
#include "tests/Capture.h"
#include "tests/TestSupport.h"

namespace {

using vant_test::Configure;

// Everything a run leaves behind, compared bit for bit.
struct Outcome {
  std::string report;
  std::vector<int64_t> counters;
  std::vector<uint64_t> doubles;
  uint32_t next_draw = 0;
};

uint64_t Bits(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// `start_steps` > 0 starts the slot counter there, so that a run can meet
// its limit; the exit code it ends with is then the outcome's first counter.
Outcome Run(std::vector<std::string> args, int ffwd, int32_t start_steps = 0) {
  args.push_back("ffwd=" + std::to_string(ffwd));
  Configure(args);
  Outcome outcome;
  VantNetwork network;
  int exit_code = 0;
  if (start_steps > 0) {
    network.clock.StartAt(start_steps);
    try {
      vant_harness::Run(network);
    } catch (const vant_test::ProgramExit& exit) {
      exit_code = exit.code;
    }
  } else {
    vant_harness::Run(network);
  }
  vant_test::Capture out(stdout);
  vant_harness::Report(network);
  outcome.report = out.Finish();

  std::vector<int64_t>& c = outcome.counters;
  c = {exit_code,
       network.receiver.frame_count,
       network.receiver.collision_count,
       network.receiver.attempt_count,
       network.clock.steps(),
       network.receiver.transmitters,
       network.receiver.data_left,
       network.receiver.ack_left,
       network.receiver.collision_slots,
       network.busy_slots,
       network.idle_run,
       network.receiver.busy_period,
       network.receiver.next_state == &Receiver::StateSense,
       network.receiver.state == &Receiver::StateNothing};
  c.insert(c.end(), network.idle_runs.begin(), network.idle_runs.end());
  outcome.doubles = {Bits(network.clock.time())};
  for (const VantNode& node : network.nodes) {
    c.insert(c.end(),
             {node.stage, node.successes, node.collisions, node.retries, node.slots_backoff,
              node.slots_tx, node.backoff, node.data_left, node.ack_left, node.difs_left, node.ack,
              node.transmitters, node.state_flags, node.state == &VantNode::StateWaitCW,
              node.next_state == &VantNode::StateSenseCW, node.state == &VantNode::StateWaitDIFS,
              node.drops, node.service_start});
    outcome.doubles.push_back(Bits(node.rssi));
    if (node.queue != nullptr) {
      const FrameQueue& queue = *node.queue;
      c.insert(c.end(), {queue.frames(), queue.offered(), queue.lost(), queue.delivered()});
      outcome.doubles.insert(outcome.doubles.end(),
                             {Bits(queue.NextArrival()), Bits(queue.sojourn_sum()),
                              Bits(queue.sojourn_squares()), Bits(queue.empty_time())});
    }
  }
  const int32_t count = static_cast<int32_t>(network.nodes.size());
  for (int32_t r = 0; r < count; ++r) {
    for (int32_t s = r; s < count; ++s) outcome.doubles.push_back(Bits(network.Rssi(r, s)));
  }
  // The same number of draws leaves the generator at the same place.
  outcome.next_draw = Rand.Integer();
  return outcome;
}

// A random option set; bounded so that each run takes milliseconds.
std::vector<std::string> RandomOptions(uint32_t seed) {
  std::mt19937 gen(seed);
  auto pick = [&gen](std::initializer_list<const char*> words) {
    std::vector<const char*> list(words);
    return std::string(list[gen() % list.size()]);
  };
  auto chance = [&gen](int one_in) { return gen() % one_in == 0; };
  std::vector<std::string> args = {"seed=" + std::to_string(gen()), "debug=0",
                                   "pdf_idle=" + std::to_string(gen() % 2)};
  args.push_back("nn=" + std::to_string(gen() % 31));
  // The measures beyond the default row, from the service-time log.
  if (chance(3)) args.push_back("pdf_delay=1");
  if (chance(2)) {
    args.push_back("stats=frames,drops,fairness,delay,delay_slots,delay_std,delay_p50,delay_p99");
  }
  switch (gen() % 5) {
    case 0:
      args.push_back("basic=0");
      break;
    case 1:
      args.push_back("L=" + std::to_string(1 + gen() % 30));
      break;
    case 2:
      args.push_back("no_difs=1");
      break;
    default:
      break;
  }
  args.push_back("B=" + pick({"6000000", "12000000", "24000000", "54000000"}));
  if (chance(3)) args.push_back("DATA=" + pick({"8", "100", "1500", "12000"}));
  // A frames or attempts limit is only sure to be reached on an ideal
  // channel: hidden stations may collide at the receiver for ever.
  const uint32_t stop = gen() % 4;
  switch (stop == 1 || stop == 2 ? 4 : gen() % 5) {
    case 0:
      args.push_back("rssi_typ=1");
      args.push_back("rssi_max=" + pick({"-60", "-82", "-90"}));
      break;
    case 1:
      args.push_back("rssi_typ=2");
      args.push_back("rssi_avg=" + pick({"-70", "-75", "-85"}));
      break;
    case 2:
      args.push_back("topology=" + pick({"0:1:2:3:4,5:6:7:8:9,4:5", "0:1,1:2,2:3", "2",
                                         "0:1:2;-82,3,4:5", "1:1"}));
      break;
    default:
      break;
  }
  if (chance(3)) args.push_back("cw_min=" + pick({"4", "8", "32"}));
  if (chance(3)) args.push_back("stage_max=" + std::to_string(gen() % 7));
  if (chance(3)) args.push_back("retry_limit=" + std::to_string(gen() % 6));
  if (chance(3)) args.push_back("offset_cw=" + std::to_string(gen() % 3));
  switch (stop) {
    case 0:
      args.push_back("steps=" + std::to_string(1 + gen() % 40000));
      break;
    case 1:
      args.push_back("frames=" + std::to_string(1 + gen() % 30));
      break;
    case 2:
      args.push_back("runs=" + std::to_string(1 + gen() % 60));
      break;
    default:
      args.push_back("time=" + pick({"0.01", "0.0123456", "0.2", "1e-5"}));
      break;
  }
  return args;
}

std::string Join(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& arg : args) text += arg + " ";
  return text;
}

void ExpectSameRun(const std::vector<std::string>& args, int32_t start_steps = 0) {
  if (std::getenv("VANT_FFWD_TRACE") != nullptr) std::fprintf(stderr, "%s\n", Join(args).c_str());
  // nn=0 cannot serve a frames or attempts limit (refused with exit 2).
  const Outcome reference = Run(args, 0, start_steps);
  const Outcome skipping = Run(args, 1, start_steps);
  EXPECT_EQ(reference.report, skipping.report) << Join(args);
  EXPECT_EQ(reference.counters, skipping.counters) << Join(args);
  EXPECT_EQ(reference.doubles, skipping.doubles) << Join(args);
  EXPECT_EQ(reference.next_draw, skipping.next_draw) << Join(args);
}

TEST(FastForwardTest, RandomOptionSetsGiveTheSameRunAsSlotBySlot) {
  vant_test::CatchExits catcher;
  for (uint32_t k = 1; k <= 40; ++k) {
    std::vector<std::string> args = RandomOptions(k);
    try {
      ExpectSameRun(args);
    } catch (const vant_test::ProgramExit& exit) {
      // Refused settings (nn=0 with a frames limit) end both loops alike.
      EXPECT_EQ(exit.code, 2) << Join(args);
    }
  }
}

// Chosen edges: a time limit that falls inside a long idle stretch, a steps
// limit inside a transmission, the answer ending together with the DIFS
// (slots_response equal to slots_difs), a DIFS of 0 slots, and no stations.
TEST(FastForwardTest, EdgesOfSkippedStretchesGiveTheSameRun) {
  const std::vector<std::vector<std::string>> cases = {
      {"seed=3", "nn=1", "cw_min=1024", "time=0.0500001"},
      {"seed=4", "nn=2", "steps=1234"},
      {"seed=5", "nn=3", "steps=100000", "sifs=1.1e-5", "difs=6.3e-5"},
      {"seed=6", "nn=4", "difs=0", "time=0.05"},
      {"seed=7", "nn=0", "time=0.3"},
      {"seed=8", "nn=5", "basic=0", "frames=40"},
      {"seed=9", "nn=6", "L=7", "runs=200"},
      {"seed=10", "nn=8", "rssi_typ=2", "rssi_avg=-80", "retry_limit=1", "time=0.1"},
  };
  for (const std::vector<std::string>& args : cases) ExpectSameRun(args);
}

// Whole contention cycles on an ideal channel: backoffs of 0 that begin a
// transmission right at the end of a DIFS (after a success and after a
// collision, again and again with cw_min=1), RTS/CTS tails against time,
// steps and frames limits, dropped frames against an attempts limit, the
// smallest limits, and the answer ending together with the DIFS.
TEST(FastForwardTest, ContentionCyclesGiveTheSameRun) {
  std::vector<std::vector<std::string>> cases = {
      {"seed=11", "nn=3", "offset_cw=0", "cw_min=1", "time=0.01"},
      {"seed=12", "nn=1", "offset_cw=0", "basic=0", "frames=57"},
      {"seed=13", "nn=4", "basic=0", "offset_cw=0", "time=0.0200007"},
      {"seed=14", "nn=4", "basic=0", "B=54000000", "steps=23456"},
      {"seed=15", "nn=5", "cw_min=2", "retry_limit=1", "runs=333"},
      {"seed=16", "nn=2", "frames=1"},
      {"seed=17", "nn=2", "runs=1"},
      {"seed=18", "nn=30", "B=54000000", "offset_cw=0", "frames=400"},
      // Many stations on a narrow window: ties of several stations, which
      // must draw in index order, and waiting stations brought up to date
      // at a limit that falls inside a cycle.
      {"seed=31", "nn=400", "cw_min=8", "offset_cw=0", "stage_max=2", "pdf_idle=1", "runs=900"},
      {"seed=32", "nn=200", "basic=0", "time=0.0300003"},
  };
  // A DIFS as long as the answer, found from the options' own arithmetic.
  for (int micro = 10; micro <= 120; ++micro) {
    const std::string difs = "difs=" + std::to_string(micro) + "e-6";
    Configure({difs});
    if (params.slots_difs == params.slots_response) {
      cases.push_back({"seed=19", "nn=4", "offset_cw=0", difs, "time=0.05"});
      cases.push_back({"seed=20", "nn=3", "basic=0", difs, "frames=99"});
      break;
    }
  }
  ASSERT_EQ(cases.size(), 12u) << "no DIFS as long as the answer";
  for (const std::vector<std::string>& args : cases) ExpectSameRun(args);
}

// The event engine (3 stations or more, a topology or fading, acknowledged
// access): hidden groups that overlap in one pair, a group with a level below
// the threshold, a station that hears itself and one that hears nobody;
// Rayleigh fading from mostly heard to mostly hidden, whose redraws fall
// between transmitters below and above the redrawn station; uniform fading
// in which nobody hears anybody. Across them every stop condition, RTS/CTS
// tails, backoffs of 0 at the end of a DIFS, a DIFS of 0 slots, retry limits
// and the idle-run histogram.
TEST(FastForwardTest, EventEngineGivesTheSameRunOnTopologiesAndFading) {
  const std::string hidden = "topology=0:1:2:3:4,5:6:7:8:9,4:5";
  const std::string mixed = "topology=0:1:2:3;-82,3:4:5:6,7:7,8:9:10,12";
  std::vector<std::vector<std::string>> cases = {
      {"seed=21", hidden, "B=54000000", "pdf_idle=1", "time=0.2000003"},
      {"seed=22", hidden, "steps=54321"},
      {"seed=23", hidden, "basic=0", "B=54000000", "frames=700"},
      {"seed=24", mixed, "offset_cw=0", "cw_min=2", "time=0.3"},
      {"seed=25", mixed, "retry_limit=1", "B=24000000", "time=0.1"},
      {"seed=26", "nn=20", "rssi_typ=2", "rssi_avg=-75", "B=54000000", "pdf_idle=1", "time=0.1"},
      {"seed=27", "nn=12", "rssi_typ=2", "rssi_avg=-85", "retry_limit=2", "runs=60"},
      {"seed=28", "nn=16", "rssi_typ=2", "rssi_avg=-70", "basic=0", "steps=60000"},
      {"seed=29", "nn=10", "rssi_typ=2", "rssi_avg=-78", "offset_cw=0", "cw_min=1", "steps=30000"},
      {"seed=30", "nn=11", "rssi_typ=2", "rssi_avg=-75", "difs=0", "time=0.03"},
      {"seed=31", "nn=10", "rssi_typ=1", "rssi_max=-90", "time=0.02"},
      {"seed=32", "nn=14", "rssi_typ=1", "rssi_max=-60", "basic=0", "pdf_idle=1", "time=0.05"},
  };
  // A DIFS as long as the answer, found from the options' own arithmetic.
  for (int micro = 10; micro <= 120; ++micro) {
    const std::string difs = "difs=" + std::to_string(micro) + "e-6";
    Configure({difs});
    if (params.slots_difs == params.slots_response) {
      cases.push_back({"seed=33", hidden, difs, "time=0.05"});
      cases.push_back({"seed=34", "nn=13", "rssi_typ=2", "rssi_avg=-75", difs, "frames=150"});
      break;
    }
  }
  ASSERT_EQ(cases.size(), 14u) << "no DIFS as long as the answer";
  for (const std::vector<std::string>& args : cases) {
    Configure(args);
    // The run is the event engine's.
    EXPECT_EQ(ChooseEngine(VantNetwork()), Engine::kEventEngine) << Join(args);
    ExpectSameRun(args);
  }
}

// A run that meets the slot counter's limit fails in the same slot in both
// loops, leaving the same state behind, RTS/CTS tails included.
TEST(FastForwardTest, EventEngineMeetsTheSlotCounterLimitInTheSameSlot) {
  vant_test::CatchExits catcher;
  const std::vector<std::vector<std::string>> cases = {
      {"seed=35", "topology=0:1:2:3:4,5:6:7:8:9,4:5", "frames=1000000"},
      {"seed=36", "nn=10", "rssi_typ=2", "rssi_avg=-75", "basic=0", "runs=1000000"},
  };
  for (const std::vector<std::string>& args : cases) ExpectSameRun(args, INT32_MAX - 3000);
}

// Whole contention cycles of no-ACK access: backoffs of 0 that transmit
// again at once and collisions carried on by two new transmitters, the
// RTS/CTS tail counted in a frame's last slot against time and steps
// limits, the shortest frames (2 slots), dropped frames against an attempts
// limit, the smallest limits, many stations, and frames of one slot, which
// the cycles leave to the slot loop.
TEST(FastForwardTest, NoAckContentionCyclesGiveTheSameRun) {
  const std::vector<std::vector<std::string>> cases = {
      {"seed=21", "L=20", "nn=20", "pdf_idle=1", "time=0.05"},
      {"seed=22", "no_difs=1", "nn=6", "offset_cw=0", "cw_min=1", "time=0.01"},
      {"seed=23", "no_difs=1", "nn=7", "offset_cw=0", "cw_min=2", "stage_max=1", "steps=30001"},
      {"seed=24", "no_difs=1", "basic=0", "nn=4", "offset_cw=0", "time=0.0200007"},
      {"seed=25", "no_difs=1", "basic=0", "nn=5", "B=54000000", "steps=23456"},
      {"seed=26", "no_difs=1", "basic=0", "nn=3", "frames=41"},
      {"seed=27", "L=2", "nn=5", "cw_min=2", "retry_limit=1", "runs=333"},
      {"seed=28", "L=3", "nn=3", "offset_cw=0", "frames=57"},
      {"seed=29", "L=20", "nn=2", "frames=1"},
      {"seed=30", "L=20", "nn=2", "runs=1"},
      {"seed=33", "L=5", "nn=300", "offset_cw=0", "cw_min=4", "stage_max=3", "time=0.02"},
      {"seed=34", "L=1", "nn=4", "offset_cw=0", "time=0.01"},
  };
  for (const std::vector<std::string>& args : cases) ExpectSameRun(args);
}

// Stations with a load, in every engine that takes them: arrivals that
// fall due at many stations before the same slot (periodic arrivals with a
// common gap, and heavy Poisson loads at many stations), light loads that
// leave most stations asleep, loads beyond saturation with tiny queues,
// unequal loads with saturated stations among them, RTS/CTS tails whose
// arrivals are taken in the slot after them, no-ACK access, backoffs of 0
// after a DIFS and after a success, and each kind of stop condition.
TEST(FastForwardTest, LoadedRunsGiveTheSameRun) {
  const std::string stats = "stats=frames,offered,lost,queue_empty,sojourn,sojourn_std,queued";
  const std::vector<std::vector<std::string>> cases = {
      {"seed=41", "nn=20", "load=20", stats, "time=0.5"},
      {"seed=42", "nn=50", "load=2", "arrivals=1", stats, "time=0.5"},
      {"seed=43", "nn=200", "load=30", "queue=2", stats, "time=0.2"},
      {"seed=44", "nn=10", "loads=0-4:5,7:300", "queue=3", stats, "frames=300"},
      {"seed=45", "nn=12", "basic=0", "load=25", stats, "time=0.3"},
      {"seed=46", "nn=8", "basic=0", "load=400", "queue=1", stats, "steps=40000"},
      {"seed=47", "nn=6", "offset_cw=0", "cw_min=1", "load=80", stats, "time=0.2"},
      {"seed=48", "nn=9", "no_difs=1", "load=60", stats, "runs=500"},
      {"seed=49", "nn=7", "no_difs=1", "basic=0", "load=90", "queue=4", stats, "time=0.1"},
      {"seed=50", "nn=40", "B=54000000", "cw_min=4", "stage_max=2", "load=70", stats, "time=0.1"},
      {"seed=51", "nn=5", "offset_cw=0", "difs=0", "load=200", stats, "time=0.05"},
      {"seed=52", "nn=1000", "load=1", stats, "time=0.5"},
      // A warm-up, whose end falls inside the cycles.
      {"seed=55", "nn=15", "load=15", "warmup=0.0500001", stats, "time=0.2"},
      {"seed=56", "nn=6", "basic=0", "loads=0-2:40,4:1", "warmup=0.03", stats, "frames=200"},
      // Drops at the retry limit from full queues of one and two frames.
      {"seed=53", "nn=12", "cw_min=2", "stage_max=1", "retry_limit=1", "load=300", "queue=1", stats,
       "time=0.2"},
      {"seed=54", "nn=30", "basic=0", "cw_min=4", "retry_limit=0", "loads=0-19:150", "queue=2",
       stats, "runs=3000"},
  };
  for (const std::vector<std::string>& args : cases) ExpectSameRun(args);
}

// A run whose slot counter fills up inside the cycles ends with the same
// error in the same slot in both loops: the stretches leave the counter's
// last slots to the slot loop, RTS/CTS tails included.
TEST(FastForwardTest, SlotCounterLimitEndsBothLoopsInTheSameSlot) {
  vant_test::CatchExits catcher;
  const std::vector<std::vector<std::string>> accesses = {
      {"basic=1"}, {"basic=0"}, {"L=20"}, {"no_difs=1", "basic=0"}};
  for (const std::vector<std::string>& access : accesses) {
    std::vector<std::string> args = {"nn=3", "frames=1000000", "seed=2", "debug=0"};
    args.insert(args.end(), access.begin(), access.end());
    // The stations' `rssi` is left out: the fast slot loop writes it after
    // the receiver's step, whose RTS/CTS tail can fail the run first, and a
    // failed run reads it no more.
    const Outcome reference = ::Run(args, 0, INT32_MAX - 5000);
    const Outcome skipping = ::Run(args, 1, INT32_MAX - 5000);
    EXPECT_EQ(reference.counters[0], 2) << Join(args);  // the exit code
    EXPECT_EQ(reference.counters, skipping.counters) << Join(args);
  }
}

}  // namespace
