#ifndef VANT_CORE_ENGINES_STATIONMOVES_H_
#define VANT_CORE_ENGINES_STATIONMOVES_H_

#include <cstdint>

#include "core/medium/VantNode.h"

// A station's fast moves, declared with the station in core/medium/VantNode.h
// and specified here: the inline step of its commonest slots (QuickStep)
// and its quiet and silent slots with the skip over them (QuietSlots,
// SilentSlots, SkipSlots, and in StationMoves.cpp the same over a range of
// stations), and the bulk moves of the contention cycles (at the end,
// defined in StationMoves.cpp). Each leaves the station exactly as
// the state operations it replaces; tests/core/engines/StationMovesTest.cpp holds
// every one to them. They are kept apart from the state machine so that
// the model reads on its own, and inline here because the engines call
// them for every station they touch: an engine that calls them includes
// this header. They apply the station's rules through the same functions
// as the state operations (the DIFS restart, the countdown and an idle
// station's view of the medium of core/medium/ChannelAccess.h; StateWaitDIFS and
// StateWaitCW, which a DIFS's restart or end enters); like them they read
// the station's own configuration, and the caller passes only the
// channel's threshold.
//
// QuickStep(threshold): the station's two operations of a slot in the
// commonest cases (below), inline and without the two calls. The same as
// two StateAdvance calls; returns false, having changed nothing, for every
// other slot, which the caller then steps in full. `threshold` is the
// run's rssi_thr_uw. The fast-forward engine runs it for every station of
// every slot it plays.
//
// QuickStep's slots: a DIFS, a backoff or a transmission going on, a busy
// slot ending a backoff, an idle slot ending a DIFS into a backoff, and
// with a load an idle station's slot with an empty queue and its wait for
// a DIFS after an arrival, short of the slot that ends the wait.
inline bool VantNode::QuickStep(double threshold) {
  const bool idle = rssi < threshold;
  const uint8_t pattern = state_flags & kPatternMask;
  // Tested in the order of their frequency.
  if (pattern == kPatternDIFS) {  // StateSenseDIFS, then...
    if (!idle) {
      ResetDIFS();  // ...StateWaitDIFS: a busy slot restarts the DIFS
      return true;
    }
    if (difs_left > 1 || difs_left < 0) {  // below 0: never counted, never ends
      CountDIFS();                         // ...StateWaitDIFS
      return true;
    }
    if (backoff == 0) return false;  // the transmission begins
    // The DIFS is over (TakeUpBackoff): StateWaitCW.
    difs_left = 0;
    StateWaitCW();
    return true;
  }
  if (pattern == kPatternBackoff) {  // StateSenseCW, then...
    if (idle) {
      if (backoff == 1) return false;  // the transmission begins
      CountBackoff(1);                 // ...StateWaitCW
      return true;
    }
    ResetDIFS();  // the backoff freezes
    if (config_->no_difs) {
      slots_backoff++;  // ...StateWaitCW
      return true;
    }
    StateWaitDIFS();
    return true;
  }
  if (pattern == kPatternTransmission) {  // StateSenseBogusDATA, then StateXmitDATA
    if (data_left == 1) return false;
    data_left--;
    slots_tx++;
    return true;
  }
  if (pattern >= kPatternIdle) {
    // StateSenseIdle, then StateIdle, with the queue still empty; or
    // StateSenseIdleDIFS, then StateWaitIdleDIFS, short of the DIFS's end
    // (its last idle slot draws). Both track the medium alike.
    if (pattern == kPatternIdle ? HasFrame() : idle && difs_left <= 1) return false;
    TrackIdleMedium(idle);
    return true;
  }
  return false;
}

// Slot skipping (docs/fast-forward.md). With the channel of the coming
// slots equal to the one a station last sensed (`rssi`, `transmitters`),
// its quiet slots are how many coming slots run the same two operations as
// the last slot (the sensing operation in `next_state` choosing again the
// activity in `state`) while changing nothing but counters, with no draw
// and no decision; 0 when the next slot may do anything else, kUnbounded
// when the pattern never ends by itself. Skipping k of them leaves the
// station exactly as k such slots would.
//
// QuietSlots(first, count, limit), SkipSlots(first, count, slots): for the
//   `count` stations from `first` on, the smallest number of quiet slots,
//   at most `limit` (stopping at the first 0); then SkipSlots on each of
//   them. REQUIRES for SkipSlots: 1 <= slots <= the value of the QuietSlots
//   call just before, with nothing changed in between. Defined with the
//   per-station calls (core/engines/StationMoves.cpp), which inline there.
// QuietSlots(threshold), SkipSlots(slots): the same for this station alone,
//   with the run's rssi_thr_uw at hand; inline, for the engines that keep
//   a count per station (core/engines/EventEngine.h) and step most stations
//   through nothing else.
// SilentSlots(threshold): for the event engine (acknowledged access), how
//   many coming slots, with the channel the station last sensed and the
//   answer flag it holds, change nothing that anybody else reads of it
//   (whether it transmits or begins an attempt) and draw nothing. They are
//   its quiet slots, and further: an idle DIFS runs on into the backoff it
//   ends in (when the backoff is not 0, which would begin a transmission at
//   once); a busy slot in the backoff freezes it into a DIFS that every
//   further busy slot restarts; a frame's first slot runs on to its last
//   one, although the second one ends IsStartingTransmitting; an attempt's
//   first DIFS slot runs on like the others; and with the answer flag set,
//   the answer wait runs on to its decision. SkipSlots(k) leaves the
//   station as k such slots would, its state operations included.
//   REQUIRES: no_difs == 0; for SkipSlots, 0 <= k <= the value of the
//   SilentSlots call just before.

inline int32_t VantNode::DIFSQuietSlots(bool idle) {
  if (!idle) {
    skip_ = kSkipBusyDIFS;  // the DIFS restarts in every busy slot
    return kUnbounded;
  }
  if (difs_left < 0) {  // never counted, never ends
    skip_ = kSkipNothing;
    return kUnbounded;
  }
  // An idle DIFS counts down; its last slot ends it (TakeUpBackoff).
  skip_ = kSkipDIFS;
  return difs_left > 1 ? difs_left - 1 : 0;
}

inline int32_t VantNode::QuietSlots(double threshold) {
  // A counter c that is decremented and then tested against 0 keeps its
  // operations for c - 1 more slots when c >= 2.
  auto before_zero = [](int32_t counter) { return counter > 1 ? counter - 1 : 0; };
  const uint8_t pattern = state_flags & kPatternMask;
  const bool idle = rssi < threshold;
  // Every activity operation names one fixed sensing operation as its
  // successor, so the activity in `state` also tells what `next_state` is.
  // The DIFS first: most stations wait one out in most slots.
  if (pattern == kPatternDIFS) return DIFSQuietSlots(idle);
  skip_ = kSkipNothing;
  switch (pattern) {
    case kPatternBackoff:  // StateSenseCW, then StateWaitCW
      if (idle) {
        skip_ = kSkipBackoff;
        return before_zero(backoff);
      }
      // A busy slot freezes the backoff; acknowledged access leaves for a
      // DIFS.
      if (!config_->no_difs) return 0;
      skip_ = kSkipFrozenBackoff;
      return kUnbounded;
    case kPatternTransmission:  // StateSenseBogusDATA, then StateXmitDATA
      skip_ = kSkipTransmission;
      return before_zero(data_left);
    case kPatternAnswerWait:  // StateSenseACK, then StateWaitACK
      skip_ = kSkipAnswerWait;
      if (difs_left > 1) return difs_left - 1;
      if (difs_left == 1) return 0;  // the DIFS after the transmission ends: a decision
      // Past the DIFS only the end of the answer time decides; if it is
      // already over, the next sensing decides.
      return before_zero(ack_left);
    case kPatternNoAckOK:  // StateNoAckSenseDATA, then StateNoAckWaitDATAOK
      if (transmitters != 1) return 0;
      skip_ = kSkipTransmission;
      return before_zero(data_left);
    case kPatternNoAckFail:  // StateNoAckSenseDATAFail, then StateNoAckWaitDATAFail
      skip_ = kSkipTransmission;
      return before_zero(data_left);
    case kPatternIdle:  // StateSenseIdle, then StateIdle, as long as no frame arrives
      skip_ = idle ? kSkipIdle : kSkipIdleBusy;
      return kUnbounded;
    case kPatternIdleDIFS:  // StateSenseIdleDIFS, then StateWaitIdleDIFS
      // The same tracking of the medium; the idle slot that counts the
      // DIFS to 0 ends the wait with a draw.
      skip_ = idle ? kSkipIdle : kSkipIdleBusy;
      return idle ? before_zero(difs_left) : kUnbounded;
    default:
      return 0;
  }
}

inline void VantNode::SkipSlots(int32_t slots) {
  if ((skip_ & kSkipFirstDIFS) != 0) {
    if (slots == 0) return;
    StateWaitDIFS();
    skip_ = static_cast<Skip>(skip_ & ~kSkipFirstDIFS);
  }
  // The commonest first, as QuietSlots tests them.
  if (skip_ == kSkipBusyDIFS) {
    ResetDIFS();
    return;
  }
  if (skip_ == kSkipDIFS) {
    difs_left -= slots;
    return;
  }
  switch (skip_) {
    case kSkipBackoff:
      CountBackoff(slots);
      break;
    case kSkipFrozenBackoff:
      ResetDIFS();
      slots_backoff += slots;
      break;
    case kSkipTransmission:
      data_left -= slots;
      slots_tx += slots;
      break;
    case kSkipAnswerWait:
      ack_left -= slots;
      difs_left -= slots;
      break;
    case kSkipDIFSToBackoff: {
      // The DIFS ends in its `ending`-th slot (the first one when it is
      // already counted down to 0) with StateWaitCW, as QuickStep ends it;
      // the slots after it count the backoff down.
      const int32_t ending = difs_left > 1 ? difs_left : 1;
      if (slots < ending) {
        difs_left -= slots;
        break;
      }
      const int32_t counted = slots - ending;
      difs_left = 0;
      StateWaitCW();
      CountBackoff(counted);
      break;
    }
    case kSkipFrame:
      // StateSenseBogusDATA, then StateXmitDATA in every slot.
      if (slots == 0) break;
      data_left -= slots;
      slots_tx += slots;
      Enter(&VantNode::StateXmitDATA, kTransmitting | kPatternTransmission);
      next_state = &VantNode::StateSenseBogusDATA;
      break;
    case kSkipIdle:
      TrackIdleMedium(true, slots);
      break;
    case kSkipIdleBusy:
      TrackIdleMedium(false, slots);
      break;
    case kSkipFreeze:
      // StateSenseCW on a busy slot, then StateWaitDIFS; StateSenseDIFS
      // restarts the DIFS in every further busy slot.
      if (slots == 0) break;
      ResetDIFS();
      StateWaitDIFS();
      break;
    default:
      break;
  }
}

inline int32_t VantNode::DIFSSilentSlots(bool idle) {
  if (idle && difs_left >= 0 && backoff >= 1) {
    skip_ = kSkipDIFSToBackoff;
    // The DIFS's slots up to its end, then backoff - 1 slots of the
    // backoff; the next one begins the transmission.
    const int64_t silent = static_cast<int64_t>(difs_left > 1 ? difs_left : 1) + backoff - 1;
    return silent < kUnbounded ? static_cast<int32_t>(silent) : kUnbounded - 1;
  }
  // Otherwise its quiet slots: with a backoff of 0 the DIFS's end begins a
  // transmission.
  return DIFSQuietSlots(idle);
}

inline int32_t VantNode::SilentSlots(double threshold) {
  const uint8_t pattern = state_flags & kPatternMask;
  const bool idle = rssi < threshold;
  if (pattern == kPatternDIFS) return DIFSSilentSlots(idle);
  if (pattern == kPatternBackoff && !idle) {
    skip_ = kSkipFreeze;
    return kUnbounded;
  }
  if (state_flags == kNewAttempt) {
    // StateWaitFirstDIFS: the slots after it are DIFS slots like any
    // others, the first of them leaving it for StateWaitDIFS.
    const int32_t silent = DIFSSilentSlots(idle);
    skip_ = static_cast<Skip>(skip_ | kSkipFirstDIFS);
    return silent;
  }
  if (pattern == kPatternAnswerWait && ack != 0) {
    // The answer has begun, so the end of the DIFS after the frame decides
    // nothing: only the later of the DIFS's end and the answer time's end
    // does (and the answer flag is never cleared while it waits).
    skip_ = kSkipAnswerWait;
    const int32_t ends = difs_left > ack_left ? difs_left : ack_left;
    return ends > 1 ? ends - 1 : 0;
  }
  if (state == &VantNode::StateXmitFirstDATA) {
    // The rest of the frame goes out whatever is sensed. Only the receiver
    // reads the end of the first slot (IsStartingTransmitting), and the
    // engine brings a transmitter up to date before the receiver reads it.
    skip_ = kSkipFrame;
    return data_left > 1 ? data_left - 1 : 0;
  }
  return QuietSlots(threshold);
}

// Bulk moves, for the contention cycles on an ideal channel (see
// docs/fast-forward.md): whole stretches of slots at once, each leaving
// every field exactly as the slots it replaces would, draws included.
// Defined in StationMoves.cpp (CountDown inline in core/medium/VantNode.h). "The
// backoff pattern" is StateWaitCW counting down (CountsDown). Debug builds
// assert what each requires.
//
// CountDown(slots): `slots` idle slots of the backoff countdown
//   (StateSenseCW, StateWaitCW). REQUIRES: the backoff pattern,
//   0 <= slots < backoff.
// CountDownToTransmission(): the countdown to its end: backoff - 1 idle
//   slots, then the idle slot in which the counter reaches 0 and the
//   transmission begins (StateXmitFirstDATA, or StateNoAckWaitDATAFirst in
//   no-ACK access). REQUIRES: the backoff pattern, backoff >= 1, a frame
//   waiting (HasFrame): it begins the transmission without asking.
// SitOutBusyPeriods(periods): `periods` whole busy periods of a channel
//   every station hears, sat out by a station that counts its backoff
//   down: it freezes in each period's second slot and takes the backoff up
//   again, with the counter unchanged, in the slot after the period.
//   Acknowledged access waits out a DIFS that ends in a StateWaitCW slot,
//   one backoff slot per period; no-ACK access stays in StateWaitCW
//   through the frame's L slots, the DIFS counter reloaded in each.
//   REQUIRES: the backoff pattern, periods >= 0. Commutes with CountDown,
//   so a station that sat out several countdowns and busy periods can be
//   brought up to date in two calls.
// FinishBusyPeriod(success, decided_at): acknowledged access, the rest of
//   the station's transmission that began in the last slot, to the end of
//   the DIFS after it, on a channel every station hears. The station stays
//   L - 1 more slots on the air and then waits for the answer, which comes
//   only when it was alone (`success`): it succeeds when the answer time
//   is over and waits a DIFS, or fails when the DIFS after its frame
//   passes without an answer. At the end it takes its new backoff up
//   (StateWaitCW) or, with a new backoff of 0, begins its next
//   transmission (StateXmitFirstDATA) and returns true. `decided_at` is the
//   slot in which its sensing decides the outcome. REQUIRES: a saturated
//   station (no queue: it begins the next transmission without asking
//   whether a frame waits); L >= 2, slots_response >= slots_difs >= 1; the
//   station began a transmission in the last slot.
// FinishNoAckTransmission(success, decided_at): no-ACK access, the rest of
//   the station's transmission that began in the last slot, on a channel
//   every station hears: L - 1 more slots on the air with the same
//   transmitters in each, then the slot in which it judges the last one
//   (`decided_at`), succeeding when it was alone (`success`), and takes its
//   new backoff up (StateWaitCW) or, with a new backoff of 0, begins its
//   next transmission (StateNoAckWaitDATAFirst) and returns true.
//   REQUIRES: a saturated station (as above); L >= 2; the station began a
//   transmission in the last slot.

//
// The loaded contention cycles (core/engines/LoadedCycles.h) move stations with
// a queue, whose queue events must come in the slot the loop would play
// them in: the engine puts the run's clock at that slot before it calls
// these, so that a delivery, a drop and a take read the clock as there.
// CountDownToEnd(): the countdown to its end, as CountDownToTransmission,
//   and then EndCountdown: the transmission's first slot when a frame
//   waits (returns true), otherwise idle (StateIdle, `difs_left` 0).
//   REQUIRES: the backoff pattern, backoff >= 1.
// SucceedAfterAnswer(decided_at), FailAfterFrame(decided_at): acknowledged
//   access, the decision of the attempt that began in the busy period's
//   first slot, as FinishBusyPeriod makes it (the frame's slots, the
//   answer's or the DIFS's end, SucceedAt or CollideAt in `decided_at`,
//   the slot the clock is at); the station then waits, in fields no engine
//   reads, for the end of the period.
// TakeUpAfterBusyPeriod(): the slot that ends the period's DIFS, after one
//   of the two: the new backoff counted down from the next slot
//   (StateWaitCW), or with a backoff of 0 EndCountdown: the next
//   transmission's first slot when a frame waits (returns true), idle
//   otherwise. FinishBusyPeriod is the decision and this in one step.
// CatchUpIdle(busy_seen, idle_slots): slots judged while idle
//   (IsAsleep, or StateWaitIdleDIFS short of its end): with `busy_seen`
//   one of them was busy and the DIFS restarted, and the `idle_slots` after
//   the last busy one (all of them without one) count it down.
//   REQUIRES: an idle state; in StateWaitIdleDIFS, the DIFS does not end.

#endif  // VANT_CORE_ENGINES_STATIONMOVES_H_
