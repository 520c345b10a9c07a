/*
 * Produces pseudo-random numbers from an array of 624 words shared by all callers. Seeding fills
 * the array and leaves `mti` at N, so the next draw regenerates the whole block; later draws hand
 * out one scrambled word each until it is used up. The other draw functions scale genrand_int32.
 * Nothing locks the state.
 */
#include "support/mt19937ar.h"

namespace {

constexpr int N = 624;
constexpr int M = 397;
constexpr uint32_t kMatrixA = 0x9908b0dfu;
constexpr uint32_t kUpperMask = 0x80000000u;
constexpr uint32_t kLowerMask = 0x7fffffffu;

uint32_t mt[N];
int mti = N + 1;  // N + 1: not yet seeded

// Regenerates all N words at once.
void NextState() {
  static const uint32_t mag01[2] = {0x0u, kMatrixA};
  if (mti == N + 1) init_genrand(5489u);
  int kk;
  uint32_t y;
  for (kk = 0; kk < N - M; kk++) {
    y = (mt[kk] & kUpperMask) | (mt[kk + 1] & kLowerMask);
    mt[kk] = mt[kk + M] ^ (y >> 1) ^ mag01[y & 0x1u];
  }
  for (; kk < N - 1; kk++) {
    y = (mt[kk] & kUpperMask) | (mt[kk + 1] & kLowerMask);
    // The word M ahead wraps round here to one already regenerated in this pass, so the update
    // must run in ascending order.
    mt[kk] = mt[kk + (M - N)] ^ (y >> 1) ^ mag01[y & 0x1u];
  }
  y = (mt[N - 1] & kUpperMask) | (mt[0] & kLowerMask);
  mt[N - 1] = mt[M - 1] ^ (y >> 1) ^ mag01[y & 0x1u];
  mti = 0;
}

}  // namespace

void init_genrand(uint32_t s) {
  mt[0] = s;
  // Counting with `mti` itself leaves it at N: seeded, with no word ready.
  for (mti = 1; mti < N; mti++) {
    mt[mti] = 1812433253u * (mt[mti - 1] ^ (mt[mti - 1] >> 30)) + static_cast<uint32_t>(mti);
  }
}

void init_by_array(const uint32_t init_key[], int key_length) {
  init_genrand(19650218u);
  int i = 1, j = 0;
  // Enough rounds to use every key word and touch every state word but mt[0]. The key needs at
  // least one word, as init_key[0] is read regardless.
  int k = (N > key_length ? N : key_length);
  for (; k; k--) {
    mt[i] = (mt[i] ^ ((mt[i - 1] ^ (mt[i - 1] >> 30)) * 1664525u)) + init_key[j] +
            static_cast<uint32_t>(j);
    i++;
    j++;
    if (i >= N) {
      // Carries the last word over, since the step at i = 1 reads mt[0].
      mt[0] = mt[N - 1];
      i = 1;
    }
    if (j >= key_length) j = 0;
  }
  for (k = N - 1; k; k--) {
    mt[i] = (mt[i] ^ ((mt[i - 1] ^ (mt[i - 1] >> 30)) * 1566083941u)) - static_cast<uint32_t>(i);
    i++;
    if (i >= N) {
      mt[0] = mt[N - 1];
      i = 1;
    }
  }
  // Guarantees a nonzero state; an all-zero one would yield zeros for ever.
  mt[0] = 0x80000000u;
}

uint32_t genrand_int32() {
  if (mti >= N) NextState();
  uint32_t y = mt[mti++];
  y ^= (y >> 11);
  y ^= (y << 7) & 0x9d2c5680u;
  y ^= (y << 15) & 0xefc60000u;
  y ^= (y >> 18);
  return y;
}

int32_t genrand_int31() { return static_cast<int32_t>(genrand_int32() >> 1); }

double genrand_real1() { return genrand_int32() * (1.0 / 4294967295.0); }

double genrand_real2() { return genrand_int32() * (1.0 / 4294967296.0); }

double genrand_real3() {
  return (static_cast<double>(genrand_int32()) + 0.5) * (1.0 / 4294967296.0);
}

double genrand_res53() {
  // Keeps 27 and 26 bits, joined as a * 2^26 + b over 2^53.
  uint32_t a = genrand_int32() >> 5, b = genrand_int32() >> 6;
  return (a * 67108864.0 + b) * (1.0 / 9007199254740992.0);
}
