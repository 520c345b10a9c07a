#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/TestSupport.h"

namespace {

using vant_test::RunBinary;
using vant_test::RunResult;

// A refusal is one "Error: " line on standard error, nothing on standard
// output (no simulation ran), and its exit code.
void ExpectRefusal(const std::string& args, int code, const std::string& message) {
  SCOPED_TRACE(args);
  const RunResult run = RunBinary(args);
  EXPECT_EQ(run.exit_code, code);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err.rfind("Error: ", 0), 0u) << run.err;
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
  EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
}

struct Refusal {
  const char* args;
  const char* message;
};

TEST(RefusalTest, UnusableValuesExitWithTwoBeforeAnySimulation) {
  const Refusal cases[] = {
      {"nn=-1", "option 'nn' must lie in 0..10000"},
      // Messages quote the typed text, not the value it was saturated to.
      {"nn=2147483648", "must fit in memory), got '2147483648'"},
      {"n=100000",
       "option 'n' must lie in 0..10000 (its nn x nn power table must fit in "
       "memory), got '100000'"},
      {"nn=10001", "option 'nn' must lie in 0..10000"},
      {"cw_min=0", "option 'cw_min' must be at least 1, got '0'"},
      // A synonym is named as typed; the later registered one decides.
      {"W=-16", "option 'W' must be at least 1, got '-16'"},
      {"cw_min=32 w=-4", "option 'w' must be at least 1, got '-4'"},
      {"stage_max=-1", "option 'stage_max' must be at least 0, got '-1'"},
      {"cw_min=1024 stage_max=21", "'cw_min' * 2^'stage_max' must be below 2^31"},
      {"cw_min=1 stage_max=31", "'cw_min' * 2^'stage_max' must be below 2^31"},
      {"offset_cw=-1", "option 'offset_cw' must be at least 0, got '-1'"},
      {"offset_cw=2147483647 cw_min=1 stage_max=0", "'offset_cw' + 'cw_min' * 2^'stage_max'"},
      {"slot=0", "option 'slot' must be a positive finite number"},
      {"slot=-9e-6", "option 'slot' must be a positive finite number"},
      {"slot=nan", "option 'slot' must be a positive finite number"},
      {"slot=inf", "option 'slot' must be a positive finite number"},
      {"sifs=nan", "option 'sifs' must be a finite number of seconds, got 'nan'"},
      {"difs=inf", "option 'difs' must be a finite number of seconds, 0 or more, got 'inf'"},
      {"difs=-1e-6", "option 'difs' must be a finite number of seconds, 0 or more"},
      {"delta=nan", "option 'delta' must be a finite number of seconds, got 'nan'"},
      {"L=-1", "option 'L' must be at least 1 slot (or 0 to derive it), got '-1'"},
      {"DATA=-1", "option 'DATA' must be at least 0 bits, got '-1'"},
      {"APP=-8", "option 'APP' must be at least 0 bits, got '-8'"},
      {"L=10 APP=-8", "option 'APP' must be at least 0 bits, got '-8'"},
      // Negative sifs and delta are refused only by the durations they break.
      {"sifs=-5e-5", "SIFS and answer last 0 slots; they must last at least 1 (check 'sifs'"},
      {"delta=-2e-3",
       "the frame lasts -62 slots; it must last at least 1 (check 'DATA', 'APP', "
       "'delta' and 'slot')"},
      {"basic=0 sifs=-6e-5", "the RTS lasts 0 slots with its SIFS; it must last at least 1"},
      {"basic=0 delta=-1e-3", "the RTS lasts -103 slots with its SIFS"},
      // With RTS/CTS access L counts the RTS; the data frame is checked too.
      {"basic=0 DATA=0 B=54000000 ct_ack_rate=-1 delta=-3e-5",
       "the data frame lasts 0 slots; it must last at least 1"},
      {"DATA=2147483647", "options 'DATA' + 'APP' + the MAC header must give a frame of"},
      {"DATA=2000000000 APP=2000000000", "got 4000000272"},
      {"L=100000000 B=54000000", "option 'L' gives a payload of"},
      {"slot=1e-300 time=1e-303", "must last at most 2147483646 slots"},
      {"difs=1e6 time=1", "a DIFS (check 'difs' and 'slot') must last at most"},
      {"retry_limit_f=2147483647", "option 'retry_limit_f' must lie in -2147483648..2147483641"},
      {"retry_limit=-2147483648", "option 'retry_limit' must lie in -2147483642..2147483647"},
      {"pdf_idle=1 cw_min=16777216 stage_max=0", "must be below 16777216 with 'pdf_idle'"},
      {"rssi_thr=nan", "option 'rssi_thr' must be a level in dBm"},
      {"rssi_avg=nan", "option 'rssi_avg' must be a level in dBm"},
      {"shownode=5", "option 'shownode' must lie in -1..4 (the stations are 0..4), got '5'"},
      {"nn=50 topology=0:1 shownode=2", "option 'shownode' must lie in -1..1"},
      {"nn=0 shownode=0", "option 'shownode' must be -1 when there are no stations"},
      {"nn=0 frames=10", "a 'frames' or 'runs' limit needs at least 1 station"},
      {"nn=0 runs=10", "a 'frames' or 'runs' limit needs at least 1 station"},
      {"steps=2147483648", "option 'steps' must lie in 0..2147483647 slots, got '2147483648'"},
      {"time=20000", "option 'time' must need at most 2147483647 slots"},
      {"time=2e4", "(at most 19327.4 s), got '2e4'"},
      {"retry_limit=-2147483648", "got '-2147483648'"},
      {"seed=-1", "option 'seed' must be a decimal number in 0..4294967295, got '-1'"},
      // A group level must be a finite number of dBm.
      {"topology=\"0:1;nan\"",
       "topology group '0:1;nan' must end in a level that is a finite "
       "number of dBm, got 'nan'"},
      {"topology=\"2,;abc\"", "topology group ';abc' must end in a level"},
      {"topology=\"0:1;inf\" steps=10", "topology group '0:1;inf' must end in a level"},
      // Traffic: rates, the arrival kind, the queue and the per-station list;
      // stations beyond the count are known only once a topology is read.
      {"load=-1", "option 'load' must be a finite number of frames per second in 0..1000000"},
      {"load=inf", "frames per second in 0..1000000, got 'inf'"},
      {"load=2e6", "got '2e6'"},
      {"arrivals=2", "option 'arrivals' must be 0 (Poisson) or 1 (periodic), got '2'"},
      {"queue=0", "option 'queue' must lie in 1..1000000 frames, got '0'"},
      // A list is refused at its first bad item, which the message names
      // alone.
      {"loads=0:1,0-3:2",
       "option 'loads' item 2, '0-3:2', names station 0, which item 1 names too"},
      {"loads=3-1:5", "item 1, '3-1:5', names its first station after its last"},
      {"loads=0:", "item 1, '0:', has a rate that is not a finite number of frames per second"},
      {"loads=0:5,", "item 2, '', is empty"},
      {"loads=x:5", "item 1, 'x:5', is not STATION:RATE or FIRST-LAST:RATE"},
      {"loads=1-:5", "item 1, '1-:5', is not STATION:RATE"},
      {"loads=0:5x,x", "item 1, '0:5x', has a rate"},
      {"loads=0:nan", "item 1, '0:nan', has a rate"},
      {"loads=0:-1", "item 1, '0:-1', has a rate"},
      {"loads=0:1,1:2e6",
       "item 2, '1:2e6', has a rate that is not a finite number of frames per "
       "second in 0..1000000"},
      {"loads=4-5:100",
       "option 'loads' item 1, '4-5:100', names station 5, but the stations are "
       "0..4"},
      {"loads=99999999999999999999:1", "names station 99999999999999999999, but the stations"},
      {"topology=0:1 loads=2:100", "names station 2, but the stations are 0..1"},
      {"nn=0 loads=0:1", "names station 0, but there are no stations"},
      // Arrivals per slot are bounded whatever the slot's length.
      {"nn=5 L=8 load=1e6 slot=20 steps=200",
       "option 'load' must be at most 0.5 frames per second with slots of 20 s (10 frames a "
       "slot), got '1e6'"},
      {"slot=1e-3 loads=0:1e4,1:10001",
       "item 2, '1:10001', has a rate above 10000 frames per second, 10 per slot of 0.001 s"},
      // With `strict` an option of the traffic without a load is refused.
      {"queue=20 strict=1", "option 'queue' has no effect without a load, got '20'"},
      {"pdf_sojourn=1 strict=1",
       "option 'pdf_sojourn' has no effect without a load, got '1'; the distribution holds no "
       "frame"},
      // A frames or runs limit beyond what the stations can make in 2^31 - 1
      // slots, with a load or without: 160 slots a frame at 6 Mbit/s.
      {"runs=2000000000",
       "option 'runs' must be at most 67108865 (5 stations whose transmissions last 160 slots "
       "make no more attempts in the slot counter's 2147483647 slots), got '2000000000'"},
      {"topology=1:3,1:8:3:4 load=1e5 runs=2000000000", "option 'runs' must be at most 120795957"},
      {"nn=1 L=8 frames=268435457", "option 'frames' must be at most 268435456 (1 station whose"},
  };
  for (const Refusal& refusal : cases) ExpectRefusal(refusal.args, 2, refusal.message);
}

TEST(RefusalTest, TopologyIndexHiddenBehindATabExitsWithFive) {
  // The index scan does not split at the tab inside ";-82<tab>9", the groups
  // do: station 9 does not exist and must not be written to.
  ExpectRefusal("topology=\"$(printf '0:1;-82\\t9:2')\" steps=10", 5,
                "Invalid or too large node topology index '9'.");
  ExpectRefusal("topology=\"$(printf '0;\\t-5:1')\" steps=10", 5,
                "Invalid or too large node topology index '-5'.");
}

TEST(RefusalTest, ValuesThatDoNotBreakTheRunStayAccepted) {
  const char* cases[] = {
      "retry_limit=-3", "B=5000001", "rssi_thr=-300 rssi_min=40", "rssi_avg=-inf rssi_typ=2",
      "rssi_max=inf rssi_typ=1", "debug=-7", "debug=99", "shownode=-5",
      // atol reads "1e10" as 1.
      "steps=1e10",
      // A huge window is fine without the idle-run distribution.
      "cw_min=1073741824 stage_max=0", "L=1", "nn=0",
      // Values the model does not use are not checked: DATA under L, the
      // timings that ath_real replaces, nn under a topology.
      "L=10 DATA=-1", "ath_real=1 sifs=nan difs=-1 offset_cw=-5", "topology=0:1 nn=-3",
      "steps=99999999999 frames=10",
      // Negative sifs and delta, while every duration stays a slot or more.
      "sifs=-1e-5", "delta=-1e-5", "basic=0 sifs=-2e-5 delta=-5e-6",
      "cw_min=-1 W=8",  // the later registered name decides
  };
  for (const char* args : cases) {
    SCOPED_TRACE(args);
    std::string command = std::string(args) + " seed=3";
    if (command.find("steps=") == std::string::npos) command += " steps=1000";
    const RunResult run = RunBinary(command);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err.find("Error"), std::string::npos) << run.err;
  }
}

// Values far beyond every integer, in options of every kind: each is
// refused with its option's message or runs, and nothing converts it to an
// integer that cannot hold it (the sanitized suite runs these with
// -fsanitize=float-cast-overflow, which would end the program).
TEST(RefusalTest, HugeValuesAreRefusedOrRunWithoutOverflow) {
  const struct {
    const char* args;
    int code;
    const char* message;  // in standard error
  } cases[] = {
      {"time=3e9", 2, "option 'time' must need at most 2147483647 slots"},
      {"time=1e300 steps=5", 0, ""},
      {"rssi_avg=-1e20", 0, ""},
      {"rssi_avg=-1e20 rssi_typ=2", 0, ""},
      // No station ever hears the channel idle, or gets a frame: the run
      // meets the slot counter's limit (at once, with nothing to play) and
      // stops before a slot that no count of slots could hold.
      {"rssi_thr=-1e300 frames=3", 2, "the run reached 2147483647 slots, the limit of its slot"},
      {"load=1e-300 frames=3", 2, "the run reached 2147483647 slots, the limit of its slot"},
      {"rssi_min=1e300 rssi_max=-1e300 rssi_typ=1", 0, ""},
      {"sifs=1e41x", 2, "SIFS and answer (check 'sifs', 'delta' and 'slot') must last at most"},
      {"difs=1e300", 2, "a DIFS (check 'difs' and 'slot') must last at most 2147483646 slots"},
      {"delta=-1e300", 2, "the frame lasts -2147483648 slots; it must last at least 1"},
      {"slot=1e300", 0, ""},
      {"slot=1e308", 0, ""},
      // A clock that could pass the largest double within the run's slots.
      {"slot=1e308 steps=50 load=1e-308", 2,
       "option 'slot' must be at most 3.59538e+306 s with this stop condition (50 slots of it"},
      {"slot=1e300 frames=3", 2, "(2147483647 slots of it must add up to a finite time)"},
      {"slot=1e308 basic=0", 2, "option 'slot' must be at most 8.98846e+307 s"},
      {"slot=1e-300 steps=5", 2, "must last at most 2147483646 slots"},
      {"slot=3e9 load=100", 2, "option 'load' must be at most 3.33333e-09 frames per second"},
      {"load=4e-324 steps=1000", 0, ""},
      {"load=1e-300 time=1", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const RunResult run = RunBinary(std::string(c.args) + " seed=1 debug=0");
    EXPECT_EQ(run.exit_code, c.code) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("runtime error"), std::string::npos) << run.err;
  }
}

// Standard output of a fixed-seed run, and its standard error without the
// timing lines.
RunResult RunQuiet(const std::string& args) {
  RunResult run = RunBinary(args + " seed=7 steps=3000 debug=0");
  std::string err;
  size_t begin = 0;
  while (begin < run.err.size()) {
    const size_t end = run.err.find('\n', begin) + 1;
    if (run.err.compare(begin, 2, "# ") != 0) err += run.err.substr(begin, end - begin);
    begin = end;
  }
  run.err = err;
  return run;
}

TEST(RefusalTest, WarningsLeaveTheOutputAlone) {
  const struct {
    const char* args;
    const char* plain;  // the same run without what warns
    const char* warning;
  } cases[] = {
      {"nnn=20", "",
       "Warning: argument 'nnn=20' names no option; it is ignored (did you mean "
       "'nn'?)\n"},
      {"CW_MIN=3 nn=3", "nn=3", "names no option; it is ignored (did you mean 'cw_min'?)\n"},
      {"stgae_max=2", "", "(did you mean 'stage_max'?)\n"},
      {"nn", "", "Warning: argument 'nn' gives no value (OPTION=VALUE); it is ignored\n"},
      {"x=1", "", "(did you mean 'n', 'w' or 'W'?)\n"},
      // The traffic's options without a station with a load.
      {"queue=20", "",
       "Warning: option 'queue' has no effect without a load, got '20'; it is "
       "ignored\n"},
      {"arrivals=1 loads=0:0", "", "option 'arrivals' has no effect without a load, got '1'"},
      {"pdf_sojourn=0 load=0", "", "option 'pdf_sojourn' has no effect without a load, got '0'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const RunResult warned = RunQuiet(c.args);
    const RunResult plain = RunQuiet(c.plain);
    EXPECT_EQ(warned.exit_code, 0);
    EXPECT_EQ(warned.out, plain.out);
    EXPECT_EQ(warned.err.rfind("Warning: ", 0), 0u) << warned.err;
    EXPECT_EQ(warned.err.find('\n'), warned.err.size() - 1) << warned.err;
    EXPECT_NE(warned.err.find(c.warning), std::string::npos) << warned.err;
  }

  // From the options file the warning names the line.
  const std::string path = vant_test::WriteTempFile("misspelt.opts", "nn=3\n\nnnn=4\n");
  const RunResult run = RunQuiet("optfile=" + path);
  EXPECT_EQ(run.out, RunQuiet("nn=3").out);
  EXPECT_EQ(run.err, "Warning: argument 'nnn=4' (options file " + path +
                         " line 3) names no option; it is ignored (did you mean 'nn'?)\n");

  // A flood of unknown names is cut short after 20 lines.
  std::string many;
  for (int i = 0; i < 30; ++i) many += " zz" + std::to_string(i) + "=1";
  const RunResult flood = RunQuiet(many);
  EXPECT_EQ(flood.exit_code, 0);
  EXPECT_EQ(std::count(flood.err.begin(), flood.err.end(), '\n'), 21);
  EXPECT_NE(flood.err.find("Warning: 10 more arguments name no option; they are ignored\n"),
            std::string::npos);
}

TEST(RefusalTest, ShortLKeepsTheModelsPayloadAndWarns) {
  // L=1 at 6 Mbit/s carries 360 bits less than the 272-bit overhead; 7
  // slots (63 us) still 36 bits less, 8 slots (72 us) 18 payload bits.
  const RunResult run = RunQuiet("L=1 stats=DATA,L,slotsDATA");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, "-360, 1, 1\n");
  EXPECT_EQ(run.err,
            "Warning: option 'L' (got '1') is too short for the frame's 272 overhead bits at "
            "6000000 bit/s, so DATA is -360 and the payload columns (DATA, T, T_app, S, S_frac, "
            "S_app) are meaningless; the shortest L that carries a payload is 8\n");
  EXPECT_EQ(RunQuiet("L=7 stats=DATA").out, "-36\n");
  const RunResult shortest = RunQuiet("L=8 stats=DATA");
  EXPECT_EQ(shortest.out, "18\n");
  EXPECT_EQ(shortest.err, "");
  // At 54 Mbit/s with the measured timings (288 bits of overhead).
  EXPECT_NE(RunQuiet("L=1 B=54000000 ath_real=1").err.find("at 54000000 bit/s, so DATA is"),
            std::string::npos);
}

TEST(RefusalTest, HelpShowsALongTopologyWhole) {
  std::string topology;
  for (int i = 0; i < 1500; ++i) {
    topology += std::to_string(i % 1000) + ":" + std::to_string((i + 1) % 1000) + ",";
  }
  topology += "7";
  const RunResult run = RunBinary("-h topology=" + topology);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_NE(run.out.find("[" + topology + "]"), std::string::npos);
}

}  // namespace
