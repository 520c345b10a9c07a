#include "core/VantNetwork.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/SlotClock.h"
#include "core/Topology.h"
#include "core/Vant.h"
#include "support/CSV.h"
#include "support/Failure.h"
#include "support/Functions.h"

namespace {
constexpr double kNoLimit = HUGE_VAL;
}

VantNetwork::VantNetwork()
    : frame_count(0),
      collision_count(0),
      attempt_count(0),
      step_count(0),
      sim_time(0.0),
      transmitters(0),
      data_left(0),
      ack_left(0),
      collision_slots(0),
      busy_slots(0),
      idle_run(0),
      busy_period(0),
      last_sender(nullptr),
      next_state(&VantNetwork::StateSense),
      state(&VantNetwork::StateNothing),
      stop_by(nullptr),
      generate_rssi(&VantNetwork::GenerateRSSIIdeal),
      sensed_(kUnknownChannel),
      tracing_(false),
      trace_length_(0),
      clock_(params.slot) {
  // Only the report's idle-run distribution reads the histogram, and a wide
  // backoff window would make it gigabytes: it is kept only with `pdf_idle`.
  if (params.pdf_idle != 0) {
    idle_runs.assign(static_cast<size_t>(params.cw_min << params.stage_max) + 1, 0);
  }

  // The first limit that is set wins; negative limits count as not set.
  if (params.frames > 0) {
    stop_by = &VantNetwork::StopByFrames;
  } else if (params.runs > 0) {
    stop_by = &VantNetwork::StopByAttempts;
  } else if (params.steps > 0) {
    stop_by = &VantNetwork::StopBySteps;
  } else if (params.time > 0.0) {
    stop_by = &VantNetwork::StopByTime;
  } else {
    Fail(1,
         "Error: You must specify a valid stop condition, either 'time', 'steps', 'runs' or "
         "'frames' (in order of precedence).");
  }

  if (params.topology.count > 0) {
    generate_rssi = &VantNetwork::GenerateRSSINothing;
    ParseTopology();
  } else {
    if (params.rssi_typ == 1) {
      generate_rssi = &VantNetwork::GenerateRSSIUniform;
    } else if (params.rssi_typ == 2) {
      generate_rssi = &VantNetwork::GenerateRSSIRayleigh;
    } else {
      generate_rssi = &VantNetwork::GenerateRSSIIdeal;
    }
    BuildNodes(params.nn);
    AllocateRSSI();
    InitializeRSSI();
  }

  data_left = params.L;
  ack_left = params.slots_response;
  senders_.assign(nodes.size(), 0);

  // Settings that only the final station count can refute.
  if (params.shownode >= params.nn && params.nn == 0) {
    Fail(2, "Error: option 'shownode' must be -1 when there are no stations, got '%s'\n",
         params.Quote("shownode", params.shownode).c_str());
  }
  if (params.shownode >= params.nn) {
    Fail(2, "Error: option 'shownode' must lie in -1..%ld (the stations are 0..%ld), got '%s'\n",
         static_cast<long>(params.nn) - 1, static_cast<long>(params.nn) - 1,
         params.Quote("shownode", params.shownode).c_str());
  }
  if (params.nn == 0 && (params.frames > 0 || params.runs > 0)) {
    Fail(2,
         "Error: a 'frames' or 'runs' limit needs at least 1 station to be reached; use 'time' "
         "or 'steps' with nn=0\n");
  }
}

VantNetwork::~VantNetwork() {}

void VantNetwork::BuildNodes(int32_t count) {
  nodes.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) nodes.emplace_back(i);
}

// ---------------------------------------------------------------------------
// Slotted loop

void VantNetwork::Flow() {
  tracing_ = params.debug > 2;
  // The trace needs every slot; the fast-forward changes nothing else.
  const bool fast_forward = params.ffwd != 0 && !tracing_;
  sim_watch.start();
  // Fixed for the run: the stations never move in memory and the model
  // never changes, so the loop reads them once.
  VantNode* const first = nodes.data();
  const int32_t count = static_cast<int32_t>(nodes.size());
  int32_t* const senders = senders_.data();
  const bool fading = IsFading();
  const double threshold = params.rssi_thr_uw;
  const double slot = params.slot;
  const int32_t slots_difs = params.slots_difs;
  const bool no_difs = params.no_difs != 0;
  const bool cycles = fast_forward && CanRunCycles();
  sensed_ = kUnknownChannel;  // whatever the stations hold, it is rewritten
  while ((this->*stop_by)()) {
    // A station's operations read only its own fields, so running its
    // sensing and its activity operation back to back, station by station,
    // is the same as two passes (the draws of the sensing operations still
    // come in station order). The activity tells who transmits.
    int32_t sending = 0;
    uint8_t any_flags = 0;
    bool patterned = true;  // every station repeats a pattern
    for (int32_t i = 0; i < count; ++i) {
      VantNode& node = first[i];
      // The common slots need no dispatch.
      if (!node.QuickStep(threshold, slots_difs, no_difs)) {
        node.StateAdvance();  // sensing
        node.StateAdvance();  // activity
      }
      const uint8_t flags = node.state_flags;
      senders[sending] = i;
      sending += flags & VantNode::kTransmitting;
      any_flags |= flags;
      patterned &= (flags & VantNode::kPatternMask) != 0;
    }
    if (fading && (any_flags & VantNode::kNewAttempt) != 0) {
      // A redraw falls between the stations' turns: keep the reference order.
      // A station that begins an attempt is in no pattern, so no
      // fast-forward follows such a slot.
      AccountSlot(fading, threshold);
      (this->*next_state)();  // the receiver senses the slot...
      (this->*next_state)();  // ...and acts on it
      UpdateNetworkAP();
      StepCounters(1);
      sim_time += slot;
      continue;
    }
    // Without a redraw the channel follows from the transmitters alone, and
    // the receiver reads nothing else of the stations: it runs before the
    // stations are given what they sense, so that AccountSenders knows the
    // receiver's override too.
    CountSenders(sending);
    (this->*next_state)();  // the receiver senses the slot...
    (this->*next_state)();  // ...and acts on it
    AccountSenders(sending, threshold);
    StepCounters(1);
    sim_time += slot;
    // A station that just began an operation cannot be in a pattern yet.
    if (fast_forward && patterned) {
      // Every station counting its backoff down on an idle channel: the
      // start of a contention cycle.
      if (cycles && sending == 0 && state == &VantNetwork::StateNothing &&
          (any_flags & VantNode::kPatternMask) == VantNode::kPatternBackoff) {
        RunCycles();
      } else {
        FastForward(slot);
      }
    }
  }
  sim_watch.stop();
  if (tracing_) {
    Trace('\n');
    FlushTrace();
  }
}

void VantNetwork::CountSenders(int32_t sending) {
  if (nodes.empty()) {
    transmitters = 0;
    idle_run++;
    return;
  }
  if (sending > 0) last_sender = &nodes[static_cast<size_t>(senders_[sending - 1])];
  transmitters = sending;
  CountChannel();
}

void VantNetwork::AccountSenders(int32_t sending, double threshold) {
  const int32_t count = static_cast<int32_t>(nodes.size());
  if (count <= 0) return;
  // While the receiver answers, every station, hidden or not, senses the
  // channel busy: a sum equal to the threshold is busy.
  const bool answering = state == &VantNetwork::StateXmitACK;
  // What the stations sense is a function of the channel's key (the power
  // table changes only in AccountSlot): when the key is the one the
  // stations already hold, there is nothing to write.
  int64_t key = kUnknownChannel;
  if (answering) {
    key = kAnswering - sending;
  } else if (sending == 0) {
    key = kIdleChannel;
  } else if (sending == 1) {
    key = senders_[0];
  }
  if (key != kUnknownChannel && key == sensed_) return;
  sensed_ = key;
  VantNode* const first = nodes.data();
  if (answering) {
    for (int32_t c = 0; c < count; ++c) {
      first[c].rssi = threshold;
      first[c].transmitters = sending;
    }
  } else if (sending == 0) {
    for (int32_t c = 0; c < count; ++c) {
      first[c].rssi = 0.0;
      first[c].transmitters = 0;
    }
  } else {
    // Station by station, the same sum as AccountSlot builds transmitter by
    // transmitter: from 0.0, in transmitter order, each term added only
    // while the sum is below the threshold.
    const int32_t* const senders = senders_.data();
    const double* const matrix = rssi_matrix.data();
    const size_t stride = static_cast<size_t>(count);
    if (sending == 1) {  // the common case, one column
      const double* const power = matrix + static_cast<size_t>(senders[0]) * stride;
      for (int32_t c = 0; c < count; ++c) {
        double sum = 0.0;
        if (sum < threshold) sum += power[c];
        first[c].rssi = sum;
        first[c].transmitters = 1;
      }
    } else {
      for (int32_t c = 0; c < count; ++c) {
        double sum = 0.0;
        for (int32_t k = 0; k < sending; ++k) {
          if (sum < threshold) sum += matrix[static_cast<size_t>(senders[k]) * stride + c];
        }
        first[c].rssi = sum;
        first[c].transmitters = sending;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Fast-forward

int32_t VantNetwork::ReceiverQuietSlots() const {
  const int32_t unbounded = VantNode::kUnbounded;
  // A lone transmitter that did not begin its frame in this slot.
  const bool lone_continuing = transmitters == 1 && !last_sender->IsStartingTransmitting();
  if (next_state == &VantNetwork::StateSense) {
    if (state != &VantNetwork::StateNothing) return 0;
    return transmitters == 0 || lone_continuing ? unbounded : 0;
  }
  if (next_state == &VantNetwork::StateSenseDATA) {
    if (state != &VantNetwork::StateWaitDATA || transmitters != 1) return 0;
    return data_left > 1 ? data_left - 1 : 0;
  }
  if (next_state == &VantNetwork::StateSenseCollision) {
    if (state != &VantNetwork::StateCollision) return 0;
    return transmitters >= 2 || lone_continuing ? unbounded : 0;
  }
  if (next_state == &VantNetwork::StateSenseBogusACK) {
    // Each answer slot sets the sender's flag; only once it is set already
    // is the slot a mere count.
    if (state != &VantNetwork::StateXmitACK || last_sender->ack != 1) return 0;
    return ack_left > 0 ? ack_left : 0;
  }
  return 0;
}

void VantNetwork::SkipReceiverSlots(int32_t slots) {
  if (next_state == &VantNetwork::StateSenseDATA) {
    data_left -= slots;
    busy_period += slots;
  } else if (next_state == &VantNetwork::StateSenseCollision) {
    busy_period += slots;
  } else if (next_state == &VantNetwork::StateSenseBogusACK) {
    ack_left -= slots;
  }
}

void VantNetwork::FastForward(double slot) {
  int32_t quiet = ReceiverQuietSlots();
  const int32_t count = static_cast<int32_t>(nodes.size());
  VantNode* const first = nodes.data();
  if (quiet > 0) quiet = VantNode::QuietSlots(first, count, quiet);
  // Leave the slots that reach the limit of the slot counter to the loop,
  // which stops there exactly as slot by slot.
  quiet = std::min(quiet, INT32_MAX - 1 - step_count);
  if (quiet <= 0) return;

  // The stop condition is tested before each skipped slot as before each
  // played one. Only `step_count` and `sim_time` move in these slots, so a
  // frames or attempts limit holds for all of them once it holds for the
  // first, a steps limit allows steps - step_count of them, and a time limit
  // is tested between the additions of `slot`.
  int32_t skipped = 0;
  if (stop_by == &VantNetwork::StopByTime) {
    skipped = clock_.Add(sim_time, quiet, params.time);
  } else if (stop_by == &VantNetwork::StopBySteps) {
    quiet = std::min(quiet, params.steps - step_count);
    if (quiet <= 0) return;
    skipped = clock_.Add(sim_time, quiet, kNoLimit);
  } else if (stop_by == &VantNetwork::StopByFrames || stop_by == &VantNetwork::StopByAttempts) {
    if (!(this->*stop_by)()) return;
    skipped = clock_.Add(sim_time, quiet, kNoLimit);
  } else {
    while (skipped < quiet && (this->*stop_by)()) {
      step_count++;
      sim_time += slot;
      ++skipped;
    }
    step_count -= skipped;
  }
  if (skipped == 0) return;
  step_count += skipped;

  VantNode::SkipSlots(first, count, skipped);
  SkipReceiverSlots(skipped);
  // The channel of the skipped slots is the one of the last played slot.
  if (count <= 0 || transmitters == 0) {
    idle_run += skipped;
  } else {
    busy_slots += skipped;  // idle_run is already 0
  }
}

// ---------------------------------------------------------------------------
// Contention cycles

bool VantNetwork::CanRunCycles() const {
  const double threshold = params.rssi_thr_uw;
  // Every station hears every other one above the threshold and an empty
  // channel below it; acknowledged access whose answer, once begun, lasts
  // at least the DIFS that the transmitter waits for it, and frames of two
  // slots or more.
  return generate_rssi == &VantNetwork::GenerateRSSIIdeal && !nodes.empty() &&
         params.no_difs == 0 && 0.0 < threshold && !(threshold + 1.0 < threshold) &&
         params.L >= 2 && params.slots_difs >= 1 && params.slots_response >= params.slots_difs &&
         params.slots_tail >= 0 && params.offset_cw >= 0 &&
         (stop_by == &VantNetwork::StopByTime || stop_by == &VantNetwork::StopBySteps ||
          stop_by == &VantNetwork::StopByFrames || stop_by == &VantNetwork::StopByAttempts);
}

bool VantNetwork::TakeSlots(int64_t slots, int64_t event, int32_t frames_gain,
                            int32_t attempts_gain) {
  // `slots` slots played at once; in slot `event` (1-based, 0 for none) the
  // receiver counts a frame or an attempt and, for a frame under RTS/CTS,
  // adds the rest of the exchange to the clock. The stop condition is tested
  // before every one of them as in the loop: nothing changes unless it holds
  // for all of them, and the slot counter's last slots are left to the loop.
  const bool tail_added = frames_gain > 0 && params.basic == 0;
  const int64_t tail = tail_added ? params.slots_tail : 0;
  if (static_cast<int64_t>(step_count) + slots + tail > INT32_MAX - 1) return false;
  if (event > 0 && event < slots) {
    // The counts seen by the tests after the event.
    if (stop_by == &VantNetwork::StopByFrames &&
        !(static_cast<int64_t>(frame_count) + frames_gain < params.frames)) {
      return false;
    }
    if (stop_by == &VantNetwork::StopByAttempts &&
        !(static_cast<int64_t>(attempt_count) + attempts_gain < params.runs)) {
      return false;
    }
  }
  if (stop_by == &VantNetwork::StopBySteps &&
      !(static_cast<int64_t>(step_count) + slots - 1 + (event > 0 && event < slots ? tail : 0) <
        params.steps)) {
    return false;
  }
  const double limit = stop_by == &VantNetwork::StopByTime ? params.time : kNoLimit;
  double t = sim_time;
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
  sim_time = t;
  step_count += static_cast<int32_t>(slots + tail);
  return true;
}

bool VantNetwork::CountDown() {
  // Every station counts its backoff down on an idle channel: the ones with
  // the smallest backoff m begin to transmit in the m-th slot, the others
  // count m slots.
  VantNode* const first = nodes.data();
  const int32_t count = static_cast<int32_t>(nodes.size());
  int32_t m = first[0].backoff;
  for (int32_t i = 1; i < count; ++i) m = std::min(m, first[i].backoff);
  if (!TakeSlots(m, 0, 0, 0)) return false;
  int32_t sending = 0;
  for (int32_t i = 0; i < count; ++i) {
    VantNode& node = first[i];
    if (node.backoff != m) {
      node.backoff -= m;
      node.slots_backoff += m;
      continue;
    }
    // StateSenseCW ends the backoff and StateXmitFirstDATA begins.
    node.backoff = 0;
    node.slots_backoff += m - 1;
    node.ResetDATA();
    node.StateXmitFirstDATA();
    senders_[sending++] = i;
  }
  idle_run += m - 1;
  CountSenders(sending);
  StateSense();           // the receiver senses the first slot of the frame(s)...
  (this->*next_state)();  // ...and acts on it
  return true;
}

bool VantNetwork::FinishBusyPeriod() {
  // From the first slot of a transmission to the end of the DIFS after it.
  // A lone frame: L slots on the air, the answer (slots_response slots)
  // begins in its last slot, the transmitter succeeds when the answer time
  // is over, and a DIFS of idle slots follows. A collision: L slots on the
  // air, then the transmitters wait a DIFS for an answer that does not
  // come. Everybody else freezes in the second slot and waits the same
  // DIFS; at its end every station takes its backoff up again, or begins a
  // transmission with a backoff of 0.
  const int32_t sending = transmitters;
  const bool success = sending == 1;
  const int32_t L = params.L;
  const int32_t difs = params.slots_difs;
  const int32_t response = params.slots_response;
  const int64_t slots = static_cast<int64_t>(L) + (success ? response : 0) + difs;
  // The receiver counts the frame when the answer is over, a collision once
  // the channel is idle.
  const int64_t event = success ? static_cast<int64_t>(L) + response : L;
  if (!TakeSlots(slots, event, success ? 1 : 0, 1)) return false;

  busy_slots += L - 1;
  if (success) {
    data_left = 0;
    ack_left = 0;
    frame_count++;
    attempt_count++;
    last_sender->ack = 0;
    busy_period = 0;
  } else {
    busy_period += L - 1;
    Collide();
  }
  StateNothing();

  VantNode* const first = nodes.data();
  const int32_t count = static_cast<int32_t>(nodes.size());
  int32_t starting = 0;
  for (int32_t i = 0; i < count; ++i) {
    VantNode& node = first[i];
    if (node.IsTransmitting()) {
      node.slots_tx += L - 1;
      node.data_left = 0;
      node.ack = 0;
      if (success) {
        node.ack_left = 0;
        node.Succeed();
        node.difs_left = 0;
      } else {
        node.ack_left = response - difs;
        node.Collide();
      }
      if (node.backoff == 0) {
        node.ResetDATA();
        node.StateXmitFirstDATA();
        senders_[starting++] = i;
        continue;
      }
    } else {
      node.difs_left = 0;
    }
    node.StateWaitCW();
  }
  // Every slot after the last one on the air is idle to the channel's
  // counts (the answer only makes the stations sense it busy): slots L to
  // `slots` of the stretch, unless the last one begins the next
  // transmission.
  idle_run += static_cast<int32_t>(slots - L) + (starting > 0 ? 0 : 1);
  if (starting > 0) {
    CountSenders(starting);
    StateSense();
    (this->*next_state)();
  } else {
    transmitters = 0;
  }
  return true;
}

void VantNetwork::RunCycles() {
  bool counting = true;  // every station counts its backoff down
  for (;;) {
    if (counting) {
      if (!CountDown()) break;
    }
    counting = false;
    if (!FinishBusyPeriod()) break;
    counting = transmitters == 0;
  }
  // Hand the stations what they sense of the last slot, as the loop would.
  sensed_ = kUnknownChannel;
  AccountSenders(transmitters, params.rssi_thr_uw);
}

void VantNetwork::StepCounters(int32_t slots) {
  if (static_cast<int64_t>(step_count) + slots > INT32_MAX) {
    if (tracing_) {  // keep the trace of the slots that did run
      Trace('\n');
      FlushTrace();
    }
    Fail(2,
         "Error: the run reached 2147483647 slots, the limit of its slot counter, before its "
         "stop condition; set a smaller limit\n");
  }
  step_count += slots;
}

bool VantNetwork::IsFading() const {
  return generate_rssi == &VantNetwork::GenerateRSSIUniform ||
         generate_rssi == &VantNetwork::GenerateRSSIRayleigh;
}

void VantNetwork::UpdateNetwork() { AccountSlot(IsFading(), params.rssi_thr_uw); }

void VantNetwork::AccountSlot(bool fading, double threshold) {
  const int32_t count = static_cast<int32_t>(nodes.size());
  if (count <= 0) {
    transmitters = 0;
    idle_run++;
    return;
  }
  sensed_ = kUnknownChannel;
  VantNode* const first = nodes.data();
  for (int32_t c = 0; c < count; ++c) first[c].rssi = 0.0;
  int32_t senders = 0;
  for (int32_t i = 0; i < count; ++i) {
    VantNode& sender = first[i];
    // A station's channels are drawn afresh when it begins a new attempt,
    // before its own transmission of the slot is accounted.
    if (fading && sender.IsNewAttempt()) GenerateNodeRSSI(i);
    if (!sender.IsTransmitting()) continue;
    senders++;
    last_sender = &sender;
    // Column i (what every station receives from i) is contiguous. Once a
    // station's sum reaches the threshold it hears a busy channel; later
    // transmitters add nothing.
    const double* power = &Rssi(0, i);
    for (int32_t c = 0; c < count; ++c) {
      if (first[c].rssi < threshold) first[c].rssi += power[c];
    }
  }
  // Every station counts every transmitter of the slot, itself included.
  for (int32_t c = 0; c < count; ++c) first[c].transmitters = senders;
  transmitters = senders;
  CountChannel();
}

void VantNetwork::CountChannel() {
  if (transmitters > 0) {
    busy_slots++;
    if (idle_run != 0 && !idle_runs.empty()) {
      // Runs longer than the histogram go to its last cell.
      const size_t last = idle_runs.size() - 1;
      idle_runs[std::min(static_cast<size_t>(idle_run), last)]++;
    }
    idle_run = 0;
  } else {
    idle_run++;
  }
}

void VantNetwork::UpdateNetworkAP() {
  // While the receiver answers, every station, hidden or not, senses the
  // channel busy: a sum equal to the threshold is busy.
  if (state != &VantNetwork::StateXmitACK) return;
  sensed_ = kUnknownChannel;
  const double threshold = params.rssi_thr_uw;
  for (VantNode& node : nodes) node.rssi = threshold;
}

// ---------------------------------------------------------------------------
// Receiver

void VantNetwork::StateNothing() {
  state = &VantNetwork::StateNothing;
  next_state = &VantNetwork::StateSense;
}

void VantNetwork::StateFirstDATA() {
  state = &VantNetwork::StateFirstDATA;
  busy_period++;
  next_state = &VantNetwork::StateSenseDATA;
}

void VantNetwork::StateWaitDATA() {
  state = &VantNetwork::StateWaitDATA;
  busy_period++;
  next_state = &VantNetwork::StateSenseDATA;
}

void VantNetwork::StateCollision() {
  state = &VantNetwork::StateCollision;
  busy_period++;
  next_state = &VantNetwork::StateSenseCollision;
}

void VantNetwork::StateXmitACK() {
  state = &VantNetwork::StateXmitACK;
  next_state = &VantNetwork::StateSenseBogusACK;
}

void VantNetwork::StartReception() {
  data_left = params.L - 1;
  if (data_left != 0) {
    next_state = &VantNetwork::StateFirstDATA;
  } else if (params.no_difs != 0) {
    Succeed();
    next_state = &VantNetwork::StateNothing;
  } else {
    ack_left = params.slots_response;
    next_state = &VantNetwork::StateXmitACK;
  }
}

void VantNetwork::StateSense() {
  state = &VantNetwork::StateSense;
  if (transmitters == 0) {
    Trace('.');
    next_state = &VantNetwork::StateNothing;
  } else if (transmitters == 1) {
    if (last_sender->IsStartingTransmitting()) {
      Trace('D');
      StartReception();
    } else {
      Trace('*');
      next_state = &VantNetwork::StateNothing;
    }
  } else {
    TraceCount();
    next_state = &VantNetwork::StateCollision;
  }
}

void VantNetwork::StateSenseDATA() {
  state = &VantNetwork::StateSenseDATA;
  if (transmitters == 1) {
    Trace('D');
    data_left--;
    if (data_left != 0) {
      next_state = &VantNetwork::StateWaitDATA;
    } else if (params.no_difs != 0) {
      Succeed();
      next_state = &VantNetwork::StateNothing;
    } else {
      ack_left = params.slots_response;
      next_state = &VantNetwork::StateXmitACK;
    }
  } else if (transmitters == 0) {
    Trace('?');
    next_state = &VantNetwork::StateNothing;
  } else {
    TraceCount();
    next_state = &VantNetwork::StateCollision;
  }
}

void VantNetwork::StateSenseCollision() {
  state = &VantNetwork::StateSenseCollision;
  if (transmitters == 0) {
    Trace('.');
    Collide();
    next_state = &VantNetwork::StateNothing;
  } else if (transmitters == 1) {
    if (last_sender->IsStartingTransmitting()) {
      Trace('D');
      Collide();
      StartReception();
    } else {
      Trace('1');
      next_state = &VantNetwork::StateCollision;
    }
  } else {
    TraceCount();
    next_state = &VantNetwork::StateCollision;
  }
}

void VantNetwork::StateSenseBogusACK() {
  state = &VantNetwork::StateSenseBogusACK;
  // The answer is sent whatever happens on the channel meanwhile.
  Trace('A');
  if (ack_left != 0) {
    ack_left--;
    last_sender->ack = 1;
    next_state = &VantNetwork::StateXmitACK;
  } else {
    Succeed();
    next_state = &VantNetwork::StateNothing;
  }
}

void VantNetwork::Succeed() {
  frame_count++;
  attempt_count++;
  last_sender->ack = 0;
  busy_period = 0;
  if (params.basic == 0) {
    // The rest of an RTS/CTS exchange (data frame and final ACK) takes
    // time without being played slot by slot.
    StepCounters(params.slots_tail);
    sim_time += params.slots_tail * params.slot;
  }
}

void VantNetwork::Collide() {
  collision_count++;
  attempt_count++;
  collision_slots += busy_period;
  busy_period = 0;
}

// ---------------------------------------------------------------------------
// Stop conditions

bool VantNetwork::StopByFrames() { return frame_count < params.frames; }

bool VantNetwork::StopByAttempts() { return attempt_count < params.runs; }

bool VantNetwork::StopBySteps() { return step_count < params.steps; }

bool VantNetwork::StopByTime() { return sim_time < params.time; }

// ---------------------------------------------------------------------------
// Received power

double VantNetwork::GenerateRSSIIdeal() { return params.rssi_thr_uw + 1.0; }

double VantNetwork::GenerateRSSINothing() { return 0.0; }

double VantNetwork::GenerateRSSIUniform() {
  return params.rssi_min_uw + Rand.Real() * (params.rssi_max_uw - params.rssi_min_uw);
}

double VantNetwork::GenerateRSSIRayleigh() {
  return Rand.RayleighFading(params.rssi_avg_uw, params.rssi_min_uw);
}

void VantNetwork::AllocateRSSI() {
  const size_t count = nodes.size();
  // The diagonal is never read before it is written; start it at 0.
  rssi_matrix.assign(count * count, 0.0);
}

void VantNetwork::InitializeRSSI(double value) {
  const int32_t count = static_cast<int32_t>(nodes.size());
  for (int32_t i = 0; i < count; ++i) {
    for (int32_t j = i + 1; j < count; ++j) Rssi(i, j) = Rssi(j, i) = value;
  }
}

void VantNetwork::InitializeRSSI() {
  const int32_t count = static_cast<int32_t>(nodes.size());
  for (int32_t i = 0; i + 1 < count; ++i) {
    for (int32_t j = i + 1; j < count; ++j) Rssi(i, j) = Rssi(j, i) = (this->*generate_rssi)();
  }
}

void VantNetwork::GenerateNodeRSSI(int32_t k) {
  const int32_t count = static_cast<int32_t>(nodes.size());
  for (int32_t j = 0; j < count; ++j) Rssi(j, k) = Rssi(k, j) = (this->*generate_rssi)();
}

void VantNetwork::ParseTopology() {
  const Topology topology(params.topology.source, params.rssi_thr_uw + 1.0);
  params.nn = topology.stations;
  BuildNodes(topology.stations);
  AllocateRSSI();
  InitializeRSSI(0.0);  // stations that share no group are hidden
  topology.ForEachPair(
      [this](int32_t i, int32_t j, double power_uw) { Rssi(i, j) = Rssi(j, i) = power_uw; });
}

// ---------------------------------------------------------------------------
// Trace

void VantNetwork::Trace(char item) {
  if (!tracing_) return;
  if (trace_length_ + 1 > sizeof trace_buffer_) FlushTrace();
  trace_buffer_[trace_length_++] = item;
}

void VantNetwork::TraceCount() {
  if (!tracing_) return;
  if (trace_length_ + 16 > sizeof trace_buffer_) FlushTrace();
  trace_length_ += static_cast<size_t>(std::snprintf(trace_buffer_ + trace_length_, 16, "%ld%s",
                                                     static_cast<long>(transmitters),
                                                     transmitters > 9 ? "|" : ""));
}

void VantNetwork::FlushTrace() {
  std::fwrite(trace_buffer_, 1, trace_length_, stderr);
  trace_length_ = 0;
}

// ---------------------------------------------------------------------------
// Report

namespace {

// "%g", but NaN always as "nan" (the C library may print "-nan").
void PrintG(double value) {
  if (std::isnan(value)) {
    std::printf("nan");
  } else {
    std::printf("%g", value);
  }
}

}  // namespace

void VantNetwork::PrintStationRows() {
  const double n = step_count;
  const double t = sim_time;
  int32_t first = 0;
  int32_t last = params.nn - 1;
  if (params.shownode >= 0) first = last = params.shownode;
  for (int32_t k = first; k <= last; ++k) {
    const VantNode& node = nodes[k];
    const double s = node.successes;
    const double c = node.collisions;
    const double w = node.slots_backoff;
    const double x = node.slots_tx;
    SimpleStats table;
    table.Push("id", node.id);
    table.Push("L", params.L);
    table.Push("W", params.cw_min);
    table.Push("Ps", s / (s + c));
    table.Push("Pc", 1 - s / (s + c));
    table.Push("Pb", x / (x + w));
    table.Push("Pi", w / (w + x));
    table.Push("T", s * params.DATA / t);
    table.Push("S", s * params.DATA / t / params.B);
    table.Push("S_slots", s * params.slots_data / n);
    table.Push("pktps", s / t);
    table.Push("attempts", node.successes + node.collisions);
    table.Push("frames", node.successes);
    table.Push("collisions", node.collisions);
    table.Push("Xs", s / n);
    table.Push("Xc", c / n);
    if (params.debug != 0) table.HeaderOnce();
    table.Print();
  }
}

void VantNetwork::PrintIdleRuns() const {
  std::printf("idle_slots, count, prob, glob_prob, idle_glob_prob\n");
  const int32_t last = params.cw_min << params.stage_max;
  if (last < 0) return;
  int64_t total = 0;
  for (int32_t j = 0; j <= last; ++j) total += idle_runs[j];
  const double n = step_count;
  for (int32_t j = 0; j <= last; ++j) {
    const double h = idle_runs[j];
    std::printf("%d, %ld, ", static_cast<int>(j), static_cast<long>(idle_runs[j]));
    PrintG(h / static_cast<double>(total));
    std::printf(", ");
    PrintG(h / n);
    std::printf(", ");
    PrintG(j * h / n);
    std::printf("\n");
  }
}

void VantNetwork::PushNetworkColumns() {
  // Sums over every station, whatever `shownode` shows; 64-bit so that the
  // slots of many stations cannot wrap.
  int64_t sum_s = 0, sum_c = 0, sum_x = 0, sum_w = 0;
  for (const VantNode& node : nodes) {
    sum_s += node.successes;
    sum_c += node.collisions;
    sum_x += node.slots_tx;
    sum_w += node.slots_backoff;
  }
  const int32_t nn = params.nn;
  const double F = frame_count;
  const double A = attempt_count;
  const double K = collision_count;
  const double n = step_count;
  const double t = sim_time;
  const double Q = collision_slots;
  const double U = busy_slots;
  const double B = params.B;
  const double s = static_cast<double>(sum_s);
  const double c = static_cast<double>(sum_c);
  const double x = static_cast<double>(sum_x);
  const double w = static_cast<double>(sum_w);

  const double Smac = F * (static_cast<double>(params.DATA) + params.APP) / t / B;
  const double Sapp = F * params.DATA / t / B;
  const double Sslots = F * params.slots_data / n;
  const double Sfrac = Sslots * params.DATA / B / params.time_data;
  auto per_node = [nn](int64_t sum) { return nn > 0 ? static_cast<int32_t>(sum / nn) : 0; };

  SimpleStats& table = stats_table;
  table.Push("nn", nn);
  table.Push("B", params.B);
  table.Push("DATA", params.DATA);
  table.Push("L", params.L);
  table.Push("slotsDATA", params.slots_data);
  table.Push("APP", params.APP);
  table.Push("W", params.cw_min);
  table.Push("m", params.stage_max);
  table.Push("f", params.retry_limit - params.stage_max);
  table.Push("difs", params.difs);
  table.Push("sifs", params.sifs);
  table.Push("slot", params.slot);
  table.Push("rssi_min", params.rssi_min);
  table.Push("rssi_min_uw", params.rssi_min_uw);
  table.Push("rssi_max", params.rssi_max);
  table.Push("rssi_max_uw", params.rssi_max_uw);
  table.Push("rssi_avg", params.rssi_avg);
  table.Push("rssi_avg_uw", params.rssi_avg_uw);
  table.Push("rssi_thresh", params.rssi_thr);
  table.Push("rssi_thresh_pw", params.rssi_thr_uw);
  table.Push("time", t);
  table.Push("steps", step_count);
  table.Push("attempts", attempt_count);
  table.Push("frames", frame_count);
  table.Push("collisions", collision_count);
  table.Push("attempts_node", per_node(sum_s + sum_c));
  table.Push("frames_node", per_node(sum_s));
  table.Push("collisions_node", per_node(sum_c));
  table.Push("Ps", attempt_count > 0 ? F / A : 0.0);
  table.Push("Pc", attempt_count > 0 ? 1 - F / A : 1.0);
  table.Push("Pb", U / n);
  table.Push("Pi", 1 - U / n);
  table.Push("Ps_node", s / (s + c));
  table.Push("Pc_node", 1 - s / (s + c));
  table.Push("Pi_node", w / (w + x));
  table.Push("Pb_node", x / (w + x));
  table.Push("T", Smac * B);
  table.Push("T_app", Sapp * B);
  table.Push("S", Smac);
  table.Push("S_slots", Sslots);
  table.Push("S_frac", Sfrac);
  table.Push("S_app", Sapp);
  table.Push("T_node", Smac * B / nn);
  table.Push("T_node_app", Sapp * B / nn);
  table.Push("S_node", Smac / nn);
  table.Push("S_node_slots", Sslots / nn);
  table.Push("S_node_frac", Sfrac / nn);
  table.Push("S_node_app", Sapp / nn);
  table.Push("t_coll", Q * params.slot / K);
  table.Push("t_coll_slots", Q / K);
  table.Push("t_coll_data", Q / K / params.slots_data);
  table.Push("pktps", F / t);
  table.Push("pktps_node", F / t / nn);
}

void VantNetwork::Statistics() {
  if (params.pdf_nodes != 0 || params.shownode >= 0) PrintStationRows();
  PushNetworkColumns();
  if (params.pdf_idle != 0) PrintIdleRuns();
  stats_table.csv = params.csv;
  if (params.debug != 0 && params.shownode < 0) stats_table.Header(&params.stats);
  if (params.shownode < 0) stats_table.Print(&params.stats);
  if (params.debug >= 2) sim_watch.print("sim");
}
