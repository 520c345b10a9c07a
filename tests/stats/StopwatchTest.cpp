#include <gtest/gtest.h>

#include <string>

#include "stats/Stopwatch.h"
#include "tests/Capture.h"

namespace {

using vant_test::Capture;

std::string Printed(double elapsed, const char* label) {
  Stopwatch watch;
  watch.elapsed = elapsed;
  Capture err(stderr);
  watch.print(label);
  return err.Finish();
}

TEST(StopwatchTest, PrintFormat) {
  EXPECT_EQ(Printed(0.734, "global"), "# global 0.734 sec\n");
  EXPECT_EQ(Printed(12.5, nullptr), "# 12.5 sec\n");
  EXPECT_EQ(Printed(0.0, "sim"), "# sim 0 sec\n");
  EXPECT_EQ(Printed(1234567.0, "sim"), "# sim 1.23457e+06 sec\n");
}

TEST(StopwatchTest, SpanAddsSecondsAndMicroseconds) {
  Stopwatch watch(true);
  EXPECT_NE(watch.running, 0);
  // Ten seconds earlier at the end of a second: the microsecond difference is
  // negative and the span still lies between 9 and 10 seconds.
  watch.t_start.sec -= 10;
  watch.t_start.usec = 999999;
  const double first = watch.stop();
  EXPECT_EQ(watch.running, 0);
  EXPECT_GT(first, 9.0);
  EXPECT_LT(first, 10.5);
  EXPECT_EQ(watch.get(), first);
  // A second stop measures again from the same start.
  const double second = watch.stop();
  EXPECT_GE(second, first);
  EXPECT_LT(second, 10.5);
}

TEST(StopwatchTest, ToggleStartsAndStops) {
  Stopwatch watch;
  EXPECT_EQ(watch.running, 0);
  watch.toggle();
  EXPECT_NE(watch.running, 0);
  watch.t_start.sec -= 2;
  watch.toggle();
  EXPECT_EQ(watch.running, 0);
  EXPECT_GE(watch.get(), 2.0);
  EXPECT_LT(watch.get(), 3.0);
  // A restart replaces the span instead of adding to it.
  watch.start();
  EXPECT_LT(watch.stop(), 1.0);
}

}  // namespace
