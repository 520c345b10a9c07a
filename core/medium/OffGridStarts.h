#ifndef VANT_CORE_MEDIUM_OFFGRIDSTARTS_H_
#define VANT_CORE_MEDIUM_OFFGRIDSTARTS_H_

#include <cstdint>
#include <vector>

#include "core/medium/PowerTable.h"
#include "core/medium/VantNode.h"

// One of the medium's timing rules (docs/timing.md), off unless its option
// is on, which acts on the stations between their sensing and their
// activity: sending at once off the grid, `at_once`. A station with a load whose
// medium has been idle for a DIFS when a frame arrives sends it at its
// arrival, within the slot, rather than at the next slot's edge. On the
// grid the frame still takes the slots from that edge on, so the medium is
// busy for the others from there; but of the stations that begin a
// transmission at that edge, or at once off the grid in the same slot,
// only those that start within the detection window (aCCATime + `delta`,
// VantParams::time_detection) of an earlier start they hear fail to sense
// it and collide with it. The others sense it first and defer: a station
// whose countdown ended waits out the busy period and a DIFS and then
// sends (its backoff is over); a station whose frame arrived at once
// waits, as for a frame that arrives on a busy medium, a DIFS and a
// stage-0 backoff.
//
// The network calls ResolveStarts in every slot of the reference loop
// between the stations' sensing and their activity (VantNetwork::PlaySlot),
// when a station has `at_once`; only the reference loop plays such runs
// (core/engines/EngineChoice.h).

// Settles the starts of the slot about to be played, which begins at
// `edge` on the clock, the one before it at `previous` (REQUIRES: previous
// <= edge), and whose stations have sensed: every station about to begin a
// transmission starts at the edge, or off the grid at its frame's arrival
// (`off_grid`, when the arrival lies in the previous slot and no slot was
// passed at once, `passed_at_once` false); in the order of their starts,
// each one that hears an earlier start made at least `window` seconds
// before its own (`table` at `threshold`, as one transmitter's power)
// defers, and the others keep their start, `lead` the seconds it lies
// before the edge. Clears every `off_grid`. `starts` is the caller's
// room for the starts, reserved for every station so that nothing is
// allocated here.
struct OffGridStart {
  double at;
  int32_t station;
};
void ResolveStarts(std::vector<VantNode>& nodes, double edge, double previous, bool passed_at_once,
                   double window, const PowerTable& table, double threshold,
                   std::vector<OffGridStart>& starts);

#endif  // VANT_CORE_MEDIUM_OFFGRIDSTARTS_H_
