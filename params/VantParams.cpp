#include "params/VantParams.h"

#include <cassert>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "params/LoadList.h"
#include "support/Failure.h"
#include "support/Functions.h"
#include "support/GenRand.h"

namespace {

// Largest station count accepted: under fading the power table holds one
// double per pair, 400 MB at this bound.
constexpr int32_t kMaxStations = 10000;
// The refusal of a larger 'nn' (in the option table) quotes it as written.
static_assert(kMaxStations == 10000, "update the refusal text of 'nn'");

// IEEE 802.11a minimum input sensitivity (dBm) of each standard rate.
double Sensitivity(int32_t rate) {
  switch (rate) {
    case 54000000:
      return -65;
    case 48000000:
      return -66;
    case 36000000:
      return -70;
    case 24000000:
      return -74;
    case 18000000:
      return -77;
    case 12000000:
      return -79;
    case 9000000:
      return -81;
    default:
      return -82;
  }
}

int32_t StandardRate(int32_t rate) {
  static const int32_t kRates[] = {54000000, 48000000, 36000000, 24000000,
                                   18000000, 12000000, 9000000};
  for (int32_t standard : kRates) {
    if (rate >= standard) return standard;
  }
  return 6000000;
}

bool FitsLong(double x) { return x >= -2147483648.0 && x <= 2147483647.0; }

// The nearest 32-bit value; NaN gives 0.
int32_t SaturateLong(double x) {
  if (std::isnan(x)) return 0;
  if (x >= 2147483647.0) return INT32_MAX;
  if (x <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(x);
}

// With `pdf_idle` the idle-run histogram holds cw_min * 2^stage_max + 1
// cells and the report prints one line per cell; 2^24 cells take 64 MB.
constexpr int64_t kMaxIdleCells = int64_t{1} << 24;

}  // namespace

// ---------------------------------------------------------------------------
// The option table

namespace {

// What a check sees of one option: the converted value (as a double, which
// holds every 32-bit and 16-bit value exactly), the text typed for it and
// whether the registry had to saturate a 32-bit number.
struct Typed {
  double number;
  const char* text;
  bool saturated;
};

// The values an option accepts. `accepts` is a plain function of the typed
// value; `ignored` (optional) names the settings under which the model does
// not use the option, so that nothing is refused for a value that has no
// effect. `range` completes "option 'NAME' must ..." in the refusal.
struct Check {
  bool (*accepts)(const Typed& value) = nullptr;
  const char* range = nullptr;
  bool (*ignored)(const VantParams& params) = nullptr;
};

// The documented values of a switch or a choice, and what the run does
// with any other: `accepts` tells a documented value, `set` completes
// "option 'NAME' takes ...", and `effect` says how the model reads the
// value given.
struct Choices {
  bool (*accepts)(int32_t value) = nullptr;
  const char* set = nullptr;
  // The documented value that the model reads any other as, and how the
  // warning says so.
  int32_t as = 0;
  const char* effect = nullptr;
};

// A value that Initialize rounds to another one (the data rate to a
// standard rate), and the unit the warning gives it in.
struct Rounding {
  int32_t (*round)(int32_t value) = nullptr;
  const char* what = nullptr;
  const char* unit = nullptr;
};

// One registration: name, field (through the member pointer of its type),
// default, help text, hidden flag and accepted values. A synonym is a row
// of its own bound to the same field; it has no default or check, since
// those belong to the field, which the first row of a field declares.
struct OptionRow {
  const char* name;
  char type;  // i, f, b, s or c, as the help shows it
  int32_t VantParams::*i;
  double VantParams::*f;
  int16_t VantParams::*b;
  const char* VantParams::*s;
  CSV VantParams::*c;
  double default_value;  // types i, f and b; s and c start unset and empty
  const char* help;
  int16_t hidden;
  bool synonym;
  Check check;
  Choices choices = {};
  // The settings under which another option replaces this one, so that
  // what was typed for it is not warned about (the range check's
  // `ignored` when not given).
  bool (*replaced)(const VantParams& params) = nullptr;
  // The option is read by nothing: given at all, it warns.
  bool no_effect = false;
  Rounding rounding = {};
};

constexpr OptionRow Row(const char* name, int32_t VantParams::*field, double default_value,
                        const char* help, Check check = {}, int16_t hidden = 0) {
  return {name,    'i',           field, nullptr, nullptr, nullptr,
          nullptr, default_value, help,  hidden,  false,   check};
}
constexpr OptionRow Row(const char* name, double VantParams::*field, double default_value,
                        const char* help, Check check = {}, int16_t hidden = 0) {
  return {name,    'f',           nullptr, field,  nullptr, nullptr,
          nullptr, default_value, help,    hidden, false,   check};
}
constexpr OptionRow Row(const char* name, int16_t VantParams::*field, double default_value,
                        const char* help, Check check = {}, int16_t hidden = 0) {
  return {name,    'b',           nullptr, nullptr, field, nullptr,
          nullptr, default_value, help,    hidden,  false, check};
}
constexpr OptionRow Row(const char* name, const char* VantParams::*field, const char* help,
                        Check check = {}, int16_t hidden = 0) {
  return {name, 's', nullptr, nullptr, nullptr, field, nullptr, 0, help, hidden, false, check};
}
constexpr OptionRow Row(const char* name, CSV VantParams::*field, const char* help) {
  return {name, 'c', nullptr, nullptr, nullptr, nullptr, field, 0, help, 0, false, {}};
}
constexpr OptionRow Synonym(const char* name, int32_t VantParams::*field, const char* help) {
  return {name, 'i', field, nullptr, nullptr, nullptr, nullptr, 0, help, 0, true, {}};
}
constexpr OptionRow Synonym(const char* name, int16_t VantParams::*field, const char* help) {
  return {name, 'b', nullptr, nullptr, field, nullptr, nullptr, 0, help, 0, true, {}};
}

// A row whose values outside `choices` warn.
constexpr OptionRow WithChoices(OptionRow row, Choices choices) {
  row.choices = choices;
  return row;
}
// A row that another option replaces under `replaced`.
constexpr OptionRow ReplacedWhen(OptionRow row, bool (*replaced)(const VantParams&)) {
  row.replaced = replaced;
  return row;
}
constexpr OptionRow WithoutEffect(OptionRow row) {
  row.no_effect = true;
  return row;
}
constexpr OptionRow RoundedBy(OptionRow row, Rounding rounding) {
  row.rounding = rounding;
  return row;
}

constexpr const char* kSynonim = "<synonim>";
constexpr const char* kSynonym = "<synonym>";

bool AtLeastZero(const Typed& v) { return v.number >= 0; }
bool AtLeastOne(const Typed& v) { return v.number >= 1; }
bool Stations(const Typed& v) { return v.number >= 0 && v.number <= kMaxStations; }
bool PositiveSeconds(const Typed& v) { return std::isfinite(v.number) && v.number > 0.0; }
bool FiniteSeconds(const Typed& v) { return std::isfinite(v.number); }
bool FiniteNonNegative(const Typed& v) { return std::isfinite(v.number) && v.number >= 0.0; }
// Infinite levels (no power, unbounded power) are meaningful; a level that
// is not a number would decide every comparison with the threshold at will.
bool Level(const Typed& v) { return !std::isnan(v.number); }
// A limit beyond the 32-bit slot counter was cut when it was read; refuse
// it rather than run a different length. Negative limits mean "not set".
bool StepLimit(const Typed& v) { return !(v.number > 0 && v.saturated); }
bool Load(const Typed& v) { return IsLoad(v.number); }
bool LoadList(const Typed& v) {
  std::vector<LoadRange> ranges;
  return ParseLoadList(v.text, &ranges);
}
bool ArrivalKind(const Typed& v) { return v.number == 0 || v.number == 1; }
bool QueueFrames(const Typed& v) { return v.number >= 1 && v.number <= 1000000; }
bool Seed(const Typed& v) {
  const char* text = v.text;
  if (*text == '\0' || !IsDigits(text)) return false;
  errno = 0;
  const unsigned long long value = std::strtoull(text, nullptr, 10);
  return errno != ERANGE && value <= 4294967295ull;
}

// Settings under which the model does not read an option.
bool WithTopology(const VantParams& p) { return p.topology.count > 0; }
bool WithAthReal(const VantParams& p) { return p.ath_real != 0; }
bool WithL(const VantParams& p) { return p.L != 0; }
bool NotTheStopCondition(const VantParams& p) { return p.frames > 0 || p.runs > 0; }
bool TimeNotTheStopCondition(const VantParams& p) {
  return p.frames > 0 || p.runs > 0 || p.steps > 0;
}
bool FramesSet(const VantParams& p) { return p.frames > 0; }
bool WithRetryLimitF(const VantParams& p) { return p.retry_limit_f != 0; }

// Switches read as "0 or anything else"; the fading type as 1, 2 or else 0.
bool ZeroOrOne(int32_t v) { return v == 0 || v == 1; }
constexpr Choices kSwitch = {ZeroOrOne, "0 or 1", 1, "the run takes it as 1"};
bool ZeroToTwo(int32_t v) { return v >= 0 && v <= 2; }
constexpr Choices kFading = {ZeroToTwo, "0, 1 or 2", 0, "the run uses no fading, as with 0"};

constexpr const char* kLevel = "be a level in dBm";

// Every option, in registration order, which is the order of the help and
// decides between synonyms (the later registered name that is given wins).
constexpr OptionRow kOptions[] = {
    Row("optfile", &VantParams::optfile,
        "Get options from the specified file. The file must have one OPTION=VALUE pair per line. "
        "Options in the command-line have precedence over the same options in the file."),
    Row("debug", &VantParams::debug, 2,
        "Debug level: 0=csv data only, 1=add csv header, 2=add stopwatch; 3=see readme.txt"),
    ReplacedWhen(Row("time", &VantParams::time, 0.09,
                     "Stop after this many (virtual) seconds of simulation time (0 to disable)"),
                 TimeNotTheStopCondition),
    Row("steps", &VantParams::steps, 0,
        "Stop after this many time steps (0 to disable). The step duration is equal to the backoff "
        "slot duration",
        {StepLimit, "lie in 0..2147483647 slots", NotTheStopCondition}),
    ReplacedWhen(Row("runs", &VantParams::runs, 0,
                     "Stop after this many attempts seen by the network (0 to disable). Should be "
                     "avoided at high fading levels"),
                 FramesSet),
    Row("frames", &VantParams::frames, 0,
        "Stop after this many successful frames seen by the network (0 to disable). Should be "
        "avoided at high fading levels"),
    Row("nn", &VantParams::nn, 5, "Number of active nodes. Ignored if 'topology' specified",
        {Stations, "lie in 0..10000 (its nn x nn power table must fit in memory)", WithTopology}),
    Synonym("n", &VantParams::nn, kSynonim),
    Row("cw_min", &VantParams::cw_min, 16,
        "Minimum contention window size. Preferably a power of 2", {AtLeastOne, "be at least 1"}),
    Synonym("w", &VantParams::cw_min, kSynonim),
    Synonym("W", &VantParams::cw_min, kSynonim),
    Row("stage_max", &VantParams::stage_max, 6,
        "Maximum exponential backoff stage. The maximum contention window size is cw_min * "
        "2^stage_max",
        {AtLeastZero, "be at least 0"}),
    Synonym("m", &VantParams::stage_max, kSynonim),
    ReplacedWhen(Row("retry_limit", &VantParams::retry_limit, 0,
                     "Maximum number of retries (0 for unlimited)."),
                 WithRetryLimitF),
    Synonym("r", &VantParams::retry_limit, kSynonym),
    Row("retry_limit_f", &VantParams::retry_limit_f, 0,
        "Maximum number of retries in addition to stage_max (0 for unlimited). Overrides "
        "retry_limit."),
    Synonym("f", &VantParams::retry_limit_f, kSynonim),
    RoundedBy(
        Row("B", &VantParams::B, 6000000, "PHY data rate in bits/s. This is used for the payload"),
        {StandardRate, "a standard rate", "bit/s"}),
    Row("L", &VantParams::L, 0,
        "Force L time slots for a data transmission. Also forces basic mode and omits DIFSs and "
        "ACKs",
        {AtLeastZero, "be at least 1 slot (or 0 to derive it)"}),
    Row("DATA", &VantParams::DATA, 8184,
        "Data frame size (payload) in bits. Ignored if 'L' specified",
        {AtLeastZero, "be at least 0 bits", WithL}),
    Row("APP", &VantParams::APP, 0,
        "Application header size in bits. Set to 0 to get MAC level results",
        {AtLeastZero, "be at least 0 bits"}),
    // A negative SIFS or delay is a model of its own (shorter answers and
    // frames); what it must not break is checked on the derived durations.
    Row("sifs", &VantParams::sifs, 16e-6, "Duration of SIFS interval in seconds",
        {FiniteSeconds, "be a finite number of seconds", WithAthReal}),
    Row("difs", &VantParams::difs, 34e-6, "Duration of DIFS interval in seconds",
        {FiniteNonNegative, "be a finite number of seconds, 0 or more", WithAthReal}),
    Row("slot", &VantParams::slot, 9e-6,
        "Duration of the backoff (contention) slot in seconds. The default 9 us includes 1 us "
        "propagation delay",
        {PositiveSeconds, "be a positive finite number of seconds"}),
    Row("delta", &VantParams::delta, 0,
        "Additional propagation delay. This is usually not needed as it is included in SIFS, DIFS "
        "and slot",
        {FiniteSeconds, "be a finite number of seconds"}),
    ReplacedWhen(WithChoices(Row("no_difs", &VantParams::no_difs, 0,
                                 "Omit DIFSs and ACKs. Assumed if 'L' specified"),
                             kSwitch),
                 WithL),
    ReplacedWhen(WithChoices(Row("basic", &VantParams::basic, 1,
                                 "Basic instead of RTS/CTS mode. Assumed if 'L' specified"),
                             kSwitch),
                 WithL),
    WithChoices(Row("ath_real", &VantParams::ath_real, 0,
                    "Whether to use real-world measurements of Atheros AR5002X parameters "
                    "(different DIFS, cw_min and frames duration than the 802.11 standard)"),
                kSwitch),
    // Every value has a meaning: 0 the standard's control rates, a
    // negative one the data rate for the RTS and every answer, any other
    // 6 Mbit/s for the answers.
    Row("ct_ack_rate", &VantParams::ct_ack_rate, 0,
        "Whether to transmit ACK and CTS at a fixed rate of 6 Mbits/s instead of 6/12/24 Mbits/s "
        "as specified in the 802.11 standard"),
    Row("offset_cw", &VantParams::offset_cw, 1,
        "Offset the backoff window interval by this value.\nE.g. a value of 1 would make the BEB "
        "choose from 1 to W instead of 0 to W-1. This removes the unfairness of the BEB towards "
        "successful nodes. It is the default for the Atheros AR5002X chipsets.",
        {AtLeastZero, "be at least 0", WithAthReal}),
    ReplacedWhen(WithChoices(Row("rssi_typ", &VantParams::rssi_typ, 0,
                                 "RSSI fading type: 0=none, 1=uniform, 2=Rayleigh"),
                             kFading),
                 WithTopology),
    Row("rssi_min", &VantParams::rssi_min, -99,
        "Minimum RSSI in dBm, usually background noise (ideal channel when min >= thresh)",
        {Level, kLevel}),
    Row("rssi_max", &VantParams::rssi_max, -62, "Maximum RSSI in dBm for the uniform fading",
        {Level, kLevel}),
    ReplacedWhen(
        Row("rssi_avg", &VantParams::rssi_avg, -62,
            "Average RSSI in dBm for the Rayleigh fading (ideal channel assumed when avg - "
            "thresh > 40 dB)",
            {Level, kLevel}),
        WithTopology),
    Row("rssi_thr", &VantParams::rssi_thr, -82,
        "RSSI threshold in dBm (ideal channel assumed when avg - thresh > 40 dB)", {Level, kLevel}),
    Row("topology", &VantParams::topology,
        "Nodes topology. This overrides nn and rssi_avg.\n\nUsage: "
        "topology=n[:n[:n[:...]][;rssi_avg][,...]]\n\nwhere n is a node index and rssi_avg is the "
        "Rayleigh average rssi value (optional).\nE.g. 0:1:2;-82,3,4:5 would mean nodes 0, 1 and 2 "
        "have an rssi level of -82 dBm among each other (reciprocal channels assumed), nodes 4 and "
        "5 have an rssi level above the detection threshold (i.e. can hear each other), node 3 is "
        "hidden from all nodes and vice versa, nodes 0, 1 and 2 are hidden from 4 and 5 and vice "
        "versa. If the rssi_avg value is omitted then it is assumed above the detection threshold. "
        "Omitted nodes will be assumed hidden from all other nodes (e.g. 2:1,4:5 creates a network "
        "of 6 nodes with node 0 and node 3 hidden from all other 4 nodes)."),
    WithoutEffect(Row("header", &VantParams::header, 0, "Display header only")),
    Row("shownode", &VantParams::shownode, -1,
        "Show stats only for the specified node (-1 to disable)"),
    Row("stats", &VantParams::stats, "CSV list of stats (column headers) to display"),
    WithChoices(Row("pdf_nodes", &VantParams::pdf_nodes, 0,
                    "Whether to display per-node statistics (prob of success, throughput etc.)"),
                kSwitch),
    Synonym("nodes_stats", &VantParams::pdf_nodes, kSynonim),
    WithChoices(
        Row("show_hidden", &VantParams::show_hidden, 0, "Show hidden/reserved options", {}, 1),
        kSwitch),
    WithChoices(
        Row("csv", &VantParams::csv, 1, "Whether the output is in CSV or (more) human readable"),
        kSwitch),
    WithChoices(Row("pdf_idle", &VantParams::pdf_idle, 0,
                    "Whether to show a PDF of consecutive idle slots (or backoff slots depending "
                    "on the other settings)"),
                kSwitch),
    Synonym("idle_stats", &VantParams::pdf_idle, kSynonym),
    // Beyond the model, hidden from the plain help: the service-time
    // distribution, the generator's seed as given (none: clock seed), the
    // fast-forward switch of the slot loop, warnings as errors and the dry
    // run.
    WithChoices(Row("pdf_delay", &VantParams::pdf_delay, 0,
                    "Whether to show the distribution of the frames' MAC service times in slots "
                    "(per slot up to 1024, then in bins of 1024)",
                    {}, 1),
                kSwitch),
    Row("seed", &VantParams::seed,
        "Seed of the random number generator (default: taken from the clock)",
        {Seed, "be a decimal number in 0..4294967295"}, 1),
    WithChoices(Row("ffwd", &VantParams::ffwd, 1,
                    "Skip slots in which only counters change (0: step every slot)", {}, 1),
                kSwitch),
    WithChoices(
        Row("strict", &VantParams::strict, 0,
            "Treat every warning as an error: exit with code 2 before the first slot", {}, 1),
        kSwitch),
    WithChoices(Row("check", &VantParams::check, 0,
                    "Check the options only: print every option's value as the run would use it "
                    "(one name=value per line) instead of simulating",
                    {}, 1),
                kSwitch),
    // Traffic below saturation (docs/traffic.md), hidden like the rest.
    Row("load", &VantParams::load, 0,
        "Frames per second offered to each station (0: saturated, always a frame to send)",
        {Load, "be a finite number of frames per second in 0..1000000"}, 1),
    Row("loads", &VantParams::loads,
        "Per-station loads as station ranges to frames per second, e.g. 0:100,1-4:500 (stations "
        "not named take 'load')",
        {LoadList,
         "be a list of STATION:RATE or FIRST-LAST:RATE items, each station named once, with "
         "rates in 0..1000000 frames per second (e.g. 0:100,1-4:500)"},
        1),
    Row("arrivals", &VantParams::arrivals, 0,
        "Arrival process: 0=Poisson (exponential gaps), 1=periodic (constant gap, random phase)",
        {ArrivalKind, "be 0 (Poisson) or 1 (periodic)"}, 1),
    Row("queue", &VantParams::queue, 500,
        "Frames a station with a load can hold, the one in service included; an arrival to a "
        "full queue is lost",
        {QueueFrames, "lie in 1..1000000 frames"}, 1),
    WithChoices(Row("pdf_sojourn", &VantParams::pdf_sojourn, 0,
                    "Whether to show the distribution of the frames' sojourn times (arrival to "
                    "success) in slots, like pdf_delay",
                    {}, 1),
                kSwitch),
};

constexpr int32_t kOptionCount = static_cast<int32_t>(sizeof kOptions / sizeof kOptions[0]);

}  // namespace

VantParams::VantParams()
    : optfile(nullptr),
      time_data(0),
      time_rts(0),
      time_final_ack(0),
      time_response(0),
      rssi_thr_uw(0),
      rssi_min_uw(0),
      rssi_max_uw(0),
      rssi_avg_uw(0),
      slots_data(0),
      slots_response(0),
      slots_difs(0),
      slots_tail(0),
      seed(nullptr),
      loads(nullptr),
      l_given_(false),
      overhead_bits_(272),
      frame_bits_(0.0),
      data_bits_(0.0) {
  title = "Vant";
  version_major = 2;
  version_minor = 4;
  version_build = 178;
  author = "The Vant developers";
  contact = "vant@example.org";
  web = "https://vant.example.org";
  for (const OptionRow& row : kOptions) {
    if (row.synonym) continue;
    switch (row.type) {
      case 'i':
        this->*row.i = static_cast<int32_t>(row.default_value);
        break;
      case 'f':
        this->*row.f = row.default_value;
        break;
      case 'b':
        this->*row.b = static_cast<int16_t>(row.default_value);
        break;
      default:
        break;  // text options start unset (initialised above), lists empty (as constructed)
    }
  }
}

VantParams::~VantParams() {}

void VantParams::Register(int32_t first, int32_t last) {
  for (int32_t k = first; k < last; ++k) {
    const OptionRow& row = kOptions[k];
    switch (row.type) {
      case 'i':
        Push(row.name, this->*row.i, row.help, row.hidden);
        break;
      case 'f':
        Push(row.name, this->*row.f, row.help, row.hidden);
        break;
      case 'b':
        Push(row.name, this->*row.b, row.help, row.hidden);
        break;
      case 's':
        Push(row.name, this->*row.s, row.help, row.hidden);
        break;
      default:
        Push(row.name, &(this->*row.c), row.help, row.hidden);
        break;
    }
  }
}

void VantParams::RegisterOptfile() { Register(0, 1); }

void VantParams::RegisterOptions() { Register(1, kOptionCount); }

namespace {

// The shortest "%.Ng" text that reads back to the same double.
std::string ExactText(double value) {
  char text[40];
  for (int digits = 15; digits <= 17; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    if (std::strtod(text, nullptr) == value || std::isnan(value)) break;
  }
  return text;
}

// What the registry made of the text typed for `row` (its deciding entry
// `typed`), when that is not what was typed, as the rest of the warning
// "option 'NAME' ..."; an empty text when the value is taken as typed.
std::string NotAsTyped(const VantParams& params, const OptionRow& row,
                       const SimParams::OptionEntry& typed) {
  const std::string text = "'" + QuotedStart(typed.text) + "'";
  if (row.no_effect) return "has no effect, got " + text + "; it is ignored";
  double number = 0;
  std::string value;
  switch (row.type) {
    case 'i':
      number = params.*row.i;
      value = std::to_string(params.*row.i);
      break;
    case 'f':
      number = params.*row.f;
      value = ExactText(params.*row.f);
      break;
    case 'b':
      number = params.*row.b;
      value = std::to_string(params.*row.b);
      break;
    default:
      return "";  // texts and lists are kept as typed
  }
  std::string said;
  if (typed.rest == typed.text) {
    said = "took " + value + " from " + text + " (it holds no number)";
  } else if (*typed.rest != '\0') {
    said = "took " + value + " from " + text + " (the rest, '" + QuotedStart(typed.rest) +
           "', is ignored)";
  } else if (typed.saturated) {
    said = "took " + value + " from " + text + " (the number lies beyond the 32-bit range)";
  } else if (typed.narrowed) {
    said = "took " + value + " from " + text + " (only the low 16 bits of the number are kept)";
  }
  const int32_t whole = static_cast<int32_t>(number);  // types i and b only below
  if (row.choices.accepts != nullptr && !row.choices.accepts(whole)) {
    said += said.empty() ? "takes " + std::string(row.choices.set) + ", got " + text + "; "
                         : "; " + value + " is not " + row.choices.set + ": ";
    said += row.choices.effect;
  }
  if (row.rounding.round != nullptr && row.rounding.round(whole) != whole) {
    if (said.empty()) said = "is not " + std::string(row.rounding.what) + ", got " + text;
    said += "; the run uses " + std::to_string(row.rounding.round(whole)) + " " + row.rounding.unit;
  }
  return said;
}

}  // namespace

namespace {

// A switch's or choice's value as the model reads it: `basic=2` runs as 1.
int32_t AsRead(const OptionRow& row, int32_t value) {
  if (row.choices.accepts == nullptr || row.choices.accepts(value)) return value;
  return row.choices.as;
}

}  // namespace

void VantParams::CheckOptions() const {
  // Every warning from here on is an error with `strict`.
  SetWarningsFatal(strict != 0);
  WarnUnknownArguments();
  // The table's rows are the registry's entries, one for one.
  assert(option_count == kOptionCount);
  int32_t warned = 0;
  for (int32_t k = 0; k < kOptionCount && k < option_count; ++k) {
    const OptionRow& row = kOptions[k];
    if (row.synonym) continue;  // its field's first row speaks for it
    // Before Initialize every field still holds what its deciding entry
    // typed, so the checks read the value the registry parsed.
    const OptionEntry* typed = DecidingEntry(k);
    if (typed == nullptr) continue;  // defaults are valid and taken as they stand
    const bool ignored = row.check.ignored != nullptr && row.check.ignored(*this);
    if (row.check.accepts != nullptr && !ignored) {
      double number = 0;
      switch (row.type) {
        case 'i':
          number = this->*row.i;
          break;
        case 'f':
          number = this->*row.f;
          break;
        case 'b':
          number = this->*row.b;
          break;
        default:
          break;
      }
      if (!row.check.accepts(Typed{number, typed->text, typed->saturated})) {
        Fail(2, "Error: option '%s' must %s, got '%s'\n", typed->name.c_str(), row.check.range,
             typed->text);
      }
    }
    // What another option replaces runs as nothing at all: no warning.
    const auto replaced = row.replaced != nullptr ? row.replaced : row.check.ignored;
    if (replaced != nullptr && replaced(*this)) continue;
    const std::string said = NotAsTyped(*this, row, *typed);
    if (said.empty()) continue;
    if (++warned <= kMaxNameWarnings) Warn("option '%s' %s", typed->name.c_str(), said.c_str());
  }
  if (warned > kMaxNameWarnings) {
    Warn("%ld more options are not taken as typed", static_cast<long>(warned - kMaxNameWarnings));
  }
}

void VantParams::PrintValues() const {
  for (const OptionRow& row : kOptions) {
    if (row.synonym) continue;
    std::printf("%s=", row.name);
    switch (row.type) {
      case 'i':
        std::printf("%ld\n", static_cast<long>(AsRead(row, this->*row.i)));
        break;
      case 'f':
        std::printf("%.17g\n", this->*row.f);
        break;
      case 'b':
        std::printf("%ld\n", static_cast<long>(AsRead(row, this->*row.b)));
        break;
      case 's': {
        const char* text = this->*row.s;
        std::printf("%s\n", text != nullptr ? text : "");
        break;
      }
      default: {
        const char* text = (this->*row.c).source;
        std::printf("%s\n", text != nullptr ? text : "");
        break;
      }
    }
  }
}

void VantParams::ApplySeed() const {
  if (seed == nullptr) return;
  // CheckOptions has refused anything but a decimal number that fits.
  // GenRand(seed) seeds the one process-wide generator through Seed.
  GenRand reseeded(static_cast<uint32_t>(std::strtoull(seed, nullptr, 10)));
}

std::string VantParams::Quote(const char* name, double value) const {
  if (const char* text = TypedText(name)) return text;
  char number[32];
  std::snprintf(number, sizeof number, "%g", value);
  return number;
}

int32_t VantParams::Slotify(double seconds) const {
  const double slots = std::ceil(seconds / slot);
  // Saturate rather than overflow; Validate refuses what cannot run.
  if (!(slots < 2147483647.0)) return std::isnan(slots) ? 0 : INT32_MAX;
  if (slots < -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(slots);
}

void VantParams::Initialize() {
  B = StandardRate(B);

  int32_t rate_rts, rate_ack, rate_cts;
  SetBitrates(static_cast<int16_t>(ct_ack_rate != 0), B, rate_rts, rate_ack, rate_cts);
  if (ct_ack_rate < 0) rate_rts = rate_ack = rate_cts = B;

  // Measured timings of one chipset: shorter answer frames, a longer MAC
  // header and small corrections to every frame time.
  int32_t answer_bits = 112;
  overhead_bits_ = 272;
  double correction = 0.0;
  double correction_final_ack = 0.0;
  if (ath_real != 0) {
    difs = 25e-6;
    sifs = 16e-6;
    offset_cw = 1;
    answer_bits = 96;
    overhead_bits_ = 288;
    correction = 4e-6;
    correction_final_ack = -2.4e-6;
  }

  time_rts = (TxTimeOFDM(160, rate_rts) + delta) + correction;
  time_final_ack = (TxTimeOFDM(answer_bits, rate_ack) + delta) + correction_final_ack;
  time_response = (TxTimeOFDM(answer_bits, basic != 0 ? rate_ack : rate_cts) + delta) + correction;
  // The sum is formed in 64 bits: Validate refuses a frame whose length
  // does not fit a 32-bit count, after it has been derived harmlessly here.
  frame_bits_ = static_cast<double>(static_cast<int64_t>(overhead_bits_) + APP + DATA);
  data_bits_ = DATA;
  time_data = (TxTimeOFDM(SaturateLong(frame_bits_), B) + delta) + correction;

  if (rssi_min == 0) rssi_min = Sensitivity(B);

  slots_response = Slotify(sifs + time_response);
  slots_difs = Slotify(difs);

  l_given_ = L != 0;
  if (L != 0) {
    time_data = L * slot;
    data_bits_ = PSDUBitsFromTxTimeOFDM(time_data, B) - overhead_bits_;
    DATA = SaturateLong(data_bits_);
    no_difs = 1;
    basic = 1;
  } else if (basic != 0) {
    L = Slotify(time_data);
  } else {
    L = Slotify(sifs + time_rts);
  }

  slots_data = Slotify(time_data);
  slots_tail = Slotify((time_data + sifs) + time_final_ack);

  rssi_min_uw = dbm2pw(rssi_min);
  rssi_max_uw = dbm2pw(rssi_max);
  rssi_thr_uw = dbm2pw(rssi_thr);
  rssi_avg_uw = dbm2pw(rssi_avg);

  // Levels that describe an ideal channel switch fading off.
  if (rssi_avg - rssi_thr >= 40 || rssi_min >= rssi_thr) rssi_typ = 0;

  if (retry_limit_f != 0) {
    retry_limit =
        SaturateLong(static_cast<double>(static_cast<int64_t>(retry_limit_f) + stage_max));
  }
}

void VantParams::Validate() const {
  // The checks of single options ran in CheckOptions; these relate several
  // options, or the durations derived from them, to what the model can run.
  const std::string cw_text = Quote("cw_min", cw_min);
  const std::string stage_text = Quote("stage_max", stage_max);
  if (stage_max > 30 || (static_cast<int64_t>(cw_min) << stage_max) >= (int64_t{1} << 31)) {
    Fail(2,
         "Error: options 'cw_min' * 2^'stage_max' must be below 2^31, got cw_min=%s "
         "stage_max=%s\n",
         cw_text.c_str(), stage_text.c_str());
  }
  if (static_cast<int64_t>(offset_cw) + (static_cast<int64_t>(cw_min) << stage_max) > INT32_MAX) {
    Fail(2,
         "Error: options 'offset_cw' + 'cw_min' * 2^'stage_max' must be below 2^31, got "
         "offset_cw=%s\n",
         Quote("offset_cw", offset_cw).c_str());
  }
  if (!l_given_ && !FitsLong(frame_bits_)) {
    Fail(2,
         "Error: options 'DATA' + 'APP' + the MAC header must give a frame of "
         "-2147483648..2147483647 bits, got %.0f (DATA=%s APP=%s)\n",
         frame_bits_, Quote("DATA", DATA).c_str(), Quote("APP", APP).c_str());
  }
  if (L < 1) {
    // With RTS/CTS access L counts the RTS and its SIFS.
    if (basic == 0) {
      Fail(2,
           "Error: the RTS lasts %ld slots with its SIFS; it must last at least 1 (check 'sifs', "
           "'delta' and 'slot')\n",
           static_cast<long>(L));
    }
    Fail(2,
         "Error: the frame lasts %ld slots; it must last at least 1 (check 'DATA', 'APP', "
         "'delta' and 'slot')\n",
         static_cast<long>(L));
  }
  if (l_given_ && !FitsLong(data_bits_)) {
    Fail(2,
         "Error: option 'L' gives a payload of %.0f bits, beyond the 32-bit 'DATA' "
         "(-2147483648..2147483647); use a smaller 'L' or 'slot'\n",
         data_bits_);
  }
  if (slots_data < 1) {
    // With RTS/CTS access L counts the RTS, so the data frame is tested on
    // its own: a frame of no slots would move the clock backwards.
    Fail(2,
         "Error: the data frame lasts %ld slots; it must last at least 1 (check 'DATA', 'APP', "
         "'delta' and 'slot')\n",
         static_cast<long>(slots_data));
  }
  // A negative SIFS or delay shortens the answer and the RTS/CTS tail. An
  // answer of no slots would count a success that its sender never hears
  // of. A negative tail would move the clock backwards; while the RTS and
  // the data frame last a slot or more it cannot arise (the final ACK is
  // at most 8 us shorter than the RTS), so that test only guards the clock.
  if (no_difs == 0 && slots_response < 1) {
    Fail(2,
         "Error: SIFS and answer last %ld slots; they must last at least 1 (check 'sifs', "
         "'delta' and 'slot')\n",
         static_cast<long>(slots_response));
  }
  if (basic == 0 && slots_tail < 0) {
    Fail(2,
         "Error: the rest of an RTS/CTS exchange (data frame, SIFS and ACK) lasts %ld slots; it "
         "must last at least 0 (check 'sifs', 'delta' and 'slot')\n",
         static_cast<long>(slots_tail));
  }
  // Slotify saturates at 2^31 - 1: such a duration is not what was asked.
  const struct {
    const char* what;
    int32_t slots;
  } durations[] = {{"the data frame (check 'DATA', 'APP', 'L' and 'slot')", slots_data},
                   {"the contended frame (check 'DATA', 'APP', 'L' and 'slot')", L},
                   {"a DIFS (check 'difs' and 'slot')", slots_difs},
                   {"SIFS and answer (check 'sifs', 'delta' and 'slot')", slots_response},
                   {"an RTS/CTS exchange (check 'sifs', 'delta', 'DATA' and 'slot')", slots_tail}};
  for (const auto& duration : durations) {
    if (duration.slots == INT32_MAX) {
      Fail(2, "Error: %s must last at most 2147483646 slots of %g s\n", duration.what, slot);
    }
  }
  if (retry_limit_f != 0 &&
      !FitsLong(static_cast<double>(static_cast<int64_t>(retry_limit_f) + stage_max))) {
    Fail(2,
         "Error: option 'retry_limit_f' must lie in -2147483648..%ld with stage_max=%ld "
         "(retry_limit_f + stage_max is a 32-bit count), got '%s'\n",
         static_cast<long>(INT32_MAX - stage_max), static_cast<long>(stage_max),
         Quote("retry_limit_f", retry_limit_f).c_str());
  }
  if (retry_limit_f == 0 && static_cast<int64_t>(retry_limit) - stage_max < INT32_MIN) {
    Fail(2,
         "Error: option 'retry_limit' must lie in %ld..2147483647 with stage_max=%ld (the "
         "report's 'f' is retry_limit - stage_max), got '%s'\n",
         static_cast<long>(static_cast<int64_t>(INT32_MIN) + stage_max),
         static_cast<long>(stage_max), Quote("retry_limit", retry_limit).c_str());
  }
  if (pdf_idle != 0 && (static_cast<int64_t>(cw_min) << stage_max) >= kMaxIdleCells) {
    Fail(2,
         "Error: options 'cw_min' * 2^'stage_max' must be below %lld with 'pdf_idle' (one "
         "histogram line per backoff slot), got cw_min=%s stage_max=%s\n",
         static_cast<long long>(kMaxIdleCells), cw_text.c_str(), stage_text.c_str());
  }
  if (l_given_ && DATA < 0) WarnShortL();
}

void VantParams::WarnShortL() const {
  // The payload follows the model's rule for L (the bits the slots carry
  // less the overhead), so the run goes on; but a negative payload makes
  // every payload column negative. The bits carried grow with L, so the
  // shortest L that carries one payload bit is found by bisection.
  auto carries = [this](int64_t slots) {
    return PSDUBitsFromTxTimeOFDM(static_cast<double>(slots) * slot, B) - overhead_bits_ >= 1;
  };
  std::string shortest = "none up to 2147483647 slots";
  if (carries(INT32_MAX)) {
    int64_t low = L, high = INT32_MAX;  // carries(low) is false, carries(high) true
    while (high - low > 1) {
      const int64_t middle = low + (high - low) / 2;
      (carries(middle) ? high : low) = middle;
    }
    shortest = std::to_string(high);
  }
  Warn(
      "option 'L' (got '%s') is too short for the frame's %ld overhead bits at %ld bit/s, so "
      "DATA is %ld and the payload columns (DATA, T, T_app, S, S_frac, S_app) are meaningless; "
      "the shortest L that carries a payload is %s",
      Quote("L", L).c_str(), static_cast<long>(overhead_bits_), static_cast<long>(B),
      static_cast<long>(DATA), shortest.c_str());
}
