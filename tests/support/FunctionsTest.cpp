/*
 * Checks small helpers that classify doubles, convert between integers and binary text, and read
 * option values. The tables spell out what happens to malformed or oversized input: the
 * conversions accept it and return a defined value instead of failing.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <limits>
#include <string>

#include "support/Functions.h"

namespace {

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(FunctionsTest, NumberAndFiniteChecks) {
  struct Case {
    double x;
    bool number;
    bool finite;
  };
  const Case cases[] = {
      {0.0, true, true},   {-1.5, true, true},   {DBL_MAX, true, true}, {-DBL_MAX, true, true},
      {kInf, true, false}, {-kInf, true, false}, {kNaN, false, false},  {DBL_MIN, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(IsNumber(c.x), c.number);
    EXPECT_EQ(IsFinite(c.x), c.finite);
    EXPECT_EQ(IsFiniteNumber(c.x), c.finite);
  }
}

TEST(FunctionsTest, BinaryTexts) {
  EXPECT_EQ(Binary2Int("1011"), 11);
  EXPECT_EQ(Binary2Int("0"), 0);
  EXPECT_EQ(Binary2Int("12"), 4);  // 2 x 1 + 2: other digits are not rejected
  EXPECT_EQ(Binary2Int(""), 0);
  // 32 ones fill every bit of the result, which as a signed 32-bit number is -1.
  EXPECT_EQ(Binary2Int("11111111111111111111111111111111"), -1);

  EXPECT_EQ(Int2Binary(5, 4), "0101");
  EXPECT_EQ(Int2Binary(5, 0), "");
  EXPECT_EQ(Int2Binary(-1, 32), std::string(32, '1'));
  EXPECT_EQ(Int2Binary(6, 2), "10");  // only the lowest bits
}

TEST(FunctionsTest, IsDigits) {
  EXPECT_TRUE(IsDigits("0123"));
  // An empty text passes, so a caller that needs at least one digit has to test for that itself.
  EXPECT_TRUE(IsDigits(""));
  EXPECT_FALSE(IsDigits("1a"));
  EXPECT_FALSE(IsDigits("-1"));
  EXPECT_FALSE(IsDigits("+1"));
  EXPECT_FALSE(IsDigits("1 2"));
}

// Option values convert as atol/atoi/atof do on a platform with a 32-bit
// long, whatever the host's long is.
TEST(FunctionsTest, OptionValueConversions) {
  struct Case {
    const char* text;
    int32_t as_long;
    int16_t as_short;
  };
  // The 16-bit value is the low half of the 32-bit one: 70000 - 65536 = 4464, and 2147483647 has
  // its low 16 bits all set, which reads as -1. Saturation comes first, so 99999999999 also ends
  // as -1.
  const Case cases[] = {
      {"", 0, 0},
      {"abc", 0, 0},
      {"12abc", 12, 12},
      {"  \t-42", -42, -42},
      {"+7", 7, 7},
      {"- 7", 0, 0},
      {"2147483647", 2147483647, -1},
      {"99999999999", 2147483647, -1},
      {"-99999999999", INT32_MIN, 0},
      {"70000", 70000, 4464},  // stored in 16 bits
      {"1e3", 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseLong(c.text), c.as_long);
    EXPECT_EQ(ParseShort(c.text), c.as_short);
  }
  // Saturation is reported only for a number beyond the 32-bit range.
  for (const char* text : {"2147483648", "-2147483649", "99999999999", "000002147483648x"}) {
    bool saturated = false;
    ParseLong(text, &saturated);
    EXPECT_TRUE(saturated) << text;
  }
  for (const char* text : {"2147483647", "-2147483648", "0000000000002147483647", "", "x"}) {
    // Starts as true, opposite to the loop above, so the check fails unless ParseLong clears the
    // flag itself.
    bool saturated = true;
    ParseLong(text, &saturated);
    EXPECT_FALSE(saturated) << text;
  }
  EXPECT_EQ(ParseDouble("1e-3"), 0.001);
  EXPECT_EQ(ParseDouble(" -2.5x"), -2.5);
  EXPECT_EQ(ParseDouble("x"), 0.0);
}

}  // namespace
