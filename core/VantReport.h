#ifndef VANT_CORE_VANTREPORT_H_
#define VANT_CORE_VANTREPORT_H_

#include <string>
#include <vector>

#include "core/VantNetwork.h"

// The result report of a finished run, on standard output: the station
// rows (`pdf_nodes`, `shownode`), the idle-run distribution (`pdf_idle`)
// and the network's row of named columns, pushed into the network's
// `stats_table` and printed through the `stats` selection in CSV or
// name=value form; then the "sim" timing line at `debug` 2 and above.
// Columns beyond the default row (drops, fairness, the service-time
// measures) are pushed only when a `stats` selection is given, so the
// default row never changes.
// It reads the network's counters and stations and changes nothing else
// of them. Reached through VantNetwork::Statistics.
class VantReport {
 public:
  explicit VantReport(VantNetwork& network);
  virtual ~VantReport();

  void Print();

  // Whether the options ask for a measure of the stations' service times,
  // which the network then logs while it runs.
  static bool NeedsServiceTimes();

  // Every column of the network's row, in the order it is printed: the
  // default row, then the measures printed only when `stats` names them.
  static const std::vector<std::string>& ColumnNames();
  // One warning for each name of the `stats` selection that is no column
  // (the group marker "-" aside), with the nearest column names. Such a
  // name still prints as today (an empty cell), so that the positions of
  // the other columns do not move.
  static void CheckSelection();

 private:
  void PrintStationRows() const;
  void PrintIdleRuns() const;
  // The distribution of the delivered frames' service times (`pdf_delay`):
  // one row per slot count up to kDelayRows, then one per bin of kDelayRows
  // slots, labelled with its first slot count, up to the longest time seen.
  void PrintServiceTimes() const;
  static constexpr int64_t kDelayRows = 1024;
  void PushNetworkColumns();
  // The measures printed only when the `stats` selection names them.
  void PushSelectedColumns();

  VantNetwork& net_;
};

#endif  // VANT_CORE_VANTREPORT_H_
