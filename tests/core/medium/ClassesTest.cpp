// Classes of stations through the whole program: classes that repeat the
// run's values change nothing, every engine plays classes that differ as
// the reference loop does, the loads of `loads` and of the classes make one
// rate per station, and the rows per class add up to the network's.

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "core/medium/Globals.h"
#include "core/medium/RunChecks.h"
#include "tests/TestSupport.h"

namespace {

using vant_test::RunBinary;

// The channels and access modes of the differential cases, each a run that
// every engine may be given.
const std::vector<std::string> kRuns = {
    "nn=8 time=0.5",                                  // contention cycles, fast slot loop
    "nn=8 time=0.5 basic=0",                          // RTS/CTS: each sender's own rest
    "nn=8 time=0.5 L=6",                              // no-ACK access
    "nn=8 time=0.5 rssi_typ=2 rssi_avg=-75",          // event engine
    "nn=8 time=0.5 rssi_typ=2 rssi_avg=-75 basic=0",  // event engine, RTS/CTS
    "time=0.5 topology=0:1:2:3,3:4:5,5:6:7 basic=0",  // hidden stations
    "nn=8 time=0.5 load=300 queue=4 warmup=0.01",     // loads, a warm-up
};

const char* const kMeasures =
    "pdf_idle=1 pdf_delay=1 stats=S,T,S_frac,S_slots,frames,collisions,drops,fairness,"
    "airtime_fairness,delay,delay_p99,offered,lost,sojourn";

TEST(ClassesTest, ClassesThatRepeatTheRunsValuesChangeNoOutput) {
  const char* const repeat =
      "classes=0-2/cw_min:16/stage_max:6/retry_limit:0/offset_cw:1/B:6000000/DATA:8184/APP:0/"
      "aifsn:2,5/arrivals:0";
  for (const std::string& run : kRuns) {
    for (const char* ffwd : {"ffwd=0", "ffwd=1"}) {
      SCOPED_TRACE(run + " " + ffwd);
      const std::string args = run + " seed=5 debug=1 " + kMeasures + " " + ffwd;
      const vant_test::RunResult plain = RunBinary(args);
      const vant_test::RunResult classes = RunBinary(args + " " + repeat);
      ASSERT_EQ(plain.exit_code, 0) << plain.err;
      EXPECT_EQ(classes.exit_code, 0) << classes.err;
      EXPECT_TRUE(classes.out == plain.out);  // (too long to print)
    }
  }
}

// Windows, stages, retry limits, AIFS numbers, rates, frames and loads that
// differ, on every channel and access mode: the fast engines' output is the
// reference loop's, station and class rows included.
TEST(ClassesTest, EveryEnginePlaysClassesThatDifferAsTheReferenceLoop) {
  const std::vector<std::string> classes = {
      "classes=0-3/cw_min:64/aifsn:3,4/B:54000000/DATA:12000/retry_limit:2",
      "classes=0/aifsn:7/stage_max:1,1-2/B:24000000/APP:160/offset_cw:0,6-7/cw_min:4",
      "classes=2-5/DATA:1500/retry_limit_f:1/load:150/arrivals:1/queue:2",
  };
  for (const std::string& run : kRuns) {
    for (const std::string& c : classes) {
      SCOPED_TRACE(run + " " + c);
      const std::string args =
          run + " seed=9 debug=1 pdf_nodes=1 pdf_classes=1 " + kMeasures + " " + c;
      const vant_test::RunResult reference = RunBinary(args + " ffwd=0");
      const vant_test::RunResult fast = RunBinary(args + " ffwd=1");
      ASSERT_EQ(reference.exit_code, 0) << reference.err;
      EXPECT_EQ(fast.exit_code, 0);
      EXPECT_TRUE(fast.out == reference.out);  // (too long to print)
    }
  }
}

TEST(ClassesTest, LoadsAndClassesGiveOneRatePerStation) {
  vant_test::Configure({"nn=5", "load=7", "loads=1:100,4:0", "classes=2-3/load:5/cw_min:8"});
  EXPECT_EQ(CheckTraffic(5, CheckClasses(5)), (std::vector<double>{7, 100, 5, 5, 0}));
  // A station whose load both give is refused, naming the class's item.
  const vant_test::RunResult both = RunBinary("nn=5 loads=3:100 classes=0/B:6000000,2-3/load:5");
  EXPECT_EQ(both.exit_code, 2);
  EXPECT_EQ(both.err,
            "Error: option 'classes' item 2, '2-3/load:5', gives station 3 a load, which option "
            "'loads' item 1 gives too\n");
  // A class's rate is rounded as the run's is, with a warning.
  const vant_test::RunResult rounded = RunBinary("nn=2 classes=1/B:11000000 check=1");
  EXPECT_EQ(rounded.exit_code, 0);
  EXPECT_EQ(rounded.err,
            "Warning: option 'classes' item 1, '1/B:11000000', has 'B:11000000', not a standard "
            "rate; the class uses 9000000 bit/s\n");
  // An AIFS longer than the answer: every attempt fails, and the run says so.
  const vant_test::RunResult long_aifs = RunBinary("nn=2 classes=1/aifsn:7 check=1");
  EXPECT_EQ(long_aifs.exit_code, 0);
  EXPECT_NE(long_aifs.err.find("gives an AIFS of 9 slots, longer than its SIFS and answer (7 "
                               "slots)"),
            std::string::npos)
      << long_aifs.err;
  // The queues of every class count in the bound of the queues' storage.
  const vant_test::RunResult queues = RunBinary("nn=100 classes=0-99/load:1/queue:1000000 check=1");
  EXPECT_EQ(queues.exit_code, 2);
  EXPECT_NE(queues.err.find("options 'queue' and 'classes'"), std::string::npos) << queues.err;
}

TEST(ClassesTest, TheDryRunPrintsEachClassWithItsEffectiveValues) {
  const vant_test::RunResult check =
      RunBinary("check=1 nn=6 B=54000000 classes=0-1/B:11000000/aifsn:3,5/retry_limit:3");
  ASSERT_EQ(check.exit_code, 0) << check.err;
  const std::vector<std::string> lines = vant_test::Lines(check.out);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2],
            "classes.1=0-1/cw_min:16/stage_max:6/retry_limit:0/retry_limit_f:0/offset_cw:1/"
            "B:9000000/DATA:8184/APP:0/aifsn:3/load:0/arrivals:0/queue:500/L:108/slots_difs:5");
  EXPECT_EQ(lines.back(),
            "classes.2=5/cw_min:16/stage_max:6/retry_limit:3/retry_limit_f:0/offset_cw:1/"
            "B:54000000/DATA:8184/APP:0/aifsn:2/load:0/arrivals:0/queue:500/L:20/slots_difs:4");
  const vant_test::RunResult bad = RunBinary("check=1 nn=6 classes=0/cw_min:8,2/cw_min:0");
  EXPECT_EQ(bad.exit_code, 2);
  EXPECT_EQ(bad.err,
            "Error: option 'classes' item 2, '2/cw_min:0', has 'cw_min:0', but option 'cw_min' "
            "must be at least 1\n");
}

// The fields of a CSV line.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream stream(line);
  std::string field;
  while (std::getline(stream, field, ','))
    fields.push_back(field.substr(field.find_first_not_of(' ')));
  return fields;
}

// One slow station among fast ones (the performance anomaly): the rows per
// class come before the network's row, add up to its stations and frames,
// and the slow station holds a share of the airtime far beyond its share of
// the stations, which airtime_fairness shows and fairness does not.
TEST(ClassesTest, ClassRowsAddUpToTheNetworksRow) {
  const vant_test::RunResult run = RunBinary(
      "nn=10 B=54000000 DATA=12000 time=2 seed=3 debug=1 pdf_classes=1 classes=0/B:6000000 "
      "stats=nn,frames,fairness,airtime_fairness");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const std::vector<std::string> lines = vant_test::Lines(run.out);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "class, stations, T, S, frames, delay, drops, Pc, airtime");
  const std::vector<std::string> rest = Fields(lines[1]), slow = Fields(lines[2]);
  EXPECT_EQ(rest[0], "0");
  EXPECT_EQ(rest[1], "9");
  EXPECT_EQ(slow[0], "1");
  EXPECT_EQ(slow[1], "1");
  const std::vector<std::string> network = Fields(lines[4]);
  EXPECT_EQ(std::atol(rest[4].c_str()) + std::atol(slow[4].c_str()), std::atol(network[1].c_str()));
  EXPECT_NEAR(std::atof(rest[8].c_str()) + std::atof(slow[8].c_str()), 1.0, 1e-9);
  EXPECT_GT(std::atof(slow[8].c_str()), 0.3);
  EXPECT_GT(std::atof(network[2].c_str()), 0.9);  // frames: fair
  EXPECT_LT(std::atof(network[3].c_str()), 0.5);  // airtime: not
}

}  // namespace
