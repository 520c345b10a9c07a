#ifndef VANT_MODEL_CLASSMODEL_H_
#define VANT_MODEL_CLASSMODEL_H_

#include <cstdint>
#include <string>
#include <vector>

#include "model/BianchiModel.h"
#include "params/ClassList.h"

// Bianchi's saturation model extended to classes of stations
// (docs/classes.md): saturated stations whose classes differ in window,
// stages, retry limit, rate and frame, with one transmission probability
// tau_c per class and each class's collision probability from the others'
// (the fixed point of Bianchi's model, JSAC 2000, with one equation per
// class, as the per-class chains of the 802.11e models set it up, e.g. Kong
// et al. and Robinson and Randhawa, both JSAC 2004, here without their
// AIFS parts):
//
//   p_c = 1 - (1 - tau_c)^(n_c - 1) prod_{d != c} (1 - tau_d)^(n_d),
//   tau_c = the attempt chain's tau (BianchiModel::Attempts) for p_c.
//
// Each class's chain is BianchiModel's, with the class's window, stages,
// retry limit and offset. Every draw is at least 1 slot (offset_cw >= 1 in
// every class), so the slot after a busy period is idle for sure and what
// is left is Bianchi's chain (BianchiModel's class comment); the model
// refuses other offsets. A generic slot is idle, a success of one class
// (its L, answer, DIFS, RTS/CTS rest and the sure idle slot) or a
// collision, which lasts as long as its longest frame: with the classes'
// frame lengths L_1 < L_2 < ..., a collision lasts L_k (and a DIFS) when no
// station of a longer frame transmits and one of length L_k does.
//
// AIFS differentiation follows the zone models of 802.11e (Robinson and
// Randhawa, JSAC 2004; Hui and Devetsikiotis, IEEE Trans. Commun. 2005):
// after a busy period and the shortest AIFS of the run's classes, the idle
// slots are numbered 0, 1, ...; a class whose AIFS is d slots longer may
// send only from zone d on (it counts its first backoff slot in zone d - 1).
// A busy slot brings the channel back to zone 0, an idle one to the next
// zone, the last (the largest d) keeping it: a Markov chain whose
// stationary shares weight each zone's slots. A class sends with its tau in
// every slot of its zones, and its collision probability is the mean over
// them. The model assumes, as Bianchi's does, that the stations' backoff
// chains are independent given the zones, and that a class's tau is the
// same in every zone it may send in.
//
// The driver refuses classes with a load.
//
// The parameters are those of the run (`params`, initialised) and of the
// classes, derived as the simulator derives them (ClassParameters).
class ClassModel {
 public:
  // The class's inputs and results.
  struct Class {
    int32_t stations = 0;
    int32_t cw_min = 0;
    int32_t stage_max = 0;
    int32_t retry_limit = 0;
    int32_t offset_cw = 0;
    int32_t frame_slots = 0;  // L: the contended transmission
    // A success's generic slot: the exchange and the sure idle slot (the
    // shortest AIFS after the answer is added to it).
    int32_t success_slots = 0;
    int32_t difs = 0;   // the class's AIFS in slots
    int32_t zone = 0;   // the first zone after a busy period in which it may send
    double bits = 0.0;  // DATA + APP of a frame
    int32_t B = 0;
    // Results.
    double tau = 0.0;
    double p = 0.0;      // collision probability of an attempt
    double T = 0.0;      // the class's (DATA + APP) bits per second
    double S = 0.0;      // T over the run's B
    double pktps = 0.0;  // the class's frames per second
    double delay = 0.0;  // mean service time of a frame, delivered or dropped (s)
    double drop = 0.0;   // probability that a frame is dropped
  };

  // The run's classes (class 0, the stations no item names, first; classes
  // without stations are left out of nothing: they count 0 stations).
  // REQUIRES: `classes` as CheckClasses read it for params.nn stations.
  explicit ClassModel(const ClassList& classes);

  // Solves the fixed point (to 1e-13 in every tau) and derives the results.
  void Solve();
  // One row per class with stations (header first when `debug` is
  // nonzero), then the network's: S and T summed.
  void Print() const;
  static const std::vector<std::string>& ColumnNames();

  std::vector<Class> classes;
  // The shortest AIFS of a class with stations, which ends every busy
  // period, and the last zone (0: one AIFS).
  int32_t difs_slots = 0;
  int32_t zones = 0;
  bool acknowledged = true;
  int32_t sure_idle = 1;
  // Results.
  double S = 0.0;
  double T = 0.0;

 private:
  // The shares of the generic slots in each zone, for the taus `tau`.
  std::vector<double> Zones(const std::vector<double>& tau) const;
  // log P(no station sends in a slot of zone `zone`), leaving out one
  // station of class `but` (none when -1).
  double IdleLog(int32_t zone, const std::vector<double>& tau, int64_t but = -1) const;
  // The collision probability of class c's attempts: over the zones in
  // which it may send.
  double Collision(size_t c, const std::vector<double>& tau,
                   const std::vector<double>& share) const;

  // Each class's attempt chain: BianchiModel's, with the class's window,
  // stages, retry limit and offset.
  std::vector<BianchiModel> chains_;
};

#endif  // VANT_MODEL_CLASSMODEL_H_
