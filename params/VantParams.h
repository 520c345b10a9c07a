#ifndef VANT_PARAMS_VANTPARAMS_H_
#define VANT_PARAMS_VANTPARAMS_H_

#include <cstdint>
#include <string>

#include "params/SimParams.h"
#include "support/CSV.h"

// The simulator's parameter set: one field per option, bearing the option's
// first name, and the values derived from them. Each option is declared
// once, in the option table (params/OptionTable.h): name, field, default,
// help text and accepted values; the constructor, the registration (and so
// the help) and CheckOptions all read that table. The driver registers the
// options (RegisterOptions), answers help, checks the typed values
// (CheckOptions), then Initialize derives every duration in seconds and
// whole slots, every power in microwatts, and applies the rules by which
// some options force others, and Validate refuses what the model cannot
// run. From then on the network, the stations and the report only read it.
//
// Units: `time_...` seconds, `slots_...` slots, `..._uw` microwatts.
//
// The constructor and the registration are defined with the table
// (OptionTable.cpp), CheckOptions and PrintValues with the other readers of
// the typed values (TypedValues.cpp), the rest in VantParams.cpp.
class VantParams : public SimParams {
 public:
  VantParams();
  virtual ~VantParams();

  // Registers `optfile`, the only option read before the options file.
  void RegisterOptfile();
  // Registers every other option, in the order the help lists them.
  void RegisterOptions();

  // After registration and help: warns of arguments that name no option,
  // then refuses (exit code 2) a typed value outside the accepted values of
  // its option, quoting what was typed, and warns of a value not taken as
  // typed: a number not read whole, a switch or choice outside its
  // documented values, a rate that Initialize rounds, an option that has
  // no effect. Values that another option replaces are not looked at.
  // With `strict` every warning is an error (exit code 2). Every option's name, default, help
  // and accepted values stand in one table, which registration, help and
  // this check all read.
  // REQUIRES: before Initialize, which replaces some of the typed values.
  void CheckOptions() const;

  // Reseeds the generator when the `seed` option was given (CheckOptions
  // has refused a seed that is not a decimal number in 0..4294967295).
  void ApplySeed() const;

  // Derives the timing and the power levels; runs once, after help.
  void Initialize();

  // Refuses, with exit code 2, combinations of values and derived durations
  // with which the model cannot run or whose counts would not fit 32 bits
  // (and so print wrong numbers): each message names the options and their
  // accepted range. Runs after Initialize, before the network is built;
  // Initialize derives such values without overflowing (saturating) so that
  // this test sees them. A given `L` too short for the frame's overhead only
  // warns: the run goes on with the model's negative payload.
  void Validate() const;

  // The dry run's output: one "name=value" line per option (synonyms left
  // out) in help order, each value as the run uses it: integers in
  // decimal, floats exactly ("%.17g" reads back to the same double), texts
  // and lists as typed (nothing after "=" when not given).
  // REQUIRES: after Initialize and the run's own checks.
  void PrintValues() const;

  // The listings that `list` asks for instead of a run, and the word that
  // names each (false for a word that names none).
  enum class Listing { kNone, kOptions, kColumns };
  static bool ListingNamed(const char* text, Listing* listing);
  // The listing asked for, kNone without `list`.
  // REQUIRES: after CheckOptions, which refuses a word that names none.
  Listing AskedListing() const;

  // The text typed for the option `name`, or else `value` as "%g" prints
  // it: what a refusal quotes.
  std::string Quote(const char* name, double value) const;

  // The smallest whole number of slots not shorter than `seconds`.
  int32_t Slotify(double seconds) const;

  const char* optfile;
  int32_t runs;
  double time;
  int32_t frames;
  int32_t steps;
  int32_t B;
  int32_t DATA;
  int32_t APP;
  int32_t nn;
  int32_t debug;
  int16_t csv;
  int16_t pdf_nodes;
  int16_t header;
  int32_t shownode;
  int32_t pdf_idle;
  int32_t pdf_delay;
  int32_t stage_max;
  int32_t retry_limit;
  int32_t retry_limit_f;
  int32_t cw_min;
  int32_t offset_cw;
  double sifs;
  double difs;
  double slot;
  double delta;
  int32_t no_difs;
  int32_t basic;
  int32_t ath_real;
  int32_t ct_ack_rate;
  double time_data;
  double time_rts;
  double time_final_ack;
  double time_response;
  int32_t rssi_typ;
  double rssi_thr;
  double rssi_min;
  double rssi_max;
  double rssi_avg;
  double rssi_thr_uw;
  double rssi_min_uw;
  double rssi_max_uw;
  double rssi_avg_uw;
  int32_t L;
  int32_t slots_data;
  int32_t slots_response;
  int32_t slots_difs;
  int32_t slots_tail;
  CSV stats;
  CSV topology;

  // Beyond the model: the generator's seed as given (none: clock seed),
  // the fast-forward switch of the slot loop, warnings as errors (`strict`),
  // the dry run that prints the values instead of simulating (`check`) and
  // the listings printed instead of a run (`list`).
  const char* seed;
  int32_t ffwd;
  int32_t strict;
  int32_t check;
  const char* list;

  // Traffic below saturation (docs/traffic.md), beyond the model: each
  // station's load in frames per second (0: saturated), the per-station
  // loads as typed, the arrival kind (0 Poisson, 1 periodic), the queue's
  // capacity in frames and the sojourn distribution switch.
  double load;
  const char* loads;
  int32_t arrivals;
  int32_t queue;
  int32_t pdf_sojourn;
  // Seconds of simulated time played before the measured run, in no
  // measure (core/medium/RunClock.h, "The warm-up").
  double warmup;
  // Classes of stations as typed (params/ClassList.h, docs/classes.md) and
  // the switch of the report's rows per class.
  const char* classes;
  int32_t pdf_classes;

  // Whether `L` was given (Initialize derives it otherwise): a class's
  // parameters are derived again from the run's (params/ClassList.h).
  bool LGiven() const { return l_given_; }

  // The medium's timing rules (docs/timing.md), beyond the model, each off
  // by default: `timing` as typed ("slots" or "exact"; none: slots) and
  // its switch `exact_timing`, derived by Initialize; the ACK and CTS
  // timeout switch; the control frames' rate rule as typed (none: the
  // rates of `ct_ack_rate`).
  const char* timing;
  int32_t ack_timeout;
  const char* control_rate;
  int32_t at_once;
  // EIFS instead of a DIFS: 1 after a frame received in error, 2 also after
  // every collision (0: never).
  int32_t eifs;
  bool exact_timing;
  // Derived by Initialize for the timing rules. The contended frame's
  // exact length (the data frame in basic access, the RTS under RTS/CTS,
  // whose SIFS moves into the rest of the exchange with `exact_timing`);
  // the rest of an RTS/CTS exchange's exact length; the ACK (and CTS)
  // timeout, aSIFSTime + aSlotTime + aRxPHYStartDelay, in seconds and in
  // whole slots.
  double time_contended;
  double time_tail;
  double time_ack_timeout;
  int32_t slots_ack_timeout;
  // With `at_once`: a transmission that starts within this many seconds
  // after another one's start does not sense it (aCCATime + `delta`).
  double time_detection;
  // EIFS: aSIFSTime + the ACK at the lowest basic rate (6 Mbit/s) + DIFS,
  // in seconds and in whole slots.
  double time_eifs;
  int32_t slots_eifs;

 private:
  // Registers the rows first..last-1 of the option table.
  void Register(int32_t first, int32_t last);
  void WarnShortL() const;

  // What Initialize saw, for Validate: whether `L` was given, the MAC
  // overhead of a data frame, and the exact bit counts behind the 32-bit
  // `DATA` and the data frame.
  bool l_given_;
  int32_t overhead_bits_;
  double frame_bits_;
  double data_bits_;
};

// The standard 802.11a rate a run uses for the data rate `rate`: the
// highest not above it, 6 Mbit/s at the least. Initialize applies it to
// `B`, and the option table warns of a `B` that it changes.
int32_t StandardRate(int32_t rate);

// The PHY's start delay that the ACK timeout counts (aRxPHYStartDelay): the
// OFDM preamble and SIGNAL field, after which the PHY tells that a frame
// began (docs/timing.md).
constexpr double kRxPhyStartDelay = 20e-6;
// The time an OFDM receiver takes to sense a frame's start (aCCATime,
// 802.11-2016 17.3.10.6): with `at_once`, the detection window is this and
// the propagation delay `delta` (docs/timing.md).
constexpr double kCcaTime = 4e-6;

// The control frames' rates under `control_rate` (docs/timing.md), with the
// basic rate set of the 802.11a mandatory rates {6, 12, 24} Mbit/s: the
// highest basic rate not above `rate`.
int32_t BasicRate(int32_t rate);
// Whether `text` names a rule of `control_rate`: "basic", "data" or a
// standard rate in bit/s.
bool ControlRateNamed(const char* text);

#endif  // VANT_PARAMS_VANTPARAMS_H_
