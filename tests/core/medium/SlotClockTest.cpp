// One SlotClock serves a whole run, so the binade it remembers must never
// leak into a call it does not fit: every test reuses one clock across many
// consecutive calls (small and large counts, limit stops, binade crossings,
// jumps back and forth in time) and compares each call bit for bit with the
// plain loop.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>

#include "core/medium/SlotClock.h"

namespace {

uint64_t Bits(double value) {
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// The plain loop that SlotClock::Add must reproduce bit for bit.
int32_t AddOneByOne(double& time, double slot, int32_t count, double limit) {
  int32_t done = 0;
  while (done < count && time < limit) {
    time += slot;
    ++done;
  }
  return done;
}

// Calls `clock` and the plain loop from the same time; both must agree on
// the additions made and the time reached, which `time` then holds.
void ExpectSameCall(SlotClock& clock, double& time, int32_t count, double limit) {
  double expected = time, actual = time;
  const int32_t expected_done = AddOneByOne(expected, clock.slot(), count, limit);
  const int32_t actual_done = clock.Add(actual, count, limit);
  ASSERT_EQ(expected_done, actual_done)
      << "slot " << clock.slot() << " time " << time << " count " << count << " limit " << limit;
  ASSERT_EQ(Bits(expected), Bits(actual))
      << "slot " << clock.slot() << " time " << time << " count " << count << " limit " << limit;
  time = actual;
}

// A fresh clock for each call: nothing remembered from an earlier one.
TEST(SlotClockTest, OneCallIsTheRunningSumBitForBit) {
  std::mt19937_64 gen(11);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  // Slots of the options' kind, and ones that fall exactly halfway between
  // two multiples of the ulp of some binade (ties broken by parity).
  const double slots[] = {9e-6, 2e-5, 5e-6, 1.0, 0.1, 3.0 * 0x1p-40, 0x1p-30 + 0x1p-60, 7e-3};
  for (double slot : slots) {
    for (int trial = 0; trial < 200; ++trial) {
      double start = trial % 4 == 0 ? 0.0 : unit(gen) * slot * (1 << (trial % 30));
      const int32_t count = static_cast<int32_t>(gen() % 5000);
      const double limit = trial % 3 == 0 ? HUGE_VAL : start + unit(gen) * slot * count;
      double expected = start, actual = start;
      const int32_t expected_done = AddOneByOne(expected, slot, count, limit);
      const int32_t actual_done = SlotClock(slot).Add(actual, count, limit);
      ASSERT_EQ(expected_done, actual_done) << slot << " " << start << " " << count;
      ASSERT_EQ(Bits(expected), Bits(actual)) << slot << " " << start << " " << count;
    }
  }
  // Exact ties on the grid of the start's binade, and runs that cross into
  // the next binade.
  const double pairs[][2] = {{1.0, 1.5 * 0x1p-52},
                             {1.0, 2.5 * 0x1p-52},
                             {1.0 - 0x1p-40, 0x1p-47},
                             {0.75, 0.5 * 0x1p-52 + 0x1p-60},
                             {1024.0, 9e-6}};
  for (const auto& pair : pairs) {
    double expected = pair[0], actual = pair[0];
    ASSERT_EQ(AddOneByOne(expected, pair[1], 100000, HUGE_VAL),
              SlotClock(pair[1]).Add(actual, 100000, HUGE_VAL));
    ASSERT_EQ(Bits(expected), Bits(actual)) << pair[0] << " " << pair[1];
  }
}

TEST(SlotClockTest, ConsecutiveCallsAreTheRunningSumBitForBit) {
  std::mt19937_64 gen(23);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  // Slots of the options' kind, ones that fall exactly halfway between two
  // multiples of the ulp of some binade (ties broken by parity), and one
  // too small to move a time near 1.
  const double slots[] = {9e-6, 2e-5, 5e-6, 1.0, 0.1, 3.0 * 0x1p-40, 0x1p-30 + 0x1p-60,
                          7e-3, 1e-20};
  for (double slot : slots) {
    SlotClock clock(slot);
    double time = 0.0;
    for (int call = 0; call < 2000; ++call) {
      // Now and then the caller's time jumps: anywhere, just below a power
      // of two (a crossing within the coming additions), or back to zero.
      const uint64_t jump = gen() % 40;
      if (jump == 0) {
        time = unit(gen) * slot * static_cast<double>(1 << (gen() % 30));
      } else if (jump == 1) {
        time = std::ldexp(1.0, static_cast<int>(gen() % 60) - 30) -
               slot * static_cast<double>(gen() % 40);
      } else if (jump == 2) {
        time = 0.0;
      }
      // Mostly the short counts of a contention cycle, some long ones.
      const uint64_t kind = gen() % 10;
      const int32_t count = static_cast<int32_t>(kind < 5   ? gen() % 20
                                                 : kind < 9 ? gen() % 5000
                                                            : gen() % 100000);
      double limit = HUGE_VAL;
      const uint64_t bound = gen() % 6;
      if (bound <= 1) {
        limit = time + unit(gen) * slot * count;
      } else if (bound == 2) {
        // Exactly a value the running sum takes: the stop falls on it.
        limit = time;
        AddOneByOne(limit, slot, static_cast<int32_t>(gen() % (count + 1)), HUGE_VAL);
      } else if (bound == 3) {
        limit = time - unit(gen) * slot;  // at or below the time: no addition
      }
      ExpectSameCall(clock, time, count, limit);
    }
  }
}

TEST(SlotClockTest, TiesCrossingsAndExtremesBitForBit) {
  std::mt19937_64 gen(29);
  // Start and slot: runs that cross from a binade with a usable step into
  // one where the slot is a tie and back, a time that turns positive, tiny
  // times whose ulp is not normal, and sums that overflow to infinity.
  const double cases[][2] = {
      {1.0 - 0x1p-42, 1.5 * 0x1p-52},  // step 3 ulp, then a tie above 1
      {1.0 - 0x1p-44, 2.5 * 0x1p-53},  // a tie, then step 1 ulp above 1
      {1.0 - 0x1p-40, 0x1p-47},       {0.75, 0.5 * 0x1p-52 + 0x1p-60},
      {1024.0 - 1e-3, 9e-6},          {-45e-6, 9e-6},
      {0x1p-1060, 0x1p-1068},         {1.5 * 0x1p1023, 0x1p1020},
  };
  for (const auto& c : cases) {
    SlotClock clock(c[1]);
    double time = c[0];
    for (int call = 0; call < 400; ++call) {
      const int32_t count = static_cast<int32_t>(call % 3 == 0 ? gen() % 3000 : gen() % 17);
      const double limit = call % 5 == 4 ? time + c[1] * static_cast<double>(gen() % 50) : HUGE_VAL;
      ExpectSameCall(clock, time, count, limit);
    }
  }
}

}  // namespace
