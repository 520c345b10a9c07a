// The result report: its lines, their order and formats, the `stats`
// selection and what each debug level prints.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "core/medium/Globals.h"
#include "core/medium/VantNetwork.h"
#include "tests/Capture.h"
#include "tests/TestSupport.h"

namespace {

using vant_test::Capture;
using vant_test::Configure;

// Checks the printed result report by playing small seeded simulations in the process and
// comparing the captured text with what the network's own counters give. Most tests call Report,
// which configures, builds, runs and captures in one go, and then rebuild the expected rows with
// Format. The worked example instead fills in a network by hand and prints it without playing a
// slot. The tests share the global options and random generator, so each sets the options it
// depends on before it builds a network.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  // Text beyond 511 characters is cut to fit the buffer, so an expected row longer than that could
  // not match.
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

// Runs a whole simulation in the process and returns its standard output.
std::string Report(const std::vector<std::string>& args, VantNetwork** out = nullptr) {
  // The options come first because the network is built from them. The static network outlives the
  // call so that `out` can point to it, but the next call deletes it: copy what is needed from an
  // earlier run before calling again. Capturing starts after the run, so only the report's text is
  // returned.
  Configure(args);
  static VantNetwork* network = nullptr;
  delete network;
  network = new VantNetwork();
  vant_harness::Run(*network);
  Capture stdout_capture(stdout);
  vant_harness::Report(*network);
  if (out != nullptr) *out = network;
  return stdout_capture.Finish();
}

const char* const kStationHeader =
    "id, L, W, Ps, Pc, Pb, Pi, T, S, S_slots, pktps, attempts, frames, collisions, Xs, Xc\n";
const char* const kNetworkHeader =
    "nn, B, DATA, L, slotsDATA, APP, W, m, f, difs, sifs, slot, rssi_min, rssi_min_uw, rssi_max, "
    "rssi_max_uw, rssi_avg, rssi_avg_uw, rssi_thresh, rssi_thresh_pw, time, steps, attempts, "
    "frames, collisions, attempts_node, frames_node, collisions_node, Ps, Pc, Pb, Pi, Ps_node, "
    "Pc_node, Pi_node, Pb_node, T, T_app, S, S_slots, S_frac, S_app, T_node, T_node_app, S_node, "
    "S_node_slots, S_node_frac, S_node_app, t_coll, t_coll_slots, t_coll_data, pktps, pktps_node\n";

TEST(ReportTest, SelectionWithGroupMarkerInBothForms) {
  VantNetwork* n = nullptr;
  const std::string csv =
      Report({"stats=frames,S,-,time", "debug=1", "nn=3", "steps=4000", "seed=8"}, &n);
  // Kept as a plain number because the next Report call destroys this network; the second run has
  // the same seed, so the value still holds there.
  const double smac =
      n->receiver.frame_count * (params.DATA + params.APP) / n->clock.time() / params.B;
  EXPECT_EQ(csv, Format("frames, S | time\n%ld, %g | %g\n",
                        static_cast<long>(n->receiver.frame_count), smac, n->clock.time()));
  // Without a delivered frame the comparisons would only match zeros.
  EXPECT_GT(n->receiver.frame_count, 0);

  // With csv=0 each value carries its name on a single line, and no header appears even at
  // debug=1.
  const std::string human =
      Report({"stats=frames,S,-,time", "csv=0", "debug=1", "nn=3", "steps=4000", "seed=8"}, &n);
  EXPECT_EQ(human, Format("frames=%ld, S=%g | time=%g\n",
                          static_cast<long>(n->receiver.frame_count), smac, n->clock.time()));
}

TEST(ReportTest, SelectionEdgeCases) {
  // An empty selection holds one empty name: empty header and row. A
  // name that matches nothing leaves the separator of the one before it.
  EXPECT_EQ(Report({"stats=", "debug=1", "nn=1", "steps=10"}), "\n\n");
  EXPECT_EQ(Report({"stats=nn,zz", "debug=1", "nn=1", "steps=10"}), "nn, \n1, \n");
  // Names are not trimmed: " steps" with its leading blank matches nothing, just like "zz" above.
  EXPECT_EQ(Report({"stats=nn, steps", "debug=1", "nn=1", "steps=10"}), "nn, \n1, \n");
  EXPECT_EQ(Report({"stats=-", "debug=1", "nn=1", "steps=10"}), " | \n | \n");
}

TEST(ReportTest, HeaderLinesNameEveryColumnInOrder) {
  const std::string out = Report({"pdf_nodes=1", "debug=1", "nn=2", "steps=3000", "seed=2"});
  ASSERT_EQ(out.compare(0, std::string(kStationHeader).size(), kStationHeader), 0) << out;
  std::vector<std::string> lines;
  size_t start = 0;
  // Each piece keeps its line break, so that it compares equal to the header constants, which end
  // in one.
  for (size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(out.substr(start, end - start + 1));
  }
  // Station header, two station rows, network header and network row.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[1].compare(0, 3, "0, "), 0);
  EXPECT_EQ(lines[2].compare(0, 3, "1, "), 0);
  EXPECT_EQ(lines[3], kNetworkHeader);
}

TEST(ReportTest, IdleRunDistributionOfTheWorkedExample) {
  Configure({"pdf_idle=1", "cw_min=2", "stage_max=1", "debug=0", "nn=1", "steps=1"});
  VantNetwork network;
  // The 60 runs give prob = count / 60, and the 1000 set below gives glob_prob = count / 1000. The
  // last column also multiplies by the length: for length 2, 20 / 60 = 0.333333, 20 / 1000 = 0.02
  // and 2 * 20 / 1000 = 0.04.
  network.idle_runs = {0, 30, 20, 10, 0};
  network.clock.StartAt(1000);
  Capture out(stdout);
  vant_harness::Report(network);
  const std::string text = out.Finish();
  const std::string expected =
      "idle_slots, count, prob, glob_prob, idle_glob_prob\n"
      "0, 0, 0, 0, 0\n"
      "1, 30, 0.5, 0.03, 0.03\n"
      "2, 20, 0.333333, 0.02, 0.04\n"
      "3, 10, 0.166667, 0.01, 0.03\n"
      "4, 0, 0, 0, 0\n";
  EXPECT_EQ(text.substr(0, expected.size()), expected);
  // Then the network row alone (debug 0: no header).
  EXPECT_EQ(text.find("1, 6000000, 8184, 160, 160"), expected.size());
}

TEST(ReportTest, IdleRunsAreEnteredWhenTheNextBusySlotComes) {
  VantNetwork* n = nullptr;
  Report({"pdf_idle=1", "nn=1", "frames=1", "seed=12", "debug=0"}, &n);
  // One frame: only the run before it is entered; the answer slots after
  // it are still open when the run ends.
  Rand.Seed(12);
  // Reseeding repeats the run's first draw, the station's backoff from 1..16. The idle run before
  // the frame is three slots longer, so a backoff of 5 would be entered at index 8.
  const int32_t b = Rand.IntegerInterval(1, 16);
  for (size_t j = 0; j < n->idle_runs.size(); ++j) {
    EXPECT_EQ(n->idle_runs[j], j == static_cast<size_t>(3 + b) ? 1 : 0) << j;
  }
  // With no run recorded the shares are not numbers.
  const std::string text =
      Report({"pdf_idle=1", "cw_min=1", "stage_max=0", "nn=0", "steps=5", "debug=0"});
  const std::string empty =
      "idle_slots, count, prob, glob_prob, idle_glob_prob\n0, 0, nan, 0, 0\n1, 0, nan, 0, 0\n";
  EXPECT_EQ(text.substr(0, empty.size()), empty);
}

TEST(ReportTest, ShownodePrintsOneStationAndNoNetworkLines) {
  const std::string out = Report({"shownode=1", "debug=1", "nn=3", "steps=3000", "seed=2"});
  ASSERT_EQ(out.compare(0, std::string(kStationHeader).size(), kStationHeader), 0);
  const std::string row = out.substr(std::string(kStationHeader).size());
  EXPECT_EQ(row.compare(0, 3, "1, "), 0);
  // A single line break means that nothing follows the station's row.
  EXPECT_EQ(std::count(row.begin(), row.end(), '\n'), 1);
}

TEST(ReportTest, NoStationsPrintZeroAveragesAndGuardedProbabilities) {
  VantNetwork* n = nullptr;
  const std::string out =
      Report({"nn=0", "steps=100",
              "stats=attempts_node,frames_node,collisions_node,Ps,Pc,Pb,t_coll,S_node", "debug=0"},
             &n);
  // With nothing to divide by, the per-station counts print 0, Pc prints 1 beside a Ps of 0, and
  // t_coll and S_node print the marker -999.9.
  EXPECT_EQ(out, "0, 0, 0, 0, 1, 0, -999.9, -999.9\n");
}

TEST(ReportTest, StationRowFollowsItsCounters) {
  VantNetwork* n = nullptr;
  const std::string out = Report({"shownode=0", "debug=0", "nn=2", "steps=20000", "seed=3"}, &n);
  const VantNode& v = n->nodes[0];
  // Held as doubles so that the ratios below are not integer divisions.
  const double s = v.successes, c = v.collisions, w = v.slots_backoff, x = v.slots_tx;
  const double t = n->clock.time(), steps = n->clock.steps();
  // Pb and Pi share out only the transmission and backoff slots, so they add up to 1 whatever time
  // went to other slots.
  EXPECT_EQ(out,
            Format("0, 160, 16, %g, %g, %g, %g, %g, %g, %g, %g, %ld, %ld, %ld, %g, %g\n",
                   s / (s + c), 1 - s / (s + c), x / (x + w), w / (w + x), s * 8184 / t,
                   s * 8184 / t / 6e6, s * 160 / steps, s / t,
                   static_cast<long>(v.successes + v.collisions), static_cast<long>(v.successes),
                   static_cast<long>(v.collisions), s / steps, c / steps));
}

}  // namespace
