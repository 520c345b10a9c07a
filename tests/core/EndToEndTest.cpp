// The real program end to end: golden outputs of fixed-seed runs (checked
// against their own counters too), reproducibility, debug levels and the
// error exits.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/TestSupport.h"

namespace {

using vant_test::Lines;
using vant_test::RunBinary;
using vant_test::RunResult;

// Cuts on the two characters comma and space, so n separators give n + 1 fields: "a, b" gives "a"
// and "b". The text after the last separator is pushed separately, so an empty line still yields
// one empty field.
std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (size_t end; (end = line.find(", ", start)) != std::string::npos; start = end + 2) {
    fields.push_back(line.substr(start, end - start));
  }
  fields.push_back(line.substr(start));
  return fields;
}

// Binary mode keeps the bytes as they are on disk, for an exact comparison. A file that cannot be
// opened gives an empty string and no error here, so the callers have to notice it.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The name also picks the recorded file, name + ".out"; args is the command line passed to the
// program.
struct GoldenCase {
  std::string name;
  std::string args;
};

std::vector<GoldenCase> GoldenCases() {
  std::vector<GoldenCase> cases;
  std::istringstream in(ReadFile(std::string(VANT_TEST_DATA) + "/cases.txt"));
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    const size_t tab = line.find('\t');
    // Without a tab, find gives npos and npos + 1 wraps to 0, so name and args would both become
    // the whole line.
    cases.push_back({line.substr(0, tab), line.substr(tab + 1)});
  }
  return cases;
}

TEST(GoldenTest, FixedSeedRunsPrintTheirRecordedOutput) {
  const std::vector<GoldenCase> cases = GoldenCases();
  // With cases.txt missing or nearly empty the loop would have little or nothing to compare and
  // the test would pass; this stops that.
  ASSERT_GE(cases.size(), 7u);
  for (const GoldenCase& c : cases) {
    SCOPED_TRACE(c.name + ": " + c.args);
    const RunResult run = RunBinary(c.args);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out, ReadFile(std::string(VANT_TEST_DATA) + "/" + c.name + ".out"))
        << "regenerate with tools/regen-golden.sh if the change is intended";
  }
}

// One printed row as name -> value; "-999.9" (a non-finite value) is NaN.
using Row = std::map<std::string, double>;

// Pairs names and values by position. A difference in length is reported, and the loop then stops
// at the shorter list so that neither index runs out. A repeated name keeps its last value and so
// makes the map smaller than the header.
Row ParseRow(const std::string& header, const std::string& values) {
  const std::vector<std::string> names = Split(header), fields = Split(values);
  EXPECT_EQ(names.size(), fields.size());
  Row row;
  for (size_t i = 0; i < names.size() && i < fields.size(); ++i) {
    row[names[i]] = fields[i] == "-999.9" ? NAN : std::atof(fields[i].c_str());
  }
  return row;
}

// Agreement within the six significant digits of "%g" (both sides may be
// computed from rounded values); NaN stands for a value the row could not
// give and is not compared.
void ExpectClose(double actual, double expected, const char* what) {
  if (std::isnan(actual) || std::isnan(expected)) return;
  // Six digits leave a relative rounding error of up to 5e-6 per value; ten times that leaves room
  // for several rounded inputs. For an expected 2 the margin is about 1e-4. The 1e-9 gives an
  // expected 0 a margin at all.
  EXPECT_NEAR(actual, expected, 5e-5 * std::fabs(expected) + 1e-9) << what;
}

// Every derived column of the network row against the row's own counters,
// and every station row against its own counters.
void CheckRows(const std::vector<std::string>& lines) {
  std::vector<Row> stations;
  Row net;
  // Writing i + 1 < size keeps lines[i + 1] valid below and also holds for an empty list, where
  // size() - 1 would wrap around.
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i].compare(0, 8, "id, L, W") == 0) {
      // Station rows follow their header directly. The run of rows ends at the first line that
      // does not start with a digit, such as the network header, or that mentions "idle" or has
      // other than 16 fields.
      for (size_t k = i + 1;
           k < lines.size() && std::isdigit(lines[k][0]) &&
           lines[k].find("idle") == std::string::npos && Split(lines[k]).size() == 16;
           ++k) {
        stations.push_back(ParseRow(lines[i], lines[k]));
      }
    }
    if (lines[i].compare(0, 8, "nn, B, D") == 0) net = ParseRow(lines[i], lines[i + 1]);
  }
  // Guards the lookups below: operator[] on a missing column would insert it and read 0. The
  // ASSERT leaves this function alone, and the calling test goes on.
  ASSERT_EQ(net.size(), 53u);
  Row& r = net;
  const double F = r["frames"], A = r["attempts"], t = r["time"], n = r["steps"], nn = r["nn"];
  EXPECT_EQ(A, F + r["collisions"]);
  // With no attempts the expected ratio is set to 0, as 0 / 0 would be NaN and the comparison
  // would be skipped.
  ExpectClose(r["Ps"], A > 0 ? F / A : 0, "Ps");
  ExpectClose(r["Pc"] + r["Ps"], 1, "Pc");
  ExpectClose(r["Pb"] + r["Pi"], 1, "Pb+Pi");
  ExpectClose(r["Ps_node"] + r["Pc_node"], 1, "Ps_node+Pc_node");
  ExpectClose(r["Pb_node"] + r["Pi_node"], 1, "Pb_node+Pi_node");
  ExpectClose(t, n * r["slot"], "time = steps * slot");
  // S counts DATA and APP together, S_app just DATA; the station T further down is also built from
  // DATA alone.
  ExpectClose(r["S"], F * (r["DATA"] + r["APP"]) / t / r["B"], "S");
  ExpectClose(r["S_app"], F * r["DATA"] / t / r["B"], "S_app");
  ExpectClose(r["T"], r["S"] * r["B"], "T");
  ExpectClose(r["T_app"], r["S_app"] * r["B"], "T_app");
  ExpectClose(r["S_slots"], F * r["slotsDATA"] / n, "S_slots");
  for (const char* name : {"T", "T_app", "S", "S_slots", "S_frac", "S_app"}) {
    // Inserts after the first letter: "S_app" becomes "S_node_app" and "T" becomes "T_node".
    const std::string per_node = std::string(name).replace(1, 0, "_node");
    ExpectClose(r[per_node], r[name] / nn, per_node.c_str());
  }
  ExpectClose(r["pktps"], F / t, "pktps");
  ExpectClose(r["pktps_node"], F / t / nn, "pktps_node");
  // A run without collisions may print t_coll as -999.9, which is read as NaN, and the comparison
  // is then skipped.
  ExpectClose(r["t_coll"], r["t_coll_slots"] * r["slot"], "t_coll");
  ExpectClose(r["t_coll_data"], r["t_coll_slots"] / r["slotsDATA"], "t_coll_data");
  EXPECT_EQ(r["f"], -r["m"]);  // retry_limit 0 in every golden
  if (stations.empty()) return;

  ASSERT_EQ(stations.size(), static_cast<size_t>(nn));
  double sum_s = 0, sum_c = 0;
  for (size_t k = 0; k < stations.size(); ++k) {
    Row& s = stations[k];
    EXPECT_EQ(s["id"], k);
    EXPECT_EQ(s["attempts"], s["frames"] + s["collisions"]);
    ExpectClose(s["Ps"] + s["Pc"], 1, "station Ps+Pc");
    ExpectClose(s["Pb"] + s["Pi"], 1, "station Pb+Pi");
    // A station that made no attempt gives 0 / 0 here, a NaN that ExpectClose passes over.
    ExpectClose(s["Ps"], s["frames"] / s["attempts"], "station Ps");
    ExpectClose(s["T"], s["frames"] * r["DATA"] / t, "station T");
    ExpectClose(s["S"], s["T"] / r["B"], "station S");
    ExpectClose(s["S_slots"], s["frames"] * r["slotsDATA"] / n, "station S_slots");
    ExpectClose(s["pktps"], s["frames"] / t, "station pktps");
    ExpectClose(s["Xs"], s["frames"] / n, "station Xs");
    ExpectClose(s["Xc"], s["collisions"] / n, "station Xc");
    sum_s += s["frames"];
    sum_c += s["collisions"];
  }
  // Per-station counts are means rounded down, each from its own total. With sums 7 and 3 over two
  // stations they are 3 and 1, but attempts_node is 5, not 4.
  EXPECT_EQ(r["frames_node"], std::floor(sum_s / nn));
  EXPECT_EQ(r["collisions_node"], std::floor(sum_c / nn));
  EXPECT_EQ(r["attempts_node"], std::floor((sum_s + sum_c) / nn));
  // The ratio of the pooled counts, not the mean of the stations' own ratios.
  ExpectClose(r["Ps_node"], sum_s / (sum_s + sum_c), "Ps_node");
}

// Works on the recorded files without running the program, so a regenerated golden whose columns
// contradict each other fails here even though it matches the program's output.
TEST(GoldenTest, RecordedRowsAgreeWithTheirOwnCounters) {
  for (const GoldenCase& c : GoldenCases()) {
    const std::vector<std::string> lines =
        Lines(ReadFile(std::string(VANT_TEST_DATA) + "/" + c.name + ".out"));
    bool has_header = false;
    // Columns are found by name, so an output without the network header cannot be checked and is
    // passed over.
    for (const std::string& line : lines) has_header |= line.compare(0, 8, "nn, B, D") == 0;
    if (!has_header) continue;
    SCOPED_TRACE(c.name);
    CheckRows(lines);
  }
}

TEST(GoldenTest, LoneStationOnAnIdealChannelTransmitsAllTheTime) {
  // With frames as the stop condition the receiver and the station agree
  // on every count, and a lone station never collides.
  const RunResult run = RunBinary("seed=1 nn=1 frames=50 pdf_nodes=1 debug=1");
  const std::vector<std::string> lines = Lines(run.out);
  // Station header, station row, network header, network row; the fixed indices below depend on
  // this.
  ASSERT_EQ(lines.size(), 4u);
  CheckRows(lines);
  Row station = ParseRow(lines[0], lines[1]);
  Row net = ParseRow(lines[2], lines[3]);
  EXPECT_EQ(station["frames"], 50);
  EXPECT_EQ(net["frames"], 50);
  EXPECT_EQ(net["collisions"], 0);
  EXPECT_TRUE(std::isnan(net["t_coll"]));
  // Every frame: 160 busy slots out of 160 + 8 + 3 + backoff.
  EXPECT_GT(net["Pb"], 160.0 / (160 + 8 + 3 + 16));
  // Backoffs from 1 to 16 slots put the busy share between 160 / 187 = 0.856 and 160 / 172 =
  // 0.930. The average over 50 frames touches a bound only if every draw is the same extreme.
  EXPECT_LT(net["Pb"], 160.0 / (160 + 8 + 3 + 1));
}

// --- Reproducibility ----------------------------------------------------------

// Standard error without the timing lines, which vary from run to run.
std::string WithoutTimings(const std::string& err) {
  std::string kept;
  for (const std::string& line : Lines(err)) {
    if (line.compare(0, 6, "# sim ") == 0 || line.compare(0, 9, "# global ") == 0) continue;
    kept += line + "\n";
  }
  return kept;
}

TEST(ReproducibilityTest, SameOptionsAndSeedGiveIdenticalOutputAndTrace) {
  const std::string args = "seed=42 nn=4 time=0.05 rssi_typ=2 pdf_nodes=1 debug=3";
  const RunResult first = RunBinary(args), second = RunBinary(args);
  EXPECT_EQ(first.out, second.out);
  EXPECT_EQ(WithoutTimings(first.err), WithoutTimings(second.err));
  const std::vector<std::string> err = Lines(first.err);
  ASSERT_EQ(err.size(), 4u);
  EXPECT_EQ(err[0], "# seed 42");
  EXPECT_GT(err[1].size(), 5000u);  // the trace, one item per slot
  EXPECT_EQ(err[2].compare(0, 6, "# sim "), 0);
  EXPECT_EQ(err[3].compare(0, 9, "# global "), 0);
  // Another seed must change the output; otherwise a program that ignored its seed would pass the
  // equality checks above.
  EXPECT_NE(RunBinary("seed=43 nn=4 time=0.05 rssi_typ=2 pdf_nodes=1 debug=3").out, first.out);
}

TEST(ReproducibilityTest, ClockSeedIsPrintedAndRepeatsTheRun) {
  const RunResult run = RunBinary("nn=5 time=0.05");
  const std::vector<std::string> err = Lines(run.err);
  ASSERT_FALSE(err.empty());
  // Once this prefix matches, the line has at least 7 characters, so substr(7) below cannot throw.
  ASSERT_EQ(err[0].compare(0, 7, "# seed "), 0);
  const std::string seed = err[0].substr(7);
  EXPECT_EQ(RunBinary("nn=5 time=0.05 seed=" + seed).out, run.out);
}

// --- Debug levels ------------------------------------------------------------------

TEST(DebugLevelTest, EachLevelAddsItsLines) {
  struct Case {
    const char* debug;
    size_t out_lines;
    std::vector<std::string> err_starts;  // the beginnings of the stderr lines
  };
  const std::vector<Case> cases = {
      {"debug=0", 1, {"# global "}},
      {"debug=1", 2, {"# global "}},
      {"debug=-1", 2, {"# global "}},
      {"debug=2", 2, {"# seed 9", "# sim ", "# global "}},
      {"debug=3", 2, {"# seed 9", ".", "# sim ", "# global "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.debug);
    const RunResult run = RunBinary(std::string("seed=9 nn=2 time=0.01 ") + c.debug);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(Lines(run.out).size(), c.out_lines);
    const std::vector<std::string> err = Lines(run.err);
    // Must stop the test on a mismatch, because the loop indexes err_starts with positions of err.
    ASSERT_EQ(err.size(), c.err_starts.size()) << run.err;
    for (size_t i = 0; i < err.size(); ++i)
      EXPECT_EQ(err[i].compare(0, c.err_starts[i].size(), c.err_starts[i]), 0) << err[i];
  }
  // Human-readable form: no network header at any level.
  const RunResult human = RunBinary("seed=9 nn=2 time=0.01 csv=0 debug=1");
  ASSERT_EQ(Lines(human.out).size(), 1u);
  EXPECT_EQ(human.out.compare(0, 14, "nn=2, B=600000"), 0);
}

// --- Error exits -------------------------------------------------------------------

TEST(ErrorExitTest, MessagesAndCodes) {
  struct Case {
    std::string args;
    int code;
    std::string err;
  };
  // Messages are compared whole, including the final newline that the stop condition error lacks.
  // In the last case the tab does not separate entries, so the reported index is "1", tab, "2".
  const std::vector<Case> cases = {
      {"time=0", 1,
       "Error: You must specify a valid stop condition, either 'time', 'steps', 'runs' or 'frames' "
       "(in order of precedence)."},
      {"time=-1 frames=-2 runs=0 steps=-5", 1,
       "Error: You must specify a valid stop condition, either 'time', 'steps', 'runs' or 'frames' "
       "(in order of precedence)."},
      {"optfile=/nonexistent/vant.opts", 3,
       "Error: Could not open options file /nonexistent/vant.opts\n"},
      {"topology=1000:1", 5, "Error: Invalid or too large node topology index '1000'.\n"},
      {"topology=0:x", 5, "Error: Invalid or too large node topology index 'x'.\n"},
      {"'topology=0:1;-70,2:3a'", 5, "Error: Invalid or too large node topology index '3a'.\n"},
      {"'topology=0:1\t2:3'", 5, "Error: Invalid or too large node topology index '1\t2'.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const RunResult run = RunBinary(c.args);
    EXPECT_EQ(run.exit_code, c.code);
    EXPECT_EQ(run.err, c.err);
    // A refused run must leave standard output empty, so that no partial report can be taken for a
    // result.
    EXPECT_EQ(run.out, "");
  }
}

}  // namespace
