/*
 * Checks how a text is split into tokens at separator characters and how the resulting list is
 * searched, joined, converted and cloned. The list keeps the caller's pointer to the text, which
 * lets a second list split the same text by other separators.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/CSV.h"

namespace {

std::vector<std::string> Split(const char* text, const char* separators) {
  return CSV(text, separators).tokens;
}

TEST(CSVTest, EverySeparatorEndsAToken) {
  using Tokens = std::vector<std::string>;
  EXPECT_EQ(Split("a,,b", ","), (Tokens{"a", "", "b"}));
  EXPECT_EQ(Split(",a,", ","), (Tokens{"", "a", ""}));
  // An empty text still holds one empty token, whereas a null text in the next test gives none.
  EXPECT_EQ(Split("", ","), (Tokens{""}));
  EXPECT_EQ(Split("a,b\tc", ",\t"), (Tokens{"a", "b", "c"}));
  EXPECT_EQ(Split("a,b", ""), (Tokens{"a,b"}));
  EXPECT_EQ(Split(" a ", ","), (Tokens{" a "}));  // no trimming
}

TEST(CSVTest, NoTextGivesAnEmptyList) {
  CSV list("x,y", ",");
  list.Init(nullptr, ",");
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(list.source, nullptr);
  EXPECT_EQ(list.toString(), "");
  EXPECT_EQ(list.IndexOf("x"), -1);
}

TEST(CSVTest, SourceIsKeptUnchangedForAnotherSplit) {
  const char* text = "0:1;-82,3";
  CSV groups(text, ",\t");
  EXPECT_EQ(groups.source, text);
  EXPECT_EQ(std::string(text), "0:1;-82,3");
  CSV indices(groups.source, ",:");
  EXPECT_EQ(indices.count, 3);
  EXPECT_EQ(indices.tokens[1], "1;-82");
}

TEST(CSVTest, LookupsAndConversions) {
  CSV list("b,a\tb,12abc,", ",\t");
  EXPECT_EQ(list.IndexOf("b"), 0);
  EXPECT_EQ(list.IndexOf("c"), -1);
  EXPECT_EQ(list.toString(), "b,a,b,12abc,");
  // The text ends in a comma, so a fifth, empty token follows 12abc and converts to 0.
  EXPECT_EQ(list.toInteger(), (std::vector<int32_t>{0, 0, 0, 12, 0}));
  CSV numbers("1e-3,-2.5", ",");
  EXPECT_EQ(numbers.toDouble(), (std::vector<double>{0.001, -2.5}));
  CSV clone;
  list.CloneInto(&clone);
  EXPECT_EQ(clone.count, 5);
  EXPECT_EQ(clone.tokens, list.tokens);
  EXPECT_EQ(clone.source, nullptr);
}

}  // namespace
