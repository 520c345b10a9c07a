#ifndef VANT_CORE_VANTNODE_H_
#define VANT_CORE_VANTNODE_H_

#include <cstdint>

#include "core/FrameQueue.h"
#include "core/ServiceLog.h"
#include "core/StationConfig.h"

// One DCF station, saturated (it always has a frame to send) or, with a
// queue, served by a source of its own (docs/traffic.md). The network
// steps it twice per slot: first a sensing operation, which judges the
// previous slot from `rssi`, `transmitters` and `ack`, then an activity
// operation, which declares what the station does in this slot. `state` is
// the operation that ran last and `next_state` the one to run next; only the
// state operations write them. The network writes `rssi`, `transmitters`
// and `ack`; everything else belongs to the station, and the engines that
// play slots faster (docs/fast-forward.md) move it only through the
// station's own operations: the inline step, the skip of quiet slots and
// the bulk moves below, each equal to the state operations it replaces.
// The inline step and the skips are defined in core/StationMoves.*: an
// engine that calls them includes core/StationMoves.h.
// It reports each delivered frame's service time to its ServiceLog; with a
// queue it may go idle (core/StationTraffic.h).
//
// Its rules read its own configuration (core/StationConfig.h), given when
// it is built; of the parameters only the channel's threshold and the slot.
//
// Two access modes, chosen by `no_difs`:
//  - acknowledged access (no_difs == 0): wait a DIFS of idle slots, count
//    the backoff down in idle slots (a busy slot freezes it and asks for a
//    new DIFS), transmit L slots without listening, then wait for the
//    receiver's answer. No answer begun within a DIFS after the
//    transmission, or none at the end of the answer time, is a failure.
//  - no-ACK access: no DIFS and no answer; a busy slot only freezes the
//    backoff, and a transmission succeeds when it was the only one on the
//    air in every one of its slots.
// A failure doubles the contention window up to stage_max (binary
// exponential backoff); after retry_limit retransmissions the frame is
// dropped, which also counts as a failure, and the next frame starts over at
// stage 0.
class VantNode {
 public:
  using State = void (VantNode::*)();
  enum : uint8_t {
    kTransmitting = 1,
    kStartingTransmitting = 2,
    kNewAttempt = 4,
    // The activity operations that can repeat slot after slot with only
    // counters changing carry a pattern number (fast-forward, QuietSlots).
    kPatternMask = 15 << 3,
    kPatternBackoff = 1 << 3,       // StateWaitCW
    kPatternDIFS = 2 << 3,          // StateWaitDIFS
    kPatternTransmission = 3 << 3,  // StateXmitDATA
    kPatternAnswerWait = 4 << 3,    // StateWaitACK
    kPatternNoAckOK = 5 << 3,       // StateNoAckWaitDATAOK
    kPatternNoAckFail = 6 << 3,     // StateNoAckWaitDATAFail
    kPatternIdle = 7 << 3,          // StateIdle (core/StationTraffic.h)
    kPatternIdleDIFS = 8 << 3,      // StateWaitIdleDIFS (likewise)
  };

  // REQUIRES: the global parameters are initialised; `config` outlives the
  // station (and its copies). Deliveries go to `log` (none without one),
  // whose slot counter tells the slot being played; with a `queue`
  // (outliving it) the station has a load and starts idle.
  VantNode(int32_t index, const StationConfig& config, ServiceLog* log = nullptr,
           FrameQueue* queue = nullptr);
  virtual ~VantNode();

  void StateAdvance() { (this->*next_state)(); }

  // The station's two operations of a slot in the commonest cases (listed
  // in core/StationMoves.h), inline and without the two calls. The same as
  // two StateAdvance calls; returns false, having changed nothing, for
  // every other slot, which the caller then steps in full. `threshold` is
  // the run's rssi_thr_uw. The fast-forward engine runs it for every
  // station of every slot it plays.
  inline bool QuickStep(double threshold);

  // Strictly below the threshold: a sum equal to it is busy, which is how
  // the receiver's answer makes every station sense the channel busy.
  bool IsChannelIdle() const;
  // What the operation in `state` means to the network: acknowledged access
  // transmits in StateXmitFirstDATA and StateXmitDATA, starts a transmission
  // in StateXmitFirstDATA and a new attempt in StateWaitFirstDIFS; no-ACK
  // access transmits in its three StateNoAckWaitDATA operations and starts
  // both a transmission and an attempt in StateNoAckWaitDATAFirst. The
  // answers are read from `state_flags`, which every state operation writes
  // together with `state`, so the network's per-slot scans compare no
  // operation pointers. Each access mode reaches only its own operations
  // (the constructor, TakeUpBackoff and StateSenseCW choose by `no_difs`), so the
  // flags of an operation need not depend on the mode.
  bool IsTransmitting() const { return (state_flags & kTransmitting) != 0; }
  bool IsStartingTransmitting() const { return (state_flags & kStartingTransmitting) != 0; }
  bool IsNewAttempt() const { return (state_flags & kNewAttempt) != 0; }

  // Slot skipping (docs/fast-forward.md). With the channel of the coming
  // slots equal to the one a station last sensed (`rssi`, `transmitters`),
  // its quiet slots are how many coming slots run the same two operations
  // as the last slot (the sensing operation in `next_state` choosing again
  // the activity in `state`) while changing nothing but counters, with no
  // draw and no decision; 0 when the next slot may do anything else,
  // kUnbounded when the pattern never ends by itself. Skipping k of them
  // leaves the station exactly as k such slots would.
  static constexpr int32_t kUnbounded = INT32_MAX;
  // For the `count` stations from `first` on: the smallest number of quiet
  // slots, at most `limit` (stopping at the first 0); then SkipSlots on each
  // of them. REQUIRES for SkipSlots: 1 <= slots <= the value of the
  // QuietSlots call just before, with nothing changed in between. Defined
  // with the per-station calls (core/StationMoves.cpp), which inline there.
  static int32_t QuietSlots(VantNode* first, int32_t count, int32_t limit);
  static void SkipSlots(VantNode* first, int32_t count, int32_t slots);
  // The same for this station alone, with the run's rssi_thr_uw at hand;
  // inline, for the engines that keep a count per station
  // (core/EventEngine.h) and step most stations through nothing else.
  inline int32_t QuietSlots(double threshold);
  inline void SkipSlots(int32_t slots);
  // For the event engine (acknowledged access): its silent slots are how
  // many coming slots, with the channel it last sensed and the answer flag
  // it holds, change nothing that anybody else reads of the station
  // (whether it transmits or begins an attempt) and draw nothing. They are
  // its quiet slots, and further: an idle DIFS runs on into the backoff it
  // ends in (when the backoff is not 0, which would begin a transmission at
  // once); a busy slot in the backoff freezes it into a DIFS that every
  // further busy slot restarts; a frame's first slot runs on to its last
  // one, although the second one ends IsStartingTransmitting; an attempt's
  // first DIFS slot runs on like the others; and with the answer flag set,
  // the answer wait runs on to its decision. SkipSlots(k) leaves the
  // station as k such slots would, its state operations included.
  // REQUIRES: no_difs == 0; for SkipSlots, 0 <= k <= the value of the
  // SilentSlots call just before.
  inline int32_t SilentSlots(double threshold);

  // Bulk moves, for the contention cycles on an ideal channel (see
  // docs/fast-forward.md): whole stretches of slots at once, each leaving
  // every field exactly as the slots it replaces would, draws included.
  //
  // `slots` idle slots of the backoff countdown (StateSenseCW, StateWaitCW).
  // REQUIRES: the backoff pattern, 0 <= slots < backoff.
  void CountDown(int32_t slots) {
    backoff -= slots;
    slots_backoff += slots;
  }
  // The countdown to its end: backoff - 1 idle slots, then the idle slot in
  // which the counter reaches 0 and the transmission begins
  // (StateXmitFirstDATA, or StateNoAckWaitDATAFirst in no-ACK access).
  // REQUIRES: the backoff pattern, backoff >= 1.
  void CountDownToTransmission();
  // `periods` whole busy periods of a channel every station hears, sat out
  // by a station that counts its backoff down: it freezes in each period's
  // second slot and takes the backoff up again, with the counter unchanged,
  // in the slot after the period. Acknowledged access waits out a DIFS
  // that ends in a StateWaitCW slot, one backoff slot per period; no-ACK
  // access stays in StateWaitCW through the frame's L slots, the DIFS
  // counter reloaded in each. REQUIRES: the backoff pattern, periods >= 0.
  // Commutes with CountDown, so a station that sat out several countdowns
  // and busy periods can be brought up to date in two calls.
  void SitOutBusyPeriods(int32_t periods);
  // Acknowledged access: the rest of the station's transmission that began
  // in the last slot, to the end of the DIFS after it, on a channel every
  // station hears. The station stays L - 1 more slots on the air and then
  // waits for the answer, which comes only when it was alone (`success`):
  // it succeeds when the answer time is over and waits a DIFS, or fails
  // when the DIFS after its frame passes without an answer. At the end it
  // takes its new backoff up (StateWaitCW) or, with a new backoff of 0,
  // begins its next transmission (StateXmitFirstDATA) and returns true.
  // REQUIRES: L >= 2, slots_response >= slots_difs >= 1; the station began
  // a transmission in the last slot. `decided_at` is the slot in which
  // its sensing decides the outcome.
  bool FinishBusyPeriod(bool success, int32_t decided_at);
  // No-ACK access: the rest of the station's transmission that began in the
  // last slot, on a channel every station hears: L - 1 more slots on the
  // air with the same transmitters in each, then the slot in which it
  // judges the last one (`decided_at`), succeeding when it was alone
  // (`success`), and takes its new backoff up (StateWaitCW) or, with a new
  // backoff of 0, begins its next transmission (StateNoAckWaitDATAFirst)
  // and returns true. REQUIRES: L >= 2; the station began a transmission
  // in the last slot.
  bool FinishNoAckTransmission(bool success, int32_t decided_at);

  // The rest of this station's RTS/CTS exchange (data frame, final ACK) in
  // slots, put on the clock at once after a success (RunClock::AdvanceTail);
  // 0 in basic access. Every reader of the tail asks here.
  int32_t ExchangeTail() const;
  // Traffic below saturation (core/StationTraffic.h).
  void TakeArrivals(double now, int32_t passed);
  void FinishRun();
  int64_t DeliverQueued(int32_t slot);
  bool HasFrame() const { return queue == nullptr || !queue->Empty(); }
  void EndCountdown();
  void StartIdle();
  void StateIdle();
  void StateSenseIdle();
  void StateWaitIdleDIFS();
  void StateSenseIdleDIFS();

  void Generate();
  // Where a DIFS has ended or an attempt was decided, with a backoff
  // drawn: the backoff is counted down from the next slot (StateWaitCW),
  // or, when it is 0, the countdown ends at once (EndCountdown).
  void TakeUpBackoff();
  void Reset();
  void ResetDIFS();
  void ResetACK();
  void ResetDATA();
  // The attempt succeeded, or failed (a drop at the retry limit included),
  // in the slot being played; the *At forms name the slot, for the bulk
  // moves, which decide slots ahead of the slot counter.
  void Succeed();
  void Collide();
  void SucceedAt(int32_t slot);
  void CollideAt(int32_t slot);

  // Acknowledged access.
  void StateWaitFirstDIFS();
  void StateWaitDIFS();
  void StateSenseDIFS();
  void StateWaitCW();
  void StateSenseCW();
  void StateXmitFirstDATA();
  void StateXmitDATA();
  void StateSenseBogusDATA();
  void StateWaitACK();
  void StateSenseACK();
  // No-ACK access (StateWaitCW and StateSenseCW serve both modes).
  void StateNoAckWaitDATAFirst();
  void StateNoAckWaitDATAOK();
  void StateNoAckWaitDATAFail();
  void StateNoAckSenseDATA();
  void StateNoAckSenseDATAFail();

  int32_t id;
  int32_t stage;
  int32_t successes;
  int32_t collisions;
  int32_t retries;
  int32_t slots_backoff;
  int32_t slots_tx;
  double rssi;
  int32_t backoff;
  int32_t data_left;
  int32_t ack_left;
  int32_t difs_left;
  int16_t ack;
  int32_t transmitters;
  State state;
  State next_state;
  // The predicates' answers for `state` (kTransmitting, ...) and its pattern number.
  uint8_t state_flags;
  // Frames given up at the retry limit (each also counts in `collisions`).
  int32_t drops;
  // The slot in which the service of the current frame began.
  int32_t service_start;
  // The station's source and queue; nullptr when saturated.
  FrameQueue* queue;
  // Frames of the warm-up still to leave (VantNetwork::EndWarmUp): their
  // service times and drops count in no measure. 0 without a warm-up.
  int32_t unmeasured;

  // The station's configuration.
  const StationConfig& config() const { return *config_; }

 private:
  // What SkipSlots does, as the last QuietSlots found it.
  enum Skip : uint8_t {
    kSkipNothing,
    kSkipBackoff,        // idle slots of the backoff countdown
    kSkipFrozenBackoff,  // busy slots of a no-ACK backoff
    kSkipTransmission,   // slots of an own transmission
    kSkipBusyDIFS,       // busy slots that keep restarting the DIFS
    kSkipDIFS,           // idle DIFS slots
    kSkipAnswerWait,     // slots of the wait for the receiver's answer
    kSkipDIFSToBackoff,  // idle slots of a DIFS and of the backoff after it
    kSkipFreeze,         // busy slots from the backoff on: a DIFS restarted
    kSkipFrame,          // slots of an own transmission after its first one
    kSkipIdle,           // idle slots of an idle station: its DIFS counted down
    kSkipIdleBusy,       // busy slots of an idle station: its DIFS restarted
    kSkipIdleBusyNoAck,  // the same without DIFSs
    // Added to a DIFS kind: the first slot leaves StateWaitFirstDIFS.
    kSkipFirstDIFS = 0x80,
  };

  void Enter(State operation, uint8_t flags) {
    state = operation;
    state_flags = flags;
  }

  // QuietSlots and SilentSlots of a DIFS (StateSenseDIFS, then StateWaitDIFS; or
  // StateWaitFirstDIFS, with the DIFS's counters), choosing the skip.
  inline int32_t DIFSQuietSlots(bool idle);
  inline int32_t DIFSSilentSlots(bool idle);

  const StationConfig* config_;
  Skip skip_;
  ServiceLog* log_;
};

#endif  // VANT_CORE_VANTNODE_H_
