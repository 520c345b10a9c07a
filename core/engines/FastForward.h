#ifndef VANT_CORE_ENGINES_FASTFORWARD_H_
#define VANT_CORE_ENGINES_FASTFORWARD_H_

#include <cstdint>
#include <vector>

#include "core/engines/ArrivalHeap.h"
#include "core/medium/SlotClock.h"
#include "core/medium/VantNetwork.h"

// The fast slot loop (option `ffwd`, on by default): the fast-forward of
// every run that no other engine takes (core/engines/EngineChoice.h), on any
// channel (ideal, fading or a topology) and with loads. It plays the slots
// of VantNetwork::PlaySlot with less work and leaves the network, the
// stations, the order of draws and the clock exactly as the reference loop
// would:
//  - a station's commonest slots are stepped inline (VantNode::QuickStep);
//    a slot with a fading redraw is finished as the network finishes it;
//    without one the receiver runs before the stations are given their
//    power sums, and the sums are not written again when the channel is the
//    one the stations already hold;
//  - slot skipping: after a slot in which every station and the receiver
//    repeat a pattern, the coming slots in which only counters move are
//    taken at once (VantNode::QuietSlots, Receiver::QuietSlots);
//  - with `cycles`, whole contention cycles on an ideal channel, of either
//    access mode (core/engines/ContentionCycles.h), whenever every station counts
//    its backoff down on an idle channel; with loads (acknowledged access,
//    core/engines/LoadedCycles.h) whenever every station counts down or is
//    asleep;
//  - with loads, the arrivals are taken at the start of every slot it
//    plays, and no skip passes a slot that takes one; the loaded
//    stations' next arrivals are kept in a heap (core/engines/ArrivalHeap.h),
//    so that a take costs the stations it serves.
// Each station's rules read its own configuration (VantNode::config());
// the loop itself reads only the channel's threshold and the slot length.
// Whether it plays a run, and with cycles or not, is chosen in
// core/engines/EngineChoice.h. The stop rule holds before every slot it plays, as
// in the loop; the engine advances the network's clock (core/medium/RunClock.h)
// only through the clock's operations: a slot, a skip, a stretch. The
// engine writes a station's `rssi` and `transmitters` as the network does
// and moves everything else of a station through the station's own
// operations. Why each step is exact: docs/fast-forward.md.
class FastForward {
 public:
  // REQUIRES: the network is built; it outlives the engine. `cycles`
  // REQUIRES what the contention cycles need (core/engines/EngineChoice.h).
  FastForward(VantNetwork& network, bool cycles);
  virtual ~FastForward();

  // Runs until the network's stop rule ends the run.
  void Run();

 private:
  // What every station senses of a slot without redraw whose transmitters
  // are the first `sending` entries of `senders_`, with the receiver's
  // override of the slot already decided.
  void AccountSenders(int32_t sending, double threshold);
  // Skips the coming slots in which only counters change.
  void SkipQuietSlots();
  // Of the next `slots` slots, how many begin before any station's next
  // arrival is due to be taken (all of them without loads): a skip may not
  // pass the slot that takes an arrival (docs/traffic.md).
  int32_t ArrivalFreeSlots(int32_t slots);
  // The loaded stations' next arrivals into the heap (the start of Run),
  // and the take at a slot's start of the stations whose next arrival is
  // before it, each re-keyed after its take.
  void FillArrivals();
  void TakeDueArrivals();

  VantNetwork& net_;
  const bool cycles_;
  // The stations transmitting in the current slot, in station order.
  std::vector<int32_t> senders_;
  // The channel whose power sums and transmitter count every station holds
  // (rssi, transmitters): the lone transmitter's index, kIdleChannel,
  // kAnswering minus the number of transmitters while the receiver answers,
  // or kUnknownChannel (several transmitters, or written elsewhere).
  static constexpr int64_t kIdleChannel = -1;
  static constexpr int64_t kUnknownChannel = -2;
  static constexpr int64_t kAnswering = -3;
  int64_t sensed_;
  // The earliest arrival not yet taken by any queue (or earlier: see
  // ArrivalHeap), kept from one take to the next.
  double next_arrival_;
  // Every loaded station's next arrival (empty without loads).
  ArrivalHeap arrivals_;
  // The slot starts of a skip, counted as the clock adds them.
  SlotClock clock_;
};

#endif  // VANT_CORE_ENGINES_FASTFORWARD_H_
