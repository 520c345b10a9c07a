#ifndef VANT_CORE_MEDIUM_STATIONCONFIG_H_
#define VANT_CORE_MEDIUM_STATIONCONFIG_H_

#include <cstdint>
#include <vector>

#include "params/ClassList.h"
#include "params/VantParams.h"

// What one station's rules read: its access function (window, stages, the
// offset of the drawn backoff, the retry limit, the DIFS and whether it
// waits for one at all), the timing of its frames and its traffic. The
// station (core/medium/VantNode.h) reads its own configuration, the receiver the
// configuration of the station it hears (a frame's length, the answer and
// the rest of an RTS/CTS exchange), the traffic (core/medium/Traffic.h) the
// loaded stations' sources and queues, and the engines whatever their
// preconditions and locals need (the contention cycles, which move all
// stations alike, the configuration they share: VantNetwork::SharedConfig).
// In core/ only the run's checks, made before any station exists
// (core/medium/RunChecks.h), and the report still read these facts from the
// parameter set. The value is plain data: made once, before the network's
// stations, and only read afterwards.
//
// Stations differ by their classes (`classes`, params/ClassList.h,
// docs/classes.md), whose parameters are derived from the run's as the
// run's own are, and by their loads (`loads`); the builder is the one
// place that turns the options into configurations.
struct StationConfig {
  // Access. The window of stage k holds cw_min * 2^k values from offset_cw
  // on; a failure moves up one stage, to stage_max at most; after
  // retry_limit retransmissions (0: never) the frame is dropped
  // (retry_limit_f folded in, as Initialize leaves it). A DIFS is
  // slots_difs idle slots; with `no_difs` the station waits for no DIFS
  // and no answer (no-ACK access). `rts_cts`: RTS/CTS access rather than
  // basic access.
  int32_t cw_min;
  int32_t stage_max;
  int32_t offset_cw;
  int32_t retry_limit;
  int32_t retry_limit_f;
  int32_t slots_difs;
  bool no_difs;
  bool rts_cts;

  // Frame timing, in slots. L: the slots a transmission is on the air
  // (under RTS/CTS the RTS and a SIFS); slots_response: the answer (SIFS
  // and ACK, or CTS); slots_tail: the rest of an RTS/CTS exchange after
  // the answer (data frame and final ACK), which the clock takes in one
  // step, and 0 in basic access; slots_data: the data frame alone.
  int32_t L;
  int32_t slots_response;
  int32_t slots_tail;
  int32_t slots_data;

  // The medium's timing rules (docs/timing.md). `exact_timing`: the clock
  // gives each busy period its exact length, in seconds: the contended
  // frame (`time_frame`: the data frame, or the RTS under RTS/CTS), SIFS
  // and answer (`time_response`), the rest of an RTS/CTS exchange
  // (`time_tail`) and the DIFS (`time_difs`). `ack_timeout`: a sender
  // without an answer waits `slots_ack_timeout` slots for it (not a DIFS)
  // and then a DIFS before its backoff.
  bool exact_timing;
  bool ack_timeout;
  // `at_once`: with a load, a frame sent at once after an idle DIFS starts
  // at its arrival, off the slot grid (core/medium/OffGridStarts.h).
  bool at_once;
  int32_t slots_ack_timeout;
  // `eifs=2`: a busy slot of two or more transmitters restarts the DIFS as
  // an EIFS of `slots_eifs` slots (`time_eifs` seconds).
  bool eifs_after_collisions;
  int32_t slots_eifs;
  double time_eifs;
  // The answer wait judged by ChannelAccess::JudgeAnswerWait, counting
  // `slots_answer_wait` slots (the ACK timeout, or with eifs=2 the EIFS),
  // and after a failure a DIFS (`difs_after_wait`: the ACK timeout's) or
  // straight into backoff; off, the wait within a DIFS of VantNode.
  bool judged_wait;
  int32_t slots_answer_wait;
  bool difs_after_wait;
  double time_frame;
  double time_response;
  double time_tail;
  double time_difs;

  // Traffic (docs/traffic.md): frames per second offered to the station
  // (0: saturated, no queue), periodic rather than Poisson arrivals, and
  // the frames its queue holds.
  double load;
  bool periodic;
  int32_t queue;

  // Whether the two have the same access and frame timing, whatever their
  // traffic: stations that do move alike wherever they contend (the
  // contention cycles need it, core/engines/EngineChoice.h).
  bool SharesAccessAndTiming(const StationConfig& other) const;
  bool operator==(const StationConfig& other) const;
  bool operator!=(const StationConfig& other) const { return !(*this == other); }
};

// What the report reads of a station's frame, which no rule reads: its data
// rate (bit/s), payload and application header (bits).
struct StationFrame {
  int32_t rate;
  int32_t data_bits;
  int32_t app_bits;
};

// The configurations of a run's stations: a table in which stations with
// equal configurations share an entry (the first 64 distinct ones are
// searched; later ones get entries of their own), in the order of the
// first station that uses each, and which every station points into. The
// network builds it once, from the parameter set, before the stations; it
// never changes afterwards, so the stations' pointers stay valid for the
// life of the table.
class StationConfigs {
 public:
  // No stations.
  StationConfigs();
  // The configuration of each station as `params` gives it, one per entry
  // of `loads`: the same access and timing for all, each station's load
  // its entry (frames per second, 0: saturated), as the run's checks read
  // them from `load` and `loads` (CheckTraffic, the list's one reader).
  // REQUIRES: `params` is initialised.
  StationConfigs(const VantParams& params, const std::vector<double>& loads);
  // The same with classes: a station in class c takes the parameters
  // ClassParameters derives for it, and its entry of `loads` (which the
  // run's checks read with the classes' loads, CheckTraffic).
  // REQUIRES: `classes` as CheckClasses read it for loads.size() stations.
  StationConfigs(const VantParams& params, const std::vector<double>& loads,
                 const ClassList& classes);
  virtual ~StationConfigs();
  // The stations point into the table: it is moved (before any station
  // is built), never copied.
  StationConfigs(const StationConfigs&) = delete;
  StationConfigs& operator=(const StationConfigs&) = delete;
  StationConfigs(StationConfigs&&) = default;
  StationConfigs& operator=(StationConfigs&&) = default;

  int32_t stations() const { return static_cast<int32_t>(of_station_.size()); }
  // Station `station`'s configuration.
  const StationConfig& Of(int32_t station) const {
    return table_[static_cast<size_t>(of_station_[static_cast<size_t>(station)])];
  }
  // The run's classes: how many (class 0, the stations no item names,
  // included) and each station's (0 without classes).
  int32_t classes() const { return classes_; }
  int32_t ClassOf(int32_t station) const {
    return class_of_.empty() ? 0 : class_of_[static_cast<size_t>(station)];
  }
  // Station `station`'s frame, its class's.
  const StationFrame& FrameOf(int32_t station) const {
    return frames_[static_cast<size_t>(ClassOf(station))];
  }

 private:
  void Add(const StationConfig& config);

  std::vector<StationConfig> table_;
  std::vector<int32_t> of_station_;
  int32_t classes_ = 1;
  std::vector<int32_t> class_of_;
  // Per class.
  std::vector<StationFrame> frames_;
};

// The builder: the configuration `params` gives a station with `load`
// frames per second (0: saturated).
StationConfig StationConfigOf(const VantParams& params, double load);

#endif  // VANT_CORE_MEDIUM_STATIONCONFIG_H_
