/*
 * Turns the counters of a finished run into text on standard output. Print drives it: station rows
 * come first, the network's columns are then read into table_, the distributions and class rows
 * are written as they are computed, and the network's row goes out last. What is printed depends
 * on the global params, while the figures come from the network held by reference. The static
 * Needs methods and TrackedStations belong before the run, because they tell which times must be
 * logged while it is still going.
 */
#include "core/report/VantReport.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/medium/Globals.h"
#include "core/report/ReportColumns.h"

VantReport::VantReport(const VantNetwork& network, const Stopwatch& loop_watch)
    : net_(network), loop_watch_(loop_watch) {}

VantReport::~VantReport() {}

namespace {

// "%g", but NaN always as "nan" (the C library may print "-nan").
void PrintG(double value) {
  if (std::isnan(value)) {
    std::printf("nan");
  } else {
    std::printf("%g", value);
  }
}

}  // namespace

void VantReport::PrintStationRows() const {
  const double n = net_.clock.measured_steps();
  const double t = net_.clock.measured_time();
  int32_t first = 0;
  int32_t last = params.nn - 1;
  // A chosen station shrinks the loop to one pass. The number indexes the stations directly, so it
  // must be below their count.
  if (params.shownode >= 0) first = last = params.shownode;
  const bool classes = params.classes != nullptr && *params.classes != '\0';
  for (int32_t k = first; k <= last; ++k) {
    const VantNode& node = net_.nodes[k];
    // The station's own frame and window, which its rules read.
    const StationConfig& config = node.config();
    // Copied to double so that the ratios below are floating-point: a station that never attempted
    // gives 0/0, a NaN, instead of an integer division by zero.
    const double s = node.successes;
    const double c = node.collisions;
    const double w = node.slots_backoff;
    const double x = node.slots_tx;
    SimpleStats table;
    table.Push("id", node.id);
    if (classes) table.Push("class", net_.configs().ClassOf(k));
    table.Push("L", config.L);
    table.Push("W", config.cw_min);
    // Shares of the station's attempts: 30 successes and 10 collisions give Ps 0.75 and Pc 0.25.
    table.Push("Ps", s / (s + c));
    table.Push("Pc", 1 - s / (s + c));
    table.Push("Pb", x / (x + w));
    table.Push("Pi", w / (w + x));
    const StationFrame& frame = net_.configs().FrameOf(k);
    table.Push("T", s * frame.data_bits / t);
    // Relative to the rate of the station's own frame, unlike the class rows, which divide by the
    // run's rate.
    table.Push("S", s * frame.data_bits / t / frame.rate);
    // The share of measured slots filled with delivered data: 50 successes of 20 data slots in
    // 2000 slots give 0.5.
    table.Push("S_slots", s * config.slots_data / n);
    table.Push("pktps", s / t);
    table.Push("attempts", node.successes + node.collisions);
    table.Push("frames", node.successes);
    table.Push("collisions", node.collisions);
    table.Push("Xs", s / n);
    table.Push("Xc", c / n);
    // Decided for the network as a whole, not per station, so that all station rows have the same
    // columns.
    if (net_.traffic.Any()) PushStationTraffic(node, &table);
    if (params.debug != 0) table.HeaderOnce();
    table.Print();
  }
}

void VantReport::PrintClassRows() const {
  const int32_t count = net_.configs().classes();
  // Per class: stations, successes, collisions, payload bits, service
  // slots and frames, drops, airtime.
  struct Sums {
    int32_t stations = 0;
    double s = 0, c = 0, bits = 0, service = 0, served = 0, airtime = 0;
    int64_t drops = 0;
  };
  // Indexed by class number, so ClassOf must stay below the class count.
  std::vector<Sums> sums(static_cast<size_t>(count));
  double airtime = 0;
  for (int32_t k = 0; k < static_cast<int32_t>(net_.nodes.size()); ++k) {
    const VantNode& node = net_.nodes[static_cast<size_t>(k)];
    Sums& sum = sums[static_cast<size_t>(net_.configs().ClassOf(k))];
    sum.stations++;
    sum.s += node.successes;
    sum.c += node.collisions;
    // The cast comes before the product, so that a long run's bits are multiplied as doubles and
    // cannot overflow an integer.
    sum.bits += static_cast<double>(node.successes) * net_.configs().FrameOf(k).data_bits;
    sum.service += static_cast<double>(net_.service_log.StationSlots(k));
    sum.served += static_cast<double>(net_.service_log.StationFrames(k));
    sum.drops += node.drops;
    sum.airtime += AirtimeSlots(node);
    airtime += AirtimeSlots(node);
  }
  const double t = net_.clock.measured_time();
  bool headed = false;
  for (int32_t c = 0; c < count; ++c) {
    const Sums& sum = sums[static_cast<size_t>(c)];
    if (sum.stations == 0) continue;  // class 0 when the items name every station
    SimpleStats table;
    table.Push("class", c);
    table.Push("stations", sum.stations);
    table.Push("T", sum.bits / t);
    // One common rate for all classes, so that the S values of the rows add up to that of all
    // stations together.
    table.Push("S", sum.bits / t / params.B);
    table.Push("frames", static_cast<int64_t>(sum.s));
    // Mean slots per served frame, turned into time by the slot length: 5000 slots over 100 frames
    // are 50 slots. A class that served no frame gives 0/0 and prints as NaN.
    table.Push("delay", sum.service / sum.served * params.slot);
    table.Push("drops", sum.drops);
    table.Push("Pc", sum.c / (sum.s + sum.c));
    table.Push("airtime", sum.airtime / airtime);
    // The header goes before the first row really printed, which need not be class 0, since empty
    // classes are skipped above.
    if (params.debug != 0 && table.csv != 0 && !headed) table.Header();
    headed = true;
    table.Print();
  }
}

void VantReport::PrintIdleRuns() const {
  std::printf("idle_slots, count, prob, glob_prob, idle_glob_prob\n");
  // Idle runs of 0 up to the widest window of the run's stations, longer
  // ones in the last cell (the network sizes the histogram).
  const int32_t last = static_cast<int32_t>(net_.idle_runs.size()) - 1;
  if (last < 0) return;
  int64_t total = 0;
  for (int32_t j = 0; j <= last; ++j) total += net_.idle_runs[j];
  const double n = net_.clock.measured_steps();
  for (int32_t j = 0; j <= last; ++j) {
    const double h = net_.idle_runs[j];
    std::printf("%d, %ld, ", static_cast<int>(j), static_cast<long>(net_.idle_runs[j]));
    PrintG(h / static_cast<double>(total));
    std::printf(", ");
    PrintG(h / n);
    std::printf(", ");
    // The share of measured slots that lie in runs of this length: 40 runs of 3 slots in 1000
    // slots give 0.04 in the column before and 0.12 here. Longer runs gathered in the last cell
    // count only with that cell's length.
    PrintG(j * h / n);
    std::printf("\n");
  }
}

void VantReport::PushStationTraffic(const VantNode& node, SimpleStats* table) {
  // A saturated station among loaded ones offers nothing countable.
  const FrameQueue* queue = node.queue;
  table->Push("offered", queue != nullptr ? queue->offered() : int64_t{0});
  table->Push("lost", queue != nullptr ? queue->lost() : int64_t{0});
  // NaN, not 0, for a station without a queue, since 0 would read as frames delivered at once.
  table->Push("sojourn", queue != nullptr
                             ? queue->sojourn_sum() / static_cast<double>(queue->delivered())
                             : std::nan(""));
}

void VantReport::PrintServiceTimes(const ServiceLog& log, const char* header) const {
  std::printf("%s, count, prob, cum_prob\n", header);
  const double frames = static_cast<double>(log.frames());
  // Rows are filled in increasing order of slots; a row is printed once
  // the first time past it is met, with the empty rows before it.
  int64_t row = 1;  // the row being filled: its first slot count
  int64_t count = 0;
  int64_t cumulative = 0;
  // Row 1024 is the last of width 1; the next starts at 1025 and covers 1025 to 2048, the one
  // after starts at 2049.
  auto width = [](int64_t first) { return first <= kDelayRows ? 1 : kDelayRows; };
  // Prints the current row and moves to the next. The step must use the width of the row just
  // printed, and the count restarts while the cumulative sum carries on.
  auto flush = [&]() {
    cumulative += count;
    std::printf("%lld, %lld, ", static_cast<long long>(row), static_cast<long long>(count));
    PrintG(static_cast<double>(count) / frames);
    std::printf(", ");
    PrintG(static_cast<double>(cumulative) / frames);
    std::printf("\n");
    row += width(row);
    count = 0;
  };
  bool any = false;
  // Relies on the log visiting times in increasing order, as a printed row cannot be reopened.
  // With row 2 being filled, a time of 5 prints rows 2, 3 and 4, the last two empty, and is then
  // counted in row 5.
  log.ForEach([&](int64_t slots, int64_t n) {
    while (slots >= row + width(row)) flush();
    count += n;
    any = true;
  });
  // The last row has no later time to push it out. An empty log leaves the header alone.
  if (any) flush();
}

void VantReport::PushNetworkColumns() {
  const RowInputs inputs(net_);
  // The columns beyond the default row only when a selection is given.
  const bool selected = params.stats.count > 0;
  for (int32_t k = 0; k < kReportColumnCount; ++k) {
    const ReportColumn& column = kReportColumns[k];
    if (column.named_only && !selected) continue;
    const ColumnValue value = column.read(inputs);
    // The type letter tells which field of the value to read. A new letter needs its own case, or
    // it is pushed as a double.
    switch (value.type) {
      case 'i':
        table_.Push(column.name, value.i);
        break;
      case 'l':
        table_.Push(column.name, value.l);
        break;
      default:
        table_.Push(column.name, value.f);
        break;
    }
  }
}

namespace {

// Whether `stats` names a column that reads `log`.
bool NamesColumnOf(ReportColumn::Log log) {
  // Several columns may read the same log; one exact name match is enough to require it.
  for (int32_t k = 0; k < kReportColumnCount; ++k) {
    if (kReportColumns[k].log != log) continue;
    for (const std::string& name : params.stats.tokens) {
      if (name == kReportColumns[k].name) return true;
    }
  }
  return false;
}

}  // namespace

bool VantReport::NeedsServiceTimes() {
  // The rows per class read the stations' own sums of the same times.
  return params.pdf_delay != 0 || params.pdf_classes != 0 ||
         NamesColumnOf(ReportColumn::Log::kServiceTimes);
}

bool VantReport::NeedsSojourns() {
  return params.pdf_sojourn != 0 || NamesColumnOf(ReportColumn::Log::kSojourns);
}

int32_t VantReport::TrackedStations(const VantNetwork& network) {
  return params.pdf_classes != 0 ? static_cast<int32_t>(network.nodes.size()) : 0;
}

void VantReport::CheckSelection() {
  if (params.stats.count > 0) SimpleStats::WarnUnknownNames(params.stats, ReportColumnNames());
}

void VantReport::Print() {
  if (params.pdf_nodes != 0 || params.shownode >= 0) PrintStationRows();
  PushNetworkColumns();
  if (params.pdf_idle != 0) PrintIdleRuns();
  if (params.pdf_delay != 0) PrintServiceTimes(net_.service_log, "delay_slots");
  if (params.pdf_sojourn != 0) PrintServiceTimes(net_.traffic.sojourns(), "sojourn_slots");
  if (params.pdf_classes != 0) PrintClassRows();
  // Set before the header and the row, which both come from this table.
  table_.csv = params.csv;
  // With a single station chosen, the network's header and row are left out, though its columns
  // were still pushed.
  if (params.debug != 0 && params.shownode < 0) table_.Header(&params.stats);
  if (params.shownode < 0) table_.Print(&params.stats);
  if (params.debug >= 2) loop_watch_.print("sim");
}
