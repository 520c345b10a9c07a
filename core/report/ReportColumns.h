#ifndef VANT_CORE_REPORT_REPORTCOLUMNS_H_
#define VANT_CORE_REPORT_REPORTCOLUMNS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "core/medium/VantNetwork.h"

// The columns of the network's row of the report: one table, in the order
// they are printed, with each column's name, unit, meaning and how its
// value is read from the finished run. The default row comes first; the
// columns after it are printed only when the `stats` selection names them,
// so that the default row never changes. The report pushes its row from
// this table, the unknown-name check of `stats` reads its names, and
// `list=columns` prints it (the sweep package reads that listing, and the
// README's column tables are checked against it). The readers only read
// the network and the parameter set.

// What the columns are read from: the network, and the sums over its
// stations and the counts as doubles, gathered once per report.
struct RowInputs {
  explicit RowInputs(const VantNetwork& network);
  // A sum over the stations per station, the remainder dropped (0 without
  // stations).
  int32_t PerNode(int64_t sum) const;

  const VantNetwork& net;
  int32_t nn = 0;
  // The stations' successes and collisions, and their frames dropped.
  int64_t sum_s = 0, sum_c = 0, drops = 0;
  // Received frames, attempts and collisions, slots, seconds, collision
  // slots and busy slots elapsed, the data rate.
  double F = 0, A = 0, K = 0, n = 0, t = 0, Q = 0, U = 0, B = 0;
  // The stations' successes, collisions, transmitting and backoff slots.
  double s = 0, c = 0, x = 0, w = 0;
  // The stations, the sum and the sum of squares of their delivered frames
  // (Jain's index).
  double stations = 0, frames_sum = 0, frames_squares = 0;
  // The sum and the sum of squares of their airtime (AirtimeSlots).
  double airtime_sum = 0, airtime_squares = 0;
  // Throughput: normalised, of the payload alone, in slots, in time.
  double Smac = 0, Sapp = 0, Sslots = 0, Sfrac = 0;
};

// The slots a station's frames held the medium: its transmitting slots and,
// under RTS/CTS, the rest of each successful exchange.
double AirtimeSlots(const VantNode& node);

// Whether some station's frame differs from the run's (its rate, payload,
// header or data slots, as classes give it): the throughputs are then
// summed over the stations' own frames.
bool FramesDiffer(const VantNetwork& network);

// One column's value, as the report's table pushes it: a 32-bit ('i') or
// 64-bit ('l') integer, or a double ('f').
struct ColumnValue {
  char type;
  int32_t i;
  int64_t l;
  double f;
};

struct ReportColumn {
  const char* name;
  // The unit of the printed value: "probability" for a value in 0..1, a
  // counted thing (stations, frames, slots, ...) for a count, empty for a
  // number without unit.
  const char* unit;
  const char* meaning;
  // Printed only when `stats` names it.
  bool named_only;
  // The log of times it reads, which the network keeps only when asked to
  // (ServiceLog::Enable): none, the stations' MAC service times
  // (VantNetwork::service_log) or the sojourns of the frames of traffic
  // below saturation (Traffic::sojourns).
  enum class Log : uint8_t { kNone, kServiceTimes, kSojourns };
  Log log;
  ColumnValue (*read)(const RowInputs& inputs);
};

extern const ReportColumn kReportColumns[];
extern const int32_t kReportColumnCount;

// Every column name, in the table's order.
const std::vector<std::string>& ReportColumnNames();

// One line per column, fields separated by a TAB: name, unit, `default` (in
// the default row) or `named` (only by `stats`), meaning.
void PrintReportColumns();

#endif  // VANT_CORE_REPORT_REPORTCOLUMNS_H_
