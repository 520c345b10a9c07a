#include "core/engines/LoadedCycles.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>

#include "core/engines/StationMoves.h"
#include "core/medium/Globals.h"

namespace {

constexpr int64_t kNever = std::numeric_limits<int64_t>::min() / 4;

// The timing every station shares (the first one's; an unused object,
// whose network may have none, keeps zeros).
const StationConfig& SharedTiming(const VantNetwork& network, bool used) {
  static const StationConfig kUnused{};
  return used && !network.nodes.empty() ? network.nodes.front().config() : kUnused;
}

size_t Room(const VantNetwork& network, bool used) { return used ? network.nodes.size() : 0; }

}  // namespace

LoadedCycles::LoadedCycles(VantNetwork& network, int32_t* senders, ArrivalHeap* arrivals, bool used)
    : net_(network),
      senders_(senders),
      arrivals_(arrivals),
      queue_(network.nodes.data(), static_cast<int32_t>(Room(network, used))),
      clock_(params.slot),
      threshold_(params.rssi_thr_uw),
      L_(SharedTiming(network, used).L),
      answer_(SharedTiming(network, used).slots_response),
      difs_(SharedTiming(network, used).slots_difs),
      tail_(SharedTiming(network, used).slots_tail),
      role_(Room(network, used), kCounting),
      since_(Room(network, used), 0),
      waiting_(Room(network, used), 0),
      waiting_count_(0),
      woken_(Room(network, used), 0),
      ended_(Room(network, used), 0),
      starters_(Room(network, used), 0),
      pushed_(Room(network, used), 0),
      played_(0),
      busy_from_(kNever),
      busy_to_(kNever),
      busy_before_(kNever),
      event_(0),
      success_(false),
      frames0_(0),
      attempts0_(0) {}

LoadedCycles::~LoadedCycles() {}

bool LoadedCycles::CanStart() const {
  for (const VantNode& node : net_.nodes) {
    if (!node.CountsDown() && !node.IsAsleep()) return false;
  }
  return true;
}

void LoadedCycles::Run() {
  VantNode* const first = net_.nodes.data();
  const int32_t count = static_cast<int32_t>(net_.nodes.size());
  // The last slot played is slot -1, idle; the sleepers judged the slots
  // before it.
  played_ = 0;
  busy_from_ = busy_to_ = busy_before_ = kNever;
  waiting_count_ = 0;
  queue_.FillCounting();
  for (int32_t i = 0; i < count; ++i) {
    VantNode& node = first[i];
    if (node.CountsDown()) {
      role_[static_cast<size_t>(i)] = kCounting;
    } else {
      role_[static_cast<size_t>(i)] = kAsleep;
      since_[static_cast<size_t>(i)] = -1;
    }
    // A queue with frames takes its arrivals at its next queue event.
    if (node.queue != nullptr && node.HasFrame()) arrivals_->Remove(i);
  }
  bool counting = true;
  for (;;) {
    if (counting && !CountDown()) break;
    if (!FinishBusyPeriod()) break;
    counting = net_.receiver.transmitters == 0;
  }
  Settle();
}

void LoadedCycles::Settle() {
  queue_.Settle();
  VantNode* const first = net_.nodes.data();
  const int32_t count = static_cast<int32_t>(net_.nodes.size());
  // Up to the end of the last slot played, which they judge in the next.
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t role = role_[static_cast<size_t>(i)];
    if (role == kAsleep || role == kWaiting) CatchUp(i, played_ - 1);
    VantNode& node = first[i];
    if (node.queue != nullptr && node.HasFrame()) arrivals_->Set(i, node.queue->NextArrival());
  }
}

void LoadedCycles::CatchUp(int32_t i, int64_t slot) {
  // The slots since..slot-1 judged: a busy one among them restarts the
  // DIFS, the idle ones after the last busy one count it down.
  int64_t& since = since_[static_cast<size_t>(i)];
  if (slot <= since) return;
  const int64_t last = slot - 1;
  const int64_t last_busy = last >= busy_from_ ? std::min(last, busy_to_) : busy_before_;
  const bool busy = last_busy >= since;
  const int64_t idle = busy ? last - last_busy : slot - since;
  net_.nodes[static_cast<size_t>(i)].CatchUpIdle(
      busy, static_cast<int32_t>(std::min<int64_t>(idle, INT32_MAX)));
  since = slot;
}

void LoadedCycles::PlayIdleSlot(int32_t i, int64_t slot) {
  CatchUp(i, slot - 1);
  VantNode& node = net_.nodes[static_cast<size_t>(i)];
  const bool busy = SlotBusy(slot - 1);
  node.rssi = busy ? threshold_ : 0.0;
  node.transmitters = 0;
  node.StateAdvance();  // sensing, judging slot - 1
  node.StateAdvance();  // activity
  since_[static_cast<size_t>(i)] = slot;
}

int32_t LoadedCycles::TakeDue() {
  VantNode* const first = net_.nodes.data();
  const double now = net_.clock.time();
  const int32_t passed = net_.clock.PassedAtOnce();
  int32_t woken = 0;
  while (!arrivals_->Empty() && arrivals_->NextTime() < now) {
    const int32_t i = arrivals_->NextStation();
    VantNode& node = first[i];
    if (node.queue->NextArrival() < now) node.TakeArrivals(now, passed);
    if (!node.HasFrame()) {
      arrivals_->Set(i, node.queue->NextArrival());
      continue;
    }
    arrivals_->Remove(i);
    if (role_[static_cast<size_t>(i)] == kAsleep) woken_[static_cast<size_t>(woken++)] = i;
  }
  return woken;
}

bool LoadedCycles::Place(int32_t i, int64_t slot, int32_t* pushed, int32_t* pushes) {
  VantNode& node = net_.nodes[static_cast<size_t>(i)];
  if (node.IsTransmitting()) {
    role_[static_cast<size_t>(i)] = kSending;
    return true;
  }
  if (node.CountsDown()) {
    role_[static_cast<size_t>(i)] = kCounting;
    pushed[(*pushes)++] = i;
    return false;
  }
  assert(node.IsAsleep() && arrivals_->Contains(i));
  role_[static_cast<size_t>(i)] = kAsleep;
  since_[static_cast<size_t>(i)] = slot;
  return false;
}

bool LoadedCycles::CountDown() {
  VantNetwork& net = net_;
  VantNode* const first = net.nodes.data();
  for (;;) {
    // The next slot in which anything but a counter moves, as an offset
    // from the next slot to play (1): a countdown's end, a DIFS's end, a
    // take.
    const int64_t room = static_cast<int64_t>(INT32_MAX) - 2 - net.clock.steps();
    int64_t next = room + 1;
    if (!queue_.Empty()) next = queue_.NextTransmission();
    for (int32_t k = 0; k < waiting_count_; ++k) {
      const int32_t i = waiting_[static_cast<size_t>(k)];
      assert(since_[static_cast<size_t>(i)] > busy_to_);
      const int64_t ends = since_[static_cast<size_t>(i)] + first[i].difs_left;
      next = std::min(next, ends - played_ + 1);
    }
    if (!arrivals_->Empty()) {
      const int32_t span = static_cast<int32_t>(std::min(next, room));
      double t = net.clock.time();
      const double limit =
          std::nextafter(arrivals_->NextTime(), std::numeric_limits<double>::infinity());
      const int32_t free = clock_.Add(t, span, limit);
      if (free < span) next = std::min<int64_t>(next, free + 1);
    }
    // Nothing within the counter (no arrival before its limit, say): the
    // quiet slots up to its last ones, which are the loop's, as in a skip.
    const bool beyond = next > room;
    const int32_t quiet = static_cast<int32_t>(beyond ? room : next - 1);
    if (quiet > 0) {
      // As many of the quiet slots as the stop rule allows: when it ends
      // the run inside them, the cycles end there too.
      const int32_t taken =
          net.clock.TakeQuiet(quiet, net.receiver.frame_count, net.receiver.attempt_count);
      queue_.Advance(taken);
      net.CountIdleSlots(taken);
      played_ += taken;
      if (taken < quiet) return false;
    }
    if (beyond) return false;
    const RunClock::Stretch slot{1, 0, 0, 0, 0};
    if (!net.clock.Allows(slot, net.receiver.frame_count, net.receiver.attempt_count)) {
      return false;
    }
    const bool ends = !queue_.Empty() && queue_.NextTransmission() == 1;
    const int32_t starting = PlayCountdownSlot(ends);
    const bool taken = net.clock.Take(slot, net.receiver.frame_count, net.receiver.attempt_count);
    assert(taken);
    (void)taken;
    played_++;
    if (starting > 0) {
      net.CountTransmitters(starting, &first[senders_[starting - 1]]);
      net.receiver.Step();  // the first slot of the frame(s)
      return true;
    }
    net.CountIdleSlots(1);
  }
}

int32_t LoadedCycles::PlayCountdownSlot(bool ends) {
  VantNode* const first = net_.nodes.data();
  const int64_t slot = played_;
  int32_t starting = 0;
  int32_t pushes = 0;
  // The slot's takes come first; none of what follows draws but the ends
  // of DIFSs, taken last, in index order.
  const int32_t woken = TakeDue();
  for (int32_t k = 0; k < woken; ++k) {
    const int32_t i = woken_[static_cast<size_t>(k)];
    PlayIdleSlot(i, slot);
    if (first[i].IsTransmitting()) {
      role_[static_cast<size_t>(i)] = kSending;
      senders_[starting++] = i;
    } else {
      role_[static_cast<size_t>(i)] = kWaiting;
      waiting_[static_cast<size_t>(waiting_count_++)] = i;
    }
  }
  if (ends) {
    const int32_t ended = queue_.PopEnded(ended_.data());
    for (int32_t k = 0; k < ended; ++k) {
      const int32_t i = ended_[static_cast<size_t>(k)];
      first[i].CountDownToEnd();
      if (Place(i, slot, pushed_.data(), &pushes)) senders_[starting++] = i;
    }
  } else {
    queue_.Advance(1);
  }
  // The DIFSs that end in this slot, whose stations draw.
  int32_t ending = 0;
  for (int32_t k = 0; k < waiting_count_;) {
    const int32_t i = waiting_[static_cast<size_t>(k)];
    if (since_[static_cast<size_t>(i)] + first[i].difs_left == slot) {
      ended_[static_cast<size_t>(ending++)] = i;
      waiting_[static_cast<size_t>(k)] = waiting_[static_cast<size_t>(--waiting_count_)];
    } else {
      ++k;
    }
  }
  std::sort(ended_.begin(), ended_.begin() + ending);
  for (int32_t k = 0; k < ending; ++k) {
    const int32_t i = ended_[static_cast<size_t>(k)];
    PlayIdleSlot(i, slot);
    if (Place(i, slot, pushed_.data(), &pushes)) senders_[starting++] = i;
  }
  for (int32_t k = 0; k < pushes; ++k) queue_.Push(pushed_[static_cast<size_t>(k)]);
  std::sort(senders_, senders_ + starting);
  return starting;
}

void LoadedCycles::TakePart(int64_t from, int64_t count) {
  const int64_t to = from + count - 1;
  const bool has = event_ >= from && event_ <= to;
  const bool after = event_ < from;
  const int32_t frames = frames0_ + (after && success_ ? 1 : 0);
  const int32_t attempts = attempts0_ + (after ? 1 : 0);
  const RunClock::Stretch part{count, has ? event_ - from + 1 : 0, has && success_ ? 1 : 0,
                               has ? 1 : 0, has && success_ ? tail_ : 0};
  const bool taken = net_.clock.Take(part, frames, attempts);
  assert(taken);
  (void)taken;
}

bool LoadedCycles::FinishBusyPeriod() {
  VantNetwork& net = net_;
  const int32_t sending = net.receiver.transmitters;
  const bool success = sending == 1;
  const int64_t s0 = played_ - 1;  // the transmission's first slot
  const int64_t answer_end = static_cast<int64_t>(L_) + answer_;
  const int64_t slots = (success ? answer_end : L_) + difs_;
  event_ = success ? answer_end : L_;
  success_ = success;
  frames0_ = net.receiver.frame_count;
  attempts0_ = net.receiver.attempt_count;
  const RunClock::Stretch whole{slots, event_, success ? 1 : 0, 1, success ? tail_ : 0};
  if (!net.clock.Allows(whole, frames0_, attempts0_)) return false;
  busy_before_ = busy_to_;
  busy_from_ = s0;
  busy_to_ = s0 + (success ? answer_end : L_) - 1;

  VantNode* const first = net.nodes.data();
  int32_t pushes = 0;
  int32_t starting = 0;
  int64_t j = 1;  // the stretch's slot the clock is at
  for (;;) {
    const int64_t slot = s0 + j;
    const int32_t woken = TakeDue();
    for (int32_t k = 0; k < woken; ++k) {
      const int32_t i = woken_[static_cast<size_t>(k)];
      PlayIdleSlot(i, slot);
      if (first[i].IsTransmitting()) {
        assert(j == slots);
        role_[static_cast<size_t>(i)] = kSending;
        starters_[static_cast<size_t>(starting++)] = i;
      } else {
        role_[static_cast<size_t>(i)] = kWaiting;
        waiting_[static_cast<size_t>(waiting_count_++)] = i;
      }
    }
    if (success && j == event_) {
      // The sender's success, before the receiver puts the rest of the
      // exchange on the clock; its frames queued so far are taken first.
      const int32_t i = senders_[0];
      VantNode& node = first[i];
      const double now = net.clock.time();
      if (node.queue != nullptr && node.queue->NextArrival() < now) {
        node.TakeArrivals(now, net.clock.PassedAtOnce());
      }
      node.SucceedAfterAnswer(net.clock.steps());
      if (node.queue != nullptr && !node.HasFrame()) arrivals_->Set(i, node.queue->NextArrival());
      TakePart(j, 1);
      ++j;
      continue;
    }
    if (j == slots) {
      starting += EndBusyPeriod(sending, success, slot, &pushes, starters_.data() + starting);
      break;
    }
    // The next slot that takes an arrival, or the next decision.
    const int64_t stop = success && j < event_ ? event_ : slots;
    int64_t next = stop;
    if (!arrivals_->Empty()) {
      double t = net.clock.time();
      const double limit =
          std::nextafter(arrivals_->NextTime(), std::numeric_limits<double>::infinity());
      const int32_t free = clock_.Add(t, static_cast<int32_t>(stop - j + 1), limit);
      next = std::min(next, j + free);
    }
    TakePart(j, next - j);
    j = next;
  }
  TakePart(slots, 1);

  net.CountBusySlots(L_ - 1);
  net.receiver.FinishBusyPeriod(success);
  queue_.SitOutBusyPeriod();
  for (int32_t k = 0; k < pushes; ++k) queue_.Push(pushed_[static_cast<size_t>(k)]);
  net.CountIdleSlots(static_cast<int32_t>(slots - L_));
  std::sort(starters_.begin(), starters_.begin() + starting);
  std::copy(starters_.begin(), starters_.begin() + starting, senders_);
  net.CountTransmitters(starting, starting > 0 ? &first[senders_[starting - 1]] : nullptr);
  if (starting > 0) net.receiver.Step();
  played_ = s0 + slots + 1;
  return true;
}

int32_t LoadedCycles::EndBusyPeriod(int32_t sending, bool success, int64_t slot, int32_t* pushes,
                                    int32_t* starters) {
  // The DIFS after the period ends for everybody: the transmitters decide
  // (a collision) or take their backoff up, the waiting stations draw. The
  // draws come in index order: merge the transmitters (in index order) and
  // the waiting stations.
  VantNetwork& net = net_;
  VantNode* const first = net.nodes.data();
  std::sort(waiting_.begin(), waiting_.begin() + waiting_count_);
  const double now = net.clock.time();
  const int32_t passed = net.clock.PassedAtOnce();
  const int32_t decided_at = net.clock.steps();
  int32_t starting = 0;
  int32_t a = 0;
  int32_t b = 0;
  while (a < sending || b < waiting_count_) {
    const bool sender =
        b >= waiting_count_ || (a < sending && senders_[a] < waiting_[static_cast<size_t>(b)]);
    const int32_t i = sender ? senders_[a++] : waiting_[static_cast<size_t>(b++)];
    VantNode& node = first[i];
    if (!sender) {
      PlayIdleSlot(i, slot);
    } else {
      if (!success) {
        // The frames queued so far are taken before the decision, which
        // may drop the frame at the head.
        if (node.queue != nullptr && node.queue->NextArrival() < now) {
          node.TakeArrivals(now, passed);
        }
        node.FailAfterFrame(decided_at);
        if (node.queue != nullptr && !node.HasFrame()) {
          arrivals_->Set(i, node.queue->NextArrival());
        }
      }
      node.TakeUpAfterBusyPeriod();
    }
    if (Place(i, slot, pushed_.data(), pushes)) starters[starting++] = i;
  }
  waiting_count_ = 0;
  return starting;
}
