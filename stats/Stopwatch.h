#ifndef VANT_STATS_STOPWATCH_H_
#define VANT_STATS_STOPWATCH_H_

#include <cstdint>

// A wall-clock stopwatch with microsecond resolution. Time is not
// accumulated: every stop measures from the latest start. print writes
// "# LABEL SECONDS sec" to standard error, so timing never mixes with the
// results on standard output.
class Stopwatch {
 public:
  struct TimeValue {
    int32_t sec;
    int32_t usec;
  };

  Stopwatch();
  explicit Stopwatch(bool run);
  virtual ~Stopwatch();

  void start();
  // Notes the time, stops, and returns the span since the latest start.
  double stop();
  void toggle();
  double get() const;
  // "# %s%s%g sec\n"; a null label leaves out the label and its blank.
  void print(const char* label) const;

  TimeValue t_start;
  TimeValue t_stop;
  double elapsed;
  int16_t running;

 private:
  static TimeValue Now();
};

#endif  // VANT_STATS_STOPWATCH_H_
