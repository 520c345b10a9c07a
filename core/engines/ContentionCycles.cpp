#include "core/engines/ContentionCycles.h"

#include <cassert>

namespace {

// The configuration every station shares, which the cycles play; an
// unused object, whose network may have none, keeps zeros.
const StationConfig& PlayedConfig(const VantNetwork& network, bool used) {
  static const StationConfig kUnused{};
  const StationConfig* shared = network.SharedConfig();
  assert(!used || shared != nullptr);
  return used && shared != nullptr ? *shared : kUnused;
}

}  // namespace

ContentionCycles::ContentionCycles(VantNetwork& network, int32_t* senders, bool used)
    : ContentionCycles(network, senders, used, PlayedConfig(network, used)) {}

ContentionCycles::ContentionCycles(VantNetwork& network, int32_t* senders, bool used,
                                   const StationConfig& config)
    : net_(network),
      senders_(senders),
      queue_(network.nodes.data(), used ? static_cast<int32_t>(network.nodes.size()) : 0),
      acknowledged_(!config.no_difs),
      L_(config.L),
      frame_end_(static_cast<int64_t>(config.L) + config.slots_response),
      frame_slots_(frame_end_ + config.slots_difs),
      collision_slots_(static_cast<int64_t>(config.L) + config.slots_difs),
      tail_(config.slots_tail) {}

ContentionCycles::~ContentionCycles() {}

bool ContentionCycles::Take(int64_t slots, int64_t event, bool success, int32_t attempts_gain) {
  const RunClock::Stretch stretch{slots, event, success ? 1 : 0, attempts_gain,
                                  success ? tail_ : 0};
  return net_.clock.Take(stretch, net_.receiver.frame_count, net_.receiver.attempt_count);
}

void ContentionCycles::Run() {
  queue_.Fill();
  bool counting = true;  // every station counts its backoff down
  for (;;) {
    if (counting) {
      if (!CountDown()) break;
    }
    counting = false;
    if (!(acknowledged_ ? FinishBusyPeriod() : FinishTransmission())) break;
    counting = net_.receiver.transmitters == 0;
  }
  queue_.Settle();
}

bool ContentionCycles::CountDown() {
  // Every station counts its backoff down on an idle channel: the ones with
  // the smallest backoff m begin to transmit in the m-th slot, the others
  // count m slots, which the queue keeps for them.
  VantNetwork& net = net_;
  const int32_t m = queue_.NextTransmission();
  if (!Take(m, 0, false, 0)) return false;
  const int32_t sending = queue_.CountDown(senders_);
  net.CountIdleSlots(m - 1);
  net.CountTransmitters(sending, &net.nodes[static_cast<size_t>(senders_[sending - 1])]);
  net.receiver.Step();  // the first slot of the frame(s)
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
  const int32_t sending = net.receiver.transmitters;
  const bool success = sending == 1;
  const int32_t L = L_;
  const int64_t slots = success ? frame_slots_ : collision_slots_;
  // The receiver counts the frame when the answer is over, a collision once
  // the channel is idle.
  const int64_t event = success ? frame_end_ : L;
  // The stretch's first slot is the one being played; a transmitter's
  // sensing decides its success in the receiver's event slot (before the
  // RTS/CTS tail is added), its failure in the stretch's last slot.
  const int32_t first_slot = net.clock.steps();
  if (!Take(slots, event, success, 1)) return false;
  const int32_t decided_at = static_cast<int32_t>(first_slot + (success ? event : slots) - 1);

  net.CountBusySlots(L - 1);  // the frame's slots after the first were busy like it
  net.receiver.FinishBusyPeriod(success);
  // The waiting stations sat the period out; the transmitters draw, in
  // index order, and those with a backoff of 1 or more wait again.
  queue_.SitOutBusyPeriod();
  const int32_t starting = FinishTransmitters(sending, success, decided_at);
  VantNode* const first = net.nodes.data();
  // Every slot after the last one on the air is idle to the channel's
  // counts (the answer only makes the stations sense it busy): slots L to
  // `slots` of the stretch, unless the last one begins the next
  // transmission, which the receiver then senses and acts on.
  net.CountIdleSlots(static_cast<int32_t>(slots - L));
  net.CountTransmitters(starting, starting > 0 ? &first[senders_[starting - 1]] : nullptr);
  if (starting > 0) net.receiver.Step();
  return true;
}

int32_t ContentionCycles::FinishTransmitters(int32_t sending, bool success, int32_t decided_at) {
  VantNode* const first = net_.nodes.data();
  int32_t starting = 0;
  for (int32_t k = 0; k < sending; ++k) {
    const int32_t i = senders_[k];
    VantNode& node = first[i];
    const bool again = acknowledged_ ? node.FinishBusyPeriod(success, decided_at)
                                     : node.FinishNoAckTransmission(success, decided_at);
    if (again) {
      senders_[starting++] = i;
    } else {
      queue_.Push(i);
    }
  }
  return starting;
}

bool ContentionCycles::FinishTransmission() {
  // From the second slot of a transmission to the slot after its last one.
  // The transmitters stay L slots on the air, all of them in the same
  // slots, so every slot has as many transmitters as the first: a lone
  // frame is received and counted in its last slot, and in the slot after
  // it each transmitter judges its frame, succeeds when it was alone, and
  // draws (in index order); with a backoff of 0 it transmits at once. A
  // collision is judged by the receiver in that slot too: it ends there
  // unless two or more stations begin a new transmission, which carries the
  // collision period on. Everybody else stays frozen in StateWaitCW.
  VantNetwork& net = net_;
  const int32_t sending = net.receiver.transmitters;
  const bool success = sending == 1;
  const int32_t L = L_;
  // The frame's count comes in slot L - 1 of the stretch, with the tests of
  // slot L after it; a collision is counted in slot L, after every test.
  if (!Take(L, success ? L - 1 : 0, success, success ? 1 : 0)) return false;
  // The transmitters judge their frame in the stretch's last slot, after
  // the RTS/CTS tail of a success was added: the slot before the counter.
  const int32_t decided_at = net.clock.steps() - 1;

  net.CountBusySlots(L - 1);  // the frame's slots after the first were busy like it
  net.receiver.FinishNoAckFrame(success);
  queue_.SitOutBusyPeriod();
  const int32_t starting = FinishTransmitters(sending, success, decided_at);
  VantNode* const first = net.nodes.data();
  // Slot L of the stretch: idle, or the first slot of the next
  // transmission; the receiver senses it and acts as in the loop (after a
  // collision that is what ends it).
  net.CountTransmitters(starting, starting > 0 ? &first[senders_[starting - 1]] : nullptr);
  net.receiver.Step();
  return true;
}
