#ifndef VANT_CORE_MEDIUM_STATIONTRAFFIC_H_
#define VANT_CORE_MEDIUM_STATIONTRAFFIC_H_

#include <algorithm>
#include <cstdint>

#include "core/medium/FrameQueue.h"
#include "core/medium/Globals.h"
#include "core/medium/ServiceLog.h"

// A station's frame source: saturated (a frame always waits) or, with a
// queue, the frames of its own source (core/medium/FrameQueue.h), and the service
// of the frame at the head, which begins in `service_start` and ends in its
// delivery or drop, reported to the station's ServiceLog. The station's
// state machine (core/medium/VantNode.h) asks it whether a frame waits and tells it
// of each delivery and drop; the rules and their reasons are in
// docs/traffic.md. It reads nothing of the access function or the state
// machine: what it needs of them (the rest of an exchange) comes in the
// calls.
//
// The rest of an RTS/CTS exchange (VantNode::ExchangeTail slots, put on the
// clock at once by RunClock::AdvanceTail after the slot that decides the
// success) is not played slot by slot; a station with a queue accounts for
// it here, and only here, as a medium played slot by slot would have it:
//  - the sender's frame ends with its exchange (Deliver): its service and
//    sojourn take those slots, and the frames that arrive during them find
//    it still queued, so that a full queue loses them. The sender decides
//    this at its own success, from its own tail: in acknowledged access the
//    success comes before the receiver's step of the clock in the same
//    slot, and when the two judge an exchange apart (an answer shorter than
//    the DIFS, hidden stations) in another slot or not at all. In no-ACK
//    access the receiver counts the frame in its last slot, the slot before
//    the sender's success, which thus comes after the rest: the frame ends
//    in the success's slot, and the rest's arrivals were taken at its start
//    (the state machine delivers it with no tail);
//  - every station takes the arrivals of those slots in the slot after
//    them, in order, told by the clock how many slots it passed at once
//    (RunClock::PassedAtOnce): a frame that finds its queue empty has been
//    at the head since the slot after the one it arrived in (TakeArrivals).
class StationTraffic {
 public:
  // Deliveries go to `log` (none without one), whose slot counter tells
  // the slot being played; with a `source` (outliving it) the station has a
  // load.
  StationTraffic(ServiceLog* log, FrameQueue* source, int32_t station = 0)
      : service_start(0), unmeasured(0), queue(source), station_(station), log_(log) {}

  // Saturated, or a frame queued.
  bool HasFrame() const { return queue == nullptr || !queue->Empty(); }
  // The frames that arrived before `now` (the slot's start on the run's
  // clock) join the queue; a frame that finds it empty begins its service
  // in this slot, or, when the clock passed `passed` slots at once before
  // it, in the slot after the one it arrived in. The network calls it at
  // the start of every slot, before any station senses. REQUIRES: a queue.
  void TakeArrivals(double now, int32_t passed);
  // The frame in service was delivered, its success decided in `slot`, the
  // rest of its exchange `tail` slots lasting `tail_seconds` on the clock
  // (tail * slot, or its exact length: docs/timing.md): a queued frame ends with that rest, a
  // saturated station's next frame takes it into its service. The next
  // service begins in the slot after the end. Inline with Drop: the bulk
  // moves decide an attempt in every contention cycle.
  void Deliver(int32_t slot, int32_t tail, double tail_seconds) {
    const bool measured = unmeasured == 0;
    if (!measured) unmeasured--;
    int64_t end = slot;
    if (queue != nullptr) {
      // The success is decided at the CTS, before the rest is on the
      // clock: the frame ends with the rest, and the frames that arrive
      // during it find it still queued (FrameQueue::Deliver takes them
      // first).
      queue->Deliver(params.slot, tail_seconds);
      end += tail;
    }
    if (log_ != nullptr && measured) log_->Delivered(station_, service_start, end);
    service_start = static_cast<int32_t>(std::min<int64_t>(end + 1, INT32_MAX));
  }
  // The frame in service was given up in `slot`; the next one's service
  // begins in the slot after. Returns whether the drop counts (a frame of
  // the warm-up does not).
  bool Drop(int32_t slot) {
    const bool measured = unmeasured == 0;
    if (!measured) unmeasured--;
    if (queue != nullptr) queue->Discard(params.slot);
    service_start = slot + 1;
    return measured;
  }
  // The end of the run, between a no-ACK frame that the receiver counted in
  // the run's last slot and the station's decision in the slot after it,
  // which the run does not play: the frame is delivered to the logs as that
  // slot would deliver it, its service and sojourn ending in `slot`, after
  // the arrivals of the last slot, which find it still queued
  // (VantNode::FinishRun).
  void FinishNoAckFrame(int32_t slot);

  // The slot being played, as the log tells it (0 without a log).
  int32_t Now() const { return log_ != nullptr ? log_->Now() : 0; }

  // The slot in which the service of the current frame began.
  int32_t service_start;
  // Frames of the warm-up still to leave (VantNetwork::EndWarmUp): their
  // service times and drops count in no measure. 0 without a warm-up.
  int32_t unmeasured;
  // The station's source and queue; nullptr when saturated.
  FrameQueue* queue;

 private:
  // The station's index, which its deliveries carry to the log (the sums
  // per station, ServiceLog::Enable).
  int32_t station_;
  ServiceLog* log_;
};

#endif  // VANT_CORE_MEDIUM_STATIONTRAFFIC_H_
