#ifndef VANT_SUPPORT_FUNCTIONS_H_
#define VANT_SUPPORT_FUNCTIONS_H_

#include <cstdint>
#include <string>
#include <vector>

// Numeric and text helpers shared by the registry, the topology parser and
// the statistics table.

// True unless x is NaN.
bool IsNumber(double x);
// True when x lies within the finite doubles (NaN and both infinities fail).
bool IsFinite(double x);
// Same answers as IsFinite; the statistics table uses it to spot values it
// prints as "-999.9".
bool IsFiniteNumber(double x);
// `text` read as binary digits, most significant first. Other characters are
// not rejected: each contributes its code minus '0'. An empty text gives 0.
int32_t Binary2Int(const char* text);
// True when every character is a decimal digit; an empty text gives true.
bool IsDigits(const char* text);
// The lowest `width` bits of `value` as '1'/'0', most significant first.
// REQUIRES: 0 <= width <= 32
std::string Int2Binary(int32_t value, int32_t width);

// Conversions of option values, as the C library's atol, atoi and atof do on
// a platform whose long is 32 bits: leading blanks, an optional sign, then
// digits up to the first other character; no number gives 0. Values beyond
// the 32-bit range saturate, as strtol does; ParseShort then keeps the low
// 16 bits, as storing an int into a short does.
int32_t ParseLong(const char* text);
// The same, telling in `saturated` whether the number read does not fit the
// 32-bit range, so that the value returned is not the one written.
int32_t ParseLong(const char* text, bool* saturated);
// The same, also setting `end` to the first character not read: `text`
// itself when no digit was read, so that a caller can tell what of a value
// was taken.
int32_t ParseLong(const char* text, bool* saturated, const char** end);
int16_t ParseShort(const char* text);
double ParseDouble(const char* text);
double ParseDouble(const char* text, const char** end);

// Edit distance with transpositions (optimal string alignment) between two
// names, letters compared without case, so that CW_MIN is next to cw_min and
// stgae_max to stage_max. Only the first kMaxComparedName characters of
// `typed` count: no name is longer, and a long text would only cost time.
size_t NameDistance(const std::string& typed, const std::string& name);
constexpr size_t kMaxComparedName = 40;
// What a warning quotes of a typed text: the text, or its first
// kMaxQuoted characters and "..." (a whole topology may follow a misspelt
// name).
std::string QuotedStart(const std::string& text);
constexpr size_t kMaxQuoted = 80;
// " (did you mean 'a', 'b' or 'c'?)": the names of `names` (at most three,
// in their order) nearest to `typed`, or an empty text when there are none.
std::string NearestNames(const std::string& typed, const std::vector<std::string>& names);

#endif  // VANT_SUPPORT_FUNCTIONS_H_
