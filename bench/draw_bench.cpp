// Benchmark of the integer draws: nanoseconds per IntegerInterval call for
// each class of window size, and for windows that change from call to call
// as they do when stations at different backoff stages draw in turn. The
// raw generator output (Integer) is timed beside them as the floor that no
// integer draw can go below.
//
//   draw_bench [DRAWS]    draws per case (default 20000000)
//
// Each case prints the median of five timed passes and a sum of the values
// drawn, which keeps the draws from being optimised away and lets two builds
// be compared for the same stream (the generator is reseeded before each
// case).

#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "support/GenRand.h"

namespace {

double Seconds() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

struct Case {
  const char* name;
  std::vector<uint32_t> windows;  // drawn in turn, one a call; a power-of-two count
};

// The windows cw_min * 2^k of the stages 0..6 with the default cw_min 16,
// in an order that changes the stage on almost every call.
std::vector<uint32_t> MixedStages() {
  std::vector<uint32_t> windows;
  uint32_t state = 12345u;
  for (int i = 0; i < 4096; ++i) {
    state = state * 1664525u + 1013904223u;
    windows.push_back(16u << ((state >> 24) % 7));
  }
  return windows;
}

// Times `draws` calls of draw(i) (each value added to a sum) in five passes,
// the generator reseeded before each, and prints the row of the median pass.
template <typename Draw>
void Row(const char* name, GenRand& rand, long draws, Draw draw) {
  std::vector<double> passes;
  uint64_t sum = 0;
  for (int pass = 0; pass < 5; ++pass) {
    rand.Seed(1u);
    sum = 0;
    const double start = Seconds();
    for (long i = 0; i < draws; ++i) sum += draw(i);
    passes.push_back(Seconds() - start);
  }
  std::sort(passes.begin(), passes.end());
  std::printf("| %s | %.2f | %llu |\n", name, passes[2] / draws * 1e9,
              static_cast<unsigned long long>(sum));
}

}  // namespace

int main(int argc, char** argv) {
  const long draws = argc > 1 ? std::atol(argv[1]) : 20000000L;
  const Case cases[] = {
      {"1", {1u}},
      {"16 (power of two)", {16u}},
      {"1024 (power of two)", {1024u}},
      {"15 (below a power of two)", {15u}},
      {"17 (above a power of two)", {17u}},
      {"1000", {1000u}},
      {"2^31 + 1 (half the draws redrawn)", {2147483649u}},
      {"2^32 - 1 (the maximum)", {4294967295u}},
      {"16..1024, stage changing per call", MixedStages()},
      {"16, 17 in turn (same bit length)", {16u, 17u}},
  };
  GenRand rand(1u);
  std::printf("| window | ns per draw | sum of draws |\n|---|---:|---|\n");
  Row("Integer() (raw output)", rand, draws, [&rand](long) { return rand.Integer(); });
  for (const Case& c : cases) {
    const size_t mask = c.windows.size() - 1;  // the index wraps without a division
    Row(c.name, rand, draws, [&rand, &c, mask](long i) {
      // [INT32_MIN, INT32_MIN + n - 1] keeps low <= high for every n.
      const uint32_t n = c.windows[static_cast<size_t>(i) & mask];
      const int32_t v = rand.IntegerInterval(INT32_MIN, static_cast<int32_t>(0x80000000u + n - 1u));
      return static_cast<uint32_t>(v) - 0x80000000u;
    });
  }
  return 0;
}
