#ifndef VANT_CORE_REPORT_VANTREPORT_H_
#define VANT_CORE_REPORT_VANTREPORT_H_

#include <string>
#include <vector>

#include "core/medium/VantNetwork.h"
#include "stats/SimpleStats.h"
#include "stats/Stopwatch.h"

// The result report of a finished run, on standard output: the station
// rows (`pdf_nodes`, `shownode`), the idle-run distribution (`pdf_idle`)
// and the network's row of named columns, pushed into the report's own
// statistics table and printed through the `stats` selection in CSV or
// name=value form; then the loop's stopwatch as the "sim" timing line at
// `debug` 2 and above.
// The row's columns, and how each is read, stand in one table
// (core/report/ReportColumns.h); those beyond the default row (drops, fairness,
// the service-time and traffic measures) are pushed only when a `stats`
// selection is given, so the default row never changes.
// It reads the network's counters and stations and changes nothing of
// them; the network knows no report. The driver prints it after the run.
class VantReport {
 public:
  // Both outlive the report.
  VantReport(const VantNetwork& network, const Stopwatch& loop_watch);
  virtual ~VantReport();

  void Print();

  // Whether the options ask for a measure of the stations' service times,
  // which the network must then log while it runs (ServiceLog::Enable,
  // before the run).
  static bool NeedsServiceTimes();
  // Likewise for the sojourns of the frames of traffic below saturation
  // (Traffic::KeepSojourns).
  static bool NeedsSojourns();
  // The stations whose own service times the log must sum (all of them for
  // the rows per class, else none).
  static int32_t TrackedStations(const VantNetwork& network);

  // One warning for each name of the `stats` selection that is no column
  // (the group marker "-" aside), with the nearest column names. Such a
  // name still prints as today (an empty cell), so that the positions of
  // the other columns do not move.
  static void CheckSelection();

 private:
  void PrintStationRows() const;
  void PrintIdleRuns() const;
  // One row per class with stations (`pdf_classes`), class 0 (the stations
  // no item of `classes` names) first: its stations, their throughput (T, and S over
  // the run's rate), frames, mean service time (s), drops, the share of
  // their attempts that collide and their share of the stations' airtime
  // (AirtimeSlots).
  void PrintClassRows() const;
  // The distribution of the delivered frames' service times (`pdf_delay`):
  // one row per slot count up to kDelayRows, then one per bin of kDelayRows
  // slots, labelled with its first slot count, up to the longest time seen.
  // The same for the sojourns (`pdf_sojourn`), from their own log.
  void PrintServiceTimes(const ServiceLog& log, const char* header) const;
  // The traffic columns of a station row, when any station has a load.
  static void PushStationTraffic(const VantNode& node, SimpleStats* table);
  static constexpr int64_t kDelayRows = 1024;
  // The network's row, from the column table (core/report/ReportColumns.h).
  void PushNetworkColumns();

  const VantNetwork& net_;
  const Stopwatch& loop_watch_;
  SimpleStats table_;
};

#endif  // VANT_CORE_REPORT_VANTREPORT_H_
