/*
 * Checks how StationLoads turns a text of STATION:RATE and FIRST-LAST:RATE items into one rate per
 * station. Accepted lists are compared as whole vectors, refused ones by the item number, item
 * text and reason in the error. The last test makes the list far longer than the stations allow
 * and expects reading to end at the first surplus item.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "params/LoadList.h"

namespace {

constexpr double kSlot = 9e-6;

TEST(LoadListTest, EachStationTakesTheItemNamingItElseTheLoad) {
  const struct {
    const char* text;
    int32_t stations;
    // The load passed below is 7, so a 7 marks a station that no item names.
    std::vector<double> rates;
  } cases[] = {
      {"", 3, {7, 7, 7}},
      {"0:100,1-4:500", 6, {100, 500, 500, 500, 500, 7}},
      {"4:1,0-1:0", 5, {0, 0, 7, 7, 1}},  // in any order; 0 is saturated
      {"2-2:1e3", 3, {7, 7, 1000}},
      {"0:1000000", 1, {1e6}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<double> rates;
    LoadListError error;
    EXPECT_TRUE(StationLoads(c.text, 7, kSlot, c.stations, &rates, &error)) << error.why;
    EXPECT_EQ(rates, c.rates);
  }
}

TEST(LoadListTest, AListIsRefusedAtItsFirstBadItemWhichTheErrorNamesAlone) {
  const struct {
    std::string text;
    int32_t stations;
    double slot;
    int32_t item;
    std::string item_text;
    const char* why;
  } cases[] = {
      {"0:1,1:2,1-2:3", 3, kSlot, 3, "1-2:3", "names station 1, which item 2 names too"},
      {"0:1,,5:x", 3, kSlot, 2, "", "is empty"},
      {"0:1,2:5", 2, kSlot, 2, "2:5", "names station 2, but the stations are 0..1"},
      {"0:1e-9x", 2, kSlot, 1, "0:1e-9x", "has a rate that is not a finite number"},
      // 10 frames per slot of 1 ms at most.
      {"0:10000,1:10000.5", 2, 1e-3, 2, "1:10000.5", "has a rate above 10000 frames per second"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<double> rates;
    LoadListError error;
    EXPECT_FALSE(StationLoads(c.text.c_str(), 0, c.slot, c.stations, &rates, &error));
    EXPECT_EQ(error.item, c.item);
    EXPECT_EQ(error.text, c.item_text);
    // Searched for anywhere in the reason, so a case may quote just a part of it.
    EXPECT_NE(error.why.find(c.why), std::string::npos) << error.why;
  }
}

TEST(LoadListTest, NoListHoldsMoreItemsThanStations) {
  // One item per station, then one more: refused there, and the error holds
  // that item only, however long the list goes on.
  const int32_t stations = 10000;
  std::string text;
  // Items 1 to 10000 name stations 0 to 9999, so whatever valid station comes next is a repeat;
  // station 17 was item 18.
  for (int32_t k = 0; k < stations; ++k) text += std::to_string(k) + ":1,";
  text += "17:1";
  // These repeat station 0 and would be refused as well, but must leave no trace in the error.
  for (int32_t k = 0; k < 100000; ++k) text += ",0:1";
  std::vector<double> rates;
  LoadListError error;
  EXPECT_FALSE(StationLoads(text.c_str(), 0, kSlot, stations, &rates, &error));
  EXPECT_EQ(error.item, stations + 1);
  EXPECT_EQ(error.text, "17:1");
  EXPECT_EQ(error.why, "names station 17, which item 18 names too");
}

}  // namespace
