#include "model/LoadModel.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>

#include "core/medium/Globals.h"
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
      offered_S(0.0),
      rounds(0),
      settled(false),
      last_change(0.0) {}

LoadModel::~LoadModel() {}

void LoadModel::StartTaus(HolderChain::Inputs* in) const {
  const int32_t n = base_.nn;
  // To start: given K, the holders contend as Bianchi's K stations do,
  // disturbed by the others' frames sent at once.
  for (int32_t k = 1; k <= n; ++k) {
    double low = 0.0;
    double high = 1.0;
    const double quiet = std::pow(1.0 - in->at_once, n - k);
    while (high - low > 1e-13) {
      const double mid = 0.5 * (low + high);
      const double collides = 1.0 - std::pow(1.0 - mid, k - 1.0) * quiet;
      if (base_.Attempts(collides, 0.0).Tau() > mid) {
        low = mid;
      } else {
        high = mid;
      }
    }
    in->tau[k] = 0.5 * (low + high);
  }
}

void LoadModel::SetBehind(const HolderChain::Result& chain, double behind, double per_slot,
                          double step, HolderChain::Inputs* in) const {
  const int32_t n = base_.nn;
  // A holder's departure leaves its queue empty when no frame arrived
  // since its own frame did (first in, first out): Poisson over the
  // sojourn of the frames at its level and the exchange that ends it. The
  // long sojourns of the crowded levels so leave frames behind more often,
  // which keeps them crowded. `scale` makes the mean over the departures
  // `behind`, taking up the spread of the sojourns about their mean. The
  // chances move by `step` from the last round's, as the rest of the fixed
  // point does: near the knee a chain that leans towards its crowded
  // levels gives them long sojourns, which would make the next round's
  // chances tip it over at once.
  const std::vector<double> last = in->behind;
  in->behind.assign(n + 1, behind);
  if (unbounded_queue && behind < 1.0 && !chain.levels.empty()) {
    std::vector<double> fresh(n + 1, 0.0);  // no frame arrives during the service
    double departures = 0.0;
    double empty = 0.0;
    for (int32_t k = 1; k <= n; ++k) {
      const double rate = chain.holder_success_by_level[k];
      if (rate <= 0.0) continue;
      fresh[k] = std::exp(-per_slot * (chain.sojourn[k] + in->success_held));
      departures += chain.levels[k] * rate;
      empty += chain.levels[k] * rate * fresh[k];
    }
    const double scale = empty > 0.0 ? std::min(1.0, (1.0 - behind) * departures / empty) : 1.0;
    const bool damped = last.size() == in->behind.size();
    for (int32_t k = 1; k <= n; ++k) {
      const double target = std::min(1.0, std::max(0.0, 1.0 - scale * fresh[k]));
      in->behind[k] = damped ? last[k] + step * (target - last[k]) : target;
    }
  }
}

void LoadModel::SetPostBackoff(const HolderChain::Result& chain, double arrive_slot,
                               HolderChain::Inputs* in) const {
  const int32_t n = base_.nn;
  // A station whose queue a departure leaves empty counts its
  // post-backoff before it is idle: a frame that arrives meanwhile waits
  // for the count to end instead of going out at once, and the station
  // joins the holders. The share of the non-holders' time spent so: the
  // departures that leave a queue empty, each for b0 counting slots that
  // last as long as the channel's generic slots take per idle one.
  if (chain.idle > 0.0) {
    double emptied = chain.at_once_successes * (1.0 - in->behind_at_once);
    for (int32_t k = 1; k <= n; ++k) {
      emptied += chain.levels[k] * chain.holder_success_by_level[k] * (1.0 - in->behind[k]);
    }
    const double counting = emptied * base_.MeanBackoff(0) * chain.slots / chain.idle;
    const double free_time = chain.unheld;
    const double share = free_time > 0.0 ? std::min(1.0, counting / free_time) : 0.0;
    in->at_once = arrive_slot * (1.0 - share);
    in->silent_join = arrive_slot * share;
  }
}

double LoadModel::NextTaus(const HolderChain::Result& chain, double step,
                           HolderChain::Inputs* in) const {
  const int32_t n = base_.nn;
  // A holder's countdown. One whose last attempt succeeded (or that
  // holds a fresh frame) counts a stage-0 draw; one whose last attempt
  // collided counts the later stages of the attempt chain with the
  // collision probability of its level: attempts per counting slot over
  // them.
  double tau_change = 0.0;
  double holders = 0.0;
  const double fresh_tau = 1.0 / base_.MeanBackoff(0);
  for (int32_t k = 1; k <= n; ++k) {
    const double level_collision =
        1.0 - std::pow(1.0 - in->tau[k], k - 1.0) * std::pow(1.0 - in->at_once, n - k);
    const BianchiModel::Chain c = base_.Attempts(level_collision, 0.0);
    double later_tau = 1.0 / base_.MeanBackoff(1);
    if (std::isinf(c.attempts)) {
      later_tau = 1.0 / base_.MeanBackoff(base_.stage_max);
    } else if (c.attempts - 1.0 > 1e-9) {
      later_tau =
          (c.after_idle * c.attempts - 1.0) / (c.attempts * c.backoff - base_.MeanBackoff(0));
    }
    // A level that the stationary chain visits less often than its
    // solve resolves (about 1e-16 of the mass) has no history to take
    // marks from: its holders are taken at their own balance there,
    // unmarked ones marked by their collisions as often as marked ones
    // cleared by their successes, (1 - h) fresh p = h later (1 - p):
    // Bianchi's K stations. The two are weighed by the level's holders
    // against that resolution, so that no level switches from one to the
    // other between two rounds.
    const double marking = fresh_tau * level_collision;
    const double clearing = later_tau * (1.0 - level_collision);
    const double own = marking + clearing > 0.0 ? marking / (marking + clearing) : 0.0;
    const double visited = chain.levels[k] * k;
    const double mark = (visited * chain.collided_before[k] + 1e-13 * own) / (visited + 1e-13);
    // A round moves a level's transmission probability by a factor of 2
    // at most: the marks are those of the last round's probabilities, and
    // a rarely visited crowded level whose holders all came fresh would
    // otherwise jump to the fresh rate, at which nobody there succeeds,
    // and pull the chain into it before its own collisions mark them.
    const double implied = (1.0 - mark) * fresh_tau + mark * later_tau;
    const double next_tau = std::min(2.0 * in->tau[k], std::max(0.5 * in->tau[k], implied));
    in->marked_rate[k] += step * (later_tau / next_tau - in->marked_rate[k]);
    // Weighted by the holders at the level: a level never visited does
    // not move a result.
    tau_change += chain.levels[k] * k * std::fabs(next_tau - in->tau[k]);
    holders += chain.levels[k] * k;
    in->tau[k] += step * (next_tau - in->tau[k]);
  }
  if (holders > 0.0) tau_change /= holders;
  return tau_change;
}

namespace {

// The step of Solve's fixed point. A step that turned the way `behind`
// moves back, or made the change grow otherwise than by a steady drift of
// `behind` (towards the knee), was too long: it halves, and grows by a
// fifth after a round that went well. A step that grows back after each
// halving can settle into a cycle (far beyond the knee with many stations,
// where the top level's transmission probability answers its marks
// steeply): after twenty halvings each further one lowers the longest step
// too, once `behind` stands still (every departure leaves a frame behind),
// so that the stretch near the knee, where it drifts, keeps its steps.
struct Damping {
  double step = 0.5;
  double longest = 0.5;
  int32_t halvings = 0;
  double last_change = 1.0;
  double last_move = 0.0;

  double Next(double move, double change, double tau_change) {
    const bool reversed = move * last_move < 0.0;
    const bool drifting = !reversed && std::fabs(move) >= tau_change;
    const bool too_long = reversed || (change > last_change && !drifting);
    if (too_long && ++halvings > 20 && move == 0.0) longest = std::max(0.01, 0.8 * longest);
    step = too_long ? std::max(0.01, 0.5 * step) : std::min(longest, 1.2 * step);
    last_change = change;
    last_move = move;
    return step;
  }
};

}  // namespace

double LoadModel::NextBehind(const HolderChain::Result& chain, double per_slot,
                             const HolderChain::Inputs& in) const {
  if (!unbounded_queue) return 0.0;
  // M/G/1: a departure leaves a frame behind with rho = load * E[service],
  // over all departures; those of frames sent at once leave one with
  // behind_at_once, so the holders' departures take the rest.
  const double ended = chain.successes + chain.drops;
  const double service = ended > 0.0 ? chain.held / ended : base_.success_slots;
  const double rho_all = std::min(1.0, per_slot * service);
  const double holders_ended = ended - chain.at_once_successes;
  const double next =
      holders_ended > 0.0
          ? (rho_all * ended - in.behind_at_once * chain.at_once_successes) / holders_ended
          : rho_all;
  return std::min(1.0, std::max(0.0, next));
}

void LoadModel::Solve() {
  const int32_t n = base_.nn;
  const double ts = base_.success_slots;
  const double tc = base_.collision_slots;
  const double per_slot = load * params.slot;  // arrivals per slot, one station
  const double difs = params.no_difs == 0 ? params.slots_difs : 0.0;
  HolderChain::Inputs in;
  in.nn = n;
  in.success_slots = ts;
  in.collision_slots = tc;
  in.success_held = ts - difs;
  const double arrive_slot = -std::expm1(-per_slot);
  in.at_once = arrive_slot;
  in.arrive_success = -std::expm1(-per_slot * ts);
  in.arrive_collision = -std::expm1(-per_slot * tc);
  // A frame sent at once finds its queue empty: one that arrives during its
  // exchange waits behind it.
  in.behind_at_once = unbounded_queue ? -std::expm1(-per_slot * in.success_held) : 0.0;
  in.tau.assign(n + 1, 0.0);
  in.marked_rate.assign(n + 1, 1.0);
  StartTaus(&in);
  double collision = 0.0;
  double behind = 0.0;
  HolderChain::Result chain;
  Damping damping;
  double step = damping.step;
  // Where the chain has two modes (many stations, loads near the knee) the
  // iteration can leave a fixed point it had all but reached, when the
  // far mode's mass tips; the round that changed least stands then.
  HolderChain::Result best_chain;
  BianchiModel::Chain best_attempts{};
  bool best_saturated = false;
  double best_change = std::numeric_limits<double>::infinity();
  bool done = false;
  rounds = 0;
  int32_t best_round = 0;
  bool stale = false;
  for (int32_t round = 0; round < kMaxRounds && !stale && !done; ++round) {
    ++rounds;
    const BianchiModel::Chain attempts = base_.Attempts(collision, 0.0);
    // The frames behind a departure and those that arrive during a
    // post-backoff come from the last round's chain (none in the first):
    // the round is done only when they have stopped moving too.
    const double last_at_once = in.at_once;
    SetBehind(chain, behind, per_slot, step, &in);
    SetPostBackoff(chain, arrive_slot, &in);
    const double input_change = round == 0 ? 1.0 : std::fabs(in.at_once - last_at_once);
    in.drop =
        attempts.collided > 0.0 ? attempts.drop / (attempts.attempts * attempts.collided) : 0.0;
    chain = HolderChain::Solve(in);
    in.last_levels = chain.levels;
    const double tau_change = NextTaus(chain, step, &in);
    const double next_collision =
        chain.holder_attempts > 0.0 ? chain.holder_collisions / chain.holder_attempts : 0.0;
    const double next_behind = NextBehind(chain, per_slot, in);
    // The attempt chain's collision probability gives the drops alone:
    // without a retry limit it moves nothing.
    const bool collision_settled =
        base_.retry_limit == 0 || std::fabs(next_collision - collision) < 1e-10;
    done = tau_change < 1e-10 && input_change < 1e-10 && collision_settled &&
           std::fabs(next_behind - behind) < 1e-10;
    collision += step * (next_collision - collision);
    const double move = next_behind - behind;
    behind += step * move;
    const bool saturated = next_behind >= 1.0;  // every departure leaves a frame behind
    const double change = std::max({tau_change, input_change, std::fabs(next_behind - behind)});
    step = damping.Next(move, change, tau_change);
    if (done || change < best_change) {
      best_round = round;
      best_change = change;
      best_chain = chain;
      best_attempts = attempts;
      best_saturated = saturated;
    }
    // A chain that tips between its light and its crowded mode need not
    // settle; one that stays crowded (far beyond the knee) improves on its
    // best round slowly but surely, and has every round.
    stale = !saturated && round - best_round > kMaxStale;
  }
  settled = done;
  last_change = best_change;
  Report(best_chain, best_attempts, best_saturated, per_slot);
}

void LoadModel::Report(const HolderChain::Result& chain, const BianchiModel::Chain& attempts,
                       bool saturated, double per_slot) {
  const int32_t n = base_.nn;
  const double ended = chain.successes + chain.drops;
  const double attempts_all = chain.holder_attempts + chain.at_once_attempts;
  p = attempts_all > 0.0 ? (chain.holder_collisions + chain.at_once_collisions) / attempts_all
                         : 0.0;
  tau = attempts_all / n;
  Ptr = chain.busy;
  Ps = Ptr > 0.0 ? chain.successes / Ptr : 0.0;
  const double service_slots = ended > 0.0 ? chain.held / ended : 0.0;
  // With a queue, M/G/1's chance that a departure leaves a frame behind;
  // with one frame at most, the share of time a station holds one.
  rho = unbounded_queue ? std::min(1.0, per_slot * service_slots)
                        : std::min(1.0, service_slots * ended / (chain.slots * n));
  delay = service_slots * params.slot;
  // Frames are conserved: below the knee (some departures leave the queue
  // empty) a station with a queue carries every frame it is offered, which
  // the chain's own balance gives to within its rounding of the arrivals
  // into slots; beyond it, and with one frame at most, what the chain
  // serves.
  double frames_per_slot = chain.successes / chain.slots;
  if (unbounded_queue && !saturated) {
    frames_per_slot = n * per_slot * (1.0 - attempts.drop);
  }
  S_slots = frames_per_slot * params.slots_data;
  T = frames_per_slot / params.slot * (static_cast<double>(params.DATA) + params.APP);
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
