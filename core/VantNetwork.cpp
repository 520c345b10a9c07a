#include "core/VantNetwork.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/FastForward.h"
#include "core/Globals.h"
#include "core/RunChecks.h"
#include "core/Topology.h"
#include "core/VantReport.h"
#include "support/Failure.h"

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
      service_log(&step_count),
      last_sender(nullptr),
      next_state(&VantNetwork::StateSense),
      state(&VantNetwork::StateNothing),
      stop_by(nullptr),
      generate_rssi(&VantNetwork::GenerateRSSIIdeal),
      tracing_(false),
      trace_length_(0) {
  // Only the report's idle-run distribution reads the histogram, and a wide
  // backoff window would make it gigabytes: it is kept only with `pdf_idle`.
  if (params.pdf_idle != 0) {
    idle_runs.assign(static_cast<size_t>(params.cw_min << params.stage_max) + 1, 0);
  }

  if (VantReport::NeedsServiceTimes()) service_log.Enable();

  // The first limit that is set wins; negative limits count as not set.
  CheckStopCondition();
  CheckTimeLimit();
  if (params.frames > 0) {
    stop_by = &VantNetwork::StopByFrames;
  } else if (params.runs > 0) {
    stop_by = &VantNetwork::StopByAttempts;
  } else if (params.steps > 0) {
    stop_by = &VantNetwork::StopBySteps;
  } else {
    stop_by = &VantNetwork::StopByTime;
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

  // Settings that only the final station count can refute.
  CheckStations(params.nn);
}

VantNetwork::~VantNetwork() {}

void VantNetwork::BuildNodes(int32_t count) {
  nodes.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) nodes.emplace_back(i, &service_log);
}

// ---------------------------------------------------------------------------
// Slotted loop

void VantNetwork::Flow() {
  tracing_ = params.debug > 2;
  sim_watch.start();
  // The trace needs every slot; the fast-forward changes nothing else.
  if (params.ffwd != 0 && !tracing_) {
    FastForward engine(*this);
    engine.Run();
  } else {
    while ((this->*stop_by)()) PlaySlot();
  }
  sim_watch.stop();
  if (tracing_) {
    Trace('\n');
    FlushTrace();
  }
}

void VantNetwork::PlaySlot() {
  // Every station judges the last slot, then every station declares what
  // it does in this one; the sensing pass draws in station order.
  for (VantNode& node : nodes) node.StateAdvance();
  for (VantNode& node : nodes) node.StateAdvance();
  FinishSlot();
}

void VantNetwork::FinishSlot() {
  UpdateNetwork();
  (this->*next_state)();  // the receiver senses the slot...
  (this->*next_state)();  // ...and acts on it
  UpdateNetworkAP();
  StepCounters(1);
  sim_time += params.slot;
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

void VantNetwork::UpdateNetwork() {
  const bool fading = IsFading();
  const double threshold = params.rssi_thr_uw;
  const int32_t count = static_cast<int32_t>(nodes.size());
  if (count <= 0) {
    transmitters = 0;
    idle_run++;
    return;
  }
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
    rssi_matrix.ForColumn(i, [first, threshold](int32_t c, double power) {
      if (first[c].rssi < threshold) first[c].rssi += power;
    });
  }
  // Every station counts every transmitter of the slot, itself included.
  for (int32_t c = 0; c < count; ++c) first[c].transmitters = senders;
  transmitters = senders;
  CountChannel();
}

void VantNetwork::CountTransmitters(int32_t sending, VantNode* last) {
  if (sending > 0) last_sender = last;
  transmitters = sending;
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

bool VantNetwork::LoneStarter() const {
  return transmitters == 1 && last_sender->IsStartingTransmitting();
}

void VantNetwork::StartReception() {
  data_left = params.L - 1;
  if (data_left != 0) {
    next_state = &VantNetwork::StateFirstDATA;
  } else {
    EndFrame();
  }
}

void VantNetwork::EndFrame() {
  if (params.no_difs != 0) {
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
  } else if (LoneStarter()) {
    Trace('D');
    StartReception();
  } else if (transmitters == 1) {
    Trace('*');
    next_state = &VantNetwork::StateNothing;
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
    } else {
      EndFrame();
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
  } else if (LoneStarter()) {
    Trace('D');
    Collide();
    StartReception();
  } else if (transmitters == 1) {
    Trace('1');
    next_state = &VantNetwork::StateCollision;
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
  CountSuccess();
  if (params.basic == 0) {
    // The rest of an RTS/CTS exchange (data frame and final ACK) takes
    // time without being played slot by slot.
    StepCounters(params.slots_tail);
    sim_time += params.slots_tail * params.slot;
  }
}

void VantNetwork::CountSuccess() {
  frame_count++;
  attempt_count++;
  last_sender->ack = 0;
  busy_period = 0;
}

void VantNetwork::Collide() {
  collision_count++;
  attempt_count++;
  collision_slots += busy_period;
  busy_period = 0;
}

int32_t VantNetwork::ReceiverQuietSlots() const {
  const int32_t unbounded = VantNode::kUnbounded;
  // A lone transmitter that did not begin its frame in this slot.
  const bool lone_continuing = transmitters == 1 && !LoneStarter();
  if (next_state == &VantNetwork::StateSense) {
    if (state != &VantNetwork::StateNothing) return 0;
    return transmitters == 0 || lone_continuing ? unbounded : 0;
  }
  if (next_state == &VantNetwork::StateSenseDATA) {
    // The first slot of a frame is followed by StateWaitDATA ones, which
    // differ from it only in the operation's name (SkipReceiverSlots).
    if ((state != &VantNetwork::StateWaitDATA && state != &VantNetwork::StateFirstDATA) ||
        transmitters != 1) {
      return 0;
    }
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
    if (slots > 0) state = &VantNetwork::StateWaitDATA;
  } else if (next_state == &VantNetwork::StateSenseCollision) {
    busy_period += slots;
  } else if (next_state == &VantNetwork::StateSenseBogusACK) {
    ack_left -= slots;
  }
}

void VantNetwork::FinishBusyPeriod(bool success) {
  // The frame's slots after the first were busy like it.
  CountBusySlots(params.L - 1);
  if (success) {
    // The reception ran to its end and so did the answer.
    data_left = 0;
    ack_left = 0;
    CountSuccess();
  } else {
    busy_period += params.L - 1;
    Collide();
  }
  StateNothing();
}

void VantNetwork::FinishNoAckFrame(bool success) {
  // The frame's slots after the first were busy like it.
  CountBusySlots(params.L - 1);
  if (success) {
    // StateWaitDATA until the last slot, which counts the frame at once.
    data_left = 0;
    CountSuccess();
    StateNothing();
  } else {
    // StateCollision in every slot; the collision ends, or not, with the
    // transmitters of the slot after.
    busy_period += params.L - 1;
  }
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
  const int32_t count = static_cast<int32_t>(nodes.size());
  if (generate_rssi == &VantNetwork::GenerateRSSIIdeal) {
    // Every pair hears the ideal power, which draws nothing: no table.
    rssi_matrix.Uniform(count, GenerateRSSIIdeal());
  } else {
    // The diagonal is never read before it is written; start it at 0.
    rssi_matrix.Stored(count);
  }
}

void VantNetwork::InitializeRSSI(double value) {
  const int32_t count = static_cast<int32_t>(nodes.size());
  for (int32_t i = 0; i < count; ++i) {
    for (int32_t j = i + 1; j < count; ++j) SetRssi(i, j, value);
  }
}

void VantNetwork::InitializeRSSI() {
  // The ideal table already holds the generator's value for every pair.
  if (!rssi_matrix.stored()) return;
  const int32_t count = static_cast<int32_t>(nodes.size());
  for (int32_t i = 0; i + 1 < count; ++i) {
    for (int32_t j = i + 1; j < count; ++j) SetRssi(i, j, (this->*generate_rssi)());
  }
}

void VantNetwork::GenerateNodeRSSI(int32_t k) {
  const int32_t count = static_cast<int32_t>(nodes.size());
  for (int32_t j = 0; j < count; ++j) SetRssi(j, k, (this->*generate_rssi)());
}

void VantNetwork::ParseTopology() {
  const Topology topology(params.topology.source, params.rssi_thr_uw + 1.0);
  params.nn = topology.stations;
  BuildNodes(topology.stations);
  AllocateRSSI();
  InitializeRSSI(0.0);  // stations that share no group are hidden
  topology.ForEachPair([this](int32_t i, int32_t j, double power_uw) { SetRssi(i, j, power_uw); });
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

void VantNetwork::Statistics() { VantReport(*this).Print(); }
