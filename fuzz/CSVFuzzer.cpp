// CSV::Init with arbitrary texts and separator sets. Input: one byte k
// (separator count, mod 8), k separator bytes, then the text.
//
// Checks: no token holds a separator, the tokens and the separators between
// them add up to the text, and the list's other operations agree with it.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "support/CSV.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t k = data[0] % 8;
  if (size < 1 + k) return 0;
  std::string separators;
  for (size_t i = 1; i <= k; ++i) {
    if (data[i] != 0) separators.push_back(static_cast<char>(data[i]));
  }
  const std::string text(reinterpret_cast<const char*>(data) + 1 + k, size - 1 - k);

  CSV list(text.c_str(), separators.c_str());
  vant_fuzz::Check(list.source == text.c_str());
  vant_fuzz::Check(list.count == static_cast<int32_t>(list.tokens.size()) && list.count >= 1);
  // The text ends at its first NUL, as every C text does.
  const size_t length = std::strlen(text.c_str());
  size_t total = static_cast<size_t>(list.count - 1);
  for (const std::string& token : list.tokens) {
    vant_fuzz::Check(token.find_first_of(separators) == std::string::npos);
    total += token.size();
  }
  vant_fuzz::Check(total == length);
  vant_fuzz::Check(list.IndexOf(list.tokens[0].c_str()) == 0);
  vant_fuzz::Check(list.toInteger().size() == list.tokens.size());
  vant_fuzz::Check(list.toDouble().size() == list.tokens.size());
  vant_fuzz::Check(list.toString().size() == total);

  CSV copy;
  list.CloneInto(&copy);
  vant_fuzz::Check(copy.count == list.count && copy.tokens == list.tokens);
  list.Init(nullptr, separators.c_str());
  vant_fuzz::Check(list.count == 0 && list.tokens.empty() && list.source == nullptr);
  return 0;
}
