#ifndef VANT_CORE_MEDIUM_VANTNODE_H_
#define VANT_CORE_MEDIUM_VANTNODE_H_

#include <cassert>
#include <cstdint>

#include "core/medium/ChannelAccess.h"
#include "core/medium/FrameQueue.h"
#include "core/medium/ServiceLog.h"
#include "core/medium/StationConfig.h"
#include "core/medium/StationTraffic.h"

// One DCF station's state machine, built on its two parts: its access
// function (core/medium/ChannelAccess.h: window, stage, backoff, retry counts,
// DIFS, and the rules that move them) and its frame source
// (core/medium/StationTraffic.h: saturated, or a queue with arrivals of its own,
// docs/traffic.md). It derives from both, so that their fields read as the
// station's own, and decides when each of their rules applies; neither
// part knows of it. The network steps it twice per slot: first a sensing
// operation, which judges the previous slot from `rssi`, `transmitters`
// and `ack`, then an activity operation, which declares what the station
// does in this slot. `state` is the operation that ran last and
// `next_state` the one to run next; only the state operations write them.
// The network writes `rssi`, `transmitters` and `ack` (with `at_once` also
// `off_grid` and `lead`: core/medium/OffGridStarts.h); everything else
// belongs to the station, and the engines that play slots faster
// (docs/fast-forward.md) move it only through the station's own
// operations: the inline step, the skip of quiet slots and the bulk moves,
// each equal to the state operations it replaces, specified and defined in
// core/engines/StationMoves.* (an engine that calls them includes
// core/engines/StationMoves.h), and ask it what they need through the predicates
// below. It reports each delivered frame's service time through its frame
// source; with a queue it may go idle (the idle states below). Debug builds
// check its consistency after every slot of the reference loop
// (core/medium/Consistency.h).
//
// Its rules read its own configuration (core/medium/StationConfig.h), given when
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
class VantNode : public ChannelAccess, public StationTraffic {
 public:
  using State = void (VantNode::*)();
  enum : uint8_t {
    kTransmitting = 1,
    kStartingTransmitting = 2,
    kNewAttempt = 4,
  };

  // REQUIRES: the global parameters are initialised; `config` outlives the
  // station (and its copies). Deliveries go to `log` (none without one),
  // whose slot counter tells the slot being played; with a `queue`
  // (outliving it) the station has a load and starts idle.
  VantNode(int32_t index, const StationConfig& config, ServiceLog* log = nullptr,
           FrameQueue* queue = nullptr);
  virtual ~VantNode();

  void StateAdvance() { (this->*next_state)(); }

  // The fast moves: the inline step of the commonest slots, the quiet and
  // silent slots and the skip over them (for one station, or for a range
  // with the smallest count). Specified and defined in core/engines/StationMoves.h
  // (the range forms in core/engines/StationMoves.cpp); an engine that calls them
  // includes that header.
  inline bool QuickStep(double threshold);
  static constexpr int32_t kUnbounded = INT32_MAX;
  static int32_t QuietSlots(VantNode* first, int32_t count, int32_t limit);
  static void SkipSlots(VantNode* first, int32_t count, int32_t slots);
  inline int32_t QuietSlots(double threshold);
  inline void SkipSlots(int32_t slots);
  inline int32_t SilentSlots(double threshold);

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

  // What the engines ask of the station's state, instead of reading its
  // pattern numbers:
  //  - Repeats(): the activity in `state` can repeat slot after slot with
  //    only counters changing (a DIFS, a backoff, a transmission, the wait
  //    for the answer, an idle station's slots), the only case in which
  //    QuietSlots may find slots to skip; an operation that begins
  //    something (an attempt, a frame) does not repeat. The static form
  //    reads a station's `state_flags`.
  //  - AllCountDown(flags): for the `state_flags` of stations that all
  //    repeat, OR-ed together: whether every one counts its backoff down.
  //  - CountsDown(): the station counts its backoff down (StateWaitCW).
  //  - ReadsChannel(): false in the slots of a transmission after its
  //    first and in the wait for the answer, whose slots go on whatever the
  //    station senses; true in every other state, which may read it.
  //  - WaitsForArrival(): its activity was StateIdle (an empty queue), so
  //    the slot that takes its next arrival is one in which it decides.
  //  - IsAsleep(): in StateIdle with an empty queue: nothing of it is read,
  //    and its slots change only its DIFS tracking, up to that slot.
  //  - MayAllCountDownOrSleep(flags): for the `state_flags` of stations
  //    that all repeat and none transmits, OR-ed together: false when some
  //    station surely neither counts down nor sleeps (true promises
  //    nothing: ask each station).
  bool Repeats() const { return Repeats(state_flags); }
  static bool Repeats(uint8_t flags) { return (flags & kPatternMask) != 0; }
  static bool AllCountDown(uint8_t any_flags) {
    return (any_flags & kPatternMask) == kPatternBackoff;
  }
  bool CountsDown() const {
    return state == &VantNode::StateWaitCW && (state_flags & kPatternMask) == kPatternBackoff;
  }
  bool ReadsChannel() const {
    const uint8_t pattern = state_flags & kPatternMask;
    return pattern != kPatternTransmission && pattern != kPatternAnswerWait;
  }
  bool WaitsForArrival() const { return (state_flags & kPatternMask) == kPatternIdle; }
  bool IsAsleep() const { return state == &VantNode::StateIdle && !HasFrame(); }
  static bool MayAllCountDownOrSleep(uint8_t any_flags) {
    const uint8_t patterns = any_flags & kPatternMask;
    return patterns == kPatternBackoff || patterns == kPatternIdle;
  }

  // Bulk moves, for the contention cycles on an ideal channel: whole
  // stretches of slots at once. Specified in core/engines/StationMoves.h, with what
  // each requires, which debug builds assert; defined in StationMoves.cpp.
  void CountDown(int32_t slots) {
    assert(CountsDown() && 0 <= slots && slots < backoff);
    CountBackoff(slots);
  }
  void CountDownToTransmission();
  void SitOutBusyPeriods(int32_t periods);
  bool FinishBusyPeriod(bool success, int32_t decided_at);
  bool FinishNoAckTransmission(bool success, int32_t decided_at);
  // The loaded contention cycles' moves (core/engines/LoadedCycles.h), for
  // stations with or without a queue; specified in core/engines/StationMoves.h.
  bool CountDownToEnd();
  void SucceedAfterAnswer(int32_t decided_at);
  void FailAfterFrame(int32_t decided_at);
  bool TakeUpAfterBusyPeriod();
  void CatchUpIdle(bool busy_seen, int32_t idle_slots);

  // The rest of this station's RTS/CTS exchange (data frame, final ACK) in
  // slots, put on the clock at once after a success (RunClock::AdvanceTail);
  // 0 in basic access. Every reader of the tail asks here.
  int32_t ExchangeTail() const;
  // After the run's last slot (VantNetwork::EndRun): no-ACK access decides
  // a frame in the slot after its last one, which the receiver has counted
  // already (`frames`); when the run ends between the two, the frame the
  // station would deliver in the next slot is delivered to the logs as that
  // slot would (StationTraffic::FinishNoAckFrame). The station's counters
  // and state stay as the run left them (its `successes` count what it
  // decided).
  void FinishRun();
  // Where the backoff countdown has run out (StateSenseCW, TakeUpBackoff):
  // the first slot of a transmission when the station has a frame;
  // otherwise idle, with the clearance to transmit at once that the
  // countdown's end gives. A saturated station reaches none of the idle
  // states, and this is then exactly the transmission it always began.
  void EndCountdown();
  // Where a DIFS has ended or an attempt was decided, with a backoff
  // drawn: the backoff is counted down from the next slot (StateWaitCW),
  // or, when it is 0, the countdown ends at once (EndCountdown).
  void TakeUpBackoff();
  void ResetACK();
  void ResetDATA();
  // The attempt succeeded, or failed (a drop at the retry limit included),
  // in the slot being played; the *At forms name the slot, for the bulk
  // moves, which decide slots ahead of the slot counter.
  void Succeed();
  void Collide();
  void SucceedAt(int32_t slot);
  void CollideAt(int32_t slot);

  // Traffic below saturation (docs/traffic.md). StartIdle: idle and empty
  // at the run's start, with a full DIFS to see. StateIdle/StateSenseIdle:
  // idle with an empty queue, tracking whether the medium has been idle for
  // a DIFS (ChannelAccess::TrackIdleMedium); a frame goes out at once when
  // it has, else StateWaitIdleDIFS/StateSenseIdleDIFS wait for it and its
  // end draws a stage-0 backoff (then as TakeUpBackoff). None of the four
  // transmits; the two activities carry a pattern, whose slots change only
  // `difs_left` up to the slot that takes the next arrival (kPatternIdle)
  // or the idle slot that ends the DIFS (kPatternIdleDIFS), so the engines
  // step them inline and skip them (core/engines/StationMoves.h).
  void StartIdle();
  void StateIdle();
  void StateSenseIdle();
  void StateWaitIdleDIFS();
  void StateSenseIdleDIFS();

  // Acknowledged access. StateWaitDIFS and StateWaitCW are inline: the
  // inline step and the skips enter them where a DIFS restarts or ends.
  void StateWaitFirstDIFS();
  void StateWaitDIFS() {
    Enter(&VantNode::StateWaitDIFS, kPatternDIFS);
    next_state = &VantNode::StateSenseDIFS;
  }
  void StateSenseDIFS();
  void StateWaitCW() {
    Enter(&VantNode::StateWaitCW, kPatternBackoff);
    slots_backoff++;
    next_state = &VantNode::StateSenseCW;
  }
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
  int32_t successes;
  int32_t collisions;
  int32_t slots_tx;
  double rssi;
  int32_t data_left;
  int32_t ack_left;
  int16_t ack;
  int32_t transmitters;
  State state;
  State next_state;
  // The predicates' answers for `state` (kTransmitting, ...) and its pattern number.
  uint8_t state_flags;
  // Frames given up at the retry limit (each also counts in `collisions`).
  int32_t drops;
  // With `at_once` (core/medium/OffGridStarts.h, where DeferStart is
  // defined): the start about to be made is off the grid, and the seconds
  // by which its frame began before the slot's edge (0 on the grid);
  // DeferStart gives up the start for one that senses an earlier start.
  bool off_grid;
  double lead;
  void DeferStart();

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
    // Added to a DIFS kind: the first slot leaves StateWaitFirstDIFS.
    kSkipFirstDIFS = 0x80,
  };

  enum : uint8_t {
    // The activity operations that can repeat slot after slot with only
    // counters changing carry a pattern number (fast-forward, QuietSlots).
    kPatternMask = 15 << 3,
    kPatternBackoff = 1 << 3,       // StateWaitCW
    kPatternDIFS = 2 << 3,          // StateWaitDIFS
    kPatternTransmission = 3 << 3,  // StateXmitDATA
    kPatternAnswerWait = 4 << 3,    // StateWaitACK
    kPatternNoAckOK = 5 << 3,       // StateNoAckWaitDATAOK
    kPatternNoAckFail = 6 << 3,     // StateNoAckWaitDATAFail
    kPatternIdle = 7 << 3,          // StateIdle
    kPatternIdleDIFS = 8 << 3,      // StateWaitIdleDIFS
  };

  void Enter(State operation, uint8_t flags) {
    state = operation;
    state_flags = flags;
  }

  // QuietSlots and SilentSlots of a DIFS (StateSenseDIFS, then StateWaitDIFS; or
  // StateWaitFirstDIFS, with the DIFS's counters), choosing the skip.
  inline int32_t DIFSQuietSlots(bool idle);
  inline int32_t DIFSSilentSlots(bool idle);

  Skip skip_;
};

// The operations that the state operations and the bulk moves both call
// for every attempt, inline for the bulk moves (core/engines/StationMoves.cpp).

inline int32_t VantNode::ExchangeTail() const { return config_->slots_tail; }

inline void VantNode::ResetACK() {
  ack_left = config_->slots_response;
  ack = 0;
}

inline void VantNode::ResetDATA() { data_left = config_->L; }

inline void VantNode::StateXmitFirstDATA() {
  Enter(&VantNode::StateXmitFirstDATA, kTransmitting | kStartingTransmitting);
  slots_tx++;
  next_state = &VantNode::StateSenseBogusDATA;
}

inline void VantNode::StateNoAckWaitDATAFirst() {
  Enter(&VantNode::StateNoAckWaitDATAFirst, kTransmitting | kStartingTransmitting | kNewAttempt);
  slots_tx++;
  next_state = &VantNode::StateNoAckSenseDATA;
}

inline void VantNode::SucceedAt(int32_t slot) {
  successes++;
  // No-ACK access decides the frame in the slot after the receiver counted
  // it and put the rest of an RTS/CTS exchange on the clock: the rest is
  // behind this slot already (core/medium/StationTraffic.h).
  const int32_t tail = config_->no_difs ? 0 : ExchangeTail();
  Deliver(slot, tail, tail != 0 ? config_->time_tail : 0.0);
  Reset();
  Generate();
  ResetDIFS();
}

inline void VantNode::CollideAt(int32_t slot) {
  collisions++;
  if (Retry() && Drop(slot)) drops++;
  Generate();
  ResetDIFS();
}

#endif  // VANT_CORE_MEDIUM_VANTNODE_H_
