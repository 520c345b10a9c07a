#ifndef VANT_CORE_ENGINES_EVENTARRIVALS_H_
#define VANT_CORE_ENGINES_EVENTARRIVALS_H_

#include <cassert>
#include <cstdint>

#include "core/engines/ArrivalHeap.h"
#include "core/medium/SlotClock.h"
#include "core/medium/VantNetwork.h"

// The arrivals of the stations with a load, as the event engine
// (core/engines/EventEngine.h) takes them: exactly in the reference's slot
// where the take is seen, lazily where it is not (docs/fast-forward.md,
// "Arrivals in the event engine").
//
// A frame that arrives at an empty queue begins its service in the slot
// that takes it (StationTraffic::TakeArrivals), and an idle station with an
// empty queue decides in that slot: so every station whose queue is empty,
// in whatever state, waits in an ArrivalHeap keyed by its next arrival,
// and is taken from it at the start of the first slot that begins after
// that arrival, before any station of the slot is stepped (TakeDue). A
// queue that holds a frame changes nothing but itself by taking more: its
// station reads it only when the frame at the head leaves (a delivery or a
// drop, both decided in a slot in which the engine steps the station), so
// its arrivals are taken just before each of its steps (CatchUp), with the
// same `now` as that slot's start, which takes the same frames in the same
// order, with the same losses, as the slots before would have. The end of
// the run and of a warm-up take every queue's last arrivals themselves
// (VantNetwork::EndRun, EndWarmUp).
//
// Each station's place follows its queue: after a step that empties it
// the station enters the heap, and a take that fills it leaves (Follow).
// Between two of its takes a station's next arrival does not move, so the
// heap's times are the queues' own. It reads the clock's time and writes
// of a station only its queue and its service start, through
// VantNode::TakeArrivals.
class EventArrivals {
 public:
  // Every station whose queue is empty enters the heap (its arrivals
  // before the clock's time, if any, are taken by the first slot played).
  explicit EventArrivals(VantNetwork& network);
  virtual ~EventArrivals();

  // Whether any station has a load.
  bool Any() const { return any_; }
  // At the start of the slot being played: every station whose queue is
  // empty and whose next arrival comes before the slot's start takes its
  // arrivals, as the slot's start takes them, and leaves the heap; those
  // that wait idle for a frame (VantNode::WaitsForArrival) are passed to
  // `wake(station)`, in no particular order. Returns whether any was.
  template <typename Wake>
  bool TakeDue(Wake wake);
  // Before a step of `station` in the slot being played: the arrivals its
  // queue, not empty, has not taken yet.
  void CatchUp(int32_t station) {
    VantNode& node = first_[station];
    if (node.queue != nullptr && node.queue->NextArrival() < clock_.time()) {
      node.TakeArrivals(clock_.time(), clock_.PassedAtOnce());
    }
  }
  // After a step of `station`: into the heap when its queue is empty, out
  // of it otherwise.
  void Follow(int32_t station);
  // Of the next `slots` slots from the clock's time on, how many begin at
  // or before the earliest arrival of an empty queue: slots that take
  // nothing that anybody reads, counted with the clock's own additions.
  int32_t FreeSlots(int32_t slots);

 private:
  VantNode* first_;
  const RunClock& clock_;
  ArrivalHeap heap_;
  SlotClock adder_;
  bool any_;
};

template <typename Wake>
bool EventArrivals::TakeDue(Wake wake) {
  const double now = clock_.time();
  bool woke = false;
  while (!heap_.Empty() && heap_.NextTime() < now) {
    const int32_t i = heap_.NextStation();
    VantNode& node = first_[i];
    node.TakeArrivals(now, clock_.PassedAtOnce());
    assert(!node.queue->Empty());  // an arrival before `now` was taken
    heap_.Remove(i);
    if (node.WaitsForArrival()) {
      wake(i);
      woke = true;
    }
  }
  return woke;
}

#endif  // VANT_CORE_ENGINES_EVENTARRIVALS_H_
