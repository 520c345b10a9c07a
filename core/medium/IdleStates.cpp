// The idle states of a station with a load (docs/traffic.md): members of
// VantNode, declared and described there with its other state operations,
// and kept in a source of their own, as the off-grid start is
// (core/medium/OffGridStarts.cpp). A saturated station reaches none of them.
#include "core/medium/VantNode.h"

void VantNode::StartIdle() {
  difs_left = IdleDIFS();
  Enter(&VantNode::StateIdle, kPatternIdle);
  next_state = &VantNode::StateSenseIdle;
}

void VantNode::StateIdle() {
  Enter(&VantNode::StateIdle, kPatternIdle);
  next_state = &VantNode::StateSenseIdle;
}

void VantNode::StateSenseIdle() {
  Enter(&VantNode::StateSenseIdle, 0);
  // With `at_once` a frame that arrives once the DIFS is over goes out off
  // the grid, at its arrival (core/medium/OffGridStarts.h).
  off_grid = config_->at_once && difs_left == 0;
  SenseIdleMedium(IsChannelIdle(), transmitters);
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
  SenseIdleMedium(IsChannelIdle(), transmitters);
  if (difs_left != 0) {
    next_state = &VantNode::StateWaitIdleDIFS;
    return;
  }
  // The DIFS is over: a backoff from stage 0 (an idle station's stage),
  // counted down from this slot on, or a transmission at once when it is 0.
  Generate();
  TakeUpBackoff();
}
