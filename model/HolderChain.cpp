#include "model/HolderChain.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <utility>
#include <vector>

namespace {

// P(Binomial(m, q) = k) for k = 0 .. m, into `terms`.
void Binomial(int32_t m, double q, std::vector<double>* terms) {
  terms->assign(m + 1, 0.0);
  if (q <= 0.0 || m == 0) {
    (*terms)[0] = 1.0;
    return;
  }
  if (q >= 1.0) {
    (*terms)[m] = 1.0;
    return;
  }
  // From the mode outwards, so that no term underflows before its
  // neighbours that matter.
  const int32_t mode = std::min(m, static_cast<int32_t>(std::floor((m + 1) * q)));
  const double log_mode = std::lgamma(m + 1.0) - std::lgamma(mode + 1.0) -
                          std::lgamma(m - mode + 1.0) + mode * std::log(q) +
                          (m - mode) * std::log1p(-q);
  const double odds = q / (1.0 - q);
  (*terms)[mode] = std::exp(log_mode);
  for (int32_t k = mode; k < m; ++k) (*terms)[k + 1] = (*terms)[k] * (m - k) / (k + 1.0) * odds;
  for (int32_t k = mode; k > 0; --k) (*terms)[k - 1] = (*terms)[k] * k / (m - k + 1.0) / odds;
}

// Slots of a busy period of `length` slots that a station holds a frame
// arriving in it with probability `arrive` (Poisson): E[(length - X)+].
double HeldAfterArrival(double length, double arrive) {
  if (arrive <= 0.0) return 0.0;
  const double rate = -std::log1p(-std::min(arrive, 1.0 - 1e-16)) / length;
  return length - arrive / rate;
}

// Solves the `size` linear equations in `a` (row major, `size` + 1
// columns, the right-hand side last) by Gaussian elimination with partial
// pivoting; a variable whose pivot vanishes is taken as 0.
std::vector<double> SolveLinear(int32_t size, std::vector<double> a) {
  auto at = [&](int32_t row, int32_t col) -> double& { return a[row * (size + 1) + col]; };
  for (int32_t col = 0; col < size; ++col) {
    int32_t pivot = col;
    for (int32_t row = col + 1; row < size; ++row) {
      if (std::fabs(at(row, col)) > std::fabs(at(pivot, col))) pivot = row;
    }
    if (pivot != col) {
      for (int32_t k = 0; k <= size; ++k) std::swap(at(pivot, k), at(col, k));
    }
    const double diagonal = at(col, col);
    if (diagonal == 0.0) continue;
    for (int32_t row = col + 1; row < size; ++row) {
      const double factor = at(row, col) / diagonal;
      if (factor == 0.0) continue;
      for (int32_t k = col; k <= size; ++k) at(row, k) -= factor * at(col, k);
    }
  }
  std::vector<double> x(size, 0.0);
  for (int32_t row = size - 1; row >= 0; --row) {
    double sum = at(row, size);
    for (int32_t k = row + 1; k < size; ++k) sum -= at(row, k) * x[k];
    x[row] = at(row, row) != 0.0 ? sum / at(row, row) : 0.0;
  }
  return x;
}

// The stationary distribution of the row-stochastic matrix `P` (size^2,
// row major): pi P = pi, sum pi = 1, from (P^T - I) with the
// normalisation in place of its last equation.
std::vector<double> Stationary(int32_t size, const std::vector<double>& P) {
  std::vector<double> a(static_cast<size_t>(size) * (size + 1), 0.0);
  for (int32_t row = 0; row < size - 1; ++row) {
    for (int32_t col = 0; col < size; ++col) a[row * (size + 1) + col] = P[col * size + row];
    a[row * (size + 1) + row] -= 1.0;
  }
  for (int32_t col = 0; col <= size; ++col) a[(size - 1) * (size + 1) + col] = 1.0;
  std::vector<double> pi = SolveLinear(size, std::move(a));
  // Rounding can leave tiny negative levels; clip and normalise.
  double total = 0.0;
  for (double& level : pi) {
    level = std::max(0.0, level);
    total += level;
  }
  for (double& level : pi) level /= total;
  return pi;
}

// The chain's transitions as they are built, level by level: `P` and,
// per transition, what it carries for the marks (`kept` marks and
// `collided` new ones) and for the sojourns (`sojourned`, the holders'
// sojourns carried on, and `sojourning`, the slots added to them); row
// `from`, column `to`, each (n + 1)^2.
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

struct Rows {
  int32_t size = 0;
  std::vector<double> P, kept, collided, sojourned, sojourning;
  std::vector<double> senders, joiners;  // scratch
  explicit Rows(int32_t n)
      : size(n + 1),
        P(static_cast<size_t>(size) * size, 0.0),
        kept(P.size(), 0.0),
        collided(P.size(), 0.0),
        sojourned(P.size(), 0.0),
        sojourning(P.size(), 0.0) {}

  // Adds `weight` for the transitions from `from` to base + m, m the
  // Binomial(others, arrive) stations that get a frame during it.
  void Spread(int32_t from, double weight, int32_t base, int32_t others, double arrive,
              const Carry& carry) {
    if (weight <= 0.0) return;
    Binomial(others, arrive, &joiners);
    const size_t row = static_cast<size_t>(from) * size + base;
    for (int32_t m = 0; m <= others; ++m) {
      const double w = weight * joiners[m];
      P[row + m] += w;
      kept[row + m] += w * carry.keep;
      collided[row + m] += w * carry.fresh_collided;
      sojourned[row + m] += w * (carry.stay + carry.behind_share);
      sojourning[row + m] += w * (carry.grow + m * carry.joiner_age + carry.behind_slots);
    }
  }
};

// Per level: the chances of its outcomes and their means per generic slot.
struct Level {
  double idle = 0.0;
  double slots = 0.0;
  double held = 0.0;
  double holder_attempts = 0.0;
  double holder_collisions = 0.0;
  double at_once_attempts = 0.0;
  double at_once_collisions = 0.0;
  double successes = 0.0;
  double at_once_successes = 0.0;
  double holder_success = 0.0;
  double drops = 0.0;
};

// The stationary solution h of a per-holder quantity that the transitions
// carry: at level `to`, pi[to] to h[to] = sum over `from` of pi[from]
// (carried h[from] + added), a linear system in h (h = 0 where no holder
// is).
std::vector<double> CarriedBalance(const std::vector<double>& pi,
                                   const std::vector<double>& carried,
                                   const std::vector<double>& added) {
  const int32_t size = static_cast<int32_t>(pi.size());
  std::vector<double> a(static_cast<size_t>(size) * (size + 1), 0.0);
  for (int32_t to = 0; to < size; ++to) {
    double* eq = &a[static_cast<size_t>(to) * (size + 1)];
    const double mass = pi[to] * to;
    if (mass <= 1e-300) {
      eq[to] = 1.0;
      continue;
    }
    eq[to] = mass;
    for (int32_t from = 0; from < size; ++from) {
      const size_t at = static_cast<size_t>(from) * size + to;
      eq[from] -= pi[from] * carried[at];
      eq[size] += pi[from] * added[at];
    }
  }
  std::vector<double> h = SolveLinear(size, std::move(a));
  for (double& x : h) x = std::max(0.0, x);
  return h;
}

// Adds level k's collisions to `rows` and `level`; returns their chance.
double AddCollisions(const HolderChain::Inputs& in, int32_t k, Rows* rows, Level* out) {
  const int32_t free = in.nn - k;
  const double a = in.at_once;
  const double tau = in.tau[k];
  const double tc = in.collision_slots;
  const double behind = in.behind.empty() ? 0.0 : in.behind[k];
  const double marked = in.marked_rate.empty() ? 1.0 : in.marked_rate[k];
  const double held_collision = HeldAfterArrival(tc, in.arrive_collision);
  const double holders_quiet = std::pow(1.0 - tau, k);
  const double holder_one = k > 0 ? k * tau * std::pow(1.0 - tau, k - 1.0) : 0.0;
  Level& level = *out;
  auto spread = [&](double weight, int32_t base, int32_t others, double arrive,
                    const Carry& carry) { rows->Spread(k, weight, base, others, arrive, carry); };
  // Collisions, by the number j of stations that sent at once: they join
  // K; a colliding holder's frame may be dropped (one at most is taken
  // out, the mean number of them as its chance).
  std::vector<double>& senders = rows->senders;
  Binomial(free, a, &senders);
  double collision = 0.0;
  for (int32_t j = 0; j <= free; ++j) {
    if (senders[j] < 1e-18) continue;  // far below what the sums resolve
    const double holders_enough =
        j >= 2 ? 1.0 : (j == 1 ? 1.0 - holders_quiet : 1.0 - holders_quiet - holder_one);
    const double weight = senders[j] * holders_enough;
    if (weight <= 0.0) continue;
    collision += weight;
    // Colliding holders given the collision and j: E[i | i >= 2 - j].
    const double holders =
        j >= 2 ? k * tau
               : (j == 1 ? k * tau : k * tau - holder_one) / std::max(holders_enough, 1e-300);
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
    level.drops += weight * std::min(1.0, holders * in.drop);
    level.held += weight * ((k + j) * tc + (free - j) * held_collision);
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
                    const Carry& carry) { rows->Spread(k, weight, base, others, arrive, carry); };
  // A frame queued behind a success starts its service in the slots of
  // that success after the one that decided it.
  const double after_success = ts - in.success_held;
  const double holders_quiet = std::pow(1.0 - tau, k);
  const double holder_one = k > 0 ? k * tau * std::pow(1.0 - tau, k - 1.0) : 0.0;
  const double free_quiet = std::pow(1.0 - a, free);
  const double free_one = free > 0 ? free * a * std::pow(1.0 - a, free - 1.0) : 0.0;
  const double idle = holders_quiet * free_quiet;
  level.idle = idle;
  // The counting stations that get a frame join K after the idle slot,
  // their marks clear and their frames' service just begun.
  spread(idle, k, free, in.silent_join / (1.0 - a),
         Carry{static_cast<double>(k), 0.0, static_cast<double>(k), static_cast<double>(k), 0.5});
  level.slots += idle;
  level.held += idle * k;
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
  level.successes = success;
  level.holder_success = holder_success;
  level.at_once_successes = at_once_success;
  const double collision = AddCollisions(in, k, rows, &level);
  level.slots += collision * tc;
  level.holder_attempts = k * tau;
  level.holder_collisions =
      k > 0 ? k * tau * (1.0 - std::pow(1.0 - tau, k - 1.0) * free_quiet) : 0.0;
  level.at_once_attempts = free * a;
  level.at_once_collisions =
      free > 0 ? free * a * (1.0 - holders_quiet * std::pow(1.0 - a, free - 1.0)) : 0.0;
  return level;
}

}  // namespace

HolderChain::Result HolderChain::Solve(const Inputs& in) {
  const int32_t n = in.nn;
  Rows rows(n);
  std::vector<Level> levels(n + 1);
  for (int32_t k = 0; k <= n; ++k) levels[k] = AddLevel(in, k, &rows);
  Result result;
  result.levels = Stationary(rows.size, rows.P);
  // The share of the holders at each level whose last attempt collided
  // (each holder keeps its mark unless it transmits; a collision marks its
  // senders, a success or a fresh frame clears it), and the mean sojourn
  // of their frames so far (slots since they arrived: the frames that stay
  // through a transition grow older by its length, the joiners start at
  // their share of it, a frame queued behind a departing one at about
  // half of that one's).
  result.collided_before = CarriedBalance(result.levels, rows.kept, rows.collided);
  for (double& mark : result.collided_before) mark = std::min(1.0, mark);
  result.sojourn = CarriedBalance(result.levels, rows.sojourned, rows.sojourning);
  result.holder_success_by_level.assign(n + 1, 0.0);
  for (int32_t k = 0; k <= n; ++k) {
    const double w = result.levels[k];
    const Level& level = levels[k];
    result.holder_success_by_level[k] = level.holder_success;
    result.slots += w * level.slots;
    result.idle += w * level.idle;
    result.held += w * level.held;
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
