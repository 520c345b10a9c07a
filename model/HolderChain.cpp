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

}  // namespace

HolderChain::Result HolderChain::Solve(const Inputs& in) {
  const int32_t n = in.nn;
  const int32_t size = n + 1;
  std::vector<double> P(static_cast<size_t>(size) * size, 0.0);
  std::vector<double> kept(P.size(), 0.0), collided(P.size(), 0.0), aged(P.size(), 0.0),
      ageing(P.size(), 0.0);
  Result result;
  result.holder_success_by_level.assign(size, 0.0);
  std::vector<double> slots(size, 0.0), held(size, 0.0), holder_attempts(size, 0.0),
      holder_collisions(size, 0.0), at_once_attempts(size, 0.0), at_once_collisions(size, 0.0),
      successes(size, 0.0), at_once_successes(size, 0.0), drops(size, 0.0), idles(size, 0.0);
  std::vector<double> senders, joiners;
  const double a = in.at_once;
  const double ts = in.success_slots;
  const double tc = in.collision_slots;
  const double held_success = HeldAfterArrival(ts, in.arrive_success);
  const double held_collision = HeldAfterArrival(tc, in.arrive_collision);
  for (int32_t k = 0; k <= n; ++k) {
    const int32_t free = n - k;
    const double tau = in.tau[k];
    const double behind = in.behind.empty() ? 0.0 : in.behind[k];
    // How often a marked holder transmits beside the mean holder.
    const double marked = in.marked_rate.empty() ? 1.0 : in.marked_rate[k];
    double* row = &P[static_cast<size_t>(k) * size];
    // Adds `weight` for the level k - down + up + Binomial(others, arrive).
    double* kept_row = &kept[static_cast<size_t>(k) * size];
    double* collided_row = &collided[static_cast<size_t>(k) * size];
    double* aged_row = &aged[static_cast<size_t>(k) * size];
    double* ageing_row = &ageing[static_cast<size_t>(k) * size];
    // What a transition carries: `keep` of the holders keep what their last
    // attempt did, `fresh_collided` join K, or stay in it, right after a
    // collision; `stay` holders stay in service through it, their frames
    // `grow` slots older in all, and each of the m joiners that arrive
    // during it is `joiner_age` slots into its service at its end.
    struct Carry {
      double keep, fresh_collided, stay, grow, joiner_age;
    };
    auto spread = [&](double weight, int32_t base, int32_t others, double arrive,
                      const Carry& carry) {
      if (weight <= 0.0) return;
      Binomial(others, arrive, &joiners);
      for (int32_t m = 0; m <= others; ++m) {
        const double w = weight * joiners[m];
        row[base + m] += w;
        kept_row[base + m] += w * carry.keep;
        collided_row[base + m] += w * carry.fresh_collided;
        aged_row[base + m] += w * carry.stay;
        ageing_row[base + m] += w * (carry.grow + m * carry.joiner_age);
      }
    };
    // A frame queued behind a success starts its service in the slots of
    // that success after the one that decided it.
    const double after_success = ts - in.success_held;
    const double holders_quiet = std::pow(1.0 - tau, k);
    const double holder_one = k > 0 ? k * tau * std::pow(1.0 - tau, k - 1.0) : 0.0;
    const double free_quiet = std::pow(1.0 - a, free);
    const double free_one = free > 0 ? free * a * std::pow(1.0 - a, free - 1.0) : 0.0;
    const double idle = holders_quiet * free_quiet;
    idles[k] = idle;
    // The counting stations that get a frame join K after the idle slot,
    // their marks clear and their frames' service just begun.
    spread(idle, k, free, in.silent_join / (1.0 - a),
           Carry{static_cast<double>(k), 0.0, static_cast<double>(k), static_cast<double>(k), 0.5});
    slots[k] += idle;
    held[k] += idle * k;
    // A holder's success: it leaves unless a frame is queued behind.
    const double holder_success = holder_one * free_quiet;
    if (k > 0) {
      const Carry left{k - marked, 0.0, k - 1.0, (k - 1.0) * ts, held_success};
      spread(holder_success * (1.0 - behind), k - 1, free, in.arrive_success, left);
      Carry next = left;
      next.grow += after_success;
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
      spread(at_once_success * in.behind_at_once, k + 1, free - 1, in.arrive_success, next);
    }
    const double success = holder_success + at_once_success;
    slots[k] += success * ts;
    held[k] +=
        holder_success * (k * ts - (1.0 - behind) * (ts - in.success_held) + free * held_success);
    held[k] += at_once_success * (k * ts + ts - (1.0 - in.behind_at_once) * (ts - in.success_held) +
                                  (free - 1.0) * held_success);
    successes[k] = success;
    result.holder_success_by_level[k] = holder_success;
    at_once_successes[k] = at_once_success;
    // Collisions, by the number j of stations that sent at once: they join
    // K; a colliding holder's frame may be dropped (one at most is taken
    // out, the mean number of them as its chance).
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
        spread(weight * dropping * (1.0 - behind), k - 1 + j, free - j, in.arrive_collision,
               dropped);
        spread(weight * dropping * behind, k + j, free - j, in.arrive_collision, dropped);
      }
      drops[k] += weight * std::min(1.0, holders * in.drop);
      held[k] += weight * ((k + j) * tc + (free - j) * held_collision);
    }
    slots[k] += collision * tc;
    holder_attempts[k] = k * tau;
    holder_collisions[k] =
        k > 0 ? k * tau * (1.0 - std::pow(1.0 - tau, k - 1.0) * free_quiet) : 0.0;
    at_once_attempts[k] = free * a;
    at_once_collisions[k] =
        free > 0 ? free * a * (1.0 - holders_quiet * std::pow(1.0 - a, free - 1.0)) : 0.0;
  }
  result.levels = Stationary(size, P);
  // The share of the holders at each level whose last attempt collided:
  // the stationary solution of the linear balance that the transitions
  // carry (each holder keeps its mark unless it transmits; a collision
  // marks its senders, a success or a fresh frame clears it).
  const std::vector<double>& pi = result.levels;
  // At level `to`: pi[to] to h[to] = sum over `from` of pi[from] (kept h[from]
  // + collided), a linear system in h (h = 0 where no holder is).
  std::vector<double> marks(static_cast<size_t>(size) * (size + 1), 0.0);
  for (int32_t to = 0; to <= n; ++to) {
    double* eq = &marks[static_cast<size_t>(to) * (size + 1)];
    const double mass = pi[to] * to;
    if (mass <= 1e-300) {
      eq[to] = 1.0;
      continue;
    }
    eq[to] = mass;
    for (int32_t from = 0; from <= n; ++from) {
      const size_t at = static_cast<size_t>(from) * size + to;
      eq[from] -= pi[from] * kept[at];
      eq[size] += pi[from] * collided[at];
    }
  }
  result.collided_before = SolveLinear(size, std::move(marks));
  for (double& mark : result.collided_before) mark = std::min(1.0, std::max(0.0, mark));
  // The mean age of the holders' frames at each level (slots since their
  // service began), from the same kind of balance: the frames that stay in
  // service through a transition grow older by its length, the joiners
  // start at their share of it.
  std::vector<double> ages(static_cast<size_t>(size) * (size + 1), 0.0);
  for (int32_t to = 0; to <= n; ++to) {
    double* eq = &ages[static_cast<size_t>(to) * (size + 1)];
    const double mass = pi[to] * to;
    if (mass <= 1e-300) {
      eq[to] = 1.0;
      continue;
    }
    eq[to] = mass;
    for (int32_t from = 0; from <= n; ++from) {
      const size_t at = static_cast<size_t>(from) * size + to;
      eq[from] -= pi[from] * aged[at];
      eq[size] += pi[from] * ageing[at];
    }
  }
  result.age = SolveLinear(size, std::move(ages));
  for (double& age : result.age) age = std::max(0.0, age);
  for (int32_t k = 0; k <= n; ++k) {
    const double w = result.levels[k];
    result.slots += w * slots[k];
    result.held += w * held[k];
    result.holder_attempts += w * holder_attempts[k];
    result.holder_collisions += w * holder_collisions[k];
    result.at_once_attempts += w * at_once_attempts[k];
    result.at_once_collisions += w * at_once_collisions[k];
    result.successes += w * successes[k];
    result.at_once_successes += w * at_once_successes[k];
    result.drops += w * drops[k];
    result.idle += w * idles[k];
  }
  return result;
}
