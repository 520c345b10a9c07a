#include "model/ExchangeLengths.h"

#include <algorithm>

#include "core/medium/Globals.h"

int32_t SlottedSuccessSlots() {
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

int32_t SlottedCollisionSlots() {
  // Acknowledged access, frames in slots t .. t+L-1: nobody answers, so
  // every station senses the DIFS in t+L .. t+L+D-1; the senders time out
  // in slot t+L+D and go straight to backoff, so a backoff of 0 transmits
  // in t+L+D, as for the others.
  return params.no_difs == 0 ? params.L + params.slots_difs : params.L;
}

ExchangeRules RulesFromParams() {
  ExchangeRules rules;
  rules.exact = params.exact_timing;
  rules.ack_timeout = params.ack_timeout != 0;
  if (params.eifs == 2) rules.eifs_seconds = params.time_eifs;
  return rules;
}

double Ns3VariantEifsSeconds() { return (params.sifs + params.time_final_ack) + params.difs; }

ExchangeLengths LengthsFor(const ExchangeRules& rules) {
  if (params.no_difs != 0) {
    return {static_cast<double>(params.L), static_cast<double>(params.L), 0};
  }
  // The contended frame and a success, exact or in the slots the medium plays.
  double frame = params.L;
  double success = SlottedSuccessSlots();
  if (rules.exact) {
    frame = params.time_contended / params.slot;
    double rest = params.sifs + params.time_response + params.difs;
    if (params.basic == 0) rest += params.time_tail;
    success = frame + rest / params.slot;
  }
  // The bystanders resume after a DIFS (or EIFS), the colliders after their
  // timeout and a DIFS (or, without the timeout, the same EIFS).
  const double difs = rules.exact ? params.difs / params.slot : params.slots_difs;
  const int32_t timeout = rules.ack_timeout ? params.slots_ack_timeout : 0;
  if (rules.eifs_seconds <= 0.0) {
    // The colliders' DIFS ends `timeout` slots after the bystanders'.
    return {success, frame + difs, timeout};
  }
  const double eifs =
      rules.exact ? rules.eifs_seconds / params.slot : params.Slotify(rules.eifs_seconds);
  return {success, frame + std::max(eifs, timeout > 0 ? timeout + difs : eifs), 0};
}
