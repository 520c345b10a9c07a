/*
 * Checks how a table of named values is printed, as CSV or, with csv set to 0, as name=value
 * pairs. The fixture fills a fresh table for each test, and its helpers capture stdout around a
 * single Header or Print call, with or without a selection of columns. HeaderOnce relies on state
 * shared by all tables, so tests that use it call ResetHeaderOnce first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "stats/SimpleStats.h"
#include "support/CSV.h"
#include "tests/Capture.h"

namespace {

using vant_test::Capture;

// The table of the worked example: nn = 5, time = 10.5, Ps = 0.25, Xc = NaN.
class SimpleStatsTest : public testing::Test {
 protected:
  void SetUp() override {
    SimpleStats::ResetHeaderOnce();
    table.Push("nn", int32_t{5});
    table.Push("time", 10.5);
    table.Push("Ps", 0.25);
    table.Push("Xc", std::nan(""));
  }

  std::string HeaderOf(const char* selection) {
    CSV list(selection, ",");
    Capture out(stdout);
    table.Header(&list);
    return out.Finish();
  }
  std::string RowOf(const char* selection) {
    CSV list(selection, ",");
    Capture out(stdout);
    table.Print(&list);
    return out.Finish();
  }
  std::string Header() {
    Capture out(stdout);
    table.Header();
    return out.Finish();
  }
  std::string Row() {
    Capture out(stdout);
    table.Print();
    return out.Finish();
  }

  SimpleStats table;
};

// A '-' in a selection prints ' | ' in place of the comma, and an unknown name prints nothing. The
// comma after a column depends on another token following, not on whether that token is known, so
// 'Ps,-,nn,zz' ends in 'nn, '.
TEST_F(SimpleStatsTest, WorkedExample) {
  EXPECT_EQ(Header(), "nn, time, Ps, Xc\n");
  EXPECT_EQ(Row(), "5, 10.5, 0.25, -999.9\n");
  EXPECT_EQ(HeaderOf("Ps,-,nn,zz"), "Ps | nn, \n");
  EXPECT_EQ(RowOf("Ps,-,nn,zz"), "0.25 | 5, \n");

  // Without CSV the names move into the row, so the header is empty.
  table.csv = 0;
  EXPECT_EQ(Header(), "");
  EXPECT_EQ(Row(), "nn=5, time=10.5, Ps=0.25, Xc=-999.9\n");
  EXPECT_EQ(HeaderOf("time,-,Ps"), "");
  EXPECT_EQ(RowOf("time,-,Ps"), "time=10.5 | Ps=0.25\n");
}

TEST_F(SimpleStatsTest, Selections) {
  struct Case {
    const char* selection;
    const char* header;
    const char* row;
  };
  const Case cases[] = {
      {"-", " | \n", " | \n"},
      {"zz,yy", "\n", "\n"},
      {"ps, Ps,Ps ", "\n", "\n"},  // exact, case-sensitive, no trimming
      {"time,nn,time", "time, nn, time\n", "10.5, 5, 10.5\n"},
      {"-,nn,-,-,Ps", " | nn |  | Ps\n", " | 5 |  | 0.25\n"},
      {"zz,nn", "nn\n", "5\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selection);
    EXPECT_EQ(HeaderOf(c.selection), c.header);
    EXPECT_EQ(RowOf(c.selection), c.row);
  }
  CSV none;  // an empty selection prints every column
  Capture out(stdout);
  table.Header(&none);
  table.Print(&none);
  EXPECT_EQ(out.Finish(), "nn, time, Ps, Xc\n5, 10.5, 0.25, -999.9\n");
}

TEST_F(SimpleStatsTest, DuplicateNamesLookupsFindTheFirst) {
  // Both columns appear in a full row, but a lookup by name reaches only the first, so selecting
  // nn twice prints 5 twice and never 9.
  table.Push("nn", int32_t{9});
  EXPECT_EQ(table.IndexOf("nn"), 0);
  EXPECT_EQ(table.IndexOf("Nn"), -1);
  EXPECT_EQ(Row(), "5, 10.5, 0.25, -999.9, 9\n");
  EXPECT_EQ(RowOf("nn,nn"), "5, 5\n");
}

// Infinities print as -999.9 just like NaN, quotes inside a text are not escaped, and 1e6 already
// switches to an exponent while 123456 does not.
TEST(SimpleStatsFormatTest, ValueFormats) {
  const double inf = std::numeric_limits<double>::infinity();
  SimpleStats table;
  table.Push("b", int16_t{-1});
  table.Push("i", int32_t{-2147483647 - 1});
  table.Push("s", "a \"b\"");
  table.Push("inf", inf);
  table.Push("ninf", -inf);
  table.Push("big", 1e6);
  table.Push("less", 123456.0);
  table.Push("small", 1e-5);
  Capture csv_row(stdout);
  table.Print();
  EXPECT_EQ(csv_row.Finish(),
            "-1, -2147483648, \"a \"b\"\", -999.9, -999.9, 1e+06, 123456, 1e-05\n");
  table.csv = 0;
  Capture readable(stdout);
  // A single column is printed by index and without a line end. Its header appears even with csv
  // at 0, unlike the full header, which gives the trailing s.
  table.Print(int32_t{2});
  table.Header(int32_t{2});
  EXPECT_EQ(readable.Finish(), "s=\"a \"b\"\"s");
}

TEST(SimpleStatsFormatTest, NamesAndTextsAreCopied) {
  char name[] = "abc";
  char text[] = "xyz";
  SimpleStats table;
  table.Push(name, text);
  name[0] = text[0] = '!';
  EXPECT_EQ(table.IndexOf("abc"), 0);
  EXPECT_EQ(table.entries[0].value_s, "xyz");
}

TEST(SimpleStatsFormatTest, EmptyTableAndHeaderOnce) {
  SimpleStats::ResetHeaderOnce();
  SimpleStats empty;
  Capture header_and_row(stdout);
  empty.Header();
  empty.Print();
  EXPECT_EQ(header_and_row.Finish(), "\n\n");
  Capture once(stdout);
  empty.HeaderOnce();
  empty.HeaderOnce();
  EXPECT_EQ(once.Finish(), "\n");

  // A human-readable table prints nothing but still uses up the one header.
  SimpleStats::ResetHeaderOnce();
  SimpleStats readable;
  readable.csv = 0;
  readable.Push("x", 1.0);
  SimpleStats other;
  other.Push("y", 2.0);
  Capture readable_first(stdout);
  readable.HeaderOnce();
  other.HeaderOnce();
  EXPECT_EQ(readable_first.Finish(), "");

  // After the reset the CSV table comes first and prints its header; the second call adds nothing.
  SimpleStats::ResetHeaderOnce();
  Capture other_first(stdout);
  other.HeaderOnce();
  readable.HeaderOnce();
  EXPECT_EQ(other_first.Finish(), "y\n");
}

}  // namespace
