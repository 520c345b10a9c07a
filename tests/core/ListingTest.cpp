// The listings `list=options` and `list=columns` of the real program, read
// against what the program itself prints elsewhere: the help (names, types,
// defaults, hidden or shown) and the report's header lines.

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/TestSupport.h"

namespace {

using vant_test::RunBinary;
using vant_test::RunResult;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> Fields(const std::string& line, char separator) {
  std::vector<std::string> fields;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, separator)) fields.push_back(field);
  if (!line.empty() && line.back() == separator) fields.push_back("");
  return fields;
}

struct HelpEntry {
  char type;
  std::string shown;  // the text between the entry's last brackets
};

// name -> entry, from the help's "NAME (t) text [value]" entries.
std::map<std::string, HelpEntry> HelpEntries(const std::string& args) {
  const RunResult help = RunBinary(args);
  EXPECT_EQ(help.exit_code, 0);
  std::map<std::string, HelpEntry> entries;
  const std::regex head("^(\\S+) +\\(([a-z])\\) (.*)$");
  std::string name, text;
  auto close = [&]() {
    if (name.empty()) return;
    const size_t open = text.rfind('[');
    entries[name].shown = text.substr(open + 1, text.size() - open - 2);
  };
  for (const std::string& line : Lines(help.out)) {
    std::smatch match;
    if (std::regex_match(line, match, head)) {
      close();
      name = match[1];
      entries[name].type = match[2].str()[0];
      text = match[3];
    } else if (!name.empty() && !line.empty() && line[0] == ' ') {
      text += line;
    }
  }
  close();
  return entries;
}

TEST(ListingTest, OptionsAgreeWithTheHelp) {
  const RunResult list = RunBinary("list=options");
  ASSERT_EQ(list.exit_code, 0) << list.err;
  EXPECT_EQ(list.err, "");
  const std::map<std::string, HelpEntry> all = HelpEntries("-h show_hidden=1");
  const std::map<std::string, HelpEntry> plain = HelpEntries("-h");
  std::set<std::string> listed;  // names and synonyms
  std::map<std::string, std::string> kinds, synonyms;
  for (const std::string& line : Lines(list.out)) {
    const std::vector<std::string> f = Fields(line, '\t');
    ASSERT_EQ(f.size(), 6u) << line;
    SCOPED_TRACE(line);
    ASSERT_EQ(all.count(f[0]), 1u);
    const HelpEntry& help = all.at(f[0]);
    EXPECT_EQ(f[1], std::string(1, help.type));
    EXPECT_EQ(f[3], plain.count(f[0]) != 0 ? "shown" : "hidden");
    // The help shows the defaults, but for the show_hidden=1 it was given.
    EXPECT_EQ(f[4], f[0] == "show_hidden" ? "0" : help.shown);
    EXPECT_TRUE(listed.insert(f[0]).second);
    for (const std::string& synonym : Fields(f[5], ',')) {
      EXPECT_TRUE(listed.insert(synonym).second) << synonym;
      ASSERT_EQ(all.count(synonym), 1u) << synonym;
      EXPECT_EQ(all.at(synonym).type, help.type) << synonym;
    }
    kinds[f[0]] = f[2];
    synonyms[f[0]] = f[5];
  }
  // Every name of the help is listed once, as an option or a synonym.
  EXPECT_EQ(listed.size(), all.size());
  for (const auto& [name, kind] : kinds) {
    const bool whole = name == "topology" || name == "stats" || name == "loads";
    EXPECT_EQ(kind, whole ? "list" : "value") << name;
  }
  const std::map<std::string, std::string> some_synonyms = {
      {"nn", "n"}, {"cw_min", "w,W"}, {"pdf_idle", "idle_stats"}, {"B", ""}, {"list", ""}};
  for (const auto& [name, expected] : some_synonyms) EXPECT_EQ(synonyms[name], expected) << name;
}

TEST(ListingTest, ColumnsAreTheReportsColumnsInOrder) {
  const RunResult list = RunBinary("list=columns");
  ASSERT_EQ(list.exit_code, 0) << list.err;
  EXPECT_EQ(list.err, "");
  std::string shown, named;  // as a header line prints them
  for (const std::string& line : Lines(list.out)) {
    const std::vector<std::string> f = Fields(line, '\t');
    ASSERT_EQ(f.size(), 4u) << line;
    ASSERT_TRUE(f[2] == "default" || f[2] == "named") << line;
    EXPECT_FALSE(f[3].empty()) << line;
    // The default row comes first.
    if (f[2] == "default") {
      EXPECT_TRUE(named.empty()) << line;
    }
    std::string& to = f[2] == "default" ? shown : named;
    to += (to.empty() ? "" : ", ") + f[0];
  }
  const RunResult row = RunBinary("seed=1 steps=10 debug=1");
  ASSERT_EQ(row.exit_code, 0);
  EXPECT_EQ(Lines(row.out).at(0), shown);
  std::string selection = named;
  for (size_t at; (at = selection.find(", ")) != std::string::npos;) selection.replace(at, 2, ",");
  const RunResult extra = RunBinary("seed=1 steps=10 debug=1 stats=" + selection);
  ASSERT_EQ(extra.exit_code, 0);
  EXPECT_EQ(extra.err.find("Warning"), std::string::npos) << extra.err;
  EXPECT_EQ(Lines(extra.out).at(0), named);
}

TEST(ListingTest, UnknownListingIsRefused) {
  for (const char* args : {"list=option", "list=", "list=columns,options"}) {
    SCOPED_TRACE(args);
    const RunResult run = RunBinary(args);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(Lines(run.err).size(), 1u) << run.err;
    EXPECT_EQ(run.err.rfind("Error: option 'list' must be options or columns, got '", 0), 0u)
        << run.err;
  }
}

}  // namespace
