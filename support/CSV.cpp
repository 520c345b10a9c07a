/*
 * Splits a text into owned tokens in two passes, one to count and one to copy, and offers the list
 * as numbers, as joined text or as a copy. The count field mirrors the size of the token list and
 * is set together with it.
 */
#include "support/CSV.h"

#include <cstring>

#include "support/Functions.h"

CSV::CSV() : count(0), source(nullptr) {}

CSV::CSV(const char* text, const char* separators) : CSV() { Init(text, separators); }

CSV::~CSV() {}

void CSV::Init(const char* text, const char* separators) {
  tokens.clear();
  count = 0;
  source = nullptr;
  if (text == nullptr) return;
  source = text;
  // A token ends at the first separator; the text's end closes the last.
  // The tokens are counted first, so that the list is allocated once.
  size_t tokens_in_text = 1;
  // Each separator found adds one token to the initial one: "a,,b" split at "," counts 3. Reading
  // p + 1 is within the text because *p is not its end.
  for (const char* p = text + std::strcspn(text, separators); *p != '\0';
       p += 1 + std::strcspn(p + 1, separators)) {
    ++tokens_in_text;
  }
  tokens.reserve(tokens_in_text);
  const char* start = text;
  for (;;) {
    const size_t length = std::strcspn(start, separators);
    tokens.emplace_back(start, length);
    // Tested before stepping on, so start never passes the terminator; a trailing separator still
    // yields a last, empty token.
    if (start[length] == '\0') break;
    start += length + 1;
  }
  count = static_cast<int32_t>(tokens.size());
}

int32_t CSV::IndexOf(const char* token) const {
  for (int32_t i = 0; i < count; ++i) {
    if (tokens[i] == token) return i;
  }
  return -1;
}

std::vector<int32_t> CSV::toInteger() const {
  std::vector<int32_t> values;
  for (const std::string& token : tokens) values.push_back(ParseLong(token.c_str()));
  return values;
}

std::vector<double> CSV::toDouble() const {
  std::vector<double> values;
  for (const std::string& token : tokens) values.push_back(ParseDouble(token.c_str()));
  return values;
}

std::string CSV::toString() const {
  std::string joined;
  for (int32_t i = 0; i < count; ++i) {
    if (i > 0) joined += ",";
    joined += tokens[i];
  }
  return joined;
}

void CSV::CloneInto(CSV* other) const {
  other->tokens = tokens;
  other->count = count;
}
