#include "core/StretchClock.h"

#include <algorithm>
#include <cmath>

#include "core/Globals.h"

namespace {
constexpr double kNoLimit = HUGE_VAL;
}

StretchClock::StretchClock(VantNetwork& network, SlotClock& clock)
    : net_(network),
      clock_(clock),
      stop_(network.stop_rule),
      tail_(network.SharedConfig() != nullptr ? network.SharedConfig()->slots_tail : 0) {}

StretchClock::~StretchClock() {}

bool StretchClock::Take(int64_t slots, int64_t event, int32_t frames_gain, int32_t attempts_gain) {
  // The stop condition is tested before every slot as in the loop: nothing
  // changes unless it holds for all of them, and the slot counter's last
  // slots are left to the loop. A frame under RTS/CTS adds the rest of its
  // exchange to the clock and the slot counter in its event slot, as the
  // receiver's Succeed does.
  VantNetwork& net = net_;
  const int64_t tail = frames_gain > 0 ? tail_ : 0;
  const bool after_event = event > 0 && event < slots;
  if (static_cast<int64_t>(net.step_count) + slots + tail > INT32_MAX - 1) return false;
  switch (stop_) {
    case StopRule::kFrames:
      // The count seen by the first slot's test (a stretch may follow one
      // whose event was its last slot), and by the tests after the event.
      if (!(net.receiver.frame_count < params.frames)) return false;
      if (after_event &&
          !(static_cast<int64_t>(net.receiver.frame_count) + frames_gain < params.frames)) {
        return false;
      }
      break;
    case StopRule::kAttempts:
      if (!(net.receiver.attempt_count < params.runs)) return false;
      if (after_event &&
          !(static_cast<int64_t>(net.receiver.attempt_count) + attempts_gain < params.runs)) {
        return false;
      }
      break;
    case StopRule::kSteps:
      if (!(static_cast<int64_t>(net.step_count) + slots - 1 + (after_event ? tail : 0) <
            params.steps)) {
        return false;
      }
      break;
    default:
      break;
  }
  const double limit = stop_ == StopRule::kTime ? params.time : kNoLimit;
  double t = net.sim_time;
  if (event > 0 && tail > 0) {
    // The event slot is tested like any other; the tail comes before its
    // own addition of `slot`.
    const int32_t before = static_cast<int32_t>(event - 1);
    if (clock_.Add(t, before, limit) != before || !(t < limit)) return false;
    t += tail_ * params.slot;
    t += clock_.slot();
    const int32_t after = static_cast<int32_t>(slots - event);
    if (clock_.Add(t, after, limit) != after) return false;
  } else {
    // Without a tail every slot is one tested addition of `slot`.
    const int32_t all = static_cast<int32_t>(slots);
    if (clock_.Add(t, all, limit) != all) return false;
  }
  net.sim_time = t;
  net.step_count += static_cast<int32_t>(slots + tail);
  return true;
}

int32_t StretchClock::TakeQuiet(int64_t slots) {
  // Only step_count and sim_time move in these slots, so a frames or
  // attempts limit holds for all of them once it holds for the first, a
  // steps limit allows steps - step_count of them, and a time limit is
  // tested between the additions of `slot`.
  VantNetwork& net = net_;
  int32_t quiet = static_cast<int32_t>(std::min<int64_t>(slots, INT32_MAX - 1 - net.step_count));
  if (quiet <= 0) return 0;
  double limit = kNoLimit;
  switch (stop_) {
    case StopRule::kTime:
      limit = params.time;
      break;
    case StopRule::kSteps:
      quiet = std::min(quiet, params.steps - net.step_count);
      if (quiet <= 0) return 0;
      break;
    case StopRule::kFrames:
    case StopRule::kAttempts:
      if (!net.Continues()) return 0;
      break;
  }
  const int32_t taken = clock_.Add(net.sim_time, quiet, limit);
  net.step_count += taken;
  return taken;
}
