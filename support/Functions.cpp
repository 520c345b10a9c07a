/*
 * Turns option texts into numbers, writes integers as bits, tests doubles for NaN and infinity,
 * and suggests known names for a mistyped one. Each ParseLong form and ParseShort ends in
 * ReadLong, which scans and caps in 64 bits before the result is narrowed. NearestNames ranks
 * candidates by NameDistance. No state is kept between calls.
 */
#include "support/Functions.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>

bool IsNumber(double x) { return !std::isnan(x); }

bool IsFinite(double x) { return x >= -DBL_MAX && x <= DBL_MAX; }

bool IsFiniteNumber(double x) { return IsNumber(x) && IsFinite(x); }

int32_t Binary2Int(const char* text) {
  if (*text == '\0') return 0;
  // Unsigned, so that long texts wrap instead of overflowing: only the last 32 digits count. "101"
  // goes 1, 2, 5.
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
int64_t ReadLong(const char* text, bool* saturated, const char** end) {
  const char* p = text;
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = (*p++ == '-');
  int64_t magnitude = 0;
  // The negative side reaches one further, 2147483648; INT32_MIN is widened first because its
  // negation does not fit 32 bits.
  const int64_t limit = negative ? -static_cast<int64_t>(INT32_MIN) : INT32_MAX;
  *saturated = false;
  const char* const digits = p;
  for (; *p >= '0' && *p <= '9'; ++p) {
    magnitude = magnitude * 10 + (*p - '0');
    if (magnitude > limit) {
      // Capping at each digit keeps the 64-bit product from overflowing, while the loop still
      // consumes the remaining digits, so `end` lands after the whole number.
      magnitude = limit;
      *saturated = true;
    }
  }
  *end = p == digits ? text : p;
  return negative ? -magnitude : magnitude;
}

}  // namespace

int32_t ParseLong(const char* text) {
  bool saturated;
  const char* end;
  return static_cast<int32_t>(ReadLong(text, &saturated, &end));
}

int32_t ParseLong(const char* text, bool* saturated) {
  const char* end;
  return static_cast<int32_t>(ReadLong(text, saturated, &end));
}

int32_t ParseLong(const char* text, bool* saturated, const char** end) {
  return static_cast<int32_t>(ReadLong(text, saturated, end));
}

int16_t ParseShort(const char* text) {
  // 40000 becomes -25536; 99999999999 first saturates to 0x7fffffff, whose low 16 bits give -1.
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(ParseLong(text))));
}

double ParseDouble(const char* text) { return std::strtod(text, nullptr); }

double ParseDouble(const char* text, const char** end) {
  char* stop = nullptr;
  const double value = std::strtod(text, &stop);
  *end = stop;
  return value;
}

size_t NameDistance(const std::string& typed, const std::string& name) {
  const std::string a = typed.substr(0, kMaxComparedName);
  const std::string& b = name;
  auto same = [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  };
  // Three rows of the distance table are enough: row i needs row i-1, and row i-2 for a swap.
  std::vector<size_t> before(b.size() + 1), previous(b.size() + 1), current(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) previous[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    current[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t cost = same(a[i - 1], b[j - 1]) ? 0 : 1;
      current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + cost});
      // Two neighbouring letters exchanged count as one edit, so "stgae" is 1 from "stage", not 2.
      if (i > 1 && j > 1 && same(a[i - 1], b[j - 2]) && same(a[i - 2], b[j - 1])) {
        current[j] = std::min(current[j], before[j - 2] + 1);
      }
    }
    // Rotates the rows: `before` takes row i-1, `previous` row i, and `current` the oldest, which
    // the next pass overwrites.
    before.swap(previous);
    previous.swap(current);
  }
  return previous[b.size()];
}

std::string QuotedStart(const std::string& text) {
  return text.size() <= kMaxQuoted ? text : text.substr(0, kMaxQuoted) + "...";
}

std::string NearestNames(const std::string& typed, const std::vector<std::string>& names) {
  // Every name at the smallest distance, at most three, in their order.
  size_t best = SIZE_MAX;
  std::vector<const std::string*> nearest;
  for (const std::string& name : names) {
    const size_t distance = NameDistance(typed, name);
    if (distance < best) {
      best = distance;
      // A strictly closer name discards the farther ones; ties are added below.
      nearest.clear();
    }
    if (distance == best && nearest.size() < 3) nearest.push_back(&name);
  }
  if (nearest.empty()) return "";
  std::string suggestion = " (did you mean ";
  for (size_t k = 0; k < nearest.size(); ++k) {
    // Three names are joined as 'a', 'b' or 'c', two as 'a' or 'b'.
    if (k > 0) suggestion += k + 1 == nearest.size() ? " or " : ", ";
    suggestion += "'" + *nearest[k] + "'";
  }
  return suggestion + "?)";
}
