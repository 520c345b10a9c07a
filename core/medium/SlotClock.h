#ifndef VANT_CORE_MEDIUM_SLOTCLOCK_H_
#define VANT_CORE_MEDIUM_SLOTCLOCK_H_

#include <cstdint>

// The simulated clock's bulk addition: adds one fixed slot length to a time
// many times over, bit for bit as the plain loop
//
//   while (done < count && time < limit) { time += slot; ++done; }
//
// but taking runs of additions at once where each is proven to add the same
// rounded step (see SlotClock.cpp). Only the slot length is fixed; the time
// is the caller's. The clock remembers the last binade of times it worked
// in, with the step there, so that calls that stay in one binade (nearly
// all of them: a binade of simulated time holds millions of slots) cost a
// few multiplications and no library calls. Any time may be given to any
// call; a time outside the remembered binade only costs a new look-up.
class SlotClock {
 public:
  explicit SlotClock(double slot);

  // Adds the slot length to `time` `count` times, testing before every
  // addition that `time` is below `limit` and stopping when it is not;
  // returns the additions made. The result is bit for bit that of the plain
  // loop above. Short counts are added one by one here, inline in the
  // caller; longer ones go to the run path.
  int32_t Add(double& time, int32_t count, double limit) {
    if (count >= kShortest) return AddRuns(time, count, limit);
    int32_t done = 0;
    double t = time;
    while (done < count && t < limit) {
      t += slot_;
      ++done;
    }
    time = t;
    return done;
  }

  double slot() const { return slot_; }

 private:
  // Below this many additions left, adding one by one is cheaper than a run.
  // Measured with callgrind on a saturated run, where most calls ask for a
  // few additions and the rest for hundreds: 8 and 16 cost the same within
  // 0.1% (4 and 32 more), and 8 keeps the chain of dependent additions short.
  static constexpr int32_t kShortest = 8;

  // Add for counts of at least kShortest.
  int32_t AddRuns(double& time, int32_t count, double limit);
  // Fills the cache for the binade of `t`: its range, and whether and with
  // which step runs may be taken there.
  void Enter(double t);

  double slot_;
  // The remembered binade [bottom_, top_) (empty before the first call).
  // When `usable_`, every double in it is a multiple of its ulp, `last_` =
  // top_ - ulp is its greatest element, adding `slot_` to any element whose
  // exact sum stays below top_ adds exactly `step_` (a positive multiple of
  // the ulp), and `inverse_` is 1 / step_ rounded, used for estimates only.
  double bottom_;
  double top_;
  double last_;
  double step_;
  double inverse_;
  bool usable_;
};

#endif  // VANT_CORE_MEDIUM_SLOTCLOCK_H_
