#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/medium/Topology.h"
#include "params/SimParams.h"
#include "support/CSV.h"
#include "support/Functions.h"
#include "tests/TestSupport.h"

namespace {

using vant_test::ExitCodeOf;

constexpr double kDefault = 7.5;

using Table = std::map<std::pair<int32_t, int32_t>, double>;

// The table the pairwise writes of every two positions of every group leave,
// as the network wrote them before the parser kept members once: the
// reference the linear parser must reproduce, diagonal included.
Table PairwiseWrites(const std::string& text) {
  Table table;
  const CSV groups(text.c_str(), ",\t");
  for (const std::string& group : groups.tokens) {
    const CSV members(group.c_str(), ":");
    const size_t semicolon = group.find(';');
    const double value = semicolon == std::string::npos
                             ? kDefault
                             : SimParams::dbm2pw(ParseDouble(group.c_str() + semicolon + 1));
    for (size_t k = 0; k < members.tokens.size(); ++k) {
      for (size_t l = k + 1; l < members.tokens.size(); ++l) {
        const int32_t a = ParseLong(members.tokens[k].c_str());
        const int32_t b = ParseLong(members.tokens[l].c_str());
        table[{a, b}] = table[{b, a}] = value;
      }
    }
  }
  return table;
}

Table Written(const Topology& topology) {
  Table table;
  topology.ForEachPair([&table](int32_t i, int32_t j, double power) {
    table[{i, j}] = table[{j, i}] = power;
  });
  return table;
}

TEST(TopologyTest, TableMatchesThePairwiseWritesOfEveryGroup) {
  const struct {
    const char* text;
    int32_t stations;
  } cases[] = {
      {"0:1:2;-82,3,4:5", 6},
      {"2:1,4:5", 6},
      {"2", 3},
      {"", 1},
      {"0::1", 2},
      {"1:1", 2},  // the diagonal of station 1
      {"0:1;-70,1:0:1:2;-90,2:2:2", 3},
      {"0:1:0:1:0;-60,1:0", 2},  // a later group overwrites
      {"5:3:5:3:3,3:5;-75,0:5", 6},
      {"0:1;-82\t2:3", 4},  // a tab separates groups
      {"007:7", 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const Topology topology(c.text, kDefault);
    EXPECT_EQ(topology.stations, c.stations);
    EXPECT_EQ(Written(topology), PairwiseWrites(c.text));
  }
}

TEST(TopologyTest, RepeatedMembersAreWrittenOnce) {
  std::string text = "0";
  for (int i = 0; i < 131000; ++i) text += i % 2 ? ":0" : ":1";
  const Topology topology(text.c_str(), kDefault);
  int64_t writes = 0;
  topology.ForEachPair([&writes](int32_t, int32_t, double) { ++writes; });
  EXPECT_EQ(topology.stations, 2);
  EXPECT_EQ(writes, 3);  // (0, 1) and both diagonals
}

// The exit code and message of parsing `text`, or -1 when it is accepted.
int Refusal(const std::string& text, std::string* message) {
  return ExitCodeOf(stderr, message, [&] { Topology topology(text.c_str(), kDefault); });
}

TEST(TopologyTest, BadIndicesAndLevelsAreRefused) {
  const struct {
    const char* text;
    int code;
    const char* message;
  } cases[] = {
      {"1000:1", 5, "Error: Invalid or too large node topology index '1000'.\n"},
      {"0:x", 5, "Error: Invalid or too large node topology index 'x'.\n"},
      // An index hidden from the scan behind a tab in a level.
      {"0:1;-82\t9:2", 5, "Error: Invalid or too large node topology index '9'.\n"},
      // Index errors come before level errors.
      {"0:1;nan,2:x", 5, "Error: Invalid or too large node topology index 'x'.\n"},
      {"0:1;nan", 2,
       "Error: topology group '0:1;nan' must end in a level that is a finite number of dBm, got "
       "'nan'\n"},
      {"2,;abc", 2,
       "Error: topology group ';abc' must end in a level that is a finite number of dBm, got "
       "'abc'\n"},
      {"0:1;inf", 2, "got 'inf'"},
      {"0:1;-inf", 2, "got '-inf'"},
      {"0:1;", 2, "got ''"},
      {"0:1;-82dBm", 2, "got '-82dBm'"},
      {"0:1;-82:2", 2, "got '-82:2'"},
      {"0:1;1e999", 2, "got '1e999'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string message;
    EXPECT_EQ(Refusal(c.text, &message), c.code);
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
  }
  std::string message;
  EXPECT_EQ(Refusal("0:1;-82.5,2;+3e1", &message), -1) << message;
}

}  // namespace
