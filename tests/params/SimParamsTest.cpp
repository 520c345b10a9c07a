/*
 * Checks SimParams from outside: what it stores for arguments, what it accepts from an options
 * file, how it lays out help, and its timing, rate and unit functions. Most tests build a
 * Registry, which hands an argument list to GetArguments; Push then looks an option up among the
 * arguments held at that moment and writes the result into the bound variable. ParseOptionsFile
 * appends to the same list, so it has to run before the Push calls that should see its values.
 * Calls that may end the process go through ExitCodeOf, where -1 means that the call returned.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "params/SimParams.h"
#include "support/CSV.h"
#include "tests/ArgList.h"
#include "tests/Capture.h"
#include "tests/TestSupport.h"
#include "tests/params/SpecialFiles.h"

namespace {

using vant_test::ArgList;
using vant_test::Capture;
using vant_test::ExitCodeOf;
using vant_test::WriteTempFile;

// A registry with one option of each type, registered from `args`.
struct Registry {
  explicit Registry(const std::vector<std::string>& args) : list(args) {
    params.GetArguments(list.argc(), list.argv());
  }
  // The fields' current values act as the defaults, and a Push reads the arguments at once. A test
  // that wants values from an options file must therefore parse it before calling this.
  void RegisterAll() {
    params.Push("cw_min", integer, "An integer", 0);
    params.Push("time", real, "A float", 0);
    params.Push("csv", flag, "A boolean", 0);
    params.Push("name", text, "A string", 0);
    params.Push("stats", &tokens, "A list", 0);
  }

  // Declared before `params` and so destroyed after it: any pointers into argv that `params` holds
  // stay valid for its whole life.
  ArgList list;
  SimParams params;
  int32_t integer = 16;
  double real = 0.09;
  int16_t flag = 1;
  // This and `tokens` start with visible content so that a test can tell "cleared by Push" from
  // "left alone" when the option is absent.
  const char* text = "unset";
  CSV tokens{"old", ","};
};

// The exit code of CatchHelp, or -1 when it returned; the help text goes to
// `out`.
int CatchHelp(SimParams& params, std::string* out, int32_t width = 79) {
  return ExitCodeOf(stdout, out, [&] { params.CatchHelp(width); });
}

TEST(SimParamsTest, IntegerLookupAndConversion) {
  struct Case {
    std::vector<std::string> args;
    int32_t stored;
  };
  const Case cases[] = {
      {{}, 16},                       // absent: the default stays
      {{"cw_min=5", "cw_min=7"}, 5},  // the first match wins
      {{"cw_min="}, 0},
      {{"cw_min=abc"}, 0},
      {{"cw_min=12abc"}, 12},
      {{"cw_min= -3"}, -3},
      {{"cw_min=99999999999"}, 2147483647},  // a 32-bit long saturates
      {{"cw_min"}, 16},                      // no "=": no match
      {{"xcw_min=1"}, 16},
      {{"cw_minx=1"}, 16},
      {{"CW_MIN=1"}, 16},
      {{" cw_min=1"}, 16},
      {{"other=1", "cw_min=8"}, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    // A new Registry for each row, because Push overwrites `integer`, and the rows that expect 16
    // need the untouched default.
    Registry registry(c.args);
    registry.RegisterAll();
    EXPECT_EQ(registry.integer, c.stored);
  }
}

TEST(SimParamsTest, ProgramNameIsNeverAnArgument) {
  char name[] = "cw_min=3";
  char* argv[] = {name};
  SimParams params;
  params.GetArguments(1, argv);
  EXPECT_EQ(params.ExtractParameter("cw_min", "="), nullptr);
  // An empty name with an empty separator is the beginning of any string, so a null result here
  // shows that there was no argument to compare with.
  EXPECT_EQ(params.ExtractParameter("", ""), nullptr);
}

TEST(SimParamsTest, NamesMatchWhole) {
  Registry registry({"nn=3"});
  EXPECT_EQ(registry.params.ExtractParameter("n", "="), nullptr);
  // The lookup compares name plus separator with the start of the argument and returns what
  // follows. With no separator "n" fits "nn=3" and leaves "n=3"; with "=" the prefix would be
  // "n=", which does not fit.
  EXPECT_STREQ(registry.params.ExtractParameter("n", ""), "n=3");
  EXPECT_STREQ(registry.params.ExtractParameter("nn", "="), "3");
}

TEST(SimParamsTest, FloatBooleanStringAndListConversions) {
  Registry given({"time=1e-3", "csv=2", "name=two words", "stats=a,b\tc"});
  given.RegisterAll();
  EXPECT_EQ(given.real, 0.001);
  EXPECT_EQ(given.flag, 2);  // any integer, not only 0 and 1
  EXPECT_STREQ(given.text, "two words");
  // The tab separates tokens just as the comma does, although only a comma was passed to the
  // list's constructor.
  EXPECT_EQ(given.tokens.tokens, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(given.params.option_count, 5);

  Registry odd({"time=x", "csv=70000", "name=", "stats="});
  odd.RegisterAll();
  EXPECT_EQ(odd.real, 0.0);
  // 70000 - 65536 = 4464: the bits above the low 16 are lost without an error.
  EXPECT_EQ(odd.flag, 4464);  // stored in 16 bits
  EXPECT_STREQ(odd.text, "");
  EXPECT_EQ(odd.tokens.count, 1);  // one empty token

  // Absent: numbers keep their defaults, a string is unset, a list emptied.
  Registry absent({});
  absent.RegisterAll();
  EXPECT_EQ(absent.real, 0.09);
  EXPECT_EQ(absent.flag, 1);
  EXPECT_EQ(absent.text, nullptr);
  EXPECT_EQ(absent.tokens.count, 0);
}

TEST(SimParamsTest, SynonymRegisteredLaterDecides) {
  Registry registry({"w=8", "cw_min=64"});
  registry.params.Push("cw_min", registry.integer, "An integer", 0);
  EXPECT_EQ(registry.integer, 64);
  // The 64 stored above is now the default for this call, and "w=8" replaces it even though it
  // comes first on the command line. The order of registration decides, not the order of
  // arguments; with no "w" argument the 64 would have stayed.
  registry.params.Push("w", registry.integer, "<synonim>", 0);
  EXPECT_EQ(registry.integer, 8);
}

TEST(SimParamsTest, OptionsFileKeepsOnlyWellFormedLines) {
  // Lines without "=", with two of them, or with an empty name or value are dropped. "#" starts no
  // comment, so "#x=1" is an ordinary pair. Blanks around name and value go, and the value ends at
  // the next blank, so " cw_min = 7 extra" gives "cw_min=7". The last line counts without a
  // newline.
  const std::string path = WriteTempFile(
      "rules.opts",
      "\n"
      "noequals\n"
      "a=b=c\n"
      "#x=1\n"
      " cw_min = 7 extra\r\n" +
          std::string(55, ' ') + "stage_max=1\n" +  // parts of any length are read whole
          "=5\n"
          "nn=\n"
          " \t =  \n" +
          std::string(5000, ' ') + "nn=9 " + std::string(5000, '9') + "\n" + "last=1");
  Registry registry({"x=1"});
  registry.params.ParseOptionsFile(path.c_str());
  const std::vector<std::string> expected = {"vant",        "x=1",  "#x=1",  "cw_min=7",
                                             "stage_max=1", "nn=9", "last=1"};
  EXPECT_EQ(std::vector<std::string>(registry.params.argv.begin(), registry.params.argv.end()),
            expected);
  // The program name, one argument from the command line and five pairs from the file.
  EXPECT_EQ(registry.params.argc, 7);

  // CR LF and LF endings give the same pair; an empty file gives nothing.
  const std::string crlf = WriteTempFile("crlf.opts", "nn=4\r\nm=2\n");
  const std::string empty = WriteTempFile("empty.opts", "");
  Registry twice({});
  twice.params.ParseOptionsFile(crlf.c_str());
  twice.params.ParseOptionsFile(empty.c_str());
  EXPECT_EQ(std::vector<std::string>(twice.params.argv.begin(), twice.params.argv.end()),
            (std::vector<std::string>{"vant", "nn=4", "m=2"}));
}

TEST(SimParamsTest, FileValuesComeAfterTheCommandLine) {
  const std::string path =
      WriteTempFile("precedence.opts", "cw_min=7\ncw_min=9\nname=two words\ntime=2.5\n");
  Registry registry({"cw_min=5"});
  // Appending puts the file's 7 and 9 behind the command line's 5, and the first match wins, so 5
  // is stored. `time` appears only in the file and is taken from there.
  registry.params.ParseOptionsFile(path.c_str());
  registry.RegisterAll();
  EXPECT_EQ(registry.integer, 5);
  EXPECT_EQ(registry.real, 2.5);
  EXPECT_STREQ(registry.text, "two");  // a file value is one word
  Capture out(stdout);
  registry.params.PrintArgv();
  // Duplicates are not merged: the losing values 7 and 9 remain in the list and are printed too.
  EXPECT_EQ(out.Finish(),
            "argv: vant\nargv: cw_min=5\nargv: cw_min=7\nargv: cw_min=9\nargv: name=two\n"
            "argv: time=2.5\n");
}

// The exit code of reading `path` as an options file (-1: it was read) and
// what went to standard error.
int ReadOptions(Registry& registry, const std::string& path, std::string* err) {
  return ExitCodeOf(stderr, err, [&] { registry.params.ParseOptionsFile(path.c_str()); });
}

TEST(SimParamsTest, OptionsFileMustBeARegularFileWithinTheLimit) {
  const std::string dir = ::testing::TempDir();
  // Must outlive the loop below: its destructor removes the paths, and the references that follow
  // point into it. The link leads to /dev/zero, and the message expected for it describes that
  // device, so links are followed before the type is judged.
  const vant_test::SpecialFiles special("unit", "/dev/zero");
  const std::string& fifo = special.fifo;
  const std::string& socket_path = special.socket_path;
  const std::string& link = special.link;
  // One byte beyond the limit, sparse: refused before a byte is read.
  const std::string large = dir + "vant-unit-large.opts";
  std::fclose(std::fopen(large.c_str(), "w"));
  // truncate needs an existing file, hence the empty one created first. The limit is 16 MiB,
  // 16777216 bytes, so the file holds 16777217, the number quoted in the message.
  ASSERT_EQ(truncate(large.c_str(), SimParams::kMaxOptionsFileBytes + 1), 0);

  // A wrong file type or a failing read is reported with the first wording, a file that is too
  // long or holds a NUL byte with the second. The exit code is 3 for both.
  const std::string open = "Error: Could not open options file ";
  const std::string read = "Error: Could not read options file ";
  const struct {
    std::string path;
    std::string message;
  } cases[] = {
      {dir + "no-such-dir/none.opts", open + dir + "no-such-dir/none.opts\n"},
      {dir, open + dir + ": it is a directory, not a regular file\n"},
      {fifo, open + fifo + ": it is a FIFO, not a regular file\n"},
      {socket_path, open + socket_path + ": it is a socket, not a regular file\n"},
      {"/dev/null", open + "/dev/null: it is a character device, not a regular file\n"},
      {link, open + link + ": it is a character device, not a regular file\n"},
      {"/proc/self/mem", open + "/proc/self/mem\n"},  // opens, but every read fails
      {large, read + large +
                  ": it holds 16777217 bytes, more than the 16 MiB an options file "
                  "may hold\n"},
      {WriteTempFile("nul.opts", std::string("nn=3\nsteps=9\0\nm=1\n", 19)),
       read + dir + "nul.opts: line 2 holds a NUL byte\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    Registry registry({});
    std::string err;
    EXPECT_EQ(ReadOptions(registry, c.path, &err), 3);
    EXPECT_EQ(err, c.message);
  }

  // Exactly the limit is read, its last line too.
  const std::string full = WriteTempFile(
      "vant-unit-full.opts", std::string(SimParams::kMaxOptionsFileBytes - 6, ' ') + "\nnn=3\n");
  // The six bytes taken off the run of blanks are the newline that ends it and "nn=3" with its own
  // newline, which brings the file to the limit exactly.
  Registry registry({});
  std::string err;
  EXPECT_EQ(ReadOptions(registry, full, &err), -1) << err;
  // Relies on ReadOptions leaving the parsed arguments in `registry` when the parse returns
  // instead of exiting.
  EXPECT_EQ(std::string(registry.params.argv.back()), "nn=3");
  std::remove(full.c_str());
  std::remove(large.c_str());
}

TEST(SimParamsTest, HelpSwitches) {
  // "-h=1" is a well-formed pair, so it survives the file parser and joins the arguments, where it
  // starts with "-h" and asks for help.
  const std::string file = WriteTempFile("help.opts", "-h=1\n");
  struct Case {
    std::vector<std::string> args;
    bool help;
  };
  // An argument asks for help when it starts with "-h", "--help" or "/?", whatever follows. The
  // switch inside a value, as in "x=-h", does not count.
  const Case cases[] = {
      {{"-h"}, true},     {{"-hx"}, true}, {{"-help"}, true}, {{"--help=1"}, true},
      {{"/?"}, true},     {{"-x"}, false}, {{"h"}, false},    {{"x=-h"}, false},
      {{"--hel"}, false}, {{"/"}, false},  {{}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    Registry registry(c.args);
    registry.RegisterAll();
    std::string out;
    EXPECT_EQ(CatchHelp(registry.params, &out), c.help ? 0 : -1);
    EXPECT_EQ(out.empty(), !c.help);
  }
  Registry from_file({});
  from_file.params.ParseOptionsFile(file.c_str());
  std::string out;
  EXPECT_EQ(CatchHelp(from_file.params, &out), 0);
}

TEST(SimParamsTest, HelpBannerAndHiddenEntries) {
  Registry registry({"-h", "stats=a,b\tc"});
  registry.params.Push("ab", registry.integer, "Visible", 0);
  registry.params.Push("long_hidden", registry.flag, "Hidden", 1);
  // Help shows the values after parsing: the list prints as "a,b,c", its tab turned into a comma,
  // while `integer` was not given and shows its default, 16.
  registry.params.Push("stats", &registry.tokens, "List", 0);
  std::string out;
  ASSERT_EQ(CatchHelp(registry.params, &out), 0);
  const std::string legends =
      "\n(?) denotes the option type:\n    (i) = integer,\n    (f) = float,\n"
      "    (b) = boolean (either 0 or 1),\n    (s) = string,\n"
      "    (c) = csv (comma separated values).\n"
      "\n[?] denotes the default value if '-h' is the only argument or\n"
      "    the parsed value if the argument was specified (helps debugging).\n\n";
  // The hidden name is not listed but still widens the name column.
  EXPECT_EQ(out, "\nSimulator v1.0.0\n" + registry.params.author + " <" + registry.params.contact +
                     ">\n" + registry.params.web +
                     "\n\nUsage: vant OPTION=VALUE [OPTION=VALUE [...]]\n" + legends +
                     "ab          (i) Visible [16]\n"
                     "stats       (c) List [a,b,c]\n");

  registry.params.show_hidden = 1;
  Capture hidden(stdout);
  // The first argument selects the entries whose last Push argument equals it, so only the hidden
  // one is printed. 11 is the width of the name column, the length of "long_hidden".
  registry.params.PrintHelp(1, 11, 79);
  EXPECT_EQ(hidden.Finish(), "long_hidden (b) Hidden [1]\n");
}

// Word wrapping, shown with a name column of 2 and lines of 20 columns:
// description words start in column 8 and continuation lines are indented
// by 6 + 1 blanks.
TEST(SimParamsTest, HelpWordWrapping) {
  struct Case {
    const char* description;
    const char* block;
  };
  // "ab (i) " fills 7 columns, so 13 letters end exactly in column 20 and 14 would reach 21 and
  // move down as a whole. The "[0]" wraps like one more word: after the 13 letters there is no
  // room for it. A newline in the description starts the column count afresh.
  const Case cases[] = {
      {"aaaaaaaaaaaaa", "ab (i) aaaaaaaaaaaaa\n       [0]\n"},            // ends in column 20
      {"aaaaaaaaaaaaaa", "ab (i)\n       aaaaaaaaaaaaaa\n       [0]\n"},  // too long: whole
      {"a  b", "ab (i) a  b [0]\n"},                                      // a run of blanks is kept
      {"", "ab (i)  [0]\n"},
      {"x\ny", "ab (i) x\n       y [0]\n"},
      {"aaaaaaaaaaa b\nc", "ab (i) aaaaaaaaaaa b\n       c [0]\n"},
      {"aaaaaaaaaaaa bb\nc", "ab (i) aaaaaaaaaaaa\n       bb\n       c [0]\n"},
      {"a.\n\nb", "ab (i) a.\n       \n       b [0]\n"},
      {"x\nyyyyyyyyyy z", "ab (i) x\n       yyyyyyyyyy z\n       [0]\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.description);
    Registry registry({});
    int32_t zero = 0;
    registry.params.Push("ab", zero, c.description, 0);
    Capture out(stdout);
    registry.params.PrintHelp(0, 2, 20);
    EXPECT_EQ(out.Finish(), c.block);
  }
}

TEST(SimParamsTest, OfdmTiming) {
  struct Case {
    int32_t bits;
    int32_t rate;
    double seconds;
  };
  // The expected time is 20 us plus 4 us for each symbol begun, with 22 bits added to the payload.
  // At 6 Mbit/s a symbol carries 24 bits: 160 + 22 = 182 bits need 8 symbols, and 20 + 32 = 52 us.
  const Case cases[] = {
      {160, 6000000, 52e-6},    {112, 6000000, 44e-6}, {8456, 6000000, 1436e-6},
      {8456, 54000000, 180e-6}, {96, 24000000, 28e-6}, {112, 54000000, 24e-6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bits) + " bits at " + std::to_string(c.rate));
    EXPECT_DOUBLE_EQ(SimParams::TxTimeOFDM(c.bits, c.rate), c.seconds);
  }
  // No symbol at all leaves the preamble and signal field, 16e-6 + 4e-6.
  EXPECT_EQ(SimParams::TxTimeOFDM(-22, 6000000), 1.9999999999999998e-05);
  // The inverse does not round to whole symbols: (90 - 20) / 4 = 17.5 symbols of 24 bits are 420
  // bits, less 22 gives 398. A time below 20 us gives a negative size, so callers must expect one.
  // The 180 us that 8456 bits took above turn back into 8618, because padding in the last symbol
  // counts as payload.
  EXPECT_EQ(SimParams::PSDUFromTxTimeOFDM(90e-6, 6000000), 398);
  EXPECT_EQ(SimParams::PSDUFromTxTimeOFDM(9e-6, 6000000), -88);
  EXPECT_EQ(SimParams::PSDUFromTxTimeOFDM(180e-6, 54000000), 8618);
}

TEST(SimParamsTest, ControlRates) {
  struct Case {
    int16_t fixed;
    int32_t rate;
    int32_t rts;
    int32_t answer;
  };
  // RTS uses the highest of 6, 12 and 24 Mbit/s that does not exceed the data rate, whatever
  // `fixed` is. ACK and CTS follow it when `fixed` is 0; the nonzero values tried, 1 and -1, hold
  // them at 6 Mbit/s.
  const Case cases[] = {
      {0, 6000000, 6000000, 6000000},    {0, 9000000, 6000000, 6000000},
      {0, 12000000, 12000000, 12000000}, {0, 18000000, 12000000, 12000000},
      {0, 24000000, 24000000, 24000000}, {0, 54000000, 24000000, 24000000},
      {1, 54000000, 24000000, 6000000},  {-1, 12000000, 12000000, 6000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.fixed) + " " + std::to_string(c.rate));
    int32_t rts = 0, ack = 0, cts = 0;
    SimParams::SetBitrates(c.fixed, c.rate, rts, ack, cts);
    EXPECT_EQ(rts, c.rts);
    EXPECT_EQ(ack, c.answer);
    EXPECT_EQ(cts, c.answer);
  }
}

TEST(SimParamsTest, UnitConversions) {
  // 0 dBm is one milliwatt and gives 1000 here, so the linear unit is the microwatt, despite the
  // "pw" in the name. Hence -30 dBm is 1.0.
  EXPECT_DOUBLE_EQ(SimParams::dbm2pw(0), 1000.0);
  EXPECT_DOUBLE_EQ(SimParams::dbm2pw(-30), 1.0);
  // The tolerance is absolute and has to be far below the value itself, about 6.3e-6, to mean
  // anything.
  EXPECT_NEAR(SimParams::dbm2pw(-82), 6.30957344480193e-06, 1e-18);
  EXPECT_DOUBLE_EQ(SimParams::pw2dbm(1.0), -30.0);
  EXPECT_DOUBLE_EQ(SimParams::pw2dbm(SimParams::dbm2pw(-62)), -62.0);
  EXPECT_DOUBLE_EQ(SimParams::factor2db(100.0), 20.0);
  EXPECT_DOUBLE_EQ(SimParams::db2factor(-10.0), 0.1);
}

}  // namespace
