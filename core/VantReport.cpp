/*
 * Turns the counters of a finished run into text on standard output. Print sets the order: station
 * rows, then the idle-run and service-time distributions, and last the network's own row. That row
 * is built in two steps: PushNetworkColumns fills table_, with PushSelectedColumns adding to it
 * when a selection exists, and Print later writes the table through the same selection. kColumns
 * repeats the pushed names in the same order, so that a selection can be checked without a
 * network; the two lists must change together. Many ratios are left to floating point, so a zero
 * count shows up as nan.
 */
#include "core/VantReport.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <string>
#include <string_view>

#include "core/Globals.h"

// net_ is a reference, so the counters are read as they stand when Print runs, and the network
// must outlive the report.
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
  // Held as doubles, like the counts below, so that the ratios are floating-point divisions: a
  // station without attempts gets 0/0, a nan, for Ps and Pc instead of an integer division by
  // zero.
  const double n = net_.clock.steps();
  const double t = net_.clock.time();
  int32_t first = 0;
  int32_t last = params.nn - 1;
  // One station replaces the whole range; its number indexes the nodes directly, so it must be
  // below the number of stations. With nn at 0 and no station chosen, last is -1 and no row is
  // printed.
  if (params.shownode >= 0) first = last = params.shownode;
  for (int32_t k = first; k <= last; ++k) {
    const VantNode& node = net_.nodes[k];
    const double s = node.successes;
    const double c = node.collisions;
    const double w = node.slots_backoff;
    const double x = node.slots_tx;
    SimpleStats table;
    table.Push("id", node.id);
    table.Push("L", params.L);
    table.Push("W", params.cw_min);
    table.Push("Ps", s / (s + c));
    table.Push("Pc", 1 - s / (s + c));
    table.Push("Pb", x / (x + w));
    table.Push("Pi", w / (w + x));
    table.Push("T", s * params.DATA / t);
    table.Push("S", s * params.DATA / t / params.B);
    // The share of all slots that carried this station's delivered data: 100 frames of 20 slots in
    // 4000 steps give 0.5.
    table.Push("S_slots", s * params.slots_data / n);
    table.Push("pktps", s / t);
    table.Push("attempts", node.successes + node.collisions);
    table.Push("frames", node.successes);
    table.Push("collisions", node.collisions);
    table.Push("Xs", s / n);
    table.Push("Xc", c / n);
    // The test is on the network, not on this station, so every row has the same columns even
    // where a station has no queue.
    if (net_.traffic.Any()) PushStationTraffic(node, &table);
    if (params.debug != 0) table.HeaderOnce();
    table.Print();
  }
}

void VantReport::PrintIdleRuns() const {
  std::printf("idle_slots, count, prob, glob_prob, idle_glob_prob\n");
  // The longest idle run that gets a row; idle_runs needs last + 1 entries. With cw_min 16 and
  // stage_max 6 the rows go from 0 to 1024.
  const int32_t last = params.cw_min << params.stage_max;
  if (last < 0) return;
  // The total takes a pass of its own because the first row already divides by it.
  int64_t total = 0;
  for (int32_t j = 0; j <= last; ++j) total += net_.idle_runs[j];
  const double n = net_.clock.steps();
  for (int32_t j = 0; j <= last; ++j) {
    const double h = net_.idle_runs[j];
    std::printf("%d, %ld, ", static_cast<int>(j), static_cast<long>(net_.idle_runs[j]));
    // Three views of one count. With 50 runs of length 4 among 200 runs and 1000 steps: 50/200 =
    // 0.25 of the runs, 50/1000 = 0.05 runs per step, and 4 * 50/1000 = 0.2 of the steps spent in
    // such runs.
    PrintG(h / static_cast<double>(total));
    std::printf(", ");
    PrintG(h / n);
    std::printf(", ");
    PrintG(j * h / n);
    std::printf("\n");
  }
}

void VantReport::PushStationTraffic(const VantNode& node, SimpleStats* table) {
  // A saturated station among loaded ones offers nothing countable.
  const FrameQueue* queue = node.queue;
  table->Push("offered", queue != nullptr ? queue->offered() : int64_t{0});
  table->Push("lost", queue != nullptr ? queue->lost() : int64_t{0});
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
  // Rows 1 to 1024 cover one slot count each; the next starts at 1025 and covers 1025 to 2048, the
  // one after it starts at 2049.
  auto width = [](int64_t first) { return first <= kDelayRows ? 1 : kDelayRows; };
  // Prints the current row and moves to the next. The cumulative count is raised first, so
  // cum_prob includes the row itself.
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
  // Relies on ForEach giving slot counts in increasing order, since a printed row cannot be
  // reopened. For times 3 (twice) and 5 (once), rows 1 and 2 are flushed empty, row 3 holds 2, row
  // 4 is empty and row 5 holds 1.
  log.ForEach([&](int64_t slots, int64_t n) {
    while (slots >= row + width(row)) flush();
    count += n;
    any = true;
  });
  // Inside the loop a row is flushed only when a later time arrives, so the last one is still
  // pending here. An empty log prints just the header.
  if (any) flush();
}

void VantReport::PushNetworkColumns() {
  // Sums over every station, whatever `shownode` shows; 64-bit so that the
  // slots of many stations cannot wrap.
  int64_t sum_s = 0, sum_c = 0, sum_x = 0, sum_w = 0;
  for (const VantNode& node : net_.nodes) {
    sum_s += node.successes;
    sum_c += node.collisions;
    sum_x += node.slots_tx;
    sum_w += node.slots_backoff;
  }
  const int32_t nn = params.nn;
  const double F = net_.receiver.frame_count;
  const double A = net_.receiver.attempt_count;
  const double K = net_.receiver.collision_count;
  const double n = net_.clock.steps();
  const double t = net_.clock.time();
  const double Q = net_.receiver.collision_slots;
  const double U = net_.busy_slots;
  const double B = params.B;
  const double s = static_cast<double>(sum_s);
  const double c = static_cast<double>(sum_c);
  const double x = static_cast<double>(sum_x);
  const double w = static_cast<double>(sum_w);

  // Smac counts APP along with DATA in each frame, Sapp counts DATA alone. With 1000 frames, DATA
  // 8000, APP 200, t 1 and B 1e7, they are 0.82 and 0.8.
  const double Smac = F * (static_cast<double>(params.DATA) + params.APP) / t / B;
  const double Sapp = F * params.DATA / t / B;
  const double Sslots = F * params.slots_data / n;
  // Scales the slot share by the part of time_data that DATA takes at rate B: a share of 0.8, DATA
  // / B of 0.0008 and time_data of 0.001 give 0.64.
  const double Sfrac = Sslots * params.DATA / B / params.time_data;
  // Whole-number mean, rounded down: 10 frames over 4 stations give 2. The guard is needed because
  // this is an integer division, unlike the divisions by nn further down.
  auto per_node = [nn](int64_t sum) { return nn > 0 ? static_cast<int32_t>(sum / nn) : 0; };

  SimpleStats& table = table_;
  table.Push("nn", nn);
  table.Push("B", params.B);
  table.Push("DATA", params.DATA);
  table.Push("L", params.L);
  table.Push("slotsDATA", params.slots_data);
  table.Push("APP", params.APP);
  table.Push("W", params.cw_min);
  table.Push("m", params.stage_max);
  table.Push("f", params.retry_limit - params.stage_max);
  table.Push("difs", params.difs);
  table.Push("sifs", params.sifs);
  table.Push("slot", params.slot);
  table.Push("rssi_min", params.rssi_min);
  table.Push("rssi_min_uw", params.rssi_min_uw);
  table.Push("rssi_max", params.rssi_max);
  table.Push("rssi_max_uw", params.rssi_max_uw);
  table.Push("rssi_avg", params.rssi_avg);
  table.Push("rssi_avg_uw", params.rssi_avg_uw);
  table.Push("rssi_thresh", params.rssi_thr);
  table.Push("rssi_thresh_pw", params.rssi_thr_uw);
  table.Push("time", t);
  table.Push("steps", net_.clock.steps());
  table.Push("attempts", net_.receiver.attempt_count);
  table.Push("frames", net_.receiver.frame_count);
  table.Push("collisions", net_.receiver.collision_count);
  table.Push("attempts_node", per_node(sum_s + sum_c));
  table.Push("frames_node", per_node(sum_s));
  table.Push("collisions_node", per_node(sum_c));
  // Without attempts these are set to 0 and 1, while the "_node" ratios below become nan. These
  // use the receiver's counts, those the stations' own sums.
  table.Push("Ps", net_.receiver.attempt_count > 0 ? F / A : 0.0);
  table.Push("Pc", net_.receiver.attempt_count > 0 ? 1 - F / A : 1.0);
  table.Push("Pb", U / n);
  table.Push("Pi", 1 - U / n);
  // A ratio of sums, so stations weigh in by their attempts: 90 of 100 and 1 of 10 give 91/110,
  // about 0.83, not the mean of 0.9 and 0.1.
  table.Push("Ps_node", s / (s + c));
  table.Push("Pc_node", 1 - s / (s + c));
  table.Push("Pi_node", w / (w + x));
  table.Push("Pb_node", x / (w + x));
  table.Push("T", Smac * B);
  table.Push("T_app", Sapp * B);
  table.Push("S", Smac);
  table.Push("S_slots", Sslots);
  table.Push("S_frac", Sfrac);
  table.Push("S_app", Sapp);
  table.Push("T_node", Smac * B / nn);
  table.Push("T_node_app", Sapp * B / nn);
  table.Push("S_node", Smac / nn);
  table.Push("S_node_slots", Sslots / nn);
  table.Push("S_node_frac", Sfrac / nn);
  table.Push("S_node_app", Sapp / nn);
  // Mean length of a collision as time, in slots and in data frames: 600 slots over 20 collisions
  // are 30 slots each. Without collisions the three are nan.
  table.Push("t_coll", Q * params.slot / K);
  table.Push("t_coll_slots", Q / K);
  table.Push("t_coll_data", Q / K / params.slots_data);
  table.Push("pktps", F / t);
  table.Push("pktps_node", F / t / nn);
  // Must stay after the default columns, because kColumns lists the selected ones last.
  if (params.stats.count > 0) PushSelectedColumns();
#ifndef NDEBUG
  // The names the selection is checked against are the names pushed.
  const std::vector<std::string>& names = ColumnNames();
  // Compares only as many names as were pushed, so the check holds with and without a selection.
  for (int32_t k = 0; k < table.count; ++k) assert(table.entries[k].name == names[k]);
#endif
}

namespace {

// The names PushNetworkColumns and PushSelectedColumns push, in order.
const char* const kColumns[] = {
    "nn", "B", "DATA", "L", "slotsDATA", "APP", "W", "m", "f", "difs", "sifs", "slot", "rssi_min",
    "rssi_min_uw", "rssi_max", "rssi_max_uw", "rssi_avg", "rssi_avg_uw", "rssi_thresh",
    "rssi_thresh_pw", "time", "steps", "attempts", "frames", "collisions", "attempts_node",
    "frames_node", "collisions_node", "Ps", "Pc", "Pb", "Pi", "Ps_node", "Pc_node", "Pi_node",
    "Pb_node", "T", "T_app", "S", "S_slots", "S_frac", "S_app", "T_node", "T_node_app", "S_node",
    "S_node_slots", "S_node_frac", "S_node_app", "t_coll", "t_coll_slots", "t_coll_data", "pktps",
    "pktps_node",
    // Printed only when the selection names them.
    "drops", "fairness", "delay", "delay_slots", "delay_std", "delay_p50", "delay_p99",
    // Traffic below saturation (docs/traffic.md).
    "offered", "lost", "queue_empty", "sojourn", "sojourn_std", "sojourn_p50", "sojourn_p99"};

// The service-time columns that need the network's log.
const std::string_view kServiceColumns[] = {"delay", "delay_slots", "delay_std", "delay_p50",
                                            "delay_p99"};

}  // namespace

// Reads nothing but the options, so it can be asked before the run. The sojourn columns are not in
// the list: selecting them alone does not ask for the service log.
bool VantReport::NeedsServiceTimes() {
  if (params.pdf_delay != 0) return true;
  for (const std::string& name : params.stats.tokens) {
    for (std::string_view column : kServiceColumns) {
      if (name == column) return true;
    }
  }
  return false;
}

const std::vector<std::string>& VantReport::ColumnNames() {
  // Built on the first call and kept until the program ends, so callers may hold the reference.
  static const std::vector<std::string> names(std::begin(kColumns), std::end(kColumns));
  return names;
}

void VantReport::CheckSelection() {
  if (params.stats.count > 0) SimpleStats::WarnUnknownNames(params.stats, ColumnNames());
}

void VantReport::PushSelectedColumns() {
  // 64-bit sums: many stations' frames cannot wrap.
  int64_t drops = 0;
  double sum = 0.0, sum_squares = 0.0;
  for (const VantNode& node : net_.nodes) {
    drops += node.drops;
    const double x = node.successes;
    sum += x;
    // Squared as a double, since the square of a large 32-bit count would not fit its type.
    sum_squares += x * x;
  }
  const double n = static_cast<double>(net_.nodes.size());
  SimpleStats& table = table_;
  // Beyond the model, so printed in full: many stations that give frames
  // up at every attempt pass 2^31 drops well within the slot counter.
  table.Push("drops", drops);
  // Jain's index over the stations' delivered frames: 1 when all are
  // equal, 1/n when one station has them all; 0/0 without stations or
  // frames.
  table.Push("fairness", sum * sum / (n * sum_squares));
  const ServiceLog& log = net_.service_log;
  const double slot = params.slot;
  const double mean = log.MeanSlots();
  table.Push("delay", mean * slot);
  table.Push("delay_slots", mean);
  table.Push("delay_std", log.StdSlots() * slot);
  // Without frames the quantiles are undefined like the mean.
  auto quantile = [&log, slot](double q) {
    const int64_t slots = log.Quantile(q);
    // A negative quantile marks an empty log and must be caught before scaling, or it would print
    // as a negative time.
    return slots < 0 ? std::nan("") : static_cast<double>(slots) * slot;
  };
  table.Push("delay_p50", quantile(0.5));
  table.Push("delay_p99", quantile(0.99));
  const Traffic& traffic = net_.traffic;
  table.Push("offered", traffic.Offered());
  table.Push("lost", traffic.Lost());
  table.Push("queue_empty", traffic.EmptyShare(net_.clock.time()));
  table.Push("sojourn", traffic.SojournMean());
  table.Push("sojourn_std", traffic.SojournStd());
  // The sojourns are binned by whole slots, rounded up: the bin's upper
  // edge.
  const int64_t p50 = traffic.sojourns().Quantile(0.5);
  const int64_t p99 = traffic.sojourns().Quantile(0.99);
  table.Push("sojourn_p50", p50 < 0 ? std::nan("") : static_cast<double>(p50) * slot);
  table.Push("sojourn_p99", p99 < 0 ? std::nan("") : static_cast<double>(p99) * slot);
}

// Choosing a station replaces the network's row with that station's row. The columns are still
// pushed then, but not printed.
void VantReport::Print() {
  if (params.pdf_nodes != 0 || params.shownode >= 0) PrintStationRows();
  PushNetworkColumns();
  if (params.pdf_idle != 0) PrintIdleRuns();
  if (params.pdf_delay != 0) PrintServiceTimes(net_.service_log, "delay_slots");
  if (params.pdf_sojourn != 0) PrintServiceTimes(net_.traffic.sojourns(), "sojourn_slots");
  // Set before the header and the row, which are both written from this table.
  table_.csv = params.csv;
  // Takes the same selection as Print below, so that names and values line up.
  if (params.debug != 0 && params.shownode < 0) table_.Header(&params.stats);
  if (params.shownode < 0) table_.Print(&params.stats);
  if (params.debug >= 2) loop_watch_.print("sim");
}
