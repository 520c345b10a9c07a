#include "params/TypedValues.h"

#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "params/OptionTable.h"
#include "support/Failure.h"
#include "support/Functions.h"

namespace {

// The shortest "%.Ng" text that reads back to the same double.
std::string ExactText(double value) {
  char text[40];
  for (int digits = 15; digits <= 17; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    if (std::strtod(text, nullptr) == value || std::isnan(value)) break;
  }
  return text;
}

// What the registry made of the text typed for `row` (its deciding entry
// `typed`), when that is not what was typed, as the rest of the warning
// "option 'NAME' ..."; an empty text when the value is taken as typed.
std::string NotAsTyped(const VantParams& params, const OptionRow& row,
                       const SimParams::OptionEntry& typed) {
  const std::string text = "'" + QuotedStart(typed.text) + "'";
  if (row.no_effect) return "has no effect, got " + text + "; it is ignored";
  double number = 0;
  std::string value;
  switch (row.type) {
    case 'i':
      number = params.*row.i;
      value = std::to_string(params.*row.i);
      break;
    case 'f':
      number = params.*row.f;
      value = ExactText(params.*row.f);
      break;
    case 'b':
      number = params.*row.b;
      value = std::to_string(params.*row.b);
      break;
    default:
      return "";  // texts and lists are kept as typed
  }
  std::string said;
  if (typed.rest == typed.text) {
    said = "took " + value + " from " + text + " (it holds no number)";
  } else if (*typed.rest != '\0') {
    said = "took " + value + " from " + text + " (the rest, '" + QuotedStart(typed.rest) +
           "', is ignored)";
  } else if (typed.saturated) {
    said = "took " + value + " from " + text + " (the number lies beyond the 32-bit range)";
  } else if (typed.narrowed) {
    said = "took " + value + " from " + text + " (only the low 16 bits of the number are kept)";
  }
  // Only integer options (types i and b) have choices or a rounding; a
  // float's value may lie beyond every integer, so it is never converted.
  if (row.type == 'f') return said;
  const int32_t whole = static_cast<int32_t>(number);
  if (row.choices.accepts != nullptr && !row.choices.accepts(whole)) {
    said += said.empty() ? "takes " + std::string(row.choices.set) + ", got " + text + "; "
                         : "; " + value + " is not " + row.choices.set + ": ";
    said += row.choices.effect;
  }
  if (row.rounding.round != nullptr && row.rounding.round(whole) != whole) {
    if (said.empty()) said = "is not " + std::string(row.rounding.what) + ", got " + text;
    said += "; the run uses " + std::to_string(row.rounding.round(whole)) + " " + row.rounding.unit;
  }
  return said;
}

// A switch's or choice's value as the model reads it: `basic=2` runs as 1.
int32_t AsRead(const OptionRow& row, int32_t value) {
  if (row.choices.accepts == nullptr || row.choices.accepts(value)) return value;
  return row.choices.as;
}

}  // namespace

void VantParams::CheckOptions() const {
  // Every warning from here on is an error with `strict`.
  SetWarningsFatal(strict != 0);
  WarnUnknownArguments();
  // The table's rows are the registry's entries, one for one.
  assert(option_count == kOptionCount);
  int32_t warned = 0;
  for (int32_t k = 0; k < kOptionCount && k < option_count; ++k) {
    const OptionRow& row = kOptions[k];
    if (row.synonym) continue;  // its field's first row speaks for it
    // Before Initialize every field still holds what its deciding entry
    // typed, so the checks read the value the registry parsed.
    const OptionEntry* typed = DecidingEntry(k);
    if (typed == nullptr) continue;  // defaults are valid and taken as they stand
    const bool ignored = row.check.ignored != nullptr && row.check.ignored(*this);
    if (row.check.accepts != nullptr && !ignored) {
      double number = 0;
      switch (row.type) {
        case 'i':
          number = this->*row.i;
          break;
        case 'f':
          number = this->*row.f;
          break;
        case 'b':
          number = this->*row.b;
          break;
        default:
          break;
      }
      if (!row.check.accepts(Typed{number, typed->text, typed->saturated})) {
        Fail(2, "Error: option '%s' must %s, got '%s'\n", typed->name.c_str(), row.check.range,
             typed->text);
      }
    }
    // What another option replaces runs as nothing at all: no warning.
    const auto replaced = row.replaced != nullptr ? row.replaced : row.check.ignored;
    if (replaced != nullptr && replaced(*this)) continue;
    const std::string said = NotAsTyped(*this, row, *typed);
    if (said.empty()) continue;
    if (++warned <= kMaxNameWarnings) Warn("option '%s' %s", typed->name.c_str(), said.c_str());
  }
  if (warned > kMaxNameWarnings) {
    Warn("%ld more options are not taken as typed", static_cast<long>(warned - kMaxNameWarnings));
  }
}

void VantParams::PrintValues() const {
  for (int32_t k = 0; k < kOptionCount; ++k) {
    const OptionRow& row = kOptions[k];
    if (row.synonym) continue;
    std::printf("%s=", row.name);
    switch (row.type) {
      case 'i':
        std::printf("%ld\n", static_cast<long>(AsRead(row, this->*row.i)));
        break;
      case 'f':
        std::printf("%.17g\n", this->*row.f);
        break;
      case 'b':
        std::printf("%ld\n", static_cast<long>(AsRead(row, this->*row.b)));
        break;
      case 's': {
        const char* text = this->*row.s;
        std::printf("%s\n", text != nullptr ? text : "");
        break;
      }
      default: {
        const char* text = (this->*row.c).source;
        std::printf("%s\n", text != nullptr ? text : "");
        break;
      }
    }
  }
}
