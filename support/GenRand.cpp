#include "support/GenRand.h"

#include <sys/time.h>

#include <cmath>
#include <vector>

#include "support/mt19937ar.h"

namespace {
uint32_t last_seed = 0;
}

GenRand::GenRand() { Autoseed(); }

GenRand::GenRand(uint32_t seed) { Seed(seed); }

GenRand::~GenRand() {}

void GenRand::Seed(uint32_t seed) {
  last_seed = seed;
  init_genrand(seed);
}

void GenRand::Autoseed() {
  struct timeval now;
  gettimeofday(&now, nullptr);
  Seed(ClockSeed(static_cast<int32_t>(now.tv_sec), static_cast<int32_t>(now.tv_usec)));
}

uint32_t GenRand::ClockSeed(int32_t seconds, int32_t microseconds) {
  // Signed remainder (sign of s), then unsigned arithmetic for the 32-bit
  // wrap-around of the product and the sum.
  const int32_t t = static_cast<int32_t>(static_cast<int64_t>(seconds) %
                                         (static_cast<int64_t>(microseconds) + 1));
  uint32_t seed = static_cast<uint32_t>(t) * static_cast<uint32_t>(microseconds);
  seed ^= static_cast<uint32_t>(seconds);
  seed += static_cast<uint32_t>(seconds);
  return seed;
}

uint32_t GenRand::LastSeed() const { return last_seed; }

uint32_t GenRand::Integer() { return genrand_int32(); }

double GenRand::Real() { return genrand_real2(); }

double GenRand::RealInterval(double low, double high) {
  return low + genrand_real2() * (high - low);
}

namespace {

// A window of n values (1 <= n < 2^32): its share d = floor((2^32-1) / n)
// and the reciprocal c = ceil(2^64 / d), with which floor(r / d) =
// floor(c * r / 2^64) for every 32-bit r (c exceeds 2^64 / d by less than 1,
// and times r below 2^32 that error stays under 1 / d, too little to reach
// the next multiple of d), so a draw needs a multiplication instead of two
// divisions. d = 1 (n >= 2^31) has no 64-bit c and is taken apart.
struct Window {
  uint32_t n = 0;  // 0: empty slot
  uint32_t d = 0;
  uint64_t c = 0;
};

// One slot per bit length of n. Stations at different backoff stages draw
// from windows cw_min * 2^k, which all differ in bit length, so they never
// evict each other however their draws interleave; other callers (a
// shrinking pool) simply refill a slot. Filling a slot costs two divisions,
// as a draw without the slot would.
Window windows[33];

inline uint32_t BitLength(uint32_t n) { return 32u - static_cast<uint32_t>(__builtin_clz(n)); }

// floor(r / d) for the window w with d >= 2: the high half of the 96-bit
// product c * r, from two 64-bit products (c = hi * 2^32 + lo). The sum
// cannot overflow: hi * r <= (2^32 - 1)^2 and (lo * r) >> 32 < 2^32.
inline uint32_t Divide(const Window& w, uint32_t r) {
  const uint64_t hi = (w.c >> 32) * r;
  const uint64_t lo = ((w.c & 0xffffffffu) * r) >> 32;
  return static_cast<uint32_t>((hi + lo) >> 32);
}

// Fills the slot of n; kept out of the draw so that the common path, a hit,
// stays short.
__attribute__((noinline)) const Window& Fill(Window& w, uint32_t n) {
  w.n = n;
  w.d = 0xffffffffu / n;
  w.c = w.d > 1 ? UINT64_MAX / w.d + 1 : 0;  // ceil(2^64 / d), also when d divides 2^64
  return w;
}

inline const Window& WindowOf(uint32_t n) {
  Window& w = windows[BitLength(n)];
  return w.n == n ? w : Fill(w, n);
}

// The draws after a first r whose quotient reached n: fewer than n in 2^32
// of the draws (d = 1, where r itself is the quotient, redraws up to half).
__attribute__((noinline)) uint32_t Redraw(const Window& w) {
  for (;;) {
    const uint32_t r = genrand_int32();
    const uint32_t q = w.d > 1 ? Divide(w, r) : r;
    if (q < w.n) return q;
  }
}

// The offset from low for a first draw r in a window of n values (n = 0:
// the whole 32-bit range).
inline uint32_t Offset(uint32_t r, uint32_t n) {
  if (n == 0) return r;
  const Window& w = WindowOf(n);
  const uint32_t q = w.d > 1 ? Divide(w, r) : r;
  return q < n ? q : Redraw(w);
}

}  // namespace

uint32_t GenRand::Quotient(uint32_t r, uint32_t n) { return Offset(r, n); }

int32_t GenRand::IntegerInterval(int32_t low, int32_t high) {
  const uint32_t n = static_cast<uint32_t>(high) - static_cast<uint32_t>(low) + 1u;
  return static_cast<int32_t>(static_cast<uint32_t>(low) + Offset(genrand_int32(), n));
}

double GenRand::Rayleigh(double sigma) {
  return sigma * std::sqrt(-2.0 * std::log(1.0 - genrand_real2()));
}

double GenRand::RayleighFading(double mean, double offset) {
  return offset - mean * std::log(1.0 - genrand_real2());
}

int32_t GenRand::GeometricInteger(double p, int32_t low, int32_t high) {
  if (p == 0.0) return IntegerInterval(low, high);
  const double q = 1.0 - p;
  const double n = static_cast<double>(high) - static_cast<double>(low) + 1.0;
  const double u = genrand_real2();
  const double k = std::log(1.0 - (1.0 - std::pow(q, n)) * u) / std::log(q);
  return low + static_cast<int32_t>(k);
}

std::vector<int32_t> GenRand::DifferentIntegers(int32_t low, int32_t high, int32_t count,
                                                const int32_t* excluded, int32_t excluded_count) {
  std::vector<int32_t> pool;
  for (int64_t v = low; v <= high; ++v) {
    if (!InList(static_cast<int32_t>(v), excluded, excluded_count)) {
      pool.push_back(static_cast<int32_t>(v));
    }
  }
  std::vector<int32_t> result;
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t j = Offset(genrand_int32(), static_cast<uint32_t>(pool.size()));
    result.push_back(pool[j]);
    pool.erase(pool.begin() + j);
  }
  return result;
}

bool GenRand::InList(int32_t value, const int32_t* list, int32_t length) {
  for (int32_t i = 0; i < length; ++i) {
    if (list[i] == value) return true;
  }
  return false;
}
