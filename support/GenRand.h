#ifndef VANT_SUPPORT_GENRAND_H_
#define VANT_SUPPORT_GENRAND_H_

#include <cstdint>
#include <vector>

// Random variates drawn from the one process-wide MT19937 state. A GenRand
// has no state of its own: every object draws from the same sequence, and
// seeding any of them reseeds it for all. Each draw takes exactly one
// generator output (DifferentIntegers one per value), so with the same seed
// the same calls give the same values.
class GenRand {
 public:
  // Seeds from the wall clock, as Autoseed.
  GenRand();
  explicit GenRand(uint32_t seed);
  virtual ~GenRand();

  void Seed(uint32_t seed);
  // Seeds from the time of day, with ClockSeed of its seconds and
  // microseconds.
  void Autoseed();
  // The seed made from a time of day of s seconds and m microseconds, both
  // taken as 32-bit integers: ((s % (m + 1)) * m ^ s) + s in 32-bit
  // two's-complement arithmetic with wrap-around (the remainder has the sign
  // of s). REQUIRES: m >= 0
  static uint32_t ClockSeed(int32_t seconds, int32_t microseconds);
  // The seed given to the last Seed, Autoseed or constructor.
  uint32_t LastSeed() const;

  uint32_t Integer();
  // Uniform on [0, 1).
  double Real();
  double RealInterval(double low, double high);
  // Uniform on [low, high]: one draw r gives low + r / floor((2^32-1) / n)
  // for the n values; the few top draws whose quotient reaches n are drawn
  // again. The share and its reciprocal are kept per window size, so a draw
  // from a window met before costs a multiplication, not two divisions.
  // REQUIRES: low <= high
  int32_t IntegerInterval(int32_t low, int32_t high);
  // A Rayleigh amplitude of scale sigma.
  double Rayleigh(double sigma);
  // offset plus an exponentially distributed power of the given mean: the
  // power of a Rayleigh-faded signal above a floor.
  double RayleighFading(double mean, double offset);
  // low + k, k in [0, high - low] with weight (1-p)^k; p = 0 draws exactly as
  // IntegerInterval. REQUIRES: 0 <= p <= 1, low <= high
  int32_t GeometricInteger(double p, int32_t low, int32_t high);
  // `count` distinct values of [low, high] without the first
  // `excluded_count` values of `excluded`, in the order drawn.
  // REQUIRES: count <= the size of that pool
  std::vector<int32_t> DifferentIntegers(int32_t low, int32_t high, int32_t count,
                                         const int32_t* excluded, int32_t excluded_count);
  static bool InList(int32_t value, const int32_t* list, int32_t length);

  // The rule of IntegerInterval for an already drawn r and n values: the
  // offset r / floor((2^32-1) / n) from low, drawing again while it reaches
  // n. n = 0 stands for the whole 32-bit range and gives r itself.
  static uint32_t Quotient(uint32_t r, uint32_t n);
};

#endif  // VANT_SUPPORT_GENRAND_H_
