#include "core/medium/RunChecks.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "core/medium/Globals.h"
#include "core/medium/SlotClock.h"
#include "core/medium/Topology.h"
#include "core/medium/Traffic.h"
#include "params/LoadList.h"
#include "support/Failure.h"
#include "support/Functions.h"

void CheckStopCondition() {
  // Negative limits count as not set.
  if (params.frames > 0 || params.runs > 0 || params.steps > 0 || params.time > 0.0) return;
  Fail(1,
       "Error: You must specify a valid stop condition, either 'time', 'steps', 'runs' or "
       "'frames' (in order of precedence).");
}

namespace {

// How many slots the loop plays before its clock reaches `time`, when it
// only ever adds `slot` (INT32_MAX + 1 for "more than the counter holds").
int64_t SlotsUntil(double time, double slot) {
  SlotClock clock(slot);
  double t = 0.0;
  const int32_t done = clock.Add(t, INT32_MAX, time);
  return t < time ? int64_t{INT32_MAX} + 1 : done;
}

// Refuses a slot so long that the run's clock, the running sum of its
// slots, could pass the largest double: the most slots it counts are the
// counter's under a frames or runs limit, else the steps or the time
// limit's, and the rest of an exchange past them.
void CheckClockStaysFinite() {
  const int32_t tail = params.basic == 0 ? std::max(params.slots_tail, 0) : 0;
  double slots = INT32_MAX;
  if (params.frames <= 0 && params.runs <= 0) {
    slots = params.steps > 0 ? params.steps : std::ceil(params.time / params.slot);
  }
  slots += tail;
  // Room for the rounding of the running sum (below 2^-22 of it within
  // 2^31 slots), which also covers a time limit's drift.
  const double most = std::numeric_limits<double>::max() / (1 + 0x1p-20);
  if (slots * params.slot <= most) return;
  Fail(2,
       "Error: option 'slot' must be at most %g s with this stop condition (%.0f slots of it "
       "must add up to a finite time), got '%s'\n",
       most / slots, slots, params.Quote("slot", params.slot).c_str());
}

}  // namespace

namespace {

// A warm-up and the measured run's `time` or `steps` limit after it must
// fit in the slot counter together; the margin covers the drift of the
// running sum and RTS/CTS tails.
void CheckWarmUp() {
  if (!(params.warmup > 0.0)) return;
  double slots = params.warmup / params.slot;
  if (params.frames <= 0 && params.runs <= 0) {
    slots += params.steps > 0 ? params.steps : params.time / params.slot;
  }
  if (!(slots <= INT32_MAX * (1 - 0x1p-10))) {
    Fail(2,
         "Error: option 'warmup' must leave the run at most 2147483647 slots of %g s with its "
         "limit (warm-up and run at most %g s in all), got '%s'\n",
         params.slot, INT32_MAX * (1 - 0x1p-10) * params.slot,
         params.Quote("warmup", params.warmup).c_str());
  }
}

}  // namespace

void CheckTimeLimit() {
  CheckWarmUp();
  if (params.frames > 0 || params.runs > 0 || params.steps > 0 || !(params.time > 0.0)) {
    CheckClockStaysFinite();
    return;
  }
  const double estimate = params.time / params.slot;
  // Near the counter's limit each addition rounds by at most 2^-20 of a
  // slot, so far from it the quotient decides; in between, the sum as the
  // loop forms it.
  const double limit = INT32_MAX;
  bool too_long = !(estimate <= limit * (1 + 0x1p-16));
  if (!too_long && estimate > limit * (1 - 0x1p-16)) {
    int64_t slots = SlotsUntil(params.time, params.slot);
    if (params.basic == 0) {
      slots = std::max<int64_t>(slots, static_cast<int64_t>(std::ceil(estimate)));
      slots += std::max(params.slots_tail, 0) + 2048;
    }
    too_long = slots > INT32_MAX;
  }
  if (too_long) {
    Fail(2,
         "Error: option 'time' must need at most 2147483647 slots of %g s (at most %g s), got "
         "'%s'\n",
         params.slot, INT32_MAX * params.slot, params.Quote("time", params.time).c_str());
  }
  CheckClockStaysFinite();
}

int32_t StationCount() {
  if (params.topology.count > 0) {
    // ConfigureParams took the count into `nn`; the parse refuses a bad text.
    const Topology topology(params.topology.source, params.rssi_thr_uw + 1.0);
    (void)topology;
  }
  return params.nn;
}

int64_t MaxAttempts(int32_t stations, int32_t frame_slots) {
  // A station's transmissions begin at least `frame_slots` apart, in the
  // slots 0 .. 2^31 - 2.
  return static_cast<int64_t>(stations) * (int64_t{INT32_MAX} / std::max(frame_slots, 1) + 1);
}

namespace {

// The most attempts the stations of `classes` make in 2^31 - 1 slots, each
// with its class's frame (MaxAttempts per station).
int64_t MaxClassAttempts(int32_t stations, const ClassList& classes) {
  std::vector<int32_t> frame_slots(classes.classes.size() + 1, params.L);
  for (size_t k = 0; k < classes.classes.size(); ++k) {
    VantParams derived;
    ClassParameters(params, classes.classes[k], &derived);
    frame_slots[k + 1] = derived.L;
  }
  int64_t most = 0;
  for (int32_t j = 0; j < stations; ++j) {
    most += MaxAttempts(
        1, frame_slots[static_cast<size_t>(classes.of_station[static_cast<size_t>(j)])]);
  }
  return most;
}

}  // namespace

void CheckStations(int32_t stations, const ClassList& classes) {
  if (params.shownode >= stations && stations == 0) {
    Fail(2, "Error: option 'shownode' must be -1 when there are no stations, got '%s'\n",
         params.Quote("shownode", params.shownode).c_str());
  }
  if (params.shownode >= stations) {
    Fail(2, "Error: option 'shownode' must lie in -1..%ld (the stations are 0..%ld), got '%s'\n",
         static_cast<long>(stations) - 1, static_cast<long>(stations) - 1,
         params.Quote("shownode", params.shownode).c_str());
  }
  if (stations == 0 && (params.frames > 0 || params.runs > 0)) {
    Fail(2,
         "Error: a 'frames' or 'runs' limit needs at least 1 station to be reached; use 'time' "
         "or 'steps' with nn=0\n");
  }
  // The limit that decides the run (frames before runs, as the stop rule).
  const bool frames = params.frames > 0;
  const int32_t limit = frames ? params.frames : params.runs;
  const int64_t most = MaxAttempts(stations, params.L);
  if (classes.Any() && limit > MaxClassAttempts(stations, classes)) {
    const char* name = frames ? "frames" : "runs";
    Fail(2,
         "Error: option '%s' must be at most %lld (%ld stations whose transmissions last their "
         "classes' slots make no more %s in the slot counter's 2147483647 slots), got '%s'\n",
         name, static_cast<long long>(MaxClassAttempts(stations, classes)),
         static_cast<long>(stations), frames ? "frames" : "attempts",
         params.Quote(name, limit).c_str());
  }
  if (!classes.Any() && limit > most) {
    const char* name = frames ? "frames" : "runs";
    Fail(2,
         "Error: option '%s' must be at most %lld (%ld station%s whose transmissions last %ld "
         "slots make no more %s in the slot counter's 2147483647 slots), got '%s'\n",
         name, static_cast<long long>(most), static_cast<long>(stations), stations == 1 ? "" : "s",
         static_cast<long>(params.L), frames ? "frames" : "attempts",
         params.Quote(name, limit).c_str());
  }
}

namespace {

// One warning for each option of the traffic that was given although no
// station has a load, in the form of the option table's "no effect". The
// sojourn distribution is still printed, as its header alone.
void WarnTrafficWithoutLoad() {
  for (const char* name : {"arrivals", "queue", "pdf_sojourn"}) {
    const char* typed = params.TypedText(name);
    if (typed == nullptr) continue;
    const bool header = name == std::string("pdf_sojourn") && params.pdf_sojourn != 0;
    Warn("option '%s' has no effect without a load, got '%s'; %s", name, QuotedStart(typed).c_str(),
         header ? "the distribution holds no frame" : "it is ignored");
  }
}

}  // namespace

ClassList CheckClasses(int32_t stations) {
  ClassList list;
  ClassListError error;
  if (!ReadClasses(params.classes, params.slot, stations, &list, &error)) {
    Fail(2, "Error: option 'classes' item %ld, '%s', %s\n", static_cast<long>(error.item),
         error.text.c_str(), error.why.c_str());
  }
  for (size_t k = 0; k < list.classes.size(); ++k) {
    const StationClass& c = list.classes[k];
    VantParams derived;
    ClassParameters(params, c, &derived);
    if (c.given[kClassB] && derived.B != c.value[kClassB]) {
      Warn(
          "option 'classes' item %ld, '%s', has 'B:%.0f', not a standard rate; the class uses %ld "
          "bit/s",
          static_cast<long>(k + 1), c.text.c_str(), c.value[kClassB], static_cast<long>(derived.B));
    }
    if (c.given[kClassAifsn] && derived.no_difs == 0 &&
        derived.slots_difs > derived.slots_response) {
      Warn(
          "option 'classes' item %ld, '%s', gives an AIFS of %ld slots, longer than its SIFS "
          "and answer (%ld slots): its stations wait for an answer within their AIFS and count "
          "every attempt as failed",
          static_cast<long>(k + 1), c.text.c_str(), static_cast<long>(derived.slots_difs),
          static_cast<long>(derived.slots_response));
    }
    std::string why;
    if (!CheckClassParameters(derived, &why)) {
      Fail(2, "Error: option 'classes' item %ld, '%s', %s\n", static_cast<long>(k + 1),
           c.text.c_str(), why.c_str());
    }
  }
  return list;
}

namespace {

// Each station's load as its class gives it, into `rates`, where `loads`
// (whose item naming each station is `named`) does not name the station.
void TakeClassLoads(const ClassList& classes, const std::vector<int32_t>& named,
                    std::vector<double>* rates) {
  for (size_t k = 0; k < classes.classes.size(); ++k) {
    const StationClass& c = classes.classes[k];
    if (!c.given[kClassLoad]) continue;
    for (int32_t j = c.first; j <= c.last; ++j) {
      const int32_t item = named[static_cast<size_t>(j)];
      if (item != 0) {
        Fail(2,
             "Error: option 'classes' item %ld, '%s', gives station %ld a load, which option "
             "'loads' item %ld gives too\n",
             static_cast<long>(k + 1), c.text.c_str(), static_cast<long>(j),
             static_cast<long>(item));
      }
      (*rates)[static_cast<size_t>(j)] = c.value[kClassLoad];
    }
  }
}

// The frames the queues of the stations with a load hold together, with
// each station's queue as its class gives it.
int64_t QueuedFrames(const ClassList& classes, const std::vector<double>& rates) {
  int64_t frames = 0;
  for (size_t j = 0; j < rates.size(); ++j) {
    if (!(rates[j] > 0)) continue;
    const int32_t number = classes.Any() ? classes.of_station[j] : 0;
    const StationClass* c =
        number > 0 ? &classes.classes[static_cast<size_t>(number - 1)] : nullptr;
    frames += c != nullptr && c->given[kClassQueue] ? static_cast<int64_t>(c->value[kClassQueue])
                                                    : params.queue;
  }
  return frames;
}

}  // namespace

std::vector<double> CheckTraffic(int32_t stations, const ClassList& classes) {
  if (params.load > MaxLoad(params.slot)) {
    Fail(2,
         "Error: option 'load' must be at most %g frames per second with slots of %g s (%g "
         "frames a slot), got '%s'\n",
         MaxLoad(params.slot), params.slot, kMaxArrivalsPerSlot,
         params.Quote("load", params.load).c_str());
  }
  std::vector<double> rates;
  std::vector<int32_t> named;
  LoadListError error;
  if (!StationLoads(params.loads, params.load, params.slot, stations, &rates, &error, &named)) {
    Fail(2, "Error: option 'loads' item %ld, '%s', %s\n", static_cast<long>(error.item),
         error.text.c_str(), error.why.c_str());
  }
  TakeClassLoads(classes, named, &rates);
  const int64_t loaded = std::count_if(rates.begin(), rates.end(), [](double r) { return r > 0; });
  if (loaded == 0) WarnTrafficWithoutLoad();
  const int64_t queued = QueuedFrames(classes, rates);
  if (queued > kMaxQueuedFrames && queued == loaded * params.queue) {
    Fail(2,
         "Error: option 'queue' must be at most %lld frames with %lld stations with a load (their "
         "queues are reserved before the run, 8 bytes a frame, 512 MiB at most), got '%s'\n",
         static_cast<long long>(kMaxQueuedFrames / loaded), static_cast<long long>(loaded),
         params.Quote("queue", params.queue).c_str());
  }
  if (queued > kMaxQueuedFrames) {
    Fail(2,
         "Error: options 'queue' and 'classes' give the %lld stations with a load queues of %lld "
         "frames in all; they must hold at most %lld (reserved before the run, 8 bytes a frame)\n",
         static_cast<long long>(loaded), static_cast<long long>(queued),
         static_cast<long long>(kMaxQueuedFrames));
  }
  return rates;
}

std::vector<double> CheckTraffic(int32_t stations) { return CheckTraffic(stations, ClassList()); }

ClassList CheckRunSettings() {
  CheckStopCondition();
  CheckTimeLimit();
  const int32_t stations = StationCount();
  ClassList classes = CheckClasses(stations);
  CheckTraffic(stations, classes);
  CheckStations(stations, classes);
  return classes;
}

void CheckQueuesAfterRun(const Traffic& traffic) {
  if (!traffic.Any() || !traffic.Grew()) return;
  Warn(
      "the stations were beyond saturation: their queues grew (%ld frames still queued at the "
      "end, %ld of the %ld frames offered not carried); sojourn and delay cover the delivered "
      "frames only",
      static_cast<long>(traffic.Queued()), static_cast<long>(traffic.Queued() + traffic.Lost()),
      static_cast<long>(traffic.Offered()));
}
