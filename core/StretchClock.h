#ifndef VANT_CORE_STRETCHCLOCK_H_
#define VANT_CORE_STRETCHCLOCK_H_

#include <cstdint>

#include "core/SlotClock.h"
#include "core/VantNetwork.h"

// The slot counter and the clock over a stretch of slots that an engine
// plays in one step (a contention cycle, or slots in which only counters
// move): whether the stop condition holds before each of the stretch's
// slots, as the loop would test it, and if so the counter and the clock
// advanced past them. The stretch may hold one event, a slot in which the
// receiver counts a frame or a collision; a frame under RTS/CTS adds the
// rest of its exchange there, as the receiver's Succeed does. Nothing else
// of the network is read or written.
class StretchClock {
 public:
  // `clock` adds the slot length to the network's time; both outlive the
  // object. REQUIRES: the network's stop predicate is chosen.
  StretchClock(VantNetwork& network, SlotClock& clock);
  virtual ~StretchClock();

  // Advances step_count and sim_time by `slots` slots (and the RTS/CTS tail
  // of a frame) if the stop condition holds before each of them, and
  // returns whether it did; otherwise changes nothing. In slot `event`
  // (1-based, 0 for none) the receiver counts `frames_gain` frames and
  // `attempts_gain` attempts, which the tests of the slots after it see.
  // The slot counter's last slots are refused, so that the loop fails at
  // the same slot. REQUIRES: 1 <= slots < 2^31, 0 <= event <= slots.
  bool Take(int64_t slots, int64_t event, int32_t frames_gain, int32_t attempts_gain);
  // Advances them over as many as it can of `slots` slots with no event,
  // in which only the counters move, testing the stop condition before each
  // as the loop would, short of the slot counter's last slots; returns how
  // many.
  int32_t TakeQuiet(int64_t slots);

 private:
  VantNetwork& net_;
  SlotClock& clock_;
  // The network's stop rule, and the RTS/CTS tail of a frame (0 in
  // basic access), fixed for the run: the tail of the configuration every
  // station shares, as the contention cycles (whose events add it) need
  // one; 0 when the stations differ.
  const StopRule stop_;
  const int64_t tail_;
};

#endif  // VANT_CORE_STRETCHCLOCK_H_
