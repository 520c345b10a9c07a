#include "model/LoadModel.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "core/Globals.h"
#include "stats/SimpleStats.h"

LoadModel::LoadModel()
    : load(params.load),
      unbounded_queue(params.queue > 1),
      tau(0.0),
      p(0.0),
      Ptr(0.0),
      Ps(0.0),
      S_slots(0.0),
      S(0.0),
      T(0.0),
      delay(0.0),
      rho(0.0),
      offered_S(0.0) {}

LoadModel::~LoadModel() {}

double LoadModel::Implied(double t, double* service) const {
  const int32_t n = base_.nn;
  const double ts = base_.success_slots;
  const double tc = base_.collision_slots;
  const double others_quiet = std::pow(1.0 - t, n - 1.0);
  const double collision = 1.0 - others_quiet;
  const BianchiModel::Chain chain = base_.Attempts(collision, 0.0);
  // A generic slot of the network, and one in which this station does not
  // transmit, in slots.
  const double none = std::pow(1.0 - t, n);
  const double one = n * t * others_quiet;
  const double slot_length = none + one * ts + (1.0 - none - one) * tc;
  const double other_one = n > 1 ? (n - 1.0) * t * std::pow(1.0 - t, n - 2.0) : 0.0;
  const double other_length = others_quiet + other_one * ts + (collision - other_one) * tc;
  // While it counts or waits, a station sees the others' slots: q is the
  // chance that a frame arrives within one of them.
  const double q = 1.0 - std::exp(-load * other_length * params.slot);
  // The post-backoff's draw b0, uniform over the stage-0 window: its mean,
  // and the chance that no frame arrives in its b0 slots.
  const int32_t w0 = base_.cw_min;
  const double b0 = base_.MeanBackoff(0);
  double none_arrive = 0.0;
  for (int32_t b = base_.offset_cw; b < base_.offset_cw + w0; ++b) {
    none_arrive += std::pow(1.0 - q, b) / w0;
  }
  // An arrival at an idle station finds the medium busy (or in the DIFS
  // after a busy period) with the share of time the others keep it so.
  const double busy = other_length > 0.0 ? (other_length - others_quiet) / other_length : 0.0;
  // Service of a frame at the head when its predecessor leaves: the whole
  // chain, each attempt's countdown in the others' slots and its own
  // exchange.
  const double exchange = (1.0 - collision) * ts + collision * tc;
  const double head = chain.attempts * ((chain.backoff - 1.0) * other_length + exchange);
  // A frame that finds the queue empty: its first countdown is what is left
  // of the post-backoff, or at an idle station none or a fresh one after
  // half a success.
  const double countdown = (b0 - 1.0) * other_length;
  const double first =
      (1.0 - none_arrive) * 0.5 * countdown + none_arrive * busy * (0.5 * ts + countdown);
  // Nor does it pay the DIFS after its predecessor's exchange, which the
  // success slots count and a service that starts at an arrival does not.
  const double empty = head - countdown + first - (params.no_difs == 0 ? params.slots_difs : 0);
  // rho and the service depend on each other: rho = load * E[service].
  double r = 0.0;
  double mean = empty;
  if (unbounded_queue) {
    for (int32_t k = 0; k < 200; ++k) {
      r = std::min(1.0, load * mean * params.slot);
      mean = r * head + (1.0 - r) * empty;
    }
  }
  if (service != nullptr) *service = mean;
  // Frames are conserved below saturation: a station's attempts per
  // generic slot are its frames per slot (the load, less what a queue of
  // one loses: M/G/1/1) times its attempts per frame, up to the saturated
  // chain's tau.
  const double carried = unbounded_queue ? load : load / (1.0 + load * mean * params.slot);
  const double wanted = chain.attempts * carried * slot_length * params.slot;
  return std::min(wanted, chain.Tau());
}

void LoadModel::Solve() {
  // Damped iteration: the implied tau falls as tau grows (more collisions,
  // larger windows, busier medium), so the mean of the two closes in.
  double t = 0.0;
  for (int32_t k = 0; k < 100000; ++k) {
    const double next = 0.5 * (t + Implied(t, nullptr));
    if (std::fabs(next - t) < 1e-14) {
      t = next;
      break;
    }
    t = next;
  }
  tau = t;
  double service = 0.0;
  Implied(tau, &service);
  const int32_t n = base_.nn;
  p = 1.0 - std::pow(1.0 - tau, n - 1.0);
  const double none = std::pow(1.0 - tau, n);
  const double one = n * tau * std::pow(1.0 - tau, n - 1.0);
  Ptr = 1.0 - none;
  Ps = Ptr > 0.0 ? one / Ptr : 0.0;
  const double slot_length =
      none + one * base_.success_slots + (1.0 - none - one) * base_.collision_slots;
  const double frames_per_slot = one / slot_length;
  rho = unbounded_queue ? std::min(1.0, load * service * params.slot)
                        : load * service * params.slot / (1.0 + load * service * params.slot);
  delay = service * params.slot;
  S_slots = frames_per_slot * params.slots_data;
  T = frames_per_slot * (static_cast<double>(params.DATA) + params.APP) / params.slot;
  S = T / params.B;
  offered_S = n * load * (static_cast<double>(params.DATA) + params.APP) / params.B;
}

const std::vector<std::string>& LoadModel::ColumnNames() {
  static const std::vector<std::string> names = {"nn", "W",     "m",   "load",     "tau",
                                                 "p",  "Ptr",   "Ps",  "S_slots",  "S",
                                                 "T",  "delay", "rho", "offered_S"};
  return names;
}

void LoadModel::Print() const {
  SimpleStats table;
  table.Push("nn", base_.nn);
  table.Push("W", base_.cw_min);
  table.Push("m", base_.stage_max);
  table.Push("load", load);
  table.Push("tau", tau);
  table.Push("p", p);
  table.Push("Ptr", Ptr);
  table.Push("Ps", Ps);
  table.Push("S_slots", S_slots);
  table.Push("S", S);
  table.Push("T", T);
  table.Push("delay", delay);
  table.Push("rho", rho);
  table.Push("offered_S", offered_S);
  assert(table.count == static_cast<int32_t>(ColumnNames().size()));
  table.csv = params.csv;
  if (params.debug != 0) table.Header(&params.stats);
  table.Print(&params.stats);
}
