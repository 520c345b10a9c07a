#include "model/ClassModel.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <map>

#include "core/medium/Globals.h"
#include "stats/SimpleStats.h"

ClassModel::ClassModel(const ClassList& list)
    : difs_slots(params.slots_difs),
      acknowledged(params.no_difs == 0),
      sure_idle(params.offset_cw >= 1 ? 1 : 0) {
  // Class 0 takes the run's parameters, class k those ClassParameters
  // derives for item k.
  const size_t count = list.classes.size() + 1;
  std::vector<int32_t> stations(count, 0);
  for (int32_t k : list.of_station) stations[static_cast<size_t>(k)]++;
  if (list.of_station.empty()) stations[0] = params.nn;
  for (size_t k = 0; k < count; ++k) {
    VantParams derived;
    const VantParams* p = &params;
    if (k > 0) {
      ClassParameters(params, list.classes[k - 1], &derived);
      p = &derived;
    }
    Class c;
    c.stations = stations[k];
    c.cw_min = p->cw_min;
    c.stage_max = p->stage_max;
    c.retry_limit = p->retry_limit;
    c.offset_cw = p->offset_cw;
    c.frame_slots = p->L;
    int32_t success = p->L;
    if (acknowledged) success += p->slots_response + p->slots_difs;
    if (p->basic == 0) success += p->slots_tail;
    c.success_slots = success + sure_idle;
    c.bits = static_cast<double>(p->DATA) + p->APP;
    c.B = p->B;
    classes.push_back(c);
    BianchiModel chain;
    chain.cw_min = c.cw_min;
    chain.stage_max = c.stage_max;
    chain.offset_cw = c.offset_cw;
    chain.retry_limit = c.retry_limit;
    chains_.push_back(chain);
  }
}

double ClassModel::Collision(size_t c, const std::vector<double>& tau) const {
  // log of the probability that no other station transmits.
  double none = 0.0;
  for (size_t d = 0; d < classes.size(); ++d) {
    const double others = classes[d].stations - (d == c ? 1.0 : 0.0);
    if (others > 0) none += others * std::log1p(-tau[d]);
  }
  return -std::expm1(none);
}

void ClassModel::Solve() {
  const size_t count = classes.size();
  std::vector<double> tau(count, 0.1);
  // Damped Gauss-Seidel rounds: each class's tau falls as its collision
  // probability grows, and that grows with the others' taus, so the rounds
  // settle on the one fixed point.
  for (int32_t round = 0; round < 1000000; ++round) {
    double change = 0.0;
    for (size_t c = 0; c < count; ++c) {
      if (classes[c].stations == 0) continue;
      const double implied = chains_[c].Tau(Collision(c, tau), 0.0);
      const double next = 0.5 * (tau[c] + implied);
      change = std::max(change, std::fabs(next - tau[c]));
      tau[c] = next;
    }
    if (change <= 1e-14) break;
  }
  // Generic slots: idle, a success of one class, a collision lasting its
  // longest frame.
  std::vector<double> none(count, 0.0);  // log P(no station of class d transmits)
  double idle_log = 0.0;
  for (size_t d = 0; d < count; ++d) {
    none[d] = classes[d].stations * std::log1p(-tau[d]);
    idle_log += none[d];
  }
  const double idle = std::exp(idle_log);
  std::vector<double> success(count, 0.0);
  double mean_slot = idle;
  for (size_t c = 0; c < count; ++c) {
    if (classes[c].stations == 0) continue;
    success[c] = classes[c].stations * tau[c] / (1.0 - tau[c]) * idle;
    mean_slot += success[c] * classes[c].success_slots;
  }
  // Collisions by their longest frame: none of a longer frame transmits,
  // some of this length does, and not a lone one.
  std::map<int32_t, std::vector<size_t>> by_length;
  for (size_t c = 0; c < count; ++c) {
    if (classes[c].stations > 0) by_length[classes[c].frame_slots].push_back(c);
  }
  double longer_log = 0.0;  // log P(no station of a longer frame transmits)
  for (auto it = by_length.rbegin(); it != by_length.rend(); ++it) {
    double same_log = 0.0, lone = 0.0;
    for (size_t c : it->second) {
      same_log += none[c];
      lone += success[c];
    }
    const double longest = std::exp(longer_log) * -std::expm1(same_log);
    const double collision = std::max(0.0, longest - lone);
    mean_slot += collision * (it->first + (acknowledged ? difs_slots : 0) + sure_idle);
    longer_log += same_log;
  }
  S = T = 0.0;
  for (size_t c = 0; c < count; ++c) {
    Class& k = classes[c];
    k.tau = tau[c];
    if (k.stations == 0) continue;
    const BianchiModel::Chain chain = chains_[c].Attempts(Collision(c, tau), 0.0);
    k.p = chain.collided;
    k.drop = chain.drop;
    const double frames_per_slot = success[c] / mean_slot;
    k.pktps = frames_per_slot / params.slot;
    k.T = k.pktps * k.bits;
    k.S = k.T / params.B;
    // A station's frames tile its time: the mean over all its frames.
    k.delay = frames_per_slot > 0.0
                  ? k.stations * (1.0 - chain.drop) / frames_per_slot * params.slot
                  : 0.0;
    S += k.S;
    T += k.T;
  }
}

const std::vector<std::string>& ClassModel::ColumnNames() {
  static const std::vector<std::string> names = {"class", "stations", "W",     "m",     "tau", "p",
                                                 "T",     "S",        "pktps", "delay", "drop"};
  return names;
}

void ClassModel::Print() const {
  bool headed = false;
  for (size_t c = 0; c < classes.size(); ++c) {
    const Class& k = classes[c];
    if (k.stations == 0) continue;
    SimpleStats table;
    table.Push("class", static_cast<int32_t>(c));
    table.Push("stations", k.stations);
    table.Push("W", k.cw_min);
    table.Push("m", k.stage_max);
    table.Push("tau", k.tau);
    table.Push("p", k.p);
    table.Push("T", k.T);
    table.Push("S", k.S);
    table.Push("pktps", k.pktps);
    table.Push("delay", k.delay);
    table.Push("drop", k.drop);
    assert(table.count == static_cast<int32_t>(ColumnNames().size()));
    table.csv = params.csv;
    if (params.debug != 0 && !headed) table.Header();
    headed = true;
    table.Print();
  }
  SimpleStats total;
  total.Push("S", S);
  total.Push("T", T);
  total.csv = params.csv;
  if (params.debug != 0) total.Header();
  total.Print();
}
