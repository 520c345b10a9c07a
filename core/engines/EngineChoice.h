#ifndef VANT_CORE_ENGINES_ENGINECHOICE_H_
#define VANT_CORE_ENGINES_ENGINECHOICE_H_

#include <cstdint>

#include "core/medium/VantNetwork.h"
#include "stats/Stopwatch.h"

// Which engine plays a run, chosen in one place above the network. Every
// engine plays the slots of the reference loop (VantNetwork::Flow) and
// leaves the network, the stations, the order of draws and the clock
// exactly as it would (docs/fast-forward.md); they differ in the work they
// spare and in what they need of the run. The first whose preconditions
// hold plays it:
//
//   engine             preconditions
//   reference loop     `ffwd` off, or the trace on (`debug` above 2): every
//                      slot is played as the rules read; or the medium's
//                      timing rules (`timing=exact`, `ack_timeout=1`,
//                      `at_once=1`, `eifs=2`: docs/timing.md), which only
//                      the state operations and the network's own slot
//                      know
//   event engine       a topology or fading (uniform or Rayleigh),
//                      acknowledged access (basic or RTS/CTS) at every
//                      station and at least kFewestEventStations stations,
//                      saturated or with a load (core/engines/EventEngine.h)
//   contention cycles  an ideal channel with stations that all have one
//                      access and frame timing, whatever their loads
//                      (StationConfig::SharesAccessAndTiming), frames of
//                      2 slots or more, and with answers an answer at least
//                      as long as the DIFS of 1 slot or more
//                      (core/engines/ContentionCycles.h, played by the fast slot
//                      loop between its slots)
//   fast slot loop     anything else (core/engines/FastForward.h)
//
// With a load the event engine takes the channels and access it takes
// without one, and the contention cycles acknowledged access, basic or
// RTS/CTS (core/engines/LoadedCycles.h); the fast slot loop plays the rest
// (loaded no-ACK access on an ideal channel, fewer than
// kFewestEventStations stations): it takes the arrivals at the start of
// every slot it plays and never skips past one.
enum class Engine : uint8_t { kReferenceLoop, kEventEngine, kContentionCycles, kFastSlotLoop };

// Below this many stations the fast slot loop is as fast as the event
// engine: measured (wall time, fading and topologies at 6 and 54 Mbit/s),
// the two are even at 2 stations and the engine is faster from 3 on.
constexpr int32_t kFewestEventStations = 3;

// The engine for the built network and the run's options.
Engine ChooseEngine(const VantNetwork& network);

// Runs the network until its stop rule ends the run, with the engine
// ChooseEngine names; `loop_watch` (if given) times the loop, from the
// engine's start to its end.
void Simulate(VantNetwork& network, Stopwatch* loop_watch = nullptr);

#endif  // VANT_CORE_ENGINES_ENGINECHOICE_H_
