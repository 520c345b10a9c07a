#include "core/medium/SlotClock.h"

#include <cmath>
#include <limits>

// Why a run of additions may be taken at once.
//
// Let [B, 2B) be a binade of positive normal doubles and u = 2B * 2^-53 its
// ulp: its doubles are exactly the multiples of u in it, and 2B is a double
// too. Write slot = units * u. When units is not a half-integer it has a
// unique nearest integer n, and step = n * u satisfies |slot - step| < u/2.
// For a double v of the binade, the exact sum v + slot lies within u/2 of
// v + step, closer to it than to any other multiple of u; so if v + step
// is at most 2B - u, the sum lies below 2B, where the doubles are those
// multiples, and the rounded sum is exactly v + step. By induction, from a
// start t of the binade, additions j = 1 .. r give exactly t + j * step as
// long as t + r * step <= 2B - u (`last_`), and that product and sum are
// exact in double arithmetic (multiples of u below 2B). A tie (units a
// half-integer) is broken by the parity of v and is never taken in runs.
//
// Every estimate below (the room left in the binade, the additions until
// the limit) comes from a rounded product with 1 / step and may be off by
// one; each is then settled by exact comparisons. The comparison of
// t + j * step with `last_` for any j past the room is still right: the
// exact value is then at least 2B, and rounding is monotone. The limit is
// only compared with values t + j * step of the room, which are exact.
//
// The binade's range, step and reciprocal are computed once per binade
// (Enter); a call inside the remembered binade costs two multiplications
// and a few exact comparisons.

SlotClock::SlotClock(double slot)
    : slot_(slot),
      bottom_(HUGE_VAL),
      top_(-HUGE_VAL),
      last_(0.0),
      step_(0.0),
      inverse_(0.0),
      usable_(false) {}

void SlotClock::Enter(double t) {
  usable_ = false;
  if (!(t > 0.0)) {
    // Zero and negative times: added one by one until they turn positive.
    bottom_ = -HUGE_VAL;
    top_ = std::numeric_limits<double>::denorm_min();
    return;
  }
  int exponent = 0;
  std::frexp(t, &exponent);  // t lies in [2^(exponent-1), 2^exponent)
  bottom_ = std::ldexp(1.0, exponent - 1);
  top_ = std::ldexp(1.0, exponent);  // +inf for the last binade
  // Runs only where the ulp is a normal number and 2B is finite.
  if (exponent - 53 < -1021 || exponent > 1023) return;
  const double ulp = std::ldexp(1.0, exponent - 53);
  // Exact when the quotient is normal (ulp is a power of two); the bounds
  // also keep the step positive and below B, and reject an infinite or NaN
  // quotient.
  const double units = slot_ / ulp;
  if (!(units > 0.5 && units < 0x1p52)) return;
  const double whole = std::floor(units);
  const double fraction = units - whole;  // exact
  if (fraction == 0.5) return;            // a tie
  step_ = (fraction < 0.5 ? whole : whole + 1.0) * ulp;
  last_ = top_ - ulp;
  inverse_ = 1.0 / step_;
  usable_ = true;
}

int32_t SlotClock::AddRuns(double& time, int32_t count, double limit) {
  int32_t done = 0;
  double t = time;
  while (done < count && t < limit) {
    if (count - done < kShortest) {
      do {
        t += slot_;
        ++done;
      } while (done < count && t < limit);
      break;
    }
    if (!(t >= bottom_ && t < top_)) Enter(t);
    if (usable_) {
      // The room: additions keeping t + j * step <= last_ (the estimate is
      // at most one too high; one too low only leaves a run of one to the
      // next turn).
      const int64_t left = count - done;
      const double room = (last_ - t) * inverse_;  // last_ - t is exact
      int64_t run = room < static_cast<double>(left) ? static_cast<int64_t>(room) : left;
      while (run > 0 && t + static_cast<double>(run) * step_ > last_) --run;
      // The limit is tested before every addition: stop after the first
      // addition whose value t + j * step (exact for j <= run) reaches it.
      // A limit at or above top_ cannot stop a run, whose values before
      // each addition stay at most at last_.
      if (limit < top_) {
        const double guess = (limit - t) * inverse_;
        int64_t j = guess < static_cast<double>(run) ? static_cast<int64_t>(guess) + 1 : run;
        while (j > 1 && t + static_cast<double>(j - 1) * step_ >= limit) --j;
        while (j < run && t + static_cast<double>(j) * step_ < limit) ++j;
        run = j;
      }
      if (run > 0) {
        t += static_cast<double>(run) * step_;
        done += static_cast<int32_t>(run);
        continue;
      }
    }
    t += slot_;
    ++done;
  }
  time = t;
  return done;
}
