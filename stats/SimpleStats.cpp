/*
 * Collects named values of five types in push order and writes them to standard output as a line
 * of names and a row of values. Each push runs through one append step, which stores the name and
 * a type tag and enters the name in a hash index; printing reads the tag to pick the value field.
 * Header and row share the same two walks, over the whole table or a selection, so their columns
 * line up.
 */
#include "stats/SimpleStats.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "support/Failure.h"
#include "support/Functions.h"

bool SimpleStats::header_done = false;

// An empty slot is -1 because 0 is a valid entry index; SlotOf stops probing at the first negative
// slot.
SimpleStats::SimpleStats() : count(0), csv(1) {
  std::fill(std::begin(first_), std::end(first_), -1);
}

SimpleStats::~SimpleStats() {}

namespace {

// The token "-" of a selection, which groups columns.
bool IsGroupMarker(const std::string& token) { return token.size() == 1 && token[0] == '-'; }

// FNV-1a, 32 bits.
uint32_t NameHash(const char* name, size_t length) {
  uint32_t hash = 2166136261u;
  for (size_t i = 0; i < length; ++i) {
    // The cast keeps bytes above 127 from being sign-extended where char is signed, which would
    // change the hash's upper bits.
    hash ^= static_cast<unsigned char>(name[i]);
    hash *= 16777619u;
  }
  return hash;
}

// Writes a number as printf writes it with %g (double) or %d: to_chars is
// defined to give printf's text for the same precision, at a fraction of
// its cost, and a sweep's run prints some 70 numbers.
template <typename Number, typename... Format>
void PutNumber(Number value, Format... format) {
  // The longest text here, a 64-bit integer of 20 characters, fits easily. to_chars writes no
  // terminator, so the length comes from end.ptr.
  char text[64];
  const std::to_chars_result end = std::to_chars(text, text + sizeof text, value, format...);
  std::fwrite(text, 1, static_cast<size_t>(end.ptr - text), stdout);
}

}  // namespace

uint32_t SimpleStats::SlotOf(const char* name, size_t length) const {
  // The mask acts as a modulo since kSlots is a power of two: a probe past slot 255 wraps to 0.
  // The loop ends because at most 100 of the 256 slots are filled, so a free one is met.
  uint32_t slot = NameHash(name, length) & (kSlots - 1);
  for (; first_[slot] >= 0; slot = (slot + 1) & (kSlots - 1)) {
    const std::string& entry = entries[first_[slot]].name;
    if (entry.size() == length && entry.compare(0, length, name, length) == 0) break;
  }
  return slot;
}

SimpleStats::StatEntry* SimpleStats::Append(const char* name, char type) {
  if (count >= kCapacity) return nullptr;
  const size_t length = std::strlen(name);
  const uint32_t slot = SlotOf(name, length);
  // Only the first push of a name claims its slot. If a name is pushed as entry 0 and again as
  // entry 5, lookups keep returning 0, while PrintAll shows both.
  if (first_[slot] < 0) first_[slot] = static_cast<int16_t>(count);
  StatEntry* entry = &entries[count++];
  entry->name.assign(name, length);
  entry->type = type;
  return entry;
}

int32_t SimpleStats::FirstOf(const char* name, size_t length) const {
  return first_[SlotOf(name, length)];
}

void SimpleStats::Push(const char* name, int32_t value) {
  if (StatEntry* e = Append(name, 'i')) e->value_i = value;
}

void SimpleStats::Push(const char* name, int64_t value) {
  if (StatEntry* e = Append(name, 'l')) e->value_l = value;
}

void SimpleStats::Push(const char* name, double value) {
  if (StatEntry* e = Append(name, 'f')) e->value_f = value;
}

void SimpleStats::Push(const char* name, int16_t value) {
  if (StatEntry* e = Append(name, 'b')) e->value_b = value;
}

void SimpleStats::Push(const char* name, const char* value) {
  if (StatEntry* e = Append(name, 's')) e->value_s = value;
}

int32_t SimpleStats::IndexOf(const char* name) const { return FirstOf(name, std::strlen(name)); }

// Plain texts go out with fputs: the report is most of a short run's work.
void SimpleStats::Header(int32_t index) const { std::fputs(entries[index].name.c_str(), stdout); }

void SimpleStats::Print(int32_t index) const {
  const StatEntry& e = entries[index];
  if (csv == 0) {
    std::fputs(e.name.c_str(), stdout);
    std::putchar('=');
  }
  switch (e.type) {
    case 'b':
      PutNumber(e.value_b);
      break;
    case 'i':
      PutNumber(e.value_i);
      break;
    case 'l':
      PutNumber(e.value_l);
      break;
    case 'f':
      // %g: six significant digits.
      PutNumber(IsFiniteNumber(e.value_f) ? e.value_f : -999.9, std::chars_format::general, 6);
      break;
    default:
      std::printf("\"%s\"", e.value_s.c_str());
      break;
  }
}

void SimpleStats::PrintAll(void (SimpleStats::*print_one)(int32_t) const) const {
  for (int32_t i = 0; i < count; ++i) {
    if (i > 0) std::fputs(", ", stdout);
    (this->*print_one)(i);
  }
  std::putchar('\n');
}

void SimpleStats::PrintSelection(const CSV* selection,
                                 void (SimpleStats::*print_one)(int32_t) const) const {
  if (selection == nullptr || selection->count == 0) {
    PrintAll(print_one);
    return;
  }
  for (int32_t p = 0; p < selection->count; ++p) {
    const std::string& token = selection->tokens[p];
    if (IsGroupMarker(token)) {
      std::fputs(" | ", stdout);
      continue;
    }
    const int32_t index = FirstOf(token.data(), token.size());
    if (index < 0) continue;
    (this->*print_one)(index);
    // No comma goes before a group marker, which brings its own blanks: the tokens a, -, b print
    // as "a | b", and a, b as "a, b".
    if (p + 1 < selection->count && !IsGroupMarker(selection->tokens[p + 1]))
      std::fputs(", ", stdout);
  }
  std::putchar('\n');
}

void SimpleStats::Header() const {
  if (csv == 0) return;
  PrintAll(&SimpleStats::Header);
}

void SimpleStats::Header(const CSV* selection) const {
  if (csv == 0) return;
  PrintSelection(selection, &SimpleStats::Header);
}

void SimpleStats::HeaderOnce() const {
  if (!header_done && csv != 0) Header();
  // Set even when csv is 0 and nothing was printed, so the first call on any table settles it for
  // the whole process.
  header_done = true;
}

void SimpleStats::Print() const { PrintAll(&SimpleStats::Print); }

void SimpleStats::Print(const CSV* selection) const {
  PrintSelection(selection, &SimpleStats::Print);
}

void SimpleStats::ResetHeaderOnce() { header_done = false; }

void SimpleStats::WarnUnknownNames(const CSV& selection, const std::vector<std::string>& names) {
  int32_t warned = 0;
  size_t next = 0;
  for (const std::string& token : selection.tokens) {
    if (IsGroupMarker(token)) continue;
    // A selection usually names columns in the report's order: the name
    // after the last one found is tried first.
    if (next < names.size() && names[next] == token) {
      ++next;
      continue;
    }
    const auto found = std::find(names.begin(), names.end(), token);
    if (found != names.end()) {
      // With the names a, b, c and the selection b, c, the search finds b at 1 and sets next to 2,
      // so c matches without a search.
      next = static_cast<size_t>(found - names.begin()) + 1;
      continue;
    }
    // The count runs on past the limit for the closing line: 23 unknown names give 20 warnings,
    // then one for 3 more.
    if (++warned > kMaxWarningLines) continue;
    const std::string quoted = QuotedStart(token);
    Warn(
        "option 'stats' names '%s', which is no column of the report; its column stays "
        "empty%s",
        quoted.c_str(), token.empty() ? "" : NearestNames(token, names).c_str());
  }
  if (warned > kMaxWarningLines) {
    Warn("option 'stats' names %ld more columns that do not exist",
         static_cast<long>(warned - kMaxWarningLines));
  }
}
