#include "core/medium/Receiver.h"

#include <cstdint>

#include "core/medium/Globals.h"

Receiver::Receiver(RunClock* clock)
    : frame_count(0),
      collision_count(0),
      attempt_count(0),
      collision_slots(0),
      busy_period(0),
      data_left(0),
      ack_left(0),
      transmitters(0),
      last_sender(nullptr),
      next_state(&Receiver::StateSense),
      state(&Receiver::StateNothing),
      clock_(clock) {}

Receiver::~Receiver() {}

void Receiver::StateNothing() {
  state = &Receiver::StateNothing;
  next_state = &Receiver::StateSense;
}

void Receiver::StateFirstDATA() {
  state = &Receiver::StateFirstDATA;
  busy_period++;
  next_state = &Receiver::StateSenseDATA;
}

void Receiver::StateWaitDATA() {
  state = &Receiver::StateWaitDATA;
  busy_period++;
  next_state = &Receiver::StateSenseDATA;
}

void Receiver::StateCollision() {
  state = &Receiver::StateCollision;
  busy_period++;
  next_state = &Receiver::StateSenseCollision;
}

void Receiver::StateXmitACK() {
  state = &Receiver::StateXmitACK;
  next_state = &Receiver::StateSenseBogusACK;
}

bool Receiver::LoneStarter() const {
  return transmitters == 1 && last_sender->IsStartingTransmitting();
}

void Receiver::StartReception() {
  data_left = last_sender->config().L - 1;
  if (data_left != 0) {
    next_state = &Receiver::StateFirstDATA;
  } else {
    EndFrame();
  }
}

void Receiver::EndFrame() {
  const StationConfig& sender = last_sender->config();
  if (sender.no_difs) {
    Succeed();
    next_state = &Receiver::StateNothing;
  } else {
    ack_left = sender.slots_response;
    next_state = &Receiver::StateXmitACK;
  }
}

void Receiver::StateSense() {
  state = &Receiver::StateSense;
  if (transmitters == 0) {
    trace.Item('.');
    next_state = &Receiver::StateNothing;
  } else if (LoneStarter()) {
    trace.Item('D');
    StartReception();
  } else if (transmitters == 1) {
    trace.Item('*');
    next_state = &Receiver::StateNothing;
  } else {
    trace.Count(transmitters);
    next_state = &Receiver::StateCollision;
  }
}

void Receiver::StateSenseDATA() {
  state = &Receiver::StateSenseDATA;
  if (transmitters == 1) {
    trace.Item('D');
    data_left--;
    if (data_left != 0) {
      next_state = &Receiver::StateWaitDATA;
    } else {
      EndFrame();
    }
  } else if (transmitters == 0) {
    trace.Item('?');
    next_state = &Receiver::StateNothing;
  } else {
    trace.Count(transmitters);
    next_state = &Receiver::StateCollision;
  }
}

void Receiver::StateSenseCollision() {
  state = &Receiver::StateSenseCollision;
  if (transmitters == 0) {
    trace.Item('.');
    Collide();
    next_state = &Receiver::StateNothing;
  } else if (LoneStarter()) {
    trace.Item('D');
    Collide();
    StartReception();
  } else if (transmitters == 1) {
    trace.Item('1');
    next_state = &Receiver::StateCollision;
  } else {
    trace.Count(transmitters);
    next_state = &Receiver::StateCollision;
  }
}

void Receiver::StateSenseBogusACK() {
  state = &Receiver::StateSenseBogusACK;
  // The answer is sent whatever happens on the channel meanwhile.
  trace.Item('A');
  if (ack_left != 0) {
    ack_left--;
    last_sender->ack = 1;
    next_state = &Receiver::StateXmitACK;
  } else {
    Succeed();
    next_state = &Receiver::StateNothing;
  }
}

void Receiver::Succeed() {
  CountSuccess();
  // The rest of an RTS/CTS exchange (data frame and final ACK) takes time
  // without being played slot by slot.
  const int32_t tail = last_sender->ExchangeTail();
  if (tail == 0) return;
  // With exact durations the rest takes its exact length (docs/timing.md).
  const StationConfig& sender = last_sender->config();
  if (sender.exact_timing) {
    clock_->AdvanceTail(tail, sender.time_tail);
  } else {
    clock_->AdvanceTail(tail);
  }
}

void Receiver::CountSuccess() {
  frame_count++;
  attempt_count++;
  last_sender->ack = 0;
  busy_period = 0;
}

void Receiver::Collide() {
  collision_count++;
  attempt_count++;
  collision_slots += busy_period;
  busy_period = 0;
}

int32_t Receiver::QuietSlots() const {
  const int32_t unbounded = VantNode::kUnbounded;
  // A lone transmitter that did not begin its frame in this slot.
  const bool lone_continuing = transmitters == 1 && !LoneStarter();
  if (next_state == &Receiver::StateSense) {
    if (state != &Receiver::StateNothing) return 0;
    return transmitters == 0 || lone_continuing ? unbounded : 0;
  }
  if (next_state == &Receiver::StateSenseDATA) {
    // The first slot of a frame is followed by StateWaitDATA ones, which
    // differ from it only in the operation's name (SkipSlots).
    if ((state != &Receiver::StateWaitDATA && state != &Receiver::StateFirstDATA) ||
        transmitters != 1) {
      return 0;
    }
    return data_left > 1 ? data_left - 1 : 0;
  }
  if (next_state == &Receiver::StateSenseCollision) {
    if (state != &Receiver::StateCollision) return 0;
    return transmitters >= 2 || lone_continuing ? unbounded : 0;
  }
  if (next_state == &Receiver::StateSenseBogusACK) {
    // Each answer slot sets the sender's flag; only once it is set already
    // is the slot a mere count.
    if (state != &Receiver::StateXmitACK || last_sender->ack != 1) return 0;
    return ack_left > 0 ? ack_left : 0;
  }
  return 0;
}

void Receiver::SkipSlots(int32_t slots) {
  if (next_state == &Receiver::StateSenseDATA) {
    data_left -= slots;
    busy_period += slots;
    if (slots > 0) state = &Receiver::StateWaitDATA;
  } else if (next_state == &Receiver::StateSenseCollision) {
    busy_period += slots;
  } else if (next_state == &Receiver::StateSenseBogusACK) {
    ack_left -= slots;
  }
}

void Receiver::FinishBusyPeriod(bool success) {
  if (success) {
    // The reception ran to its end and so did the answer.
    data_left = 0;
    ack_left = 0;
    CountSuccess();
  } else {
    // The frame's slots after the first were busy like it.
    busy_period += last_sender->config().L - 1;
    Collide();
  }
  StateNothing();
}

void Receiver::FinishNoAckFrame(bool success) {
  if (success) {
    // StateWaitDATA until the last slot, which counts the frame at once.
    data_left = 0;
    CountSuccess();
    StateNothing();
  } else {
    // StateCollision in every slot; the collision ends, or not, with the
    // transmitters of the slot after.
    busy_period += last_sender->config().L - 1;
  }
}
