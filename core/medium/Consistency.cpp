#include "core/medium/Consistency.h"

#include <algorithm>
#include <cassert>
#include <cstdint>

namespace {

#ifndef NDEBUG
// Whether `state` is an activity operation of the station's access mode
// with the flags and the successor it writes. The activity operations only
// enter themselves and count, so running the station's one again on a copy
// shows them.
bool KnownActivity(const VantNode& node) {
  using Node = VantNode;
  static const Node::State kAcknowledged[] = {&Node::StateWaitFirstDIFS, &Node::StateWaitDIFS,
                                              &Node::StateWaitCW,        &Node::StateXmitFirstDATA,
                                              &Node::StateXmitDATA,      &Node::StateWaitACK,
                                              &Node::StateIdle,          &Node::StateWaitIdleDIFS};
  static const Node::State kNoAck[] = {&Node::StateWaitCW,
                                       &Node::StateNoAckWaitDATAFirst,
                                       &Node::StateNoAckWaitDATAOK,
                                       &Node::StateNoAckWaitDATAFail,
                                       &Node::StateIdle,
                                       &Node::StateWaitIdleDIFS};
  bool known = false;
  if (node.config().no_difs) {
    for (Node::State s : kNoAck) known |= node.state == s;
    // The start of a saturated station whose first backoff is 0: as if the
    // first slot of its frame had been sent before the run (the
    // constructor), a StateWaitCW without flags.
    if (node.state == &Node::StateWaitCW && node.state_flags == 0 &&
        node.next_state == &Node::StateNoAckSenseDATA) {
      return true;
    }
  } else {
    for (Node::State s : kAcknowledged) known |= node.state == s;
  }
  if (!known) return false;
  Node again = node;
  (again.*node.state)();
  return again.state == node.state && again.state_flags == node.state_flags &&
         again.next_state == node.next_state;
}
#endif

}  // namespace

void CheckConsistency(const VantNode& node, bool counted_from_start) {
  (void)counted_from_start;  // read by the asserts alone
#ifndef NDEBUG
  assert(KnownActivity(node));
  const StationConfig& config = node.config();

  // The counters agree. Every transmission is L slots on the air, and each
  // attempt is one transmission: the attempts decided are those begun (a
  // begun one counting whole) less the one on the air or awaiting its
  // answer. A saturated station of no-ACK access may have had its first
  // frame's first slot sent before the run, uncounted, which may hide one
  // begun frame.
  assert(config.L >= 1 && node.slots_tx >= 0 && node.slots_backoff >= 0);
  const int64_t begun = (static_cast<int64_t>(node.slots_tx) + config.L - 1) / config.L;
  const bool pending = node.IsTransmitting() || node.state == &VantNode::StateWaitACK;
  const int64_t decided = static_cast<int64_t>(node.successes) + node.collisions;
  const int64_t surplus = decided - (begun - (pending ? 1 : 0));
  const bool early_start = config.no_difs && node.queue == nullptr;
  assert(!counted_from_start || surplus == 0 || (early_start && surplus == 1));
  assert(node.successes >= 0 && node.drops >= 0 && node.drops <= node.collisions);
  assert(node.retries >= 0 && (config.retry_limit == 0 || node.retries <= config.retry_limit));
  assert(node.stage >= 0 && node.stage <= config.stage_max && node.stage <= node.retries);

  // The access function's counters in their ranges.
  const int32_t idle_difs = node.IdleDIFS();
  assert(node.backoff >= 0);
  // With the ACK timeout or eifs=2 the answer wait counts its own slots,
  // and a collision restarts an EIFS.
  const int32_t wait = config.judged_wait ? config.slots_answer_wait : 0;
  const int32_t eifs = config.eifs_after_collisions ? config.slots_eifs : 0;
  assert(node.difs_left <= std::max({config.slots_difs, idle_difs, wait, eifs}));
  assert(node.data_left >= 0 && node.data_left <= config.L);
  assert(node.ack_left <= config.slots_response);

  // The frame source.
  if (node.queue != nullptr) {
    assert(node.queue->frames() >= 0 && node.queue->frames() <= node.queue->capacity());
    assert(node.state != &VantNode::StateIdle || node.queue->Empty());
  }
  assert(!node.IsTransmitting() || node.HasFrame());
#else
  (void)node;
#endif
}

void CheckConsistency(const Receiver& receiver) {
#ifndef NDEBUG
  using R = Receiver;
  const R::State acting[] = {&R::StateNothing, &R::StateFirstDATA, &R::StateWaitDATA,
                             &R::StateCollision, &R::StateXmitACK};
  const R::State sensing[] = {&R::StateSense, &R::StateSenseDATA, &R::StateSenseCollision,
                              &R::StateSenseBogusACK};
  bool acts = false;
  for (R::State s : acting) acts |= receiver.state == s;
  bool senses = false;
  for (R::State s : sensing) senses |= receiver.next_state == s;
  assert(acts && senses);
  assert(receiver.frame_count >= 0 && receiver.collision_count >= 0);
  assert(static_cast<int64_t>(receiver.attempt_count) ==
         static_cast<int64_t>(receiver.frame_count) + receiver.collision_count);
  assert(receiver.collision_slots >= 0 && receiver.busy_period >= 0);
  assert(receiver.transmitters >= 0 && receiver.data_left >= 0 && receiver.ack_left >= 0);
#else
  (void)receiver;
#endif
}
