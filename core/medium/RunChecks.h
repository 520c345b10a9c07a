#ifndef VANT_CORE_MEDIUM_RUNCHECKS_H_
#define VANT_CORE_MEDIUM_RUNCHECKS_H_

#include <cstdint>
#include <vector>

#include "params/ClassList.h"

// The checks of a run's settings that the options alone cannot decide: the
// stop condition, the station count a `topology` gives and what only that
// count can refute, and whether a `time` limit is reached before the
// 32-bit slot counter runs out. The network runs them as it is built; the
// dry run (`check=1`) runs the same checks without building one, so that it
// refuses exactly what a run refuses, with the same messages and codes.
//
// REQUIRES: the global parameters are initialised and validated.

// Ends the program with exit code 1 when no stop condition is set.
void CheckStopCondition();

// Refuses (exit code 2) a `time` limit that the run would reach only after
// 2^31 - 1 slots, decided as the loop adds the slot length: the simulated
// clock is a running sum, which drifts from `time` / `slot` by up to a few
// hundred slots near the limit. Under RTS/CTS access the rest of each
// exchange is added at once, at random moments, so there the check keeps a
// margin of one exchange and 2048 slots. Also refuses, whatever the stop
// condition, a `slot` so long that the clock could pass the largest double
// within the run's slots (the counter's under a frames or runs limit). A
// `warmup` is refused (exit code 2) when it and the measured run's `time`
// or `steps` limit need more than 2^31 - 1 slots, less a margin of 2^-10,
// together.
void CheckTimeLimit();

// The number of stations the run has, `nn` (which ConfigureParams sets
// from a `topology`), once a topology's parse has refused a bad group
// (ending the program with exit code 5 or 2).
int32_t StationCount();

// Refuses (exit code 2) a `shownode` beyond the stations, a `frames` or
// `runs` limit without stations, and one that `stations` stations cannot
// reach before the slot counter's limit (MaxAttempts, each station with
// its class's frame): such a run would only end at that limit, with a load
// much later than without.
void CheckStations(int32_t stations, const ClassList& classes = ClassList());

// The most attempts, and so frames, that `stations` stations can make in
// 2^31 - 1 slots when each transmission lasts `frame_slots` slots: each
// attempt the receiver counts ends a transmission of its own, and a
// station's transmissions do not overlap.
int64_t MaxAttempts(int32_t stations, int32_t frame_slots);

// The frames the queues of all stations with a load may hold together:
// their arrival times are reserved before the run.
constexpr int64_t kMaxQueuedFrames = int64_t{1} << 26;

// The classes of `stations` stations, read once from `classes`
// (params/ClassList.h): what the stations' configurations are built from.
// Refuses (exit code 2) the list at its first bad item, and a class whose
// derived parameters cannot run (CheckClassParameters), naming the item;
// warns of a class's rate that is not a standard one (the class uses the
// standard rate below it, as the run does), and of an AIFS longer than the
// class's answer: a station waits for its answer within its DIFS, so such
// a class's stations count every attempt as failed.
ClassList CheckClasses(int32_t stations);

// The load of each of `stations` stations (0: saturated), read once from
// `load`, `loads` (params/LoadList.h) and the classes' `load`: a station
// that `loads` names takes its item's rate, one in a class that gives a
// load that load, any other `load`. What the traffic and the stations are
// built from. Refuses (exit code 2) a `loads` list at its first bad item
// (one that names a station beyond `stations` included), a station whose
// load both `loads` and its class give, a `load` or rate beyond MaxLoad for
// the slot, and queues that would hold more than kMaxQueuedFrames frames in
// all. Without any station with a load it warns of `arrivals`, `queue` and
// `pdf_sojourn`, which then have no effect.
std::vector<double> CheckTraffic(int32_t stations, const ClassList& classes);
// The same without classes.
std::vector<double> CheckTraffic(int32_t stations);

// Every check above, in the order a run makes them, for the dry run; the
// run's classes.
ClassList CheckRunSettings();

class Traffic;

// After the run, before the report: one warning when the loaded stations'
// queues grew (Traffic::Grew), saying that they were beyond saturation and
// that `sojourn` and `delay` cover the delivered frames only. With `strict`
// it is an error instead (exit code 2, nothing on standard output), known
// only once the run is over.
void CheckQueuesAfterRun(const Traffic& traffic);

#endif  // VANT_CORE_MEDIUM_RUNCHECKS_H_
