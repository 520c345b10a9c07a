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
  std::string current;
  for (const char* p = text; *p != '\0'; ++p) {
    if (std::strchr(separators, *p) != nullptr) {
      tokens.push_back(current);
      current.clear();
    } else {
      current.push_back(*p);
    }
  }
  tokens.push_back(current);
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
