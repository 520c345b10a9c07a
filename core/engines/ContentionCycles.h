#ifndef VANT_CORE_ENGINES_CONTENTIONCYCLES_H_
#define VANT_CORE_ENGINES_CONTENTIONCYCLES_H_

#include <cstdint>

#include "core/engines/BackoffQueue.h"
#include "core/medium/VantNetwork.h"

// Whole contention cycles at once, a part of the fast-forward engine. On an
// ideal channel (every station hears every other one, no fading, no
// topology), with stations that share one configuration (whose frame
// timing the cycles read once), nothing between two draws depends on
// chance: once every station
// counts its backoff down on an idle channel, the stations with the
// smallest backoff begin to transmit after that many slots (CountDown), and
// the busy period that follows ends in a slot known in advance. With
// acknowledged access that is the frame or collision with its answer wait
// and DIFS (FinishBusyPeriod); with no-ACK access the L slots of the frame
// and the slot after them, in which the transmitters judge it and draw
// while everybody else stays frozen (FinishTransmission). Each stretch is
// played in one step through the stations' bulk moves and the receiver's
// own operations, and leaves every counter, state operation, draw and the
// clock as its slots would; it is played only if the stop condition holds
// before each of its slots (RunClock::Take). The stations that wait are kept
// in a BackoffQueue and moved only when they transmit or the cycles end,
// so a cycle costs its transmitters, not every station. The argument, and
// why it needs L >= 2 and, with answers, slots_response >= slots_difs >= 1:
// docs/fast-forward.md.
class ContentionCycles {
 public:
  // The network's clock tests the stop condition and advances over each
  // stretch (RunClock::Take); `senders` has room for every station. Both
  // outlive the object. Allocates its queue only when `used`: the
  // run's channel, timings and access mode allow cycles
  // (core/engines/EngineChoice.h), among them one configuration that every
  // station shares, whose timing the cycles read once.
  ContentionCycles(VantNetwork& network, int32_t* senders, bool used);
  virtual ~ContentionCycles();

  // REQUIRES: `used`; every station counts its backoff down on an idle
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
  // The busy period after a countdown, of acknowledged or no-ACK access.
  bool FinishBusyPeriod();
  bool FinishTransmission();
  // The busy period's bulk move of each of its `sending` transmitters (the
  // first entries of `senders_`), in index order; those that begin their
  // next transmission at once are put first in `senders_`, the others
  // wait again. Returns how many begin.
  int32_t FinishTransmitters(int32_t sending, bool success, int32_t decided_at);
  ContentionCycles(VantNetwork& network, int32_t* senders, bool used, const StationConfig& config);

  // Whether the stop condition holds before each slot of the stretch, and
  // if so the clock advanced past it (RunClock::Take); `success` puts the
  // rest of the frame's exchange on the clock with it.
  bool Take(int64_t slots, int64_t event, bool success, int32_t attempts_gain);

  VantNetwork& net_;
  int32_t* senders_;
  BackoffQueue queue_;
  const bool acknowledged_;
  // The frame's slots on the air, and the busy periods' lengths, fixed for
  // the run: the slot in which a frame's answer ends, and the stretches of
  // a frame and of a collision (acknowledged access).
  const int32_t L_;
  const int64_t frame_end_;
  const int64_t frame_slots_;
  const int64_t collision_slots_;
  // The rest of a frame's RTS/CTS exchange (the shared configuration's
  // slots_tail), the same for every station, as the cycles' timings are.
  const int32_t tail_;
};

#endif  // VANT_CORE_ENGINES_CONTENTIONCYCLES_H_
