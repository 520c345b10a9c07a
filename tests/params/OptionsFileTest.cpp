#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "tests/TestSupport.h"

namespace {

using vant_test::RunBinary;
using vant_test::RunResult;

std::string WriteFile(const std::string& name, const std::string& bytes) {
  const std::string path = ::testing::TempDir() + name;
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

// `stats=nn,steps` prints the two values the file may set.
RunResult RunWithFile(const std::string& path) {
  return RunBinary("optfile=" + path + " stats=nn,steps debug=0 seed=1");
}

void ExpectCannotOpen(const std::string& path) {
  const RunResult run = RunWithFile(path);
  EXPECT_EQ(run.exit_code, 3);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "Error: Could not open options file " + path + "\n");
}

TEST(OptionsFileTest, UnreadablePathsCannotBeOpened) {
  ExpectCannotOpen(::testing::TempDir());  // a directory
  ExpectCannotOpen(::testing::TempDir() + "no-such-options-file");
  ExpectCannotOpen("/proc/self/mem");  // opens, but every read fails
}

TEST(OptionsFileTest, FileWithoutReadPermissionCannotBeOpened) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads files whatever their permissions";
  const std::string path = WriteFile("vant-unreadable.opts", "nn=3\n");
  chmod(path.c_str(), 0);
  ExpectCannotOpen(path);
}

TEST(OptionsFileTest, AwkwardBytesFollowTheLineRules) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* row;
  };
  const Case cases[] = {
      // A NUL ends the text of its line; the next line is read as usual.
      {"nul", std::string("nn=3\0steps=9\nsteps=50\n", 22), "3, 50\n"},
      {"no-final-break", "nn=3\nsteps=40", "3, 40\n"},
      {"crlf", "nn=4\r\nsteps=30\r\n", "4, 30\n"},
      // A line longer than one read is taken as several lines: the 4095
      // characters without "=" are skipped, the rest gives its pair.
      {"long-line", std::string(4095, 'a') + "nn=7\nsteps=20\n", "7, 20\n"},
      {"long-value", "zz=" + std::string(100000, '8') + "\nsteps=20\n", "5, 20\n"},
      {"long-name", std::string(64, 'n') + "=1\nnn=2\nsteps=20\n", "2, 20\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult run = RunWithFile(WriteFile(std::string("vant-") + c.name + ".opts", c.bytes));
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, c.row);
  }
}

TEST(OptionsFileTest, ArbitraryBytesNeverCrash) {
  // Every byte value, in a fixed pseudo-random order with plenty of "=" and
  // line breaks; the command line holds a valid run.
  std::string bytes;
  uint32_t x = 12345;
  for (int i = 0; i < 200000; ++i) {
    x = x * 1103515245u + 12345u;
    const uint32_t r = (x >> 16) & 0xff;
    bytes.push_back(r < 16 ? '=' : r < 32 ? '\n' : static_cast<char>(r));
  }
  const RunResult run =
      RunBinary("optfile=" + WriteFile("vant-bytes.opts", bytes) + " steps=100 debug=0 seed=1");
  // The pairs it yields may well set an option to an unusable value: a
  // refusal is a clean ending too.
  EXPECT_TRUE(run.exit_code == 0 || (run.exit_code == 2 && run.err.rfind("Error: ", 0) == 0))
      << run.exit_code << " " << run.err;
  EXPECT_EQ(run.err.find("Sanitizer"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("runtime error"), std::string::npos) << run.err;
}

}  // namespace
