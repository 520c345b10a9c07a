#ifndef VANT_MODEL_HOLDERCHAIN_H_
#define VANT_MODEL_HOLDERCHAIN_H_

#include <cstdint>
#include <vector>

// The number of stations holding a frame in service, K = 0 .. nn, as a
// Markov chain embedded at the channel's generic slots (an idle slot, or a
// whole success or collision), for LoadModel.
//
// Below saturation the stations are far from independent: while the
// medium is busy, the frames that arrive at the others pile up and all
// start counting when it ends, so K swings much more than a binomial
// number would, and the collisions happen mostly in the stretches where
// many stations hold a frame. So the stations are decoupled only given K:
// in a generic slot each of the K holders transmits with the probability
// `tau` (its countdown is memoryless, as in Bianchi's chain: for frames
// that start counting together after a busy period that is exact for a
// pair at stage 0, whose uniform draws 1 .. W0 coincide with 1 / W0, the
// same as two counters that each end in a slot with 2 / (W0 + 1)), and
// each of the nn - K others with `at_once`, the chance that a frame
// arrived in the slot before, which an idle station sends at once. After
// the slot:
//   - an idle slot leaves K as it is;
//   - a holder's success takes it out of K unless its queue holds another
//     frame (`behind`); a frame sent at once that succeeds leaves its
//     station as it found it (`behind_at_once` that it holds another);
//   - a collision brings the stations that sent at once into K, and a
//     holder's collision drops its frame with `drop` (the retry limit);
//   - every other station that holds no frame gets one during the busy
//     period with `arrive_success` or `arrive_collision` (Poisson over its
//     length) and joins K, to count from the end of the busy period.
// The stationary distribution of K gives the attempts and collisions, the
// mean time that frames are held (Little's law turns it into the service
// time) and the frames that end.
class HolderChain {
 public:
  struct Inputs {
    int32_t nn = 1;
    std::vector<double> tau;  // a holder's transmission probability per slot, by K
    // By K, a marked holder's (one whose last attempt collided) transmission
    // probability over the mean holder's.
    std::vector<double> marked_rate;
    double at_once = 0.0;  // an idle station's, per slot
    // A station still counting its post-backoff gets a frame in an idle
    // slot and joins K without sending it.
    double silent_join = 0.0;
    double arrive_success = 0.0;    // a frame arrives during a success
    double arrive_collision = 0.0;  // ... during a collision
    std::vector<double> behind;     // a holder's success leaves a frame queued, by K
    double behind_at_once = 0.0;    // ... a success of a frame sent at once
    double drop = 0.0;              // a holder's collision ends its frame
    double success_slots = 1.0;
    double collision_slots = 1.0;
    // Slots of a success in which its frame is still in service (to the
    // slot that decides it, not the DIFS that follows).
    double success_held = 1.0;
  };

  // Means per generic slot over the stationary chain.
  struct Result {
    std::vector<double> levels;  // P(K = k) at a generic slot
    // Share of the holders at level k whose frame's last attempt collided.
    std::vector<double> collided_before;
    // Mean slots since the holders at level k began their frames' service.
    std::vector<double> age;
    // By level: the chance that a generic slot is a holder's success.
    std::vector<double> holder_success_by_level;
    double slots = 0.0;  // slots per generic slot
    double idle = 0.0;   // idle generic slots per generic slot
    double held = 0.0;   // slots of frames in service per generic slot
    double holder_attempts = 0.0;
    double holder_collisions = 0.0;
    double at_once_attempts = 0.0;
    double at_once_collisions = 0.0;
    double successes = 0.0;
    double at_once_successes = 0.0;  // of which by frames sent at once
    double drops = 0.0;
  };

  // REQUIRES: every probability in [0, 1], nn >= 1.
  static Result Solve(const Inputs& in);
};

#endif  // VANT_MODEL_HOLDERCHAIN_H_
