#ifndef VANT_TESTS_ARGLIST_H_
#define VANT_TESTS_ARGLIST_H_

// The argument list of tests/Harness.h, and a temporary file for the tests
// that read one.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/Harness.h"

namespace vant_test {

using vant_harness::ArgList;

// Writes `content` to a file of that name in the test's temporary directory
// and returns its path.
inline std::string WriteTempFile(const std::string& name, const std::string& content) {
  const std::string path = ::testing::TempDir() + name;
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

}  // namespace vant_test

#endif  // VANT_TESTS_ARGLIST_H_
