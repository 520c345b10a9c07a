#include "core/medium/VantNode.h"

#include <cstdint>

#include "core/medium/Globals.h"

VantNode::VantNode(int32_t index, const StationConfig& config, ServiceLog* log, FrameQueue* source)
    : ChannelAccess(config),
      StationTraffic(log, source, index),
      id(index),
      successes(0),
      collisions(0),
      slots_tx(0),
      rssi(0.0),
      data_left(config.L),
      ack_left(config.slots_response),
      ack(0),
      transmitters(0),
      drops(0),
      off_grid(false),
      lead(0.0),
      skip_(kSkipNothing) {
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

void VantNode::TakeUpBackoff() {
  if (backoff != 0) {
    next_state = &VantNode::StateWaitCW;
    return;
  }
  EndCountdown();
}

void VantNode::FinishRun() {
  // The success StateNoAckSenseDATA would count in the next slot: the
  // frame's last slot was played alone, as all its slots before.
  if (next_state != &VantNode::StateNoAckSenseDATA || data_left != 1 || transmitters != 1) return;
  FinishNoAckFrame(Now());
}

void VantNode::Succeed() { SucceedAt(Now()); }

void VantNode::Collide() { CollideAt(Now()); }

void VantNode::StateWaitFirstDIFS() {
  Enter(&VantNode::StateWaitFirstDIFS, kNewAttempt);
  next_state = &VantNode::StateSenseDIFS;
}

void VantNode::StateSenseDIFS() {
  Enter(&VantNode::StateSenseDIFS, 0);
  if (!IsChannelIdle()) {
    RestartDIFS(transmitters);
    next_state = &VantNode::StateWaitDIFS;
    return;
  }
  CountDIFS();
  if (difs_left == 0) {
    TakeUpBackoff();
  } else {
    next_state = &VantNode::StateWaitDIFS;
  }
}

void VantNode::StateSenseCW() {
  Enter(&VantNode::StateSenseCW, 0);
  if (!IsChannelIdle()) {
    // The backoff freezes; acknowledged access also needs a new DIFS.
    RestartDIFS(transmitters);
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
  // With the ACK timeout the wait counts the timeout's slots instead.
  if (config_->judged_wait) difs_left = config_->slots_answer_wait;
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
  if (config_->judged_wait) {
    const AnswerWait wait = JudgeAnswerWait(ack != 0, ack_left);
    if (wait == AnswerWait::kAnswered) Succeed();
    if (wait == AnswerWait::kTimedOut) Collide();  // then a DIFS, which Collide began
    if (wait == AnswerWait::kTimedOut && !config_->difs_after_wait) return TakeUpBackoff();
    next_state = wait == AnswerWait::kWaiting    ? &VantNode::StateWaitACK
                 : wait == AnswerWait::kAnswered ? &VantNode::StateWaitFirstDIFS
                                                 : &VantNode::StateWaitDIFS;
    return;
  }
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

// ---------------------------------------------------------------------------
// Traffic below saturation (docs/traffic.md)
