#ifndef VANT_CORE_VANTNETWORK_H_
#define VANT_CORE_VANTNETWORK_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/SlotClock.h"
#include "core/VantNode.h"
#include "stats/SimpleStats.h"
#include "stats/Stopwatch.h"

// The shared channel, its stations and the receiver (the access point).
//
// Time advances in backoff slots. In every slot (Flow): the stop predicate
// is tested; every station runs its sensing operation, then every station
// its activity operation; UpdateNetwork counts the transmitters, adds up the
// power each station senses (redrawing a station's row and column of the
// power table when it begins a new attempt under fading) and accounts idle
// and busy slots; the receiver runs its sensing and then its acting
// operation; while the receiver answers, every station is made to sense the
// channel busy; the slot counter and simulated time advance.
//
// The receiver decides by the number of transmitters alone: one transmitter
// beginning a frame starts a reception, two or more overlap into a
// collision period that lasts while anybody transmits; there is no capture.
// The power table only decides what the stations hear of each other.
//
// The loop plays each slot as described above with less work: a station
// whose slot is one of the commonest (a DIFS, a backoff or a transmission
// going on, a backoff frozen by a busy slot, a DIFS ending into a backoff)
// is stepped inline (VantNode::QuickStep) rather than through its two
// operation pointers. Without a redraw the receiver reads nothing of the
// stations but who transmits, so it runs before the stations are given
// their power sums (CountSenders, then AccountSenders), which then include
// its override at once; and the sums are not written again when the
// channel is the one the stations already hold (`sensed_`: the same lone
// transmitter, an idle channel, or the answer with as many transmitters).
//
// Fast-forward (option `ffwd`, on by default). Most slots change nothing
// but counters: every station counting its backoff down on an idle channel,
// a frame or an answer in progress, a DIFS being waited out. After each
// slot played in full, Flow asks whether the next slots can be skipped. A
// slot repeats the last one when every station's activity is an operation
// that can repeat (its pattern number, VantNode::QuietSlots), the receiver's
// acting operation is one that can repeat (ReceiverQuietSlots), and no
// station began a new attempt (so the power table did not change). Then
// the set of transmitters, the power sums, the answer flags and the
// receiver's override of `rssi` are the same in the next slot as in the
// last one, by induction for as many slots as no counter reaches the value
// at which an operation decides differently; each station and the receiver
// tell that number from their counters. Over k such slots nothing is drawn
// and nothing but counters moves: backoff, data_left, ack_left, difs_left,
// slots_backoff, slots_tx, busy_period, busy_slots or idle_run (the channel
// of the last slot tells which), step_count and sim_time. They all advance
// by k at once; the next slot is played in full again. k is cut by the stop
// condition, tested before each skipped slot as before each played one
// (frames and attempts cannot change, steps count, the time limit is
// compared between the additions of `slot`), and by the slot counter's
// limit, whose slots are left to the loop so it fails at the same slot.
// `sim_time` takes exactly the values of the running sum: the SlotClock
// `clock_` adds `slot` one by one, or takes a run of additions at once where
// it is proven that each adds the same rounded step (see there). The
// slot-by-slot loop stays the reference: it runs with ffwd=0 and with the
// trace (`debug` above 2). tests/core/FastForwardTest.cpp and
// tools/ffwd-diff.sh compare both loops on random option sets.
//
// Contention cycles (part of the fast-forward). On an ideal channel (every
// station hears every other one, no fading, no topology) with acknowledged
// access, what happens between two draws is known in advance: once every
// station counts its backoff down on an idle channel, the stations with the
// smallest backoff m begin to transmit in the m-th slot (CountDown); then a
// lone frame or a collision lasts L slots, the answer of a frame begins in
// its last slot and ends slots_response slots later with the receiver's and
// the transmitter's success, a collision ends when the channel is idle and
// its transmitters fail a DIFS later, while every other station freezes in
// the frame's second slot and waits the same DIFS; at its end every
// station takes its backoff up again or, with a new backoff of 0, begins a
// transmission (FinishBusyPeriod). RunCycles plays these stretches one after
// the other, each in one step that leaves every counter, state operation,
// draw and the clock exactly as its slots would, through the same
// operations (StateSense, Collide, VantNode::Succeed, ...). It needs
// L >= 2 and slots_response >= slots_difs >= 1 (CanRunCycles): a shorter
// answer ends, clearing the transmitter's flag, before the transmitter's
// DIFS does, and that case is left to the slot loop. A stretch is
// played only if the stop condition holds before each of its slots
// (TakeSlots: a frames or attempts limit reached inside it, a steps or time
// limit, the RTS/CTS tail at the success, the slot counter's limit);
// otherwise the engine hands the stations what they sense of the last slot
// and the loop goes on slot by slot.
//
// `rssi_matrix` row r, column s is the power (microwatts) station r
// receives while station s transmits. Every counter is a 32-bit signed
// integer; the loop stops with an error before the slot counter could wrap.
// The network owns all its parts; the loop allocates nothing.
class VantNetwork {
 public:
  using State = void (VantNetwork::*)();
  using Predicate = bool (VantNetwork::*)();
  using Generator = double (VantNetwork::*)();

  // Builds the stop condition, the stations, the power table and the
  // receiver from the initialised global parameters. Ends the program with
  // exit code 1 (no stop condition), 5 (bad topology index) or 2 (a
  // `shownode` or a frames/runs limit that the stations cannot serve).
  VantNetwork();
  virtual ~VantNetwork();

  // Runs the slotted loop until the stop predicate yields false.
  void Flow();
  void UpdateNetwork();
  void UpdateNetworkAP();

  // The receiver's acting operations.
  void StateNothing();
  void StateFirstDATA();
  void StateWaitDATA();
  void StateCollision();
  void StateXmitACK();
  // The receiver's sensing operations.
  void StateSense();
  void StateSenseDATA();
  void StateSenseCollision();
  void StateSenseBogusACK();
  void Succeed();
  void Collide();

  bool StopByFrames();
  bool StopByAttempts();
  bool StopBySteps();
  bool StopByTime();

  // Power generators: each returns microwatts and changes nothing but the
  // random state.
  double GenerateRSSIIdeal();
  double GenerateRSSINothing();
  double GenerateRSSIUniform();
  double GenerateRSSIRayleigh();
  void AllocateRSSI();
  // Both entries of every pair of distinct stations become `value`.
  void InitializeRSSI(double value);
  // One generator call per pair (i < j, in order) gives both entries.
  void InitializeRSSI();
  // Redraws row k and column k, station k's own entry included.
  void GenerateNodeRSSI(int32_t k);
  void ParseTopology();

  // Prints the report on standard output (and the "sim" line).
  void Statistics();

  // Stored column by column, so that what every station receives from one
  // transmitter is contiguous.
  double& Rssi(int32_t row, int32_t column) {
    return rssi_matrix[static_cast<size_t>(column) * static_cast<size_t>(nodes.size()) +
                       static_cast<size_t>(row)];
  }

  int32_t frame_count;
  int32_t collision_count;
  int32_t attempt_count;
  int32_t step_count;
  std::vector<double> rssi_matrix;
  double sim_time;
  int32_t transmitters;
  int32_t data_left;
  int32_t ack_left;
  int32_t collision_slots;
  int32_t busy_slots;
  int32_t idle_run;
  int32_t busy_period;
  // Idle-run lengths 0..cw_min * 2^stage_max (longer runs count in the last
  // cell); kept only with `pdf_idle`, its only reader, and empty otherwise.
  std::vector<int32_t> idle_runs;
  std::vector<VantNode> nodes;
  VantNode* last_sender;
  Stopwatch sim_watch;
  SimpleStats stats_table;
  State next_state;
  State state;
  Predicate stop_by;
  Generator generate_rssi;

 private:
  void BuildNodes(int32_t count);
  // "start of reception": the receiver's reaction to a lone transmitter
  // that begins a frame.
  void StartReception();
  void StepCounters(int32_t slots);
  // UpdateNetwork with the run's fixed values already at hand.
  void AccountSlot(bool fading, double threshold);
  // UpdateNetwork for a slot without redraw whose transmitters are the
  // first `sending` entries of `senders_`, in station order, in two steps:
  // CountSenders, the channel as the receiver sees it, before the
  // receiver's operations, and AccountSenders, the power every station
  // senses (with UpdateNetworkAP's override), after them.
  void CountSenders(int32_t sending);
  void AccountSenders(int32_t sending, double threshold);
  // Idle and busy slots and the idle-run histogram, from `transmitters`.
  void CountChannel();
  // Skips the coming slots in which only counters change (see the top).
  void FastForward(double slot);
  // Whole contention cycles at once on an ideal channel (see the top).
  // RunCycles starts where every station counts its backoff down on an
  // idle channel, with the receiver idle; CountDown and FinishBusyPeriod
  // return false, having changed nothing, when the stop condition would end
  // the run inside their stretch.
  bool CanRunCycles() const;
  void RunCycles();
  bool CountDown();
  bool FinishBusyPeriod();
  // Advances the slot counter and the clock by `slots` slots if the stop
  // condition holds before each of them (see there).
  bool TakeSlots(int64_t slots, int64_t event, int32_t frames_gain, int32_t attempts_gain);
  int32_t ReceiverQuietSlots() const;
  void SkipReceiverSlots(int32_t slots);
  bool IsFading() const;
  // The per-slot trace of the receiver, buffered: one line for the whole
  // run on standard error.
  void Trace(char item);
  void TraceCount();
  void FlushTrace();
  void PrintStationRows();
  void PrintIdleRuns() const;
  void PushNetworkColumns();

  // The stations transmitting in the current slot, in station order.
  std::vector<int32_t> senders_;
  // The channel whose power sums and transmitter count every station holds
  // (rssi, transmitters): the lone transmitter's index, kIdleChannel,
  // kAnswering minus the number of transmitters while the receiver answers,
  // or kUnknownChannel (several transmitters, or written elsewhere).
  static constexpr int64_t kIdleChannel = -1;
  static constexpr int64_t kUnknownChannel = -2;
  static constexpr int64_t kAnswering = -3;
  int64_t sensed_;
  bool tracing_;
  size_t trace_length_;
  char trace_buffer_[1 << 16];
  // Advances sim_time over skipped slots of length params.slot.
  SlotClock clock_;
};

#endif  // VANT_CORE_VANTNETWORK_H_
