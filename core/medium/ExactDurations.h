#ifndef VANT_CORE_MEDIUM_EXACTDURATIONS_H_
#define VANT_CORE_MEDIUM_EXACTDURATIONS_H_

#include <cstdint>
#include <vector>

#include "core/medium/Receiver.h"
#include "core/medium/VantNode.h"

// How long a slot lasts on the clock with exact durations (`timing=exact`,
// docs/timing.md): a busy period lasts its exact length, and the slot grid
// restarts at the end of its DIFS. The stations and the receiver play the
// slots they play without it; only the clock's additions change. Every
// slot lasts `slot` but the last slot of each phase of a busy period, as
// the receiver hears the channel, which lasts what is left of the phase:
//  - the slot in which every transmitter sends its frame's last slot: the
//    frame's exact length less the L - 1 slots before it (the longest such
//    remainder among the transmitters);
//  - the last slot of the receiver's answer: SIFS and answer less the
//    slots_response - 1 slots before it;
//  - the slots_difs-th idle slot (no transmitter, no answer) after a busy
//    one: the DIFS less the slots_difs - 1 slots before it (with eifs=2,
//    after a busy slot of two or more transmitters, the slots_eifs-th: the
//    EIFS less the slots before it); the run begins
//    inside a DIFS of which one slot lies before it, so its
//    (slots_difs - 1)-th slot is the DIFS's last.
// (The rest of an RTS/CTS exchange takes its exact length at once:
// Receiver::Succeed.) Each remainder lies in [0, slot], so the clock never
// runs backwards. The network asks once per slot, after the receiver's
// step (VantNetwork::FinishSlot); only the reference loop plays such runs
// (core/engines/EngineChoice.h).
class ExactDurations {
 public:
  // Off: Enabled() is false and nothing is asked.
  ExactDurations();
  // On, for slots of `slot` seconds and a DIFS of `slots_difs` slots that
  // lasts `difs` seconds.
  ExactDurations(double slot, int32_t slots_difs, double difs);
  // With eifs=2 a busy slot of two or more transmitters restarts the grid
  // at the end of an EIFS of `slots_eifs` slots, `eifs` seconds.
  void RestartAfterCollisionsAt(int32_t slots_eifs, double eifs);

  bool Enabled() const { return enabled_; }
  // The length of the slot just played, whose transmitters are the
  // stations of `nodes` that transmit and which `receiver` has judged.
  // Counts the idle slots since the last busy one.
  double SlotLength(const Receiver& receiver, const std::vector<VantNode>& nodes);
  // What is left of `seconds` after `slots` - 1 whole slots, within
  // [0, slot].
  double Remainder(double seconds, int32_t slots) const;

 private:
  bool enabled_;
  double slot_;
  int32_t slots_difs_;
  double difs_;
  // With eifs=2, the EIFS's slots and length (0 slots: off).
  int32_t slots_eifs_;
  double eifs_;
  // The idle slot that ends the last busy one's DIFS (or EIFS), and its
  // length; idle slots since the last busy one, up to restart_ + 1.
  int32_t restart_;
  double restart_seconds_;
  int32_t quiet_;
};

#endif  // VANT_CORE_MEDIUM_EXACTDURATIONS_H_
