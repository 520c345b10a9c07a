#ifndef VANT_CORE_ENGINES_LOADEDCYCLES_H_
#define VANT_CORE_ENGINES_LOADEDCYCLES_H_

#include <cstdint>
#include <vector>

#include "core/engines/ArrivalHeap.h"
#include "core/engines/BackoffQueue.h"
#include "core/medium/SlotClock.h"
#include "core/medium/VantNetwork.h"

// The contention cycles with stations that have a load, a part of the
// fast-forward engine: acknowledged access, basic or RTS/CTS, on an ideal
// channel, with stations that share one access and frame timing
// (core/engines/EngineChoice.h) whatever their load. What the saturated
// cycles (core/engines/ContentionCycles.h) play, with three more kinds of
// station, each moved only when something of it is read:
//  - a station with frames contends as a saturated one (in the
//    BackoffQueue, or on the air); its arrivals change nothing but its
//    queue, so they are taken before its next queue event (the decision of
//    its attempt), with the clock at that slot;
//  - a station whose queue is empty (in the ArrivalHeap, keyed by its next
//    arrival) takes its arrival in exactly the slot the loop would, the
//    first whose start is after it: its frame's service starts there;
//  - an idle station with an empty queue is asleep until then: nothing of
//    it is read, and its DIFS tracking follows from the busy slots since
//    it went idle; at its arrival's slot it is brought up to date and
//    plays the slot with its own operations (a transmission at once after
//    an idle DIFS, or the wait for one), as does a station that waits for
//    a DIFS in the slot that ends it, which draws its backoff.
// The engine puts the run's clock at every slot in which a queue is read
// or written (RunClock::Take in parts, each busy period allowed whole
// first), so that the stations' own operations read it as the loop does.
// The draws of a slot come in station order. A cycle costs its
// transmitters, the stations that take an arrival or wake, and O(log n)
// for the two heaps; nothing scans the stations but the cycles' start and
// end. The argument: docs/fast-forward.md, "Loaded contention cycles".
class LoadedCycles {
 public:
  // `senders` has room for every station; `arrivals` holds every loaded
  // station's next arrival (the fast slot loop's heap). All outlive the
  // object. Allocates only when `used`.
  LoadedCycles(VantNetwork& network, int32_t* senders, ArrivalHeap* arrivals, bool used);
  virtual ~LoadedCycles();

  // Whether every station counts its backoff down or is asleep
  // (VantNode::IsAsleep); the caller knows that nobody transmitted in the
  // last slot played and that the receiver is free.
  bool CanStart() const;
  // REQUIRES: `used` and CanStart(). Plays cycles while the stop condition
  // allows; then every station is up to date, `arrivals` holds every loaded
  // station again, the network's `transmitters` stations at the start of
  // `senders` are the ones on the air in the last slot played, and the
  // stations have yet to be given what they sense of it.
  void Run();

 private:
  enum Role : uint8_t { kCounting, kAsleep, kWaiting, kSending };

  // Up to the first slot of the next transmission, which it plays; false,
  // with every station at a slot's end, when the stop condition comes
  // first.
  bool CountDown();
  // One slot of a countdown (clock at it): the takes, the stations that
  // wake, end their countdown or their DIFS; returns how many begin to
  // transmit (in `senders_`, in index order).
  int32_t PlayCountdownSlot(bool ends);
  // From the second slot of a transmission to the end of the DIFS after
  // it, allowed whole or not at all.
  bool FinishBusyPeriod();
  // The end slot of a busy period (clock at it): the stations that begin
  // to transmit go to `starters`, those that count down again to
  // `pushed_` (`pushes` of them); returns how many begin.
  int32_t EndBusyPeriod(int32_t sending, bool success, int64_t slot, int32_t* pushes,
                        int32_t* starters);
  // The slot's takes, at the clock: the sleepers that now hold a frame go
  // to `woken_`; returns how many.
  int32_t TakeDue();
  // Station `i` (asleep or waiting) as after the slots before `slot`
  // (its `since_` up to slot - 1 judged), then its own two operations of
  // `slot`, judging slot - 1.
  void CatchUp(int32_t i, int64_t slot);
  void PlayIdleSlot(int32_t i, int64_t slot);
  // After the station's own attempt's end or countdown's end: where it
  // goes (counting, asleep or on the air), and whether it transmits.
  bool Place(int32_t i, int64_t slot, int32_t* pushed, int32_t* pushes);
  // Relative slots `from` .. `from` + `count` - 1 of a busy period whose
  // whole stretch is allowed.
  void TakePart(int64_t from, int64_t count);
  bool SlotBusy(int64_t slot) const { return slot >= busy_from_ && slot <= busy_to_; }
  void Settle();

  VantNetwork& net_;
  int32_t* senders_;
  ArrivalHeap* arrivals_;
  BackoffQueue queue_;
  SlotClock clock_;
  const double threshold_;
  // The shared timing, in slots.
  const int32_t L_;
  const int32_t answer_;
  const int32_t difs_;
  const int32_t tail_;
  // Per station: its role and, asleep or waiting, the first slot (a
  // played slot's index, `played_`) it has not judged yet.
  std::vector<uint8_t> role_;
  std::vector<int64_t> since_;
  // The stations waiting for a DIFS (role kWaiting), and scratch lists.
  std::vector<int32_t> waiting_;
  int32_t waiting_count_;
  std::vector<int32_t> woken_;
  std::vector<int32_t> ended_;
  std::vector<int32_t> starters_;
  std::vector<int32_t> pushed_;
  // The played slots, counted from the cycles' start (an RTS/CTS tail is
  // not played: nobody senses it), the next one to play, and the slots the
  // stations sensed busy in the last busy period and before it.
  int64_t played_;
  int64_t busy_from_;
  int64_t busy_to_;
  int64_t busy_before_;
  // Busy-period bookkeeping for TakePart.
  int64_t event_;
  bool success_;
  int32_t frames0_;
  int32_t attempts0_;
};

#endif  // VANT_CORE_ENGINES_LOADEDCYCLES_H_
