#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/TestSupport.h"

namespace {

using vant_test::RunBinary;
using vant_test::RunResult;

// A run with every report form and a fading channel: under the sanitized
// build LeakSanitizer checks the process at exit (a leak makes the exit code
// non-zero and names itself on standard error); otherwise the run goes
// under valgrind when it is installed, in the program linked against the
// shared C library (VANT_LEAK_BINARY), whose allocations valgrind follows.
const char kRun[] = "nn=4 steps=3000 rssi_typ=2 rssi_avg=-75 pdf_nodes=1 pdf_idle=1 seed=5";

TEST(LeakTest, FullRunReleasesEverything) {
#ifdef VANT_SANITIZED
  const RunResult run = RunBinary(kRun);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err.find("LeakSanitizer"), std::string::npos) << run.err;
#else
  if (std::system("valgrind --version >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "valgrind is not installed; the sanitized build checks leaks instead";
  }
  const std::string log = ::testing::TempDir() + "vant-valgrind.log";
  const RunResult run = RunBinary(std::string("") + kRun);
  ASSERT_EQ(run.exit_code, 0);
  const std::string command = std::string(
                                  "valgrind --leak-check=full --error-exitcode=99 "
                                  "--errors-for-leak-kinds=definite,indirect --log-file=") +
                              log + " " + VANT_LEAK_BINARY + " " + kRun + " >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "valgrind found errors or leaks, see " << log;
#endif
}

}  // namespace
