#include "core/engines/PowerSums.h"

#include "core/medium/Globals.h"

PowerSums::PowerSums(const VantNetwork& network) : net_(network), threshold_(params.rssi_thr_uw) {
  if (network.IsFading()) return;
  // A term of 0.0 leaves a sum as it is, wherever it falls in the order,
  // and the terms after it are added or not as before: only the stations
  // that receive some power from s can sense a change when s starts or
  // stops. The one place that reads the power table's structure.
  const int32_t count = static_cast<int32_t>(network.nodes.size());
  start_.assign(static_cast<size_t>(count) + 1, 0);
  for (int32_t s = 0; s < count; ++s) {
    for (int32_t c = 0; c < count; ++c) {
      if (network.Rssi(c, s) != 0.0) hearers_.push_back(c);
    }
    start_[static_cast<size_t>(s) + 1] = static_cast<int32_t>(hearers_.size());
  }
}

PowerSums::~PowerSums() {}
