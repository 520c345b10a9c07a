#ifndef VANT_MODEL_SKIPFREECHAIN_H_
#define VANT_MODEL_SKIPFREECHAIN_H_

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <vector>

// A Markov chain over the levels 0 .. n that moves down by one level at most
// per step (skip-free to the left, as the number of stations holding a frame
// is: one success or one drop per generic slot), for HolderChain, with two
// per-transition quantities carried through it.
//
// Its rows are built in order, each a run of levels from one below its own
// up, so that it costs what its transitions reach rather than (n + 1)^2.
// The stationary distribution comes from the cut equations: the flow up
// across the cut below level k equals the flow down across it, which is
// level k's alone, so pi[k] = sum_{i<k} pi[i] P(i -> >= k) / P(k -> k - 1),
// a sum of positive terms: every level is as exact as its own mass, even far
// below the rounding of the others' (a level of 1e-15 at a light load, or of
// 1e-300). A level that no transition leaves downwards closes the levels
// above it: those below are transient and get nothing. The carried
// balances solve a linear system that the skip-free rows make Hessenberg,
// in the time its nonzero entries take.
class SkipFreeChain {
 public:
  // What a transition carries for one per-holder quantity: its weight times
  // the holders' value carried on (`carried`) and times what it adds
  // (`added`).
  struct Carry {
    double carried = 0.0;
    double added = 0.0;
  };
  static constexpr int kQuantities = 2;
  struct Entry {
    double p = 0.0;
    Carry carry[kQuantities];
  };

  explicit SkipFreeChain(int32_t n);

  // Row `from` is built between BeginRow and EndRow, from 0 up, one after the
  // other. REQUIRES: from - 1 <= to <= n.
  void BeginRow(int32_t from);
  Entry& At(int32_t to) {
    assert(to >= building_ - 1 && to <= n_);
    touched_low_ = to < touched_low_ ? to : touched_low_;
    touched_high_ = to > touched_high_ ? to : touched_high_;
    return scratch_[static_cast<size_t>(to)];
  }
  void EndRow();

  int32_t Levels() const { return n_ + 1; }

  // The chance of row `from`'s way one level down (0 before EndRow).
  double Down(int32_t from) const {
    return low_[from] == from - 1 && !rows_[from].empty() ? rows_[from][0].p : 0.0;
  }

  // The stationary distribution, sum 1, of the levels from `first` up (the
  // rows below may be empty: no mass reaches them).
  std::vector<double> Stationary(int32_t first = 0) const;
  // The stationary solution h of quantity `which` (0 .. kQuantities - 1):
  // pi[to] to h[to] = sum over `from` of pi[from] (carried h[from] + added),
  // with h = 0 where no holder is (pi[to] to below 1e-300).
  std::vector<double> CarriedBalance(const std::vector<double>& pi, int which) const;

 private:
  int32_t n_;
  std::vector<int32_t> low_;              // row `from` covers low_[from] ..
  std::vector<std::vector<Entry>> rows_;  // .. in rows_[from]
  // The row being built, over every level, and the levels it touched.
  std::vector<Entry> scratch_;
  int32_t building_ = -1;
  int32_t touched_low_ = 0;
  int32_t touched_high_ = -1;
};

#endif  // VANT_MODEL_SKIPFREECHAIN_H_
