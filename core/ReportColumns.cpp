/*
 * Keeps the report's columns in one table fixed at compile time and serves it in two forms: a list
 * of names, built on first use, and a printed listing. Both walk the table from its first row to
 * its last, so a row's place there decides its place in either. Two small helpers make the rows
 * and differ only in the flag they set. The table is constant, so the functions can be called in
 * any order.
 */
#include "core/ReportColumns.h"

#include <cstdio>

namespace {

// Stores the three pointers without copying the text, so what they point to must live as long as
// the table; string literals do. Being constexpr, it lets the table be a compile-time constant,
// ready before the constructor of any global object runs.
constexpr ReportColumn Shown(const char* name, const char* unit, const char* meaning) {
  // The values fill ReportColumn in the order its fields are declared. The first three share one
  // type, so swapping two of them would still compile.
  return {name, unit, meaning, false};
}
// Sets `named_only`, which the listing turns into `named`. These rows stand together after the
// last Shown row; a new one has to go there too, or the default columns would no longer come
// first.
constexpr ReportColumn Named(const char* name, const char* unit, const char* meaning) {
  return {name, unit, meaning, true};
}

}  // namespace

// Counts are over the whole run; the "_node" columns divide by the station
// count.
constexpr ReportColumn kReportColumns[] = {
    Shown("nn", "stations", "number of stations (as a topology sets it)"),
    Shown("B", "bit/s", "PHY data rate used for the payload"),
    Shown("DATA", "bits", "payload of a data frame"),
    Shown("L", "slots",
          "contended transmission: the data frame with basic access (the L option when given), "
          "the RTS and a SIFS with RTS/CTS"),
    Shown("slotsDATA", "slots", "length of a data frame"),
    Shown("APP", "bits", "application header counted in T and S"),
    Shown("W", "slots", "minimum contention window (cw_min)"),
    Shown("m", "", "maximum backoff stage (stage_max)"),
    Shown("f", "retries", "retry_limit - stage_max"),
    Shown("difs", "s", "DIFS"),
    Shown("sifs", "s", "SIFS"),
    Shown("slot", "s", "backoff slot"),
    Shown("rssi_min", "dBm", "noise floor, the fading's lowest level"),
    Shown("rssi_min_uw", "µW", "noise floor, the fading's lowest level"),
    Shown("rssi_max", "dBm", "highest level of the uniform fading"),
    Shown("rssi_max_uw", "µW", "highest level of the uniform fading"),
    Shown("rssi_avg", "dBm", "mean level of the Rayleigh fading"),
    Shown("rssi_avg_uw", "µW", "mean level of the Rayleigh fading"),
    Shown("rssi_thresh", "dBm", "detection threshold (rssi_thr)"),
    // Named "_pw" since its first release; the value is in microwatts like
    // the other "_uw" columns.
    Shown("rssi_thresh_pw", "µW", "detection threshold (rssi_thr)"),
    Shown("time", "s", "simulated time"),
    Shown("steps", "slots", "slots elapsed, the rest of each RTS/CTS exchange included"),
    Shown("attempts", "busy periods", "busy periods: frames + collisions"),
    Shown("frames", "frames", "frames received"),
    Shown("collisions", "collisions",
          "collisions, each counted once whatever the number of stations in it"),
    Shown("attempts_node", "attempts", "attempts per station"),
    Shown("frames_node", "frames", "frames per station"),
    Shown("collisions_node", "collisions", "collisions per station"),
    Shown("Ps", "probability", "share of busy periods that succeed"),
    Shown("Pc", "probability", "share of busy periods that collide"),
    Shown("Pb", "probability", "share of slots in which a station transmits"),
    Shown("Pi", "probability", "share of idle slots"),
    Shown("Ps_node", "probability", "success probability of an attempt"),
    Shown("Pc_node", "probability", "collision probability of an attempt"),
    Shown("Pi_node", "probability", "share of a station's backoff-or-transmit slots in backoff"),
    Shown("Pb_node", "probability", "share of a station's backoff-or-transmit slots transmitting"),
    Shown("T", "bit/s", "throughput (DATA + APP bits of every success)"),
    Shown("T_app", "bit/s", "payload throughput"),
    Shown("S", "share of capacity", "normalised throughput S (T / B)"),
    Shown("S_slots", "probability", "share of slots carrying a success"),
    Shown("S_frac", "share of time", "share of time carrying payload"),
    Shown("S_app", "share of capacity", "normalised payload throughput (T_app / B)"),
    Shown("T_node", "bit/s", "throughput per station"),
    Shown("T_node_app", "bit/s", "payload throughput per station"),
    Shown("S_node", "share of capacity", "normalised throughput per station"),
    Shown("S_node_slots", "probability", "share of slots carrying a success, per station"),
    Shown("S_node_frac", "share of time", "share of time carrying payload, per station"),
    Shown("S_node_app", "share of capacity", "normalised payload throughput per station"),
    Shown("t_coll", "s", "mean collision length"),
    Shown("t_coll_slots", "slots", "mean collision length"),
    Shown("t_coll_data", "data frames", "mean collision length in data-frame lengths"),
    Shown("pktps", "frames/s", "frames per second"),
    Shown("pktps_node", "frames/s", "frames per second per station"),
    Named("drops", "frames", "frames dropped at the retry limit"),
    Named("fairness", "", "Jain's fairness index of the stations' frames (1/n to 1)"),
    Named("delay", "s", "MAC service time"),
    Named("delay_slots", "slots", "MAC service time"),
    Named("delay_std", "s", "std of the MAC service time"),
    Named("delay_p50", "s", "median MAC service time"),
    Named("delay_p99", "s", "99th percentile of the MAC service time"),
    // Traffic below saturation (docs/traffic.md).
    Named("offered", "frames", "frames offered"),
    Named("lost", "frames", "frames lost to full queues"),
    Named("queue_empty", "probability", "share of time a queue is empty"),
    Named("sojourn", "s", "sojourn time"),
    Named("sojourn_std", "s", "std of the sojourn time"),
    Named("sojourn_p50", "s", "median sojourn time"),
    Named("sojourn_p99", "s", "99th percentile of the sojourn time"),
};

// Follows the table when a row is added or removed. It has to be computed here, below the
// definition, because the header declares the array without a length and sizeof needs one. The
// header's extern declarations also give both constants external linkage, which a constexpr
// variable would otherwise lack.
constexpr int32_t kReportColumnCount =
    static_cast<int32_t>(sizeof kReportColumns / sizeof kReportColumns[0]);

const std::vector<std::string>& ReportColumnNames() {
  // The lambda runs once, on the first call; concurrent first calls wait for it. Later calls get a
  // reference to the same vector, which lives until static objects are destroyed at exit.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> all;
    // Element i is the name in row i, so the list starts with "nn", then "B".
    for (const ReportColumn& column : kReportColumns) all.push_back(column.name);
    return all;
  }();
  return names;
}

void PrintReportColumns() {
  for (const ReportColumn& column : kReportColumns) {
    // An empty unit still leaves its field, so a line has four fields for every column: "m" gives
    // `m`, an empty field, `default` and its meaning. Nothing is escaped, so a TAB or line break
    // inside a text would break the format.
    std::printf("%s\t%s\t%s\t%s\n", column.name, column.unit,
                column.named_only ? "named" : "default", column.meaning);
  }
}
