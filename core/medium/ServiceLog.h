#ifndef VANT_CORE_MEDIUM_SERVICELOG_H_
#define VANT_CORE_MEDIUM_SERVICELOG_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

// The MAC service times of the delivered frames of a run, in whole slots. A
// frame's service starts in the slot after its station's previous frame
// ended (delivered or dropped at the retry limit), or in the run's first
// slot, and ends in the slot whose sensing decides its success; both slots
// count (a no-ACK frame that the run ended before its station decided
// ends in the slot after the last, VantNode::FinishRun). Slots are
// numbered as the report's `steps` counts them. The rest
// of an RTS/CTS exchange, which the receiver adds to the slot counter after
// the decision, falls into a saturated station's next frame, and ends the
// frame of a station with a source (which may have no next frame). Every
// slot of a saturated station's run thus belongs to exactly one of its
// frames, and no slot of a station's run to more than one.
//
// Stations report their deliveries (VantNode::Succeed); the log keeps a
// histogram of the service times when it is enabled, and nothing otherwise.
// The histogram is exact at every length: short times in an array, long
// ones (rare) in a map.
class ServiceLog {
 public:
  // `slot_counter` is the network's slot counter, read as "now".
  explicit ServiceLog(const int32_t* slot_counter);
  virtual ~ServiceLog();

  // Keeps the histogram from now on (the report asks for it); with
  // `stations`, also each of that many stations' sum of service times and
  // count of frames (the report's rows per class).
  void Enable(int32_t stations = 0);
  // Forgets every time logged so far (the end of a warm-up).
  void Clear();
  bool enabled() const { return enabled_; }

  // The index of the slot being played.
  int32_t Now() const { return *slot_counter_; }

  // A frame whose service began in slot `start` ended in slot `end`, a
  // frame of station `station` for the sums per station.
  void Delivered(int32_t start, int64_t end) { Add(end - start + 1); }
  void Delivered(int32_t station, int32_t start, int64_t end) {
    if (!enabled_) return;
    Add(end - start + 1);
    if (static_cast<size_t>(station) < station_slots_.size()) {
      station_slots_[static_cast<size_t>(station)] += end - start + 1;
      station_frames_[static_cast<size_t>(station)]++;
    }
  }
  // Station `station`'s sum of service times (slots) and frames, 0 unless
  // Enable kept them.
  int64_t StationSlots(int32_t station) const {
    return static_cast<size_t>(station) < station_slots_.size()
               ? station_slots_[static_cast<size_t>(station)]
               : 0;
  }
  int64_t StationFrames(int32_t station) const {
    return static_cast<size_t>(station) < station_frames_.size()
               ? station_frames_[static_cast<size_t>(station)]
               : 0;
  }
  // One more time of `slots` slots. The same histogram serves the sojourn
  // times of traffic below saturation (core/medium/FrameQueue.h), in whole slots.
  void Add(int64_t slots) {
    if (!enabled_) return;
    if (slots < kDense) {
      // The dense part grows to the longest time seen, within the capacity
      // Enable reserved.
      const size_t k = static_cast<size_t>(slots);
      if (k >= dense_.size()) dense_.resize(k + 1);
      if (dense_[k]++ == 0) occupied_[k / 64] |= uint64_t{1} << (k % 64);
    } else {
      sparse_[slots]++;
    }
    frames_++;
  }

  int64_t frames() const { return frames_; }
  // Mean and population standard deviation of the service time in slots
  // (NaN without frames).
  double MeanSlots() const;
  double StdSlots() const;
  // The smallest service time t (slots) such that at least a share `q` of
  // the frames took t slots or fewer (0 < q <= 1); -1 without frames.
  int64_t Quantile(double q) const;
  // Calls visit(slots, count) for every service time that occurred, in
  // increasing order.
  template <typename Visit>
  void ForEach(Visit visit) const {
    Walk([&visit](int64_t slots, int64_t count) {
      visit(slots, count);
      return false;
    });
  }

 private:
  // As ForEach, until visit returns true. The dense part's occupied bins
  // are found by their bits: a short run's frames are a few, spread over
  // some thousand bins.
  template <typename Visit>
  void Walk(Visit visit) const {
    const size_t words = (dense_.size() + 63) / 64;
    for (size_t w = 0; w < words; ++w) {
      for (uint64_t bits = occupied_[w]; bits != 0; bits &= bits - 1) {
        const size_t k = w * 64 + static_cast<size_t>(__builtin_ctzll(bits));
        if (visit(static_cast<int64_t>(k), dense_[k])) return;
      }
    }
    for (const auto& entry : sparse_) {
      if (visit(entry.first, entry.second)) return;
    }
  }

  static constexpr int64_t kDense = 1 << 16;

  const int32_t* slot_counter_;
  bool enabled_;
  int64_t frames_;
  std::vector<int64_t> dense_;
  // Bit k % 64 of word k / 64: bin k of the dense part is not 0.
  std::vector<uint64_t> occupied_;
  std::map<int64_t, int64_t> sparse_;
  // Per station, when Enable was asked for them (empty otherwise).
  std::vector<int64_t> station_slots_;
  std::vector<int64_t> station_frames_;
};

#endif  // VANT_CORE_MEDIUM_SERVICELOG_H_
