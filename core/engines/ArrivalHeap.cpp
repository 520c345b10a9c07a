/*
 * Keeps stations ordered by time in three arrays that must agree: heap_ holds the order, place_ is
 * its inverse, and time_ holds the keys. Set and Remove find a station through place_ and repair
 * the order with the sifts, which write through Place so that the inverse follows.
 */
#include "core/engines/ArrivalHeap.h"

#include <cassert>
#include <limits>

ArrivalHeap::ArrivalHeap(int32_t stations)
    : heap_(static_cast<size_t>(stations > 0 ? stations : 0), 0),
      place_(static_cast<size_t>(stations > 0 ? stations : 0), -1),
      time_(static_cast<size_t>(stations > 0 ? stations : 0), 0.0),
      size_(0) {}

ArrivalHeap::~ArrivalHeap() {}

double ArrivalHeap::EarliestTime() const {
  return size_ == 0 ? std::numeric_limits<double>::infinity() : NextTime();
}

void ArrivalHeap::Set(int32_t station, double time) {
  assert(station >= 0 && static_cast<size_t>(station) < place_.size());
  const size_t s = static_cast<size_t>(station);
  if (place_[s] < 0) {
    time_[s] = time;
    Place(size_++, station);
    SiftUp(size_ - 1);
    return;
  }
  const double old = time_[s];
  time_[s] = time;
  const size_t hole = static_cast<size_t>(place_[s]);
  // An unchanged time needs no move.
  if (time < old) {
    SiftUp(hole);
  } else if (old < time) {
    SiftDown(hole);
  }
}

void ArrivalHeap::Remove(int32_t station) {
  assert(Contains(station));
  const size_t hole = static_cast<size_t>(place_[static_cast<size_t>(station)]);
  place_[static_cast<size_t>(station)] = -1;
  const int32_t last = heap_[--size_];
  if (hole == size_) return;
  Place(hole, last);
  // The station from the end may come from another branch, so it can belong above or below the
  // hole. At most one sift moves it, and the second starts from wherever the first left it.
  SiftUp(hole);
  SiftDown(static_cast<size_t>(place_[static_cast<size_t>(last)]));
}

void ArrivalHeap::Clear() {
  // Only the first size_ entries are current; entries past them are leftovers.
  for (size_t k = 0; k < size_; ++k) place_[static_cast<size_t>(heap_[k])] = -1;
  size_ = 0;
}

void ArrivalHeap::SiftUp(size_t hole) {
  const int32_t station = heap_[hole];
  while (hole > 0) {
    const size_t parent = (hole - 1) / 2;
    if (!Before(station, heap_[parent])) break;
    Place(hole, heap_[parent]);
    hole = parent;
  }
  Place(hole, station);
}

void ArrivalHeap::SiftDown(size_t hole) {
  const int32_t station = heap_[hole];
  for (;;) {
    size_t child = 2 * hole + 1;
    if (child >= size_) break;
    if (child + 1 < size_ && Before(heap_[child + 1], heap_[child])) ++child;
    if (!Before(heap_[child], station)) break;
    Place(hole, heap_[child]);
    hole = child;
  }
  Place(hole, station);
}
