// The debug builds' consistency checks of a station and of the receiver
// (core/medium/Consistency.h), which the
// reference loop runs after every slot: a played network passes them, and
// each corruption of a played station or receiver is caught. Builds with
// NDEBUG compile the checks out and skip these tests.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/medium/Consistency.h"
#include "core/medium/Globals.h"
#include "core/medium/VantNetwork.h"
#include "tests/TestSupport.h"

namespace {

using vant_test::Configure;

#ifdef NDEBUG
constexpr bool kChecked = false;
#else
constexpr bool kChecked = true;
#endif

struct Corruption {
  const char* what;
  std::function<void(VantNode&)> apply;
};

TEST(ConsistencyTest, PlayedStationsPassAndEachCorruptionIsCaught) {
  if (!kChecked) GTEST_SKIP() << "the checks are compiled out (NDEBUG)";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::vector<Corruption> corruptions = {
      {"an attempt decided twice", [](VantNode& n) { n.successes++; }},
      {"a drop that is no collision", [](VantNode& n) { n.drops = n.collisions + 1; }},
      {"a sensing operation as the activity", [](VantNode& n) { n.state = n.next_state; }},
      {"the flags of another operation",
       [](VantNode& n) { n.state_flags ^= VantNode::kTransmitting; }},
      {"a backoff below 0", [](VantNode& n) { n.backoff = -1; }},
      {"a stage beyond its retries", [](VantNode& n) { n.stage = n.retries + 1; }},
      {"a transmission without a frame", [](VantNode& n) { n.StateXmitFirstDATA(); }},
  };
  // Acknowledged and no-ACK access, each with a load: the stations go idle
  // and contend again.
  for (const char* access : {"no_difs=0", "no_difs=1"}) {
    SCOPED_TRACE(access);
    Configure({"nn=3", "ffwd=0", "debug=0", "seed=3", "load=0.5", access});
    VantNetwork network;
    for (int32_t slot = 0; slot < 3000; ++slot) network.PlaySlot();  // checked in each
    // An idle station with an empty queue shows every corruption.
    const VantNode* idle = nullptr;
    for (const VantNode& node : network.nodes) {
      if (node.state == &VantNode::StateIdle) idle = &node;
    }
    ASSERT_NE(idle, nullptr);
    for (const Corruption& c : corruptions) {
      VantNode node = *idle;
      c.apply(node);
      EXPECT_DEATH(CheckConsistency(node), "Assertion") << c.what;
    }
    network.receiver.attempt_count++;
    EXPECT_DEATH(CheckConsistency(network.receiver), "Assertion") << "an attempt uncounted";
  }
}

}  // namespace
