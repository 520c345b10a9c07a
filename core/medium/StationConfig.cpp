/*
 * Turns the run's parameters and each station's load into configurations, and stores them in a
 * table that stations index. StationConfigOf resolves the options that depend on each other; the
 * constructors call it once per station, with the run's parameters or those derived for the
 * station's class, and Add merges equal results. Growing the table can move its entries, so
 * pointers into it hold only once construction is done.
 */
#include "core/medium/StationConfig.h"

#include <memory>

// The load itself is not compared, but at_once depends on it: with that option on, a saturated and
// a loaded station differ here even under equal parameters.
bool StationConfig::SharesAccessAndTiming(const StationConfig& other) const {
  return cw_min == other.cw_min && stage_max == other.stage_max && offset_cw == other.offset_cw &&
         retry_limit == other.retry_limit && retry_limit_f == other.retry_limit_f &&
         slots_difs == other.slots_difs && no_difs == other.no_difs && rts_cts == other.rts_cts &&
         L == other.L && slots_response == other.slots_response && slots_tail == other.slots_tail &&
         slots_data == other.slots_data && exact_timing == other.exact_timing &&
         ack_timeout == other.ack_timeout && at_once == other.at_once &&
         eifs_after_collisions == other.eifs_after_collisions && slots_eifs == other.slots_eifs &&
         time_eifs == other.time_eifs && judged_wait == other.judged_wait &&
         slots_answer_wait == other.slots_answer_wait && difs_after_wait == other.difs_after_wait &&
         slots_ack_timeout == other.slots_ack_timeout && time_frame == other.time_frame &&
         time_response == other.time_response && time_tail == other.time_tail &&
         time_difs == other.time_difs;
}

bool StationConfig::operator==(const StationConfig& other) const {
  return SharesAccessAndTiming(other) && load == other.load && periodic == other.periodic &&
         queue == other.queue;
}

StationConfig StationConfigOf(const VantParams& params, double load) {
  StationConfig config;
  config.cw_min = params.cw_min;
  config.stage_max = params.stage_max;
  config.offset_cw = params.offset_cw;
  config.retry_limit = params.retry_limit;
  config.retry_limit_f = params.retry_limit_f;
  config.slots_difs = params.slots_difs;
  config.no_difs = params.no_difs != 0;
  config.rts_cts = params.basic == 0;
  config.L = params.L;
  config.slots_response = params.slots_response;
  config.slots_tail = config.rts_cts ? params.slots_tail : 0;
  config.slots_data = params.slots_data;
  config.exact_timing = params.exact_timing;
  // Without a DIFS there is no wait for an answer either, so no_difs overrides this option,
  // at_once and the EIFS rule.
  config.ack_timeout = params.ack_timeout != 0 && !config.no_difs;
  config.slots_ack_timeout = params.slots_ack_timeout;
  config.at_once = params.at_once != 0 && !config.no_difs && load > 0.0;
  config.eifs_after_collisions = params.eifs == 2 && !config.no_difs;
  config.slots_eifs = params.slots_eifs;
  config.time_eifs = params.time_eifs;
  config.judged_wait = config.ack_timeout || config.eifs_after_collisions;
  // When both rules are on, the ACK timeout sets the length of the wait and a DIFS follows it.
  config.slots_answer_wait = config.ack_timeout ? params.slots_ack_timeout : params.slots_eifs;
  config.difs_after_wait = config.ack_timeout;
  config.time_frame = params.time_contended;
  config.time_response = params.sifs + params.time_response;
  config.time_tail = config.rts_cts ? params.time_tail : 0.0;
  config.time_difs = params.difs;
  config.load = load;
  config.periodic = params.arrivals == 1;
  config.queue = params.queue;
  return config;
}

StationConfigs::StationConfigs() {}

StationConfigs::StationConfigs(const VantParams& params, const std::vector<double>& loads)
    : StationConfigs(params, loads, ClassList()) {}

StationConfigs::StationConfigs(const VantParams& params, const std::vector<double>& loads,
                               const ClassList& classes) {
  // Entry 0 is the run's own frame, stored before the early return because ClassOf gives 0 for
  // every station when there are no classes.
  frames_.push_back({params.B, params.DATA, params.APP});
  if (!classes.Any()) {
    for (double load : loads) Add(StationConfigOf(params, load));
    return;
  }
  // Each class's parameters, derived once.
  std::vector<std::unique_ptr<VantParams>> derived;
  for (const StationClass& c : classes.classes) {
    derived.push_back(std::make_unique<VantParams>());
    ClassParameters(params, c, derived.back().get());
    frames_.push_back({derived.back()->B, derived.back()->DATA, derived.back()->APP});
  }
  // Class 0 has no item in the list, hence the one more: two items make three classes, and a
  // station of class 2 reads derived[1] but frames_[2].
  classes_ = static_cast<int32_t>(classes.classes.size()) + 1;
  class_of_ = classes.of_station;
  for (size_t k = 0; k < loads.size(); ++k) {
    const int32_t c = class_of_[k];
    Add(StationConfigOf(c == 0 ? params : *derived[static_cast<size_t>(c - 1)], loads[k]));
  }
}

StationConfigs::~StationConfigs() {}

void StationConfigs::Add(const StationConfig& config) {
  // Few distinct configurations in practice (one per distinct load), so a
  // linear search finds the equal one; past kSearched entries a new one is
  // appended unsearched, which keeps building linear in the stations.
  constexpr size_t kSearched = 64;
  size_t k = 0;
  // With 64 entries the search still runs and may append a 65th; from then on each station gets
  // its own entry, even one equal to an earlier entry. Different indices therefore don't prove
  // different configurations.
  if (table_.size() <= kSearched) {
    while (k < table_.size() && table_[k] != config) ++k;
  } else {
    k = table_.size();
  }
  // Here k is either the match or the table's size, which the append turns into the new entry's
  // index.
  if (k == table_.size()) table_.push_back(config);
  of_station_.push_back(static_cast<int32_t>(k));
}
