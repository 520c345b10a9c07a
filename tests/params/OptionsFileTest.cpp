#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "tests/TestSupport.h"
#include "tests/params/SpecialFiles.h"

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
  ExpectCannotOpen(::testing::TempDir() + "no-such-options-file");
  ExpectCannotOpen("/proc/self/mem");  // opens, but every read fails
}

TEST(OptionsFileTest, FileWithoutReadPermissionCannotBeOpened) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads files whatever their permissions";
  const std::string path = WriteFile("vant-unreadable.opts", "nn=3\n");
  chmod(path.c_str(), 0);
  ExpectCannotOpen(path);
}

// Runs the program with a time limit of its own: a hang shows as exit code
// 124 (timeout) instead of blocking the suite.
RunResult RunGuarded(const std::string& args, const std::string& limit = "") {
  return vant_test::RunProgram(limit + "timeout 5 " VANT_BINARY, args);
}

TEST(OptionsFileTest, SpecialFilesAreRefusedAtOnce) {
  const vant_test::SpecialFiles special("binary", "/dev/urandom");
  const struct {
    std::string path;
    const char* reason;
  } cases[] = {
      {"/dev/zero", "it is a character device"},
      {"/dev/urandom", "it is a character device"},
      {"/dev/null", "it is a character device"},
      {special.link, "it is a character device"},
      {special.fifo, "it is a FIFO"},  // nobody ever writes to it
      {special.socket_path, "it is a socket"},
      {::testing::TempDir(), "it is a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const RunResult run = RunGuarded("optfile=" + c.path + " steps=10");
    EXPECT_EQ(run.exit_code, 3);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "Error: Could not open options file " + c.path + ": " + c.reason +
                           ", not a regular file\n");
  }
}

TEST(OptionsFileTest, HugeFilesAreRefusedWithinAnAddressSpaceLimit) {
#ifdef VANT_SANITIZED
  GTEST_SKIP() << "the sanitizers reserve more address space than the limit";
#endif
  // Sparse files: the size is refused before anything is read.
  const std::string limit = "ulimit -v 1048576; ";
  for (const int64_t bytes : {int64_t{60} << 20, int64_t{1} << 30, (int64_t{16} << 20) + 1}) {
    SCOPED_TRACE(bytes);
    const std::string path = ::testing::TempDir() + "vant-huge.opts";
    std::fclose(std::fopen(path.c_str(), "w"));
    ASSERT_EQ(truncate(path.c_str(), bytes), 0);
    const RunResult run = RunGuarded("optfile=" + path + " steps=10", limit);
    EXPECT_EQ(run.exit_code, 3);
    EXPECT_EQ(run.err, "Error: Could not read options file " + path + ": it holds " +
                           std::to_string(bytes) +
                           " bytes, more than the 16 MiB an options file may hold\n");
    std::remove(path.c_str());
  }
  // A file of the largest size, every line a pair, runs within the same limit.
  std::string lines;
  while (lines.size() + 9 < (size_t{16} << 20)) lines += "pdf_x=1\n";
  lines += "nn=3\n";
  const std::string path = WriteFile("vant-full.opts", lines);
  const RunResult run = RunGuarded("optfile=" + path + " stats=nn debug=0 steps=10", limit);
  EXPECT_EQ(run.exit_code, 0) << run.err.substr(0, 500);
  EXPECT_EQ(run.out, "3\n");
  std::remove(path.c_str());
}

TEST(OptionsFileTest, LinesAreReadWhole) {
  // 4.4 KB of topology on one line: every station of it exists.
  std::string topology = "topology=";
  for (int i = 0; i < 999; ++i) topology += std::to_string(i) + ":";
  while (topology.size() < 4400) topology += "0:";
  topology += "998";
  const RunResult run =
      RunWithFile(WriteFile("vant-long-topology.opts", topology + "\nsteps=20\n"));
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "999, 20\n");
}

TEST(OptionsFileTest, RepeatedTopologyMemberParsesAtOnce) {
  // 131,000 characters: the old pairwise parser took seconds.
  std::string topology = "topology=0";
  while (topology.size() < 131000) topology += ":0";
  const RunResult run = RunGuarded("optfile=" + WriteFile("vant-repeated.opts", topology + "\n") +
                                   " stats=nn debug=0 steps=10");
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "1\n");
}

TEST(OptionsFileTest, NulByteIsRefusedNamingItsLine) {
  const std::string path = WriteFile("vant-nul.opts", std::string("nn=3\n\nsteps=9\0x\nm=2\n", 19));
  const RunResult run = RunWithFile(path);
  EXPECT_EQ(run.exit_code, 3);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "Error: Could not read options file " + path + ": line 3 holds a NUL byte\n");
}

TEST(OptionsFileTest, AwkwardBytesFollowTheLineRules) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* row;
  };
  const Case cases[] = {
      {"no-final-break", "nn=3\nsteps=40", "3, 40\n"},
      {"crlf", "nn=4\r\nsteps=30\r\n", "4, 30\n"},
      // However long, a line is one line: this one names no option.
      {"long-line", std::string(4095, 'a') + "nn=7\nsteps=20\n", "5, 20\n"},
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
  // Every byte value but NUL, in a fixed pseudo-random order with plenty of
  // "=" and line breaks; the command line holds a valid run.
  std::string bytes;
  uint32_t x = 12345;
  for (int i = 0; i < 200000; ++i) {
    x = x * 1103515245u + 12345u;
    const uint32_t r = (x >> 16) & 0xff;
    bytes.push_back(r < 16 ? '=' : r < 32 ? '\n' : r == 255 ? 'x' : static_cast<char>(r + 1));
  }
  const RunResult run =
      RunBinary("optfile=" + WriteFile("vant-bytes.opts", bytes) + " steps=100 debug=0 seed=1");
  // The pairs it yields may well set an option to an unusable value: a
  // refusal is a clean ending too. Names that match no option only warn.
  const bool refused = run.exit_code == 2 && (run.err.rfind("Error: ", 0) == 0 ||
                                              run.err.find("\nError: ") != std::string::npos);
  EXPECT_TRUE(run.exit_code == 0 || refused) << run.exit_code << " " << run.err;
  EXPECT_EQ(run.err.find("Sanitizer"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("runtime error"), std::string::npos) << run.err;
}

}  // namespace
