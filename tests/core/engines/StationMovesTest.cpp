// The fast engine moves a station only through the station's own shortcuts:
// the inline step (QuickStep), the skip over quiet slots (QuietSlots,
// SkipSlots) and the bulk moves of the contention cycles (CountDown,
// CountDownToTransmission, FinishBusyPeriod). Each must leave the station
// exactly as the state operations it replaces: every field, the state
// operations in `state` and `next_state`, and the random sequence (a
// shortcut that skips or adds a draw shifts every later backoff of the
// run). The tables below run each shortcut and the plain operations on
// two copies of one station, from the same generator state, for every
// pattern a station can be in between two slots, every channel it can
// sense and small counters, including the values at which a counter ends.
// The receiver's skip and bulk move are held to its own operations alike.
//
// Timings are tiny: acknowledged access with L = 3, a DIFS of 2 slots and
// an answer of 3 slots; no-ACK access with L = 3.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/engines/StationMoves.h"
#include "core/medium/Globals.h"
#include "core/medium/VantNetwork.h"
#include "core/medium/VantNode.h"
#include "tests/TestSupport.h"

namespace {

using vant_test::Configure;

// Acknowledged access: slots of 0.5 ms make a default data frame 3 slots
// long; the DIFS (0.9 ms) takes 2 slots and SIFS plus ACK (1.044 ms) 3.
const std::vector<std::string> kAcknowledged = {"slot=5e-4", "difs=9e-4", "sifs=1e-3", "debug=0",
                                                "seed=1"};
// Option L forces no-ACK access.
const std::vector<std::string> kNoAck = {"L=3", "debug=0", "seed=1"};

void ConfigureAcknowledged() {
  Configure(kAcknowledged);
  ASSERT_EQ(params.no_difs, 0);
  ASSERT_EQ(params.L, 3);
  ASSERT_EQ(params.slots_difs, 2);
  ASSERT_EQ(params.slots_response, 3);
}

void ConfigureNoAck() {
  Configure(kNoAck);
  ASSERT_NE(params.no_difs, 0);
  ASSERT_EQ(params.L, 3);
}

const char* Name(VantNode::State op) {
  static const struct {
    VantNode::State op;
    const char* name;
  } kNames[] = {
      {&VantNode::StateWaitFirstDIFS, "StateWaitFirstDIFS"},
      {&VantNode::StateWaitDIFS, "StateWaitDIFS"},
      {&VantNode::StateSenseDIFS, "StateSenseDIFS"},
      {&VantNode::StateWaitCW, "StateWaitCW"},
      {&VantNode::StateSenseCW, "StateSenseCW"},
      {&VantNode::StateXmitFirstDATA, "StateXmitFirstDATA"},
      {&VantNode::StateXmitDATA, "StateXmitDATA"},
      {&VantNode::StateSenseBogusDATA, "StateSenseBogusDATA"},
      {&VantNode::StateWaitACK, "StateWaitACK"},
      {&VantNode::StateSenseACK, "StateSenseACK"},
      {&VantNode::StateNoAckWaitDATAFirst, "StateNoAckWaitDATAFirst"},
      {&VantNode::StateNoAckWaitDATAOK, "StateNoAckWaitDATAOK"},
      {&VantNode::StateNoAckWaitDATAFail, "StateNoAckWaitDATAFail"},
      {&VantNode::StateNoAckSenseDATA, "StateNoAckSenseDATA"},
      {&VantNode::StateNoAckSenseDATAFail, "StateNoAckSenseDATAFail"},
      {&VantNode::StateIdle, "StateIdle"},
      {&VantNode::StateSenseIdle, "StateSenseIdle"},
      {&VantNode::StateWaitIdleDIFS, "StateWaitIdleDIFS"},
      {&VantNode::StateSenseIdleDIFS, "StateSenseIdleDIFS"},
  };
  for (const auto& entry : kNames) {
    if (entry.op == op) return entry.name;
  }
  return "(unknown)";
}

// Every field of a station in one line; `with_channel` adds the ones the
// network writes (rssi, transmitters).
std::string Describe(const VantNode& n, bool with_channel = true) {
  char text[512];
  std::snprintf(text, sizeof text,
                "state=%s next=%s flags=%d id=%d stage=%d successes=%d collisions=%d retries=%d "
                "slots_backoff=%d slots_tx=%d backoff=%d data_left=%d ack_left=%d difs_left=%d "
                "ack=%d drops=%d service_start=%d",
                Name(n.state), Name(n.next_state), n.state_flags, n.id, n.stage, n.successes,
                n.collisions, n.retries, n.slots_backoff, n.slots_tx, n.backoff, n.data_left,
                n.ack_left, n.difs_left, n.ack, n.drops, n.service_start);
  std::string line = text;
  if (with_channel) {
    std::snprintf(text, sizeof text, " rssi=%a transmitters=%d", n.rssi, n.transmitters);
    line += text;
  }
  return line;
}

// The station after `move`, started from one fixed generator state, with
// the generator's next output: two moves that draw alike give equal texts.
std::string After(VantNode node, const std::function<void(VantNode&)>& move,
                  bool with_channel = true) {
  Rand.Seed(7);
  move(node);
  return Describe(node, with_channel) + " next_draw=" + std::to_string(Rand.Integer());
}

void OneSlot(VantNode& node) {
  node.StateAdvance();  // sensing
  node.StateAdvance();  // activity
}

// The activity operations a station can be in between two slots, per mode,
// and for the idle states of a station with a load, its queue.
struct Pattern {
  enum Queue { kSaturated, kEmpty, kOneFrame };
  VantNode::State activity;
  bool no_ack;
  Queue queue = kSaturated;
};
const Pattern kPatterns[] = {
    {&VantNode::StateWaitFirstDIFS, false},
    {&VantNode::StateWaitDIFS, false},
    {&VantNode::StateWaitCW, false},
    {&VantNode::StateXmitFirstDATA, false},
    {&VantNode::StateXmitDATA, false},
    {&VantNode::StateWaitACK, false},
    {&VantNode::StateIdle, false, Pattern::kEmpty},
    {&VantNode::StateIdle, false, Pattern::kOneFrame},
    {&VantNode::StateWaitIdleDIFS, false, Pattern::kOneFrame},
    {&VantNode::StateWaitCW, true},
    {&VantNode::StateNoAckWaitDATAFirst, true},
    {&VantNode::StateNoAckWaitDATAOK, true},
    {&VantNode::StateNoAckWaitDATAFail, true},
    {&VantNode::StateIdle, true, Pattern::kEmpty},
    {&VantNode::StateIdle, true, Pattern::kOneFrame},
    {&VantNode::StateWaitIdleDIFS, true, Pattern::kOneFrame},
};

// The engines skip an idle station's slots only up to the slot that takes
// its next arrival, which they play: between two skipped slots an idle
// station's queue is empty. An idle station with a frame is a case for the
// inline step alone.
bool Skippable(const Pattern& pattern) {
  return pattern.activity != &VantNode::StateIdle || pattern.queue != Pattern::kOneFrame;
}

// A queue that stays empty, and one that holds a frame, their next
// arrivals far beyond any slot played here. The moves only read them.
FrameQueue* QueueOf(Pattern::Queue kind) {
  static double clock = 0.0;
  static int32_t slots = 0;
  static ServiceLog log(&slots);
  static double times[2];
  static FrameQueue empty(1e-9, false, 1, 0, 1, &times[0], &clock, &log);
  static FrameQueue* const one = [] {
    static FrameQueue queue(1e-9, false, 1, 1, 1, &times[1], &clock, &log);
    queue.Schedule(0.0);
    queue.TakeArrivals(1.0);
    return &queue;
  }();
  if (kind == Pattern::kSaturated) return nullptr;
  return kind == Pattern::kEmpty ? &empty : one;
}

// What a station can sense of the last slot: its power sum against the
// threshold (0, just below it, exactly at it as during the receiver's
// answer, above it as from a station it hears), the slot's transmitters,
// and its answer flag.
struct Channel {
  double rssi;
  int32_t transmitters;
  int16_t ack;
  const char* level;  // the power sum, in words
};

std::vector<Channel> Channels() {
  const double threshold = params.rssi_thr_uw;
  const struct {
    double rssi;
    const char* level;
  } levels[] = {{0.0, "none"},
                {std::nextafter(threshold, 0.0), "just below the threshold"},
                {threshold, "at the threshold"},
                {threshold + 1.0, "above the threshold"}};
  std::vector<Channel> channels;
  for (const auto& level : levels) {
    for (int32_t transmitters : {0, 1, 2}) {
      for (int16_t ack : {0, 1}) channels.push_back({level.rssi, transmitters, ack, level.level});
    }
  }
  return channels;
}

struct Counters {
  int32_t backoff, data_left, difs_left, ack_left;
};

// Every combination of the counters over `values`; difs_left and ack_left
// also at -1, which the answer wait reaches.
std::vector<Counters> AllCounters(const std::vector<int32_t>& values) {
  std::vector<int32_t> signed_values = {-1};
  signed_values.insert(signed_values.end(), values.begin(), values.end());
  std::vector<Counters> all;
  for (int32_t backoff : values) {
    for (int32_t data_left : values) {
      for (int32_t difs_left : signed_values) {
        for (int32_t ack_left : signed_values)
          all.push_back({backoff, data_left, difs_left, ack_left});
      }
    }
  }
  return all;
}

// An idle station's DIFS counter lies in 0..the DIFS: only a saturated
// station's answer wait takes it below 0.
bool Reachable(const Pattern& pattern, const Counters& c) {
  return pattern.queue == Pattern::kSaturated || c.difs_left >= 0;
}

// A station that has just run `pattern`'s activity operation, with the
// given counters and channel, one failure behind it (so that a success or
// a drop shows in stage and retries).
VantNode MakeStation(const Pattern& pattern, const Counters& c, const Channel& channel) {
  VantNode node(0, vant_test::ParamsConfig(), nullptr, QueueOf(pattern.queue));
  (node.*pattern.activity)();
  node.stage = 1;
  node.retries = 1;
  node.collisions = 1;
  node.backoff = c.backoff;
  node.data_left = c.data_left;
  node.difs_left = c.difs_left;
  node.ack_left = c.ack_left;
  node.rssi = channel.rssi;
  node.transmitters = channel.transmitters;
  node.ack = channel.ack;
  return node;
}

std::string CaseText(const Pattern& p, const Channel& ch, const Counters& c) {
  char text[256];
  const char* const queues[] = {"", " (empty queue)", " (a frame queued)"};
  std::snprintf(text, sizeof text,
                "%s%s%s, power %s, transmitters=%d ack=%d backoff=%d data_left=%d "
                "difs_left=%d ack_left=%d",
                Name(p.activity), p.no_ack ? " (no-ACK)" : "", queues[p.queue], ch.level,
                ch.transmitters, ch.ack, c.backoff, c.data_left, c.difs_left, c.ack_left);
  return text;
}

// Reports the first few mismatches of a table and how many there were.
class Mismatches {
 public:
  void Check(const std::string& got, const std::string& want, const std::string& what) {
    if (got == want) return;
    if (++count_ <= 5) ADD_FAILURE() << what << "\n  got:  " << got << "\n  want: " << want;
  }
  ~Mismatches() { EXPECT_EQ(count_, 0) << "mismatching cases in all"; }

 private:
  int count_ = 0;
};

// --- The inline step -----------------------------------------------------------

TEST(StationMovesTest, QuickStepIsTheSlotsTwoOperationsOrChangesNothing) {
  Mismatches mismatches;
  for (bool no_ack : {false, true}) {
    if (no_ack) {
      ConfigureNoAck();
    } else {
      ConfigureAcknowledged();
    }
    const double threshold = params.rssi_thr_uw;
    for (const Pattern& pattern : kPatterns) {
      if (pattern.no_ack != no_ack) continue;
      int32_t taken = 0;  // cases QuickStep stepped itself
      for (const Channel& channel : Channels()) {
        for (const Counters& counters : AllCounters({0, 1, 2})) {
          if (!Reachable(pattern, counters)) continue;
          const VantNode station = MakeStation(pattern, counters, channel);
          bool stepped = false;
          const std::string quick =
              After(station, [&](VantNode& n) { stepped = n.QuickStep(threshold); });
          const std::string want =
              stepped ? After(station, OneSlot) : After(station, [](VantNode&) {});
          mismatches.Check(quick, want,
                           std::string(stepped ? "QuickStep stepped: " : "QuickStep declined: ") +
                               CaseText(pattern, channel, counters));
          taken += stepped;
        }
      }
      // The DIFS, the backoff, the own transmission and an idle station's
      // waiting are the slots it exists for; everything else it leaves to
      // the operations.
      const bool inline_pattern =
          pattern.activity == &VantNode::StateWaitDIFS ||
          pattern.activity == &VantNode::StateXmitDATA ||
          pattern.activity == &VantNode::StateWaitCW ||
          pattern.activity == &VantNode::StateWaitIdleDIFS ||
          (pattern.activity == &VantNode::StateIdle && pattern.queue == Pattern::kEmpty);
      EXPECT_EQ(taken > 0, inline_pattern) << Name(pattern.activity) << (no_ack ? " (no-ACK)" : "");
    }
  }
}

// --- Quiet slots -----------------------------------------------------------------

// k quiet slots skipped at once equal k slots of the two operations on an
// unchanged channel, for every k up to the station's quiet count (up to 6
// of an unbounded one).
TEST(StationMovesTest, SkippingQuietSlotsEqualsPlayingThem) {
  Mismatches mismatches;
  for (bool no_ack : {false, true}) {
    if (no_ack) {
      ConfigureNoAck();
    } else {
      ConfigureAcknowledged();
    }
    for (const Pattern& pattern : kPatterns) {
      if (pattern.no_ack != no_ack || !Skippable(pattern)) continue;
      for (const Channel& channel : Channels()) {
        for (const Counters& counters : AllCounters({0, 1, 2, 3})) {
          if (!Reachable(pattern, counters)) continue;
          VantNode station = MakeStation(pattern, counters, channel);
          const int32_t quiet = VantNode::QuietSlots(&station, 1, VantNode::kUnbounded);
          ASSERT_GE(quiet, 0);
          for (int32_t k = 1; k <= std::min(quiet, 6); ++k) {
            const std::string skipped = After(station, [k](VantNode& n) {
              // QuietSlots chooses what SkipSlots does: it runs right before.
              VantNode::QuietSlots(&n, 1, VantNode::kUnbounded);
              VantNode::SkipSlots(&n, 1, k);
            });
            const std::string played = After(station, [k](VantNode& n) {
              for (int32_t s = 0; s < k; ++s) OneSlot(n);
            });
            mismatches.Check(skipped, played,
                             std::to_string(k) + " of " + std::to_string(quiet) +
                                 " quiet slots: " + CaseText(pattern, channel, counters));
          }
        }
      }
    }
  }
}

// The event engine's silent slots likewise, in acknowledged access, and
// none of the slots they stand for may start or stop a transmission or
// begin an attempt: only the receiver reads the end of a frame's first
// slot, and the engine brings the station up to date before it does.
TEST(StationMovesTest, SkippingSilentSlotsEqualsPlayingThem) {
  Mismatches mismatches;
  ConfigureAcknowledged();
  const double threshold = params.rssi_thr_uw;
  for (const Pattern& pattern : kPatterns) {
    if (pattern.no_ack || !Skippable(pattern)) continue;
    for (const Channel& channel : Channels()) {
      for (const Counters& counters : AllCounters({0, 1, 2, 3})) {
        if (!Reachable(pattern, counters)) continue;
        VantNode station = MakeStation(pattern, counters, channel);
        const int32_t silent = station.SilentSlots(threshold);
        ASSERT_GE(silent, 0);
        const std::string what = " silent slots: " + CaseText(pattern, channel, counters);
        for (int32_t k = 1; k <= std::min(silent, 6); ++k) {
          const std::string skipped = After(station, [k, threshold](VantNode& n) {
            n.SilentSlots(threshold);
            n.SkipSlots(k);
          });
          const bool transmitting = station.IsTransmitting();
          const std::string played = After(station, [&](VantNode& n) {
            for (int32_t s = 0; s < k; ++s) {
              OneSlot(n);
              EXPECT_EQ(n.IsTransmitting(), transmitting) << s + 1 << " of" << what;
              EXPECT_FALSE(n.IsNewAttempt()) << s + 1 << " of" << what;
            }
          });
          mismatches.Check(skipped, played,
                           std::to_string(k) + " of " + std::to_string(silent) + what);
        }
      }
    }
  }
}

// For several stations the quiet count is the smallest of theirs, within
// the limit, and one skip moves them all.
TEST(StationMovesTest, QuietSlotsOfSeveralStationsIsTheSmallest) {
  ConfigureAcknowledged();
  // One frame on the air, heard, or not heard (the sender's own, or a
  // hidden station's).
  const Channel heard = {params.rssi_thr_uw + 1.0, 1, 0, "above the threshold"};
  const Channel unheard = {0.0, 1, 0, "none"};
  // Three stations while station 0 sends a frame: 0 with 3 slots of it to
  // go (2 quiet ones), 1 in a DIFS that the frame keeps restarting
  // (unbounded), 2 hidden from 0 and counting a backoff of 5 down (4).
  std::vector<VantNode> nodes = {
      MakeStation({&VantNode::StateXmitDATA, false}, {5, 3, 0, 0}, unheard),
      MakeStation({&VantNode::StateWaitDIFS, false}, {5, 3, 2, 0}, heard),
      MakeStation({&VantNode::StateWaitCW, false}, {5, 3, 0, 0}, unheard),
  };
  EXPECT_EQ(VantNode::QuietSlots(&nodes[1], 1, VantNode::kUnbounded), VantNode::kUnbounded);
  EXPECT_EQ(VantNode::QuietSlots(&nodes[2], 1, VantNode::kUnbounded), 4);
  EXPECT_EQ(VantNode::QuietSlots(nodes.data(), 3, VantNode::kUnbounded), 2);
  EXPECT_EQ(VantNode::QuietSlots(nodes.data(), 3, 1), 1);
  EXPECT_EQ(VantNode::QuietSlots(nodes.data() + 1, 2, VantNode::kUnbounded), 4);

  std::vector<VantNode> played = nodes;
  VantNode::QuietSlots(nodes.data(), 3, VantNode::kUnbounded);
  VantNode::SkipSlots(nodes.data(), 3, 2);
  for (int s = 0; s < 2; ++s) {
    for (VantNode& node : played) OneSlot(node);
  }
  for (size_t i = 0; i < nodes.size(); ++i) EXPECT_EQ(Describe(nodes[i]), Describe(played[i])) << i;
}

// --- Bulk moves of the contention cycles ----------------------------------------------

const Channel kIdle = {0.0, 0, 0, "none"};

// A station counting its backoff down, as it is after the slot that ended
// its DIFS or after a backoff slot.
VantNode CountingStation(int32_t backoff) {
  VantNode node = MakeStation({&VantNode::StateWaitCW, false}, {backoff, 3, 0, 3}, kIdle);
  node.stage = 2;
  node.slots_backoff = 10;
  return node;
}

TEST(StationMovesTest, CountDownIsThatManyIdleBackoffSlots) {
  ConfigureAcknowledged();
  for (int32_t backoff = 1; backoff <= 5; ++backoff) {
    for (int32_t k = 0; k < backoff; ++k) {
      const VantNode station = CountingStation(backoff);
      EXPECT_EQ(After(station, [k](VantNode& n) { n.CountDown(k); }), After(station,
                                                                            [k](VantNode& n) {
                                                                              for (int32_t s = 0;
                                                                                   s < k; ++s)
                                                                                OneSlot(n);
                                                                            }))
          << "backoff=" << backoff << " k=" << k;
    }
  }
}

TEST(StationMovesTest, CountDownToTransmissionEndsInTheFramesFirstSlot) {
  ConfigureAcknowledged();
  for (int32_t backoff = 1; backoff <= 5; ++backoff) {
    const VantNode station = CountingStation(backoff);
    // backoff - 1 idle slots, then the idle slot whose sensing takes the
    // counter to 0 and whose activity is the frame's first slot.
    VantNode played = station;
    for (int32_t s = 0; s < backoff; ++s) OneSlot(played);
    ASSERT_EQ(played.state, &VantNode::StateXmitFirstDATA) << backoff;
    EXPECT_EQ(After(station, [](VantNode& n) { n.CountDownToTransmission(); }),
              After(station,
                    [backoff](VantNode& n) {
                      for (int32_t s = 0; s < backoff; ++s) OneSlot(n);
                    }))
        << "backoff=" << backoff;
  }
}

// The loaded cycles' moves, each against the slots it stands for, with an
// empty queue and with a frame queued (and saturated where it applies).
const Pattern::Queue kQueues[] = {Pattern::kSaturated, Pattern::kEmpty, Pattern::kOneFrame};

TEST(StationMovesTest, CountDownToEndTransmitsWithAFrameElseGoesIdle) {
  ConfigureAcknowledged();
  for (const Pattern::Queue queue : kQueues) {
    for (int32_t backoff = 1; backoff <= 4; ++backoff) {
      const VantNode station =
          MakeStation({&VantNode::StateWaitCW, false, queue}, {backoff, 3, 0, 3}, kIdle);
      VantNode played = station;
      for (int32_t s = 0; s < backoff; ++s) OneSlot(played);
      EXPECT_EQ(played.IsTransmitting(), queue != Pattern::kEmpty);
      EXPECT_EQ(After(station, [](VantNode& n) { n.CountDownToEnd(); }),
                After(station,
                      [backoff](VantNode& n) {
                        for (int32_t s = 0; s < backoff; ++s) OneSlot(n);
                      }))
          << "backoff=" << backoff << " queue=" << queue;
    }
  }
}

// The last slot of a busy period's DIFS: a backoff taken up, or with a
// backoff of 0 the next frame, or idle with an empty queue.
TEST(StationMovesTest, TakeUpAfterBusyPeriodIsTheSlotThatEndsTheDIFS) {
  ConfigureAcknowledged();
  for (const Pattern::Queue queue : kQueues) {
    for (int32_t backoff : {0, 1, 3}) {
      // The move follows the decision, which leaves the DIFS counted out.
      const VantNode station =
          MakeStation({&VantNode::StateWaitDIFS, false, queue}, {backoff, 3, 1, 0}, kIdle);
      VantNode decided = station;
      decided.difs_left = 0;
      EXPECT_EQ(After(
                    decided, [](VantNode& n) { n.TakeUpAfterBusyPeriod(); }, false),
                After(station, OneSlot, false))
          << "backoff=" << backoff << " queue=" << queue;
    }
  }
}

// A sleeper's missed slots in one move: with and without a busy slot among
// them, from every DIFS count, for idle runs that end it and that do not;
// and a station waiting for the DIFS with a frame, short of its end.
TEST(StationMovesTest, CatchUpIdleEqualsTheSlotsItMissed) {
  for (const bool no_ack : {false, true}) {
    no_ack ? ConfigureNoAck() : ConfigureAcknowledged();
    const double busy = params.rssi_thr_uw;
    for (const Pattern pattern :
         {Pattern{&VantNode::StateIdle, no_ack, Pattern::kEmpty},
          Pattern{&VantNode::StateWaitIdleDIFS, no_ack, Pattern::kOneFrame}}) {
      for (int32_t difs = 0; difs <= 2; ++difs) {
        for (const bool busy_seen : {false, true}) {
          for (int32_t idle = 0; idle <= 3; ++idle) {
            VantNode station = MakeStation(pattern, {0, 3, difs, 0}, kIdle);
            // The wait for a DIFS must not end within the slots.
            const int32_t start = busy_seen ? station.IdleDIFS() : difs;
            if (pattern.queue == Pattern::kOneFrame && (start == 0 || idle >= start)) continue;
            auto slots = [busy_seen, idle, busy](VantNode& n) {
              if (busy_seen) {
                n.rssi = busy;
                OneSlot(n);
              }
              for (int32_t s = 0; s < idle; ++s) {
                n.rssi = 0.0;
                OneSlot(n);
              }
            };
            const std::string what = CaseText(pattern, kIdle, {0, 3, difs, 0}) +
                                     (busy_seen ? ", a busy slot, " : ", ") + std::to_string(idle) +
                                     " idle";
            EXPECT_EQ(
                After(
                    station, [busy_seen, idle](VantNode& n) { n.CatchUpIdle(busy_seen, idle); },
                    false),
                After(station, slots, false))
                << what;
          }
        }
      }
    }
  }
}

// The receiver's counters and state operations in one line.
std::string DescribeReceiver(const VantNetwork& net) {
  auto name = [](Receiver::State op) {
    if (op == &Receiver::StateNothing) return "StateNothing";
    if (op == &Receiver::StateSense) return "StateSense";
    if (op == &Receiver::StateFirstDATA) return "StateFirstDATA";
    if (op == &Receiver::StateWaitDATA) return "StateWaitDATA";
    if (op == &Receiver::StateSenseDATA) return "StateSenseDATA";
    if (op == &Receiver::StateCollision) return "StateCollision";
    if (op == &Receiver::StateSenseCollision) return "StateSenseCollision";
    if (op == &Receiver::StateXmitACK) return "StateXmitACK";
    if (op == &Receiver::StateSenseBogusACK) return "StateSenseBogusACK";
    return "(unknown)";
  };
  char text[512];
  std::snprintf(text, sizeof text,
                "state=%s next=%s frames=%d collisions=%d attempts=%d collision_slots=%d "
                "busy_slots=%d busy_period=%d data_left=%d ack_left=%d sender_ack=%d",
                name(net.receiver.state), name(net.receiver.next_state), net.receiver.frame_count,
                net.receiver.collision_count, net.receiver.attempt_count,
                net.receiver.collision_slots, net.busy_slots, net.receiver.busy_period,
                net.receiver.data_left, net.receiver.ack_left,
                net.receiver.last_sender != nullptr ? net.receiver.last_sender->ack : -1);
  return text;
}

// What the receiver's bulk move changes, to try it and put it back.
struct ReceiverFields {
  explicit ReceiverFields(const VantNetwork& net)
      : state(net.receiver.state),
        next_state(net.receiver.next_state),
        counts{net.receiver.frame_count,
               net.receiver.collision_count,
               net.receiver.attempt_count,
               net.receiver.collision_slots,
               net.busy_slots,
               net.receiver.busy_period,
               net.receiver.data_left,
               net.receiver.ack_left},
        sender_ack(net.receiver.last_sender->ack) {}
  void Restore(VantNetwork& net) const {
    net.receiver.state = state;
    net.receiver.next_state = next_state;
    net.receiver.frame_count = counts[0];
    net.receiver.collision_count = counts[1];
    net.receiver.attempt_count = counts[2];
    net.receiver.collision_slots = counts[3];
    net.busy_slots = counts[4];
    net.receiver.busy_period = counts[5];
    net.receiver.data_left = counts[6];
    net.receiver.ack_left = counts[7];
    net.receiver.last_sender->ack = sender_ack;
  }
  Receiver::State state, next_state;
  int32_t counts[8];
  int16_t sender_ack;
};

// FinishBusyPeriod is checked against the slots a real network feeds its
// stations: three stations with known backoffs on an ideal channel play
// through the reference loop up to the first slot of a frame (or of a
// collision); from there one copy of the stations takes the bulk move and
// the network plays on slot by slot until every station counts its backoff
// down again or begins its next frame, which is where the move ends. The
// receiver's own FinishBusyPeriod is compared too when no station begins a
// frame in that last slot (the receiver would then sense it as well).
struct BusyCase {
  const char* what;
  std::vector<int32_t> backoffs;  // of stations 0, 1, 2
  std::vector<std::string> args;  // the windows of the draws that follow
  bool success;
  // Slots after the frame's first one: the rest of the frame (2), the
  // answer (3) and the DIFS (2); after a collision the rest of the frame
  // and the DIFS in which no answer came.
  int32_t slots;
  // The one of them in which the transmitters decide: the end of the
  // answer, or of the DIFS without one.
  int32_t decided;
  int32_t retries = 0;  // of every station when the frame begins
};

TEST(StationMovesTest, FinishBusyPeriodEqualsTheSlotsOfTheBusyPeriod) {
  const std::vector<BusyCase> cases = {
      {"lone frame, new backoffs drawn", {1, 3, 4}, {}, true, 8, 6},
      {"lone frame, new backoff 0",
       {1, 3, 4},
       {"cw_min=1", "stage_max=0", "offset_cw=0"},
       true,
       8,
       6},
      {"collision, new backoffs drawn", {2, 2, 4}, {}, false, 5, 5},
      {"collision, new backoff 0",
       {2, 2, 4},
       {"cw_min=1", "stage_max=0", "offset_cw=0"},
       false,
       5,
       5},
      {"collision of three", {2, 2, 2}, {}, false, 5, 5},
      {"collision that drops the frames", {2, 2, 4}, {"retry_limit=1"}, false, 5, 5, 1},
  };
  for (const BusyCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = kAcknowledged;
    args.insert(args.end(), {"nn=3", "ffwd=0"});
    args.insert(args.end(), c.args.begin(), c.args.end());
    Configure(args);
    VantNetwork network;
    for (size_t i = 0; i < 3; ++i) {
      network.nodes[i].backoff = c.backoffs[i];
      network.nodes[i].retries = c.retries;
    }
    // Both the bulk moves and the slots report their deliveries here.
    network.service_log.Enable();
    // Up to the first slot of the frame.
    int32_t played = 0;
    while (network.receiver.transmitters == 0) {
      ASSERT_LT(++played, 20);
      network.PlaySlot();
    }
    ASSERT_EQ(network.receiver.transmitters == 1, c.success);
    const int32_t decided_at = network.clock.steps() - 1 + c.decided;

    std::vector<std::string> bulk, reference;
    std::vector<bool> starts;
    Rand.Seed(7);
    for (VantNode node : network.nodes) {
      // A transmitter finishes its frame; a bystander sits the period out
      // in its backoff.
      if (node.IsTransmitting()) {
        starts.push_back(node.FinishBusyPeriod(c.success, decided_at));
      } else {
        node.SitOutBusyPeriods(1);
        starts.push_back(false);
      }
      bulk.push_back(Describe(node, /*with_channel=*/false));
    }
    const uint32_t bulk_draw = Rand.Integer();
    const ReceiverFields before(network);
    network.CountBusySlots(params.L - 1);
    network.receiver.FinishBusyPeriod(c.success);
    const std::string bulk_receiver = DescribeReceiver(network);
    before.Restore(network);

    Rand.Seed(7);
    auto counting_or_starting = [&network] {
      for (const VantNode& node : network.nodes) {
        if (node.state != &VantNode::StateWaitCW && node.state != &VantNode::StateXmitFirstDATA)
          return false;
      }
      return true;
    };
    int32_t slots = 0;
    do {
      ASSERT_LT(++slots, 50);
      network.PlaySlot();
    } while (!counting_or_starting());
    EXPECT_EQ(slots, c.slots);
    for (size_t i = 0; i < 3; ++i) {
      reference.push_back(Describe(network.nodes[i], /*with_channel=*/false));
      EXPECT_EQ(starts[i], network.nodes[i].state == &VantNode::StateXmitFirstDATA) << i;
    }
    EXPECT_EQ(bulk, reference);
    EXPECT_EQ(bulk_draw, Rand.Integer());
    // A delivered frame's service time, once from each side: the same.
    std::vector<std::pair<int64_t, int64_t>> service_times;
    network.service_log.ForEach([&](int64_t length, int64_t count) {
      service_times.push_back({length, count});
    });
    ASSERT_EQ(service_times.size(), c.success ? 1u : 0u);
    if (c.success) {
      EXPECT_EQ(service_times[0].second, 2);
    }
    if (network.receiver.transmitters == 0) {
      EXPECT_EQ(bulk_receiver, DescribeReceiver(network));
    }
  }
}

// The receiver's quiet slots likewise: k slots skipped at once equal k
// slots of its sensing and acting operations with the same transmitters,
// for each of its phases, a lone sender that does or does not begin its
// frame, the sender's answer flag and small counters.
TEST(ReceiverMovesTest, SkippingQuietSlotsEqualsPlayingThem) {
  std::vector<std::string> args = kAcknowledged;
  args.push_back("nn=2");
  Configure(args);
  VantNetwork net;
  VantNode& sender = net.nodes[0];
  net.receiver.last_sender = &sender;
  const Receiver::State phases[] = {&Receiver::StateNothing, &Receiver::StateFirstDATA,
                                    &Receiver::StateWaitDATA, &Receiver::StateCollision,
                                    &Receiver::StateXmitACK};
  Mismatches mismatches;
  for (Receiver::State phase : phases) {
    for (int32_t transmitters : {0, 1, 2}) {
      for (bool starting : {false, true}) {
        for (int16_t ack : {0, 1}) {
          for (int32_t data_left : {0, 1, 2, 3}) {
            for (int32_t ack_left : {0, 1, 2, 3}) {
              (net.receiver.*phase)();
              if (starting) {
                sender.StateXmitFirstDATA();
              } else {
                sender.StateXmitDATA();
              }
              sender.ack = ack;
              net.receiver.transmitters = transmitters;
              net.receiver.data_left = data_left;
              net.receiver.ack_left = ack_left;
              net.receiver.busy_period = 2;
              const ReceiverFields start(net);
              const int32_t quiet = net.receiver.QuietSlots();
              ASSERT_GE(quiet, 0);
              const std::string from = DescribeReceiver(net);
              for (int32_t k = 1; k <= std::min(quiet, 6); ++k) {
                start.Restore(net);
                net.receiver.SkipSlots(k);
                const std::string skipped = DescribeReceiver(net);
                start.Restore(net);
                for (int32_t slot = 0; slot < k; ++slot) net.receiver.Step();
                mismatches.Check(skipped, DescribeReceiver(net),
                                 std::to_string(k) + " of " + std::to_string(quiet) +
                                     " quiet slots with " + std::to_string(transmitters) +
                                     " transmitters, starting=" + std::to_string(starting) +
                                     ", from " + from);
              }
            }
          }
        }
      }
    }
  }
}

}  // namespace
