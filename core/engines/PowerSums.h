#ifndef VANT_CORE_ENGINES_POWERSUMS_H_
#define VANT_CORE_ENGINES_POWERSUMS_H_

#include <cstdint>
#include <vector>

#include "core/medium/VantNetwork.h"

// How the event engine (core/engines/EventEngine.h) forms what a station
// senses, as the network's accounting forms it (VantNetwork::UpdateNetwork),
// and which stations can sense a change when one starts or stops under a
// topology. It reads the network's power table and threshold and writes
// nothing of the network; the engine keeps the sums and the transmitters.
class PowerSums {
 public:
  // Under a topology, the lists of who receives power from whom are built
  // here, once (the table of a topology never changes); under fading they
  // stay empty. The network outlives the object.
  explicit PowerSums(const VantNetwork& network);
  virtual ~PowerSums();

  // The power station c senses of the transmitters tx[from .. to), added
  // to `sum` as the network adds them: each term only while the sum is
  // below the threshold; once it is not, no later term is added. Inline:
  // the engine forms every sum again at each new transmitter set under
  // fading.
  double Add(int32_t c, const int32_t* tx, int32_t from, int32_t to, double sum) const {
    for (int32_t k = from; k < to; ++k) {
      if (!(sum < threshold_)) break;
      sum += net_.Rssi(c, tx[k]);
    }
    return sum;
  }
  // Under a topology, the stations that receive power from `s`:
  // hearers_[Begin(s) .. End(s)) through Hearer. Only their sums can change
  // when `s` starts or stops.
  int32_t Begin(int32_t s) const { return start_[static_cast<size_t>(s)]; }
  int32_t End(int32_t s) const { return start_[static_cast<size_t>(s) + 1]; }
  int32_t Hearer(int32_t h) const { return hearers_[static_cast<size_t>(h)]; }

 private:
  const VantNetwork& net_;
  double threshold_;
  std::vector<int32_t> start_;
  std::vector<int32_t> hearers_;
};

#endif  // VANT_CORE_ENGINES_POWERSUMS_H_
