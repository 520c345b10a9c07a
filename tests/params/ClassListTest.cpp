// The reader of `classes` and the derivation of each class's parameters.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/medium/Globals.h"
#include "params/ClassList.h"
#include "tests/TestSupport.h"

namespace {

// Ten frames in a slot of 9 us is about 1.1 million frames per second, above the general limit of
// 1000000, so with this slot the general limit is the one that refuses a load.
constexpr double kSlot = 9e-6;

// Commas part the items and slashes the values within one; the items may name the stations in any
// order.
TEST(ClassListTest, EachItemIsAClassOfItsStationsWithTheValuesItGives) {
  ClassList list;
  ClassListError error;
  ASSERT_TRUE(ReadClasses("3-4/cw_min:32/aifsn:3,0/B:54000000/load:2.5", kSlot, 6, &list, &error))
      << error.why;
  // Item 1 marks stations 3 and 4 with 1, item 2 marks station 0 with 2, and stations no item
  // names keep 0. The number is thus one more than the class's index in `classes`.
  EXPECT_EQ(list.of_station, (std::vector<int32_t>{2, 0, 0, 1, 1, 0}));
  ASSERT_EQ(list.classes.size(), 2u);
  const StationClass& first = list.classes[0];
  EXPECT_EQ(first.first, 3);
  EXPECT_EQ(first.last, 4);
  EXPECT_TRUE(first.given[kClassCwMin] && first.given[kClassAifsn]);
  // The second item gives B, the first does not: the flags belong to one class and must not leak
  // into another.
  EXPECT_FALSE(first.given[kClassB]);
  EXPECT_EQ(first.value[kClassCwMin], 32);
  EXPECT_EQ(list.classes[1].value[kClassLoad], 2.5);
  // No text, no class: every station in class 0.
  ASSERT_TRUE(ReadClasses(nullptr, kSlot, 3, &list, &error));
  // `list` still held two classes from the read above, so a read has to replace the old contents
  // rather than add to them.
  EXPECT_FALSE(list.Any());
  EXPECT_EQ(list.of_station, (std::vector<int32_t>{0, 0, 0}));
}

TEST(ClassListTest, AListIsRefusedAtItsFirstBadItemNamingIt) {
  const struct {
    const char* text;
    // Counted from 1. In the first case the trailing comma opens an empty item 2, and that is the
    // one refused.
    int32_t item;
    const char* why;  // the start of the reason
  } cases[] = {
      {"0/cw_min:2,", 2, "is empty"},
      {"x/cw_min:2", 1, "does not begin with STATION"},
      {"3-1/cw_min:2", 1, "names its first station after its last"},
      {"0-4/B:1", 1, "names station 4, but the stations are 0..3"},
      {"0-1/cw_min:2,1/B:1", 2, "names station 1, which item 1 names too"},
      {"0/cw_min", 1, "has 'cw_min', which is not NAME:VALUE"},
      {"0/W:4", 1, "names 'W', which is none of"},  // first names only
      {"0/cw_min:2/cw_min:4", 1, "gives 'cw_min' twice"},
      {"0/cw_min:0", 1, "has 'cw_min:0', but option 'cw_min' must be at least 1"},
      {"0/stage_max:-1", 1, "has 'stage_max:-1', but option 'stage_max' must be at least 0"},
      {"0/queue:0", 1, "has 'queue:0', but option 'queue' must lie in 1..1000000 frames"},
      {"0/arrivals:2", 1, "has 'arrivals:2', but option 'arrivals' must be 0 (Poisson)"},
      {"0/load:-1", 1, "has 'load:-1', but option 'load' must be a finite number"},
      {"0/load:2e6", 1, "has 'load:2e6', but option 'load' must be a finite number"},
      {"0/cw_min:8x", 1, "has 'cw_min:8x', which is not a number read whole"},
      {"0/DATA:", 1, "has 'DATA:', which is not a number read whole"},
      {"0/B:9999999999", 1, "has 'B:9999999999', a number beyond the 32-bit range"},
      {"0/aifsn:1", 1, "has 'aifsn:1', but an AIFS number must lie in 2..15"},
      {"0/aifsn:16", 1, "has 'aifsn:16', but an AIFS number must lie in 2..15"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // A fresh list and error for each case, so that nothing left by an earlier refusal can satisfy
    // the checks.
    ClassList list;
    ClassListError error;
    EXPECT_FALSE(ReadClasses(c.text, kSlot, 4, &list, &error));
    EXPECT_EQ(error.item, c.item);
    // rfind from position 0 can match only at the start, so it returns 0 when the reason begins
    // with the expected words and npos otherwise.
    EXPECT_EQ(error.why.rfind(c.why, 0), 0u) << error.why;
  }
  // A rate the slot cannot take: ten frames a slot at most.
  ClassList list;
  ClassListError error;
  // 10 frames / 2e-5 s = 500000 per second. The rate of 600000 lies within the general limit of
  // 1000000, so it is the slot that refuses it.
  EXPECT_FALSE(ReadClasses("0/load:600000", 2e-5, 1, &list, &error));
  EXPECT_EQ(error.why, "has 'load:600000', a rate above 500000 frames per second for the slot");
}

// The timing of a class that gives B, DATA or APP is the run's timing with
// those options: the same derivation (Initialize), not a copy of it.
TEST(ClassListTest, AClassTakesTheTimingARunWithItsValuesDerives) {
  const struct {
    // The run's options supply whatever the item leaves out.
    std::vector<std::string> run;
    // With retry_limit_f=2 in the run, an item giving only stage_max must end like a run given
    // both, while an item giving retry_limit must end as if the run had never set retry_limit_f.
    const char* item;
    std::vector<std::string> alike;  // a run whose own values are the class's
  } cases[] = {
      {{}, "0/B:54000000/DATA:12000", {"B=54000000", "DATA=12000"}},
      {{"basic=0"}, "0/B:24000000/APP:160", {"basic=0", "B=24000000", "APP=160"}},
      {{"ath_real=1", "B=54000000"}, "0/B:6000000", {"ath_real=1"}},
      {{"ct_ack_rate=1"}, "0/B:36000000", {"ct_ack_rate=1", "B=36000000"}},
      {{"L=20"}, "0/B:54000000", {"L=20", "B=54000000"}},
      {{"retry_limit_f=2"}, "0/stage_max:3", {"retry_limit_f=2", "stage_max=3"}},
      {{"retry_limit_f=2"}, "0/retry_limit:5", {"retry_limit=5"}},  // its own limit, as given
      {{"retry_limit=4"}, "0/retry_limit_f:1/stage_max:2", {"retry_limit_f=1", "stage_max=2"}},
      {{"B=11000000"}, "0/B:13000000", {"B=12000000"}},  // rounded alike
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    vant_test::Configure(c.alike);
    // Taken before the next Configure, which sets the global `params` anew for the run that holds
    // the class.
    const StationConfig alike = StationConfigOf(params, 0.0);
    vant_test::Configure(c.run);
    ClassList list;
    ClassListError error;
    // An assertion that ends the test, since `classes[0]` is used below and exists only after a
    // successful read.
    ASSERT_TRUE(ReadClasses(c.item, params.slot, 1, &list, &error)) << error.why;
    VantParams derived;
    ClassParameters(params, list.classes[0], &derived);
    std::string why;
    EXPECT_TRUE(CheckClassParameters(derived, &why)) << why;
    // The whole configurations are compared, so values the item does not give must match too. Both
    // sides pass the same 0.0, which therefore cannot cause a difference.
    EXPECT_TRUE(StationConfigOf(derived, 0.0) == alike);
  }
}

// AIFS = DIFS + (AIFSN - 2) slots, rounded up to slots as the DIFS is: with
// the standard's timings, SIFS + AIFSN slots.
TEST(ClassListTest, TheAifsIsTheDifsAndAifsnLessTwoSlotsRoundedUp) {
  const struct {
    std::vector<std::string> run;
    int32_t aifsn;
    // 34 us / 9 us = 3.8 gives 4 slots, one more AIFSN adds 9 us and gives 4.8, so 5. With
    // ath_real, 25 / 9 = 2.8 gives 3.
    int32_t slots;
  } cases[] = {
      {{}, 2, 4},                            // 34 us in slots of 9 us, as the DIFS
      {{}, 3, 5},                            // 43 us
      {{}, 7, 9},                            // 79 us
      {{"ath_real=1"}, 2, 3},                // its DIFS of 25 us
      {{"slot=2e-5", "difs=5e-5"}, 15, 16},  // 50 + 13 * 20 us = 310 us: 15.5 slots
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.aifsn);
    vant_test::Configure(c.run);
    const std::string item = "0/aifsn:" + std::to_string(c.aifsn);
    ClassList list;
    ClassListError error;
    // `params.slot` is read after Configure because the last case changes the slot to 20 us.
    ASSERT_TRUE(ReadClasses(item.c_str(), params.slot, 1, &list, &error)) << error.why;
    VantParams derived;
    ClassParameters(params, list.classes[0], &derived);
    // The class's AIFS takes the place of the DIFS in its own parameters, so the slot count is
    // found in the same field.
    EXPECT_EQ(derived.slots_difs, c.slots);
    if (c.aifsn == 2) {
      EXPECT_EQ(derived.slots_difs, params.slots_difs);
    }
  }
}

// Each item here is read without error, because its values are acceptable one by one; the refusal
// comes from CheckClassParameters, which sees them combined with the run's.
TEST(ClassListTest, AClassWhoseParametersCannotRunIsRefused) {
  const struct {
    std::vector<std::string> run;
    // 2^30 * 2^1 = 2^31 is already too wide. 2^16 * 2^8 = 2^24 is far smaller, but is refused
    // under pdf_idle=1, which the class takes from the run.
    const char* item;
    const char* why;
  } cases[] = {
      {{}, "0/cw_min:1073741824/stage_max:1", "gives a widest window"},
      {{}, "0/stage_max:31", "gives a widest window"},
      {{}, "0/offset_cw:2147483647", "gives offset_cw + cw_min * 2^stage_max beyond"},
      {{}, "0/DATA:2147483647", "gives DATA + APP + the MAC header beyond"},
      {{"pdf_idle=1"}, "0/cw_min:65536/stage_max:8", "gives cw_min * 2^stage_max of 2^24"},
      {{}, "0/retry_limit_f:2147483647", "gives retry_limit_f + stage_max beyond"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    vant_test::Configure(c.run);
    ClassList list;
    ClassListError error;
    ASSERT_TRUE(ReadClasses(c.item, params.slot, 1, &list, &error)) << error.why;
    VantParams derived;
    ClassParameters(params, list.classes[0], &derived);
    std::string why;
    EXPECT_FALSE(CheckClassParameters(derived, &why));
    EXPECT_EQ(why.rfind(c.why, 0), 0u) << why;
  }
}

}  // namespace
