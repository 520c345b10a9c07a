// Values not taken as typed, through the real program: each warns once on
// standard error and runs as before; `strict=1` turns the warning into a
// refusal; the dry run `check=1` warns and refuses alike and prints the
// values the run uses.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/medium/SlotClock.h"
#include "tests/TestSupport.h"

namespace {

using vant_test::RunBinary;
using vant_test::RunResult;

// Standard error without its timing and seed lines ("# ..."), as written.
std::string Messages(const std::string& err) {
  std::string kept;
  for (size_t at = 0; at < err.size();) {
    size_t end = err.find('\n', at);
    end = end == std::string::npos ? err.size() : end + 1;
    if (err.compare(at, 2, "# ") != 0) kept += err.substr(at, end - at);
    at = end;
  }
  return kept;
}

// The dry run's "name=value" lines.
std::map<std::string, std::string> Values(const std::string& out) {
  std::map<std::string, std::string> values;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    const size_t equals = line.find('=');
    if (equals != std::string::npos) values[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return values;
}

struct TypedCase {
  const char* args;
  const char* warning;  // the whole warning after "Warning: ", or "" for none
  const char* option;   // the option whose value the dry run prints...
  const char* value;    // ...as the run uses it
};

// One row per kind of value: integer, float, switch or choice, text, list.
const TypedCase kTyped[] = {
    // Integers.
    {"nn=7", "", "nn", "7"},
    {"nn=5abc", "option 'nn' took 5 from '5abc' (the rest, 'abc', is ignored)", "nn", "5"},
    {"nn=abc", "option 'nn' took 0 from 'abc' (it holds no number)", "nn", "0"},
    {"n=", "option 'n' took 0 from '' (it holds no number)", "nn", "0"},
    {"DATA=1e4", "option 'DATA' took 1 from '1e4' (the rest, 'e4', is ignored)", "DATA", "1"},
    {"B=54e6",
     "option 'B' took 54 from '54e6' (the rest, 'e6', is ignored); the run uses 6000000 bit/s", "B",
     "6000000"},
    {"B=11000000", "option 'B' is not a standard rate, got '11000000'; the run uses 9000000 bit/s",
     "B", "9000000"},
    {"B=54000000", "", "B", "54000000"},
    // What another option replaces is not looked at.
    {"nn=5x topology=0:1,2", "", "nn", "3"},
    {"DATA=1e4 L=20", "", "L", "20"},
    {"retry_limit=x retry_limit_f=2", "", "retry_limit", "8"},
    // Floats.
    {"time=0.25", "", "time", "0.25"},
    {"time=1.5s", "option 'time' took 1.5 from '1.5s' (the rest, 's', is ignored)", "time", "1.5"},
    {"slot=9e-6", "", "slot", "9.0000000000000002e-06"},
    {"time=abc steps=10", "", "steps", "10"},
    {"sifs=x ath_real=1", "", "sifs", "1.5999999999999999e-05"},
    // Switches and choices.
    {"basic=0", "", "basic", "0"},
    {"basic=yes", "option 'basic' took 0 from 'yes' (it holds no number)", "basic", "0"},
    {"basic=2", "option 'basic' takes 0 or 1, got '2'; the run takes it as 1", "basic", "1"},
    {"rssi_typ=3", "option 'rssi_typ' takes 0, 1 or 2, got '3'; the run uses no fading, as with 0",
     "rssi_typ", "0"},
    {"csv=65537", "option 'csv' took 1 from '65537' (only the low 16 bits of the number are kept)",
     "csv", "1"},
    {"header=1", "option 'header' has no effect, got '1'; it is ignored", "header", "1"},
    {"ct_ack_rate=-1", "", "ct_ack_rate", "-1"},  // a rule of the model: control at the data rate
    // Texts.
    {"seed=12", "", "seed", "12"},
    // Lists.
    {"stats=S,Pcc",
     "option 'stats' names 'Pcc', which is no column of the report; its column stays empty (did "
     "you mean 'Pc'?)",
     "stats", "S,Pcc"},
    {"stats=S,-,delay_p99", "", "stats", "S,-,delay_p99"},
    {"'topology=0:1;-70,2'", "", "topology", "0:1;-70,2"},
};

TEST(TypedValuesTest, EachValueWarnsOnceOrNotAndRunsAsTheDryRunSays) {
  for (const TypedCase& c : kTyped) {
    SCOPED_TRACE(c.args);
    const std::string expected = *c.warning ? "Warning: " + std::string(c.warning) + "\n" : "";
    // A time limit of about one slot, unless the case sets one (the first
    // occurrence of an option wins).
    const RunResult run = RunBinary(std::string(c.args) + " time=1e-5 seed=1 debug=0");
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_NE(run.out, "");
    EXPECT_EQ(Messages(run.err), expected);

    const RunResult check = RunBinary(std::string(c.args) + " check=1");
    EXPECT_EQ(check.exit_code, 0);
    EXPECT_EQ(check.err, expected);  // no timing or seed lines either
    EXPECT_EQ(Values(check.out)[c.option], c.value);
  }
}

TEST(TypedValuesTest, StrictTurnsEveryWarningIntoARefusal) {
  for (const TypedCase& c : kTyped) {
    SCOPED_TRACE(c.args);
    const RunResult run = RunBinary(std::string(c.args) + " time=1e-5 seed=1 debug=0 strict=1");
    if (*c.warning == '\0') {
      EXPECT_EQ(run.exit_code, 0);
      EXPECT_NE(run.out, "");
      continue;
    }
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "Error: " + std::string(c.warning) + "\n");
  }
  // Names that match no option, and the dry run, are strict too.
  const RunResult name = RunBinary("nnn=3 strict=1");
  EXPECT_EQ(name.exit_code, 2);
  EXPECT_EQ(name.out, "");
  EXPECT_EQ(name.err.rfind("Error: argument 'nnn=3' names no option", 0), 0u) << name.err;
  const RunResult check = RunBinary("B=54e6 strict=1 check=1");
  EXPECT_EQ(check.exit_code, 2);
  EXPECT_EQ(check.out, "");
}

TEST(TypedValuesTest, DryRunListsEveryOptionOnceInHelpOrder) {
  const RunResult check = RunBinary("check=1 n=7 W=32");
  ASSERT_EQ(check.exit_code, 0);
  std::string names;
  std::istringstream lines(check.out);
  std::string line;
  while (std::getline(lines, line)) names += line.substr(0, line.find('=')) + " ";
  EXPECT_EQ(
      names,
      "optfile debug time steps runs frames nn cw_min stage_max retry_limit retry_limit_f B "
      "L DATA APP sifs difs slot delta no_difs basic ath_real ct_ack_rate offset_cw "
      "rssi_typ rssi_min rssi_max rssi_avg rssi_thr topology header shownode stats "
      "pdf_nodes show_hidden csv pdf_idle pdf_delay seed ffwd strict check load loads arrivals "
      "queue pdf_sojourn warmup timing ack_timeout control_rate at_once eifs classes pdf_classes "
      "list ");
  const auto values = Values(check.out);
  EXPECT_EQ(values.at("nn"), "7");
  EXPECT_EQ(values.at("cw_min"), "32");
  // Floats read back to the very double the run uses.
  EXPECT_EQ(std::strtod(values.at("time").c_str(), nullptr), 0.09);
  EXPECT_EQ(std::strtod(values.at("sifs").c_str(), nullptr), 16e-6);
}

// The dry run's values against the columns of a real run's report.
TEST(TypedValuesTest, DryRunValuesAreWhatTheRunReports) {
  const char* const sets[] = {
      "B=11000000 DATA=1500 APP=64 cw_min=32 stage_max=3",
      "ath_real=1 B=24000000 rssi_min=0",
      "L=20 retry_limit_f=2 slot=2e-5",
      "topology=0:1:2,3:4 rssi_typ=2 rssi_thr=-90",
      "basic=0 B=54000000 sifs=1e-5",
  };
  // Report column and the option it shows.
  const std::pair<const char*, const char*> columns[] = {
      {"nn", "nn"},
      {"B", "B"},
      {"DATA", "DATA"},
      {"L", "L"},
      {"APP", "APP"},
      {"W", "cw_min"},
      {"m", "stage_max"},
      {"difs", "difs"},
      {"sifs", "sifs"},
      {"slot", "slot"},
      {"rssi_min", "rssi_min"},
      {"rssi_max", "rssi_max"},
      {"rssi_avg", "rssi_avg"},
      {"rssi_thresh", "rssi_thr"},
  };
  for (const char* set : sets) {
    SCOPED_TRACE(set);
    const RunResult check = RunBinary(std::string(set) + " check=1");
    ASSERT_EQ(check.exit_code, 0);
    const auto values = Values(check.out);
    const RunResult run = RunBinary(std::string(set) + " steps=1 seed=1 debug=0 csv=0");
    ASSERT_EQ(run.exit_code, 0);
    const auto reported = Values([&] {
      std::string lines = run.out;
      for (char& ch : lines) ch = ch == ',' ? '\n' : ch;
      for (size_t at; (at = lines.find("\n ")) != std::string::npos;) lines.erase(at + 1, 1);
      return lines;
    }());
    for (const auto& column : columns) {
      SCOPED_TRACE(column.first);
      const std::string& value = values.at(column.second);
      // The report prints integers in full and floats with "%g".
      char printed[64];
      std::snprintf(printed, sizeof printed, "%g", std::strtod(value.c_str(), nullptr));
      const bool integer = value.find_first_not_of("-0123456789") == std::string::npos;
      EXPECT_EQ(reported.at(column.first), integer ? value : std::string(printed));
    }
  }
}

TEST(TypedValuesTest, DryRunRefusesExactlyAsARunDoes) {
  const char* const refused[] = {
      "cw_min=0",      // a value out of range: 2
      "time=0",        // no stop condition: 1
      "topology=0:x",  // a topology index: 5
      "shownode=9",    // what only the station count refutes: 2
      "topology=0:1 frames=5 shownode=2",
      "optfile=/nonexistent/vant.opts",  // 3
      "nn=0 frames=3",
  };
  for (const char* args : refused) {
    SCOPED_TRACE(args);
    const RunResult run = RunBinary(std::string(args) + " seed=1");
    const RunResult check = RunBinary(std::string(args) + " check=1");
    EXPECT_NE(run.exit_code, 0);
    EXPECT_EQ(check.exit_code, run.exit_code);
    EXPECT_EQ(check.out, "");
    EXPECT_EQ(check.err, Messages(run.err));
  }
}

TEST(TypedValuesTest, ModelChecksItsSelectionAndWarnsThroughStrict) {
  const RunResult model = vant_test::RunProgram(VANT_MODEL_BINARY, "stats=S,Pcc,tau debug=0");
  EXPECT_EQ(model.exit_code, 0);
  EXPECT_EQ(model.err,
            "Warning: option 'stats' names 'Pcc', which is no column of the report; its column "
            "stays empty (did you mean 'p', 'Ptr' or 'Ps'?)\n");
  // Its own warnings (fading) are refusals with strict=1 too.
  const RunResult strict = vant_test::RunProgram(VANT_MODEL_BINARY, "rssi_typ=2 strict=1");
  EXPECT_EQ(strict.exit_code, 2);
  EXPECT_EQ(strict.out, "");
  EXPECT_EQ(strict.err.rfind("Error: the model assumes an ideal channel", 0), 0u) << strict.err;
}

// A report that cannot be written is a failure, not a complete run:
// /dev/full takes the output and fails every write (it is only written).
TEST(TypedValuesTest, OutputThatCannotBeWrittenExitsWithFour) {
  const char* const runs[] = {"seed=1", "-h", "check=1", "seed=1 pdf_idle=1 pdf_nodes=1"};
  for (const char* args : runs) {
    SCOPED_TRACE(args);
    const RunResult run = RunBinary(std::string(args) + " >/dev/full");
    EXPECT_EQ(run.exit_code, 4);
    EXPECT_NE(run.err.find("Error: could not write the output to standard output: No space left "
                           "on device\n"),
              std::string::npos)
        << run.err;
  }
  const RunResult model = vant_test::RunProgram(VANT_MODEL_BINARY, ">/dev/full");
  EXPECT_EQ(model.exit_code, 4);
  EXPECT_EQ(model.err.rfind("Error: could not write the output", 0), 0u) << model.err;
}

// The simulated clock is a running sum of slots, which drifts from `time` /
// `slot`: the limit check counts the additions as the loop makes them.
TEST(TypedValuesTest, TimeLimitIsDecidedAsTheClockAdds) {
  const double slot = 9e-6;
  SlotClock clock(slot);
  double reached = 0.0;  // the clock after the most slots the counter holds
  ASSERT_EQ(clock.Add(reached, INT32_MAX, HUGE_VAL), INT32_MAX);
  const double beyond = std::nextafter(reached, HUGE_VAL);
  // The quotient alone would let both pass.
  ASSERT_LE(beyond / slot, INT32_MAX);
  char text[64];
  std::snprintf(text, sizeof text, "%.17g", beyond);
  const RunResult refused = RunBinary(std::string("nn=0 seed=1 time=") + text);
  EXPECT_EQ(refused.exit_code, 2);
  EXPECT_EQ(refused.out, "");
  EXPECT_NE(refused.err.find("Error: option 'time' must need at most 2147483647 slots"),
            std::string::npos)
      << refused.err;
  // Without stations the whole run takes no time: it ends on the last slot.
  std::snprintf(text, sizeof text, "%.17g", reached);
  const RunResult run = RunBinary(std::string("nn=0 seed=1 stats=steps debug=0 time=") + text);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "2147483647\n");
}

TEST(TypedValuesTest, OptionsFileThatGivesNothingWarns) {
  const std::string dir = ::testing::TempDir();
  const struct {
    const char* name;
    const char* bytes;
    const char* hint;  // "" when the file must not warn
  } files[] = {
      {"vant-cr-only.opts", "nn=10\rcw_min=32\r",
       " (its lines end in CR alone: each line "
       "must end in LF)"},
      {"vant-no-pairs.opts", "nn 10\ncw_min 32\n", ""},
      {"vant-blank.opts", " \n\n\t\n", nullptr},
      {"vant-crlf.opts", "nn=10\r\n", nullptr},
  };
  for (const auto& file : files) {
    SCOPED_TRACE(file.name);
    const std::string path = dir + file.name;
    std::ofstream(path, std::ios::binary) << file.bytes;
    const RunResult run = RunBinary("optfile=" + path + " steps=1 seed=1 debug=0");
    EXPECT_EQ(run.exit_code, 0);
    const std::string expected = file.hint == nullptr
                                     ? ""
                                     : "Warning: options file " + path +
                                           " holds no OPTION=VALUE line; nothing is read from it" +
                                           file.hint + "\n";
    EXPECT_EQ(Messages(run.err), expected);
    std::remove(path.c_str());
  }
}

}  // namespace
