#include "core/medium/VantNetwork.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/medium/Consistency.h"
#include "core/medium/Globals.h"
#include "core/medium/RunChecks.h"
#include "core/medium/Topology.h"

VantNetwork::VantNetwork()
    : clock(RunStopLimits(), params.slot, nullptr),
      busy_slots(0),
      idle_run(0),
      service_log(clock.steps_address()),
      traffic(clock.time_address()),
      receiver(&clock),
      channel_kind(ChannelKind::kIdeal),
      counted_from_start(true),
      off_grid_starts(false),
      shared_config_(nullptr),
      previous_start_(0.0) {
  // The receiver is built after the clock it points to.
  clock.EndsTrace(&receiver.trace);
  // The clock's stop rule is the first limit that is set (RunStopLimits).
  CheckStopCondition();
  CheckTimeLimit();

  if (params.topology.count > 0) {
    channel_kind = ChannelKind::kTopology;
    ParseTopology();
  } else {
    if (params.rssi_typ == 1) {
      channel_kind = ChannelKind::kUniformFading;
    } else if (params.rssi_typ == 2) {
      channel_kind = ChannelKind::kRayleighFading;
    } else {
      channel_kind = ChannelKind::kIdeal;
    }
    BuildNodes(params.nn);
    AllocateRSSI();
    InitializeRSSI();
  }

  // Settings that only the final station count can refute.
  CheckStations(params.nn, classes_);

  // Only the report's idle-run distribution reads the histogram, and a wide
  // backoff window would make it gigabytes: it is kept only with `pdf_idle`.
  if (params.pdf_idle != 0) idle_runs.assign(static_cast<size_t>(WidestWindow()) + 1, 0);
  shared_config_ = FindSharedConfig();
  if (params.exact_timing) {
    // No-ACK access waits for no DIFS: its grid restarts nowhere.
    const bool difs = params.no_difs == 0;
    durations = ExactDurations(params.slot, difs ? params.slots_difs : 0, params.difs);
    if (difs && params.eifs == 2) {
      durations.RestartAfterCollisionsAt(params.slots_eifs, params.time_eifs);
    }
  }
  for (const VantNode& node : nodes) off_grid_starts = off_grid_starts || node.config().at_once;
  if (off_grid_starts) starts_.reserve(nodes.size());
}

VantNetwork::~VantNetwork() {}

void VantNetwork::BuildNodes(int32_t count) {
  classes_ = CheckClasses(count);
  configs_ = StationConfigs(params, CheckTraffic(count, classes_), classes_);
  traffic.Build(configs_, Rand.LastSeed());
  nodes.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    nodes.emplace_back(i, configs_.Of(i), &service_log, traffic.QueueOf(i));
  }
}

const StationConfig* VantNetwork::FindSharedConfig() const {
  if (nodes.empty()) return nullptr;
  const StationConfig& first = nodes.front().config();
  for (const VantNode& node : nodes) {
    if (&node.config() != &first && node.config() != first) return nullptr;
  }
  return &first;
}

int32_t VantNetwork::WidestWindow() const {
  // Without stations, the window the parameter set gives every station.
  if (nodes.empty()) {
    const StationConfig any = StationConfigOf(params, 0.0);
    return any.cw_min << any.stage_max;
  }
  int32_t widest = 0;
  for (const VantNode& node : nodes) {
    widest = std::max(widest, node.config().cw_min << node.config().stage_max);
  }
  return widest;
}

// ---------------------------------------------------------------------------
// Slotted loop

void VantNetwork::Flow(bool end_line) {
  receiver.trace.Enable(params.debug > 2);
  while (Continues()) PlaySlot();
  if (end_line) receiver.trace.EndLine();
}

void VantNetwork::EndWarmUp() {
  if (traffic.Any()) TakeArrivals();
  const double now = clock.time();
  for (VantNode& node : nodes) {
    node.successes = 0;
    node.collisions = 0;
    node.slots_backoff = 0;
    node.slots_tx = 0;
    node.drops = 0;
    // A saturated station always serves a frame; a queue holds its own.
    node.unmeasured = node.queue != nullptr ? node.queue->frames() : 1;
    if (node.queue != nullptr) node.queue->StartMeasuring(now);
  }
  receiver.frame_count = 0;
  receiver.collision_count = 0;
  receiver.attempt_count = 0;
  receiver.collision_slots = 0;
  busy_slots = 0;
  std::fill(idle_runs.begin(), idle_runs.end(), 0);
  service_log.Clear();
  traffic.ClearSojourns();
  clock.EndWarmUp();
  counted_from_start = false;
}

void VantNetwork::PlaySlot() {
  if (traffic.Any()) TakeArrivals();
  // Every station judges the last slot, then every station declares what
  // it does in this one; the sensing pass draws in station order.
  for (VantNode& node : nodes) node.StateAdvance();
  if (off_grid_starts) {
    const double edge = clock.time();
    ResolveStarts(nodes, edge, previous_start_, clock.PassedAtOnce() > 0, params.time_detection,
                  rssi_matrix, params.rssi_thr_uw, starts_);
    previous_start_ = edge;
  }
  for (VantNode& node : nodes) node.StateAdvance();
  FinishSlot();
#ifndef NDEBUG
  CheckConsistency();
#endif
}

void VantNetwork::CheckConsistency() const {
  for (const VantNode& node : nodes) ::CheckConsistency(node, counted_from_start);
  ::CheckConsistency(receiver);
}

void VantNetwork::TakeArrivals() {
  const double now = clock.time();
  const int32_t passed = clock.PassedAtOnce();
  for (VantNode& node : nodes) {
    if (node.queue != nullptr && node.queue->NextArrival() < now) node.TakeArrivals(now, passed);
  }
}

void VantNetwork::EndRun() {
  for (VantNode& node : nodes) node.FinishRun();
  traffic.Finish(clock.time());
}

void VantNetwork::FinishSlot() {
  UpdateNetwork();
  receiver.Step();
  UpdateNetworkAP();
  if (durations.Enabled()) {
    clock.StepFor(receiver.frame_count, receiver.attempt_count,
                  durations.SlotLength(receiver, nodes));
    return;
  }
  clock.Step(receiver.frame_count, receiver.attempt_count);
}

void VantNetwork::UpdateNetwork() {
  const bool fading = IsFading();
  const double threshold = params.rssi_thr_uw;
  const int32_t count = static_cast<int32_t>(nodes.size());
  if (count <= 0) {
    receiver.Hear(0, nullptr);
    idle_run++;
    return;
  }
  VantNode* const first = nodes.data();
  for (int32_t c = 0; c < count; ++c) first[c].rssi = 0.0;
  int32_t senders = 0;
  VantNode* last = nullptr;
  for (int32_t i = 0; i < count; ++i) {
    VantNode& sender = first[i];
    // A station's channels are drawn afresh when it begins a new attempt,
    // before its own transmission of the slot is accounted.
    if (fading && sender.IsNewAttempt()) GenerateNodeRSSI(i);
    if (!sender.IsTransmitting()) continue;
    senders++;
    last = &sender;
    // Column i (what every station receives from i) is contiguous. Once a
    // station's sum reaches the threshold it hears a busy channel; later
    // transmitters add nothing.
    rssi_matrix.ForColumn(i, [first, threshold](int32_t c, double power) {
      if (first[c].rssi < threshold) first[c].rssi += power;
    });
  }
  // Every station counts every transmitter of the slot, itself included.
  for (int32_t c = 0; c < count; ++c) first[c].transmitters = senders;
  receiver.Hear(senders, last);
  CountChannel();
}

void VantNetwork::CountTransmitters(int32_t sending, VantNode* last) {
  receiver.Hear(sending, last);
  CountChannel();
}

void VantNetwork::CountChannel() {
  if (receiver.transmitters > 0) {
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
  if (!receiver.Answering()) return;
  const double threshold = params.rssi_thr_uw;
  for (VantNode& node : nodes) node.rssi = threshold;
}

// ---------------------------------------------------------------------------
// Received power

double VantNetwork::GenerateRSSIIdeal() { return params.rssi_thr_uw + 1.0; }

double VantNetwork::GenerateRSSIUniform() {
  return params.rssi_min_uw + Rand.Real() * (params.rssi_max_uw - params.rssi_min_uw);
}

double VantNetwork::GenerateRSSIRayleigh() {
  return Rand.RayleighFading(params.rssi_avg_uw, params.rssi_min_uw);
}

void VantNetwork::AllocateRSSI() {
  const int32_t count = static_cast<int32_t>(nodes.size());
  if (channel_kind == ChannelKind::kIdeal) {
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

template <typename Fill>
void VantNetwork::WithGenerator(Fill fill) {
  // The kind is dispatched once per table or row, not once per draw. Only
  // fading draws: the ideal channel stores no table and a topology's is
  // written from its groups.
  assert(IsFading());
  if (channel_kind == ChannelKind::kUniformFading) {
    fill([this] { return GenerateRSSIUniform(); });
  } else {
    fill([this] { return GenerateRSSIRayleigh(); });
  }
}

void VantNetwork::InitializeRSSI() {
  // The ideal table already holds the generator's value for every pair.
  if (!rssi_matrix.stored()) return;
  // Otherwise the channel fades (a topology writes its groups instead).
  const int32_t count = static_cast<int32_t>(nodes.size());
  WithGenerator([this, count](auto draw) {
    for (int32_t i = 0; i + 1 < count; ++i) {
      for (int32_t j = i + 1; j < count; ++j) SetRssi(i, j, draw());
    }
  });
}

void VantNetwork::GenerateNodeRSSI(int32_t k) {
  const int32_t count = static_cast<int32_t>(nodes.size());
  WithGenerator([this, count, k](auto draw) {
    for (int32_t j = 0; j < count; ++j) SetRssi(j, k, draw());
  });
}

void VantNetwork::ParseTopology() {
  const Topology topology(params.topology.source, params.rssi_thr_uw + 1.0);
  // ConfigureParams took the same count into `nn`.
  assert(topology.stations == params.nn);
  BuildNodes(topology.stations);
  AllocateRSSI();
  InitializeRSSI(0.0);  // stations that share no group are hidden
  topology.ForEachPair([this](int32_t i, int32_t j, double power_uw) { SetRssi(i, j, power_uw); });
}
