#ifndef VANT_SUPPORT_FUNCTIONS_H_
#define VANT_SUPPORT_FUNCTIONS_H_

#include <cstdint>
#include <string>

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
int16_t ParseShort(const char* text);
double ParseDouble(const char* text);

#endif  // VANT_SUPPORT_FUNCTIONS_H_
