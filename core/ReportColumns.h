#ifndef VANT_CORE_REPORTCOLUMNS_H_
#define VANT_CORE_REPORTCOLUMNS_H_

#include <cstdint>
#include <string>
#include <vector>

// The columns of the network's row of the report: one table, in the order
// they are printed, with each column's name, unit and meaning. The default
// row comes first; the columns after it are printed only when the `stats`
// selection names them, so that the default row never changes. The report
// pushes its row from this table, the unknown-name check of `stats` reads
// its names, and `list=columns` prints it (the sweep package reads that
// listing and the README's column tables are checked against it).
struct ReportColumn {
  const char* name;
  // The unit of the printed value: "probability" for a value in 0..1, a
  // counted thing (stations, frames, slots, ...) for a count, empty for a
  // number without unit.
  const char* unit;
  const char* meaning;
  // Printed only when `stats` names it.
  bool named_only;
};

extern const ReportColumn kReportColumns[];
extern const int32_t kReportColumnCount;

// Every column name, in the table's order.
const std::vector<std::string>& ReportColumnNames();

// One line per column, fields separated by a TAB: name, unit, `default` (in
// the default row) or `named` (only by `stats`), meaning.
void PrintReportColumns();

#endif  // VANT_CORE_REPORTCOLUMNS_H_
