#include "model/BianchiModel.h"

#include <algorithm>
#include <cmath>

#include "core/Globals.h"
#include "stats/SimpleStats.h"

BianchiModel::BianchiModel()
    : nn(params.nn),
      cw_min(params.cw_min),
      stage_max(params.stage_max),
      offset_cw(params.offset_cw),
      retry_limit(params.retry_limit),
      sure_idle(params.offset_cw >= 1 ? 1 : 0),
      success_slots(SuccessSlots() + sure_idle),
      collision_slots(CollisionSlots() + sure_idle),
      tau(0.0),
      p(0.0),
      Ptr(0.0),
      Ps(0.0),
      S_slots(0.0),
      S(0.0),
      T(0.0) {}

BianchiModel::~BianchiModel() {}

int32_t BianchiModel::SuccessSlots() {
  // Acknowledged access, frame in slots t .. t+L-1: the receiver answers in
  // t+L .. t+L+A and makes every station sense t .. t+L+A-1 as busy; the
  // DIFS is sensed in t+L+A .. t+L+A+D-1, so a backoff of 0 transmits in
  // t+L+A+D. No-ACK access: a backoff of 0 transmits right in t+L.
  int32_t slots = params.L;
  if (params.no_difs == 0) slots += params.slots_response + params.slots_difs;
  // The receiver books the rest of an RTS/CTS exchange at once.
  if (params.basic == 0) slots += params.slots_tail;
  return slots;
}

int32_t BianchiModel::CollisionSlots() {
  // Acknowledged access, frames in slots t .. t+L-1: nobody answers, so
  // every station senses the DIFS in t+L .. t+L+D-1; the senders time out
  // in slot t+L+D and go straight to backoff, so a backoff of 0 transmits
  // in t+L+D, as for the others.
  return params.no_difs == 0 ? params.L + params.slots_difs : params.L;
}

double BianchiModel::AttemptSlots(int32_t k) const {
  const double window = std::ldexp(static_cast<double>(cw_min), std::min(k, stage_max));
  return 1.0 + (offset_cw - sure_idle) + (window - 1.0) / 2.0;
}

double BianchiModel::Tau(double collision) const {
  // Attempt k (k = 0, 1, ...) happens with probability collision^k and uses
  // stage min(k, stage_max); the last attempt has index retry_limit.
  const bool unlimited = retry_limit == 0;
  double attempts = 0.0;
  double slots = 0.0;
  double reach = 1.0;  // collision^k
  int32_t k = 0;
  for (; k < stage_max && (unlimited || k <= retry_limit); ++k) {
    attempts += reach;
    slots += reach * AttemptSlots(k);
    reach *= collision;
  }
  if (unlimited || k <= retry_limit) {
    // Attempts stage_max .. retry_limit (or for ever) all use the last
    // window: a geometric series.
    const double count =
        unlimited ? 1.0 / (1.0 - collision)
                  : (1.0 - std::pow(collision, retry_limit - k + 1.0)) / (1.0 - collision);
    attempts += reach * count;
    slots += reach * count * AttemptSlots(stage_max);
  }
  return attempts / slots;
}

double BianchiModel::BianchiTau(double q, int32_t W, int32_t m) {
  return 2.0 * (1.0 - 2.0 * q) /
         ((1.0 - 2.0 * q) * (W + 1.0) + q * W * (1.0 - std::pow(2.0 * q, m)));
}

void BianchiModel::Solve() {
  p = 0.0;
  if (nn > 1) {
    // 1 - (1 - Tau(p))^(nn-1) falls as p grows, so the difference to p has
    // exactly one root in [0, 1): bisect it.
    double low = 0.0;
    double high = 1.0;
    while (high - low > 1e-12) {
      const double mid = 0.5 * (low + high);
      const double implied = 1.0 - std::pow(1.0 - Tau(mid), nn - 1.0);
      if (implied > mid) {
        low = mid;
      } else {
        high = mid;
      }
    }
    p = 0.5 * (low + high);
  }
  tau = Tau(p);
  if (nn <= 0) {
    Ptr = Ps = S_slots = S = T = 0.0;
    return;
  }
  const double idle = std::pow(1.0 - tau, nn);
  Ptr = 1.0 - idle;
  Ps = nn * tau * std::pow(1.0 - tau, nn - 1.0) / Ptr;
  const double mean_slot =
      (1.0 - Ptr) + Ptr * Ps * success_slots + Ptr * (1.0 - Ps) * collision_slots;
  const double frames_per_slot = Ptr * Ps / mean_slot;
  S_slots = frames_per_slot * params.slots_data;
  // Simulated time is `slot` per slot, so F / t = frames per slot / slot.
  T = frames_per_slot * (static_cast<double>(params.DATA) + params.APP) / params.slot;
  S = T / params.B;
}

void BianchiModel::Print() const {
  SimpleStats table;
  table.Push("nn", nn);
  table.Push("W", cw_min);
  table.Push("m", stage_max);
  table.Push("tau", tau);
  table.Push("p", p);
  table.Push("Ptr", Ptr);
  table.Push("Ps", Ps);
  table.Push("S_slots", S_slots);
  table.Push("S", S);
  table.Push("T", T);
  table.csv = params.csv;
  if (params.debug != 0) table.Header(&params.stats);
  table.Print(&params.stats);
}
