#include "model/ClassModel.h"

#include <algorithm>
#include <cassert>
#include <climits>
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
    // The exchange up to its answer's end and the sure idle slot; the
    // shortest AIFS after it comes in Solve.
    int32_t success = p->L;
    if (acknowledged) success += p->slots_response;
    if (p->basic == 0) success += p->slots_tail;
    c.success_slots = success + sure_idle;
    c.bits = static_cast<double>(p->DATA) + p->APP;
    c.B = p->B;
    c.difs = p->slots_difs;
    classes.push_back(c);
    BianchiModel chain;
    chain.cw_min = c.cw_min;
    chain.stage_max = c.stage_max;
    chain.offset_cw = c.offset_cw;
    chain.retry_limit = c.retry_limit;
    chains_.push_back(chain);
  }
  // The zones after a busy period, counted from the shortest AIFS of a
  // class with stations: a class may send from the zone its AIFS exceeds
  // that by.
  int32_t shortest = INT32_MAX;
  for (const Class& c : classes) {
    if (c.stations > 0) shortest = std::min(shortest, c.difs);
  }
  if (shortest == INT32_MAX) shortest = params.slots_difs;
  difs_slots = shortest;
  zones = 0;
  for (Class& c : classes) {
    c.zone = acknowledged ? c.difs - shortest : 0;
    if (c.stations > 0) zones = std::max(zones, c.zone);
  }
}

std::vector<double> ClassModel::Zones(const std::vector<double>& tau) const {
  // From zone k an idle slot leads to zone k + 1 (the last zone keeps it),
  // a busy one back to zone 0.
  const int32_t last = zones;
  std::vector<double> share(static_cast<size_t>(last) + 1, 0.0);
  share[0] = 1.0;
  for (int32_t k = 0; k < last; ++k) {
    share[static_cast<size_t>(k) + 1] = share[static_cast<size_t>(k)] * std::exp(IdleLog(k, tau));
  }
  const double stay = std::exp(IdleLog(last, tau));
  if (last > 0 && stay < 1.0) share[static_cast<size_t>(last)] /= 1.0 - stay;
  double sum = 0.0;
  for (double x : share) sum += x;
  for (double& x : share) x /= sum;
  return share;
}

double ClassModel::IdleLog(int32_t zone, const std::vector<double>& tau, int64_t but) const {
  double none = 0.0;
  for (size_t d = 0; d < classes.size(); ++d) {
    if (classes[d].zone > zone) continue;
    const double others = classes[d].stations - (static_cast<int64_t>(d) == but ? 1.0 : 0.0);
    if (others > 0) none += others * std::log1p(-tau[d]);
  }
  return none;
}

double ClassModel::Collision(size_t c, const std::vector<double>& tau,
                             const std::vector<double>& share) const {
  // Over the zones in which the class may send, weighted by their shares.
  double weight = 0.0, collides = 0.0;
  for (int32_t k = classes[c].zone; k <= zones; ++k) {
    weight += share[static_cast<size_t>(k)];
    collides +=
        share[static_cast<size_t>(k)] * -std::expm1(IdleLog(k, tau, static_cast<int64_t>(c)));
  }
  return weight > 0.0 ? collides / weight : 0.0;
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
      const double implied = chains_[c].Tau(Collision(c, tau, Zones(tau)), 0.0);
      const double next = 0.5 * (tau[c] + implied);
      change = std::max(change, std::fabs(next - tau[c]));
      tau[c] = next;
    }
    if (change <= 1e-14) break;
  }
  const std::vector<double> share = Zones(tau);
  // Generic slots of each zone: idle, a success of one class that may send
  // there, a collision lasting its longest frame; weighted by the zones'
  // shares.
  std::vector<double> success(count, 0.0);
  double mean_slot = 0.0;
  for (int32_t k = 0; k <= zones; ++k) {
    const double weight = share[static_cast<size_t>(k)];
    const double idle = std::exp(IdleLog(k, tau));
    mean_slot += weight * idle;
    std::map<int32_t, std::vector<size_t>> by_length;
    std::vector<double> lone(count, 0.0);
    for (size_t c = 0; c < count; ++c) {
      if (classes[c].stations == 0 || classes[c].zone > k) continue;
      lone[c] = classes[c].stations * tau[c] / (1.0 - tau[c]) * idle;
      success[c] += weight * lone[c];
      mean_slot += weight * lone[c] * (classes[c].success_slots + (acknowledged ? difs_slots : 0));
      by_length[classes[c].frame_slots].push_back(c);
    }
    // Collisions by their longest frame: none of a longer frame transmits,
    // some of this length does, and not a lone one.
    double longer_log = 0.0;  // log P(no station of a longer frame transmits)
    for (auto it = by_length.rbegin(); it != by_length.rend(); ++it) {
      double same_log = 0.0, lone_sum = 0.0;
      for (size_t c : it->second) {
        same_log += classes[c].stations * std::log1p(-tau[c]);
        lone_sum += lone[c];
      }
      const double longest = std::exp(longer_log) * -std::expm1(same_log);
      const double collision = std::max(0.0, longest - lone_sum);
      mean_slot += weight * collision * (it->first + (acknowledged ? difs_slots : 0) + sure_idle);
      longer_log += same_log;
    }
  }
  S = T = 0.0;
  for (size_t c = 0; c < count; ++c) {
    Class& k = classes[c];
    k.tau = tau[c];
    if (k.stations == 0) continue;
    const BianchiModel::Chain chain = chains_[c].Attempts(Collision(c, tau, share), 0.0);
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
