#ifndef VANT_CORE_NOACKCYCLES_H_
#define VANT_CORE_NOACKCYCLES_H_

#include <cstdint>

#include "core/BackoffQueue.h"
#include "core/SlotClock.h"
#include "core/StretchClock.h"
#include "core/VantNetwork.h"

// Whole contention cycles of no-ACK access at once, a part of the
// fast-forward engine. On an ideal channel (every station hears every
// other one, no fading, no topology) without DIFS or answers, nothing
// between two draws depends on chance: once every station counts its
// backoff down on an idle channel, the stations with the smallest backoff
// begin to transmit after that many slots (CountDown), all of them end
// together L slots later, and in the slot after their last one they judge
// their frame, succeeding when they were alone, and draw
// (FinishTransmission). Every other station stays frozen through the L
// busy slots. Each stretch is played in one step through the stations'
// bulk moves and the receiver's own operations and leaves every counter,
// state operation, draw and the clock as its slots would; it is played
// only if the stop condition holds before each of its slots
// (StretchClock). The waiting stations are kept in a BackoffQueue. The
// argument, and why it needs L >= 2: docs/fast-forward.md.
class NoAckCycles {
 public:
  // `clock` adds the slot length to the network's time; `senders` has room
  // for every station. All three outlive the object. Allocates its queue
  // only when Apply holds.
  NoAckCycles(VantNetwork& network, SlotClock& clock, int32_t* senders);
  virtual ~NoAckCycles();

  // Whether the run's channel, access mode and stop condition allow cycles.
  static bool Apply(const VantNetwork& network);

  // REQUIRES: Apply; every station counts its backoff down on an idle
  // channel and the receiver is idle, as after the last slot played.
  // Plays stretches while the stop condition allows the next one whole;
  // then every station is up to date, the network's `transmitters`
  // stations at the start of `senders` are the ones on the air in the last
  // slot played, and the stations have yet to be given what they sense of
  // it.
  void Run();

 private:
  // Each returns false, having changed nothing, when the stop condition
  // would end the run inside its stretch.
  bool CountDown();
  bool FinishTransmission();

  VantNetwork& net_;
  StretchClock stretch_;
  int32_t* senders_;
  BackoffQueue queue_;
};

#endif  // VANT_CORE_NOACKCYCLES_H_
