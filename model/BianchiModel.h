#ifndef VANT_MODEL_BIANCHIMODEL_H_
#define VANT_MODEL_BIANCHIMODEL_H_

#include <cstdint>

// Bianchi's saturation model of the DCF, fed with the slot counts that the
// simulator itself derives, so that its prediction sits beside a run with
// the same options.
//
// The model assumes an ideal channel: every station hears every other one
// and the receiver gets every lone frame, so the stations stay
// slot-synchronised. Time is then a sequence of "generic slots": an idle
// backoff slot lasts 1 slot, a success `success_slots` and a collision
// `collision_slots`. Both follow from the station and receiver state
// machines (see SuccessSlots and CollisionSlots). A station transmits in a
// generic slot with probability `tau`, which depends on the probability `p`
// that its attempt collides; `p` = 1 - (1 - tau)^(nn - 1) is solved for.
//
// One rule of Vant's stations differs from Bianchi's chain: a backoff
// counter that a busy period interrupts resumes with its value, while in
// Bianchi's chain the busy generic slot consumes one count. With
// `offset_cw` >= 1 this makes the first slot after every busy period idle
// for sure (fresh draws are >= 1 and an interrupted counter is >= 1), and
// after that slot the counters behave exactly as in Bianchi's chain with the
// offset lowered by one. The model therefore counts that slot into the busy
// period (`sure_idle`) and lowers the offset. A lone station's cycle is
// unchanged by this (slots_difs + backoff + L + slots_response with
// acknowledged access), but with short frames it moves the throughput by
// several percent, towards what the simulator measures.
//
// Construction reads the global `params` after Initialize; Solve fills the
// results. The object reads nothing else and changes nothing outside itself.
class BianchiModel {
 public:
  BianchiModel();
  virtual ~BianchiModel();

  // Slots one successful exchange occupies, from its first transmission
  // slot to the slot in which the next backoff countdown can transmit.
  // Basic access: L + slots_response + slots_difs (the receiver's answer
  // keeps the channel busy for slots_response slots after the frame, then
  // every station senses a full DIFS). RTS/CTS access adds slots_tail, the
  // data frame and final ACK that the receiver books at once. No-ACK access
  // (no_difs): L, since a backoff resumes right after the frame.
  static int32_t SuccessSlots();
  // Slots one collision occupies: L + slots_difs with acknowledged access
  // (the senders time out after a DIFS of silence and go straight to
  // backoff, while the others sense the same DIFS), L with no-ACK access.
  static int32_t CollisionSlots();

  // Mean generic slots a station spends on one attempt at backoff stage k:
  // the backoff, uniform in offset_cw ... offset_cw + W_k - 1 less the
  // sure idle slot, plus the transmission itself.
  // W_k = cw_min * 2^min(k, stage_max).
  double AttemptSlots(int32_t k) const;
  // Transmission probability per generic slot for a collision probability
  // `p`: E[attempts per frame] / E[generic slots per frame], where a frame
  // ends with a success or after retry_limit + 1 attempts (no end when
  // retry_limit is 0).
  // REQUIRES: 0 <= p < 1
  double Tau(double p) const;
  // Bianchi's closed form of Tau for offset_cw 0 and no retry limit.
  // REQUIRES: p != 0.5
  static double BianchiTau(double p, int32_t W, int32_t m);

  // Solves the fixed point (to 1e-12 in p) and derives every result.
  void Solve();

  // One row (header line first when `debug` is nonzero), in the CSV or the
  // readable form and through the `stats` selection, as the simulator's
  // report does.
  void Print() const;

  // Inputs, from params.
  int32_t nn;
  int32_t cw_min;
  int32_t stage_max;
  int32_t offset_cw;
  int32_t retry_limit;
  int32_t sure_idle;  // 1 with offset_cw >= 1: see the class comment
  // Generic slots of a success and of a collision, the sure idle slot
  // included.
  int32_t success_slots;
  int32_t collision_slots;

  // Results of Solve.
  double tau;
  double p;
  double Ptr;      // probability that a generic slot is busy
  double Ps;       // probability that a busy generic slot is a success
  double S_slots;  // share of slots carrying successful data frames
  double S;        // successful (DATA + APP) bits per second, over B
  double T;        // successful (DATA + APP) bits per second
};

#endif  // VANT_MODEL_BIANCHIMODEL_H_
