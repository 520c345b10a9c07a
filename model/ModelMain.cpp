// vant-model: Bianchi's saturation model beside the simulator. It takes the
// simulator's options through the same registry and Initialize, so it works
// with the same slot counts, and prints one row of predictions.

#include <cmath>
#include <cstdio>

#include "core/medium/Globals.h"
#include "core/medium/RunChecks.h"
#include "model/BianchiModel.h"
#include "model/ClassModel.h"
#include "model/LoadModel.h"
#include "stats/SimpleStats.h"
#include "support/Failure.h"

namespace {

constexpr const char* kHelpNote =
    "\nvant-model prints Bianchi's saturation model for the options given, with the\n"
    "slot counts Vant derives from them: nn, W, m, tau, p, Ptr, Ps, S_slots, S, T,\n"
    "delay (the mean service time of a delivered frame, seconds).\n"
    "The model assumes an ideal channel (every station hears every other one, no\n"
    "fading); with fading or a topology it prints the ideal-channel prediction and a\n"
    "warning on standard error. The stop conditions play no part.\n"
    "With load=R (frames/s per station) it prints the load model instead: nn, W, m,\n"
    "load, tau, p, Ptr, Ps, S_slots, S, T, delay, rho (the chance that a departing\n"
    "frame leaves another queued), offered_S.\n"
    "With classes=... (saturated classes, every draw at least 1 slot) it prints one\n"
    "row per class: class, stations, W, m, tau, p, T, S, pktps,\n"
    "delay, drop; then the network's S and T.\n";

// The share of the saturated rate from which the load model warns: the
// recorded runs at 90 % are within the README's table, those from 94 % on
// ("just below the knee") are not.
constexpr double kKneeShare = 0.92;

// A non-null result counts as the flag being given, whatever value came with it.
bool HelpRequested() {
  return params.ExtractParameter("-h", "") != nullptr ||
         params.ExtractParameter("--help", "") != nullptr ||
         params.ExtractParameter("/?", "") != nullptr;
}

// The load model's warnings, each where it applies: near and beyond the
// knee, where its errors against the simulator grow, and where its fixed
// point did not settle. Below 92 % of the saturated rate it is within the
// figures the README's table gives, and says nothing.
void WarnWhereTheLoadModelIsOff(const LoadModel& model) {
  BianchiModel saturated;
  saturated.Solve();
  // No station, no load to warn about; no saturated rate, every load
  // beyond it.
  const double share = saturated.S > 0.0       ? model.offered_S / saturated.S
                       : model.offered_S > 0.0 ? HUGE_VAL
                                               : 0.0;
  if (share >= kKneeShare || model.rho >= 1.0) {
    Warn(
        "the load is near or beyond the knee (offered %.3g, %.3g %% of the saturated S %.3g), "
        "where the load model's collision probability and service time are off by up to 20 %% "
        "and more at the knee itself (README, \"The load model\")",
        model.offered_S, 100.0 * share, saturated.S);
  }
  if (!model.settled) {
    Warn(
        "the load model's fixed point did not settle in %ld rounds (its chain swings between a "
        "light and a crowded mode, or its rates between two rounds); the round that moved least, "
        "by %.2g, stands",
        static_cast<long>(model.rounds), model.last_change);
  }
}

// The class model covers saturated classes that draw at least 1 slot:
// anything else is refused (exit code 2).
void RefuseWhatTheClassModelLacks(const ClassList& classes) {
  for (size_t k = 0; k < classes.classes.size(); ++k) {
    const StationClass& c = classes.classes[k];
    const char* lack = nullptr;
    if (c.given[kClassLoad] && c.value[kClassLoad] > 0) {
      lack = "a load (the class model covers saturated stations)";
    } else if (c.given[kClassOffsetCw] && c.value[kClassOffsetCw] < 1 && params.ath_real == 0) {
      lack = "an offset_cw of 0 (the class model needs every draw to be at least 1 slot)";
    }
    VantParams derived;
    ClassParameters(params, c, &derived);
    if (lack == nullptr && derived.no_difs == 0 && derived.slots_difs > derived.slots_response) {
      lack = "an AIFS longer than its answer (its stations count every attempt as failed)";
    }
    if (lack != nullptr) {
      Fail(2, "Error: vant-model: option 'classes' item %ld, '%s', gives %s\n",
           static_cast<long>(k + 1), c.text.c_str(), lack);
    }
  }
  if (params.offset_cw < 1) {
    Fail(2,
         "Error: vant-model's class model needs every backoff draw to be at least 1 slot "
         "(offset_cw >= 1), got offset_cw=%s\n",
         params.Quote("offset_cw", params.offset_cw).c_str());
  }
  if (params.load > 0.0) {
    Fail(2, "Error: vant-model's class model covers saturated stations, got load=%s\n",
         params.Quote("load", params.load).c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  UnconfiguredParams().title = "Vant model";
  UnconfiguredParams().GetArguments(argc, argv);
  if (HelpRequested()) std::fputs(kHelpNote, stdout);
  ConfigureParams(argc, argv);
  const bool loaded = params.load > 0.0;
  if (params.stats.count > 0) {
    SimpleStats::WarnUnknownNames(params.stats,
                                  loaded ? LoadModel::ColumnNames() : BianchiModel::ColumnNames());
  }
  if (params.loads != nullptr && *params.loads != '\0') {
    Fail(2, "Error: vant-model covers equal loads only ('load'), got loads='%s'\n", params.loads);
  }
  if (loaded && params.offset_cw < 1 && params.ath_real == 0) {
    Fail(2,
         "Error: vant-model's load model needs every backoff draw to be at least 1 slot "
         "(offset_cw >= 1), got offset_cw=%s\n",
         params.Quote("offset_cw", params.offset_cw).c_str());
  }
  if (loaded && params.arrivals != 0) {
    Warn("the load model assumes Poisson arrivals; with periodic ones it predicts Poisson's");
  }

  if (params.topology.count > 0) {
    // The topology's own parser gives the station count (and refuses a bad
    // index with the simulator's message); what the stations hear is ignored.
    Warn(
        "the model assumes an ideal channel; with a topology it predicts %ld stations that all "
        "hear each other",
        static_cast<long>(StationCount()));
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

  if (params.classes != nullptr && *params.classes != '\0') {
    const ClassList classes = CheckClasses(StationCount());
    RefuseWhatTheClassModelLacks(classes);
    ClassModel model(classes);
    model.Solve();
    model.Print();
  } else if (loaded) {
    LoadModel model;
    model.Solve();
    WarnWhereTheLoadModelIsOff(model);
    model.Print();
  } else {
    BianchiModel model;
    model.Solve();
    model.Print();
  }
  CheckOutputWritten();
  return 0;
}
