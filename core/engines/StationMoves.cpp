#include "core/engines/StationMoves.h"

#include <cassert>

#include "core/medium/Globals.h"

int32_t VantNode::QuietSlots(VantNode* first, int32_t count, int32_t limit) {
  const double threshold = params.rssi_thr_uw;
  int32_t quiet = limit;
  for (int32_t i = 0; i < count && quiet > 0; ++i) {
    const int32_t own = first[i].QuietSlots(threshold);
    if (own < quiet) quiet = own;
  }
  return quiet;
}

void VantNode::SkipSlots(VantNode* first, int32_t count, int32_t slots) {
  for (int32_t i = 0; i < count; ++i) first[i].SkipSlots(slots);
}

// ---------------------------------------------------------------------------
// The bulk moves of the contention cycles

void VantNode::CountDownToTransmission() {
  // StateSenseCW takes the counter to 0 in the last idle slot, and the
  // frame's first slot is sent in the same slot.
  assert(CountsDown() && backoff >= 1 && HasFrame());
  CountBackoff(backoff - 1);
  backoff = 0;
  ResetDATA();
  config_->no_difs ? StateNoAckWaitDATAFirst() : StateXmitFirstDATA();
}

void VantNode::SitOutBusyPeriods(int32_t periods) {
  assert(CountsDown() && periods >= 0);
  if (periods <= 0) return;
  if (!config_->no_difs) {
    // Frozen in the frame's second slot, then a full DIFS whose last slot is
    // the first StateWaitCW slot again.
    slots_backoff += periods;
    difs_left = 0;
    return;
  }
  // Every busy slot is a frozen StateWaitCW slot: the L slots that judge the
  // frame's slots, each of them reloading the DIFS counter. The product is
  // at most the slots played, below 2^31.
  slots_backoff += static_cast<int32_t>(static_cast<int64_t>(periods) * config_->L);
  ResetDIFS();
}

bool VantNode::FinishBusyPeriod(bool success, int32_t decided_at) {
  assert(queue == nullptr);
  if (success) {
    SucceedAfterAnswer(decided_at);
  } else {
    FailAfterFrame(decided_at);
  }
  return TakeUpAfterBusyPeriod();
}

void VantNode::SucceedAfterAnswer(int32_t decided_at) {
  assert(!config_->no_difs && state == &VantNode::StateXmitFirstDATA);
  assert(config_->L >= 2 && config_->slots_response >= config_->slots_difs &&
         config_->slots_difs >= 1);
  slots_tx += config_->L - 1;
  data_left = 0;
  ack = 0;
  // The answer ran to its end; the DIFS after it is over.
  ack_left = 0;
  SucceedAt(decided_at);
  difs_left = 0;
}

void VantNode::FailAfterFrame(int32_t decided_at) {
  assert(!config_->no_difs && state == &VantNode::StateXmitFirstDATA);
  assert(config_->L >= 2 && config_->slots_response >= config_->slots_difs &&
         config_->slots_difs >= 1);
  slots_tx += config_->L - 1;
  data_left = 0;
  ack = 0;
  // The DIFS after the frame passed without an answer; the answer time
  // still had this much to run.
  ack_left = config_->slots_response - config_->slots_difs;
  CollideAt(decided_at);
}

bool VantNode::TakeUpAfterBusyPeriod() {
  if (backoff == 0) {
    // StateSenseDIFS's TakeUpBackoff, then the activity it names.
    EndCountdown();
    StateAdvance();
    return IsTransmitting();
  }
  StateWaitCW();
  return false;
}

bool VantNode::CountDownToEnd() {
  // StateSenseCW takes the counter to 0 in the last idle slot, and the
  // countdown ends there (EndCountdown), with the activity it names.
  assert(CountsDown() && backoff >= 1);
  CountBackoff(backoff - 1);
  backoff = 0;
  EndCountdown();
  StateAdvance();
  return IsTransmitting();
}

void VantNode::CatchUpIdle(bool busy_seen, int32_t idle_slots) {
  assert(state == &VantNode::StateIdle || state == &VantNode::StateWaitIdleDIFS);
  if (busy_seen) TrackIdleMedium(false);
  if (idle_slots > 0) TrackIdleMedium(true, idle_slots);
  assert(state == &VantNode::StateIdle || difs_left > 0);
}

bool VantNode::FinishNoAckTransmission(bool success, int32_t decided_at) {
  // StateNoAckWaitDATAOK or StateNoAckWaitDATAFail in each of the L - 1
  // slots, then the sensing that takes data_left to 0 and TakeUpBackoff.
  assert(queue == nullptr && config_->no_difs && state == &VantNode::StateNoAckWaitDATAFirst);
  assert(config_->L >= 2);
  slots_tx += config_->L - 1;
  data_left = 0;
  if (success) {
    SucceedAt(decided_at);
  } else {
    CollideAt(decided_at);
  }
  if (backoff == 0) {
    ResetDATA();
    StateNoAckWaitDATAFirst();
    return true;
  }
  StateWaitCW();
  return false;
}
