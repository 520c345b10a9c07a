#ifndef VANT_CORE_STATIONTRAFFIC_H_
#define VANT_CORE_STATIONTRAFFIC_H_

#include <cstdint>

#include "core/VantNode.h"

// The DIFS an idle station sees again after a busy slot, in idle slots:
// `slots_difs`, 1 at least (acknowledged access ends a DIFS of 0 slots at
// the first idle slot, like one of 1), and 1 without DIFSs (no-ACK access,
// `no_difs`), which is treated alike. The state operations, the inline step
// and the skips all reload `difs_left` with it.
inline int32_t IdleDIFS(int32_t slots_difs, bool no_difs) {
  return no_difs || slots_difs < 1 ? 1 : slots_difs;
}

// A station's operations for traffic below saturation, declared with the
// station in core/VantNode.h and defined in StationTraffic.cpp; the rules
// and their reasons are in docs/traffic.md. Kept apart so that the
// saturated state machine reads on its own: a saturated station reaches
// none of the idle states, and EndCountdown is then exactly the
// transmission it always began.
//
// TakeArrivals(now, passed): the frames that arrived before `now` (the
//   slot's start on the run's clock) join the queue; a frame that finds it
//   empty begins its service in this slot, or, when the clock passed
//   `passed` slots at once before it, in the slot after the one it
//   arrived in. The network calls it at the start of every slot, before
//   any station senses. REQUIRES: a queue.
// DeliverQueued(slot): the frame at the head was delivered, its success
//   decided in `slot`; returns the slot its service ends in.
// FinishRun(): the end of the run, after its last slot. No-ACK access
//   decides a frame in the slot after its last one, which the receiver has
//   counted already (`frames`): when the run ends between the two, the
//   frame the station would deliver in the next slot, the one the run did
//   not play, is delivered to the logs as that slot would: its service and
//   sojourn end with it, after the arrivals of the last slot, which find it
//   still queued. The station's counters and state stay as the run left
//   them (its `successes` count what it decided). The network calls it for
//   every station before the queues end (VantNetwork::EndRun).
// HasFrame(): saturated, or a frame queued.
// EndCountdown(): where the backoff countdown has run out (StateSenseCW,
//   TakeUpBackoff): the first slot of a transmission when the station has a
//   frame; otherwise idle, with the clearance to transmit at once that the
//   countdown's end gives.
// StartIdle(): idle and empty at the start of the run, with a full DIFS
//   to see, like a saturated station's first DIFS.
// StateIdle/StateSenseIdle: idle with an empty queue, tracking whether the
//   medium has been idle for a DIFS (`difs_left` idle slots still missing;
//   a DIFS of 1 slot without DIFSs, like a DIFS of 0 slots). A frame goes
//   out at once when it has; otherwise StateWaitIdleDIFS/StateSenseIdleDIFS
//   wait for it, and its end draws a stage-0 backoff and goes on as
//   TakeUpBackoff. None of the four transmits. The two activities carry a
//   pattern, and the fast slot loop steps them inline and skips them
//   (QuickStep, QuietSlots, SkipSlots in core/StationMoves.h): with an
//   empty queue StateIdle's slots change nothing but `difs_left`, up to the
//   slot that takes the next arrival (kPatternIdle); StateWaitIdleDIFS's
//   likewise, up to the idle slot that ends the DIFS (kPatternIdleDIFS).
//
// The rest of an RTS/CTS exchange (VantNode::ExchangeTail slots, put on the
// clock at once by RunClock::AdvanceTail after the slot that decides the
// success) is not played slot by slot; a station with a queue accounts for
// it here, and only here, as a medium played slot by slot would have it:
//  - the sender's frame ends with its exchange (DeliverQueued): its service
//    and sojourn take those slots, and the frames that arrive during them
//    find it still queued, so that a full queue loses them. The sender
//    decides this at its own success, from its own tail: in acknowledged
//    access the success comes before the receiver's step of the clock in
//    the same slot, and when the two judge an exchange apart (an answer
//    shorter than the DIFS, hidden stations) in another slot or not at
//    all. In no-ACK access the receiver counts the frame in its last slot,
//    the slot before the sender's success, which thus comes after the rest:
//    the frame ends in the success's slot, and the rest's arrivals were
//    taken at its start;
//  - every station takes the arrivals of those slots in the slot after
//    them, in order, told by the clock how many slots it passed at once
//    (RunClock::PassedAtOnce): a frame that finds its queue empty has been
//    at the head since the slot after the one it arrived in (TakeArrivals).

#endif  // VANT_CORE_STATIONTRAFFIC_H_
