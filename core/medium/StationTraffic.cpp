#include "core/medium/StationTraffic.h"

#include <algorithm>
#include <cmath>

#include "core/medium/Globals.h"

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

void StationTraffic::FinishNoAckFrame(int32_t slot) {
  if (queue != nullptr) {
    queue->TakeArrivals(queue->Now());
    queue->Deliver(params.slot, 0.0);
  }
  if (log_ != nullptr && unmeasured == 0) log_->Delivered(station_, service_start, slot);
}
