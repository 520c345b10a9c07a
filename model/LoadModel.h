#ifndef VANT_MODEL_LOADMODEL_H_
#define VANT_MODEL_LOADMODEL_H_

#include <cstdint>
#include <string>
#include <vector>

#include "model/BianchiModel.h"
#include "model/HolderChain.h"

// The DCF below saturation: every station offered `load` frames per second
// (Poisson), after the non-saturated chain of Malone, Duffy and Leith (IEEE/
// ACM Trans. Networking 15(1), 2007), on the generic slots of BianchiModel
// (its success and collision lengths, backoff windows and attempt chain).
//
// As in Malone-Duffy-Leith, a station counts the backoff it draws after a
// success or a drop (post-backoff) whether or not it has a frame; q, the
// probability that a frame arrives within a slot of its countdown, is
// 1 - exp(-load * E[slot]). A station whose post-backoff ends on an empty
// queue is idle until a frame arrives; that frame goes out at once when
// the medium is idle and otherwise, after the busy period, with a stage-0
// backoff. The mean service time sums these paths: the head of the queue
// after a departure pays the whole chain (each attempt's countdown, its
// slots stretched by the others' exchanges, and its own exchange); a frame
// that found the queue empty pays what is left of the post-backoff (half
// of it on average), or nothing, or half a busy period and a countdown.
//
// Two departures from the published chain, both for what it misses in
// this simulator. The carried load comes from the conservation of frames
// (each station carries its load, or one frame per service time once it
// cannot keep up), so S is the offered load below the knee and the
// saturated S above it. And the stations are not decoupled over all slots:
// a frame that arrives during a busy period starts counting when it ends,
// together with every other frame that arrived during it. An attempt sent
// at once on an idle medium meets only the others that were counting
// already (outside their exchanges, for the share of time their frames
// spend counting, each ending its countdown in a slot with the saturated
// chain's tau); every other attempt also meets the fresh frames that
// arrived at the others during the busy period before it, each drawing
// the same slot from the stage-0 window with 1 / W0, and sits out the half
// of them that drew less. Saturated, it is Bianchi's chain again.
//
// The buffer assumption. With `queue=1` a frame that arrives while another
// is served is lost (M/G/1/1), so a departure always leaves the queue
// empty: Malone-Duffy-Leith's own small-buffer assumption. With a larger
// queue a departure leaves a frame behind with probability rho = min(1,
// load * E[service]), the M/G/1 rule used by Duffy and Ganesh (IEEE Comm.
// Letters 11(2), 2007) for buffered stations; the queue is taken as
// unbounded. The model gives no sojourn time: the queue's waiting needs
// the service time's second moment, which the chain does not give.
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
  BianchiModel base_;
};

#endif  // VANT_MODEL_LOADMODEL_H_
