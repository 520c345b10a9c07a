#ifndef VANT_CORE_MEDIUM_CONSISTENCY_H_
#define VANT_CORE_MEDIUM_CONSISTENCY_H_

#include "core/medium/Receiver.h"
#include "core/medium/VantNode.h"

// Debug builds' checks of the whole state of a station and of the receiver
// between two slots (after a slot's two operations, or a move that replaces
// slots), asserted; the reference loop runs them after every slot it plays
// (VantNetwork::PlaySlot). They do nothing with NDEBUG; the build switch
// VANT_CHECKS (on in the sanitized build) keeps them in any build type.
// Each reads only what the station or receiver shows of itself, so that a
// state operation written twice never hides its own mistake.
//
// A station: `state` is one of the activity operations of its access mode
// (or of an idle station), and its flags and `next_state` are those that
// operation writes; the counters agree (successes plus collisions equal the
// attempts decided, the drops are among the collisions, the stage is at
// most the retries and at most stage_max, within the retry limit) and lie
// in their ranges; the queue holds at most its size, none when the station
// is idle, and a frame while it transmits. The counters' agreement holds
// only for counters that count from the run's first slot: not after the
// warm-up restarted them (VantNetwork::EndWarmUp) in the middle of
// attempts, so `counted_from_start` false leaves it out.
void CheckConsistency(const VantNode& station, bool counted_from_start = true);
// The receiver: `state` is one of its acting operations and `next_state`
// one of its sensing ones; its attempts are its frames plus its collisions,
// and no counter is below 0.
void CheckConsistency(const Receiver& receiver);

#endif  // VANT_CORE_MEDIUM_CONSISTENCY_H_
