#ifndef VANT_CORE_ENGINES_ARRIVALHEAP_H_
#define VANT_CORE_ENGINES_ARRIVALHEAP_H_

#include <cstddef>
#include <cstdint>
#include <vector>

// The next arrival of every station with a load, for the engines that wake
// a station when its next frame comes rather than look at every queue
// (docs/fast-forward.md). A station's next arrival is its source's own draw
// and moves only when the station takes arrivals (FrameQueue::NextArrival),
// so the engine that took them tells the heap the new time (Set); between
// two such calls the heap's time for a station may be early (an RTS/CTS
// delivery takes its own station's arrivals inside the queue), never late,
// so a station popped at an early time is asked again and set anew.
//
// A binary min-heap keyed by (time, station), so that equal times come out
// in station order, with each station's place in the heap kept so that a
// time can move either way in O(log n). The storage is allocated once, at
// construction; nothing else allocates.
class ArrivalHeap {
 public:
  // Room for the stations 0 .. `stations` - 1; none is in the heap.
  explicit ArrivalHeap(int32_t stations);
  virtual ~ArrivalHeap();

  bool Empty() const { return size_ == 0; }
  // The station with the earliest time (the lowest index among equal
  // times) and that time. REQUIRES: !Empty().
  int32_t NextStation() const { return heap_[0]; }
  double NextTime() const { return time_[static_cast<size_t>(heap_[0])]; }
  // The earliest time, or +infinity when the heap is empty.
  double EarliestTime() const;
  bool Contains(int32_t station) const { return place_[static_cast<size_t>(station)] >= 0; }
  // Puts `station` in the heap at `time`, or moves it there.
  void Set(int32_t station, double time);
  // Takes `station` out of the heap. REQUIRES: Contains(station).
  void Remove(int32_t station);
  // Empties the heap.
  void Clear();

 private:
  bool Before(int32_t a, int32_t b) const {
    const double ta = time_[static_cast<size_t>(a)];
    const double tb = time_[static_cast<size_t>(b)];
    return ta < tb || (ta == tb && a < b);
  }
  void SiftUp(size_t hole);
  void SiftDown(size_t hole);
  void Place(size_t hole, int32_t station) {
    heap_[hole] = station;
    place_[static_cast<size_t>(station)] = static_cast<int32_t>(hole);
  }

  std::vector<int32_t> heap_;   // stations, a min-heap by (time, station)
  std::vector<int32_t> place_;  // per station: its index in heap_, or -1
  std::vector<double> time_;    // per station: its time in the heap
  size_t size_;
};

#endif  // VANT_CORE_ENGINES_ARRIVALHEAP_H_
