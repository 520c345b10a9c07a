#ifndef VANT_CORE_ENGINES_BACKOFFQUEUE_H_
#define VANT_CORE_ENGINES_BACKOFFQUEUE_H_

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/medium/VantNode.h"

// The stations that count their backoff down on a channel every station
// hears, a part of the contention cycles (docs/fast-forward.md). There all
// of them count the same idle slots and sit out the same busy periods, so a
// station's backoff ends at a fixed point of a countdown that they share:
// its deadline, the countdown's value when it joined plus its backoff. The
// queue keeps the deadlines in a binary heap keyed by (deadline, index),
// so the stations whose backoff ends first come out together and in index
// order, the order in which the slot loop would step them. A station that
// waits is not touched: how many countdown slots and busy periods it has
// been through since it joined follows from the shared counts, and it is
// brought up to date (VantNode::CountDown, VantNode::SitOutBusyPeriods)
// when it leaves, to transmit or in Settle. A contention cycle thus costs
// the stations that transmit, not every station.
//
// The storage is allocated once, at construction; nothing else allocates.
class BackoffQueue {
 public:
  // Room for `count` stations from `first` on (none when count is 0; the
  // engine that needs no queue asks for none). Both outlive the object.
  BackoffQueue(VantNode* first, int32_t count);
  virtual ~BackoffQueue();

  // Takes every station in. REQUIRES: the queue is empty; every station is
  // in the backoff pattern (backoff >= 1) and is about to sense an idle
  // slot.
  void Fill();
  // Takes in the stations that count their backoff down (CountsDown),
  // leaving out the others (the loaded cycles' idle stations). REQUIRES:
  // the queue is empty; those stations are about to sense an idle slot.
  void FillCounting();
  bool Empty() const { return size_ == 0; }
  // The idle slots until the next transmission begins: the smallest
  // backoff. REQUIRES: the queue is not empty.
  int32_t NextTransmission() const {
    return static_cast<int32_t>(static_cast<uint32_t>(heap_.front() >> 32) - countdown_);
  }
  // Counts NextTransmission() idle slots down: the stations whose backoff
  // ends leave the queue and begin to transmit
  // (VantNode::CountDownToTransmission), their indices written to `senders`
  // in index order; returns how many.
  int32_t CountDown(int32_t* senders);
  // `slots` idle slots counted down by every station in the queue, none
  // of whose backoff ends. REQUIRES: slots < NextTransmission() (any
  // count when empty).
  void Advance(int32_t slots) {
    assert(size_ == 0 || slots < NextTransmission());
    countdown_ += static_cast<uint32_t>(slots);
  }
  // Counts NextTransmission() idle slots down, as CountDown, but leaves the
  // stations whose backoff ends there to the caller, as they stood when
  // they joined and the busy periods they sat out since (the countdown is
  // theirs to finish: VantNode::CountDownToEnd); their indices go to
  // `ended` in index order, and their number is returned.
  inline int32_t PopEnded(int32_t* ended);
  // Every station in the queue sits out one busy period.
  void SitOutBusyPeriod() { ++periods_; }
  // Station `index`, out of the queue, has drawn a backoff of at least 1
  // and is about to count it down with the others.
  void Push(int32_t index);
  // Brings every station in the queue up to date and empties it: for a
  // stop, the report or the slot loop.
  void Settle();

 private:
  static uint64_t Key(uint32_t deadline, int32_t index) {
    return (static_cast<uint64_t>(deadline) << 32) | static_cast<uint32_t>(index);
  }
  // Station `index` as the shared counts say it is now.
  void BringUpToDate(int32_t index);
  void SiftDown(size_t hole, uint64_t key);

  VantNode* first_;
  // (deadline << 32) | index, a min-heap. A deadline fits 32 bits and is
  // below 2^32 - 1: the countdown and a backoff are each below 2^31.
  std::vector<uint64_t> heap_;
  size_t size_;
  // Per station: the countdown and the busy periods when it joined.
  std::vector<uint32_t> joined_countdown_;
  std::vector<int32_t> joined_periods_;
  // Idle countdown slots and busy periods since Fill.
  uint32_t countdown_;
  int32_t periods_;
};

// CountDown and Push run once or twice per contention cycle; inline, they
// cost a cycle of one or two stations no more than the pass they replace.

inline int32_t BackoffQueue::CountDown(int32_t* senders) {
  uint64_t key = heap_[0];
  const uint64_t deadline = key >> 32;
  int32_t sending = 0;
  // The keys order equal deadlines by index: the transmitters come out in
  // index order.
  do {
    const int32_t index = static_cast<int32_t>(static_cast<uint32_t>(key));
    const uint64_t last = heap_[--size_];
    if (size_ > 0) SiftDown(0, last);
    // Counting k < backoff slots down and then the rest of the backoff to
    // the transmission is the same as counting the whole backoff down: the
    // countdown since the station joined needs no move of its own.
    VantNode& node = first_[index];
    const int32_t periods = periods_ - joined_periods_[static_cast<size_t>(index)];
    if (periods != 0) node.SitOutBusyPeriods(periods);
    node.CountDownToTransmission();
    senders[sending++] = index;
    // No deadline is 2^32 - 1 (see heap_), so an empty queue ends the loop.
    key = size_ > 0 ? heap_[0] : ~uint64_t{0};
  } while ((key >> 32) == deadline);
  countdown_ = static_cast<uint32_t>(deadline);
  return sending;
}

inline int32_t BackoffQueue::PopEnded(int32_t* ended) {
  uint64_t key = heap_[0];
  const uint64_t deadline = key >> 32;
  int32_t count = 0;
  do {
    const int32_t index = static_cast<int32_t>(static_cast<uint32_t>(key));
    const uint64_t last = heap_[--size_];
    if (size_ > 0) SiftDown(0, last);
    const int32_t periods = periods_ - joined_periods_[static_cast<size_t>(index)];
    if (periods != 0) first_[index].SitOutBusyPeriods(periods);
    ended[count++] = index;
    key = size_ > 0 ? heap_[0] : ~uint64_t{0};
  } while ((key >> 32) == deadline);
  countdown_ = static_cast<uint32_t>(deadline);
  return count;
}

inline void BackoffQueue::Push(int32_t index) {
  const size_t i = static_cast<size_t>(index);
  joined_countdown_[i] = countdown_;
  joined_periods_[i] = periods_;
  const uint64_t key = Key(countdown_ + static_cast<uint32_t>(first_[i].backoff), index);
  size_t hole = size_++;
  while (hole > 0) {
    const size_t parent = (hole - 1) / 2;
    if (heap_[parent] < key) break;
    heap_[hole] = heap_[parent];
    hole = parent;
  }
  heap_[hole] = key;
}

#endif  // VANT_CORE_ENGINES_BACKOFFQUEUE_H_
