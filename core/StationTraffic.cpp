#include "core/StationTraffic.h"

#include <algorithm>
#include <cmath>

#include "core/Globals.h"

void StationTraffic::TakeArrivals(double now, int32_t passed) {
  // A frame that finds the queue empty is at its head at once: its
  // service begins in the first slot in which it can be sent, this one.
  if (!queue->TakeArrivals(now)) return;
  int32_t start = Now();
  if (passed != 0) {
    // Unless it arrived during the rest of an exchange, the `passed` slots
    // that the clock passed in one step before this one: then it has been
    // at the head since the slot after the one it arrived in, as it would
    // have been on a medium played slot by slot.
    const double waited = std::floor((now - queue->HeadArrival()) / params.slot);
    if (waited >= 1.0) start -= static_cast<int32_t>(std::min<double>(waited, passed));
  }
  service_start = start;
}

void StationTraffic::Deliver(int32_t slot, int32_t tail) {
  int64_t end = slot;
  if (queue != nullptr) {
    // The success is decided at the CTS, before the rest is on the clock:
    // the frame ends with the rest, and the frames that arrive during it
    // find it still queued (FrameQueue::Deliver takes them first).
    queue->Deliver(params.slot, tail * params.slot);
    end += tail;
  }
  if (log_ != nullptr) log_->Delivered(service_start, end);
  service_start = static_cast<int32_t>(std::min<int64_t>(end + 1, INT32_MAX));
}

void StationTraffic::Drop(int32_t slot) {
  if (queue != nullptr) queue->Discard(params.slot);
  service_start = slot + 1;
}
