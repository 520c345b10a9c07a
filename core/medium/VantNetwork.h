#ifndef VANT_CORE_MEDIUM_VANTNETWORK_H_
#define VANT_CORE_MEDIUM_VANTNETWORK_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/medium/ExactDurations.h"
#include "core/medium/OffGridStarts.h"
#include "core/medium/PowerTable.h"
#include "core/medium/Receiver.h"
#include "core/medium/RunClock.h"
#include "core/medium/ServiceLog.h"
#include "core/medium/StationConfig.h"
#include "core/medium/Traffic.h"
#include "core/medium/VantNode.h"

// What decides the power a station receives from another, fixed when the
// network is built.
enum class ChannelKind : uint8_t {
  kIdeal,           // every pair hears rssi_thr_uw + 1 µW; nothing is stored
  kUniformFading,   // a uniform draw per pair (rssi_typ=1), redrawn at each new attempt
  kRayleighFading,  // a Rayleigh draw per pair (rssi_typ=2), redrawn likewise
  kTopology,        // the `topology` groups, fixed for the run
};

// The shared channel, its stations and the receiver (the access point):
// the medium itself, one slot exactly as the rules read.
//
// Time advances in backoff slots. In every slot (PlaySlot): the stations
// with a load take the frames that arrived before the slot's start
// (docs/traffic.md); every station runs its sensing operation, then every station its activity
// operation; UpdateNetwork counts the transmitters, adds up the power each station senses
// (redrawing a station's row and column of the power table when it begins a new attempt under
// fading) and accounts idle and busy slots; the receiver (core/medium/Receiver.h) senses and then
// acts; while the receiver answers, every station is made to sense the channel busy
// (UpdateNetworkAP); the slot counter and simulated time advance. Flow tests the stop rule before
// every slot. The counter, the time and the stop rule are the run's clock (`clock`,
// core/medium/RunClock.h), which the loop and every engine advance through its own operations only.
//
// Flow is PlaySlot in a loop and nothing else: the reference every faster
// engine is compared with. The engines are built above the network and
// play the same slots with less work through the operations below, the
// receiver's and the stations' own; which one plays a run is chosen in
// core/engines/EngineChoice.h, and docs/fast-forward.md explains why each is exact.
// The report (core/report/VantReport.h) reads the network when the run is over.
//
// The stations' rules read each station's own configuration
// (core/medium/StationConfig.h: access, frame timing, traffic), which the network
// builds from the parameters once, with the stations, and keeps for the
// run; the receiver reads its sender's. The network itself reads the
// parameters only for the channel, the stop rule and the clock, and the
// station count from `nn` (which ConfigureParams sets from a topology).
//
// `rssi_matrix` (core/medium/PowerTable.h) gives the power (microwatts) station r
// receives while station s transmits. Every counter is a 32-bit signed
// integer; the clock stops the run with an error before the slot counter could wrap.
// The network owns all its parts; the loop allocates nothing. The network
// writes of a station only `rssi` and `transmitters` (the receiver `ack`;
// with `at_once`, core/medium/OffGridStarts.h, `off_grid` and `lead`).
class VantNetwork {
 public:
  // Builds the stop rule, the stations' configurations, the stations, the
  // power table and the receiver from the initialised global parameters. Ends the program with exit
  // code 1 (no stop condition), 5 (bad topology index) or 2 (a `shownode`
  // or a frames/runs limit that the stations cannot serve).
  VantNetwork();
  virtual ~VantNetwork();
  // The receiver and the stations' log point into the network.
  VantNetwork(const VantNetwork&) = delete;
  VantNetwork& operator=(const VantNetwork&) = delete;

  // The reference loop: slots until the stop rule ends the run, with the
  // trace at `debug` above 2 (its line ended unless `end_line` is false:
  // the warm-up's slots and the measured run's are one line).
  void Flow(bool end_line = true);
  // The end of the warm-up (RunClock::BeginWarmUp), between two slots:
  // the stations take the arrivals before the next slot, as its start
  // would; then every counter the report reads starts again from 0 (the
  // receiver's, the channel's, the stations', the queues' and the logs')
  // and the frames present now, which arrived or began their service
  // during the warm-up, count in no per-frame measure when they leave.
  // The stations' states and the queues' frames stay; the clock goes on.
  void EndWarmUp();
  // One slot of the medium, the stop rule aside; debug builds then check
  // every station's and the receiver's consistency (CheckConsistency).
  void PlaySlot();
  // Debug builds: the consistency of every station and of the receiver
  // (core/medium/Consistency.h). Does nothing with NDEBUG.
  void CheckConsistency() const;
  // The stations with a load take the frames that arrived before the
  // slot's start, knowing the slots the clock passed at once before it
  // (RunClock::PassedAtOnce); the first step of PlaySlot.
  void TakeArrivals();
  // After the last slot, whichever engine played it: the stations deliver
  // a no-ACK frame the receiver counted in it (VantNode::FinishRun), and
  // the queues take the frames that arrived during it and count their
  // empty time.
  void EndRun();
  // The rest of a slot once every station has sensed and acted: the
  // channel (UpdateNetwork), the receiver, its override, the counters and
  // the clock.
  void FinishSlot();
  void UpdateNetwork();
  void UpdateNetworkAP();

  // The slot's transmitters as the receiver sees them: `sending` stations,
  // the last of them `last` (ignored when none); then CountChannel.
  void CountTransmitters(int32_t sending, VantNode* last);
  // Idle and busy slots and the idle-run histogram, from the receiver's
  // `transmitters`.
  void CountChannel();
  // `slots` more slots of the channel as the last one: idle ones lengthen
  // the idle run; busy ones (REQUIRES idle_run == 0) add to busy_slots.
  void CountIdleSlots(int32_t slots) { idle_run += slots; }
  void CountBusySlots(int32_t slots) { busy_slots += slots; }

  // Whether the run goes on: the stop rule's limit is not reached yet.
  bool Continues() const { return clock.Continues(receiver.frame_count, receiver.attempt_count); }

  // Whether the channel is drawn afresh at each new attempt.
  bool IsFading() const {
    return channel_kind == ChannelKind::kUniformFading ||
           channel_kind == ChannelKind::kRayleighFading;
  }
  // The power of one pair, in microwatts, on the ideal channel and under
  // each kind of fading; changes nothing but the random state. A
  // topology's pairs are written from its groups, and anything else is
  // hidden (0).
  double GenerateRSSIIdeal();
  double GenerateRSSIUniform();
  double GenerateRSSIRayleigh();
  // The ideal channel keeps no table (every pair hears the ideal power);
  // fading and topologies store one value per pair, all 0.
  void AllocateRSSI();
  // Both entries of every pair of distinct stations become `value`.
  void InitializeRSSI(double value);
  // One generator call per pair (i < j, in order) gives both entries: the
  // fading draw, or nothing on the ideal channel, whose table holds its one
  // value already. REQUIRES: not a topology.
  void InitializeRSSI();
  // Redraws row k and column k, station k's own entry included.
  // REQUIRES: fading.
  void GenerateNodeRSSI(int32_t k);
  void ParseTopology();

  // The power station `row` receives while station `column` transmits.
  double Rssi(int32_t row, int32_t column) const { return rssi_matrix.Get(row, column); }
  // Both entries of the pair become `value`.
  void SetRssi(int32_t row, int32_t column, double value) { rssi_matrix.Set(row, column, value); }

  // The slot counter, the simulated time and the stop rule.
  RunClock clock;
  PowerTable rssi_matrix;
  int32_t busy_slots;
  int32_t idle_run;
  // Idle-run lengths 0..cw_min * 2^stage_max, the widest window of the
  // stations (longer runs count in the last cell); kept only with
  // `pdf_idle`, its only reader, and empty otherwise.
  std::vector<int32_t> idle_runs;
  std::vector<VantNode> nodes;
  // The stations' service times (MAC delay), kept once enabled (the report
  // asks for them before the run).
  ServiceLog service_log;
  // The stations' sources and queues (none when every station is
  // saturated) and their sojourns.
  Traffic traffic;
  Receiver receiver;
  ChannelKind channel_kind;
  // Whether the stations' counters count from the run's first slot, as the
  // consistency checks' agreement of attempts needs (CheckConsistency):
  // false once the warm-up restarted them, or a check of the counter's
  // limit set them near it.
  bool counted_from_start;

  // The slots' lengths with exact durations (`timing=exact`,
  // docs/timing.md); off otherwise, when every slot lasts `slot`.
  ExactDurations durations;
  // Whether a station sends at once off the grid (`at_once`,
  // core/medium/OffGridStarts.h): PlaySlot then settles the slot's starts.
  bool off_grid_starts;

  // The configuration every station has, or nullptr when two stations'
  // differ or there are none: what an engine that moves all stations alike
  // needs (the contention cycles). Found once, when the network is built.
  const StationConfig* SharedConfig() const { return shared_config_; }
  // The stations' configurations and classes (the report's rows per class).
  const StationConfigs& configs() const { return configs_; }

 private:
  void BuildNodes(int32_t count);
  // The largest cw_min * 2^stage_max of the stations.
  int32_t WidestWindow() const;
  const StationConfig* FindSharedConfig() const;

  // The stations' configurations, which they point into: built with them,
  // never changed afterwards.
  StationConfigs configs_;
  // The classes the run's checks read, which the stations were built from.
  ClassList classes_;
  const StationConfig* shared_config_;
  // With `off_grid_starts`: the start of the slot played last, and room
  // for one slot's starts.
  double previous_start_;
  std::vector<OffGridStart> starts_;
  // Calls fill(draw) with `draw` the generator of the channel's fading.
  // REQUIRES: fading.
  template <typename Fill>
  void WithGenerator(Fill fill);
};

#endif  // VANT_CORE_MEDIUM_VANTNETWORK_H_
