#ifndef VANT_CORE_VANTNETWORK_H_
#define VANT_CORE_VANTNETWORK_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/PowerTable.h"
#include "core/VantNode.h"
#include "stats/SimpleStats.h"
#include "stats/Stopwatch.h"

// The shared channel, its stations and the receiver (the access point):
// the model itself, one slot exactly as the rules read.
//
// Time advances in backoff slots. In every slot (PlaySlot): every station
// runs its sensing operation, then every station its activity operation;
// UpdateNetwork counts the transmitters, adds up the power each station
// senses (redrawing a station's row and column of the power table when it
// begins a new attempt under fading) and accounts idle and busy slots; the
// receiver runs its sensing and then its acting operation; while the
// receiver answers, every station is made to sense the channel busy
// (UpdateNetworkAP); the slot counter and simulated time advance. Flow
// tests the stop predicate before every slot.
//
// The receiver decides by the number of transmitters alone: one transmitter
// beginning a frame starts a reception, two or more overlap into a
// collision period that lasts while anybody transmits; there is no capture.
// The power table only decides what the stations hear of each other.
//
// With `ffwd` off or the trace on, Flow is PlaySlot in a loop and nothing
// else: the reference every faster engine is compared with. Otherwise Flow
// hands the run to the fast-forward engine (core/FastForward.h), which
// plays the same slots with less work through the operations below and the
// stations' own; docs/fast-forward.md explains why each engine is exact.
//
// `rssi_matrix` (core/PowerTable.h) gives the power (microwatts) station r
// receives while station s transmits. Every counter is a 32-bit signed
// integer; the loop stops with an error before the slot counter could wrap.
// The network owns all its parts; the loop allocates nothing. The network
// writes of a station only `rssi`, `transmitters` and `ack`.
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

  // Runs slots until the stop predicate yields false.
  void Flow();
  // One slot of the model, the stop predicate aside.
  void PlaySlot();
  // The rest of a slot once every station has sensed and acted: the
  // channel (UpdateNetwork), the receiver, its override, the counters and
  // the clock.
  void FinishSlot();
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
  // A frame received: the counters, the sender's answer flag, and under
  // RTS/CTS the rest of the exchange on the clock.
  void Succeed();
  // Succeed without the clock: what the receiver counts.
  void CountSuccess();
  void Collide();

  // What engines need of the receiver. With the transmitters of the coming
  // slots equal to those of the last one, its quiet slots are how many
  // coming slots run the same two operations again with only counters
  // changing (0 when the next one may decide, VantNode::kUnbounded when
  // nothing ends the pattern); SkipReceiverSlots(k) leaves the receiver as
  // k such slots would. REQUIRES: 0 <= k <= ReceiverQuietSlots().
  int32_t ReceiverQuietSlots() const;
  void SkipReceiverSlots(int32_t slots);
  // The receiver's side of a whole busy period of a channel every station
  // hears, from its second slot to the end of the answer (a lone frame,
  // `success`) or until the channel is idle (a collision): the frame or
  // collision is counted and the receiver is idle again.
  void FinishBusyPeriod(bool success);
  // The same for no-ACK access, from a transmission's second slot to its
  // last: a lone frame (`success`) is received and counted in its last
  // slot and the receiver is idle again; a collision goes on, to be judged
  // by the receiver's next sensing. REQUIRES: L >= 2; the receiver began a
  // reception or a collision in the last slot.
  void FinishNoAckFrame(bool success);

  // The slot's transmitters as the receiver sees them: `sending` stations,
  // the last of them `last` (ignored when none); then CountChannel.
  void CountTransmitters(int32_t sending, VantNode* last);
  // Idle and busy slots and the idle-run histogram, from `transmitters`.
  void CountChannel();
  // `slots` more slots of the channel as the last one: idle ones lengthen
  // the idle run; busy ones (REQUIRES idle_run == 0) add to busy_slots.
  void CountIdleSlots(int32_t slots) { idle_run += slots; }
  void CountBusySlots(int32_t slots) { busy_slots += slots; }
  // Advances the slot counter, ending the run with an error before it
  // could wrap.
  void StepCounters(int32_t slots);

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
  bool IsFading() const;
  // The ideal channel keeps no table (every pair hears the ideal power);
  // fading and topologies store one value per pair, all 0.
  void AllocateRSSI();
  // Both entries of every pair of distinct stations become `value`.
  void InitializeRSSI(double value);
  // One generator call per pair (i < j, in order) gives both entries.
  void InitializeRSSI();
  // Redraws row k and column k, station k's own entry included.
  void GenerateNodeRSSI(int32_t k);
  void ParseTopology();

  // Prints the report on standard output (and the "sim" line); see
  // core/VantReport.h.
  void Statistics();

  // The power station `row` receives while station `column` transmits.
  double Rssi(int32_t row, int32_t column) const { return rssi_matrix.Get(row, column); }
  // Both entries of the pair become `value`.
  void SetRssi(int32_t row, int32_t column, double value) { rssi_matrix.Set(row, column, value); }

  int32_t frame_count;
  int32_t collision_count;
  int32_t attempt_count;
  int32_t step_count;
  PowerTable rssi_matrix;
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
  // The stations' service times (MAC delay), kept when the report needs
  // them.
  ServiceLog service_log;
  VantNode* last_sender;
  Stopwatch sim_watch;
  SimpleStats stats_table;
  State next_state;
  State state;
  Predicate stop_by;
  Generator generate_rssi;

 private:
  void BuildNodes(int32_t count);
  // One transmitter alone on the air, and it began its frame in this slot.
  bool LoneStarter() const;
  // "start of reception": the receiver's reaction to a lone starter.
  void StartReception();
  // The last slot of a received frame: no-ACK access counts it at once,
  // acknowledged access begins the answer.
  void EndFrame();
  // The per-slot trace of the receiver, buffered: one line for the whole
  // run on standard error.
  void Trace(char item);
  void TraceCount();
  void FlushTrace();

  bool tracing_;
  size_t trace_length_;
  char trace_buffer_[1 << 16];
};

#endif  // VANT_CORE_VANTNETWORK_H_
