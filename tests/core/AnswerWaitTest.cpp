#include <gtest/gtest.h>

#include "core/medium/Globals.h"
#include "core/medium/VantNode.h"
#include "tests/TestSupport.h"

namespace {

// A station that has just sent its last data slot, seen from the answer
// wait: one sensing and one activity operation per slot.
struct AnswerWait {
  VantNode node{0, vant_test::ParamsConfig()};
  int32_t slots = 0;

  AnswerWait() {
    node.data_left = 1;
    node.next_state = &VantNode::StateSenseBogusDATA;
    Step();  // the transmission ends: the answer wait begins
  }
  void Step() {
    node.StateAdvance();
    node.StateAdvance();
    ++slots;
  }
  // Steps until the attempt is decided; false if it is not within `limit`.
  bool RunToDecision(int32_t limit, bool hold_flag) {
    const int32_t finished = node.successes + node.collisions;
    while (node.successes + node.collisions == finished) {
      if (slots > limit) return false;
      if (hold_flag) node.ack = 1;
      Step();
    }
    return true;
  }
};

// With a DIFS longer than the answer, a flag that stays set past the end of
// the answer time (the receiver cleared another station's) must still end
// the wait once the DIFS is over, not leave the station waiting for ever.
TEST(AnswerWaitTest, FlagStillSetWhenALongDifsEndsCountsTheSuccess) {
  vant_test::Configure({"nn=1", "seed=1", "debug=0", "difs=8e-05"});
  ASSERT_EQ(params.slots_response, 7);
  ASSERT_EQ(params.slots_difs, 9);
  AnswerWait wait;
  ASSERT_TRUE(wait.RunToDecision(100, /*hold_flag=*/true));
  EXPECT_EQ(wait.node.successes, 1);
  EXPECT_EQ(wait.slots, 1 + params.slots_difs);
  EXPECT_TRUE(wait.node.IsNewAttempt());  // a full DIFS precedes the next backoff
}

// The same DIFS without a flag fails at its end and goes straight to backoff;
// with the flag cleared in time (the normal answer) the outcome is the same,
// as every attempt counts as failed when the DIFS outlasts the answer.
TEST(AnswerWaitTest, LongDifsWithoutFlagFailsAtItsEnd) {
  vant_test::Configure({"nn=1", "seed=1", "debug=0", "difs=8e-05"});
  AnswerWait wait;
  ASSERT_TRUE(wait.RunToDecision(100, /*hold_flag=*/false));
  EXPECT_EQ(wait.node.collisions, 1);
  EXPECT_EQ(wait.slots, 1 + params.slots_difs);
  EXPECT_FALSE(wait.node.IsNewAttempt());
}

// The default timing: the flag set through the answer gives the success in
// the 8th slot after the last data slot.
TEST(AnswerWaitTest, DefaultAnswerSucceedsAtTheEndOfTheAnswerTime) {
  vant_test::Configure({"nn=1", "seed=1", "debug=0"});
  AnswerWait wait;
  ASSERT_TRUE(wait.RunToDecision(100, /*hold_flag=*/true));
  EXPECT_EQ(wait.node.successes, 1);
  EXPECT_EQ(wait.slots, 1 + params.slots_response);
}

}  // namespace
