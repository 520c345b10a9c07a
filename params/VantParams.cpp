#include "params/VantParams.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "support/Failure.h"
#include "support/Functions.h"
#include "support/GenRand.h"

namespace {

// Largest station count accepted: the power table holds nn x nn doubles,
// 800 MB at this bound.
constexpr int32_t kMaxStations = 10000;

constexpr const char* kSynonim = "<synonim>";
constexpr const char* kSynonym = "<synonym>";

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

bool IsFiniteNonNegative(double x) { return std::isfinite(x) && x >= 0.0; }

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

VantParams::VantParams()
    : optfile(nullptr),
      runs(0),
      time(0.09),
      frames(0),
      steps(0),
      B(6000000),
      DATA(8184),
      APP(0),
      nn(5),
      debug(2),
      csv(1),
      pdf_nodes(0),
      header(0),
      shownode(-1),
      pdf_idle(0),
      pdf_delay(0),
      stage_max(6),
      retry_limit(0),
      retry_limit_f(0),
      cw_min(16),
      offset_cw(1),
      sifs(16e-6),
      difs(34e-6),
      slot(9e-6),
      delta(0),
      no_difs(0),
      basic(1),
      ath_real(0),
      ct_ack_rate(0),
      time_data(0),
      time_rts(0),
      time_final_ack(0),
      time_response(0),
      rssi_typ(0),
      rssi_thr(-82),
      rssi_min(-99),
      rssi_max(-62),
      rssi_avg(-62),
      rssi_thr_uw(0),
      rssi_min_uw(0),
      rssi_max_uw(0),
      rssi_avg_uw(0),
      L(0),
      slots_data(0),
      slots_response(0),
      slots_difs(0),
      slots_tail(0),
      seed(nullptr),
      ffwd(1),
      l_given_(false),
      frame_bits_(0.0),
      data_bits_(0.0) {
  title = "Vant";
  version_major = 2;
  version_minor = 4;
  version_build = 178;
  author = "The Vant developers";
  contact = "vant@example.org";
  web = "https://vant.example.org";
}

VantParams::~VantParams() {}

void VantParams::RegisterOptfile() {
  Push("optfile", optfile,
       "Get options from the specified file. The file must have one OPTION=VALUE pair per line. "
       "Options in the command-line have precedence over the same options in the file.",
       0);
}

void VantParams::RegisterOptions() {
  Push("debug", debug,
       "Debug level: 0=csv data only, 1=add csv header, 2=add stopwatch; 3=see readme.txt", 0);
  Push("time", time, "Stop after this many (virtual) seconds of simulation time (0 to disable)", 0);
  Push("steps", steps,
       "Stop after this many time steps (0 to disable). The step duration is equal to the backoff "
       "slot duration",
       0);
  Push("runs", runs,
       "Stop after this many attempts seen by the network (0 to disable). Should be avoided at "
       "high fading levels",
       0);
  Push("frames", frames,
       "Stop after this many successful frames seen by the network (0 to disable). Should be "
       "avoided at high fading levels",
       0);
  Push("nn", nn, "Number of active nodes. Ignored if 'topology' specified", 0);
  Push("n", nn, kSynonim, 0);
  Push("cw_min", cw_min, "Minimum contention window size. Preferably a power of 2", 0);
  Push("w", cw_min, kSynonim, 0);
  Push("W", cw_min, kSynonim, 0);
  Push("stage_max", stage_max,
       "Maximum exponential backoff stage. The maximum contention window size is cw_min * "
       "2^stage_max",
       0);
  Push("m", stage_max, kSynonim, 0);
  Push("retry_limit", retry_limit, "Maximum number of retries (0 for unlimited).", 0);
  Push("r", retry_limit, kSynonym, 0);
  Push("retry_limit_f", retry_limit_f,
       "Maximum number of retries in addition to stage_max (0 for unlimited). Overrides "
       "retry_limit.",
       0);
  Push("f", retry_limit_f, kSynonim, 0);
  Push("B", B, "PHY data rate in bits/s. This is used for the payload", 0);
  Push("L", L,
       "Force L time slots for a data transmission. Also forces basic mode and omits DIFSs and "
       "ACKs",
       0);
  Push("DATA", DATA, "Data frame size (payload) in bits. Ignored if 'L' specified", 0);
  Push("APP", APP, "Application header size in bits. Set to 0 to get MAC level results", 0);
  Push("sifs", sifs, "Duration of SIFS interval in seconds", 0);
  Push("difs", difs, "Duration of DIFS interval in seconds", 0);
  Push("slot", slot,
       "Duration of the backoff (contention) slot in seconds. The default 9 us includes 1 us "
       "propagation delay",
       0);
  Push("delta", delta,
       "Additional propagation delay. This is usually not needed as it is included in SIFS, DIFS "
       "and slot",
       0);
  Push("no_difs", no_difs, "Omit DIFSs and ACKs. Assumed if 'L' specified", 0);
  Push("basic", basic, "Basic instead of RTS/CTS mode. Assumed if 'L' specified", 0);
  Push("ath_real", ath_real,
       "Whether to use real-world measurements of Atheros AR5002X parameters (different DIFS, "
       "cw_min and frames duration than the 802.11 standard)",
       0);
  Push("ct_ack_rate", ct_ack_rate,
       "Whether to transmit ACK and CTS at a fixed rate of 6 Mbits/s instead of 6/12/24 Mbits/s "
       "as specified in the 802.11 standard",
       0);
  Push("offset_cw", offset_cw,
       "Offset the backoff window interval by this value.\nE.g. a value of 1 would make the BEB "
       "choose from 1 to W instead of 0 to W-1. This removes the unfairness of the BEB towards "
       "successful nodes. It is the default for the Atheros AR5002X chipsets.",
       0);
  Push("rssi_typ", rssi_typ, "RSSI fading type: 0=none, 1=uniform, 2=Rayleigh", 0);
  Push("rssi_min", rssi_min,
       "Minimum RSSI in dBm, usually background noise (ideal channel when min >= thresh)", 0);
  Push("rssi_max", rssi_max, "Maximum RSSI in dBm for the uniform fading", 0);
  Push("rssi_avg", rssi_avg,
       "Average RSSI in dBm for the Rayleigh fading (ideal channel assumed when avg - thresh > 40 "
       "dB)",
       0);
  Push("rssi_thr", rssi_thr,
       "RSSI threshold in dBm (ideal channel assumed when avg - thresh > 40 dB)", 0);
  Push("topology", &topology,
       "Nodes topology. This overrides nn and rssi_avg.\n\nUsage: "
       "topology=n[:n[:n[:...]][;rssi_avg][,...]]\n\nwhere n is a node index and rssi_avg is the "
       "Rayleigh average rssi value (optional).\nE.g. 0:1:2;-82,3,4:5 would mean nodes 0, 1 and 2 "
       "have an rssi level of -82 dBm among each other (reciprocal channels assumed), nodes 4 and "
       "5 have an rssi level above the detection threshold (i.e. can hear each other), node 3 is "
       "hidden from all nodes and vice versa, nodes 0, 1 and 2 are hidden from 4 and 5 and vice "
       "versa. If the rssi_avg value is omitted then it is assumed above the detection threshold. "
       "Omitted nodes will be assumed hidden from all other nodes (e.g. 2:1,4:5 creates a network "
       "of 6 nodes with node 0 and node 3 hidden from all other 4 nodes).",
       0);
  Push("header", header, "Display header only", 0);
  Push("shownode", shownode, "Show stats only for the specified node (-1 to disable)", 0);
  Push("stats", &stats, "CSV list of stats (column headers) to display", 0);
  Push("pdf_nodes", pdf_nodes,
       "Whether to display per-node statistics (prob of success, throughput etc.)", 0);
  Push("nodes_stats", pdf_nodes, kSynonim, 0);
  Push("show_hidden", show_hidden, "Show hidden/reserved options", 1);
  Push("csv", csv, "Whether the output is in CSV or (more) human readable", 0);
  Push("pdf_idle", pdf_idle,
       "Whether to show a PDF of consecutive idle slots (or backoff slots depending on the other "
       "settings)",
       0);
  Push("idle_stats", pdf_idle, kSynonym, 0);
  Push("pdf_delay", pdf_delay,
       "Whether to show the distribution of the frames' MAC service times in slots (per slot up "
       "to 1024, then in bins of 1024)",
       0);
  Push("seed", seed, "Seed of the random number generator (default: taken from the clock)", 1);
  Push("ffwd", ffwd, "Skip slots in which only counters change (0: step every slot)", 1);
}

void VantParams::ApplySeed() const {
  if (seed == nullptr) return;
  const bool digits = *seed != '\0' && std::strspn(seed, "0123456789") == std::strlen(seed);
  errno = 0;
  const unsigned long long value = digits ? std::strtoull(seed, nullptr, 10) : 0;
  if (!digits || errno == ERANGE || value > 4294967295ull) {
    Fail(2, "Error: option 'seed' must be a decimal number in 0..4294967295, got '%s'\n", seed);
  }
  // GenRand(seed) seeds the one process-wide generator through Seed.
  GenRand reseeded(static_cast<uint32_t>(value));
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
  int32_t overhead_bits = 272;
  double correction = 0.0;
  double correction_final_ack = 0.0;
  if (ath_real != 0) {
    difs = 25e-6;
    sifs = 16e-6;
    offset_cw = 1;
    answer_bits = 96;
    overhead_bits = 288;
    correction = 4e-6;
    correction_final_ack = -2.4e-6;
  }

  time_rts = (TxTimeOFDM(160, rate_rts) + delta) + correction;
  time_final_ack = (TxTimeOFDM(answer_bits, rate_ack) + delta) + correction_final_ack;
  time_response = (TxTimeOFDM(answer_bits, basic != 0 ? rate_ack : rate_cts) + delta) + correction;
  // The sum is formed in 64 bits: Validate refuses a frame whose length
  // does not fit a 32-bit count, after it has been derived harmlessly here.
  frame_bits_ = static_cast<double>(static_cast<int64_t>(overhead_bits) + APP + DATA);
  data_bits_ = DATA;
  time_data = (TxTimeOFDM(SaturateLong(frame_bits_), B) + delta) + correction;

  if (rssi_min == 0) rssi_min = Sensitivity(B);

  slots_response = Slotify(sifs + time_response);
  slots_difs = Slotify(difs);

  l_given_ = L != 0;
  if (L != 0) {
    time_data = L * slot;
    data_bits_ = PSDUBitsFromTxTimeOFDM(time_data, B) - overhead_bits;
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
  if (topology.count == 0 && (nn < 0 || nn > kMaxStations)) {
    Fail(2,
         "Error: option 'nn' must lie in 0..%ld (its nn x nn power table must fit in memory), "
         "got %ld\n",
         static_cast<long>(kMaxStations), static_cast<long>(nn));
  }
  if (cw_min < 1) {
    Fail(2, "Error: option 'cw_min' must be at least 1, got %ld\n", static_cast<long>(cw_min));
  }
  if (stage_max < 0) {
    Fail(2, "Error: option 'stage_max' must be at least 0, got %ld\n",
         static_cast<long>(stage_max));
  }
  if (stage_max > 30 || (static_cast<int64_t>(cw_min) << stage_max) >= (int64_t{1} << 31)) {
    Fail(2,
         "Error: options 'cw_min' * 2^'stage_max' must be below 2^31, got cw_min=%ld "
         "stage_max=%ld\n",
         static_cast<long>(cw_min), static_cast<long>(stage_max));
  }
  if (offset_cw < 0) {
    Fail(2, "Error: option 'offset_cw' must be at least 0, got %ld\n",
         static_cast<long>(offset_cw));
  }
  if (static_cast<int64_t>(offset_cw) + (static_cast<int64_t>(cw_min) << stage_max) > INT32_MAX) {
    Fail(2,
         "Error: options 'offset_cw' + 'cw_min' * 2^'stage_max' must be below 2^31, got "
         "offset_cw=%ld\n",
         static_cast<long>(offset_cw));
  }
  if (!(std::isfinite(slot) && slot > 0.0)) {
    Fail(2, "Error: option 'slot' must be a positive finite number of seconds, got %g\n", slot);
  }
  if (!IsFiniteNonNegative(sifs)) {
    Fail(2, "Error: option 'sifs' must be a finite number of seconds, 0 or more, got %g\n", sifs);
  }
  if (!IsFiniteNonNegative(difs)) {
    Fail(2, "Error: option 'difs' must be a finite number of seconds, 0 or more, got %g\n", difs);
  }
  if (!IsFiniteNonNegative(delta)) {
    Fail(2, "Error: option 'delta' must be a finite number of seconds, 0 or more, got %g\n", delta);
  }
  // A level that is not a number decides every comparison with the
  // threshold arbitrarily; infinite levels (no power, unbounded power) are
  // meaningful and stay accepted.
  const struct {
    const char* name;
    double value;
  } levels[] = {{"rssi_thr", rssi_thr},
                {"rssi_min", rssi_min},
                {"rssi_max", rssi_max},
                {"rssi_avg", rssi_avg}};
  for (const auto& level : levels) {
    if (std::isnan(level.value)) {
      Fail(2, "Error: option '%s' must be a level in dBm, got %g\n", level.name, level.value);
    }
  }
  if (!l_given_ && !FitsLong(frame_bits_)) {
    Fail(2,
         "Error: options 'DATA' + 'APP' + the MAC header must give a frame of "
         "-2147483648..2147483647 bits, got %.0f (DATA=%ld APP=%ld)\n",
         frame_bits_, static_cast<long>(DATA), static_cast<long>(APP));
  }
  if (L < 1) {
    if (l_given_) {
      Fail(2, "Error: option 'L' must be at least 1 slot (or 0 to derive it), got %ld\n",
           static_cast<long>(L));
    }
    Fail(2,
         "Error: the frame lasts %ld slots; it must last at least 1 (check 'DATA', 'APP' and "
         "'slot')\n",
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
         "Error: the data frame lasts %ld slots; it must last at least 1 (check 'DATA', 'APP' "
         "and 'slot')\n",
         static_cast<long>(slots_data));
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
         "(retry_limit_f + stage_max is a 32-bit count), got %ld\n",
         static_cast<long>(INT32_MAX - stage_max), static_cast<long>(stage_max),
         static_cast<long>(retry_limit_f));
  }
  if (retry_limit_f == 0 && static_cast<int64_t>(retry_limit) - stage_max < INT32_MIN) {
    Fail(2,
         "Error: option 'retry_limit' must lie in %ld..2147483647 with stage_max=%ld (the "
         "report's 'f' is retry_limit - stage_max), got %ld\n",
         static_cast<long>(static_cast<int64_t>(INT32_MIN) + stage_max),
         static_cast<long>(stage_max), static_cast<long>(retry_limit));
  }
  if (pdf_idle != 0 && (static_cast<int64_t>(cw_min) << stage_max) >= kMaxIdleCells) {
    Fail(2,
         "Error: options 'cw_min' * 2^'stage_max' must be below %lld with 'pdf_idle' (one "
         "histogram line per backoff slot), got cw_min=%ld stage_max=%ld\n",
         static_cast<long long>(kMaxIdleCells), static_cast<long>(cw_min),
         static_cast<long>(stage_max));
  }
  if (frames <= 0 && runs <= 0) {
    // A steps limit beyond the 32-bit counter was cut to 2^31 - 1 when it
    // was read; refuse it rather than run a different length.
    const char* steps_text = ExtractParameter("steps", "=");
    if (steps_text != nullptr && steps > 0 && ParseLongSaturates(steps_text)) {
      Fail(2, "Error: option 'steps' must lie in 0..2147483647 slots, got %s\n", steps_text);
    }
    if (steps <= 0 && time > 0.0 && !(time / slot <= INT32_MAX)) {
      Fail(2,
           "Error: option 'time' must need at most 2147483647 slots of %g s (at most %g s), got "
           "%g\n",
           slot, INT32_MAX * slot, time);
    }
  }
}
