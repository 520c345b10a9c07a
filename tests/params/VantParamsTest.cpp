/*
 * Tests how option texts become the parameters of a run, at increasing depth: registration alone
 * through Registered, the driver's path through Configure, and the built program through
 * RunBinary. Most cases are table rows that pair an argument list with expected values, which
 * Field looks up by name and ExpectFields compares. Configure leaves its result in the global
 * `params` and reseeds the global generator, so a test must read both before it calls Configure
 * again. Paths that end the process, such as help and refusals, go through ExitCodeOf, which
 * yields the exit code and the captured stream.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/medium/Globals.h"
#include "params/VantParams.h"
#include "support/mt19937ar.h"
#include "tests/ArgList.h"
#include "tests/TestSupport.h"

namespace {

using vant_test::ArgList;
using vant_test::Configure;
using vant_test::ExitCodeOf;
using vant_test::WriteTempFile;

// The fields the tables below check, by name.
double Field(const VantParams& p, const std::string& name) {
  // Built once, on the first call. Each lambda returns its field's own type and std::function
  // converts it to double, so integer and floating fields share one table.
  static const std::map<std::string, std::function<double(const VantParams&)>> fields = {
      {"B", [](const VantParams& q) { return q.B; }},
      {"DATA", [](const VantParams& q) { return q.DATA; }},
      {"L", [](const VantParams& q) { return q.L; }},
      {"nn", [](const VantParams& q) { return q.nn; }},
      {"cw_min", [](const VantParams& q) { return q.cw_min; }},
      {"stage_max", [](const VantParams& q) { return q.stage_max; }},
      {"retry_limit", [](const VantParams& q) { return q.retry_limit; }},
      {"retry_limit_f", [](const VantParams& q) { return q.retry_limit_f; }},
      {"offset_cw", [](const VantParams& q) { return q.offset_cw; }},
      {"pdf_nodes", [](const VantParams& q) { return q.pdf_nodes; }},
      {"pdf_idle", [](const VantParams& q) { return q.pdf_idle; }},
      {"basic", [](const VantParams& q) { return q.basic; }},
      {"no_difs", [](const VantParams& q) { return q.no_difs; }},
      {"sifs", [](const VantParams& q) { return q.sifs; }},
      {"difs", [](const VantParams& q) { return q.difs; }},
      {"time_rts", [](const VantParams& q) { return q.time_rts; }},
      {"time_final_ack", [](const VantParams& q) { return q.time_final_ack; }},
      {"time_response", [](const VantParams& q) { return q.time_response; }},
      {"time_data", [](const VantParams& q) { return q.time_data; }},
      {"slots_data", [](const VantParams& q) { return q.slots_data; }},
      {"slots_response", [](const VantParams& q) { return q.slots_response; }},
      {"slots_difs", [](const VantParams& q) { return q.slots_difs; }},
      {"slots_tail", [](const VantParams& q) { return q.slots_tail; }},
      {"rssi_typ", [](const VantParams& q) { return q.rssi_typ; }},
      {"rssi_min", [](const VantParams& q) { return q.rssi_min; }},
      {"rssi_thr_uw", [](const VantParams& q) { return q.rssi_thr_uw; }},
      {"rssi_min_uw", [](const VantParams& q) { return q.rssi_min_uw; }},
  };
  // at() throws on a name the table lacks, so a misspelt name in a row fails its test instead of
  // comparing against nothing. A field used in a new row needs an entry above first.
  return fields.at(name)(p);
}

using Checks = std::vector<std::pair<std::string, double>>;

// Durations and microwatts are compared to within 1e-12, counts exactly.
void ExpectFields(const VantParams& p, const Checks& checks) {
  for (const auto& check : checks) {
    SCOPED_TRACE(check.first);
    // The size of the expected value picks the comparison, not the type of the field. An expected
    // 0, as in {"basic", 0}, also takes the tolerant branch, where 1e-12 still tells it from 1.
    if (std::fabs(check.second) < 1) {
      EXPECT_NEAR(Field(p, check.first), check.second, 1e-12);
    } else {
      EXPECT_EQ(Field(p, check.first), check.second);
    }
  }
}

// One table row: the arguments and the fields to look at afterwards. Fields not listed are not
// checked. The same type serves rows run through the whole driver and rows that stop after
// registration.
struct InitializeCase {
  std::vector<std::string> args;
  Checks checks;
};

// Slot counts are durations divided by the slot and rounded up. With the defaults, time_data gives
// 1436 / 9 = 159.6, so 160 slots; SIFS plus response gives (16 + 44) / 9 = 6.7, so 7; slots_tail
// is their sum, 167. With slot=20e-6 the same times give 72 and 3. The microwatt fields are the
// dBm values converted: -99 dBm is 10^-9.9 mW, or 1.2589e-7 uW. A given retry_limit_f replaces
// retry_limit by its sum with stage_max: 2 + 6 = 8.
TEST(VantParamsTest, InitializeDerivesTimingAndForcesOptions) {
  const InitializeCase cases[] = {
      {{},
       {{"B", 6000000},
        {"time_rts", 52e-6},
        {"time_final_ack", 44e-6},
        {"time_response", 44e-6},
        {"time_data", 1436e-6},
        {"slots_response", 7},
        {"slots_difs", 4},
        {"L", 160},
        {"slots_data", 160},
        {"slots_tail", 167},
        {"DATA", 8184},
        {"basic", 1},
        {"no_difs", 0},
        {"rssi_min", -99},
        {"rssi_thr_uw", 6.30957344480193e-06},
        {"rssi_min_uw", 1.2589254117941662e-07}}},
      {{"B=54000000"},
       {{"time_rts", 28e-6},
        {"time_response", 28e-6},
        {"time_final_ack", 28e-6},
        {"time_data", 180e-6},
        {"L", 20},
        {"slots_data", 20},
        {"slots_response", 5},
        {"slots_difs", 4},
        {"slots_tail", 25}}},
      // RTS/CTS access: the contended transmission is the RTS.
      {{"B=54000000", "basic=0"}, {{"L", 5}, {"slots_data", 20}, {"basic", 0}}},
      // Measured chipset timings replace difs, sifs, offset_cw and frame times.
      {{"B=54000000", "ath_real=1", "difs=50e-6", "sifs=1e-6", "offset_cw=7"},
       {{"difs", 25e-6},
        {"sifs", 16e-6},
        {"offset_cw", 1},
        {"slots_difs", 3},
        {"time_response", 32e-6},
        {"slots_response", 6},
        {"time_data", 184e-6},
        {"L", 21},
        {"time_final_ack", 25.6e-6},
        {"time_rts", 32e-6}}},
      {{"B=54000000", "ct_ack_rate=1"},
       {{"time_rts", 28e-6},
        {"time_response", 44e-6},
        {"time_final_ack", 44e-6},
        {"slots_response", 7}}},
      {{"B=54000000", "ct_ack_rate=-1"},
       {{"time_rts", 24e-6}, {"time_response", 24e-6}, {"time_final_ack", 24e-6}}},
      {{"delta=2e-6"}, {{"time_rts", 54e-6}, {"time_response", 46e-6}, {"time_data", 1438e-6}}},
      {{"APP=100"}, {{"time_data", 1452e-6}, {"L", 162}}},
      {{"slot=20e-6"}, {{"slots_difs", 2}, {"slots_response", 3}, {"L", 72}}},
      // A forced L replaces DATA and forces basic access without DIFS and ACKs.
      {{"L=10", "basic=0"},
       {{"time_data", 90e-6},
        {"DATA", 126},
        {"no_difs", 1},
        {"basic", 1},
        {"slots_data", 10},
        {"L", 10}}},
      {{"L=10", "ath_real=1"}, {{"DATA", 110}}},
      {{"L=1"}, {{"DATA", -360}, {"slots_data", 1}}},
      // 109 x 9e-6 / 9e-6 is slightly above 109 in double arithmetic.
      {{"L=109"}, {{"L", 109}, {"slots_data", 110}}},
      // rssi_min = 0 stands for the receiver sensitivity of the rate.
      {{"rssi_min=0", "B=24000000"}, {{"rssi_min", -74}}},
      {{"rssi_min=0", "B=54000000"}, {{"rssi_min", -65}}},
      {{"rssi_min=0"}, {{"rssi_min", -82}}},
      {{"rssi_min=-90"}, {{"rssi_min", -90}}},
      // Ideal-channel rule: fading is off when avg - thr >= 40 or min >= thr.
      {{"rssi_typ=2", "rssi_avg=-42"}, {{"rssi_typ", 0}}},
      {{"rssi_typ=2", "rssi_avg=-42.5"}, {{"rssi_typ", 2}}},
      {{"rssi_typ=1", "rssi_min=-82"}, {{"rssi_typ", 0}}},
      {{"rssi_typ=1", "rssi_min=-82.5"}, {{"rssi_typ", 1}}},
      {{"rssi_typ=1", "rssi_min=0"}, {{"rssi_typ", 0}, {"rssi_min", -82}}},
      {{"retry_limit_f=2", "stage_max=6", "retry_limit=3"}, {{"retry_limit", 8}}},
      {{"f=1", "m=2"}, {{"retry_limit", 3}}},
      {{"retry_limit=3"}, {{"retry_limit", 3}}},
  };
  // The rows rely on Configure starting from the defaults each time. The delta=2e-6 row expects a
  // time_rts of 54e-6, which is 2e-6 above the default row's 52e-6, although rows at 54 Mbit/s ran
  // before it.
  for (const InitializeCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    Configure(c.args);
    ExpectFields(params, c.checks);
  }
}

// A rate between two steps takes the lower one: 47999999 becomes 36000000, one short of 48000000.
// Below the lowest step there is nothing to round down to, so -5, 0 and 5000000 all become
// 6000000; above the highest, 60000000 becomes 54000000.
TEST(VantParamsTest, DataRateRoundsDownToAStandardRate) {
  const std::pair<int32_t, int32_t> cases[] = {
      {-5, 6000000},        {0, 6000000},         {5000000, 6000000},   {8999999, 6000000},
      {9000000, 9000000},   {12000000, 12000000}, {18000000, 18000000}, {30000000, 24000000},
      {47999999, 36000000}, {48000000, 48000000}, {54000000, 54000000}, {60000000, 54000000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    Configure({"B=" + std::to_string(c.first)});
    EXPECT_EQ(params.B, c.second);
  }
}

// A parameter set registered from `args` the way the driver does, up to help.
struct Registered {
  // The order matters: the arguments must be stored before anything is looked up in them, and
  // optfile is registered before the other options so that its lines can supply their values. No
  // derivation or range check follows, so the fields hold the values as parsed.
  explicit Registered(const std::vector<std::string>& args) : list(args) {
    p.GetArguments(list.argc(), list.argv());
    p.RegisterOptfile();
    p.RegisterOptions();
  }
  // Declared before `p` so that it is destroyed after it: `p` was handed this list's argv.
  ArgList list;
  VantParams p;
};

// Pins the option table itself: the order of the entries, the type letter of each and which are
// hidden. A new option changes the first two strings, and the third too if it is hidden.
TEST(VantParamsTest, RegistrationOrderTypesAndHiddenEntries) {
  Registered registered({});
  std::string names, types, hidden;
  for (const SimParams::OptionEntry& entry : registered.p.options) {
    names += entry.name + " ";
    types += entry.type;
    if (entry.hidden != 0) hidden += entry.name + " ";
  }
  // Synonyms such as n, w and W are entries of their own, placed right after the option they stand
  // for. The order also decides which of them wins, as SynonymsAndConversions shows.
  EXPECT_EQ(
      names,
      "optfile debug time steps runs frames nn n cw_min w W stage_max m retry_limit r "
      "retry_limit_f f B L DATA APP sifs difs slot delta no_difs basic ath_real "
      "ct_ack_rate offset_cw rssi_typ rssi_min rssi_max rssi_avg rssi_thr topology header "
      "shownode stats pdf_nodes nodes_stats show_hidden csv pdf_idle idle_stats pdf_delay seed "
      "ffwd strict check load loads arrivals queue pdf_sojourn warmup timing ack_timeout "
      "control_rate at_once eifs classes pdf_classes list ");
  // One letter per entry, in the order of the names above: "sif" is optfile, debug and time, and
  // the 18 'i' run from steps to APP. An inserted option shifts the letters after it, so its own
  // letter must go in at the same position.
  EXPECT_EQ(types, "sif" + std::string(18, 'i') + "ffff" + std::string(6, 'i') + "ffff" +
                       "cbicbbbbiiisiii" + "fsiii" + "f" + "sisii" + "si" + "s");
  // show_hidden hides itself, and every entry from pdf_delay to the end of the table is hidden.
  EXPECT_EQ(hidden,
            "show_hidden pdf_delay seed ffwd strict check load loads arrivals queue pdf_sojourn "
            "warmup timing ack_timeout control_rate at_once eifs classes pdf_classes list ");
}

// Between synonyms the entry registered later wins, whatever the order of the arguments: nn=3 with
// n=7 gives 7 both ways round, and W beats w, which beats cw_min. For one name given twice the
// first occurrence wins, so cw_min=5 cw_min=7 gives 5. Names are case-sensitive: Nn=3 leaves nn at
// its default of 5. A number is read up to the first character that does not fit, and is 0 if
// there is none.
TEST(VantParamsTest, SynonymsAndConversions) {
  const InitializeCase cases[] = {
      {{"n=7"}, {{"nn", 7}}},
      {{"nn=3", "n=7"}, {{"nn", 7}}},
      {{"n=7", "nn=3"}, {{"nn", 7}}},
      {{"Nn=3"}, {{"nn", 5}}},
      {{"W=32", "cw_min=64"}, {{"cw_min", 32}}},
      {{"w=8", "W=9"}, {{"cw_min", 9}}},
      {{"w=8"}, {{"cw_min", 8}}},
      {{"m=3"}, {{"stage_max", 3}}},
      {{"r=4"}, {{"retry_limit", 4}}},
      {{"f=2"}, {{"retry_limit_f", 2}}},
      {{"pdf_nodes=0", "nodes_stats=1"}, {{"pdf_nodes", 1}}},
      {{"pdf_idle=1", "idle_stats=0"}, {{"pdf_idle", 0}}},
      {{"cw_min="}, {{"cw_min", 0}}},
      {{"cw_min=abc"}, {{"cw_min", 0}}},
      {{"cw_min=12abc"}, {{"cw_min", 12}}},
      {{"cw_min=5", "cw_min=7"}, {{"cw_min", 5}}},
  };
  for (const InitializeCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    // Stops after registration, so that the 0 parsed from "cw_min=" can be read back; a full run
    // refuses cw_min=0.
    Registered registered(c.args);
    ExpectFields(registered.p, c.checks);
  }
  // csv is registered with the switch type 'b' but keeps the number given, 2, and is not reduced
  // to 1.
  Registered converted({"time=1e-3", "csv=2", "header=1"});
  EXPECT_EQ(converted.p.time, 0.001);
  EXPECT_EQ(converted.p.csv, 2);
  EXPECT_EQ(converted.p.header, 1);
}

TEST(VantParamsTest, OptionsFileThroughTheDriver) {
  const std::string path =
      WriteTempFile("driver.opts", "cw_min=7\nstage_max=3\noptfile=/no/such/file\n");
  Configure({"optfile=" + path, "cw_min=5"});
  EXPECT_EQ(params.cw_min, 5);  // the command line wins
  EXPECT_EQ(params.stage_max, 3);
  // Had the nested path been opened, Configure would have ended the process with code 3, as the
  // check below shows for the same path.
  Configure({"optfile=" + path});  // the nested optfile is never opened
  EXPECT_EQ(params.cw_min, 7);

  std::string err;
  EXPECT_EQ(ExitCodeOf(stderr, &err, [] { Configure({"optfile=/no/such/file"}); }), 3);
  EXPECT_EQ(err, "Error: Could not open options file /no/such/file\n");
}

// The help of the program as the driver prints it for `args`.
std::string HelpFor(const std::vector<std::string>& args) {
  // Help ends the process, so the text has to be captured through ExitCodeOf. The check is an
  // EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value.
  std::string out;
  EXPECT_EQ(ExitCodeOf(stdout, &out, [&] { Configure(args); }), 0);
  return out;
}

// tests/data/help_default.txt is the help for "vant -h". It was checked
// against the layout rules (banner, legends, 79-column wrapping with the
// 18-blank indentation, the option table) and not merely copied from the
// program; after a deliberate change, regenerate it with
//   ./build/vant -h | sed 's#^Usage: [^ ]*#Usage: vant#' > tests/data/help_default.txt
// and review the diff line by line.
TEST(VantParamsTest, DefaultHelpMatchesTheGoldenFile) {
  // Opened in binary mode so that the comparison is byte for byte, line ends included.
  std::ifstream golden(std::string(VANT_TEST_DATA) + "/help_default.txt", std::ios::binary);
  ASSERT_TRUE(golden.good());
  std::stringstream expected;
  expected << golden.rdbuf();
  const std::string help = HelpFor({"-h"});
  EXPECT_EQ(help, expected.str());

  // getline drops the line feed, so the limit of 79 counts the printed characters alone.
  std::istringstream lines(help);
  std::string line;
  while (std::getline(lines, line)) EXPECT_LE(line.size(), 79u) << line;
  // Searches the whole text, not just the option names: a visible option whose description
  // mentions "seed" would fail here too.
  EXPECT_EQ(help.find("show_hidden"), std::string::npos);
  EXPECT_EQ(help.find("seed"), std::string::npos);
}

TEST(VantParamsTest, HelpBlocksWrapAt79Columns) {
  const std::string help = HelpFor({"-h"});
  // The width of what precedes a description: the name padded to 14 columns and the type letter in
  // "(s) " with 4 more. Continuation lines thus start right under the description.
  const std::string indent(18, ' ');
  // First line 77 characters, second 78.
  EXPECT_NE(help.find(std::string("optfile       (s) Get options from the specified file. ") +
                      "The file must have one\n" + indent +
                      "OPTION=VALUE pair per line. Options in the command-line have\n" + indent +
                      "precedence over the same options in the file. []\n"),
            std::string::npos);
  // A line break in the description starts a new indented line.
  EXPECT_NE(help.find("offset_cw     (i) Offset the backoff window interval by this value.\n" +
                      indent + "E.g. a value of 1 would make the BEB choose from 1 to W\n" +
                      indent + "instead of 0 to W-1. This removes the unfairness of the BEB\n" +
                      indent + "towards successful nodes. It is the default for the Atheros\n" +
                      indent + "AR5002X chipsets. [1]\n"),
            std::string::npos);
  // Two line breaks leave a line of indentation only.
  EXPECT_NE(
      help.find("topology      (c) Nodes topology. This overrides nn and rssi_avg.\n" + indent +
                "\n" + indent + "Usage: topology=n[:n[:n[:...]][;rssi_avg][,...]]\n" + indent +
                "\n" + indent + "where n is a node index and rssi_avg is the Rayleigh average\n" +
                indent + "rssi value (optional).\n" + indent +
                "E.g. 0:1:2;-82,3,4:5 would mean nodes 0, 1 and 2 have an rssi\n"),
      std::string::npos);
}

// The bracketed values are those in force after all arguments and the options file are read: stats
// and seed come after -h here and still show. Synonyms share one field, so cw_min=64 from the file
// also appears at w and W, and n=7 at nn. The tab in the stats list is shown as a comma.
TEST(VantParamsTest, HelpShowsParsedValues) {
  const std::string path = WriteTempFile("help.opts", "cw_min=64\nn=7\n");
  const std::string help =
      HelpFor({"optfile=" + path, "-h", "stats=a,b\tc", "show_hidden=1", "seed=12"});
  for (const std::string& expected : {
           std::string("cw_min        (i) Minimum contention window size. Preferably a power of "
                       "2 [64]\n"),
           std::string("w             (i) <synonim> [64]\n"),
           std::string("W             (i) <synonim> [64]\n"),
           std::string("nn            (i) Number of active nodes. Ignored if 'topology' "
                       "specified [7]\n"),
           std::string("n             (i) <synonim> [7]\n"),
           std::string("stats         (c) CSV list of stats (column headers) to display "
                       "[a,b,c]\n"),
           std::string("show_hidden   (b) Show hidden/reserved options [1]\n"),
           std::string("seed          (s) Seed of the random number generator (default: taken "
                       "from the\n                  clock) [12]\n"),
           "[" + path + "]",
       }) {
    EXPECT_NE(help.find(expected), std::string::npos) << expected;
  }
  // seed, ffwd, strict and check follow one another, before the traffic options.
  const std::string tail =
      "clock) [12]\nffwd          (i) Skip slots in which only counters change "
      "(0: step every slot)\n                  [1]\n"
      "strict        (i) Treat every warning as an error: exit with code 2 before the\n"
      "                  first slot [0]\n"
      "check         (i) Check the options only: print every option's value as the run\n"
      "                  would use it (one name=value per line) instead of simulating\n"
      "                  [0]\nload ";
  // Matched as one piece, so an entry slipped in between seed and load fails the test. The closing
  // value wraps like a word: the line ending in "simulating" has 78 characters and " [0]" would
  // make it 82, so it moves to a line of its own.
  EXPECT_NE(help.find(tail), std::string::npos);
}

// The seed must reach the generator before anything draws from it, or a run could not be repeated
// from its seed.
TEST(VantParamsTest, SeedOptionReseedsBeforeAnyDraw) {
  Configure({"seed=5489"});
  EXPECT_EQ(Rand.LastSeed(), 5489u);
  // 3499211612 is the first output of MT19937 seeded with 5489. One earlier draw would already
  // give another number. The check on LastSeed shows that the seed came from the option.
  EXPECT_EQ(genrand_int32(), 3499211612u);  // nothing drew before this point
  // The ends of the accepted range, 0 and 2^32 - 1, and a number with leading zeros.
  const std::pair<const char*, uint32_t> good[] = {
      {"seed=0", 0u}, {"seed=007", 7u}, {"seed=4294967295", 4294967295u}};
  for (const auto& c : good) {
    Configure({c.first});
    EXPECT_EQ(Rand.LastSeed(), c.second) << c.first;
  }
  // params.seed keeps the text as typed, here that of the last row; the number itself lives in the
  // generator.
  EXPECT_STREQ(params.seed, "4294967295");
}

// Only digits are accepted: an empty value, a sign, a leading blank, a trailing letter and a
// hexadecimal prefix are all refused. 4294967296 is one past the largest 32-bit seed, and the last
// value exceeds 64 bits as well, so overflow must not wrap into a valid seed.
TEST(VantParamsTest, SeedThatIsNoDecimalNumberExitsWithTwo) {
  for (const char* bad : {"seed=", "seed=-1", "seed=+5", "seed= 5", "seed=12x", "seed=0x10",
                          "seed=4294967296", "seed=99999999999999999999999"}) {
    SCOPED_TRACE(bad);
    std::string err;
    EXPECT_EQ(ExitCodeOf(stderr, &err, [&] { Configure({bad}); }), 2);
    // rfind with position 0 can match only at the very start, which makes this a prefix test.
    EXPECT_EQ(err.rfind("Error: ", 0), 0u) << err;
    // The first line feed is also the last character, so the message is exactly one line. For an
    // empty text both sides would be npos and agree; the prefix check above catches that case.
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
  }
}

// Runs the real executable rather than Configure. "-hx" counts as a request for help just as "-h"
// does, draws no warning on standard error, and nn=3 after it still shows in the table.
TEST(VantParamsTest, HelpEndsTheBinaryWithZero) {
  const vant_test::RunResult run = vant_test::RunBinary("-hx nn=3");
  EXPECT_EQ(run.exit_code, 0);
  // The banner carries the version, so this text has to change together with the version number.
  EXPECT_EQ(run.out.rfind("\nVant v2.4.178\n", 0), 0u);
  EXPECT_NE(run.out.find("nn            (i) Number of active nodes. Ignored if 'topology' "
                         "specified [3]\n"),
            std::string::npos);
  EXPECT_EQ(run.err, "");
}

}  // namespace
