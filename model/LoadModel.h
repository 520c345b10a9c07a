#ifndef VANT_MODEL_LOADMODEL_H_
#define VANT_MODEL_LOADMODEL_H_

#include <cstdint>
#include <string>
#include <vector>

#include "model/BianchiModel.h"

// The DCF below saturation: every station offered `load` frames per second
// (Poisson), after the non-saturated chain of Malone, Duffy and Leith (IEEE/
// ACM Trans. Networking 15(1), 2007), on the generic slots of BianchiModel
// (its success and collision lengths, backoff windows and attempt chain).
//
// As in Malone-Duffy-Leith, a station counts the backoff it draws after a
// success or a drop (post-backoff) whether or not it has a frame; q, the
// probability that a frame arrives within a generic slot, is
// 1 - exp(-load * E[slot]). A station whose post-backoff ends on an empty
// queue is idle until a frame arrives; that frame goes out at once when
// the medium is idle for a DIFS and otherwise after a stage-0 backoff. The
// chain is solved as a renewal cycle from one departure to the next: per
// cycle the station spends attempts * mean draw post-idle slots counting
// and sending, plus, when it went idle, 1/q slots waiting and the first
// attempt's countdown; tau is attempts over those slots.
//
// The buffer assumption. With `queue=1` a frame that arrives while another
// is served is lost, so a departure always leaves the queue empty:
// Malone-Duffy-Leith's own small-buffer assumption. With a larger queue a
// departure leaves a frame behind with probability rho = min(1, load *
// E[service]), the M/G/1 rule used by Duffy and Ganesh (IEEE Comm. Letters
// 11(2), 2007) for buffered stations; the queue is taken as unbounded.
//
// The approximations beyond the chain: a frame that arrives in the
// post-backoff waits on average half of it; one that arrives at an idle
// station finds the medium busy with the share of time the others keep it
// busy, and then waits half a success beyond the DIFS. The model gives no
// sojourn time: the queue's waiting needs the service time's second
// moment, which the chain does not give.
//
// REQUIRES: offset_cw >= 1 (every draw at least 1, see BianchiModel),
// load > 0. Construction reads `params`; Solve fills the results.
class LoadModel {
 public:
  LoadModel();
  virtual ~LoadModel();

  void Solve();
  void Print() const;
  static const std::vector<std::string>& ColumnNames();

  double load;  // frames per second per station
  bool unbounded_queue;

  // Results: as BianchiModel's, and `rho`, the probability that a
  // departure leaves a frame behind, and `offered_S`, the offered load in
  // the units of S.
  double tau;
  double p;
  double Ptr;
  double Ps;
  double S_slots;
  double S;
  double T;
  double delay;
  double rho;
  double offered_S;

 private:
  // One step of the fixed point: the tau that the chain implies when every
  // station transmits with probability `t` per post-idle slot; the mean
  // service time (slots) goes to `service`.
  double Implied(double t, double* service) const;

  BianchiModel base_;
};

#endif  // VANT_MODEL_LOADMODEL_H_
