#ifndef VANT_MODEL_LOADMODEL_H_
#define VANT_MODEL_LOADMODEL_H_

#include <cstdint>
#include <string>
#include <vector>

#include "model/BianchiModel.h"
#include "model/HolderChain.h"

// The DCF below saturation: every station offered `load` frames per second
// (Poisson), on the generic slots of BianchiModel (its success and
// collision lengths, backoff windows and attempt chain).
//
// The stations are not independent below saturation: while the medium is
// busy, the frames that arrive at the others pile up and all start
// counting when it ends, so the number K of stations holding a frame in
// service swings far more than a binomial number, and the collisions come
// mostly from the stretches in which many hold one. So the model follows K
// as a Markov chain (HolderChain) and decouples the stations only given K.
// What the chain needs from the stations is found by a damped fixed point:
//   - a holder's transmission probability at level k. A holder whose last
//     attempt succeeded, or whose frame is fresh, counts a stage-0 draw
//     (1 / E[b0] per counting slot); one whose last attempt collided counts
//     the later stages of the attempt chain for the collision probability
//     of its level (its attempts per counting slot after the first). The
//     chain gives the share of marked holders at each level. A level the
//     chain practically never visits takes its holders' own balance there,
//     which at k = nn is Bianchi's chain: far above the knee, where K stays
//     at nn, the model is the saturated one (its p, S and service).
//   - the chance that a holder's departure at level k leaves a frame
//     behind. The queue is first in, first out, so a departure leaves it
//     empty exactly when no frame arrived since the departing one did:
//     Poisson over the frame's sojourn, the mean the chain gives the
//     frames at its level plus the exchange that ends it. The sojourn, not
//     the service: a frame that waited behind another began its service at
//     a crowded level more often than not, and the crowded levels hold the
//     frames that waited long, so their departures leave frames behind
//     most often, which keeps them crowded. The mean over the departures is
//     M/G/1's rho = load * E[service] (a departure sees the queue as an
//     arrival does, which sees it as time does; Duffy and Ganesh, IEEE
//     Comm. Letters 11(2), 2007, for buffered stations; the queue is taken
//     as unbounded); the chances are scaled to it, which takes up the
//     spread of the sojourns about their mean at each level (the mean of
//     the exponential is not the exponential of the mean). With `queue=1`
//     what arrives during a service is lost and a departure leaves the
//     queue empty.
//   - the share of the non-holders' time spent counting a post-backoff
//     (after a departure that left the queue empty, b0 counting slots
//     stretched by the busy ones): a frame that arrives then joins K
//     instead of going out at once.
// The mean service time is Little's law over the chain (the frames held
// per slot over the frames that end per slot: the service of a frame runs
// from the head of its queue to its success or drop), p is the
// attempts-weighted collision probability over the levels, and S follows
// from the conservation of frames: below the knee a station carries its
// load, beyond it what the chain serves. The model gives no sojourn time:
// the queue's waiting needs the service time's second moment, which the
// chain does not give.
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

  // Results: as BianchiModel's (`tau` a station's attempts per generic
  // slot; Ptr and Ps over the generic slots of the chain), `rho`, with a queue the
  // probability that a departure leaves a frame behind and with `queue=1`
  // the share of time a station holds a frame, and `offered_S`, the
  // offered load in the units of S.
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

  // How the fixed point ended: its rounds, whether it settled (nothing
  // moved by 1e-10 in a round) or stopped, after kMaxRounds, or after
  // kMaxStale rounds that changed no less than the least yet while some
  // departures left the queue empty (a chain that tips between its light
  // and its crowded mode), when the round that changed least stands, and
  // that change.
  static constexpr int32_t kMaxRounds = 1500;
  static constexpr int32_t kMaxStale = 100;
  int32_t rounds;
  bool settled;
  double last_change;

 private:
  // The steps of Solve's fixed point, each from the last solve of the
  // chain: the holders' transmission probabilities to start with
  // (Bianchi's K stations); the chances that a departure leaves a frame
  // behind, whose mean over the departures is `behind`; the share of the
  // non-holders' time spent counting a post-backoff; and the holders'
  // transmission probabilities the marks imply, moved by `step` (returns
  // the holder-weighted change).
  void StartTaus(HolderChain::Inputs* in) const;
  void SetBehind(const HolderChain::Result& chain, double behind, double per_slot, double step,
                 HolderChain::Inputs* in) const;
  void SetPostBackoff(const HolderChain::Result& chain, double arrive_slot,
                      HolderChain::Inputs* in) const;
  double NextTaus(const HolderChain::Result& chain, double step, HolderChain::Inputs* in) const;
  // M/G/1's chance that a holder's departure leaves a frame behind, from the
  // chain's service time (0 with one frame at most).
  double NextBehind(const HolderChain::Result& chain, double per_slot,
                    const HolderChain::Inputs& in) const;
  // The results from the solved chain; `saturated` when every departure
  // leaves a frame behind.
  void Report(const HolderChain::Result& chain, const BianchiModel::Chain& attempts, bool saturated,
              double per_slot);

  BianchiModel base_;
};

#endif  // VANT_MODEL_LOADMODEL_H_
