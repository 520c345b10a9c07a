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

uint32_t GenRand::Quotient(uint32_t r, uint32_t n) {
  if (n == 0) return r;  // the whole 32-bit range
  const uint32_t d = 0xffffffffu / n;
  uint32_t q = r / d;
  while (q >= n) q = genrand_int32() / d;
  return q;
}

int32_t GenRand::IntegerInterval(int32_t low, int32_t high) {
  const uint32_t n = static_cast<uint32_t>(high) - static_cast<uint32_t>(low) + 1u;
  const uint32_t q = Quotient(genrand_int32(), n);
  return static_cast<int32_t>(static_cast<uint32_t>(low) + q);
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
    const uint32_t j = Quotient(genrand_int32(), static_cast<uint32_t>(pool.size()));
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
