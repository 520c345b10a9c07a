#include "support/Functions.h"

#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdlib>

bool IsNumber(double x) { return !std::isnan(x); }

bool IsFinite(double x) { return x >= -DBL_MAX && x <= DBL_MAX; }

bool IsFiniteNumber(double x) { return IsNumber(x) && IsFinite(x); }

int32_t Binary2Int(const char* text) {
  if (*text == '\0') return 0;
  uint32_t value = static_cast<uint32_t>(*text - '0');
  for (const char* p = text + 1; *p != '\0'; ++p) {
    value = value * 2u + static_cast<uint32_t>(*p - '0');
  }
  return static_cast<int32_t>(value);
}

bool IsDigits(const char* text) {
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return false;
  }
  return true;
}

std::string Int2Binary(int32_t value, int32_t width) {
  std::string bits;
  const uint32_t v = static_cast<uint32_t>(value);
  for (int32_t bit = width - 1; bit >= 0; --bit) bits.push_back(((v >> bit) & 1u) ? '1' : '0');
  return bits;
}

namespace {

// Leading blanks, sign and digits as atol reads them, saturated to the
// 32-bit range; `saturated` tells whether the cap was needed.
int64_t ReadLong(const char* text, bool* saturated) {
  const char* p = text;
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = (*p++ == '-');
  int64_t magnitude = 0;
  const int64_t limit = negative ? -static_cast<int64_t>(INT32_MIN) : INT32_MAX;
  *saturated = false;
  for (; *p >= '0' && *p <= '9'; ++p) {
    magnitude = magnitude * 10 + (*p - '0');
    if (magnitude > limit) {
      magnitude = limit;
      *saturated = true;
    }
  }
  return negative ? -magnitude : magnitude;
}

}  // namespace

int32_t ParseLong(const char* text) {
  bool saturated;
  return static_cast<int32_t>(ReadLong(text, &saturated));
}

int32_t ParseLong(const char* text, bool* saturated) {
  return static_cast<int32_t>(ReadLong(text, saturated));
}

int16_t ParseShort(const char* text) {
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(ParseLong(text))));
}

double ParseDouble(const char* text) { return std::strtod(text, nullptr); }
