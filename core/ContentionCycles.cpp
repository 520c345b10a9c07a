#include "core/ContentionCycles.h"

#include <algorithm>
#include <cmath>

#include "core/Globals.h"

namespace {
constexpr double kNoLimit = HUGE_VAL;
}

ContentionCycles::ContentionCycles(VantNetwork& network, SlotClock& clock, int32_t* senders)
    : net_(network), clock_(clock), senders_(senders) {}

ContentionCycles::~ContentionCycles() {}

bool ContentionCycles::Apply(const VantNetwork& network) {
  const double threshold = params.rssi_thr_uw;
  const VantNetwork::Predicate stop_by = network.stop_by;
  // Every station hears every other one above the threshold and an empty
  // channel below it; acknowledged access whose answer, once begun, lasts
  // at least the DIFS that the transmitter waits for it, and frames of two
  // slots or more.
  return network.generate_rssi == &VantNetwork::GenerateRSSIIdeal && !network.nodes.empty() &&
         params.no_difs == 0 && 0.0 < threshold && !(threshold + 1.0 < threshold) &&
         params.L >= 2 && params.slots_difs >= 1 && params.slots_response >= params.slots_difs &&
         params.slots_tail >= 0 && params.offset_cw >= 0 &&
         (stop_by == &VantNetwork::StopByTime || stop_by == &VantNetwork::StopBySteps ||
          stop_by == &VantNetwork::StopByFrames || stop_by == &VantNetwork::StopByAttempts);
}

void ContentionCycles::Run() {
  bool counting = true;  // every station counts its backoff down
  for (;;) {
    if (counting) {
      if (!CountDown()) break;
    }
    counting = false;
    if (!FinishBusyPeriod()) break;
    counting = net_.transmitters == 0;
  }
}

bool ContentionCycles::TakeSlots(int64_t slots, int64_t event, int32_t frames_gain,
                                 int32_t attempts_gain) {
  // The stop condition is tested before every slot as in the loop: nothing
  // changes unless it holds for all of them, and the slot counter's last
  // slots are left to the loop. A frame under RTS/CTS adds the rest of its
  // exchange to the clock and the slot counter in its event slot, as the
  // receiver's Succeed does.
  VantNetwork& net = net_;
  const VantNetwork::Predicate stop_by = net.stop_by;
  const bool tail_added = frames_gain > 0 && params.basic == 0;
  const int64_t tail = tail_added ? params.slots_tail : 0;
  if (static_cast<int64_t>(net.step_count) + slots + tail > INT32_MAX - 1) return false;
  if (event > 0 && event < slots) {
    // The counts seen by the tests after the event.
    if (stop_by == &VantNetwork::StopByFrames &&
        !(static_cast<int64_t>(net.frame_count) + frames_gain < params.frames)) {
      return false;
    }
    if (stop_by == &VantNetwork::StopByAttempts &&
        !(static_cast<int64_t>(net.attempt_count) + attempts_gain < params.runs)) {
      return false;
    }
  }
  if (stop_by == &VantNetwork::StopBySteps &&
      !(static_cast<int64_t>(net.step_count) + slots - 1 + (event > 0 && event < slots ? tail : 0) <
        params.steps)) {
    return false;
  }
  const double limit = stop_by == &VantNetwork::StopByTime ? params.time : kNoLimit;
  double t = net.sim_time;
  if (event > 0) {
    const int32_t before = static_cast<int32_t>(event - 1);
    if (clock_.Add(t, before, limit) != before || !(t < limit)) return false;
    if (tail_added) t += params.slots_tail * params.slot;
    t += clock_.slot();
    const int32_t after = static_cast<int32_t>(slots - event);
    if (clock_.Add(t, after, limit) != after) return false;
  } else {
    const int32_t all = static_cast<int32_t>(slots);
    if (clock_.Add(t, all, limit) != all) return false;
  }
  net.sim_time = t;
  net.step_count += static_cast<int32_t>(slots + tail);
  return true;
}

bool ContentionCycles::CountDown() {
  // Every station counts its backoff down on an idle channel: the ones with
  // the smallest backoff m begin to transmit in the m-th slot, the others
  // count m slots.
  VantNetwork& net = net_;
  VantNode* const first = net.nodes.data();
  const int32_t count = static_cast<int32_t>(net.nodes.size());
  int32_t m = first[0].backoff;
  for (int32_t i = 1; i < count; ++i) m = std::min(m, first[i].backoff);
  if (!TakeSlots(m, 0, 0, 0)) return false;
  int32_t sending = 0;
  for (int32_t i = 0; i < count; ++i) {
    VantNode& node = first[i];
    if (node.backoff != m) {
      node.CountDown(m);
      continue;
    }
    node.CountDownToTransmission();
    senders_[sending++] = i;
  }
  net.CountIdleSlots(m - 1);
  net.CountTransmitters(sending, sending > 0 ? &first[senders_[sending - 1]] : nullptr);
  net.StateSense();         // the receiver senses the first slot of the frame(s)...
  (net.*net.next_state)();  // ...and acts on it
  return true;
}

bool ContentionCycles::FinishBusyPeriod() {
  // From the second slot of a transmission to the end of the DIFS after it.
  // A lone frame: L slots on the air, the answer (slots_response slots)
  // begins in its last slot, the transmitter succeeds when the answer time
  // is over, and a DIFS of idle slots follows. A collision: L slots on the
  // air, then the transmitters wait a DIFS for an answer that does not
  // come. Everybody else freezes in the second slot and waits the same
  // DIFS; at its end every station takes its backoff up again, or begins a
  // transmission with a backoff of 0.
  VantNetwork& net = net_;
  const bool success = net.transmitters == 1;
  const int32_t L = params.L;
  const int64_t slots =
      static_cast<int64_t>(L) + (success ? params.slots_response : 0) + params.slots_difs;
  // The receiver counts the frame when the answer is over, a collision once
  // the channel is idle.
  const int64_t event = success ? static_cast<int64_t>(L) + params.slots_response : L;
  // The stretch's first slot is the one being played; a transmitter's
  // sensing decides its success in the receiver's event slot (before the
  // RTS/CTS tail is added), its failure in the stretch's last slot.
  const int32_t first_slot = net.step_count;
  if (!TakeSlots(slots, event, success ? 1 : 0, 1)) return false;
  const int32_t decided_at = static_cast<int32_t>(first_slot + (success ? event : slots) - 1);

  net.FinishBusyPeriod(success);
  VantNode* const first = net.nodes.data();
  const int32_t count = static_cast<int32_t>(net.nodes.size());
  int32_t starting = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (first[i].FinishBusyPeriod(success, decided_at)) senders_[starting++] = i;
  }
  // Every slot after the last one on the air is idle to the channel's
  // counts (the answer only makes the stations sense it busy): slots L to
  // `slots` of the stretch, unless the last one begins the next
  // transmission, which the receiver then senses and acts on.
  net.CountIdleSlots(static_cast<int32_t>(slots - L));
  net.CountTransmitters(starting, starting > 0 ? &first[senders_[starting - 1]] : nullptr);
  if (starting > 0) {
    net.StateSense();
    (net.*net.next_state)();
  }
  return true;
}
