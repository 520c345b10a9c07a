#ifndef VANT_CORE_VANTREPORT_H_
#define VANT_CORE_VANTREPORT_H_

#include "core/VantNetwork.h"

// The result report of a finished run, on standard output: the station
// rows (`pdf_nodes`, `shownode`), the idle-run distribution (`pdf_idle`)
// and the network's row of named columns, pushed into the network's
// `stats_table` and printed through the `stats` selection in CSV or
// name=value form; then the "sim" timing line at `debug` 2 and above.
// It reads the network's counters and stations and changes nothing else
// of them. Reached through VantNetwork::Statistics.
class VantReport {
 public:
  explicit VantReport(VantNetwork& network);
  virtual ~VantReport();

  void Print();

 private:
  void PrintStationRows() const;
  void PrintIdleRuns() const;
  void PushNetworkColumns();

  VantNetwork& net_;
};

#endif  // VANT_CORE_VANTREPORT_H_
