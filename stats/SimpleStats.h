#ifndef VANT_STATS_SIMPLESTATS_H_
#define VANT_STATS_SIMPLESTATS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "support/CSV.h"

// An ordered table of up to 100 named values (32-bit integer, 64-bit
// integer, double, 16-bit integer or text), printed to standard output as a header line of names
// and a row of values. With `csv` set the row holds bare values separated by
// ", "; otherwise each value is preceded by "name=" and no header is
// printed. A selection (the `stats` option) restricts and reorders the
// columns; its token "-" is a group marker printed as " | ".
//
// The table only grows; names need not be unique, and lookups find the
// first, through an index of the names kept as they are pushed. Non-finite
// doubles print as -999.9.
class SimpleStats {
 public:
  static constexpr int32_t kCapacity = 100;

  struct StatEntry {
    std::string name;
    double value_f = 0.0;
    int32_t value_i = 0;
    int64_t value_l = 0;
    int16_t value_b = 0;
    std::string value_s;
    char type = 'i';
  };

  SimpleStats();
  virtual ~SimpleStats();

  // Pushes beyond the capacity are ignored.
  void Push(const char* name, int32_t value);
  void Push(const char* name, int64_t value);
  void Push(const char* name, double value);
  void Push(const char* name, int16_t value);
  void Push(const char* name, const char* value);

  int32_t IndexOf(const char* name) const;

  void Header(int32_t index) const;
  void Header() const;
  void Header(const CSV* selection) const;
  // The full header line, printed by the first call in the process only.
  void HeaderOnce() const;
  void Print(int32_t index) const;
  void Print() const;
  void Print(const CSV* selection) const;

  // One warning for each name of `selection` that is not in `names` (the
  // group marker "-" aside), with the nearest names; after 20 such lines
  // one more counts the rest. Such a name prints as an empty cell, as
  // before, so that the positions of the other columns do not move.
  static void WarnUnknownNames(const CSV& selection, const std::vector<std::string>& names);

  // Forgets that HeaderOnce has printed, for tests that run several reports
  // in one process.
  static void ResetHeaderOnce();

  int32_t count;
  int16_t csv;
  StatEntry entries[kCapacity];

 private:
  StatEntry* Append(const char* name, char type);
  // The first entry of a name, or -1: a sweep's run names every column, and
  // its report is most of a short run's work.
  int32_t FirstOf(const char* name, size_t length) const;
  // The slot of first_ that holds the name, or the empty one where it goes.
  uint32_t SlotOf(const char* name, size_t length) const;
  // Walks a selection, printing each found entry with `print_one`.
  void PrintSelection(const CSV* selection, void (SimpleStats::*print_one)(int32_t) const) const;
  void PrintAll(void (SimpleStats::*print_one)(int32_t) const) const;
  static bool header_done;
  // Open addressing on a hash of the name, at most half full: each slot
  // holds the index of the first entry of a name, or -1.
  static constexpr int32_t kSlots = 256;
  static_assert(kSlots >= 2 * kCapacity && (kSlots & (kSlots - 1)) == 0);
  int16_t first_[kSlots];
};

#endif  // VANT_STATS_SIMPLESTATS_H_
