#ifndef VANT_CORE_RUNCHECKS_H_
#define VANT_CORE_RUNCHECKS_H_

#include <cstdint>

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
// margin of one exchange and 2048 slots. A `warmup` is refused (exit code
// 2) when it and the measured run's `time` or `steps` limit need more than
// 2^31 - 1 slots, less a margin of 2^-10, together.
void CheckTimeLimit();

// The number of stations the run has, `nn` (which ConfigureParams sets
// from a `topology`), once a topology's parse has refused a bad group
// (ending the program with exit code 5 or 2).
int32_t StationCount();

// Refuses (exit code 2) a `shownode` beyond the stations and a `frames` or
// `runs` limit without stations.
void CheckStations(int32_t stations);

// The frames the queues of all stations with a load may hold together:
// their arrival times are reserved before the run.
constexpr int64_t kMaxQueuedFrames = int64_t{1} << 26;

// Refuses (exit code 2) a `loads` list that names a station beyond
// `stations`, and queues that would hold more than kMaxQueuedFrames
// frames in all.
void CheckTraffic(int32_t stations);

// Every check above, in the order a run makes them, for the dry run.
void CheckRunSettings();

class Traffic;

// After the run, before the report: one warning when the loaded stations'
// queues grew (Traffic::Grew), saying that they were beyond saturation and
// that `sojourn` and `delay` cover the delivered frames only. With `strict`
// it is an error instead (exit code 2, nothing on standard output), known
// only once the run is over.
void CheckQueuesAfterRun(const Traffic& traffic);

#endif  // VANT_CORE_RUNCHECKS_H_
