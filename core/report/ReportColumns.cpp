/*
 * Turns a run's final state into the columns of a report. The constructor of RowInputs walks the
 * stations once, then works out the sums, times and throughput shares that many columns have in
 * common; each entry of kReportColumns pairs a name, unit and meaning with a small function that
 * reads its value from those inputs, from the network behind them or from the global `params`. The
 * table's order is the order of both the name list and the printed description, so a new column is
 * one new entry. The values rest on `params` still holding the settings the run was made with.
 */
#include "core/report/ReportColumns.h"

#include <cmath>
#include <cstdio>

#include "core/medium/Globals.h"

namespace {

using Read = ColumnValue (*)(const RowInputs&);

// The tag says which of the three value fields is filled; the other two stay zero. The overload,
// and with it the tag, follows the static type of the expression a reader passes, so changing a
// counter's type or adding a cast in a reader also changes the kind of value its column yields.
constexpr ColumnValue Value(int32_t value) { return {'i', value, 0, 0.0}; }
constexpr ColumnValue Value(int64_t value) { return {'l', 0, value, 0.0}; }
constexpr ColumnValue Value(double value) { return {'f', 0, 0, value}; }

// The seconds of one slot in the measures derived from slot counts:
// `slot`, or with exact durations the measured run's mean slot length
// (docs/timing.md).
double SlotSeconds(const RowInputs& r) { return params.exact_timing ? r.t / r.n : params.slot; }

// A quantile in whole slots of `seconds` each as seconds; undefined (no
// frame) when negative. Sojourns are slots of `slot` (core/medium/FrameQueue.h).
double SlotsInSeconds(int64_t slots, double seconds = params.slot) {
  // Zero is a real quantile and gives 0.0; a negative count becomes NaN instead of a negative
  // time. The default for `seconds` is read from `params` at each call, not when the program
  // starts. With a slot of 20 µs, 150 slots give 0.003 s.
  return slots < 0 ? std::nan("") : static_cast<double>(slots) * seconds;
}

// A column of the default row; one printed only when `stats` names it; one
// of those read from the service-time log, or from the sojourn log.
using Log = ReportColumn::Log;
// The helper used for an entry decides whether it joins the default row and which log it is marked
// as reading. The strings are kept as pointers, so they must be literals or live as long as the
// table.
constexpr ReportColumn Shown(const char* name, const char* unit, const char* meaning, Read read) {
  return {name, unit, meaning, false, Log::kNone, read};
}
constexpr ReportColumn Named(const char* name, const char* unit, const char* meaning, Read read) {
  return {name, unit, meaning, true, Log::kNone, read};
}
// For readers that call `net.service_log`. The mark has to agree with what the reader does, since
// nothing here derives one from the other.
constexpr ReportColumn Logged(const char* name, const char* unit, const char* meaning, Read read) {
  return {name, unit, meaning, true, Log::kServiceTimes, read};
}
// The same for readers that take quantiles from `net.traffic.sojourns()`. The mean and standard
// deviation of the sojourn come from `net.traffic` itself, so those columns use Named.
constexpr ReportColumn Sojourned(const char* name, const char* unit, const char* meaning,
                                 Read read) {
  return {name, unit, meaning, true, Log::kSojourns, read};
}

}  // namespace

// `slots_tx` counts the slots a station contended with, failed attempts included; the tail of an
// exchange follows only a success and is not in that counter, so it is added per success. 120
// slots sent, 10 successes and a tail of 30 slots make 120 + 10 * 30 = 420. Converting before the
// multiplication keeps the product from overflowing 32 bits.
double AirtimeSlots(const VantNode& node) {
  return static_cast<double>(node.slots_tx) +
         static_cast<double>(node.successes) * node.config().slots_tail;
}

// Compares each station with the global parameters, not with the other stations: stations that are
// all alike but depart from `params` also give true, because the formulas built on `params` would
// be wrong for them. The first difference ends the search; without stations the answer is false.
bool FramesDiffer(const VantNetwork& network) {
  for (int32_t k = 0; k < static_cast<int32_t>(network.nodes.size()); ++k) {
    const StationFrame& frame = network.configs().FrameOf(k);
    if (frame.rate != params.B || frame.data_bits != params.DATA || frame.app_bits != params.APP ||
        network.nodes[static_cast<size_t>(k)].config().slots_data != params.slots_data) {
      return true;
    }
  }
  return false;
}

// Works in two passes. The first fills every input using the one frame described by `params`; the
// second runs only when some station's frame departs from it, and replaces just the four
// throughput shares.
RowInputs::RowInputs(const VantNetwork& network) : net(network) {
  // Sums over every station, whatever `shownode` shows; 64-bit so that the
  // slots of many stations cannot wrap.
  int64_t sum_x = 0, sum_w = 0;
  for (const VantNode& node : net.nodes) {
    sum_s += node.successes;
    sum_c += node.collisions;
    sum_x += node.slots_tx;
    sum_w += node.slots_backoff;
    drops += node.drops;
    // Held as a double because it is squared below: as a 32-bit integer the square would overflow
    // from 46341 successes on.
    const double frames = node.successes;
    frames_sum += frames;
    frames_squares += frames * frames;
    const double airtime = AirtimeSlots(node);
    airtime_sum += airtime;
    airtime_squares += airtime * airtime;
  }
  // The divisor of the "_node" columns is this parameter, while the fairness indices divide by
  // `stations`, the number of nodes actually summed.
  nn = params.nn;
  F = net.receiver.frame_count;
  A = net.receiver.attempt_count;
  K = net.receiver.collision_count;
  // The measured run's (after a warm-up, core/medium/RunClock.h).
  n = net.clock.measured_steps();
  // Rates and shares of time divide by this measured time. The age of the oldest queued frame is
  // taken against `clock.time()` instead.
  t = net.clock.measured_time();
  Q = net.receiver.collision_slots;
  U = net.busy_slots;
  B = params.B;
  // Floating copies for the ratios per station, while the integer sums remain for PerNode. With 90
  // successes and 10 collisions, `Ps_node` is 90 / (90 + 10) = 0.9 and `Pc_node` is 0.1.
  s = static_cast<double>(sum_s);
  c = static_cast<double>(sum_c);
  x = static_cast<double>(sum_x);
  w = static_cast<double>(sum_w);
  stations = static_cast<double>(net.nodes.size());
  // Bits delivered per second as a share of the data rate, header included; the next line leaves
  // the header out. 1000 frames of 8000 + 400 bits in 2 s at 10 Mbit/s give 0.42 here and 0.40 for
  // `Sapp`.
  Smac = F * (static_cast<double>(params.DATA) + params.APP) / t / B;
  Sapp = F * params.DATA / t / B;
  // Counts the data frame's slots alone, without the rest of an exchange. 1000 frames of 50 slots
  // in 100000 slots give 0.5.
  Sslots = F * params.slots_data / n;
  // Scales the share of slots by the part of a data frame's duration that its payload takes. If
  // 8000 bits at 10 Mbit/s last 0.8 ms of a 1 ms frame, a share of 0.5 becomes 0.4. Needs `Sslots`
  // from the line above.
  Sfrac = Sslots * params.DATA / B / params.time_data;
  // With one common frame the values above stand, so such a run keeps their exact rounding.
  if (!FramesDiffer(net)) return;
  // Each station's successes with its own frame (classes): the bits and
  // slots they carried, and the time their payload took at its rate.
  double bits = 0, payload = 0, slots = 0, payload_time = 0;
  // Sums over stations because the receiver's `frame_count` does not tell whose frame it counted.
  // The two totals can differ slightly: without ACKs a station decides a frame one slot after the
  // receiver has counted it, and its `successes` leave out a frame still undecided when the run
  // ends.
  for (int32_t k = 0; k < static_cast<int32_t>(net.nodes.size()); ++k) {
    const VantNode& node = net.nodes[static_cast<size_t>(k)];
    const StationFrame& frame = net.configs().FrameOf(k);
    const double frames = node.successes;
    bits += frames * (static_cast<double>(frame.data_bits) + frame.app_bits);
    payload += frames * frame.data_bits;
    slots += frames * node.config().slots_data;
    payload_time += frames * frame.data_bits / frame.rate;
  }
  // `B` remains the global rate even where stations send at others. The throughput columns
  // multiply by the same `B`, so it cancels there and `T` is simply bits / t.
  Smac = bits / t / B;
  Sapp = payload / t / B;
  Sslots = slots / n;
  // Each payload was timed at its own station's rate, so no common frame duration enters. 100
  // frames of 8000 bits at 10 Mbit/s take 0.08 s and 50 at 20 Mbit/s take 0.02 s; over 2 s the
  // share is 0.05.
  Sfrac = payload_time / t;
}

int32_t RowInputs::PerNode(int64_t sum) const {
  // Whole-number division, so the fraction is dropped: 1234 frames over 10 stations print as 123.
  // The sum is divided in 64 bits and narrowed afterwards. Without stations the result is 0.
  return nn > 0 ? static_cast<int32_t>(sum / nn) : 0;
}

// Counts are over the whole run; the "_node" columns divide by the station
// count. Each reader computes its value exactly as the report always has
// (the same operations in the same order), so the printed row stays as it
// was.
constexpr ReportColumn kReportColumns[] = {
    Shown("nn", "stations", "number of stations", [](const RowInputs& r) { return Value(r.nn); }),
    Shown("B", "bit/s", "PHY data rate", [](const RowInputs&) { return Value(params.B); }),
    Shown("DATA", "bits", "payload", [](const RowInputs&) { return Value(params.DATA); }),
    Shown("L", "slots",
          "contended transmission: the data frame (basic access), the RTS and a SIFS (RTS/CTS)",
          [](const RowInputs&) { return Value(params.L); }),
    Shown("slotsDATA", "slots", "data frame",
          [](const RowInputs&) { return Value(params.slots_data); }),
    Shown("APP", "bits", "application header", [](const RowInputs&) { return Value(params.APP); }),
    Shown("W", "slots", "minimum contention window",
          [](const RowInputs&) { return Value(params.cw_min); }),
    Shown("m", "", "maximum backoff stage",
          [](const RowInputs&) { return Value(params.stage_max); }),
    Shown("f", "retries", "retry_limit - stage_max",
          [](const RowInputs&) { return Value(params.retry_limit - params.stage_max); }),
    Shown("difs", "s", "DIFS", [](const RowInputs&) { return Value(params.difs); }),
    Shown("sifs", "s", "SIFS", [](const RowInputs&) { return Value(params.sifs); }),
    Shown("slot", "s", "backoff slot", [](const RowInputs&) { return Value(params.slot); }),
    Shown("rssi_min", "dBm", "noise floor, the fading's lowest level",
          [](const RowInputs&) { return Value(params.rssi_min); }),
    Shown("rssi_min_uw", "µW", "noise floor, the fading's lowest level",
          [](const RowInputs&) { return Value(params.rssi_min_uw); }),
    Shown("rssi_max", "dBm", "highest level of the uniform fading",
          [](const RowInputs&) { return Value(params.rssi_max); }),
    Shown("rssi_max_uw", "µW", "highest level of the uniform fading",
          [](const RowInputs&) { return Value(params.rssi_max_uw); }),
    Shown("rssi_avg", "dBm", "mean level of the Rayleigh fading",
          [](const RowInputs&) { return Value(params.rssi_avg); }),
    Shown("rssi_avg_uw", "µW", "mean level of the Rayleigh fading",
          [](const RowInputs&) { return Value(params.rssi_avg_uw); }),
    Shown("rssi_thresh", "dBm", "detection threshold (rssi_thr)",
          [](const RowInputs&) { return Value(params.rssi_thr); }),
    // The name says picowatts, but the value is in microwatts like the
    // other "_uw" columns; scripts read the column by its name, so it stays.
    Shown("rssi_thresh_pw", "µW", "detection threshold (rssi_thr)",
          [](const RowInputs&) { return Value(params.rssi_thr_uw); }),
    Shown("time", "s", "simulated time", [](const RowInputs& r) { return Value(r.t); }),
    Shown("steps", "slots", "slots elapsed",
          [](const RowInputs& r) { return Value(r.net.clock.measured_steps()); }),
    Shown("attempts", "busy periods", "busy periods",
          [](const RowInputs& r) { return Value(r.net.receiver.attempt_count); }),
    Shown("frames", "frames", "frames received",
          [](const RowInputs& r) { return Value(r.net.receiver.frame_count); }),
    Shown("collisions", "collisions", "collisions",
          [](const RowInputs& r) { return Value(r.net.receiver.collision_count); }),
    Shown("attempts_node", "attempts", "attempts per station",
          [](const RowInputs& r) { return Value(r.PerNode(r.sum_s + r.sum_c)); }),
    Shown("frames_node", "frames", "frames per station",
          [](const RowInputs& r) { return Value(r.PerNode(r.sum_s)); }),
    Shown("collisions_node", "collisions", "collisions per station",
          [](const RowInputs& r) { return Value(r.PerNode(r.sum_c)); }),
    Shown("Ps", "probability", "share of busy periods that succeed",
          [](const RowInputs& r) {
            // The integer counter is tested first, so a run without a busy period reports 0
            // instead of dividing by zero.
            return Value(r.net.receiver.attempt_count > 0 ? r.F / r.A : 0.0);
          }),
    Shown("Pc", "probability", "share of busy periods that collide",
          [](const RowInputs& r) {
            // The complement of `Ps`, also without busy periods: there this is 1 and `Ps` is 0, so
            // the pair still adds up to 1.
            return Value(r.net.receiver.attempt_count > 0 ? 1 - r.F / r.A : 1.0);
          }),
    Shown("Pb", "probability", "share of busy slots",
          [](const RowInputs& r) { return Value(r.U / r.n); }),
    Shown("Pi", "probability", "share of idle slots",
          [](const RowInputs& r) { return Value(1 - r.U / r.n); }),
    Shown("Ps_node", "probability", "success probability of an attempt",
          [](const RowInputs& r) { return Value(r.s / (r.s + r.c)); }),
    Shown("Pc_node", "probability", "collision probability of an attempt",
          [](const RowInputs& r) { return Value(1 - r.s / (r.s + r.c)); }),
    Shown("Pi_node", "probability", "share of a station's slots in backoff",
          [](const RowInputs& r) { return Value(r.w / (r.w + r.x)); }),
    Shown("Pb_node", "probability", "share of a station's slots transmitting",
          [](const RowInputs& r) { return Value(r.x / (r.w + r.x)); }),
    Shown("T", "bit/s", "throughput", [](const RowInputs& r) { return Value(r.Smac * r.B); }),
    Shown("T_app", "bit/s", "payload throughput",
          [](const RowInputs& r) { return Value(r.Sapp * r.B); }),
    Shown("S", "share of capacity", "normalised throughput S",
          [](const RowInputs& r) { return Value(r.Smac); }),
    Shown("S_slots", "probability", "share of slots carrying a success",
          [](const RowInputs& r) { return Value(r.Sslots); }),
    Shown("S_frac", "share of time", "share of time carrying payload",
          [](const RowInputs& r) { return Value(r.Sfrac); }),
    Shown("S_app", "share of capacity", "normalised payload throughput",
          [](const RowInputs& r) { return Value(r.Sapp); }),
    Shown("T_node", "bit/s", "throughput per station",
          [](const RowInputs& r) { return Value(r.Smac * r.B / r.nn); }),
    Shown("T_node_app", "bit/s", "payload throughput per station",
          [](const RowInputs& r) { return Value(r.Sapp * r.B / r.nn); }),
    Shown("S_node", "share of capacity", "normalised throughput per station",
          [](const RowInputs& r) { return Value(r.Smac / r.nn); }),
    Shown("S_node_slots", "probability", "share of slots carrying a success, per station",
          [](const RowInputs& r) { return Value(r.Sslots / r.nn); }),
    Shown("S_node_frac", "share of time", "share of time carrying payload, per station",
          [](const RowInputs& r) { return Value(r.Sfrac / r.nn); }),
    Shown("S_node_app", "share of capacity", "normalised payload throughput per station",
          [](const RowInputs& r) { return Value(r.Sapp / r.nn); }),
    Shown("t_coll", "s", "mean collision length",
          [](const RowInputs& r) { return Value(r.Q * SlotSeconds(r) / r.K); }),
    Shown("t_coll_slots", "slots", "mean collision length",
          [](const RowInputs& r) { return Value(r.Q / r.K); }),
    Shown("t_coll_data", "data-frame lengths", "mean collision length in data-frame lengths",
          [](const RowInputs& r) { return Value(r.Q / r.K / params.slots_data); }),
    Shown("pktps", "frames/s", "frames per second",
          [](const RowInputs& r) { return Value(r.F / r.t); }),
    Shown("pktps_node", "frames/s", "frames per second per station",
          [](const RowInputs& r) { return Value(r.F / r.t / r.nn); }),
    Named("drops", "frames", "frames dropped at the retry limit",
          [](const RowInputs& r) { return Value(r.drops); }),
    Named("fairness", "1/n … 1", "Jain's fairness index",
          [](const RowInputs& r) {
            // The square of the sum over n times the sum of squares. Two stations with 10 frames
            // each give 400 / (2 * 200) = 1; with 20 and 0 they give 400 / (2 * 400) = 0.5, the
            // lower bound 1/n. If no station delivered a frame, this is 0 / 0 and the value is
            // NaN.
            return Value(r.frames_sum * r.frames_sum / (r.stations * r.frames_squares));
          }),
    Named("airtime_fairness", "1/n … 1", "Jain's index over the stations' airtime",
          [](const RowInputs& r) {
            // The same index over AirtimeSlots, which also counts failed attempts, so stations
            // with equal frame counts can still score below 1. Airtimes of 100 and 300 slots give
            // 160000 / (2 * 100000) = 0.8.
            return Value(r.airtime_sum * r.airtime_sum / (r.stations * r.airtime_squares));
          }),
    Logged(
        "delay", "s", "MAC service time",
        [](const RowInputs& r) { return Value(r.net.service_log.MeanSlots() * SlotSeconds(r)); }),
    Logged("delay_slots", "slots", "MAC service time",
           [](const RowInputs& r) { return Value(r.net.service_log.MeanSlots()); }),
    Logged("delay_std", "s", "std of the MAC service time",
           [](const RowInputs& r) { return Value(r.net.service_log.StdSlots() * SlotSeconds(r)); }),
    Logged("delay_p50", "s", "median MAC service time",
           [](const RowInputs& r) {
             // Service times are logged in slots, so they need the run's own slot length: with
             // exact timing, 2.5 s over 100000 slots make 25 µs, and a median of 400 slots is 0.01
             // s.
             return Value(SlotsInSeconds(r.net.service_log.Quantile(0.5), SlotSeconds(r)));
           }),
    Logged("delay_p99", "s", "99th percentile of the MAC service time",
           [](const RowInputs& r) {
             return Value(SlotsInSeconds(r.net.service_log.Quantile(0.99), SlotSeconds(r)));
           }),
    // Traffic below saturation (docs/traffic.md).
    Named("offered", "frames", "frames offered",
          [](const RowInputs& r) { return Value(r.net.traffic.Offered()); }),
    Named("lost", "frames", "frames lost to full queues",
          [](const RowInputs& r) { return Value(r.net.traffic.Lost()); }),
    Named("queue_empty", "probability", "share of time a queue is empty",
          [](const RowInputs& r) { return Value(r.net.traffic.EmptyShare(r.t)); }),
    Named("sojourn", "s", "sojourn time",
          [](const RowInputs& r) { return Value(r.net.traffic.SojournMean()); }),
    Named("sojourn_std", "s", "std of the sojourn time",
          [](const RowInputs& r) { return Value(r.net.traffic.SojournStd()); }),
    Sojourned("sojourn_p50", "s", "median sojourn time",
              [](const RowInputs& r) {
                // Takes the default slot length on purpose: sojourns are already in units of
                // `slot`, and SlotSeconds would stretch them wrongly under exact timing.
                return Value(SlotsInSeconds(r.net.traffic.sojourns().Quantile(0.5)));
              }),
    Sojourned("sojourn_p99", "s", "99th percentile of the sojourn time",
              [](const RowInputs& r) {
                return Value(SlotsInSeconds(r.net.traffic.sojourns().Quantile(0.99)));
              }),
    Named("queued", "frames", "frames still queued at the end",
          [](const RowInputs& r) { return Value(r.net.traffic.Queued()); }),
    Named("queued_age", "s", "age of the oldest frame still queued at the end",
          [](const RowInputs& r) { return Value(r.net.traffic.QueuedAge(r.net.clock.time())); }),
};

// Taken from the table itself, so adding or removing an entry needs no change here.
constexpr int32_t kReportColumnCount =
    static_cast<int32_t>(sizeof kReportColumns / sizeof kReportColumns[0]);

const std::vector<std::string>& ReportColumnNames() {
  // Built once, on the first call, and kept until the program ends, so callers may hold on to the
  // reference. The names are in table order, which makes a name's position the index of its
  // column.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> all;
    for (const ReportColumn& column : kReportColumns) all.push_back(column.name);
    return all;
  }();
  return names;
}

void PrintReportColumns() {
  for (const ReportColumn& column : kReportColumns) {
    // One line per column, with no heading line. Tabs separate the fields because the meanings
    // contain spaces and commas; a column without a unit, such as `m`, leaves an empty field
    // between two tabs, which a script splitting the line must keep.
    std::printf("%s\t%s\t%s\t%s\n", column.name, column.unit,
                column.named_only ? "named" : "default", column.meaning);
  }
}
