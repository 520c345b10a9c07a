#include "core/engines/EngineChoice.h"

#include "core/engines/EventEngine.h"
#include "core/engines/FastForward.h"
#include "core/medium/Globals.h"

namespace {

// The trace needs every slot; otherwise `ffwd` decides.
bool PlaysEverySlot() { return params.ffwd == 0 || params.debug > 2; }

// Every station always has a frame to send: of the fast engines only the
// fast slot loop plays traffic below saturation yet (docs/traffic.md).
bool StationsAreSaturated(const VantNetwork& network) { return !network.traffic.Any(); }

// Every station uses acknowledged access.
bool AllAcknowledged(const VantNetwork& network) {
  for (const VantNode& node : network.nodes) {
    if (node.config().no_difs) return false;
  }
  return true;
}

// The stations do not all hear the same channel, and there are enough of
// them for the engine's bookkeeping to pay; no-ACK access is left to the
// slot loop.
bool StationsHearApart(const VantNetwork& network) {
  const bool apart = network.channel_kind == ChannelKind::kTopology || network.IsFading();
  return apart && AllAcknowledged(network) &&
         static_cast<int32_t>(network.nodes.size()) >= kFewestEventStations;
}

// Every station has the same configuration: the contention cycles move all
// stations alike and read one timing. Stations of classes that differ (or
// with unequal loads) do not, and the fast slot loop, which steps each by
// its own, plays them.
bool StationsShareOneConfiguration(const VantNetwork& network) {
  return network.SharedConfig() != nullptr;
}

// Every station hears every other one above the threshold and an empty
// channel below it, every station has the same configuration, and frames
// of two slots or more; with acknowledged access an answer that, once
// begun, lasts at least the DIFS that the transmitter waits for it. Then
// what happens between two draws is known in advance.
bool CyclesArePredictable(const VantNetwork& network) {
  const double threshold = params.rssi_thr_uw;
  if (network.channel_kind != ChannelKind::kIdeal || network.nodes.empty() ||
      !StationsShareOneConfiguration(network)) {
    return false;
  }
  const StationConfig* config = network.SharedConfig();
  const bool busy_periods =
      config->no_difs || (config->slots_difs >= 1 && config->slots_response >= config->slots_difs);
  return busy_periods && 0.0 < threshold && !(threshold + 1.0 < threshold) && config->L >= 2 &&
         config->slots_tail >= 0 && config->offset_cw >= 0;
}

}  // namespace

namespace {

// Plays the network with `engine` until the clock's stop rule ends it; the
// reference loop's trace line ends when `last`. The event engine starts
// where a run starts, on a quiet channel: after the warm-up (`resumed`)
// the network's own loop plays up to the first slot after one in which
// nobody transmitted and the receiver was free.
void Play(VantNetwork& network, Engine engine, bool last, bool resumed) {
  switch (engine) {
    case Engine::kReferenceLoop:
      network.Flow(last);
      break;
    case Engine::kEventEngine: {
      const Receiver& receiver = network.receiver;
      while (resumed && network.Continues() && !(receiver.Free() && receiver.transmitters == 0)) {
        network.PlaySlot();
      }
      EventEngine events(network);
      events.Run();
      break;
    }
    case Engine::kContentionCycles:
    case Engine::kFastSlotLoop: {
      FastForward fast(network, engine == Engine::kContentionCycles);
      fast.Run();
      break;
    }
  }
}

}  // namespace

Engine ChooseEngine(const VantNetwork& network) {
  if (PlaysEverySlot()) return Engine::kReferenceLoop;
  const bool saturated = StationsAreSaturated(network);
  if (saturated && StationsHearApart(network)) return Engine::kEventEngine;
  if (saturated && CyclesArePredictable(network)) return Engine::kContentionCycles;
  return Engine::kFastSlotLoop;
}

void Simulate(VantNetwork& network, Stopwatch* loop_watch) {
  const Engine engine = ChooseEngine(network);
  if (loop_watch != nullptr) loop_watch->start();
  // With a warm-up the engine plays it first, up to its time limit, and
  // then, the counters started again, the measured run: an engine of the
  // same kind, built afresh from the stations as they are (each engine
  // leaves them up to date when it stops), as at the start of a run.
  if (params.warmup > 0.0) {
    network.clock.BeginWarmUp(params.warmup);
    Play(network, engine, false, false);
    network.EndWarmUp();
  }
  Play(network, engine, true, params.warmup > 0.0);
  network.EndRun();
  if (loop_watch != nullptr) loop_watch->stop();
}
