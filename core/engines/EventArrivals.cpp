#include "core/engines/EventArrivals.h"

#include <cmath>
#include <limits>

EventArrivals::EventArrivals(VantNetwork& network)
    : first_(network.nodes.data()),
      clock_(network.clock),
      heap_(static_cast<int32_t>(network.nodes.size())),
      adder_(network.clock.slot()),
      any_(network.traffic.Any()) {
  const int32_t count = static_cast<int32_t>(network.nodes.size());
  for (int32_t i = 0; i < count; ++i) Follow(i);
}

EventArrivals::~EventArrivals() {}

void EventArrivals::Follow(int32_t station) {
  const FrameQueue* queue = first_[station].queue;
  if (queue == nullptr) return;
  if (queue->Empty()) {
    // Its next arrival moves only when it takes one: its time stays right.
    heap_.Set(station, queue->NextArrival());
  } else if (heap_.Contains(station)) {
    heap_.Remove(station);
  }
}

int32_t EventArrivals::FreeSlots(int32_t slots) {
  if (heap_.Empty()) return slots;
  // A slot whose start comes after the arrival takes it: the starts are
  // the running sum that the skip forms, so count them with the same
  // additions.
  double start = clock_.time();
  return adder_.Add(start, slots,
                    std::nextafter(heap_.NextTime(), std::numeric_limits<double>::infinity()));
}
