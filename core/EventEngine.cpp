#include "core/EventEngine.h"

#include <algorithm>

#include "core/Globals.h"

namespace {
// The slot after `slot` plus `quiet` more, or INT32_MAX for one beyond the
// slot counter's reach (no slot after it is ever played).
int32_t DueAfter(int64_t slot, int32_t quiet) {
  return quiet > INT32_MAX - 1 - slot ? INT32_MAX : static_cast<int32_t>(slot + 1 + quiet);
}
}  // namespace

bool EventEngine::Apply(const VantNetwork& network) {
  // A slot in which somebody decides costs the engine more than it costs
  // the fast slot loop to step a few stations inline, and few stations
  // leave few slots to skip: measured (wall time, fading and topologies at
  // 6 and 54 Mbit/s), the two are even at 2 stations and the engine is
  // faster from 3 on.
  return static_cast<int32_t>(network.nodes.size()) >= kFewestStations && params.no_difs == 0 &&
         (network.generate_rssi == &VantNetwork::GenerateRSSINothing || network.IsFading());
}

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
      flipped_(network.nodes.size(), 0),
      stamp_(network.nodes.size(), 0),
      epoch_(0),
      pending_(network.nodes.size(), 0),
      pending_count_(0),
      later_(network.nodes.size()),
      later_count_(0),
      later_slot_(0),
      clock_(params.slot),
      stretch_(network, clock_) {
  // Nothing has been played: the first slot steps every station in full,
  // and what they sense of "the slot before" is what they hold.
  for (int32_t c = 0; c < count_; ++c) {
    sum_[c] = first_[c].rssi;
    idle_[c] = sum_[c] < threshold_;
  }
  if (!fading_) BuildHearing();
}

EventEngine::~EventEngine() {}

void EventEngine::BuildHearing() {
  // A term of 0.0 leaves a sum as it is, wherever it falls in the order,
  // and the terms after it are added or not as before: only the stations
  // that receive some power from s can sense a change when s starts or
  // stops. The table of a topology never changes.
  hearing_start_.assign(static_cast<size_t>(count_) + 1, 0);
  for (int32_t s = 0; s < count_; ++s) {
    for (int32_t c = 0; c < count_; ++c) {
      if (net_.Rssi(c, s) != 0.0) hearing_.push_back(c);
    }
    hearing_start_[s + 1] = static_cast<int32_t>(hearing_.size());
  }
}

double EventEngine::AddPowers(int32_t c, int32_t from, int32_t to, double sum) {
  // As the network's accounting: each term only while the sum is below the
  // threshold; once it is not, no later term is added.
  for (int32_t k = from; k < to; ++k) {
    if (!(sum < threshold_)) break;
    sum += net_.Rssi(c, tx_[k]);
  }
  return sum;
}

void EventEngine::Run() {
  VantNetwork& net = net_;
  // The slot counter's last slots, where a slot (with an RTS/CTS tail) can
  // meet its limit, are left to the network's own loop: the run then fails
  // in the same slot, in the same state.
  const int32_t tail = params.basic == 0 ? std::max(params.slots_tail, 0) : 0;
  const int32_t last_start = INT32_MAX - 2 - tail;
  while ((net.*net.stop_by)()) {
    if (net.step_count > last_start) {
      BringUpToDate();
      while ((net.*net.stop_by)()) net.PlaySlot();
      return;
    }
    const int64_t slot = now_ + 1;
    if (next_ > slot) {
      const int32_t taken = TakeQuietSlots(next_ - slot);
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
  net_.SkipReceiverSlots(static_cast<int32_t>(now_ - receiver_synced_));
  receiver_synced_ = now_;
  for (int32_t i = 0; i < count_; ++i) {
    VantNode& node = first_[i];
    node.SkipSlots(static_cast<int32_t>(now_ - synced_[i]), params.slots_difs);
    synced_[i] = static_cast<int32_t>(now_);
    node.rssi = Sensed(i);
    node.transmitters = sending_;
  }
}

void EventEngine::TakeLaterSums() {
  for (int32_t k = 0; k < later_count_; ++k) sum_[later_[k].station] = later_[k].sum;
  later_count_ = 0;
}

void EventEngine::PlaySlot(int64_t slot) {
  VantNetwork& net = net_;
  VantNode* const first = first_;
  const int32_t count = count_;
  const double threshold = threshold_;
  const int32_t slots_difs = params.slots_difs;
  int32_t* const due = due_.data();
  int32_t* const synced = synced_.data();
  double* const sums = sum_.data();
  uint8_t* const idle = idle_.data();

  // The stations that decide in this slot, in station order: brought up to
  // the last slot, given what they sensed of it, and stepped as the loop
  // steps them (so their draws come in station order). Everybody else is
  // in a silent slot, which changes nothing that anybody reads.
  int32_t stepped = 0;
  int32_t changed = 0;
  int32_t redrawn = 0;
  auto step = [&](int32_t i) {
    VantNode& node = first[i];
    const int32_t gap = static_cast<int32_t>(slot - 1 - synced[i]);
    if (gap > 0) node.SkipSlots(gap, slots_difs);
    node.rssi = Sensed(i);
    node.transmitters = sending_;
    const uint8_t before = node.state_flags;
    if (!node.QuickStep(threshold, slots_difs, false)) {
      node.StateAdvance();  // sensing
      node.StateAdvance();  // activity
    }
    synced[i] = static_cast<int32_t>(slot);
    stepped_[stepped++] = i;
    const uint8_t after = node.state_flags;
    if (((before ^ after) & VantNode::kTransmitting) != 0) changed_[changed++] = i;
    if ((after & VantNode::kNewAttempt) != 0 && fading_) redrawn_[redrawn++] = i;
  };
  if (later_count_ > 0) TakeLaterSums();
  if (slot == due_slot_) {
    for (int32_t i = 0; i < count; ++i) {
      if (due[i] == slot) step(i);
    }
  }
  // A station not due in this slot, brought up to it and asked again for
  // its next decision with the stepped ones (below).
  auto bring_up = [&](int32_t i) {
    if (synced[i] == slot) return;
    first[i].SkipSlots(static_cast<int32_t>(slot - synced[i]), slots_difs);
    synced[i] = static_cast<int32_t>(slot);
    stepped_[stepped++] = i;
  };

  // The transmitters of this slot, kept in station order.
  int32_t* const tx = tx_.data();
  for (int32_t k = 0; k < changed; ++k) {
    const int32_t i = changed_[k];
    int32_t p = 0;
    if (first[i].IsTransmitting()) {
      for (p = sending_; p > 0 && tx[p - 1] > i; --p) tx[p] = tx[p - 1];
      tx[p] = i;
      ++sending_;
    } else {
      while (tx[p] != i) ++p;
      for (; p + 1 < sending_; ++p) tx[p] = tx[p + 1];
      --sending_;
    }
  }

  // The receiver reads nothing of the stations but who transmits. With the
  // same transmitters as before and short of its own next decision, its
  // slot is one more of its quiet slots.
  const bool receiver_steps = changed > 0 || receiver_due_ == slot;
  if (receiver_steps) {
    // Its quiet slots since it last stepped, at once: they only count.
    const int64_t lag = slot - 1 - receiver_synced_;
    if (lag > 0) net.SkipReceiverSlots(static_cast<int32_t>(lag));
    receiver_synced_ = slot;
    // The receiver reads whether the last transmitter begins its frame in
    // this slot, which a transmitter left behind since its first slot no
    // longer does: it is brought up to date first. The receiver may also
    // set the answer flag of the station it last heard, which changes when
    // that station decides: it asks again.
    if (sending_ > 0) bring_up(tx[sending_ - 1]);
    net.CountTransmitters(sending_, sending_ > 0 ? &first[tx[sending_ - 1]] : nullptr);
    VantNode* const heard = net.last_sender;
    const int16_t flag = heard != nullptr ? heard->ack : 0;
    (net.*net.next_state)();  // the receiver senses the slot...
    (net.*net.next_state)();  // ...and acts on it
    if (heard != nullptr && heard->ack != flag) bring_up(static_cast<int32_t>(heard - first));
  } else {
    if (sending_ == 0) {
      net.CountIdleSlots(1);
    } else {
      net.CountBusySlots(1);  // idle_run is already 0
    }
  }
  const bool was_answering = answering_;
  answering_ = net.state == &VantNetwork::StateXmitACK;

  // The sums that can have changed. A station that begins a new attempt is
  // not on the air, so its redraw changes no sum of this slot but its own:
  // the network has added the transmitters below it with the old powers
  // and adds those above it with the new ones. In the next slot its sum is
  // formed again from the new powers alone. The redraws come in station
  // order and are the slot's only draws after the stations' own.
  const uint32_t epoch = ++epoch_;
  uint32_t* const stamp = stamp_.data();
  int32_t touched = 0;
  for (int32_t k = 0; k < pending_count_; ++k) {
    const int32_t c = pending_[k];
    stamp[c] = epoch;
    sums[c] = Sum(c);
    touched_[touched++] = c;
  }
  pending_count_ = 0;
  for (int32_t k = 0; k < redrawn; ++k) {
    const int32_t i = redrawn_[k];
    int32_t below = 0;
    while (below < sending_ && tx[below] < i) ++below;
    const double sum = AddPowers(i, 0, below, 0.0);
    net.GenerateNodeRSSI(i);
    sums[i] = AddPowers(i, below, sending_, sum);
    if (stamp[i] != epoch) touched_[touched++] = i;
    stamp[i] = epoch;
    // Its sum of the next slot, if the transmitters stay: when it is on the
    // same side of the threshold, the next slot changes nothing the station
    // senses and need not be played for it.
    const double next_sum = Sum(i);
    if ((next_sum < threshold) == (sums[i] < threshold)) {
      later_[later_count_++] = {i, next_sum};
    } else {
      pending_[pending_count_++] = i;
    }
  }
  later_slot_ = slot;
  // Under fading every station may receive power from every other one: a
  // new transmitter set forms every sum again (below, with the flips).
  const bool all_sums = fading_ && changed > 0;
  if (changed > 0 && !fading_) {
    for (int32_t k = 0; k < changed; ++k) {
      const int32_t s = changed_[k];
      for (int32_t h = hearing_start_[s]; h < hearing_start_[s + 1]; ++h) {
        const int32_t c = hearing_[h];
        if (stamp[c] == epoch) continue;
        stamp[c] = epoch;
        sums[c] = Sum(c);
        touched_[touched++] = c;
      }
    }
  }

  // The stations stepped ask for their next decision with the channel of
  // this slot. Of the others, those whose channel flipped between idle and
  // busy and that read it (a DIFS or a backoff) are brought up to date and
  // ask again; a transmission or an answer wait goes on whatever it
  // senses. The rest go on counting.
  const bool answering = answering_;
  auto flip = [&](int32_t c, bool now_idle) {
    idle[c] = now_idle;
    VantNode& node = first[c];
    const uint8_t pattern = node.state_flags & VantNode::kPatternMask;
    if (pattern == VantNode::kPatternTransmission || pattern == VantNode::kPatternAnswerWait) {
      return;
    }
    node.SkipSlots(static_cast<int32_t>(slot - synced[c]), slots_difs);
    synced[c] = static_cast<int32_t>(slot);
    node.rssi = Sensed(c);
    due[c] = DueAfter(slot, node.SilentSlots(threshold));
  };
  // The flips are found without a branch per station, then handled.
  int32_t* const flipped = flipped_.data();
  int32_t flips = 0;
  auto check = [&](int32_t c) {
    const bool now_idle = !answering && sums[c] < threshold;
    flipped[flips] = c;
    flips +=
        static_cast<int32_t>(now_idle != (idle[c] != 0)) & static_cast<int32_t>(synced[c] != slot);
  };
  if (all_sums) {
    if (sending_ == 1) {
      // One transmitter: each sum is its power alone, as 0.0 is below the
      // threshold (otherwise nothing is added).
      const bool adds = 0.0 < threshold;
      net.rssi_matrix.ForColumn(tx[0], [&](int32_t c, double power) {
        if (stamp[c] != epoch) sums[c] = adds ? 0.0 + power : 0.0;
      });
    } else {
      for (int32_t c = 0; c < count; ++c) {
        if (stamp[c] != epoch) sums[c] = Sum(c);
      }
    }
    for (int32_t c = 0; c < count; ++c) check(c);
  } else if (answering != was_answering) {
    for (int32_t c = 0; c < count; ++c) check(c);
  } else if (!answering) {
    for (int32_t k = 0; k < touched; ++k) check(touched_[k]);
  }
  for (int32_t k = 0; k < flips; ++k) {
    const int32_t c = flipped[k];
    flip(c, idle[c] == 0);
  }

  for (int32_t k = 0; k < stepped; ++k) {
    const int32_t i = stepped_[k];
    VantNode& node = first[i];
    node.rssi = Sensed(i);
    node.transmitters = sending_;
    idle[i] = node.rssi < threshold;
    due[i] = DueAfter(slot, node.SilentSlots(threshold));
  }

  ++net.step_count;  // Run keeps it below its limit
  net.sim_time += params.slot;
  now_ = slot;
  if (receiver_steps) receiver_due_ = slot + 1 + net.ReceiverQuietSlots();
  // The next slot in which any station decides.
  int32_t next = INT32_MAX;
  for (int32_t i = 0; i < count; ++i) next = std::min(next, due[i]);
  due_slot_ = next;
  next_ = std::min<int64_t>(next, receiver_due_);
  // A station redrawn in this slot whose sum crosses the threshold when
  // formed again has it formed again in the next one.
  if (pending_count_ > 0) next_ = std::min<int64_t>(next_, slot + 1);
}

int32_t EventEngine::TakeQuietSlots(int64_t slots) {
  const int32_t taken = stretch_.TakeQuiet(slots);
  if (taken == 0) return 0;
  // The channel of these slots is the one of the last played slot.
  if (sending_ == 0) {
    net_.CountIdleSlots(taken);
  } else {
    net_.CountBusySlots(taken);  // idle_run is already 0
  }
  return taken;
}
