// The listings `list=options` and `list=columns` of the real program, read
// against what the program itself prints elsewhere: the help (names, types,
// defaults, hidden or shown) and the report's header lines; and the README's
// column tables against `list=columns`.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/TestSupport.h"

namespace {

using vant_test::Lines;
using vant_test::RunBinary;
using vant_test::RunResult;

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
  std::string name, text;
  auto close = [&]() {
    if (name.empty()) return;
    const size_t open = text.rfind('[');
    entries[name].shown = text.substr(open + 1, text.size() - open - 2);
  };
  for (const std::string& line : Lines(help.out)) {
    // An entry's first line: "NAME", blanks, "(t) ", its text.
    const size_t blank = line.find(' ');
    const size_t type = line.find_first_not_of(' ', blank);
    if (!line.empty() && line[0] != ' ' && blank != std::string::npos &&
        type != std::string::npos && line.compare(type, 1, "(") == 0 &&
        line.compare(type + 2, 2, ") ") == 0) {
      close();
      name = line.substr(0, blank);
      entries[name].type = line[type + 1];
      text = line.substr(type + 4);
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
    const bool whole =
        name == "topology" || name == "stats" || name == "loads" || name == "classes";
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

struct Listed {
  std::string unit;
  bool named;
};

// One column of a README table "| column | meaning | unit |": a row names
// one or more columns in backquotes, with one unit for all of them or one
// per name ("dBm, µW").
struct TableColumn {
  std::string name, unit;
  std::string section;  // the heading above the table
  int32_t table;        // tables counted from 0 within the section
};

void ReadReadmeColumns(std::vector<TableColumn>* columns_out) {
  std::vector<TableColumn>& columns = *columns_out;
  std::ifstream in(std::string(VANT_TEST_DATA) + "/../../README.md");
  std::string section;
  std::map<std::string, int32_t> tables;  // per section
  bool in_table = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("#", 0) == 0) section = line;
    if (line == "| column | meaning | unit |") {
      in_table = true;
      ++tables[section];
      continue;
    }
    if (line.rfind("|", 0) != 0) in_table = false;
    if (!in_table || line.rfind("|---", 0) == 0) continue;
    const std::vector<std::string> cells = Fields(line, '|');  // "", name, meaning, unit
    ASSERT_EQ(cells.size(), 5u) << line;
    const std::string cell = cells[1];
    const std::string unit = cells[3].substr(1, cells[3].size() - 2);
    std::vector<std::string> names;  // the cell's `quoted` words
    for (size_t open = cell.find('`'); open != std::string::npos;) {
      const size_t end = cell.find('`', open + 1);
      names.push_back(cell.substr(open + 1, end - open - 1));
      open = cell.find('`', end + 1);
    }
    std::vector<std::string> units;
    for (size_t start = 0, end;; start = end + 2) {
      end = unit.find(", ", start);
      units.push_back(unit.substr(start, end == std::string::npos ? end : end - start));
      if (end == std::string::npos) break;
    }
    if (units.size() != names.size()) units.assign(names.size(), unit);
    for (size_t k = 0; k < names.size(); ++k) {
      columns.push_back({names[k], units[k], section, tables[section] - 1});
    }
  }
}

// The README's "Report columns" lists every column once, the default row
// in its first table; every other column table of the README
// agrees with the list where it names a column.
TEST(ListingTest, ReadmeColumnTablesAgreeWithTheList) {
  const RunResult list = RunBinary("list=columns");
  ASSERT_EQ(list.exit_code, 0);
  std::vector<std::string> order;
  std::map<std::string, Listed> listed;
  for (const std::string& line : Lines(list.out)) {
    const std::vector<std::string> f = Fields(line, '\t');
    ASSERT_EQ(f.size(), 4u) << line;
    order.push_back(f[0]);
    listed[f[0]] = {f[1], f[2] == "named"};
  }
  std::vector<TableColumn> columns;
  ReadReadmeColumns(&columns);
  std::set<std::string> reference;
  for (const TableColumn& column : columns) {
    SCOPED_TRACE(column.section + ": " + column.name);
    ASSERT_EQ(listed.count(column.name), 1u) << "no such column";
    const Listed& expected = listed.at(column.name);
    EXPECT_EQ(column.unit, expected.unit);
    if (column.section == "### Report columns") {
      EXPECT_TRUE(reference.insert(column.name).second) << "twice";
      EXPECT_EQ(column.table > 0, expected.named);
    } else {
      EXPECT_TRUE(expected.named) << "only the named columns are described apart";
    }
  }
  EXPECT_EQ(reference, std::set<std::string>(order.begin(), order.end()));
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
