#include "model/HolderChain.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <utility>
#include <vector>

#include "model/Binomial.h"
#include "model/SkipFreeChain.h"

namespace {

// The binomial terms below this share of the mode's are left out: far
// below what any result resolves, even at a load whose levels above 0 hold
// 1e-15 of the mass and the collisions its square.
constexpr double kBinomialCutoff = 1e-60;

// Slots of a busy period of `length` slots that a station holds a frame
// arriving in it with probability `arrive` (Poisson at x = -log(1 - arrive)
// per period): E[(length - X)+] = length (x - 1 + e^-x) / x, by its series
// where x is small (the difference of two near-equal terms otherwise).
double HeldAfterArrival(double length, double arrive) {
  if (arrive <= 0.0) return 0.0;
  const double x = -std::log1p(-std::min(arrive, 1.0 - 1e-16));
  if (x < 1e-3) return length * x * (0.5 - x * (1.0 / 6.0 - x / 24.0));
  return length * (std::expm1(-x) + x) / x;
}

// Of k holders each transmitting with tau: the chance that none does, that
// at least one does, and that at least two do, each without the
// cancellation of 1 - (1 - tau)^k at a small k tau.
double LogNone(int32_t k, double tau) { return k > 0 ? k * std::log1p(-tau) : 0.0; }
double NoneOf(int32_t k, double tau) { return std::exp(LogNone(k, tau)); }
double SomeOf(int32_t k, double tau) { return -std::expm1(LogNone(k, tau)); }
double TwoOf(int32_t k, double tau) {
  if (k < 2 || tau <= 0.0) return 0.0;
  // 1 - (1 - tau)^k - k tau (1 - tau)^(k-1) = sum over i >= 2 of the
  // binomial terms, which is the safer sum where k tau is small.
  if (k * tau < 0.5) {
    double term = k * (k - 1.0) / 2.0 * tau * tau * std::exp((k - 2.0) * std::log1p(-tau));
    double sum = 0.0;
    for (int32_t i = 2; i <= k && term > 1e-18 * sum; ++i) {
      sum += term;
      term *= (k - i) / (i + 1.0) * tau / (1.0 - tau);
    }
    return sum;
  }
  return 1.0 - NoneOf(k, tau) - k * tau * NoneOf(k - 1, tau);
}

// The chain's transitions are built level by level into a SkipFreeChain:
// each its chance and what it carries for the marks (quantity 0: the marks
// kept, and the new ones of a collision) and for the sojourns (quantity 1:
// the holders' sojourns carried on, and the slots added to them).
// What a transition carries: `keep` of the holders keep what their last
// attempt did, `fresh_collided` join K, or stay in it, right after a
// collision; `stay` holders stay in service through it, their frames
// `grow` slots older in all, and each of the m joiners that arrive during
// it is `joiner_age` slots past its arrival at its end (a frame that
// arrives at an idle station is at once at the head of its queue). A frame
// queued behind a departing one takes its place among the holders, having
// waited since it arrived: `behind_share` of the departing frame's
// sojourn at the level it leaves, and `behind_slots` more.
struct Carry {
  double keep, fresh_collided, stay, grow, joiner_age;
  double behind_share = 0.0, behind_slots = 0.0;
};

// Adds `weight` for the transitions from the chain's row to base + m, m the
// stations of `joiners` that get a frame during it.
void AddJoiners(double weight, int32_t base, const BinomialTerms& joiners, const Carry& carry,
                SkipFreeChain* chain) {
  for (int32_t m = joiners.low; m <= joiners.High(); ++m) {
    const double w = weight * joiners.terms[static_cast<size_t>(m - joiners.low)];
    SkipFreeChain::Entry& entry = chain->At(base + m);
    entry.p += w;
    entry.carry[0].carried += w * carry.keep;
    entry.carry[0].added += w * carry.fresh_collided;
    entry.carry[1].carried += w * (carry.stay + carry.behind_share);
    entry.carry[1].added += w * (carry.grow + m * carry.joiner_age + carry.behind_slots);
  }
}

// The row being built: its level, the chain and scratch. A row `down_only`
// holds its transition one level down alone (see HolderChain::Solve).
struct Rows {
  int32_t from = 0;
  bool down_only = false;
  SkipFreeChain* chain = nullptr;
  BinomialTerms joiners;

  // Adds `weight` for the transitions to base + m, m the Binomial(others,
  // arrive) stations that get a frame during it.
  void Spread(double weight, int32_t base, int32_t others, double arrive, const Carry& carry) {
    if (weight <= 0.0) return;
    if (down_only) {
      if (base != from - 1) return;
      joiners.low = 0;
      joiners.terms.assign(1, NoneOf(others, arrive));
      AddJoiners(weight, base, joiners, carry, chain);
      return;
    }
    AddJoiners(weight, base, Terms(others, arrive), carry, chain);
  }

  // Binomial(m, q), kept for the next calls: a level asks for the same few
  // (the free stations' arrivals during a success and a collision, with one
  // of them sending or not), and the next level for the same with one free
  // station less.
  const BinomialTerms& Terms(int32_t m, double q) {
    for (Kept& kept : cache) {
      if (kept.m == m && kept.q == q) return kept.terms;
    }
    Kept& slot = cache[next_slot];
    next_slot = (next_slot + 1) % kCached;
    slot.m = m;
    slot.q = q;
    Binomial(m, q, kBinomialCutoff, &slot.terms);
    return slot.terms;
  }
  struct Kept {
    int32_t m = -1;
    double q = 0.0;
    BinomialTerms terms;
  };
  static constexpr int kCached = 8;
  Kept cache[kCached];
  int next_slot = 0;
};

// Per level: the chances of its outcomes and their means per generic slot.
struct Level {
  double idle = 0.0;
  double busy = 0.0;  // 1 - idle, as exact as its own size
  double slots = 0.0;
  double held = 0.0;
  double unheld = 0.0;  // the stations' slots without a frame in service
  double holder_attempts = 0.0;
  double holder_collisions = 0.0;
  double at_once_attempts = 0.0;
  double at_once_collisions = 0.0;
  double successes = 0.0;
  double at_once_successes = 0.0;
  double holder_success = 0.0;
  double drops = 0.0;
};

// Adds level k's collisions to `rows` and `level`; returns their chance.
double AddCollisions(const HolderChain::Inputs& in, int32_t k, Rows* rows, Level* out) {
  const int32_t free = in.nn - k;
  const double a = in.at_once;
  const double tau = in.tau[k];
  const double tc = in.collision_slots;
  const double behind = in.behind.empty() ? 0.0 : in.behind[k];
  const double marked = in.marked_rate.empty() ? 1.0 : in.marked_rate[k];
  const double held_collision = HeldAfterArrival(tc, in.arrive_collision);
  const double some = SomeOf(k, tau);
  const double two = TwoOf(k, tau);
  Level& level = *out;
  auto spread = [&](double weight, int32_t base, int32_t others, double arrive,
                    const Carry& carry) { rows->Spread(weight, base, others, arrive, carry); };
  // Collisions, by the number j of stations that sent at once: they join
  // K; a colliding holder's frame may be dropped (one at most is taken
  // out, the mean number of them as its chance). One or none sent at once:
  // enough holders transmitted.
  double collision = 0.0;
  for (int32_t j = 0; j <= std::min(free, 1); ++j) {
    const double weight = NoneOf(free - j, a) * (j == 1 ? free * a * some : two);
    if (weight <= 0.0) continue;
    collision += weight;
    // Colliding holders given the collision and j: E[i | i >= 2 - j], for
    // j = 0 k tau P(one of the other k - 1 transmits too) / P(i >= 2).
    const double holders = j == 1 ? k * tau / some : k * tau * SomeOf(k - 1, tau) / two;
    // A dropped frame ends its service; its station leaves K unless
    // another frame is queued behind it, which starts afresh.
    const double dropping = std::min(1.0, holders * in.drop);
    const double stay = k + j;
    spread(weight * (1.0 - dropping), k + j, free - j, in.arrive_collision,
           Carry{k - holders * marked, holders + j, stay, stay * tc, held_collision});
    if (k > 0) {
      const Carry dropped{k - holders * marked, std::max(0.0, holders - 1.0) + j, stay - 1.0,
                          (stay - 1.0) * tc, held_collision};
      spread(weight * dropping * (1.0 - behind), k - 1 + j, free - j, in.arrive_collision, dropped);
      Carry next = dropped;
      next.behind_share = 0.5;
      next.behind_slots = 0.5 * tc;
      spread(weight * dropping * behind, k + j, free - j, in.arrive_collision, next);
    }
    level.drops += weight * dropping;
    level.held += weight * ((k + j) * tc + (free - j) * held_collision);
    level.unheld += weight * (free - j) * (tc - held_collision);
  }
  // Two or more sent at once: a collision whatever the holders do, with
  // k tau of them among its senders. Summed over j: each other station
  // sends at once (a), or gets a frame during the collision ((1 - a) c),
  // so the j + m that join are Binomial(free, a + (1 - a) c) and, given
  // j + m = t, j is Binomial(t, a / (a + (1 - a) c)).
  const double many = TwoOf(free, a);
  if (many > 0.0) {
    collision += many;
    const double holders = k * tau;
    const double dropping = std::min(1.0, holders * in.drop);
    const double joins = a + (1.0 - a) * in.arrive_collision;
    const double sent = a / joins;
    BinomialTerms nobody;  // t >= 2 of them join: none goes down
    const BinomialTerms& joiners = rows->down_only ? nobody : rows->Terms(free, joins);
    struct Variant {
      double weight;
      int32_t base;
      double fresh, stay, behind_share, behind_slots;
    };
    const double fresh_dropped = std::max(0.0, holders - 1.0);
    const Variant variants[3] = {
        {1.0 - dropping, k, holders, static_cast<double>(k), 0.0, 0.0},
        {k > 0 ? dropping * (1.0 - behind) : 0.0, k - 1, fresh_dropped, k - 1.0, 0.0, 0.0},
        {k > 0 ? dropping * behind : 0.0, k, fresh_dropped, k - 1.0, 0.5, 0.5 * tc}};
    const double keep = k - holders * marked;
    // Given t, P(j >= 2) and P(j >= 1 among t - 1), each carried from t to
    // t + 1 by what trial t + 1 adds (the second sender, the first one),
    // sums of positive terms: (1 - sent)^(t-1) in `none`.
    const int32_t t0 = std::max(joiners.low, 2);
    const double log_none = std::log1p(-sent);
    double two_of = TwoOf(t0, sent);
    double some_of = SomeOf(t0 - 1, sent);
    double none = std::exp((t0 - 1.0) * log_none);
    for (int32_t t = t0; t <= joiners.High(); ++t) {
      const double g = joiners.At(t);
      const double w = g * two_of;               // j >= 2 of the t
      const double jw = g * t * sent * some_of;  // their j, summed
      two_of += t * sent * sent * none;
      some_of += sent * none;
      none *= 1.0 - sent;
      if (w <= 0.0) continue;
      for (const Variant& v : variants) {
        if (v.weight <= 0.0) continue;
        SkipFreeChain::Entry& entry = rows->chain->At(v.base + t);
        entry.p += v.weight * w;
        entry.carry[0].carried += v.weight * w * keep;
        entry.carry[0].added += v.weight * (v.fresh * w + jw);
        entry.carry[1].carried += v.weight * ((v.stay + v.behind_share) * w + jw);
        entry.carry[1].added += v.weight * ((v.stay * tc + v.behind_slots) * w + tc * jw +
                                            held_collision * (t * w - jw));
      }
    }
    level.drops += many * dropping;
    const double sent_sum = free * a * SomeOf(free - 1, a);  // E[j; j >= 2]
    level.held += many * (k * tc + free * held_collision) + (tc - held_collision) * sent_sum;
    level.unheld += (tc - held_collision) * (free * many - sent_sum);
  }
  return collision;
}

// Adds level k's transitions to `rows` and returns its outcomes.
Level AddLevel(const HolderChain::Inputs& in, int32_t k, Rows* rows) {
  const int32_t n = in.nn;
  const double a = in.at_once;
  const double ts = in.success_slots;
  const double tc = in.collision_slots;
  const double held_success = HeldAfterArrival(ts, in.arrive_success);
  Level level;
  const int32_t free = n - k;
  const double tau = in.tau[k];
  const double behind = in.behind.empty() ? 0.0 : in.behind[k];
  // How often a marked holder transmits beside the mean holder.
  const double marked = in.marked_rate.empty() ? 1.0 : in.marked_rate[k];
  auto spread = [&](double weight, int32_t base, int32_t others, double arrive,
                    const Carry& carry) { rows->Spread(weight, base, others, arrive, carry); };
  // A frame queued behind a success starts its service in the slots of
  // that success after the one that decided it.
  const double after_success = ts - in.success_held;
  const double holders_quiet = NoneOf(k, tau);
  const double holder_one = k > 0 ? k * tau * NoneOf(k - 1, tau) : 0.0;
  const double free_quiet = NoneOf(free, a);
  const double free_one = free > 0 ? free * a * NoneOf(free - 1, a) : 0.0;
  const double idle = holders_quiet * free_quiet;
  level.idle = idle;
  level.busy = -std::expm1(LogNone(k, tau) + LogNone(free, a));
  // The counting stations that get a frame join K after the idle slot,
  // their marks clear and their frames' service just begun.
  spread(idle, k, free, in.silent_join / (1.0 - a),
         Carry{static_cast<double>(k), 0.0, static_cast<double>(k), static_cast<double>(k), 0.5});
  level.slots += idle;
  level.held += idle * k;
  level.unheld += idle * free;
  // A holder's success: it leaves unless a frame is queued behind.
  const double holder_success = holder_one * free_quiet;
  if (k > 0) {
    const Carry left{k - marked, 0.0, k - 1.0, (k - 1.0) * ts, held_success};
    spread(holder_success * (1.0 - behind), k - 1, free, in.arrive_success, left);
    Carry next = left;
    next.grow += after_success;
    next.behind_share = 0.5;
    next.behind_slots = 0.5 * in.success_held;
    spread(holder_success * behind, k, free, in.arrive_success, next);
  }
  // A frame sent at once that succeeds leaves its station idle again
  // unless another arrived meanwhile.
  const double at_once_success = holders_quiet * free_one;
  if (free > 0) {
    const Carry left{static_cast<double>(k), 0.0, static_cast<double>(k), k * ts, held_success};
    spread(at_once_success * (1.0 - in.behind_at_once), k, free - 1, in.arrive_success, left);
    Carry next = left;
    next.grow += after_success;
    next.behind_slots = 0.5 * in.success_held;
    spread(at_once_success * in.behind_at_once, k + 1, free - 1, in.arrive_success, next);
  }
  const double success = holder_success + at_once_success;
  level.slots += success * ts;
  level.held +=
      holder_success * (k * ts - (1.0 - behind) * (ts - in.success_held) + free * held_success);
  level.held +=
      at_once_success * (k * ts + ts - (1.0 - in.behind_at_once) * (ts - in.success_held) +
                         (free - 1.0) * held_success);
  // The rest of the stations' time, as it is: at the top level a few slots
  // beside n times the success, which the difference would lose.
  level.unheld +=
      holder_success * (free * (ts - held_success) + (1.0 - behind) * (ts - in.success_held));
  if (free > 0) {
    level.unheld += at_once_success * ((free - 1.0) * (ts - held_success) +
                                       (1.0 - in.behind_at_once) * (ts - in.success_held));
  }
  level.successes = success;
  level.holder_success = holder_success;
  level.at_once_successes = at_once_success;
  const double collision = AddCollisions(in, k, rows, &level);
  level.slots += collision * tc;
  level.holder_attempts = k * tau;
  level.holder_collisions =
      k > 0 ? k * tau * -std::expm1(LogNone(k - 1, tau) + LogNone(free, a)) : 0.0;
  level.at_once_attempts = free * a;
  level.at_once_collisions =
      free > 0 ? free * a * -std::expm1(LogNone(k, tau) + LogNone(free - 1, a)) : 0.0;
  return level;
}

}  // namespace

HolderChain::Result HolderChain::Solve(const Inputs& in) {
  const int32_t n = in.nn;
  Rows rows;
  std::vector<Level> levels(n + 1);
  // A level that no transition leaves downwards (far beyond the knee, where
  // every departure leaves a frame behind) closes the levels above it: the
  // chain gets there and stays, and those below are transient. Their way
  // down alone, which costs next to nothing beside their rows, finds the
  // highest such level; below it no row needs building.
  int32_t closed = 0;
  SkipFreeChain chain(0);
  // (Or one whose way down underflows: no station free of arrivals through
  // a success, at a load far beyond the knee.)
  {
    SkipFreeChain probe(n);
    rows.chain = &probe;
    rows.down_only = true;
    for (int32_t k = 0; k <= n; ++k) {
      probe.BeginRow(k);
      rows.from = k;
      levels[k] = AddLevel(in, k, &rows);
      probe.EndRow();
      if (k > 0 && probe.Down(k) == 0.0) closed = k;
    }
  }
  // The levels below the lowest one that held more than 1e-250 of the mass
  // in the last solve of the fixed point (beyond the knee, all but those at
  // the top) are left out too, the chain started above them, which leaves
  // out their flow up, next to nothing beside the levels it reaches. Should
  // the flow down from that lowest level be more than next to nothing now,
  // every row is built again.
  int32_t first = closed;
  if (static_cast<int32_t>(in.last_levels.size()) == n + 1) {
    int32_t lowest = 0;
    while (lowest < n && in.last_levels[lowest] < 1e-250) ++lowest;
    first = std::max(first, lowest);
  }
  Result result;
  for (;;) {
    SkipFreeChain built(n);
    rows.chain = &built;
    for (int32_t k = 0; k <= n; ++k) {
      built.BeginRow(k);
      rows.from = k;
      rows.down_only = false;
      if (k >= first) levels[k] = AddLevel(in, k, &rows);
      built.EndRow();
    }
    result.levels = built.Stationary(first);
    if (first > closed && result.levels[first] * built.Down(first) > 1e-200) {
      first = closed;
      continue;
    }
    chain = std::move(built);
    break;
  }
  result.collided_before = chain.CarriedBalance(result.levels, 0);
  for (double& mark : result.collided_before) mark = std::min(1.0, mark);
  result.sojourn = chain.CarriedBalance(result.levels, 1);
  result.holder_success_by_level.assign(n + 1, 0.0);
  for (int32_t k = 0; k <= n; ++k) {
    const double w = result.levels[k];
    const Level& level = levels[k];
    result.holder_success_by_level[k] = level.holder_success;
    result.slots += w * level.slots;
    result.idle += w * level.idle;
    result.busy += w * level.busy;
    result.held += w * level.held;
    result.unheld += w * level.unheld;
    result.holder_attempts += w * level.holder_attempts;
    result.holder_collisions += w * level.holder_collisions;
    result.at_once_attempts += w * level.at_once_attempts;
    result.at_once_collisions += w * level.at_once_collisions;
    result.successes += w * level.successes;
    result.at_once_successes += w * level.at_once_successes;
    result.drops += w * level.drops;
  }
  return result;
}
