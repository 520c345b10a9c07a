#include "core/VantNode.h"

#include <algorithm>
#include <cstdint>

#include "core/Globals.h"

VantNode::VantNode(int32_t index, const StationConfig& config, ServiceLog* log, FrameQueue* source)
    : id(index),
      stage(0),
      successes(0),
      collisions(0),
      retries(0),
      slots_backoff(0),
      slots_tx(0),
      rssi(0.0),
      backoff(0),
      data_left(config.L),
      ack_left(config.slots_response),
      difs_left(config.slots_difs),
      ack(0),
      transmitters(0),
      drops(0),
      service_start(0),
      queue(source),
      unmeasured(0),
      config_(&config),
      skip_(kSkipNothing),
      log_(log) {
  if (queue != nullptr) {
    StartIdle();  // drawing nothing
    return;
  }
  Generate();
  if (!config_->no_difs) {
    Enter(&VantNode::StateWaitFirstDIFS, kNewAttempt);
    next_state = &VantNode::StateSenseDIFS;
  } else {
    // As if the first slot of a transmission had been sent before the run
    // began when the first backoff is 0. Then StateSenseCW does not follow,
    // and the state carries no pattern: the backoff pattern promises it.
    Enter(&VantNode::StateWaitCW, backoff != 0 ? kPatternBackoff : 0);
    next_state = backoff != 0 ? &VantNode::StateSenseCW : &VantNode::StateNoAckSenseDATA;
  }
}

VantNode::~VantNode() {}

bool VantNode::IsChannelIdle() const { return rssi < params.rssi_thr_uw; }

void VantNode::CountDownToTransmission() {
  // StateSenseCW takes the counter to 0 in the last idle slot, and the
  // frame's first slot is sent in the same slot.
  slots_backoff += backoff - 1;
  backoff = 0;
  ResetDATA();
  config_->no_difs ? StateNoAckWaitDATAFirst() : StateXmitFirstDATA();
}

void VantNode::SitOutBusyPeriods(int32_t periods) {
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
  difs_left = config_->slots_difs;
}

bool VantNode::FinishBusyPeriod(bool success, int32_t decided_at) {
  slots_tx += config_->L - 1;
  data_left = 0;
  ack = 0;
  if (success) {
    // The answer ran to its end; the DIFS after it is over.
    ack_left = 0;
    SucceedAt(decided_at);
    difs_left = 0;
  } else {
    // The DIFS after the frame passed without an answer; the answer time
    // still had this much to run.
    ack_left = config_->slots_response - config_->slots_difs;
    CollideAt(decided_at);
  }
  if (backoff == 0) {
    ResetDATA();
    StateXmitFirstDATA();
    return true;
  }
  StateWaitCW();
  return false;
}

bool VantNode::FinishNoAckTransmission(bool success, int32_t decided_at) {
  // StateNoAckWaitDATAOK or StateNoAckWaitDATAFail in each of the L - 1
  // slots, then the sensing that takes data_left to 0 and TakeUpBackoff.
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

void VantNode::Generate() {
  // The window of stage k holds cw_min * 2^k values starting at offset_cw.
  const StationConfig& config = *config_;
  backoff = Rand.IntegerInterval(config.offset_cw, config.offset_cw + (config.cw_min << stage) - 1);
}

void VantNode::TakeUpBackoff() {
  if (backoff != 0) {
    next_state = &VantNode::StateWaitCW;
    return;
  }
  EndCountdown();
}

void VantNode::Reset() {
  stage = 0;
  retries = 0;
}

void VantNode::ResetDIFS() { difs_left = config_->slots_difs; }

void VantNode::ResetACK() {
  ack_left = config_->slots_response;
  ack = 0;
}

void VantNode::ResetDATA() { data_left = config_->L; }

void VantNode::Succeed() { SucceedAt(log_ != nullptr ? log_->Now() : 0); }

void VantNode::Collide() { CollideAt(log_ != nullptr ? log_->Now() : 0); }

void VantNode::SucceedAt(int32_t slot) {
  successes++;
  const bool measured = unmeasured == 0;
  if (!measured) unmeasured--;
  // A saturated station's next frame takes the rest of the exchange into
  // its service; a queued frame ends with it (core/StationTraffic.h).
  const int64_t end = queue != nullptr ? DeliverQueued(slot) : slot;
  if (log_ != nullptr && measured) log_->Delivered(service_start, end);
  service_start = static_cast<int32_t>(std::min<int64_t>(end + 1, INT32_MAX));
  Reset();
  Generate();
  ResetDIFS();
}

void VantNode::CollideAt(int32_t slot) {
  collisions++;
  if (config_->retry_limit != 0 && retries == config_->retry_limit) {
    // The frame is dropped; the next one starts at stage 0.
    if (unmeasured > 0) {
      unmeasured--;
    } else {
      drops++;
    }
    if (queue != nullptr) queue->Discard(params.slot);
    service_start = slot + 1;
    Reset();
  } else {
    if (stage < config_->stage_max) stage++;
    retries++;
  }
  Generate();
  ResetDIFS();
}

void VantNode::StateWaitFirstDIFS() {
  Enter(&VantNode::StateWaitFirstDIFS, kNewAttempt);
  next_state = &VantNode::StateSenseDIFS;
}

void VantNode::StateWaitDIFS() {
  Enter(&VantNode::StateWaitDIFS, kPatternDIFS);
  next_state = &VantNode::StateSenseDIFS;
}

void VantNode::StateSenseDIFS() {
  Enter(&VantNode::StateSenseDIFS, 0);
  if (!IsChannelIdle()) {
    ResetDIFS();
    next_state = &VantNode::StateWaitDIFS;
    return;
  }
  // A DIFS of 0 slots is over at the first idle slot, like one of 1 slot;
  // the counter never goes below 0 here.
  if (difs_left > 0) difs_left--;
  if (difs_left == 0) {
    TakeUpBackoff();
  } else {
    next_state = &VantNode::StateWaitDIFS;
  }
}

void VantNode::StateWaitCW() {
  Enter(&VantNode::StateWaitCW, kPatternBackoff);
  slots_backoff++;
  next_state = &VantNode::StateSenseCW;
}

void VantNode::StateSenseCW() {
  Enter(&VantNode::StateSenseCW, 0);
  if (!IsChannelIdle()) {
    // The backoff freezes; acknowledged access also needs a new DIFS.
    ResetDIFS();
    next_state = config_->no_difs ? &VantNode::StateWaitCW : &VantNode::StateWaitDIFS;
    return;
  }
  backoff--;
  if (backoff != 0) {
    next_state = &VantNode::StateWaitCW;
    return;
  }
  EndCountdown();
}

void VantNode::StateXmitFirstDATA() {
  Enter(&VantNode::StateXmitFirstDATA, kTransmitting | kStartingTransmitting);
  slots_tx++;
  next_state = &VantNode::StateSenseBogusDATA;
}

void VantNode::StateXmitDATA() {
  Enter(&VantNode::StateXmitDATA, kTransmitting | kPatternTransmission);
  slots_tx++;
  next_state = &VantNode::StateSenseBogusDATA;
}

void VantNode::StateSenseBogusDATA() {
  Enter(&VantNode::StateSenseBogusDATA, 0);
  data_left--;
  if (data_left != 0) {
    next_state = &VantNode::StateXmitDATA;
    return;
  }
  ResetDIFS();
  ResetACK();
  next_state = &VantNode::StateWaitACK;
}

void VantNode::StateWaitACK() {
  Enter(&VantNode::StateWaitACK, kPatternAnswerWait);
  next_state = &VantNode::StateSenseACK;
}

void VantNode::StateSenseACK() {
  Enter(&VantNode::StateSenseACK, 0);
  ack_left--;
  difs_left--;
  if (difs_left > 0) {
    next_state = &VantNode::StateWaitACK;
  } else if (difs_left == 0 && ack == 0) {
    // No answer began within a DIFS after the transmission: straight into
    // backoff, without a further DIFS.
    Collide();
    TakeUpBackoff();
  } else if (ack_left > 0) {
    next_state = &VantNode::StateWaitACK;  // the answer time is not over
  } else {
    // Both the DIFS and the answer time are over. ack_left is normally
    // exactly 0 here; it is below 0 only when the answer time ended before
    // the DIFS did (slots_response < slots_difs) while the flag stayed set,
    // and waiting on would then never end.
    if (ack != 0) {
      Succeed();
    } else {
      Collide();
    }
    next_state = &VantNode::StateWaitFirstDIFS;
  }
}

void VantNode::StateNoAckWaitDATAFirst() {
  Enter(&VantNode::StateNoAckWaitDATAFirst, kTransmitting | kStartingTransmitting | kNewAttempt);
  slots_tx++;
  next_state = &VantNode::StateNoAckSenseDATA;
}

void VantNode::StateNoAckWaitDATAOK() {
  Enter(&VantNode::StateNoAckWaitDATAOK, kTransmitting | kPatternNoAckOK);
  slots_tx++;
  next_state = &VantNode::StateNoAckSenseDATA;
}

void VantNode::StateNoAckWaitDATAFail() {
  Enter(&VantNode::StateNoAckWaitDATAFail, kTransmitting | kPatternNoAckFail);
  slots_tx++;
  next_state = &VantNode::StateNoAckSenseDATAFail;
}

void VantNode::StateNoAckSenseDATA() {
  Enter(&VantNode::StateNoAckSenseDATA, 0);
  data_left--;
  if (transmitters == 1) {
    if (data_left != 0) {
      next_state = &VantNode::StateNoAckWaitDATAOK;
      return;
    }
    Succeed();
  } else {
    if (data_left != 0) {
      next_state = &VantNode::StateNoAckWaitDATAFail;
      return;
    }
    Collide();
  }
  TakeUpBackoff();
}

void VantNode::StateNoAckSenseDATAFail() {
  Enter(&VantNode::StateNoAckSenseDATAFail, 0);
  data_left--;
  if (data_left != 0) {
    next_state = &VantNode::StateNoAckWaitDATAFail;
    return;
  }
  Collide();
  TakeUpBackoff();
}
