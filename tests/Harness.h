#ifndef VANT_TESTS_HARNESS_H_
#define VANT_TESTS_HARNESS_H_

// What the tests and the fuzz targets share to run the program's
// configuration many times in one process: an argument list as main
// receives it, and the one way to put the global parameter set back to its
// defaults and configure it from such a list. How a program's exit (an
// error, help) is caught stays with each side: the tests throw it to the
// test that expects it, the fuzz targets turn it into a rejected input.
// Needs nothing but the project (no test framework), so that fuzz/ can
// include it.

#include <new>
#include <string>
#include <vector>

#include "core/engines/EngineChoice.h"
#include "core/medium/Globals.h"
#include "core/medium/VantNetwork.h"
#include "core/report/VantReport.h"
#include "stats/SimpleStats.h"
#include "stats/Stopwatch.h"

namespace vant_harness {

// The program name "vant" followed by the given texts, with argv[argc] a
// null pointer as for main. String and list options refer into the texts,
// so the list must outlive the parameter set that read it.
class ArgList {
 public:
  explicit ArgList(const std::vector<std::string>& args) : texts_{"vant"} {
    texts_.insert(texts_.end(), args.begin(), args.end());
    for (std::string& text : texts_) pointers_.push_back(&text[0]);
    pointers_.push_back(nullptr);
  }
  ArgList(const ArgList&) = delete;
  ArgList& operator=(const ArgList&) = delete;

  int argc() const { return static_cast<int>(texts_.size()); }
  char** argv() { return pointers_.data(); }

 private:
  std::vector<std::string> texts_;
  std::vector<char*> pointers_;
};

// Rebuilds `params` with its defaults, as at program start, and forgets
// that a header line was printed. The old parameter set may refer into an
// older ArgList: destroy that one only after this call.
inline void ResetParams() {
  VantParams& set = UnconfiguredParams();
  set.~VantParams();
  new (&set) VantParams();
  SimpleStats::ResetHeaderOnce();
}

// ResetParams, then the program's own configuration steps on `list`. An
// error or help ends the program as the installed failure handler does.
inline void ConfigureFrom(ArgList& list) {
  ResetParams();
  ConfigureParams(list.argc(), list.argv());
}

// Runs a built network as the program does: the service-time log when the
// report asks for it, then the engine the options choose, to the end of
// the stop rule.
inline void Run(VantNetwork& network) {
  if (VantReport::NeedsServiceTimes()) {
    network.service_log.Enable(VantReport::TrackedStations(network));
  }
  Simulate(network);
}

// The report of a finished run on standard output, as the program prints
// it (the "sim" line, at `debug` 2 and above, from a watch never started).
inline void Report(const VantNetwork& network) {
  const Stopwatch loop_watch;
  VantReport(network, loop_watch).Print();
}

}  // namespace vant_harness

#endif  // VANT_TESTS_HARNESS_H_
