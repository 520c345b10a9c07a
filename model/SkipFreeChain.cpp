#include "model/SkipFreeChain.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <utility>

SkipFreeChain::SkipFreeChain(int32_t n) : n_(n), low_(n + 1, 0), rows_(n + 1), scratch_(n + 1) {}

void SkipFreeChain::BeginRow(int32_t from) {
  assert(from == building_ + 1 && from <= n_);
  building_ = from;
  touched_low_ = n_ + 1;
  touched_high_ = -1;
}

void SkipFreeChain::EndRow() {
  const int32_t from = building_;
  low_[from] = touched_high_ >= touched_low_ ? touched_low_ : from;
  std::vector<Entry>& row = rows_[from];
  row.reserve(static_cast<size_t>(std::max(0, touched_high_ - touched_low_ + 1)));
  for (int32_t to = touched_low_; to <= touched_high_; ++to) {
    row.push_back(scratch_[to]);
    scratch_[to] = Entry{};
  }
}

std::vector<double> SkipFreeChain::Stationary(int32_t first) const {
  assert(building_ == n_);
  // Each row's transitions to its level and above, summed from the top.
  std::vector<std::vector<double>> tail(n_ + 1);
  for (int32_t from = first; from <= n_; ++from) {
    const std::vector<Entry>& row = rows_[from];
    tail[from].resize(row.size());
    double sum = 0.0;
    for (size_t at = row.size(); at > 0; --at) {
      sum += row[at - 1].p;
      tail[from][at - 1] = sum;
    }
  }
  auto high = [&](int32_t from) {
    return low_[from] + static_cast<int32_t>(rows_[from].size()) - 1;
  };
  // The levels are kept within [1e-280, 1e50] of the largest so far: a
  // level that far below the largest one carries nothing that counts.
  constexpr double kRescale = 1e50;
  constexpr double kSpan = 1e250;
  std::vector<double> pi(n_ + 1, 0.0);
  pi[first] = 1.0;
  double largest = 1.0;
  std::vector<int32_t> below;  // levels under the cut whose rows cross it
  if (high(first) > first) below.push_back(first);
  for (int32_t k = first + 1; k <= n_; ++k) {
    double up = 0.0;
    size_t kept = 0;
    for (int32_t from : below) {
      if (pi[from] == 0.0 || high(from) < k) continue;
      up += pi[from] * tail[from][static_cast<size_t>(std::max(k - low_[from], 0))];
      below[kept++] = from;
    }
    below.resize(kept);
    const double down = Down(k);
    if (down > 0.0 && up < down * kSpan * largest) {
      pi[k] = up / down;
    } else if (up > 0.0) {
      // Nothing below comes back, or what does is negligible beside level k.
      std::fill(pi.begin(), pi.begin() + k, 0.0);
      below.clear();
      pi[k] = 1.0;
      largest = 1.0;
    }
    largest = std::max(largest, pi[k]);
    if (largest > kRescale) {
      for (int32_t level = 0; level <= k; ++level) {
        pi[level] /= kRescale * kRescale;
        if (pi[level] < 1e-280) pi[level] = 0.0;
      }
      largest /= kRescale * kRescale;
    }
    if (pi[k] > 0.0 && high(k) > k) below.push_back(k);
  }
  double total = 0.0;
  for (double level : pi) total += level;
  for (double& level : pi) level /= total;
  return pi;
}

namespace {

// One equation of an upper Hessenberg system: its coefficients from column
// `first` on, and its right-hand side.
struct Equation {
  int32_t first = 0;
  std::vector<double> a;
  double b = 0.0;

  int32_t Last() const { return first + static_cast<int32_t>(a.size()) - 1; }
  double At(int32_t col) const {
    return col < first || col > Last() ? 0.0 : a[static_cast<size_t>(col - first)];
  }
};

// Solves the upper Hessenberg system (equation e has no coefficient before
// column e - 1) by Gaussian elimination with partial pivoting, which then
// only ever compares neighbouring equations; a variable whose pivot
// vanishes is taken as 0.
std::vector<double> SolveHessenberg(std::vector<Equation> eq) {
  const int32_t size = static_cast<int32_t>(eq.size());
  for (int32_t col = 0; col + 1 < size; ++col) {
    Equation& next = eq[col + 1];
    if (next.At(col) == 0.0) continue;
    if (std::fabs(next.At(col)) > std::fabs(eq[col].At(col))) std::swap(eq[col], eq[col + 1]);
    const Equation& pivot = eq[col];
    Equation& row = eq[col + 1];
    const double factor = row.At(col) / pivot.At(col);
    Equation reduced;
    reduced.first = col + 1;
    reduced.a.assign(static_cast<size_t>(std::max(pivot.Last(), row.Last()) - col), 0.0);
    for (int32_t c = col + 1; c <= reduced.Last(); ++c) {
      reduced.a[static_cast<size_t>(c - col - 1)] = row.At(c) - factor * pivot.At(c);
    }
    reduced.b = row.b - factor * pivot.b;
    row = std::move(reduced);
  }
  std::vector<double> x(size, 0.0);
  for (int32_t row = size - 1; row >= 0; --row) {
    const Equation& e = eq[row];
    double sum = e.b;
    for (int32_t c = std::max(row + 1, e.first); c <= e.Last(); ++c) sum -= e.At(c) * x[c];
    const double diagonal = e.At(row);
    x[row] = diagonal != 0.0 ? sum / diagonal : 0.0;
  }
  return x;
}

}  // namespace

std::vector<double> SkipFreeChain::CarriedBalance(const std::vector<double>& pi, int which) const {
  assert(building_ == n_ && which >= 0 && which < kQuantities);
  // Equation `to` is number n - to, the unknown h[from] number n - from:
  // a transition goes down one level at most, so equation n - to has no
  // coefficient before n - to - 1.
  const int32_t n = n_;
  std::vector<int32_t> first_from(n + 1, n + 1);
  for (int32_t from = 0; from <= n; ++from) {
    if (pi[from] == 0.0) continue;
    for (size_t at = 0; at < rows_[from].size(); ++at) {
      const int32_t to = low_[from] + static_cast<int32_t>(at);
      first_from[to] = std::min(first_from[to], from);
    }
  }
  std::vector<Equation> eq(n + 1);
  auto holds = [&](int32_t to) { return pi[to] * to > 1e-300; };
  for (int32_t to = 0; to <= n; ++to) {
    Equation& e = eq[n - to];
    const int32_t diagonal = n - to;
    if (!holds(to)) {
      e.first = diagonal;
      e.a.assign(1, 1.0);
      continue;
    }
    e.first = std::max(0, diagonal - 1);
    const int32_t last = std::max(diagonal, n - std::min(first_from[to], to));
    e.a.assign(static_cast<size_t>(last - e.first + 1), 0.0);
    e.a[static_cast<size_t>(diagonal - e.first)] = pi[to] * to;
  }
  for (int32_t from = 0; from <= n; ++from) {
    if (pi[from] == 0.0) continue;
    for (size_t at = 0; at < rows_[from].size(); ++at) {
      const int32_t to = low_[from] + static_cast<int32_t>(at);
      if (!holds(to)) continue;
      Equation& e = eq[n - to];
      const Carry& carry = rows_[from][at].carry[which];
      e.a[static_cast<size_t>(n - from - e.first)] -= pi[from] * carry.carried;
      e.b += pi[from] * carry.added;
    }
  }
  const std::vector<double> x = SolveHessenberg(std::move(eq));
  std::vector<double> h(n + 1, 0.0);
  for (int32_t from = 0; from <= n; ++from) h[from] = std::max(0.0, x[n - from]);
  return h;
}
