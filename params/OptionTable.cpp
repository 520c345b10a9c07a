/*
 * Builds the table that describes every option and drives the parameter set from it. Small
 * constexpr helpers make each row from a name, a member pointer, a default and a help text, and
 * wrappers add the conditions and warnings that apply to it. The constructor walks the table to
 * set the defaults, and Register walks it again to push each name with its field, so the order of
 * the rows is the order of registration. The type letter of a row tells both loops which of its
 * member pointers to follow, so letter and pointer must agree. The checks in the rows look at one
 * typed value at a time; what depends on several options or on the station count is left to the
 * run's checks.
 */
#include "params/OptionTable.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "params/LoadList.h"
#include "support/Functions.h"

namespace {

// Largest station count accepted: under fading the power table holds one
// double per pair, 400 MB at this bound.
constexpr int32_t kMaxStations = 10000;
// The refusal of a larger 'nn' (in the option table) quotes it as written.
static_assert(kMaxStations == 10000, "update the refusal text of 'nn'");

// The overloads of Row choose the type letter from the type of the member, so a row cannot pair a
// letter with the wrong pointer. The default travels as a double, which holds every 32-bit integer
// exactly, and the constructor casts it back.
constexpr OptionRow Row(const char* name, int32_t VantParams::*field, double default_value,
                        const char* help, Check check = {}, int16_t hidden = 0) {
  // The values are positional: name, letter, the five member pointers (i, f, b, s, c), default,
  // help, hidden, synonym, check. Exactly one pointer is set. The members after these keep their
  // initial values unless a wrapper below sets them.
  return {name,    'i',           field, nullptr, nullptr, nullptr,
          nullptr, default_value, help,  hidden,  false,   check};
}
// Floating-point rows. They may carry a check but neither choices nor a rounding, which the
// assertion after the table enforces.
constexpr OptionRow Row(const char* name, double VantParams::*field, double default_value,
                        const char* help, Check check = {}, int16_t hidden = 0) {
  return {name,    'f',           nullptr, field,  nullptr, nullptr,
          nullptr, default_value, help,    hidden, false,   check};
}
// Rows of 16-bit fields, mostly switches. The constructor narrows the default to int16_t, so it
// must fit that type.
constexpr OptionRow Row(const char* name, int16_t VantParams::*field, double default_value,
                        const char* help, Check check = {}, int16_t hidden = 0) {
  return {name,    'b',           nullptr, nullptr, field, nullptr,
          nullptr, default_value, help,    hidden,  false, check};
}
// Text rows take no default: the 0 stored here is not read for them. The constructor's loop skips
// them, so a new text option also needs a null entry in the constructor's initialiser list, or its
// pointer starts indeterminate.
constexpr OptionRow Row(const char* name, const char* VantParams::*field, const char* help,
                        Check check = {}, int16_t hidden = 0) {
  return {name, 's', nullptr, nullptr, nullptr, field, nullptr, 0, help, hidden, false, check};
}
// Lists parsed into a CSV object. Such a row is shown in the help and has no check of its own, and
// it is marked as a whole list here, so it needs no TakenWhole around it.
constexpr OptionRow Row(const char* name, CSV VantParams::*field, const char* help) {
  OptionRow row = {name, 'c', nullptr, nullptr, nullptr, nullptr, field, 0, help, 0, false, {}};
  row.whole_list = true;
  return row;
}
// A second name for a field that another row describes. Its default of 0 is a filler that the
// constructor must not apply, and it carries no check, choices or rounding of its own; those stand
// in the field's main row.
constexpr OptionRow Synonym(const char* name, int32_t VantParams::*field, const char* help) {
  return {name, 'i', field, nullptr, nullptr, nullptr, nullptr, 0, help, 0, true, {}};
}
// The same for 16-bit fields. A synonym's letter must match that of its field's main row, as
// PrintOptionList compares the letters too when it gathers the names.
constexpr OptionRow Synonym(const char* name, int16_t VantParams::*field, const char* help) {
  return {name, 'b', nullptr, nullptr, field, nullptr, nullptr, 0, help, 0, true, {}};
}

// A row whose values outside `choices` warn.
constexpr OptionRow WithChoices(OptionRow row, Choices choices) {
  // The wrappers take the row by value and return the changed copy, so they nest in any order and
  // still yield a constant expression, as in ReplacedWhen(WithChoices(Row(...), kSwitch), WithL).
  row.choices = choices;
  return row;
}
// A row that another option replaces under `replaced`.
constexpr OptionRow ReplacedWhen(OptionRow row, bool (*replaced)(const VantParams&)) {
  row.replaced = replaced;
  return row;
}
// Marks an option that the program accepts but that changes nothing. The row still gets its
// default and is registered like the others.
constexpr OptionRow WithoutEffect(OptionRow row) {
  row.no_effect = true;
  return row;
}
// A text row whose value is a comma-separated list read whole.
constexpr OptionRow TakenWhole(OptionRow row) {
  row.whole_list = true;
  return row;
}
// Attaches the function that turns a typed value into one the model has, with the words and the
// unit to report it. The row must be an integer one, since the rounding reads the value as an
// integer.
constexpr OptionRow RoundedBy(OptionRow row, Rounding rounding) {
  row.rounding = rounding;
  return row;
}

// The help text of a synonym's row. Both spellings are the help's own
// texts (tests/data/help_default.txt holds them): most synonyms carry the
// misspelt one, `r` and `idle_stats` the other. The help stays as it is,
// so both stay.
constexpr const char* kSynonymHelpMisspelt = "<synonim>";
constexpr const char* kSynonymHelp = "<synonym>";

// The checks return true for an acceptable value. They see just the value as typed, as a number or
// as text, and no other option. A comparison with NaN is false, so the plain bounds refuse NaN
// without a separate test.
bool AtLeastZero(const Typed& v) { return v.number >= 0; }
bool AtLeastOne(const Typed& v) { return v.number >= 1; }
// No stations at all is accepted. The upper bound keeps the power table, which grows with the
// square of the count, within memory: 10000 x 10000 doubles of 8 bytes are 800 MB per full table,
// so a higher bound must be weighed against the storage first.
bool Stations(const Typed& v) { return v.number >= 0 && v.number <= kMaxStations; }
// Zero is refused as well as negative values, because durations are divided by the slot: MaxLoad,
// for one, computes kMaxArrivalsPerSlot / slot.
bool PositiveSeconds(const Typed& v) { return std::isfinite(v.number) && v.number > 0.0; }
// Negative values pass here on purpose; the rows of `sifs` and `delta` use this check and rely on
// later checks of the derived durations.
bool FiniteSeconds(const Typed& v) { return std::isfinite(v.number); }
// The finite test is needed beside the bound, since positive infinity would pass `>= 0.0`.
bool FiniteNonNegative(const Typed& v) { return std::isfinite(v.number) && v.number >= 0.0; }
// Infinite levels (no power, unbounded power) are meaningful; a level that
// is not a number would decide every comparison with the threshold at will.
bool Level(const Typed& v) { return !std::isnan(v.number); }
// A limit beyond the 32-bit slot counter was cut when it was read; refuse
// it rather than run a different length. Negative limits mean "not set".
bool StepLimit(const Typed& v) { return !(v.number > 0 && v.saturated); }
// Checks the fixed range alone, because the limit that depends on the slot needs a second option.
// With a slot of 9 us, 10 / 9e-6 is about 1.11 million, so the fixed 1000000 is the lower limit;
// with 20 us the slot's limit is 500000, and a load of 600000 passes here although it exceeds
// MaxLoad.
bool Load(const Typed& v) { return IsLoad(v.number); }
// Accepts exactly the names that ListingNamed knows, so a new listing is added there and not here.
// The listing found is dropped; when the name is unknown it stays unset, which is harmless as
// nothing reads it.
bool Listing(const Typed& v) {
  VantParams::Listing listing;
  return VantParams::ListingNamed(v.text, &listing);
}
// The whole text must match, in lower case: "Exact" or "slots " is refused.
bool TimingRule(const Typed& v) {
  return std::strcmp(v.text, "slots") == 0 || std::strcmp(v.text, "exact") == 0;
}
bool ControlRule(const Typed& v) { return ControlRateNamed(v.text); }
// Tests the values one by one instead of a range, so that a number between two of them would not
// pass.
bool EifsRule(const Typed& v) { return v.number == 0 || v.number == 1 || v.number == 2; }
bool ArrivalKind(const Typed& v) { return v.number == 0 || v.number == 1; }
bool QueueFrames(const Typed& v) { return v.number >= 1 && v.number <= 1000000; }
// Accepts decimal text up to 4294967295, the largest 32-bit unsigned value. The seed is kept as
// text, which lets a seed of 0 differ from no seed at all.
bool Seed(const Typed& v) {
  const char* text = v.text;
  // The digits are tested before strtoull, which by itself would skip leading blanks and accept a
  // sign: "-18446744073709551615" would wrap round to 1 and pass the bound. Empty text gets its
  // own test, as strtoull would read it as 0.
  if (*text == '\0' || !IsDigits(text)) return false;
  // strtoull sets errno on overflow but does not clear it on success, so an ERANGE left by an
  // earlier call would make a good seed look too large.
  errno = 0;
  const unsigned long long value = std::strtoull(text, nullptr, 10);
  // Two limits apply: a number beyond 64 bits raises ERANGE, while one such as 4294967296 converts
  // well and is refused by the comparison.
  return errno != ERANGE && value <= 4294967295ull;
}

// Settings under which the model does not read an option.
bool WithTopology(const VantParams& p) { return p.topology.count > 0; }
// Under this setting the values typed for `sifs`, `difs` and `offset_cw` are not read, so their
// rows pass it as the third member of their check.
bool WithAthReal(const VantParams& p) { return p.ath_real != 0; }
// Any nonzero L counts. It makes `DATA`, `no_difs` and `basic` irrelevant, since L fixes the
// length of a transmission and forces the mode.
bool WithL(const VantParams& p) { return p.L != 0; }
// Together with the next two conditions this gives the order of the stop conditions: `frames` goes
// before `runs`, `runs` before `steps`, and `steps` before `time`. With frames=100 and steps=5000,
// for example, the steps are not what ends the run.
bool NotTheStopCondition(const VantParams& p) { return p.frames > 0 || p.runs > 0; }
// `time` has a nonzero default, so it yields to any other limit that is set; a limit of 0 or less
// counts as not set.
bool TimeNotTheStopCondition(const VantParams& p) {
  return p.frames > 0 || p.runs > 0 || p.steps > 0;
}
bool FramesSet(const VantParams& p) { return p.frames > 0; }
// A negative value counts as given too, unlike in the stop conditions, which test for values above
// 0.
bool WithRetryLimitF(const VantParams& p) { return p.retry_limit_f != 0; }

// Switches read as "0 or anything else"; the fading type as 1, 2 or else 0.
bool ZeroOrOne(int32_t v) { return v == 0 || v == 1; }
// A switch outside 0 and 1 is no error by itself: with csv=5 the user is told that the run takes
// it as 1. The number here must agree with the sentence beside it.
constexpr Choices kSwitch = {ZeroOrOne, "0 or 1", 1, "the run takes it as 1"};
// Fading differs from the switches in its fallback: a value such as 3 selects no fading, so the
// replacement is 0 and not the nearest choice.
bool ZeroToTwo(int32_t v) { return v >= 0 && v <= 2; }
constexpr Choices kFading = {ZeroToTwo, "0, 1 or 2", 0, "the run uses no fading, as with 0"};

// Shared by the four RSSI rows, whose check lets infinite levels through and refuses only NaN.
constexpr const char* kLevel = "be a level in dBm";

}  // namespace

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
    Synonym("n", &VantParams::nn, kSynonymHelpMisspelt),
    Row("cw_min", &VantParams::cw_min, 16,
        "Minimum contention window size. Preferably a power of 2", {AtLeastOne, "be at least 1"}),
    Synonym("w", &VantParams::cw_min, kSynonymHelpMisspelt),
    Synonym("W", &VantParams::cw_min, kSynonymHelpMisspelt),
    Row("stage_max", &VantParams::stage_max, 6,
        "Maximum exponential backoff stage. The maximum contention window size is cw_min * "
        "2^stage_max",
        {AtLeastZero, "be at least 0"}),
    Synonym("m", &VantParams::stage_max, kSynonymHelpMisspelt),
    ReplacedWhen(Row("retry_limit", &VantParams::retry_limit, 0,
                     "Maximum number of retries (0 for unlimited)."),
                 WithRetryLimitF),
    Synonym("r", &VantParams::retry_limit, kSynonymHelp),
    Row("retry_limit_f", &VantParams::retry_limit_f, 0,
        "Maximum number of retries in addition to stage_max (0 for unlimited). Overrides "
        "retry_limit."),
    Synonym("f", &VantParams::retry_limit_f, kSynonymHelpMisspelt),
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
    Synonym("nodes_stats", &VantParams::pdf_nodes, kSynonymHelpMisspelt),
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
    Synonym("idle_stats", &VantParams::pdf_idle, kSynonymHelp),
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
    // Read with the station count, which a topology gives, by the run's
    // checks (CheckTraffic, params/LoadList.h), so not checked here.
    TakenWhole(Row("loads", &VantParams::loads,
                   "Per-station loads as station ranges to frames per second, e.g. 0:100,1-4:500 "
                   "(stations not named take 'load')",
                   {}, 1)),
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
    Row("warmup", &VantParams::warmup, 0,
        "Seconds of simulated time played before the measured run: its slots and frames, and "
        "the frames that arrive during it, count in no measure",
        {FiniteNonNegative, "be a finite number of seconds, 0 or more"}, 1),
    // The medium's timing rules (docs/timing.md), hidden too.
    Row("timing", &VantParams::timing,
        "Durations of the medium: 'slots' (each rounded up to whole slots) or 'exact' (each busy "
        "period lasts its exact length, and the slot grid restarts at the end of its DIFS)",
        {TimingRule, "be slots or exact"}, 1),
    WithChoices(Row("ack_timeout", &VantParams::ack_timeout, 0,
                    "Whether a station whose frame got no answer waits its ACK (or CTS) timeout, "
                    "SIFS + slot + 20 us, before its DIFS",
                    {}, 1),
                kSwitch),
    Row("control_rate", &VantParams::control_rate,
        "Rate of the RTS: 'basic' (the highest of 6, 12 and 24 Mbit/s not above the data rate), "
        "'data' (the data rate) or a standard rate in bit/s; the CTS and the ACK then go at the "
        "highest of those basic rates not above the frame they answer (not given: as "
        "'ct_ack_rate' says)",
        {ControlRule,
         "be basic, data or a standard rate in bit/s (6000000, 9000000, 12000000, 18000000, "
         "24000000, 36000000, 48000000 or 54000000)"},
        1),
    WithChoices(Row("at_once", &VantParams::at_once, 0,
                    "Whether a frame sent at once after an idle DIFS starts at its arrival, off "
                    "the slot grid, colliding only with what starts within 4 us + delta of it",
                    {}, 1),
                kSwitch),
    Row("eifs", &VantParams::eifs, 0,
        "EIFS (SIFS + ACK at 6 Mbit/s + DIFS) instead of DIFS: 0 never, 1 after a frame received "
        "in error, 2 also after every collision",
        {EifsRule, "be 0, 1 or 2"}, 1),
    // Classes of stations (docs/classes.md): read with the station count
    // by the run's checks (params/ClassList.h), so not checked here.
    TakenWhole(Row("classes", &VantParams::classes,
                   "Classes of stations with their own options, as station ranges with "
                   "NAME:VALUE pairs, e.g. 0-4/cw_min:32/aifsn:3,5-9/B:54000000 (stations not "
                   "named take the run's values)",
                   {}, 1)),
    WithChoices(
        Row("pdf_classes", &VantParams::pdf_classes, 0,
            "Whether to show one row per class of stations before the network's row", {}, 1),
        kSwitch),
    // The listings printed instead of a run, hidden too.
    Row("list", &VantParams::list,
        "Print a list instead of simulating, one line per item, its fields separated by a TAB: "
        "'options' (name, type, list or value, hidden or shown, default, synonyms) or 'columns' "
        "(the report's columns: name, unit, default or named, meaning)",
        {Listing, "be options or columns"}, 1),
};

// Computed from the array, so a new row enters the defaults, the registration and the listing
// without a second number to update.
constexpr int32_t kOptionCount = static_cast<int32_t>(sizeof kOptions / sizeof kOptions[0]);

namespace {

// A float's value may lie beyond every integer: the choices and roundings,
// which read the value as an integer, belong to integer options only.
constexpr bool FloatsReadNoInteger() {
  // Runs at compile time over the finished table, which is why it stands after it. Converting a
  // double outside the range of an integer type is undefined behaviour in C++, so a float row with
  // choices or a rounding must stop the build and not wait for a large value at run time.
  for (const OptionRow& row : kOptions) {
    if (row.type == 'f' && (row.choices.accepts != nullptr || row.rounding.round != nullptr)) {
      return false;
    }
  }
  return true;
}
static_assert(FloatsReadNoInteger(), "a float option's value is read as an integer");

}  // namespace

// Sets up a parameter set before any argument is read. The initialiser list gives the text options
// a null pointer, meaning not given, and clears the derived durations and slot counts; the loop in
// the body then takes the numeric defaults from the table, so a default is changed in its row and
// nowhere else.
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
      list(nullptr),
      loads(nullptr),
      classes(nullptr),
      timing(nullptr),
      control_rate(nullptr),
      exact_timing(false),
      time_contended(0),
      time_tail(0),
      time_ack_timeout(0),
      slots_ack_timeout(0),
      time_detection(0),
      time_eifs(0),
      slots_eifs(0),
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
    // Without this skip a synonym would overwrite its field with its filler: `cw_min` would be set
    // to 16 by its own row and then to 0 by the rows of `w` and `W`.
    if (row.synonym) continue;
    switch (row.type) {
      case 'i':
        // The cast drops any fraction, so the default of an integer row should be written as a
        // whole number.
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

// Frees none of the text options: they are plain pointers that this class does not own here, so
// the text they point to must stay valid as long as the parameters are read.
VantParams::~VantParams() {}

// Pushes the rows first..last-1 in table order, each with its field, help text and hidden mark; an
// empty range pushes nothing. Synonyms are pushed too, unlike in the constructor, so that a field
// can be set by each of its names. Both bounds must lie in 0..kOptionCount, as they are not
// tested.
void VantParams::Register(int32_t first, int32_t last) {
  for (int32_t k = first; k < last; ++k) {
    const OptionRow& row = kOptions[k];
    // The letter picks the one pointer of the row that is set. Following one of the others would
    // apply a null member pointer, which is undefined behaviour.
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
        // What remains is the letter 'c'. The CSV object is passed by address, where the other
        // types pass the field itself. A new type letter needs its own case above, or it would end
        // up here with a null `c`.
        Push(row.name, &(this->*row.c), row.help, row.hidden);
        break;
    }
  }
}

// Relies on `optfile` being the first row of the table. It is registered apart so that the file's
// name can be known before the other options are; a row placed ahead of it would be registered in
// its stead.
void VantParams::RegisterOptfile() { Register(0, 1); }

// Starts where RegisterOptfile ends, so calling both once, in that order, pushes each row once and
// keeps the positions the same as the row numbers that PrintOptionList passes to ValueDisplay.
void VantParams::RegisterOptions() { Register(1, kOptionCount); }

// Translates the value of `list` for both the option's check and AskedListing. The match is exact
// and case matters. `text` must not be null, because strcmp reads it at once.
bool VantParams::ListingNamed(const char* text, Listing* listing) {
  if (std::strcmp(text, "options") == 0) {
    *listing = Listing::kOptions;
  } else if (std::strcmp(text, "columns") == 0) {
    *listing = Listing::kColumns;
  } else {
    // `*listing` is left untouched for an unknown name, and AskedListing depends on that to keep
    // its kNone.
    return false;
  }
  return true;
}

// Tells which listing to print instead of a run, or kNone when there is none to print.
VantParams::Listing VantParams::AskedListing() const {
  Listing listing = Listing::kNone;
  // The null test comes first because `list` is null until it is given. The result can be ignored:
  // on failure `listing` still holds kNone.
  if (list != nullptr) ListingNamed(list, &listing);
  return listing;
}
