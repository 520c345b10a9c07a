#ifndef VANT_CORE_ENGINES_EVENTENGINE_H_
#define VANT_CORE_ENGINES_EVENTENGINE_H_

#include <cstdint>
#include <vector>

#include "core/engines/EventArrivals.h"
#include "core/engines/PowerSums.h"
#include "core/medium/VantNetwork.h"

// The event engine, a part of the fast-forward for channels on which not
// every station hears every other one: a fixed topology, or uniform or
// Rayleigh fading, with acknowledged access, saturated stations or
// stations with a load. Between two redraws the power
// table is fixed, so what a station senses changes only when a station
// starts or stops transmitting (and only for the stations that receive
// power from it), or when the receiver's answer begins or ends. As long as
// what it senses stays the same, a station's counters tell the slot in
// which it next does something that others read or that draws
// (VantNode::SilentSlots); the receiver's tell its own
// (Receiver::QuietSlots). Whether it plays a run is chosen in
// core/engines/EngineChoice.h.
//
// So the engine keeps, for every station, the slot up to which its fields
// are brought (`synced_`) and the next slot in which it decides (`due_`),
// and jumps from one slot in which anybody decides to the next. In such a
// slot it steps only the stations that decide, in station order, then the
// receiver; it forms again only the power sums that can have changed, each
// from 0.0 over the transmitters in station order as the network does, and
// brings up to date (VantNode::SkipSlots) and asks again only the stations
// whose sensed channel flipped between idle and busy. A station that does
// nothing but count is left behind and brought up to date when it next
// decides, when its channel flips, or at the end of the run. Redraws happen
// in the slot in which a station begins a new attempt, in station order,
// interleaved with the sums as in the network's accounting. It advances
// the network's clock (core/medium/RunClock.h) only through RunClock::Step and
// RunClock::TakeQuiet; the slot counter's last slots are left to the
// network's own loop. Why this is
// exact: docs/fast-forward.md, "The event engine".
//
// With a load, an idle station with an empty queue is silent until the
// slot that takes its next arrival, which wakes it (core/engines/EventArrivals.h
// keeps those times and takes the arrivals); a station with frames
// contends as a saturated one does.
//
// It writes of a station only `rssi` and `transmitters`, and only when the
// station is stepped or brought up to date, and at the end of the run; a
// station's queue takes its arrivals through EventArrivals.
// Every station is stepped and skipped by its own configuration; the
// engine reads of the configurations only the longest RTS/CTS tail, for
// the slots it leaves to the network's loop.
class EventEngine {
 public:
  // REQUIRES: a topology or fading, acknowledged access; the network is
  // built and no slot was played yet, or the last one left the channel
  // free (EngineChoice's Play). The network outlives the engine.
  explicit EventEngine(VantNetwork& network);
  virtual ~EventEngine();

  // Runs until the network's stop rule ends the run.
  void Run();

 private:
  // Plays slot `slot` (the one after `now_`): the stations due in it, the
  // receiver, the channel, the counters and the clock, in the steps below
  // (docs/fast-forward.md, "The event engine", follows them one by one).
  void PlaySlot(int64_t slot);
  // The stations due in the slot, stepped in station order (StepStation),
  // noting who starts or stops transmitting and who begins an attempt.
  void StepDueStations(int64_t slot);
  void StepStation(int32_t i, int64_t slot);
  // Brings a station not due up to the slot, to be asked again with the
  // stepped ones.
  void BringUp(int32_t i, int64_t slot);
  // The slot's transmitters, in station order, from those that changed.
  void UpdateTransmitters();
  // The receiver's slot when the transmitters change or its quiet slots
  // end (returns true); otherwise the channel counts one more slot as the
  // last.
  bool StepReceiver(int64_t slot);
  // The sums formed again in the slot, each stamped with `epoch`: those of
  // the stations redrawn in the last slot that crossed the threshold, those
  // of the stations redrawn now (around the redraw, as the network forms
  // them), those of the stations that hear a station that started or
  // stopped (topology), and every other one (fading, new transmitters).
  void FormPendingSums(uint32_t epoch);
  void Redraw(uint32_t epoch);
  void FormHeardSums(uint32_t epoch);
  void FormAllSums(uint32_t epoch);
  // The stations whose sensed channel flipped between idle and busy, found
  // and handled (Flip: brought up to date and asked again if they read it).
  void FindFlips(int64_t slot, uint32_t epoch, bool was_answering);
  void Flip(int32_t c, int64_t slot);
  // The stations stepped or brought up: their next decision.
  void AskStepped(int64_t slot);
  // The counters, the clock and the next slot to play.
  void EndSlot(int64_t slot, bool receiver_stepped);
  // Leaves the receiver and every station exactly as the slot loop would
  // after the last slot played or taken.
  void BringUpToDate();
  // Puts the sums kept in `later_` in place.
  void TakeLaterSums();
  // Takes up to `slots` slots in which nobody decides, as far as the stop
  // condition allows before each of them and short of the slot counter's
  // last slots; returns how many.
  int32_t TakeQuietSlots(int64_t slots);
  // The power station c senses of the transmitters tx_[from .. to), added
  // to `sum` as the network adds them (PowerSums::Add).
  double AddPowers(int32_t c, int32_t from, int32_t to, double sum) const {
    return sums_.Add(c, tx_.data(), from, to, sum);
  }
  // Station c's sum over the current transmitters, from 0.0.
  double Sum(int32_t c) { return AddPowers(c, 0, sending_, 0.0); }
  // What station c senses of the last slot played.
  double Sensed(int32_t c) const { return answering_ ? threshold_ : sum_[c]; }

  VantNetwork& net_;
  VantNode* first_;
  int32_t count_;
  bool fading_;
  double threshold_;
  // The last slot played or skipped, counted from 1 (the engine's own
  // count: the slot counter also takes the RTS/CTS tails).
  int64_t now_;
  // The first slot in which anybody may decide: min of due_ and the
  // receiver's.
  int64_t next_;
  int64_t receiver_due_;
  // The last slot the receiver was stepped in or brought up to.
  int64_t receiver_synced_;
  // Slots as the engine counts them; no slot after INT32_MAX is played.
  std::vector<int32_t> due_;
  std::vector<int32_t> synced_;
  // The earliest of due_.
  int32_t due_slot_;
  // Each station's power sum over the transmitters of the last slot, as
  // the network forms it, and whether it senses that slot idle (the
  // receiver's answer included).
  std::vector<double> sum_;
  std::vector<uint8_t> idle_;
  // The transmitters of the last slot, in station order.
  std::vector<int32_t> tx_;
  int32_t sending_;
  bool answering_;
  // Per slot: the stations stepped, those that started or stopped
  // transmitting, those that began a new attempt (fading), the sums formed
  // again and the flips. `stamp_` marks a station's sum as formed in this slot.
  std::vector<int32_t> stepped_;
  std::vector<int32_t> changed_;
  std::vector<int32_t> redrawn_;
  std::vector<int32_t> touched_;
  int32_t stepped_count_;
  int32_t changed_count_;
  int32_t redrawn_count_;
  int32_t touched_count_;
  // The stations whose sensed channel flipped in this slot.
  std::vector<int32_t> flipped_;
  std::vector<uint32_t> stamp_;
  uint32_t epoch_;
  // Stations redrawn in the last slot played: their sum mixed old and new
  // powers. Formed from the new ones alone it may fall on the other side of
  // the threshold: those are formed again in the next slot, played for
  // them (`pending_`). The others sense no change: their sums of the slots
  // after `later_slot_`, with the same transmitters, are kept in `later_`
  // and taken when a later slot is played or at the end.
  std::vector<int32_t> pending_;
  int32_t pending_count_;
  struct LaterSum {
    int32_t station;
    double sum;
  };
  std::vector<LaterSum> later_;
  int32_t later_count_;
  int64_t later_slot_;
  // The sums' additions and, under a topology, who hears whom.
  PowerSums sums_;
  // The loaded stations' arrivals; `loaded_` when any station has a load.
  EventArrivals arrivals_;
  bool loaded_;
};

#endif  // VANT_CORE_ENGINES_EVENTENGINE_H_
