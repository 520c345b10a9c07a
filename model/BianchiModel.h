#ifndef VANT_MODEL_BIANCHIMODEL_H_
#define VANT_MODEL_BIANCHIMODEL_H_

#include <cstdint>
#include <string>
#include <vector>

#include "model/ExchangeLengths.h"

// Bianchi's saturation model of the DCF, fed with the slot counts that the
// simulator itself derives, so that its prediction sits beside a run with
// the same options.
//
// The model assumes an ideal channel: every station hears every other one
// and the receiver gets every lone frame, so the stations stay
// slot-synchronised. Time is then a sequence of "generic slots": an idle
// backoff slot lasts 1 slot, a success `success_slots` and a collision
// `collision_slots` (see SuccessSlots and CollisionSlots, and
// ExchangeLengths for the medium's timing options).
//
// Vant's stations freeze their backoff counter during a busy period: a busy
// generic slot consumes no count (in Bianchi's chain it consumes one), and
// after the DIFS that follows it the counter resumes with its value, to be
// decremented only at the end of the next idle slot. A counter that reaches
// 0 that way transmits in the slot after that idle slot. A fresh draw of 0
// (possible with offset_cw 0 only) transmits at once, in the first slot
// after the DIFS. So the slot right after a busy period (the "post-busy"
// slot) is open only to the stations that just transmitted and drew 0: in
// the post-busy slot after a success only the winner can transmit again,
// and succeeds for sure; after a collision only the colliders can. Every
// other slot follows an idle slot (a "post-idle" slot) and is open to every
// station whose counter reached 0. Published refinements of Bianchi's
// chain for frozen counters (Foh and Tantra 2005; Tinnirello, Bianchi and
// Xiao 2010) likewise set the slot after a busy period apart; the version
// here follows Vant's rules.
//
// A station's attempt that drew b >= 1 spends exactly b post-idle slots
// (one after each of its b idle countdown slots, the last of them the slot
// it sends in); a draw of 0 spends none. So its transmission probability
// in a post-idle slot is tau = E[attempts sent after an idle slot] / E[b]
// over the attempt chain (renewal reward); such an attempt collides with
// p_idle = 1 - (1 - tau)^(nn - 1). A zero-draw attempt after a success
// never collides; after a collision it collides with probability p_again,
// that some other collider drew 0 too. The network is a Markov chain over
// the slot kinds (post-idle; post-busy after a success; post-busy after a
// collision of j stations), solved as a renewal cycle from a post-idle slot.
//
// With offset_cw >= 1 no draw is 0, so the post-busy slot is idle for sure:
// the model counts it into the busy period (`sure_idle`), and what is left
// is exactly Bianchi's chain with draws 0 ... W - 1. A lone station's cycle
// is slots_difs + backoff + L + slots_response with acknowledged access
// either way.
//
// The global `params`, after Initialize, is read by construction (the
// window, stages, retry limit and exchange lengths), by Solve (the slot
// duration for the delay; the data slots, payload, header and rate for the
// throughputs) and by Print (the output options); Solve fills the results.
// The object reads nothing else and changes nothing outside itself.
class BianchiModel {
 public:
  // The exchange lengths of the medium's options, or of `rules`.
  BianchiModel();
  explicit BianchiModel(const ExchangeRules& rules);
  virtual ~BianchiModel();

  // Slots of a success and of a collision on the slotted medium
  // (SlottedSuccessSlots, SlottedCollisionSlots in ExchangeLengths.h).
  static int32_t SuccessSlots();
  static int32_t CollisionSlots();

  // Backoff draws at stage k, uniform in offset_cw ... offset_cw + W_k - 1
  // with W_k = cw_min * 2^min(k, stage_max): their mean, and the
  // probability of a 0 (1 / W_k with offset_cw 0, else 0).
  double MeanBackoff(int32_t k) const;
  double ZeroBackoff(int32_t k) const;

  // Expectations over the attempt chain of one frame, for an attempt after
  // an idle slot colliding with probability `p_idle` and a zero-draw
  // attempt after a collision with probability `p_again`. Attempt r
  // (r = 0, 1, ...) uses stage min(r, stage_max); a frame ends with a
  // success or after retry_limit + 1 attempts (never when retry_limit is
  // 0). The per-attempt values are means over all attempts of all frames.
  struct Chain {
    double attempts;            // attempts per frame (infinite when no frame ends)
    double drop;                // probability that a frame is dropped
    double backoff;             // mean backoff draw b
    double after_idle;          // share of attempts sent after an idle slot (b >= 1)
    double collided;            // share of attempts that collide
    double collided_then_zero;  // share that collide and then draw 0
    // Sums over the attempts of a dropped frame of E[b | the attempt
    // collided] and of P(b >= 1 | the attempt collided).
    double drop_backoff;
    double drop_after_idle;

    // Renewal reward: attempts sent after an idle slot per post-idle slot
    // spent counting down, the transmission probability in such a slot.
    double Tau() const { return after_idle / backoff; }
    // Probability that an attempt that collided is followed by a draw of 0
    // (0 when no attempt collides).
    double ZeroAfterCollision() const {
      return collided > 0.0 ? collided_then_zero / collided : 0.0;
    }
  };
  // A collider that resumes after the others (`deferral`): its retry counts
  // `missed` idle slots more before it can send, and of its zero draws only
  // the share `zero_kept` goes out in a slot after a busy period (the next
  // one, when it comes before the collider resumes), where the zero draws
  // of the other colliders meet it; the rest go out after an idle slot.
  struct Deferred {
    double missed = 0.0;
    double zero_kept = 1.0;
  };
  // REQUIRES: 0 <= p_idle <= 1, 0 <= p_again <= 1
  Chain Attempts(double p_idle, double p_again, const Deferred& deferred) const;
  Chain Attempts(double p_idle, double p_again) const;
  // The transmission probability per post-idle slot that the chain implies:
  // Attempts(...).Tau().
  double Tau(double p_idle, double p_again) const;
  // Bianchi's closed form of Tau for draws 0 ... W - 1 (offset_cw 1 here,
  // see the class comment) and no retry limit.
  // REQUIRES: p != 0.5
  static double BianchiTau(double p, int32_t W, int32_t m);
  // Probability that a collider's retransmission in the post-busy slot
  // collides again, when every station transmits with probability `t` in
  // post-idle slots and a collider draws 0 with probability `zero`: some of
  // the other colliders of a post-idle collision drew 0 too.
  double AgainCollision(double t, double zero) const;

  // Solves the fixed point (to 1e-12 in tau) and derives every result.
  void Solve();

  // One row (header line first when `debug` is nonzero), in the CSV or the
  // readable form and through the `stats` selection, as the simulator's
  // report does.
  void Print() const;
  // The columns Print prints, in order.
  static const std::vector<std::string>& ColumnNames();

  // Inputs, from params.
  int32_t nn;
  int32_t cw_min;
  int32_t stage_max;
  int32_t offset_cw;
  int32_t retry_limit;
  int32_t sure_idle;  // 1 with offset_cw >= 1: see the class comment
  // Generic slots of a success and of a collision, the sure idle slot
  // included (ExchangeLengths: whole slots on the slotted medium, a
  // fraction of a slot more with the medium's timing options).
  double success_slots;
  double collision_slots;
  // Slots by which the colliders resume after the bystanders (their ACK
  // timeout, ExchangeLengths), 0 when they resume together. A collider's
  // retry then misses the countdown of the idle slots before it resumes or
  // the next busy one (DeferredAt). The channel's cycle keeps the zero draws
  // that go out after a busy period in the slot after the collision, a few
  // slots early: their busy slots count, the idle slots before them do not
  // (a few per cent of the collisions at 50 stations).
  int32_t deferral;

  // Results of Solve.
  double tau;      // transmission probability per post-idle slot
  double p_idle;   // collision probability of an attempt after an idle slot
  double p_again;  // ... of a zero-draw attempt after a collision
  double p;        // collision probability, mean over all attempts
  double Ptr;      // probability that a generic slot is busy
  double Ps;       // probability that a busy generic slot is a success
  double S_slots;  // share of slots carrying successful data frames
  double S;        // successful (DATA + APP) bits per second, over B
  double T;        // successful (DATA + APP) bits per second
  // Mean MAC service time of a delivered frame, seconds: from the slot
  // after its station's previous frame ended (success or drop) to the slot
  // that decides its success. 0 when no frame is delivered.
  double delay;

 private:
  // Collision probability of an attempt after an idle slot when every
  // station transmits with probability `t` in post-idle slots.
  double IdleCollision(double t) const;
  // How a collider's retry is deferred when every station transmits with
  // probability `t` in post-idle slots.
  Deferred DeferredAt(double t) const;
  // The transmission probability per post-idle slot that the attempt chain
  // implies when every station transmits with probability `t` in post-idle
  // slots; p_again, which depends on t, goes to `again` and the chain for
  // IdleCollision(t) and that p_again to `chain`, each unless it is null.
  double Implied(double t, double* again, Chain* chain) const;
};

#endif  // VANT_MODEL_BIANCHIMODEL_H_
