#ifndef VANT_MODEL_EXCHANGELENGTHS_H_
#define VANT_MODEL_EXCHANGELENGTHS_H_

#include <cstdint>

// How long the models' busy generic slots last: a success and a collision,
// in backoff slots, from the first slot of the exchange to the slot in which
// the next backoff countdown can transmit, and how much later the colliders
// resume. BianchiModel and LoadModel read them here, and nothing else about
// the medium's timing (docs/timing.md has the medium's rules).
//
// With the slotted medium (the default) every duration is a whole number of
// slots, as the simulator rounds it up: Ts = L + A + D, Tc = L + D
// (SlottedSuccessSlots and SlottedCollisionSlots). With the timing options
// they follow the medium's rules:
//   - `timing=exact`: a busy period lasts its exact length, and the slot
//     grid restarts at the end of its DIFS, so the idle backoff slots keep
//     their `slot` and a busy period may last a fraction of a slot more than
//     whole ones. Basic access Ts = DATA + SIFS + ACK + DIFS, Tc = DATA +
//     DIFS; RTS/CTS Ts = RTS + SIFS + CTS + SIFS + DATA + SIFS + ACK + DIFS,
//     Tc = RTS + DIFS (the durations params derives, over `slot`).
//   - `ack_timeout=1`: a sender without an answer waits its ACK (CTS)
//     timeout, `slots_ack_timeout` whole slots, before its DIFS; the
//     bystanders resume as before. The collision thus ends for the channel
//     when the bystanders resume, and the colliders resume `deferral` slots
//     later (on the same grid: both DIFS end where the medium's grid does).
//     BianchiModel takes the deferral in its attempt chain.
//   - `eifs=2`, EIFS after every collision: the bystanders wait EIFS (the
//     medium's `time_eifs`, SIFS + an ACK at the lowest rate + DIFS, 94 us)
//     instead of a DIFS, and so do the colliders, or with the timeout its
//     slots and a DIFS. The collision lasts until the later group resumes;
//     the colliders' earlier start (with the timeout: 79 us against 94) is
//     not modelled. ns-3's published Bianchi variant counts the ACK as the
//     receiver sends it (its collision time is the frame + DIFS + SIFS +
//     ACK): `eifs_seconds` can be given so. `eifs=1` (EIFS after a frame
//     whose header was decoded and whose body was not) changes nothing on
//     the models' ideal channel, where colliding frames overlap from their
//     first slot.
// No-ACK access (a given `L`) has neither answer nor timeout: Ts = Tc = L.
struct ExchangeRules {
  bool exact = false;         // `timing=exact`
  bool ack_timeout = false;   // `ack_timeout=1`
  double eifs_seconds = 0.0;  // EIFS after every collision (`eifs=2`); 0: none
};

struct ExchangeLengths {
  double success;    // slots
  double collision;  // slots, until the first stations resume
  int32_t deferral;  // slots by which the colliders resume after the bystanders
};

// Slots one successful exchange occupies on the slotted medium, from its
// first transmission slot to the slot in which the next backoff countdown
// can transmit. Basic access: L + slots_response + slots_difs (the
// receiver's answer keeps the channel busy for slots_response slots after
// the frame, then every station senses a full DIFS). RTS/CTS access adds
// slots_tail, the data frame and final ACK that the receiver books at once.
// No-ACK access (no_difs): L, since a backoff resumes right after the frame.
int32_t SlottedSuccessSlots();
// Slots one collision occupies on the slotted medium without the ACK
// timeout: L + slots_difs with acknowledged access (the senders time out
// after a DIFS of silence and go straight to backoff, while the others sense
// the same DIFS), L with no-ACK access.
int32_t SlottedCollisionSlots();

// The rules the medium's options ask for (each off by default).
// REQUIRES: params initialized.
ExchangeRules RulesFromParams();

// The lengths under `rules`, from the durations params derives.
// REQUIRES: params initialized.
ExchangeLengths LengthsFor(const ExchangeRules& rules);

// ns-3's EIFS of its published Bianchi variant: SIFS + the ACK as the
// receiver sends it + DIFS, in seconds.
double Ns3VariantEifsSeconds();

#endif  // VANT_MODEL_EXCHANGELENGTHS_H_
