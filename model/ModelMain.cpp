// vant-model: Bianchi's saturation model beside the simulator. It takes the
// simulator's options through the same registry and Initialize, so it works
// with the same slot counts, and prints one row of predictions.

#include <cstdio>

#include "core/Globals.h"
#include "core/RunChecks.h"
#include "model/BianchiModel.h"
#include "stats/SimpleStats.h"
#include "support/Failure.h"

namespace {

constexpr const char* kHelpNote =
    "\nvant-model prints Bianchi's saturation model for the options given, with the\n"
    "slot counts Vant derives from them: nn, W, m, tau, p, Ptr, Ps, S_slots, S, T,\n"
    "delay (the mean service time of a delivered frame, seconds).\n"
    "The model assumes an ideal channel (every station hears every other one, no\n"
    "fading); with fading or a topology it prints the ideal-channel prediction and a\n"
    "warning on standard error. The stop conditions play no part.\n";

bool HelpRequested() {
  return params.ExtractParameter("-h", "") != nullptr ||
         params.ExtractParameter("--help", "") != nullptr ||
         params.ExtractParameter("/?", "") != nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  params.title = "Vant model";
  params.GetArguments(argc, argv);
  if (HelpRequested()) std::fputs(kHelpNote, stdout);
  ConfigureParams(argc, argv);
  if (params.stats.count > 0)
    SimpleStats::WarnUnknownNames(params.stats, BianchiModel::ColumnNames());

  if (params.topology.count > 0) {
    // The topology's own parser gives the station count (and refuses a bad
    // index with the simulator's message); what the stations hear is ignored.
    params.nn = StationCount();
    Warn(
        "the model assumes an ideal channel; with a topology it predicts %ld stations that all "
        "hear each other",
        static_cast<long>(params.nn));
  } else if (params.rssi_typ != 0) {
    Warn(
        "the model assumes an ideal channel; with fading (rssi_typ=%ld) it prints the "
        "ideal-channel prediction",
        static_cast<long>(params.rssi_typ));
  }
  if (params.no_difs == 0 && params.slots_response < params.slots_difs) {
    Warn(
        "slots_response (%ld) is shorter than slots_difs (%ld): the stations count every "
        "attempt as failed, which the model does not describe",
        static_cast<long>(params.slots_response), static_cast<long>(params.slots_difs));
  }

  BianchiModel model;
  model.Solve();
  model.Print();
  CheckOutputWritten();
  return 0;
}
