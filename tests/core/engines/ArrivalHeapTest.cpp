/*
 * Checks that ArrivalHeap yields stations by earliest time, with ties going to the lower index.
 * Both tests empty the heap through Drain and compare the pairs with a list written by hand or
 * sorted from a mirror array.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <utility>
#include <vector>

#include "core/engines/ArrivalHeap.h"

namespace {

// Pops every station, earliest first.
std::vector<std::pair<double, int32_t>> Drain(ArrivalHeap& heap) {
  std::vector<std::pair<double, int32_t>> order;
  while (!heap.Empty()) {
    order.emplace_back(heap.NextTime(), heap.NextStation());
    // Both values are read before the removal, which changes what they return.
    heap.Remove(heap.NextStation());
  }
  return order;
}

TEST(ArrivalHeapTest, EqualTimesComeOutInStationOrder) {
  ArrivalHeap heap(5);
  EXPECT_TRUE(std::isinf(heap.EarliestTime()));
  // Inserted out of index order, so insertion order cannot pass for the tie rule.
  for (int32_t s : {4, 1, 3, 0}) heap.Set(s, 2.0);
  heap.Set(2, 1.0);
  const std::vector<std::pair<double, int32_t>> expected = {
      {1.0, 2}, {2.0, 0}, {2.0, 1}, {2.0, 3}, {2.0, 4}};
  EXPECT_EQ(Drain(heap), expected);
}

TEST(ArrivalHeapTest, MovesAndRemovalsKeepTheOrderOfASortedList) {
  // Random moves either way, removals and re-insertions, against a sort.
  std::mt19937 gen(7);
  std::uniform_real_distribution<double> when(0.0, 10.0);
  const int32_t n = 200;
  ArrivalHeap heap(n);
  // 0.0 is a valid time, so absence needs a negative mark.
  std::vector<double> time(n, -1.0);  // -1: not in the heap
  for (int step = 0; step < 5000; ++step) {
    const int32_t s = static_cast<int32_t>(gen() % n);
    // Remove is called only for a station in the heap; an absent one falls through to Set.
    if (gen() % 4 == 0 && time[s] >= 0) {
      heap.Remove(s);
      time[s] = -1.0;
    } else {
      // Coarse times, so that ties are common.
      time[s] = std::floor(when(gen) * 4) / 4;
      heap.Set(s, time[s]);
    }
    EXPECT_EQ(heap.Contains(s), time[s] >= 0);
  }
  std::vector<std::pair<double, int32_t>> expected;
  for (int32_t s = 0; s < n; ++s) {
    if (time[s] >= 0) expected.emplace_back(time[s], s);
  }
  // Pairs compare by time, then station, which is the heap's own order.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Drain(heap), expected);
  // Drain left the heap empty, so Clear needs a station to remove.
  heap.Set(3, 1.0);
  heap.Clear();
  EXPECT_TRUE(heap.Empty());
  EXPECT_FALSE(heap.Contains(3));
}

}  // namespace
