#include "core/engines/EventEngine.h"

#include <algorithm>

#include "core/engines/StationMoves.h"
#include "core/medium/Globals.h"

namespace {
// The slot after `slot` plus `quiet` more, or INT32_MAX for one beyond the
// slot counter's reach (no slot after it is ever played).
int32_t DueAfter(int64_t slot, int32_t quiet) {
  return quiet > INT32_MAX - 1 - slot ? INT32_MAX : static_cast<int32_t>(slot + 1 + quiet);
}
}  // namespace

EventEngine::EventEngine(VantNetwork& network)
    : net_(network),
      first_(network.nodes.data()),
      count_(static_cast<int32_t>(network.nodes.size())),
      fading_(network.IsFading()),
      threshold_(params.rssi_thr_uw),
      now_(0),
      next_(1),
      receiver_due_(1),
      receiver_synced_(0),
      due_(network.nodes.size(), 1),
      synced_(network.nodes.size(), 0),
      due_slot_(1),
      sum_(network.nodes.size(), 0.0),
      idle_(network.nodes.size(), 0),
      tx_(network.nodes.size(), 0),
      sending_(0),
      answering_(false),
      stepped_(network.nodes.size(), 0),
      changed_(network.nodes.size(), 0),
      redrawn_(network.nodes.size(), 0),
      touched_(network.nodes.size(), 0),
      stepped_count_(0),
      changed_count_(0),
      redrawn_count_(0),
      touched_count_(0),
      flipped_(network.nodes.size(), 0),
      stamp_(network.nodes.size(), 0),
      epoch_(0),
      pending_(network.nodes.size(), 0),
      pending_count_(0),
      later_(network.nodes.size()),
      later_count_(0),
      later_slot_(0),
      sums_(network),
      arrivals_(network),
      loaded_(arrivals_.Any()) {
  // Nothing has been played: the first slot steps every station in full,
  // and what they sense of "the slot before" is what they hold.
  for (int32_t c = 0; c < count_; ++c) {
    sum_[c] = first_[c].rssi;
    idle_[c] = sum_[c] < threshold_;
  }
}

EventEngine::~EventEngine() {}

void EventEngine::Run() {
  VantNetwork& net = net_;
  // The slot counter's last slots, where a slot (with an RTS/CTS tail) can
  // meet its limit, are left to the network's own loop: the run then fails
  // in the same slot, in the same state.
  int32_t tail = 0;
  for (const VantNode& node : net.nodes) tail = std::max(tail, node.ExchangeTail());
  const int32_t last_start = INT32_MAX - 2 - tail;
  while (net.Continues()) {
    if (net.clock.steps() > last_start) {
      BringUpToDate();
      while (net.Continues()) net.PlaySlot();
      return;
    }
    const int64_t slot = now_ + 1;
    if (next_ > slot) {
      // Short of the slot that takes an empty queue's next arrival.
      int64_t quiet = next_ - slot;
      if (loaded_) {
        quiet = arrivals_.FreeSlots(static_cast<int32_t>(std::min<int64_t>(quiet, INT32_MAX)));
      }
      const int32_t taken = quiet > 0 ? TakeQuietSlots(quiet) : 0;
      if (taken > 0) {
        now_ += taken;
        continue;
      }
    }
    PlaySlot(slot);
  }
  BringUpToDate();
}

void EventEngine::BringUpToDate() {
  // The receiver and every station as the last slot left them, with what
  // they sensed of it.
  if (now_ > later_slot_) TakeLaterSums();
  net_.receiver.SkipSlots(static_cast<int32_t>(now_ - receiver_synced_));
  receiver_synced_ = now_;
  for (int32_t i = 0; i < count_; ++i) {
    VantNode& node = first_[i];
    node.SkipSlots(static_cast<int32_t>(now_ - synced_[i]));
    synced_[i] = static_cast<int32_t>(now_);
    node.rssi = Sensed(i);
    node.transmitters = sending_;
  }
}

void EventEngine::TakeLaterSums() {
  for (int32_t k = 0; k < later_count_; ++k) sum_[later_[k].station] = later_[k].sum;
  later_count_ = 0;
}

inline void EventEngine::StepDueStations(int64_t slot) {
  // The stations that decide in this slot, in station order: brought up to
  // the last slot, given what they sensed of it, and stepped as the loop
  // steps them (so their draws come in station order). Everybody else is
  // in a silent slot, which changes nothing that anybody reads.
  const int32_t* const due = due_.data();
  const int32_t count = count_;
  for (int32_t i = 0; i < count; ++i) {
    if (due[i] == slot) StepStation(i, slot);
  }
}

inline void EventEngine::StepStation(int32_t i, int64_t slot) {
  VantNode& node = first_[i];
  const int32_t gap = static_cast<int32_t>(slot - 1 - synced_[i]);
  if (gap > 0) node.SkipSlots(gap);
  if (loaded_) arrivals_.CatchUp(i);
  node.rssi = Sensed(i);
  node.transmitters = sending_;
  const uint8_t before = node.state_flags;
  if (!node.QuickStep(threshold_)) {
    node.StateAdvance();  // sensing
    node.StateAdvance();  // activity
  }
  synced_[i] = static_cast<int32_t>(slot);
  stepped_[stepped_count_++] = i;
  const uint8_t after = node.state_flags;
  if (((before ^ after) & VantNode::kTransmitting) != 0) changed_[changed_count_++] = i;
  if ((after & VantNode::kNewAttempt) != 0 && fading_) redrawn_[redrawn_count_++] = i;
  if (loaded_) arrivals_.Follow(i);
}

inline void EventEngine::BringUp(int32_t i, int64_t slot) {
  // A station not due in this slot, brought up to it and asked again for
  // its next decision with the stepped ones (AskStepped).
  if (synced_[i] == slot) return;
  first_[i].SkipSlots(static_cast<int32_t>(slot - synced_[i]));
  synced_[i] = static_cast<int32_t>(slot);
  stepped_[stepped_count_++] = i;
}

inline void EventEngine::UpdateTransmitters() {
  // The stations that started or stopped transmitting enter or leave the
  // transmitters, which are kept in station order.
  int32_t* const tx = tx_.data();
  for (int32_t k = 0; k < changed_count_; ++k) {
    const int32_t i = changed_[k];
    int32_t p = 0;
    if (first_[i].IsTransmitting()) {
      for (p = sending_; p > 0 && tx[p - 1] > i; --p) tx[p] = tx[p - 1];
      tx[p] = i;
      ++sending_;
    } else {
      while (tx[p] != i) ++p;
      for (; p + 1 < sending_; ++p) tx[p] = tx[p + 1];
      --sending_;
    }
  }
}

inline bool EventEngine::StepReceiver(int64_t slot) {
  // The receiver reads nothing of the stations but who transmits. With the
  // same transmitters as before and short of its own next decision, its
  // slot is one more of its quiet slots: only the channel counts it.
  VantNetwork& net = net_;
  if (changed_count_ == 0 && receiver_due_ != slot) {
    if (sending_ == 0) {
      net.CountIdleSlots(1);
    } else {
      net.CountBusySlots(1);  // idle_run is already 0
    }
    return false;
  }
  // Its quiet slots since it last stepped, at once: they only count.
  const int64_t lag = slot - 1 - receiver_synced_;
  if (lag > 0) net.receiver.SkipSlots(static_cast<int32_t>(lag));
  receiver_synced_ = slot;
  // The receiver reads whether the last transmitter begins its frame in
  // this slot, which a transmitter left behind since its first slot no
  // longer does: it is brought up to date first. The receiver may also set
  // the answer flag of the station it last heard, which changes when that
  // station decides: it asks again.
  const int32_t* const tx = tx_.data();
  if (sending_ > 0) BringUp(tx[sending_ - 1], slot);
  net.CountTransmitters(sending_, sending_ > 0 ? &first_[tx[sending_ - 1]] : nullptr);
  VantNode* const heard = net.receiver.last_sender;
  const int16_t flag = heard != nullptr ? heard->ack : 0;
  net.receiver.Step();
  if (heard != nullptr && heard->ack != flag) BringUp(static_cast<int32_t>(heard - first_), slot);
  return true;
}

inline void EventEngine::FormPendingSums(uint32_t epoch) {
  // The stations redrawn in the last slot whose sum crossed the threshold
  // when formed from the new powers alone: formed again now.
  uint32_t* const stamp = stamp_.data();
  for (int32_t k = 0; k < pending_count_; ++k) {
    const int32_t c = pending_[k];
    stamp[c] = epoch;
    sum_[c] = Sum(c);
    touched_[touched_count_++] = c;
  }
  pending_count_ = 0;
}

inline void EventEngine::Redraw(uint32_t epoch) {
  // A station that begins a new attempt is not on the air, so its redraw
  // changes no sum of this slot but its own: the network has added the
  // transmitters below it with the old powers and adds those above it with
  // the new ones. In the next slot its sum is formed again from the new
  // powers alone. The redraws come in station order and are the slot's
  // only draws after the stations' own.
  const int32_t* const tx = tx_.data();
  double* const sums = sum_.data();
  uint32_t* const stamp = stamp_.data();
  for (int32_t k = 0; k < redrawn_count_; ++k) {
    const int32_t i = redrawn_[k];
    int32_t below = 0;
    while (below < sending_ && tx[below] < i) ++below;
    const double sum = AddPowers(i, 0, below, 0.0);
    net_.GenerateNodeRSSI(i);
    sums[i] = AddPowers(i, below, sending_, sum);
    if (stamp[i] != epoch) touched_[touched_count_++] = i;
    stamp[i] = epoch;
    // Its sum of the next slot, if the transmitters stay: when it is on the
    // same side of the threshold, the next slot changes nothing the station
    // senses and need not be played for it.
    const double next_sum = Sum(i);
    if ((next_sum < threshold_) == (sums[i] < threshold_)) {
      later_[later_count_++] = {i, next_sum};
    } else {
      pending_[pending_count_++] = i;
    }
  }
}

inline void EventEngine::FormHeardSums(uint32_t epoch) {
  // Under a topology only the stations that receive power from a station
  // that started or stopped can sense a change: their sums, formed again.
  uint32_t* const stamp = stamp_.data();
  for (int32_t k = 0; k < changed_count_; ++k) {
    const int32_t s = changed_[k];
    for (int32_t h = sums_.Begin(s); h < sums_.End(s); ++h) {
      const int32_t c = sums_.Hearer(h);
      if (stamp[c] == epoch) continue;
      stamp[c] = epoch;
      sum_[c] = Sum(c);
      touched_[touched_count_++] = c;
    }
  }
}

inline void EventEngine::FormAllSums(uint32_t epoch) {
  // Under fading every station may receive power from every other one: a
  // new transmitter set forms every sum again that this slot has not.
  double* const sums = sum_.data();
  const uint32_t* const stamp = stamp_.data();
  if (sending_ == 1) {
    // One transmitter: each sum is its power alone, as 0.0 is below the
    // threshold (otherwise nothing is added).
    const bool adds = 0.0 < threshold_;
    net_.rssi_matrix.ForColumn(tx_[0], [&](int32_t c, double power) {
      if (stamp[c] != epoch) sums[c] = adds ? 0.0 + power : 0.0;
    });
  } else {
    const int32_t count = count_;
    for (int32_t c = 0; c < count; ++c) {
      if (stamp[c] != epoch) sums[c] = Sum(c);
    }
  }
}

inline void EventEngine::FindFlips(int64_t slot, uint32_t epoch, bool was_answering) {
  // The stations whose sensed channel flipped between idle and busy in
  // this slot and that were not stepped in it: all of them when every sum
  // was formed again or the answer began or ended, otherwise among the
  // sums formed again. They are found without a branch per station, then
  // handled (Flip).
  const bool answering = answering_;
  const double threshold = threshold_;
  const double* const sums = sum_.data();
  const uint8_t* const idle = idle_.data();
  const int32_t* const synced = synced_.data();
  int32_t* const flipped = flipped_.data();
  int32_t flips = 0;
  auto check = [&](int32_t c) {
    const bool now_idle = !answering && sums[c] < threshold;
    flipped[flips] = c;
    flips +=
        static_cast<int32_t>(now_idle != (idle[c] != 0)) & static_cast<int32_t>(synced[c] != slot);
  };
  const int32_t count = count_;
  if (fading_ && changed_count_ > 0) {
    FormAllSums(epoch);
    for (int32_t c = 0; c < count; ++c) check(c);
  } else if (answering != was_answering) {
    for (int32_t c = 0; c < count; ++c) check(c);
  } else if (!answering) {
    const int32_t* const touched = touched_.data();
    const int32_t touched_count = touched_count_;
    for (int32_t k = 0; k < touched_count; ++k) check(touched[k]);
  }
  for (int32_t k = 0; k < flips; ++k) Flip(flipped[k], slot);
}

inline void EventEngine::Flip(int32_t c, int64_t slot) {
  // A station whose channel flipped: a DIFS or a backoff reads it, so the
  // station is brought up to date and asked again for its next decision; a
  // transmission or an answer wait goes on whatever it senses.
  idle_[c] = idle_[c] == 0;
  VantNode& node = first_[c];
  if (!node.ReadsChannel()) return;
  node.SkipSlots(static_cast<int32_t>(slot - synced_[c]));
  synced_[c] = static_cast<int32_t>(slot);
  node.rssi = Sensed(c);
  due_[c] = DueAfter(slot, node.SilentSlots(threshold_));
}

inline void EventEngine::AskStepped(int64_t slot) {
  // The stations stepped or brought up in this slot are given what they
  // sense of it and ask for their next decision.
  VantNode* const first = first_;
  const double threshold = threshold_;
  const int32_t sending = sending_;
  uint8_t* const idle = idle_.data();
  int32_t* const due = due_.data();
  const int32_t* const stepped = stepped_.data();
  const int32_t stepped_count = stepped_count_;
  for (int32_t k = 0; k < stepped_count; ++k) {
    const int32_t i = stepped[k];
    VantNode& node = first[i];
    node.rssi = Sensed(i);
    node.transmitters = sending;
    idle[i] = node.rssi < threshold;
    due[i] = DueAfter(slot, node.SilentSlots(threshold));
  }
}

inline void EventEngine::EndSlot(int64_t slot, bool receiver_stepped) {
  // The slot counter and the clock advance; the next slot to play is the
  // first in which a station or the receiver decides.
  VantNetwork& net = net_;
  net.clock.Step();  // Run keeps the counter below its limit
  now_ = slot;
  if (receiver_stepped) receiver_due_ = slot + 1 + net.receiver.QuietSlots();
  int32_t next = INT32_MAX;
  for (int32_t i = 0; i < count_; ++i) next = std::min(next, due_[i]);
  due_slot_ = next;
  next_ = std::min<int64_t>(next, receiver_due_);
  // A station redrawn in this slot whose sum crosses the threshold when
  // formed again has it formed again in the next one.
  if (pending_count_ > 0) next_ = std::min<int64_t>(next_, slot + 1);
}

void EventEngine::PlaySlot(int64_t slot) {
  // Each step below decides one thing of the slot, in the order of the
  // network's slot: the stations, who transmits, the receiver, the sums,
  // the flips, the next decisions and the counters.
  stepped_count_ = 0;
  changed_count_ = 0;
  redrawn_count_ = 0;
  if (later_count_ > 0) TakeLaterSums();
  // The slot's start takes the empty queues' arrivals, before anybody
  // senses; one that wakes an idle station makes it decide in this slot.
  if (loaded_ && arrivals_.TakeDue([&](int32_t i) { due_[i] = static_cast<int32_t>(slot); })) {
    due_slot_ = static_cast<int32_t>(slot);
  }
  if (slot == due_slot_) StepDueStations(slot);
  UpdateTransmitters();
  const bool receiver_steps = StepReceiver(slot);
  const bool was_answering = answering_;
  answering_ = net_.receiver.Answering();
  const uint32_t epoch = ++epoch_;
  touched_count_ = 0;
  FormPendingSums(epoch);
  Redraw(epoch);
  later_slot_ = slot;
  if (changed_count_ > 0 && !fading_) FormHeardSums(epoch);
  FindFlips(slot, epoch, was_answering);
  AskStepped(slot);
  EndSlot(slot, receiver_steps);
}

int32_t EventEngine::TakeQuietSlots(int64_t slots) {
  const int32_t taken =
      net_.clock.TakeQuiet(slots, net_.receiver.frame_count, net_.receiver.attempt_count);
  if (taken == 0) return 0;
  // The channel of these slots is the one of the last played slot.
  if (sending_ == 0) {
    net_.CountIdleSlots(taken);
  } else {
    net_.CountBusySlots(taken);  // idle_run is already 0
  }
  return taken;
}
