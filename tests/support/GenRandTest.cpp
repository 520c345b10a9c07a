#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "support/GenRand.h"
#include "support/mt19937ar.h"

namespace {

// First outputs of MT19937 after init_genrand(5489).
constexpr uint32_t kFirst = 3499211612u;
constexpr uint32_t kSecond = 581869302u;

TEST(GenRandTest, ClockSeedArithmetic) {
  struct Case {
    int32_t seconds;
    int32_t microseconds;
    uint32_t seed;
  };
  const Case cases[] = {
      {1234567890, 123456, 2130454244u},      {1234567890, 0, 2469135780u},  // 2 s modulo 2^32
      {2147483647, 999999, 1684788093u},                    // product and sum wrap around
      {-2147483647 - 1, 999999, 1683788096u}, {-7, 3, 7u},  // the remainder has the sign of s
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.seconds) + " " + std::to_string(c.microseconds));
    EXPECT_EQ(GenRand::ClockSeed(c.seconds, c.microseconds), c.seed);
  }
}

TEST(GenRandTest, SeedingRestartsTheOneSharedSequence) {
  GenRand a(5489u);
  EXPECT_EQ(a.LastSeed(), 5489u);
  GenRand b(1u);
  b.Seed(5489u);
  EXPECT_EQ(b.Integer(), kFirst);
  EXPECT_EQ(a.Integer(), kSecond);  // a draw from one advances the other
  a.Autoseed();
  const uint32_t clock_seed = a.LastSeed();
  const uint32_t first = a.Integer();
  init_genrand(clock_seed);
  EXPECT_EQ(genrand_int32(), first);
}

// The IntegerInterval rule: low + r / floor((2^32 - 1) / n); quotients that
// reach n (the top 2^32 - n d draws) are drawn again.
TEST(GenRandTest, IntegerIntervalQuotient) {
  EXPECT_EQ(GenRand::Quotient(0u, 16u), 0u);
  EXPECT_EQ(GenRand::Quotient(268435454u, 16u), 0u);
  EXPECT_EQ(GenRand::Quotient(268435455u, 16u), 1u);
  EXPECT_EQ(GenRand::Quotient(4294967296u - 17u, 16u), 15u);
  GenRand rand(5489u);
  EXPECT_EQ(GenRand::Quotient(4294967296u - 16u, 16u), kFirst / 268435455u);
  rand.Seed(5489u);
  EXPECT_EQ(GenRand::Quotient(4294967295u, 1u), 0u);  // 1 would be out of range
  EXPECT_EQ(genrand_int32(), kSecond);                // exactly one redraw
}

// The rule itself, with its two divisions, as a reference for the draws.
uint32_t ReferenceQuotient(uint32_t r, uint32_t n) {
  if (n == 0) return r;
  const uint32_t d = 0xffffffffu / n;
  uint32_t q = r / d;
  while (q >= n) q = genrand_int32() / d;
  return q;
}

// The quotient at the edges of each value's share, where a reciprocal one
// unit off would first give a wrong value: r = k d - 1 and k d for the
// first, middle and last k, for every small n and for n around each power
// of two up to the maximum (where d falls to 2 and then 1).
TEST(GenRandTest, QuotientAtShareEdges) {
  std::vector<uint32_t> sizes;
  for (uint32_t n = 1; n <= 4096; ++n) sizes.push_back(n);
  for (int k = 12; k <= 32; ++k) {
    const uint64_t p = uint64_t{1} << k;
    for (int64_t delta = -3; delta <= 3; ++delta) {
      if (p + delta <= 0xffffffffu) sizes.push_back(static_cast<uint32_t>(p + delta));
    }
  }
  for (uint64_t n = 4099; n <= 0xffffffffu; n += n / 7 + 13) {
    sizes.push_back(static_cast<uint32_t>(n));
  }
  for (uint32_t n : sizes) {
    const uint64_t d = 0xffffffffu / n;
    for (uint64_t k : {uint64_t{1}, uint64_t{n / 2 + 1}, uint64_t{n}}) {
      for (uint64_t r : {k * d - 1, k * d}) {
        if (r >= n * d) continue;  // redrawn: the stream tests cover it
        ASSERT_EQ(GenRand::Quotient(static_cast<uint32_t>(r), n), r / d) << "n " << n << " r " << r;
      }
    }
  }
}

// IntegerInterval draws the same stream as the rule for each class of window
// size, 10^6 draws each: 1, powers of two and their neighbours, sizes above
// 2^31 (d = 1, about half the draws redrawn), the maximum 2^32 - 1 and the
// whole range; then windows that change from call to call, as the stages of
// several stations do, including two sizes that share one cache slot.
TEST(GenRandTest, IntegerIntervalKeepsTheStream) {
  struct Case {
    const char* name;
    std::vector<uint32_t> windows;  // used in turn
  };
  std::vector<uint32_t> stages;
  for (int i = 0; i < 1000; ++i) stages.push_back(16u << ((i * 7919) % 7));
  const std::vector<Case> cases = {
      {"1", {1u}},
      {"2", {2u}},
      {"3", {3u}},
      {"15 16 17", {15u, 16u, 17u}},
      {"1023 1024 1025", {1023u, 1024u, 1025u}},
      {"1000", {1000u}},
      {"2^31 - 1", {0x7fffffffu}},
      {"2^31", {0x80000000u}},
      {"2^31 + 1", {0x80000001u}},
      {"3e9", {3000000000u}},
      {"2^32 - 1", {0xffffffffu}},
      {"whole range", {0u}},
      {"stages 16..1024 interleaved", stages},
      {"16 and 17 in turn", {16u, 17u}},
  };
  const int kDraws = 1000000;
  std::vector<uint32_t> drawn(kDraws);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t count = c.windows.size();
    GenRand rand(20240607u);
    for (int i = 0; i < kDraws; ++i) {
      const uint32_t n = c.windows[i % count];
      const int32_t high = static_cast<int32_t>(0x80000000u + n - 1u);
      drawn[i] = static_cast<uint32_t>(rand.IntegerInterval(INT32_MIN, high)) - 0x80000000u;
    }
    rand.Seed(20240607u);
    for (int i = 0; i < kDraws; ++i) {
      const uint32_t n = c.windows[i % count];
      const uint32_t expected = ReferenceQuotient(genrand_int32(), n);
      ASSERT_EQ(drawn[i], expected) << "draw " << i << " of window " << n;
    }
  }
  // The positions of DifferentIntegers, from a pool that shrinks by one.
  GenRand rand(99u);
  const std::vector<int32_t> picked = rand.DifferentIntegers(0, 299, 300, nullptr, 0);
  rand.Seed(99u);
  std::vector<int32_t> pool(300);
  for (int32_t v = 0; v < 300; ++v) pool[v] = v;
  for (int32_t value : picked) {
    const uint32_t j = ReferenceQuotient(genrand_int32(), static_cast<uint32_t>(pool.size()));
    ASSERT_EQ(value, pool[j]);
    pool.erase(pool.begin() + j);
  }
}

TEST(GenRandTest, IntegerIntervalDraws) {
  GenRand rand(5489u);
  EXPECT_EQ(rand.IntegerInterval(0, 15), static_cast<int32_t>(kFirst / 268435455u));
  EXPECT_EQ(rand.IntegerInterval(5, 5), 5);
  std::set<int32_t> seen;
  for (int i = 0; i < 10000; ++i) {
    const int32_t v = rand.IntegerInterval(-3, 3);
    ASSERT_GE(v, -3);
    ASSERT_LE(v, 3);
    seen.insert(v);
  }
  EXPECT_EQ(seen.size(), 7u);
}

// Every variate takes exactly one generator output, so the draw after it is
// the second output of the sequence.
TEST(GenRandTest, EachDrawTakesOneOutput) {
  GenRand rand(5489u);
  const std::vector<std::pair<std::string, std::function<void()>>> draws = {
      {"Integer", [&] { rand.Integer(); }},
      {"Real", [&] { rand.Real(); }},
      {"RealInterval", [&] { rand.RealInterval(2, 4); }},
      {"IntegerInterval", [&] { rand.IntegerInterval(1, 16); }},
      {"Rayleigh", [&] { rand.Rayleigh(2); }},
      {"RayleighFading", [&] { rand.RayleighFading(2, 1); }},
      {"GeometricInteger p=0", [&] { rand.GeometricInteger(0, 1, 16); }},
      {"GeometricInteger p=0.3", [&] { rand.GeometricInteger(0.3, 1, 16); }},
  };
  for (const auto& draw : draws) {
    SCOPED_TRACE(draw.first);
    rand.Seed(5489u);
    draw.second();
    EXPECT_EQ(genrand_int32(), kSecond);
  }
}

TEST(GenRandTest, RealVariates) {
  const double u = kFirst / 4294967296.0;
  GenRand rand(5489u);
  EXPECT_EQ(rand.Real(), u);
  rand.Seed(5489u);
  EXPECT_EQ(rand.RealInterval(2, 4), 2 + u * 2);
  rand.Seed(5489u);
  EXPECT_EQ(rand.RayleighFading(2, 1), 1 - 2 * std::log(1 - u));
  rand.Seed(5489u);
  EXPECT_EQ(rand.Rayleigh(2), 2 * std::sqrt(-2 * std::log(1 - u)));

  rand.Seed(7u);
  double sum = 0;
  const int n = 200000;
  for (int i = 0; i < n; ++i) {
    const double power = rand.RayleighFading(2.0, 1.0);
    ASSERT_GE(power, 1.0);
    sum += power;
  }
  EXPECT_NEAR(sum / n, 3.0, 0.03);
}

TEST(GenRandTest, GeometricInteger) {
  GenRand rand(11u);
  const int32_t uniform = rand.IntegerInterval(3, 9);
  rand.Seed(11u);
  EXPECT_EQ(rand.GeometricInteger(0, 3, 9), uniform);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(rand.GeometricInteger(1, 3, 9), 3);
  // p = 0.5 on [0, 9]: weights 2^-k, so about half the draws give 0.
  int zeros = 0;
  for (int i = 0; i < 10000; ++i) {
    const int32_t v = rand.GeometricInteger(0.5, 0, 9);
    ASSERT_GE(v, 0);
    ASSERT_LE(v, 9);
    zeros += (v == 0);
  }
  EXPECT_NEAR(zeros / 10000.0, 0.5 / (1 - std::pow(0.5, 10)), 0.02);
}

TEST(GenRandTest, DifferentIntegers) {
  GenRand rand(3u);
  std::vector<int32_t> all = rand.DifferentIntegers(1, 5, 5, nullptr, 0);
  std::sort(all.begin(), all.end());
  EXPECT_EQ(all, (std::vector<int32_t>{1, 2, 3, 4, 5}));
  const int32_t excluded[] = {3, 9};
  std::vector<int32_t> some = rand.DifferentIntegers(1, 5, 4, excluded, 2);
  std::sort(some.begin(), some.end());
  EXPECT_EQ(some, (std::vector<int32_t>{1, 2, 4, 5}));
  // Positions are drawn by the IntegerInterval rule over the shrinking pool.
  rand.Seed(5489u);
  EXPECT_EQ(rand.DifferentIntegers(0, 15, 1, nullptr, 0)[0],
            static_cast<int32_t>(kFirst / 268435455u));
}

TEST(GenRandTest, InList) {
  const int32_t list[] = {4, 7};
  EXPECT_TRUE(GenRand::InList(7, list, 2));
  EXPECT_FALSE(GenRand::InList(7, list, 1));
  EXPECT_FALSE(GenRand::InList(4, list, 0));
}

}  // namespace
