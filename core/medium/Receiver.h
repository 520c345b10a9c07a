#ifndef VANT_CORE_MEDIUM_RECEIVER_H_
#define VANT_CORE_MEDIUM_RECEIVER_H_

#include <cstdint>

#include "core/medium/RunClock.h"
#include "core/medium/SlotTrace.h"
#include "core/medium/VantNode.h"

// The receiver (the access point): its state machine, which decides for
// every frame whether it is received, collides or goes unnoticed, sends the
// answer, and keeps the counters of frames, collisions and attempts.
//
// In every slot the channel's accounting tells it who transmits (Hear: how
// many stations, and the last of them); then Step runs its sensing
// operation, which judges the slot from that, and its acting operation,
// which declares what it does in it. Every engine steps it through Step,
// and through the bulk moves below, each equal to the slots it replaces.
//
// It decides by the number of transmitters alone: one transmitter beginning
// a frame starts a reception, two or more overlap into a collision period
// that lasts while anybody transmits; there is no capture. A frame's
// length, whether it is answered, the answer's length and the rest of an
// RTS/CTS exchange are those of the configuration of the station it hears
// (`last_sender`, core/medium/StationConfig.h); of the parameters it reads only
// the slot's length. While it answers
// (Answering), every station is made to sense the channel busy. It writes of
// a station only the answer flag `ack` of the one it last heard. Under
// RTS/CTS a success puts the rest of the sender's exchange (data frame and
// final ACK) on the run's clock at once (RunClock::AdvanceTail), the one
// write of the receiver to the clock, which the network owns and hands in;
// each sensing operation writes one item to `trace`.
class Receiver {
 public:
  using State = void (Receiver::*)();

  // `clock` is the run's; it outlives the receiver. REQUIRES: the global
  // parameters are initialised.
  explicit Receiver(RunClock* clock);
  virtual ~Receiver();
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;

  // The slot's transmitters as the receiver sees them: `sending` stations,
  // the last of them `last` (ignored when none).
  void Hear(int32_t sending, VantNode* last) {
    if (sending > 0) last_sender = last;
    transmitters = sending;
  }
  // The receiver's slot: it senses what it heard, then acts on it.
  void Step() {
    (this->*next_state)();
    (this->*next_state)();
  }
  // Whether it answers in the slot it acted in last, and whether it is free
  // (neither receiving nor in a collision period nor answering).
  bool Answering() const { return state == &Receiver::StateXmitACK; }
  bool Free() const { return state == &Receiver::StateNothing; }

  // What engines need. With the transmitters of the coming slots equal to
  // those of the last one, its quiet slots are how many coming slots run
  // the same two operations again with only counters changing (0 when the
  // next one may decide, VantNode::kUnbounded when nothing ends the
  // pattern); SkipSlots(k) leaves the receiver as k such slots would.
  // REQUIRES: 0 <= k <= QuietSlots().
  int32_t QuietSlots() const;
  void SkipSlots(int32_t slots);
  // Its side of a whole busy period of a channel every station hears, from
  // its second slot to the end of the answer (a lone frame, `success`) or
  // until the channel is idle (a collision): the frame or collision is
  // counted and the receiver is free again. The channel's busy slots are
  // the caller's. REQUIRES: the transmitters share the last sender's
  // configuration.
  void FinishBusyPeriod(bool success);
  // The same for no-ACK access, from a transmission's second slot to its
  // last: a lone frame (`success`) is received and counted in its last
  // slot and the receiver is free again; a collision goes on, to be judged
  // by the next Step. REQUIRES: the transmitters share the last sender's
  // configuration, whose L >= 2; the receiver began a reception or a
  // collision in the last slot.
  void FinishNoAckFrame(bool success);

  // The acting operations.
  void StateNothing();
  void StateFirstDATA();
  void StateWaitDATA();
  void StateCollision();
  void StateXmitACK();
  // The sensing operations.
  void StateSense();
  void StateSenseDATA();
  void StateSenseCollision();
  void StateSenseBogusACK();
  // A frame received: the counters, the sender's answer flag, and the rest
  // of the sender's exchange on the clock (none in basic access).
  void Succeed();
  // Succeed without the clock: what the receiver counts.
  void CountSuccess();
  void Collide();

  int32_t frame_count;
  int32_t collision_count;
  // frame_count + collision_count, a counter of its own.
  int32_t attempt_count;
  // The sum of busy_period over all ended collision periods.
  int32_t collision_slots;
  // Slots counted so far in the current reception or collision period.
  int32_t busy_period;
  // Slots of the reception in progress still to come, and answer slots
  // still to send.
  int32_t data_left;
  int32_t ack_left;
  // The stations on the air in the slot heard last, and the last station
  // found transmitting (none before the first transmission).
  int32_t transmitters;
  VantNode* last_sender;
  State next_state;
  State state;
  SlotTrace trace;

 private:
  // One transmitter alone on the air, and it began its frame in this slot.
  bool LoneStarter() const;
  // "start of reception": the receiver's reaction to a lone starter.
  void StartReception();
  // The last slot of a received frame: no-ACK access counts it at once,
  // acknowledged access begins the answer.
  void EndFrame();

  RunClock* clock_;
};

#endif  // VANT_CORE_MEDIUM_RECEIVER_H_
