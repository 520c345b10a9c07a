/*
 * Measures wall-clock spans with gettimeofday: start notes one time, stop notes another and stores
 * the difference in elapsed, which get and print read.
 */
#include "stats/Stopwatch.h"

#include <sys/time.h>

#include <cstdio>

Stopwatch::Stopwatch() : t_start{0, 0}, t_stop{0, 0}, elapsed(0.0), running(0) {}

Stopwatch::Stopwatch(bool run) : Stopwatch() {
  if (run) start();
}

Stopwatch::~Stopwatch() {}

Stopwatch::TimeValue Stopwatch::Now() {
  struct timeval now;
  gettimeofday(&now, nullptr);
  return TimeValue{static_cast<int32_t>(now.tv_sec), static_cast<int32_t>(now.tv_usec)};
}

void Stopwatch::start() {
  running = 1;
  t_start = Now();
}

double Stopwatch::stop() {
  t_stop = Now();
  running = 0;
  // The microsecond part may be negative and still sums correctly: from 1 s 900000 to 3 s 100000
  // gives 2 - 0.8 = 1.2.
  elapsed = static_cast<double>(t_stop.sec - t_start.sec) +
            static_cast<double>(t_stop.usec - t_start.usec) / 1000000;
  return elapsed;
}

void Stopwatch::toggle() {
  if (running != 0) {
    stop();
  } else {
    start();
  }
}

// While the watch runs, this is still the span of the previous stop, or 0.
double Stopwatch::get() const { return elapsed; }

void Stopwatch::print(const char* label) const {
  std::fprintf(stderr, "# %s%s%g sec\n", label != nullptr ? label : "", label != nullptr ? " " : "",
               elapsed);
}
