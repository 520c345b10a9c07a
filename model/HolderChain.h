#ifndef VANT_MODEL_HOLDERCHAIN_H_
#define VANT_MODEL_HOLDERCHAIN_H_

#include <cstdint>
#include <vector>

// The number of stations holding a frame in service, K = 0 .. nn, as a
// Markov chain embedded at the channel's generic slots (an idle slot, or a
// whole success or collision), for LoadModel.
//
// Given K the stations are decoupled: in a generic slot each of the K
// holders transmits with `tau[K]` (a memoryless countdown, as in Bianchi's
// chain; for frames that start counting together after a busy period that
// is exact for a pair at stage 0, whose uniform draws 1 .. W0 coincide with
// 1 / W0, as two counters that each end in a slot with 2 / (W0 + 1) do),
// and each of the nn - K others sends a frame that arrived in the slot
// before at once, with `at_once`. After the slot:
//   - an idle slot leaves K as it is, but for the stations still counting
//     a post-backoff that got a frame in it (`silent_join`), which join;
//   - a holder's success takes it out of K unless its queue holds another
//     frame (`behind[K]`); a frame sent at once that succeeds leaves its
//     station as it found it (`behind_at_once` that it holds another);
//   - a collision brings the stations that sent at once into K, and a
//     holder's collision drops its frame with `drop` (the retry limit; one
//     drop at most per collision, the mean number of them as its chance);
//   - every other station that holds no frame gets one during the busy
//     period with `arrive_success` or `arrive_collision` (Poisson over its
//     length) and joins K, to count from the end of the busy period.
// Besides the stationary distribution of K, the chain carries two
// per-holder quantities through its transitions, each the stationary
// solution of a linear balance over the levels: the share of the holders
// at a level whose last attempt collided (a collision marks its senders, a
// success or a fresh frame clears the mark; a marked holder transmits
// `marked_rate[K]` times as often as the mean holder), and the mean
// sojourn of their frames so far, the slots since they arrived (the frames
// that stay grow older by the transition's length; a frame that arrives
// at an idle station starts at its share of the transition it arrives in;
// a frame queued behind a departing one arrived after that one did, at
// about half its sojourn: the arrivals are Poisson, so the first one after
// a moment falls nearly uniformly over a stretch that seldom holds two).
// The chain moves down one level at most (one success or one drop per
// generic slot), so it is a SkipFreeChain: every level as exact as its own
// mass, and a row as costly as the levels it reaches, its binomial terms
// taken down to 1e-60 of their mode. Solve leaves out the rows of the
// levels below one that no transition leaves downwards (transient), and
// below the lowest level that held more than 1e-250 of the mass in
// `last_levels` (built again should its flow down hold more than 1e-200).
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
    // The levels of the last solve of a fixed point, if any: Solve leaves
    // out the rows of the levels that held next to nothing there, below
    // the lowest one that did not.
    std::vector<double> last_levels;
  };

  // Means per generic slot over the stationary chain.
  struct Result {
    std::vector<double> levels;  // P(K = k) at a generic slot
    // Share of the holders at level k whose frame's last attempt collided.
    std::vector<double> collided_before;
    // Mean slots since the frames of the holders at level k arrived.
    std::vector<double> sojourn;
    // By level: the chance that a generic slot is a holder's success.
    std::vector<double> holder_success_by_level;
    double slots = 0.0;   // slots per generic slot
    double idle = 0.0;    // idle generic slots per generic slot
    double busy = 0.0;    // 1 - idle, as exact as its own size at a light load
    double held = 0.0;    // slots of frames in service per generic slot
    double unheld = 0.0;  // ... and of the stations without one: nn slots - held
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
