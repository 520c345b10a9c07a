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

LoadModel::Step LoadModel::Implied(const Step& last) const {
  const double collision = last.collision;
  const int32_t n = base_.nn;
  const double ts = base_.success_slots;
  const double tc = base_.collision_slots;
  const BianchiModel::Chain chain = base_.Attempts(collision, 0.0);
  Step step{};
  step.chain = chain;
  // A slot in which a counting station does not transmit: idle, or another
  // station's exchange (which collides as often as any attempt).
  const double exchange = (1.0 - collision) * ts + collision * tc;
  // Others end their countdowns in a counting station's slot at the rate
  // the last step found (random-phase counters, and frames that go out at
  // once on an idle medium); a slot lasts 1, or their exchange.
  const double other_length = 1.0 + last.interrupt * exchange;
  // q: the chance that a frame arrives within one such slot.
  const double q = 1.0 - std::exp(-load * other_length * params.slot);
  // The post-backoff's draw b0, uniform over the stage-0 window: its mean,
  // and the chance that no frame arrives in its b0 slots.
  const int32_t w0 = base_.cw_min;
  const double b0 = base_.MeanBackoff(0);
  double none_arrive = 0.0;
  for (int32_t b = base_.offset_cw; b < base_.offset_cw + w0; ++b) {
    none_arrive += std::pow(1.0 - q, b) / w0;
  }
  // Service of a frame at the head when its predecessor leaves: the whole
  // chain, each attempt's countdown in the others' slots and its own
  // exchange.
  // Every attempt that follows a busy period also sits out the fresh
  // frames of the others that drew smaller counts from the same window.
  const double synced = last.fresh * (w0 - 1.0) / (2.0 * w0) * exchange;
  const double head = chain.attempts * ((chain.backoff - 1.0) * other_length + exchange + synced);
  // A frame that finds the queue empty: its first countdown is what is left
  // of the post-backoff, or at an idle station none or a fresh one after
  // half a success when the others keep the medium busy (their share of
  // the time). Nor does it pay the DIFS after its predecessor's exchange,
  // which the success slots count and a service that starts at an arrival
  // does not.
  const double countdown = (b0 - 1.0) * other_length + synced;
  double r = 0.0;
  double mean = head;
  double carried = load;
  for (int32_t k = 0; k < 200; ++k) {
    const double busy =
        std::min(1.0, (n - 1.0) * carried * chain.attempts * exchange * params.slot);
    const double first =
        (1.0 - none_arrive) * 0.5 * countdown + none_arrive * busy * (0.5 * ts + countdown);
    const double empty = head - countdown + first - (params.no_difs == 0 ? params.slots_difs : 0);
    if (unbounded_queue) {
      // rho and the service depend on each other: rho = load * E[service];
      // a station that cannot keep up carries one frame per service.
      r = std::min(1.0, load * mean * params.slot);
      mean = r * head + (1.0 - r) * empty;
      carried = std::min(load, 1.0 / (mean * params.slot));
    } else {
      // One frame at most: what arrives during a service is lost (M/G/1/1).
      mean = empty;
      carried = load / (1.0 + load * mean * params.slot);
    }
  }
  step.service = mean;
  step.carried = carried;
  step.rho = unbounded_queue ? r : carried * mean * params.slot;
  // An attempt meets the others that count down with it, each ending its
  // countdown in a given slot with the saturated chain's tau. Another
  // station counts, outside its own exchanges, for the share of time its
  // frames spend counting down. An attempt that follows a busy period (all
  // but a first attempt sent at once on an idle medium) also meets the
  // frames that arrived at the others during that period: they all start
  // counting when it ends.
  const double counting = std::max(0.0, mean - chain.attempts * exchange) * carried * params.slot;
  const double own = std::min(1.0, chain.attempts * exchange * carried * params.slot);
  const double others = own < 1.0 ? std::min(1.0, counting / (1.0 - own)) : 1.0;
  const double busy = std::min(1.0, (n - 1.0) * carried * chain.attempts * exchange * params.slot);
  const double at_once = (1.0 - r) * none_arrive * (1.0 - busy) / chain.attempts;
  // Those fresh frames drew from the same stage-0 window at the same
  // moment: each ends its countdown in this attempt's slot with 1 / W0.
  const double fresh = (n - 1.0) * (1.0 - others) * carried * exchange * params.slot;
  const double tau_c = chain.Tau();
  const double alone = std::pow(1.0 - tau_c, (n - 1.0) * others);
  step.backlogged = others;
  step.fresh = fresh;
  step.interrupt = 1.0 - alone + (n - 1.0) * (1.0 - others) * carried * params.slot;
  step.collision = 1.0 - alone * (at_once + (1.0 - at_once) * std::pow(1.0 - 1.0 / w0, fresh));
  return step;
}

void LoadModel::Solve() {
  // Damped iteration on the collision probability and the others'
  // activity it depends on.
  Step last{};
  Step step = Implied(last);
  for (int32_t k = 0; k < 100000; ++k) {
    Step next = step;
    next.collision = 0.5 * (last.collision + step.collision);
    next.interrupt = 0.5 * (last.interrupt + step.interrupt);
    next.fresh = 0.5 * (last.fresh + step.fresh);
    const bool done = std::fabs(next.collision - last.collision) < 1e-14 &&
                      std::fabs(next.interrupt - last.interrupt) < 1e-14 &&
                      std::fabs(next.fresh - last.fresh) < 1e-14;
    last = next;
    step = Implied(last);
    if (done) break;
  }
  const double collision = last.collision;
  const int32_t n = base_.nn;
  p = collision;
  tau = step.backlogged * step.chain.Tau();
  const double none = std::pow(1.0 - tau, n);
  const double one = n * tau * std::pow(1.0 - tau, n - 1.0);
  Ptr = 1.0 - none;
  Ps = Ptr > 0.0 ? one / Ptr : 0.0;
  rho = step.rho;
  delay = step.service * params.slot;
  const double frames_per_second = n * step.carried * (1.0 - step.chain.drop);
  S_slots = frames_per_second * params.slot * params.slots_data;
  T = frames_per_second * (static_cast<double>(params.DATA) + params.APP);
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
