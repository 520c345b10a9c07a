#ifndef VANT_TESTS_CORE_TIMELINE_H_
#define VANT_TESTS_CORE_TIMELINE_H_

// A small network played through the reference loop one slot at a time,
// with the trace on, writing down each slot's trace item and what each
// station did: the slot timelines of the scenario tests.
//
// Each station's line says what it did in the slot: "d" a DIFS slot, "b" a
// backoff slot, "T" the first slot of a transmission, "t" a further one
// ("x" in no-ACK access once another transmitter has overlapped it), "w"
// waiting for the answer, "i" idle with an empty queue, "a" waiting for a
// DIFS after an arrival, and "S" or "C" for the slot in which it counts a
// success or a failure (what it does in that slot already belongs to its
// next attempt). The receiver's line is its trace.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/medium/Globals.h"
#include "core/medium/VantNetwork.h"
#include "tests/Capture.h"
#include "tests/TestSupport.h"

namespace vant_test {

inline char Activity(const VantNode& node, int32_t successes, int32_t collisions) {
  if (node.successes != successes) return 'S';
  if (node.collisions != collisions) return 'C';
  const VantNode::State s = node.state;
  if (s == &VantNode::StateIdle) return 'i';
  if (s == &VantNode::StateWaitIdleDIFS) return 'a';
  if (s == &VantNode::StateWaitFirstDIFS || s == &VantNode::StateWaitDIFS) return 'd';
  if (s == &VantNode::StateWaitCW) return 'b';
  if (s == &VantNode::StateXmitFirstDATA || s == &VantNode::StateNoAckWaitDATAFirst) return 'T';
  if (s == &VantNode::StateXmitDATA || s == &VantNode::StateNoAckWaitDATAOK) return 't';
  if (s == &VantNode::StateNoAckWaitDATAFail) return 'x';
  if (s == &VantNode::StateWaitACK) return 'w';
  return '?';
}

// Every Play plays one slot of the reference loop (PlaySlot) with the
// trace on and ends the trace's line, so that each call yields exactly the
// trace item of its slot and its line break.
class Timeline {
 public:
  // `args` configure the run (the trace is switched on here, and the seed
  // is 1 unless `args` name one); the stations start with `backoffs`, or
  // with their drawn ones where none is given.
  explicit Timeline(std::vector<std::string> args, const std::vector<int32_t>& backoffs = {}) {
    args.push_back("debug=3");
    args.push_back("seed=1");
    Configure(args);
    net.reset(new VantNetwork());
    net->receiver.trace.Enable(true);
    for (size_t i = 0; i < backoffs.size(); ++i) net->nodes[i].backoff = backoffs[i];
    stations.resize(net->nodes.size());
  }

  // A frame arrives at station `k` (which has a queue) in the middle of
  // slot `slot`. It is scheduled just before the slot after it, when every
  // earlier one has been taken.
  void ArriveIn(int k, int32_t slot) { arrivals_.push_back({k, slot}); }

  void Play(int32_t slots) {
    for (int32_t s = 0; s < slots; ++s) PlaySlot();
  }

  // Plays slots until `done` holds after one; false if it never did.
  bool PlayUntil(const std::function<bool()>& done, int32_t limit = 200) {
    for (int32_t s = 0; s < limit; ++s) {
      PlaySlot();
      if (done()) return true;
    }
    return false;
  }

  VantNode& Node(int k) { return net->nodes[static_cast<size_t>(k)]; }

  // The receiver's line and each station's, labelled, one column per slot
  // (as long as every trace item is one character).
  std::string Picture() const {
    std::string picture = "receiver  " + receiver + "\n";
    for (size_t i = 0; i < stations.size(); ++i) {
      picture += "station " + std::to_string(i) + " " + stations[i] + "\n";
    }
    return picture;
  }

  std::unique_ptr<VantNetwork> net;
  std::string receiver;
  std::vector<std::string> stations;

 private:
  struct Arrival {
    int station;
    int32_t slot;
  };
  std::vector<Arrival> arrivals_;

  void PlaySlot() {
    for (const Arrival& arrival : arrivals_) {
      if (arrival.slot + 1 != net->clock.steps()) continue;
      net->nodes[arrival.station].queue->Schedule((arrival.slot + 0.5) * params.slot);
    }
    std::vector<int32_t> successes, collisions;
    for (const VantNode& node : net->nodes) {
      successes.push_back(node.successes);
      collisions.push_back(node.collisions);
    }
    Capture err(stderr);
    net->PlaySlot();
    net->receiver.trace.EndLine();
    std::string item = err.Finish();
    ASSERT_FALSE(item.empty());
    EXPECT_EQ(item.back(), '\n');
    item.pop_back();
    receiver += item;
    for (size_t i = 0; i < net->nodes.size(); ++i) {
      stations[i] += Activity(net->nodes[i], successes[i], collisions[i]);
    }
  }
};

}  // namespace vant_test

#endif  // VANT_TESTS_CORE_TIMELINE_H_
