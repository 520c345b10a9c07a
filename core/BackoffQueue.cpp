#include "core/BackoffQueue.h"

BackoffQueue::BackoffQueue(VantNode* first, int32_t count)
    : first_(first),
      heap_(static_cast<size_t>(count), 0),
      size_(0),
      joined_countdown_(static_cast<size_t>(count), 0),
      joined_periods_(static_cast<size_t>(count), 0),
      countdown_(0),
      periods_(0) {}

BackoffQueue::~BackoffQueue() {}

void BackoffQueue::Fill() {
  const size_t count = heap_.size();
  countdown_ = 0;
  periods_ = 0;
  for (size_t i = 0; i < count; ++i) {
    const int32_t index = static_cast<int32_t>(i);
    // With the countdown at 0 the deadline is the backoff itself: backoffs 5, 3, 3 put station 1
    // at the root.
    heap_[i] = Key(static_cast<uint32_t>(first_[i].backoff), index);
    joined_countdown_[i] = 0;
    joined_periods_[i] = 0;
  }
  size_ = count;
  // Bottom-up heap construction: linear in the stations.
  for (size_t i = size_ / 2; i-- > 0;) SiftDown(i, heap_[i]);
}

int32_t BackoffQueue::CountDown(int32_t* senders) {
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

void BackoffQueue::Push(int32_t index) {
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

void BackoffQueue::Settle() {
  for (size_t j = 0; j < size_; ++j) {
    BringUpToDate(static_cast<int32_t>(static_cast<uint32_t>(heap_[j])));
  }
  size_ = 0;
}

// The joining counts stay unchanged, so a second call before the station rejoins would apply the
// same slots twice.
void BackoffQueue::BringUpToDate(int32_t index) {
  const size_t i = static_cast<size_t>(index);
  VantNode& node = first_[i];
  // Both differences are counts of slots played since the station joined.
  const int32_t slots = static_cast<int32_t>(countdown_ - joined_countdown_[i]);
  const int32_t periods = periods_ - joined_periods_[i];
  if (slots != 0) node.CountDown(slots);
  if (periods != 0) node.SitOutBusyPeriods(periods);
}

// Overwrites the hole's old content; the subtrees below it must already be heaps.
void BackoffQueue::SiftDown(size_t hole, uint64_t key) {
  const size_t size = size_;
  for (;;) {
    size_t child = 2 * hole + 1;
    if (child >= size) break;
    if (child + 1 < size && heap_[child + 1] < heap_[child]) ++child;
    if (key < heap_[child]) break;
    heap_[hole] = heap_[child];
    hole = child;
  }
  heap_[hole] = key;
}
