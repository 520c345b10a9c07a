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
// TakeArrivals(now): the frames that arrived before `now` (the slot's
//   start on the run's clock) join the queue; a frame that finds it empty
//   begins its service in this slot. The network calls it at the start of
//   every slot, before any station senses. REQUIRES: a queue.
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

#endif  // VANT_CORE_STATIONTRAFFIC_H_
