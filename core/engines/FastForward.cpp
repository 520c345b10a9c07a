#include "core/engines/FastForward.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/engines/ContentionCycles.h"
#include "core/engines/LoadedCycles.h"
#include "core/engines/StationMoves.h"
#include "core/medium/Globals.h"

FastForward::FastForward(VantNetwork& network, bool cycles)
    : net_(network),
      cycles_(cycles),
      senders_(network.nodes.size(), 0),
      sensed_(kUnknownChannel),
      next_arrival_(std::numeric_limits<double>::infinity()),
      arrivals_(network.traffic.Any() ? static_cast<int32_t>(network.nodes.size()) : 0),
      clock_(params.slot) {}

FastForward::~FastForward() {}

void FastForward::Run() {
  VantNetwork& net = net_;
  Receiver& receiver = net.receiver;
  // Fixed for the run: the stations never move in memory and the model
  // never changes, so the loop reads them once.
  VantNode* const first = net.nodes.data();
  const int32_t count = static_cast<int32_t>(net.nodes.size());
  int32_t* const senders = senders_.data();
  const bool fading = net.IsFading();
  const double threshold = params.rssi_thr_uw;
  const bool cycling = cycles_;
  const bool traffic = net.traffic.Any();
  ContentionCycles cycles(net, senders, cycling && !traffic);
  LoadedCycles loaded(net, senders, &arrivals_, cycling && traffic);
  sensed_ = kUnknownChannel;  // whatever the stations hold, it is rewritten
  // Only a source's own draws move its next arrival, and only when its
  // station takes arrivals: the heap holds every loaded station's next
  // arrival, a slot that starts at or before the earliest one takes
  // nothing, and a take re-keys only the stations it served. (An RTS/CTS
  // delivery takes its own station's arrivals during the rest of the
  // exchange, which only moves that station's next arrival later: its key
  // is then early, which costs a take that finds nothing.)
  if (traffic) FillArrivals();
  while (net.Continues()) {
    if (traffic && next_arrival_ < net.clock.time()) TakeDueArrivals();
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
      if (!node.QuickStep(threshold)) {
        node.StateAdvance();  // sensing
        node.StateAdvance();  // activity
      }
      const uint8_t flags = node.state_flags;
      senders[sending] = i;
      sending += flags & VantNode::kTransmitting;
      any_flags |= flags;
      patterned &= VantNode::Repeats(flags);
    }
    if (fading && (any_flags & VantNode::kNewAttempt) != 0) {
      // A redraw falls between the stations' turns: the rest of the slot as
      // the reference plays it. A station that begins an attempt is in no
      // pattern, so no skip follows such a slot.
      net.FinishSlot();
      sensed_ = kUnknownChannel;
      continue;
    }
    // Without a redraw the channel follows from the transmitters alone, and
    // the receiver reads nothing else of the stations: it runs before the
    // stations are given what they sense, so that AccountSenders knows the
    // receiver's override too.
    net.CountTransmitters(sending, sending > 0 ? &first[senders[sending - 1]] : nullptr);
    receiver.Step();
    AccountSenders(sending, threshold);
    net.clock.Step(receiver.frame_count, receiver.attempt_count);
    // A station that just began an operation cannot be in a pattern yet.
    if (patterned) {
      // Every station counting its backoff down on an idle channel: the
      // start of a contention cycle.
      // With loads, every station counting down or asleep.
      const bool start = cycling && sending == 0 && receiver.Free() &&
                         (traffic ? VantNode::MayAllCountDownOrSleep(any_flags) && loaded.CanStart()
                                  : VantNode::AllCountDown(any_flags));
      if (start) {
        if (traffic) {
          loaded.Run();
          next_arrival_ = arrivals_.EarliestTime();
        } else {
          cycles.Run();
        }
        // Hand the stations what they sense of the last slot, as the loop
        // would.
        sensed_ = kUnknownChannel;
        AccountSenders(receiver.transmitters, threshold);
      } else {
        SkipQuietSlots();
      }
    }
  }
}

void FastForward::AccountSenders(int32_t sending, double threshold) {
  const int32_t count = static_cast<int32_t>(net_.nodes.size());
  if (count <= 0) return;
  // While the receiver answers, every station, hidden or not, senses the
  // channel busy: a sum equal to the threshold is busy.
  const bool answering = net_.receiver.Answering();
  // What the stations sense is a function of the channel's key (the power
  // table changes only with a redraw, which the loop accounts in full):
  // when the key is the one the stations already hold, there is nothing to
  // write.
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
  VantNode* const first = net_.nodes.data();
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
    // The same sums as UpdateNetwork builds: from 0.0, transmitter by
    // transmitter in station order, each term added only while the sum is
    // below the threshold.
    const PowerTable& table = net_.rssi_matrix;
    if (sending == 1) {  // the common case, one column
      table.ForColumn(senders_[0], [first, threshold](int32_t c, double power) {
        double sum = 0.0;
        if (sum < threshold) sum += power;
        first[c].rssi = sum;
        first[c].transmitters = 1;
      });
    } else {
      for (int32_t c = 0; c < count; ++c) {
        first[c].rssi = 0.0;
        first[c].transmitters = sending;
      }
      for (int32_t k = 0; k < sending; ++k) {
        table.ForColumn(senders_[k], [first, threshold](int32_t c, double power) {
          if (first[c].rssi < threshold) first[c].rssi += power;
        });
      }
    }
  }
}

void FastForward::FillArrivals() {
  arrivals_.Clear();
  const int32_t count = static_cast<int32_t>(net_.nodes.size());
  for (int32_t i = 0; i < count; ++i) {
    const FrameQueue* queue = net_.nodes[static_cast<size_t>(i)].queue;
    if (queue != nullptr) arrivals_.Set(i, queue->NextArrival());
  }
  next_arrival_ = arrivals_.EarliestTime();
}

void FastForward::TakeDueArrivals() {
  // The stations' streams and queues are independent, and a take reads
  // nothing else but the clock: taking the due stations in the heap's
  // order leaves every queue as the network's pass in station order does
  // (VantNetwork::TakeArrivals).
  VantNode* const first = net_.nodes.data();
  const double now = net_.clock.time();
  const int32_t passed = net_.clock.PassedAtOnce();
  while (!arrivals_.Empty() && arrivals_.NextTime() < now) {
    const int32_t station = arrivals_.NextStation();
    VantNode& node = first[station];
    if (node.queue->NextArrival() < now) node.TakeArrivals(now, passed);
    arrivals_.Set(station, node.queue->NextArrival());
  }
  next_arrival_ = arrivals_.EarliestTime();
}

int32_t FastForward::ArrivalFreeSlots(int32_t slots) {
  // A skipped slot must take no arrival at its start: every arrival not
  // yet taken comes at or after it. The slots' starts are the running sum
  // the skip will form, so count them with the same additions.
  double start = net_.clock.time();
  return clock_.Add(start, slots,
                    std::nextafter(next_arrival_, std::numeric_limits<double>::infinity()));
}

void FastForward::SkipQuietSlots() {
  VantNetwork& net = net_;
  int32_t quiet = net.receiver.QuietSlots();
  const int32_t count = static_cast<int32_t>(net.nodes.size());
  VantNode* const first = net.nodes.data();
  if (quiet > 0) quiet = VantNode::QuietSlots(first, count, quiet);
  if (quiet > 0 && net.traffic.Any()) quiet = ArrivalFreeSlots(quiet);
  if (quiet <= 0) return;
  const int32_t skipped =
      net.clock.TakeQuiet(quiet, net.receiver.frame_count, net.receiver.attempt_count);
  if (skipped == 0) return;

  VantNode::SkipSlots(first, count, skipped);
  net.receiver.SkipSlots(skipped);
  // The channel of the skipped slots is the one of the last played slot.
  if (count <= 0 || net.receiver.transmitters == 0) {
    net.CountIdleSlots(skipped);
  } else {
    net.CountBusySlots(skipped);  // idle_run is already 0
  }
}
