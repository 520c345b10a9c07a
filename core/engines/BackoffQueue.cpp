/*
 * Loads stations into the shared countdown and writes their waiting time back when the queue is
 * settled. Stations in the queue hold stale backoffs, so Settle must run before other code reads
 * them.
 */
#include "core/engines/BackoffQueue.h"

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
  // Starting from zero makes each deadline here equal to the station's backoff.
  countdown_ = 0;
  periods_ = 0;
  for (size_t i = 0; i < count; ++i) {
    const int32_t index = static_cast<int32_t>(i);
    heap_[i] = Key(static_cast<uint32_t>(first_[i].backoff), index);
    joined_countdown_[i] = 0;
    joined_periods_[i] = 0;
  }
  size_ = count;
  // Bottom-up heap construction: linear in the stations.
  for (size_t i = size_ / 2; i-- > 0;) SiftDown(i, heap_[i]);
}

void BackoffQueue::FillCounting() {
  const size_t count = heap_.size();
  countdown_ = 0;
  periods_ = 0;
  size_ = 0;
  for (size_t i = 0; i < count; ++i) {
    // Stations left out keep old joining counts, which Push overwrites when they enter.
    if (!first_[i].CountsDown()) continue;
    heap_[size_++] = Key(static_cast<uint32_t>(first_[i].backoff), static_cast<int32_t>(i));
    joined_countdown_[i] = 0;
    joined_periods_[i] = 0;
  }
  for (size_t i = size_ / 2; i-- > 0;) SiftDown(i, heap_[i]);
}

void BackoffQueue::Settle() {
  for (size_t j = 0; j < size_; ++j) {
    // The low 32 bits of a key are the station's index.
    BringUpToDate(static_cast<int32_t>(static_cast<uint32_t>(heap_[j])));
  }
  size_ = 0;
}

void BackoffQueue::BringUpToDate(int32_t index) {
  const size_t i = static_cast<size_t>(index);
  VantNode& node = first_[i];
  // Both differences are counts of slots played since the station joined.
  const int32_t slots = static_cast<int32_t>(countdown_ - joined_countdown_[i]);
  const int32_t periods = periods_ - joined_periods_[i];
  if (slots != 0) node.CountDown(slots);
  if (periods != 0) node.SitOutBusyPeriods(periods);
}

// The key comes as an argument and whatever stands at the hole is overwritten, so a caller can
// refill the root with the key taken from the end.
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
