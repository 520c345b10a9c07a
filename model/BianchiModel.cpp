#include "model/BianchiModel.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>
#include <vector>

#include "core/medium/Globals.h"
#include "model/Binomial.h"
#include "model/ExchangeLengths.h"
#include "stats/SimpleStats.h"

namespace {

// The sums over collision sizes leave out the binomial terms below this
// share of the mode's: far less than 1e-20 of the mass.
constexpr double kBinomialCutoff = 1e-40;

// 1 + p + ... + p^(count - 1).
double GeometricSum(double p, double count) {
  return p == 1.0 ? count : (1.0 - std::pow(p, count)) / (1.0 - p);
}

// Expected idle, successful and collided generic slots of a stretch of the
// channel.
struct Slots {
  double idle = 0.0;
  double successes = 0.0;
  double collisions = 0.0;

  void Add(double weight, const Slots& other) {
    idle += weight * other.idle;
    successes += weight * other.successes;
    collisions += weight * other.collisions;
  }
};

}  // namespace

BianchiModel::BianchiModel() : BianchiModel(RulesFromParams()) {}

BianchiModel::BianchiModel(const ExchangeRules& rules)
    : nn(params.nn),
      cw_min(params.cw_min),
      stage_max(params.stage_max),
      offset_cw(params.offset_cw),
      retry_limit(params.retry_limit),
      sure_idle(params.offset_cw >= 1 ? 1 : 0),
      success_slots(LengthsFor(rules).success + sure_idle),
      collision_slots(LengthsFor(rules).collision + sure_idle),
      deferral(LengthsFor(rules).deferral),
      tau(0.0),
      p_idle(0.0),
      p_again(0.0),
      p(0.0),
      Ptr(0.0),
      Ps(0.0),
      S_slots(0.0),
      S(0.0),
      T(0.0),
      delay(0.0) {}

BianchiModel::~BianchiModel() {}

int32_t BianchiModel::SuccessSlots() { return SlottedSuccessSlots(); }

int32_t BianchiModel::CollisionSlots() { return SlottedCollisionSlots(); }

double BianchiModel::MeanBackoff(int32_t k) const {
  const double window = std::ldexp(static_cast<double>(cw_min), std::min(k, stage_max));
  return offset_cw + (window - 1.0) / 2.0;
}

double BianchiModel::ZeroBackoff(int32_t k) const {
  return offset_cw == 0 ? std::ldexp(1.0 / cw_min, -std::min(k, stage_max)) : 0.0;
}

BianchiModel::Chain BianchiModel::Attempts(double idle_collision, double again_collision,
                                           const Deferred& deferred) const {
  const bool limited = retry_limit != 0;
  // Attempts from `steady` on all use the last window and collide alike.
  const int32_t steady = std::max(stage_max, 1);
  // A retry of a collider that resumes after the others counts `missed`
  // slots more, and only its share `zero_kept` of zero draws goes out in a
  // slot after a busy period.
  auto zero_at = [&](int32_t r) { return ZeroBackoff(r) * (r >= 1 ? deferred.zero_kept : 1.0); };
  auto mean_at = [&](int32_t r) { return MeanBackoff(r) + (r >= 1 ? deferred.missed : 0.0); };
  auto collision = [&](int32_t r) {
    return (1.0 - zero_at(r)) * idle_collision + zero_at(r) * again_collision;
  };
  // The first attempt of a frame follows the end of the previous frame: its
  // zero draw meets other colliders only when that frame was dropped, which
  // happens with probability first * rest.
  double rest = 1.0;
  if (limited) {
    for (int32_t r = 1; r < steady && r <= retry_limit; ++r) rest *= collision(r);
    if (retry_limit >= steady) rest *= std::pow(collision(steady), retry_limit - steady + 1.0);
  }
  const double zero = ZeroBackoff(0);
  const double first =
      (1.0 - zero) * idle_collision / (1.0 - (limited ? zero * again_collision * rest : 0.0));

  Chain chain{0.0, limited ? first * rest : 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
  auto add = [&](double weight, int32_t r, double collides) {
    chain.attempts += weight;
    chain.backoff += weight * mean_at(r);
    chain.after_idle += weight * (1.0 - zero_at(r));
    chain.collided += weight * collides;
    chain.collided_then_zero += weight * collides * zero_at(r + 1);
  };
  double reach = 1.0;  // probability that a frame gets to attempt r
  int32_t r = 0;
  for (; r < steady && (!limited || r <= retry_limit); ++r) {
    const double collides = r == 0 ? first : collision(r);
    add(reach, r, collides);
    reach *= collides;
  }
  if (reach > 0.0 && (!limited || r <= retry_limit)) {
    const double collides = collision(steady);
    const double count = limited ? GeometricSum(collides, retry_limit - steady + 1.0)
                                 : (collides < 1.0 ? 1.0 / (1.0 - collides)
                                                   : std::numeric_limits<double>::infinity());
    if (std::isinf(reach * count)) {
      // No frame ends: the attempts at the last stage are all there is.
      chain = Chain{0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
      add(1.0, steady, collides);
      chain.attempts = std::numeric_limits<double>::infinity();
      return chain;
    }
    add(reach * count, steady, collides);
  }
  // The last attempt of a dropped frame is followed by a stage-0 draw.
  if (limited) {
    chain.collided_then_zero += chain.drop * (zero - zero_at(std::min(retry_limit, stage_max) + 1));
    // Given that attempt k collided: E[b] = p_idle E[b] / p_k, since a zero
    // draw, the only other way to collide, adds nothing to b, and
    // P(b >= 1) = p_idle P(b >= 1) / p_k.
    auto add_dropped = [&](int32_t k, double collides, double times) {
      if (collides <= 0.0) return;
      chain.drop_backoff += times * idle_collision * mean_at(k) / collides;
      chain.drop_after_idle += times * idle_collision * (1.0 - zero_at(k)) / collides;
    };
    for (int32_t k = 0; k < steady && k <= retry_limit; ++k) {
      add_dropped(k, k == 0 ? first : collision(k), 1.0);
    }
    if (retry_limit >= steady) {
      add_dropped(steady, collision(steady), retry_limit - steady + 1.0);
    }
  }
  chain.backoff /= chain.attempts;
  chain.after_idle /= chain.attempts;
  chain.collided /= chain.attempts;
  chain.collided_then_zero /= chain.attempts;
  return chain;
}

BianchiModel::Chain BianchiModel::Attempts(double idle_collision, double again_collision) const {
  return Attempts(idle_collision, again_collision, Deferred());
}

double BianchiModel::Tau(double idle_collision, double again_collision) const {
  return Attempts(idle_collision, again_collision).Tau();
}

double BianchiModel::BianchiTau(double q, int32_t W, int32_t m) {
  return 2.0 * (1.0 - 2.0 * q) /
         ((1.0 - 2.0 * q) * (W + 1.0) + q * W * (1.0 - std::pow(2.0 * q, m)));
}

double BianchiModel::AgainCollision(double t, double zero) const {
  if (nn < 2) return 0.0;
  // The other colliders J of a post-idle collision are Binomial(nn - 1, t)
  // given J >= 1; each drew 0 with probability `zero`:
  // 1 - E[(1 - zero)^J | J >= 1]
  //   = 1 - ((1 - t zero)^(nn-1) - (1 - t)^(nn-1)) / (1 - (1 - t)^(nn-1)).
  const double others = nn - 1.0;
  if (t >= 1.0) return 1.0 - std::pow(1.0 - zero, others);
  const double none = others * std::log1p(-t);
  const double spared = others * std::log1p(-t * zero);
  const double collides = -std::expm1(none);
  if (collides <= 0.0) return zero;  // the limit for t -> 0: one other collider
  // Far apart, the difference has no cancellation to fear (and exp(none)
  // may underflow to 0 while expm1 overflows).
  const double spread = spared - none;
  const double difference =
      spread > 1.0 ? std::exp(spared) - std::exp(none) : std::exp(none) * std::expm1(spread);
  return 1.0 - difference / collides;
}

double BianchiModel::IdleCollision(double t) const {
  return nn > 1 ? -std::expm1((nn - 1.0) * std::log1p(-t)) : 0.0;
}

BianchiModel::Deferred BianchiModel::DeferredAt(double t) const {
  // The slot after the collision is idle for sure (the bystanders' counters
  // are at least 1); each of the next deferral - 1 is idle when none of the
  // others sends in it, and the first busy one ends the wait: the collider
  // then resumes with the others after that busy period, where a zero draw
  // goes out in the slot after it. Without a busy one it resumes in slot
  // `deferral`, which follows an idle slot.
  Deferred deferred;
  if (deferral <= 0) return deferred;
  const double quiet = 1.0 - IdleCollision(t);
  double reach = 1.0;  // the chance that slots 1 .. i - 1 were idle
  deferred.missed = 0.0;
  for (int32_t i = 0; i < deferral; ++i) {
    deferred.missed += reach;
    if (i + 1 < deferral) reach *= quiet;
  }
  deferred.zero_kept = 1.0 - reach;
  return deferred;
}

double BianchiModel::Implied(double t, double* again, Chain* chain_out) const {
  const double idle_collision = IdleCollision(t);
  const Deferred deferred = DeferredAt(t);
  // p_again depends on the colliders' stages, which depend on p_again only
  // through the rare zero draws: a few rounds settle it.
  double guess = 0.0;
  Chain chain = Attempts(idle_collision, guess, deferred);
  for (int round = 0; round < 100; ++round) {
    const double next = AgainCollision(t, chain.ZeroAfterCollision());
    const bool settled = std::fabs(next - guess) <= 1e-15;
    guess = next;
    chain = Attempts(idle_collision, guess, deferred);
    if (settled) break;
  }
  if (again != nullptr) *again = guess;
  if (chain_out != nullptr) *chain_out = chain;
  return chain.Tau();
}

void BianchiModel::Solve() {
  tau = p_idle = p_again = p = Ptr = Ps = S_slots = S = T = delay = 0.0;
  if (nn <= 0) return;
  double frames_per_slot = 0.0;
  if (offset_cw == 0 && cw_min == 1) {
    // Every stage-0 draw is 0: a station that succeeds transmits again in
    // the post-busy slot, alone, and holds the channel for ever, while the
    // others stay frozen. With a window of 1 at every stage, two or more
    // stations collide in the first slot and then for ever.
    const bool held = nn == 1 || stage_max >= 1;
    tau = Ptr = 1.0;
    p = p_idle = p_again = held ? 0.0 : 1.0;
    Ps = held ? 1.0 : 0.0;
    frames_per_slot = held ? 1.0 / success_slots : 0.0;
    delay = held ? success_slots * params.slot : 0.0;
  } else {
    // Implied(t) falls as t grows (more collisions, larger windows), so its
    // difference to t has exactly one root in [0, 1]: bisect it.
    double low = 0.0;
    double high = 1.0;
    while (high - low > 1e-12) {
      const double mid = 0.5 * (low + high);
      if (Implied(mid, nullptr, nullptr) > mid) {
        low = mid;
      } else {
        high = mid;
      }
    }
    tau = 0.5 * (low + high);
    Chain chain{};
    Implied(tau, &p_again, &chain);
    p_idle = IdleCollision(tau);
    p = chain.collided;

    // Renewal cycle of the channel from a post-idle slot: it ends with the
    // next idle slot that is followed by a post-idle one.
    const double none = std::pow(1.0 - tau, nn);
    const double one = nn * tau * std::pow(1.0 - tau, nn - 1.0);
    Slots cycle;
    cycle.idle = none;
    cycle.successes = one;
    cycle.collisions = 1.0 - none - one;
    if (sure_idle == 0) {
      // The post-busy slots, from the one after a busy generic slot up to
      // the first idle one. After a success only the winner may transmit
      // (and succeed) again, with its zero draw.
      const double again = ZeroBackoff(0);
      Slots after_success;
      after_success.idle = 1.0;
      after_success.successes = again / (1.0 - again);
      cycle.Add(one, after_success);
      // After a collision of j stations each of them transmits again with
      // its zero draw; the next collision can only be smaller or as large.
      const double zero = chain.ZeroAfterCollision();
      BinomialTerms sizes;
      Binomial(nn, tau, kBinomialCutoff, &sizes);
      const int32_t high_j = sizes.High();
      std::vector<Slots> after_collision(std::max(high_j, 1) + 1);
      BinomialTerms again_sizes;
      for (int32_t j = 2; j <= high_j; ++j) {
        Slots& stretch = after_collision[j];
        Binomial(j, zero, kBinomialCutoff, &again_sizes);
        for (size_t i = 0; i < again_sizes.terms.size(); ++i) {
          const int32_t k = again_sizes.low + static_cast<int32_t>(i);
          const double weight = again_sizes.terms[i];
          if (k == 0) {
            stretch.idle += weight;
          } else if (k == 1) {
            stretch.successes += weight;
            stretch.Add(weight, after_success);
          } else {
            stretch.collisions += weight;
            if (k < j) stretch.Add(weight, after_collision[k]);
          }
        }
        // The same j again: the stretch recurs.
        const double repeat = std::pow(zero, j);
        stretch.idle /= 1.0 - repeat;
        stretch.successes /= 1.0 - repeat;
        stretch.collisions /= 1.0 - repeat;
      }
      for (int32_t j = std::max(sizes.low, 2); j <= high_j; ++j) {
        cycle.Add(sizes.At(j), after_collision[j]);
      }
    }
    const double generic = cycle.idle + cycle.successes + cycle.collisions;
    const double busy = cycle.successes + cycle.collisions;
    Ptr = busy / generic;
    Ps = busy > 0.0 ? cycle.successes / busy : 0.0;
    frames_per_slot = cycle.successes / (cycle.idle + cycle.successes * success_slots +
                                         cycle.collisions * collision_slots);

    if (frames_per_slot > 0.0) {
      // Every station is always serving a frame, so the frames of one
      // station tile its time: the mean service over all frames (those
      // dropped too) is nn over the rate at which frames end.
      const double service = nn * (1.0 - chain.drop) / frames_per_slot;
      double delivered = service;
      if (chain.drop >= 1.0) {
        delivered = 0.0;  // within the model's precision no frame gets through
      } else if (chain.drop > 0.0) {
        // A dropped frame's service: retry_limit + 1 collisions and their
        // backoffs. An attempt's first count falls in the post-busy slot of
        // its station's own exchange, which nobody else can take after a
        // success (and only fellow colliders after a collision): it costs
        // one slot, counted in the exchange when that slot is idle for sure.
        // The rest of the time between a frame's own exchanges is shared out
        // over its other counts, as many slots per count for every frame.
        const double open = 1.0 - sure_idle;
        const double fixed =
            chain.attempts * (chain.collided * collision_slots +
                              (1.0 - chain.collided) * success_slots + open * chain.after_idle);
        const double counts = chain.attempts * (chain.backoff - chain.after_idle);
        // Where the stations' independence fails badly (tiny windows without
        // an offset, most frames dropped) the channel's frame rate can leave
        // less time than the frames' own exchanges take; they take that.
        const double total = std::max(service, fixed);
        const double per_count = counts > 0.0 ? (total - fixed) / counts : 0.0;
        const double dropped = per_count * (chain.drop_backoff - chain.drop_after_idle) +
                               open * chain.drop_after_idle + (retry_limit + 1.0) * collision_slots;
        delivered = (total - chain.drop * dropped) / (1.0 - chain.drop);
      }
      delay = delivered * params.slot;
    }
  }
  S_slots = frames_per_slot * params.slots_data;
  // Simulated time is `slot` per slot, so F / t = frames per slot / slot.
  T = frames_per_slot * (static_cast<double>(params.DATA) + params.APP) / params.slot;
  S = T / params.B;
}

const std::vector<std::string>& BianchiModel::ColumnNames() {
  static const std::vector<std::string> names = {"nn", "W",       "m", "tau", "p",    "Ptr",
                                                 "Ps", "S_slots", "S", "T",   "delay"};
  return names;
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
  table.Push("delay", delay);
  assert(table.count == static_cast<int32_t>(ColumnNames().size()));
  table.csv = params.csv;
  if (params.debug != 0) table.Header(&params.stats);
  table.Print(&params.stats);
}
