#ifndef VANT_TESTS_ARGLIST_H_
#define VANT_TESTS_ARGLIST_H_

// An argument list as main receives it: the program name "vant" followed by
// the given texts. String and list options refer into it, so it must outlive
// the registry that reads it.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace vant_test {

class ArgList {
 public:
  explicit ArgList(const std::vector<std::string>& args) : texts_{"vant"} {
    texts_.insert(texts_.end(), args.begin(), args.end());
    for (std::string& text : texts_) pointers_.push_back(&text[0]);
  }
  ArgList(const ArgList&) = delete;
  ArgList& operator=(const ArgList&) = delete;

  int argc() { return static_cast<int>(pointers_.size()); }
  char** argv() { return pointers_.data(); }

 private:
  std::vector<std::string> texts_;
  std::vector<char*> pointers_;
};

// Writes `content` to a file of that name in the test's temporary directory
// and returns its path.
inline std::string WriteTempFile(const std::string& name, const std::string& content) {
  const std::string path = ::testing::TempDir() + name;
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

}  // namespace vant_test

#endif  // VANT_TESTS_ARGLIST_H_
