#include <gtest/gtest.h>

#include "support/mt19937ar.h"

namespace {

// Published reference outputs of MT19937 with the 2002 initialisation.
TEST(Mt19937arTest, InitGenrandReferenceSequence) {
  init_genrand(5489u);
  EXPECT_EQ(genrand_int32(), 3499211612u);
  EXPECT_EQ(genrand_int32(), 581869302u);
  EXPECT_EQ(genrand_int32(), 3890346734u);
  uint32_t value = 0;
  for (int i = 4; i <= 10000; ++i) value = genrand_int32();
  EXPECT_EQ(value, 4123659995u);
}

TEST(Mt19937arTest, InitByArrayReferenceSequence) {
  const uint32_t key[] = {0x123, 0x234, 0x345, 0x456};
  init_by_array(key, 4);
  const uint32_t expected[] = {1067595299u, 955945823u, 477289528u, 4107218783u, 4228976476u};
  for (uint32_t e : expected) EXPECT_EQ(genrand_int32(), e);
}

// Every output function is one 32-bit output (res53: two) scaled as the
// reference form does; 3499211612 and 581869302 are the first outputs for 5489.
TEST(Mt19937arTest, OutputFunctionsScaleTheRawOutputs) {
  const double a = 3499211612.0;
  init_genrand(5489u);
  EXPECT_EQ(genrand_int31(), 3499211612 >> 1);
  init_genrand(5489u);
  EXPECT_EQ(genrand_real1(), a * (1.0 / 4294967295.0));
  init_genrand(5489u);
  EXPECT_EQ(genrand_real2(), a / 4294967296.0);
  init_genrand(5489u);
  EXPECT_EQ(genrand_real3(), (a + 0.5) / 4294967296.0);
  init_genrand(5489u);
  EXPECT_EQ(genrand_res53(),
            ((3499211612u >> 5) * 67108864.0 + (581869302u >> 6)) / 9007199254740992.0);
  EXPECT_EQ(genrand_int32(), 3890346734u);  // res53 took exactly two outputs
}

TEST(Mt19937arTest, RealsStayInsideTheirIntervals) {
  init_genrand(1u);
  for (int i = 0; i < 100000; ++i) {
    const double r2 = genrand_real2();
    ASSERT_GE(r2, 0.0);
    ASSERT_LT(r2, 1.0);
    const double r3 = genrand_real3();
    ASSERT_GT(r3, 0.0);
    ASSERT_LT(r3, 1.0);
  }
}

}  // namespace
