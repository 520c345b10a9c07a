// The load model's numerical parts: the binomial terms (model/Binomial.h)
// and the skip-free chain's stationary distribution and carried balances
// (model/SkipFreeChain.h).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

#include "model/Binomial.h"
#include "model/SkipFreeChain.h"

namespace {

double BinomialTerm(int32_t n, double q, int32_t k) {
  return std::exp(std::lgamma(n + 1.0) - std::lgamma(k + 1.0) - std::lgamma(n - k + 1.0) +
                  k * std::log(q) + (n - k) * std::log1p(-q));
}

// Every term held is the binomial's, down to the cutoff and no further; the
// degenerate ones are a single sure value.
TEST(BinomialTest, TermsFromTheModeDownToTheCutoff) {
  struct Case {
    int32_t n;
    double q, cutoff;
  };
  for (const Case& c : {Case{1, 0.5, 0.0}, Case{20, 1e-13, 1e-60}, Case{200, 0.3, 1e-40},
                        Case{10000, 0.59, 1e-60}, Case{10000, 1e-6, 0.0}}) {
    SCOPED_TRACE(::testing::Message() << "n=" << c.n << " q=" << c.q);
    BinomialTerms terms;
    Binomial(c.n, c.q, c.cutoff, &terms);
    double peak = 0.0;
    double sum = 0.0;
    for (int32_t k = terms.low; k <= terms.High(); ++k) {
      EXPECT_NEAR(terms.At(k), BinomialTerm(c.n, c.q, k), 1e-9 * BinomialTerm(c.n, c.q, k));
      peak = std::max(peak, terms.At(k));
      sum += terms.At(k);
    }
    EXPECT_NEAR(sum, 1.0, 1e-12);
    for (int32_t k = terms.low; k <= terms.High(); ++k) EXPECT_GE(terms.At(k), c.cutoff * peak);
    if (terms.low > 0) {
      EXPECT_LE(BinomialTerm(c.n, c.q, terms.low - 1), 1.01 * c.cutoff * peak);
    }
    if (terms.High() < c.n) {
      EXPECT_LE(BinomialTerm(c.n, c.q, terms.High() + 1), 1.01 * c.cutoff * peak);
    }
  }
  BinomialTerms sure;
  for (const auto& [n, q, low] :
       {std::tuple{7, 0.0, 0}, std::tuple{7, 1.0, 7}, std::tuple{0, 0.4, 0}}) {
    Binomial(n, q, 1e-60, &sure);
    EXPECT_EQ(sure.low, low);
    ASSERT_EQ(sure.terms.size(), 1u);
    EXPECT_EQ(sure.terms[0], 1.0);
  }
}

// A chain given as dense rows, built into a SkipFreeChain with two carried
// quantities of its own.
struct Dense {
  int32_t n;
  std::vector<std::vector<double>> p;  // p[from][to]
  std::vector<std::vector<double>> carried, added;

  SkipFreeChain Build() const {
    SkipFreeChain chain(n);
    for (int32_t from = 0; from <= n; ++from) {
      chain.BeginRow(from);
      for (int32_t to = std::max(0, from - 1); to <= n; ++to) {
        if (p[from][to] == 0.0) continue;
        SkipFreeChain::Entry& entry = chain.At(to);
        entry.p = p[from][to];
        for (int which = 0; which < SkipFreeChain::kQuantities; ++which) {
          entry.carry[which].carried = p[from][to] * carried[from][to];
          entry.carry[which].added = p[from][to] * added[from][to] * (which + 1);
        }
      }
      chain.EndRow();
    }
    return chain;
  }
};

// Levels 0 .. n, from each: one up with `up`, two up with `jump`, one down
// with `down`, else stay.
Dense Ladder(int32_t n, double up, double jump, double down) {
  Dense d{n, {}, {}, {}};
  d.p.assign(n + 1, std::vector<double>(n + 1, 0.0));
  d.carried = d.added = d.p;
  for (int32_t k = 0; k <= n; ++k) {
    double left = 1.0;
    auto put = [&](int32_t to, double w) {
      if (to < 0 || to > n) return;
      d.p[k][to] += w;
      left -= w;
      d.carried[k][to] = 0.5 + 0.1 * to;  // a share carried, another added
      d.added[k][to] = 1.0 + k;
    };
    put(k + 1, up);
    put(k + 2, jump);
    put(k - 1, down);
    put(k, left);
  }
  return d;
}

// A birth and death chain with a ratio of 1e-20 between neighbours: each
// level as exact as its own mass, down to 1e-300 (a solve of the balance
// equations would leave each level an error of 1e-16 of the largest).
TEST(SkipFreeChainTest, EveryLevelAsExactAsItsOwnMass) {
  const int32_t n = 20;
  const SkipFreeChain chain = Ladder(n, 1e-21, 0.0, 0.1).Build();
  const std::vector<double> pi = chain.Stationary();
  const double ratio = 1e-20;
  double expected = (1.0 - ratio) / (1.0 - std::pow(ratio, n + 1.0));
  for (int32_t k = 0; k <= n && expected > 1e-280; ++k, expected *= ratio) {
    EXPECT_NEAR(pi[k], expected, 1e-12 * expected) << "level " << k;
  }
}

// Against the distribution after many steps, for a chain that also jumps two
// levels up; and the carried balances solve their equations.
TEST(SkipFreeChainTest, MatchesTheStepsOfTheChainAndSolvesTheCarriedBalance) {
  const Dense d = Ladder(6, 0.2, 0.05, 0.3);
  const SkipFreeChain chain = d.Build();
  const std::vector<double> pi = chain.Stationary();
  std::vector<double> x(7, 0.0);
  x[0] = 1.0;
  for (int step = 0; step < 5000; ++step) {
    std::vector<double> next(7, 0.0);
    for (int32_t from = 0; from <= 6; ++from) {
      for (int32_t to = 0; to <= 6; ++to) next[to] += x[from] * d.p[from][to];
    }
    x = next;
  }
  for (int32_t k = 0; k <= 6; ++k) EXPECT_NEAR(pi[k], x[k], 1e-12) << "level " << k;
  for (int which = 0; which < SkipFreeChain::kQuantities; ++which) {
    const std::vector<double> h = chain.CarriedBalance(pi, which);
    EXPECT_EQ(h[0], 0.0);  // no holder at level 0
    for (int32_t to = 1; to <= 6; ++to) {
      double in = 0.0;
      for (int32_t from = 0; from <= 6; ++from) {
        in += pi[from] * d.p[from][to] *
              (d.carried[from][to] * h[from] + d.added[from][to] * (which + 1));
      }
      EXPECT_NEAR(pi[to] * to * h[to], in, 1e-12 * in) << "level " << to;
    }
  }
}

// A level that nothing leaves downwards closes the levels above it: those
// below get nothing, from whichever level the chain is started.
TEST(SkipFreeChainTest, ALevelWithNoWayDownClosesTheLevelsAboveIt) {
  Dense d = Ladder(6, 0.2, 0.0, 0.3);
  d.p[4][4] += d.p[4][3];
  d.p[4][3] = 0.0;
  const SkipFreeChain chain = d.Build();
  EXPECT_EQ(chain.Down(4), 0.0);
  for (int32_t first : {0, 4}) {
    const std::vector<double> pi = chain.Stationary(first);
    for (int32_t k = 0; k < 4; ++k) EXPECT_EQ(pi[k], 0.0) << "level " << k;
    // Above it, a birth and death chain of ratio 2/3 over levels 4 .. 6.
    EXPECT_NEAR(pi[5] / pi[4], 2.0 / 3.0, 1e-12);
    EXPECT_NEAR(pi[6] / pi[5], 2.0 / 3.0, 1e-12);
  }
}

}  // namespace
