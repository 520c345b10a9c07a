#ifndef VANT_STATS_SIMPLESTATS_H_
#define VANT_STATS_SIMPLESTATS_H_

#include <cstdint>
#include <string>

#include "support/CSV.h"

// An ordered table of up to 100 named values (32-bit integer, 64-bit
// integer, double, 16-bit integer or text), printed to standard output as a header line of names
// and a row of values. With `csv` set the row holds bare values separated by
// ", "; otherwise each value is preceded by "name=" and no header is
// printed. A selection (the `stats` option) restricts and reorders the
// columns; its token "-" is a group marker printed as " | ".
//
// The table only grows; names need not be unique, and lookups find the
// first. Non-finite doubles print as -999.9.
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

  // Forgets that HeaderOnce has printed, for tests that run several reports
  // in one process.
  static void ResetHeaderOnce();

  int32_t count;
  int16_t csv;
  StatEntry entries[kCapacity];

 private:
  StatEntry* Append(const char* name, char type);
  // Walks a selection, printing each found entry with `print_one`.
  void PrintSelection(const CSV* selection, void (SimpleStats::*print_one)(int32_t) const) const;
  void PrintAll(void (SimpleStats::*print_one)(int32_t) const) const;
  static bool header_done;
};

#endif  // VANT_STATS_SIMPLESTATS_H_
