#include "core/VantNode.h"

#include "core/Vant.h"

VantNode::VantNode(int32_t index)
    : id(index),
      stage(0),
      successes(0),
      collisions(0),
      retries(0),
      slots_backoff(0),
      slots_tx(0),
      rssi(0.0),
      backoff(0),
      data_left(params.L),
      ack_left(params.slots_response),
      difs_left(params.slots_difs),
      ack(0),
      transmitters(0) {
  Generate();
  if (params.no_difs == 0) {
    state = &VantNode::StateWaitFirstDIFS;
    next_state = &VantNode::StateSenseDIFS;
  } else {
    // As if the first slot of a transmission had been sent before the run
    // began when the first backoff is 0.
    state = &VantNode::StateWaitCW;
    next_state = backoff != 0 ? &VantNode::StateSenseCW : &VantNode::StateNoAckSenseDATA;
  }
}

VantNode::~VantNode() {}

bool VantNode::IsChannelIdle() const { return rssi < params.rssi_thr_uw; }

bool VantNode::IsTransmitting() const {
  if (params.no_difs == 0) {
    return state == &VantNode::StateXmitFirstDATA || state == &VantNode::StateXmitDATA;
  }
  return state == &VantNode::StateNoAckWaitDATAFirst || state == &VantNode::StateNoAckWaitDATAOK ||
         state == &VantNode::StateNoAckWaitDATAFail;
}

bool VantNode::IsStartingTransmitting() const {
  return state == (params.no_difs == 0 ? &VantNode::StateXmitFirstDATA
                                       : &VantNode::StateNoAckWaitDATAFirst);
}

bool VantNode::IsNewAttempt() const {
  return state == (params.no_difs == 0 ? &VantNode::StateWaitFirstDIFS
                                       : &VantNode::StateNoAckWaitDATAFirst);
}

void VantNode::Generate() {
  // The window of stage k holds cw_min * 2^k values starting at offset_cw.
  backoff = Rand.IntegerInterval(params.offset_cw,
                                 params.offset_cw + (params.cw_min << stage) - 1);
}

void VantNode::SetNextCW() {
  if (backoff != 0) {
    next_state = &VantNode::StateWaitCW;
    return;
  }
  ResetDATA();
  next_state = params.no_difs == 0 ? &VantNode::StateXmitFirstDATA
                                   : &VantNode::StateNoAckWaitDATAFirst;
}

void VantNode::Reset() {
  stage = 0;
  retries = 0;
}

void VantNode::ResetDIFS() { difs_left = params.slots_difs; }

void VantNode::ResetACK() {
  ack_left = params.slots_response;
  ack = 0;
}

void VantNode::ResetDATA() { data_left = params.L; }

void VantNode::Succeed() {
  successes++;
  Reset();
  Generate();
  ResetDIFS();
}

void VantNode::Collide() {
  collisions++;
  if (params.retry_limit != 0 && retries == params.retry_limit) {
    Reset();  // the frame is dropped; the next one starts at stage 0
  } else {
    if (stage < params.stage_max) stage++;
    retries++;
  }
  Generate();
  ResetDIFS();
}

void VantNode::StateWaitFirstDIFS() {
  state = &VantNode::StateWaitFirstDIFS;
  next_state = &VantNode::StateSenseDIFS;
}

void VantNode::StateWaitDIFS() {
  state = &VantNode::StateWaitDIFS;
  next_state = &VantNode::StateSenseDIFS;
}

void VantNode::StateSenseDIFS() {
  state = &VantNode::StateSenseDIFS;
  if (!IsChannelIdle()) {
    ResetDIFS();
    next_state = &VantNode::StateWaitDIFS;
    return;
  }
  // A DIFS of 0 slots is over at the first idle slot, like one of 1 slot;
  // the counter never goes below 0 here.
  if (difs_left > 0) difs_left--;
  if (difs_left == 0) {
    SetNextCW();
  } else {
    next_state = &VantNode::StateWaitDIFS;
  }
}

void VantNode::StateWaitCW() {
  state = &VantNode::StateWaitCW;
  slots_backoff++;
  next_state = &VantNode::StateSenseCW;
}

void VantNode::StateSenseCW() {
  state = &VantNode::StateSenseCW;
  if (!IsChannelIdle()) {
    // The backoff freezes; acknowledged access also needs a new DIFS.
    ResetDIFS();
    next_state = params.no_difs == 0 ? &VantNode::StateWaitDIFS : &VantNode::StateWaitCW;
    return;
  }
  backoff--;
  if (backoff != 0) {
    next_state = &VantNode::StateWaitCW;
    return;
  }
  ResetDATA();
  next_state = params.no_difs == 0 ? &VantNode::StateXmitFirstDATA
                                   : &VantNode::StateNoAckWaitDATAFirst;
}

void VantNode::StateXmitFirstDATA() {
  state = &VantNode::StateXmitFirstDATA;
  slots_tx++;
  next_state = &VantNode::StateSenseBogusDATA;
}

void VantNode::StateXmitDATA() {
  state = &VantNode::StateXmitDATA;
  slots_tx++;
  next_state = &VantNode::StateSenseBogusDATA;
}

void VantNode::StateSenseBogusDATA() {
  state = &VantNode::StateSenseBogusDATA;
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
  state = &VantNode::StateWaitACK;
  next_state = &VantNode::StateSenseACK;
}

void VantNode::StateSenseACK() {
  state = &VantNode::StateSenseACK;
  ack_left--;
  difs_left--;
  if (difs_left > 0) {
    next_state = &VantNode::StateWaitACK;
  } else if (difs_left == 0) {
    if (ack != 0 && ack_left == 0) {
      // The answer ends exactly as the DIFS does (slots_response equal to
      // slots_difs): the receiver has answered in full.
      Succeed();
      next_state = &VantNode::StateWaitFirstDIFS;
    } else if (ack != 0) {
      next_state = &VantNode::StateWaitACK;
    } else {
      // No answer began within a DIFS after the transmission: straight
      // into backoff, without a further DIFS.
      Collide();
      SetNextCW();
    }
  } else if (ack_left != 0) {
    next_state = &VantNode::StateWaitACK;
  } else {
    if (ack != 0) {
      Succeed();
    } else {
      Collide();
    }
    next_state = &VantNode::StateWaitFirstDIFS;
  }
}

void VantNode::StateNoAckWaitDATAFirst() {
  state = &VantNode::StateNoAckWaitDATAFirst;
  slots_tx++;
  next_state = &VantNode::StateNoAckSenseDATA;
}

void VantNode::StateNoAckWaitDATAOK() {
  state = &VantNode::StateNoAckWaitDATAOK;
  slots_tx++;
  next_state = &VantNode::StateNoAckSenseDATA;
}

void VantNode::StateNoAckWaitDATAFail() {
  state = &VantNode::StateNoAckWaitDATAFail;
  slots_tx++;
  next_state = &VantNode::StateNoAckSenseDATAFail;
}

void VantNode::StateNoAckSenseDATA() {
  state = &VantNode::StateNoAckSenseDATA;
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
  SetNextCW();
}

void VantNode::StateNoAckSenseDATAFail() {
  state = &VantNode::StateNoAckSenseDATAFail;
  data_left--;
  if (data_left != 0) {
    next_state = &VantNode::StateNoAckWaitDATAFail;
    return;
  }
  Collide();
  SetNextCW();
}
