#include "core/StationTraffic.h"

#include <algorithm>
#include <cmath>

#include "core/Globals.h"

// ---------------------------------------------------------------------------
// The rest of an RTS/CTS exchange, as a station with a queue sees it

int32_t VantNode::ExchangeTail() const { return config_->slots_tail; }

void VantNode::TakeArrivals(double now, int32_t passed) {
  // A frame that finds the queue empty is at its head at once: its
  // service begins in the first slot in which it can be sent, this one.
  if (!queue->TakeArrivals(now)) return;
  int32_t start = log_ != nullptr ? log_->Now() : 0;
  if (passed != 0) {
    // Unless it arrived during the rest of an exchange, the `passed` slots
    // that the clock passed in one step before this one: then it has been
    // at the head since the slot after the one it arrived in, as it would
    // have been on a medium played slot by slot.
    const double waited = std::floor((now - queue->HeadArrival()) / params.slot);
    if (waited >= 1.0) start -= static_cast<int32_t>(std::min<double>(waited, passed));
  }
  service_start = start;
}

int64_t VantNode::DeliverQueued(int32_t slot) {
  // No-ACK access: the receiver counted the frame in its last slot, the
  // slot before this one, and put the rest on the clock then. The rest is
  // behind this slot already, and its arrivals were taken at this slot's
  // start, the frame still queued: it ends here.
  if (config_->no_difs) {
    queue->Deliver(params.slot, 0.0);
    return slot;
  }
  // Acknowledged access: the success is decided at the CTS, before the rest
  // is on the clock: the frame ends with the rest, and the frames that
  // arrive during it find it still queued (FrameQueue::Deliver takes them
  // first).
  const int32_t tail = ExchangeTail();
  queue->Deliver(params.slot, tail * params.slot);
  return static_cast<int64_t>(slot) + tail;
}

// ---------------------------------------------------------------------------
// The end of the run

void VantNode::FinishRun() {
  // The success StateNoAckSenseDATA would count in the next slot: the
  // frame's last slot was played alone, as all its slots before.
  if (next_state != &VantNode::StateNoAckSenseDATA || data_left != 1 || transmitters != 1) return;
  const int32_t slot = log_ != nullptr ? log_->Now() : 0;
  if (queue != nullptr) {
    queue->TakeArrivals(queue->Now());
    queue->Deliver(params.slot, 0.0);
  }
  if (log_ != nullptr && unmeasured == 0) log_->Delivered(service_start, slot);
}

namespace {

// The station's idle DIFS (IdleDIFS).
int32_t IdleDIFSOf(const VantNode& node) {
  return IdleDIFS(node.config().slots_difs, node.config().no_difs);
}

// An idle station's view of the medium: a busy slot restarts its DIFS, an
// idle one counts it down to 0.
void TrackMedium(VantNode& node) {
  if (!node.IsChannelIdle()) {
    node.difs_left = IdleDIFSOf(node);
  } else if (node.difs_left > 0) {
    node.difs_left--;
  }
}

}  // namespace

void VantNode::StartIdle() {
  difs_left = IdleDIFSOf(*this);
  Enter(&VantNode::StateIdle, kPatternIdle);
  next_state = &VantNode::StateSenseIdle;
}

void VantNode::EndCountdown() {
  if (HasFrame()) {
    ResetDATA();
    next_state =
        config_->no_difs ? &VantNode::StateNoAckWaitDATAFirst : &VantNode::StateXmitFirstDATA;
    return;
  }
  // Post-backoff over with an empty queue. The countdown ended where the
  // model lets a station transmit at once; the station keeps that
  // clearance while it senses the medium idle.
  difs_left = 0;
  next_state = &VantNode::StateIdle;
}

void VantNode::StateIdle() {
  Enter(&VantNode::StateIdle, kPatternIdle);
  next_state = &VantNode::StateSenseIdle;
}

void VantNode::StateSenseIdle() {
  Enter(&VantNode::StateSenseIdle, 0);
  TrackMedium(*this);
  if (!HasFrame()) {
    next_state = &VantNode::StateIdle;
  } else if (difs_left == 0) {
    // The medium has been idle for a DIFS: the frame goes out at once
    // (the backoff is 0, so EndCountdown begins the transmission).
    EndCountdown();
  } else {
    next_state = &VantNode::StateWaitIdleDIFS;
  }
}

void VantNode::StateWaitIdleDIFS() {
  Enter(&VantNode::StateWaitIdleDIFS, kPatternIdleDIFS);
  next_state = &VantNode::StateSenseIdleDIFS;
}

void VantNode::StateSenseIdleDIFS() {
  Enter(&VantNode::StateSenseIdleDIFS, 0);
  TrackMedium(*this);
  if (difs_left != 0) {
    next_state = &VantNode::StateWaitIdleDIFS;
    return;
  }
  // The DIFS is over: a backoff from stage 0 (an idle station's stage),
  // counted down from this slot on, or a transmission at once when it is 0.
  Generate();
  TakeUpBackoff();
}
