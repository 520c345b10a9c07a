#include "params/VantParams.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/Failure.h"
#include "support/Functions.h"
#include "support/GenRand.h"

int32_t StandardRate(int32_t rate) {
  static const int32_t kRates[] = {54000000, 48000000, 36000000, 24000000,
                                   18000000, 12000000, 9000000};
  for (int32_t standard : kRates) {
    if (rate >= standard) return standard;
  }
  return 6000000;
}

int32_t BasicRate(int32_t rate) {
  if (rate >= 24000000) return 24000000;
  if (rate >= 12000000) return 12000000;
  return 6000000;
}

bool ControlRateNamed(const char* text) {
  if (std::strcmp(text, "basic") == 0 || std::strcmp(text, "data") == 0) return true;
  if (*text == '\0' || !IsDigits(text)) return false;
  errno = 0;
  const unsigned long long value = std::strtoull(text, nullptr, 10);
  if (errno == ERANGE || value > 54000000ull) return false;
  const int32_t rate = static_cast<int32_t>(value);
  return StandardRate(rate) == rate;
}

namespace {

// The rates of `control_rate` (docs/timing.md) for the data rate `rate`:
// the RTS at the rate the rule names (10.6.6.2), each control response at
// the highest basic rate not above the rate of the frame it answers
// (10.6.6.5): the CTS the RTS's, the ACK the data frame's.
// REQUIRES: ControlRateNamed(rule).
void ControlRates(const char* rule, int32_t rate, int32_t& rts, int32_t& ack, int32_t& cts) {
  if (std::strcmp(rule, "basic") == 0) {
    rts = BasicRate(rate);
  } else if (std::strcmp(rule, "data") == 0) {
    rts = rate;
  } else {
    rts = static_cast<int32_t>(std::strtol(rule, nullptr, 10));
  }
  cts = BasicRate(rts);
  ack = BasicRate(rate);
}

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
  if (control_rate != nullptr) {
    ControlRates(control_rate, B, rate_rts, rate_ack, rate_cts);
  } else {
    SetBitrates(static_cast<int16_t>(ct_ack_rate != 0), B, rate_rts, rate_ack, rate_cts);
    if (ct_ack_rate < 0) rate_rts = rate_ack = rate_cts = B;
  }
  exact_timing = timing != nullptr && std::strcmp(timing, "exact") == 0;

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
  } else if (exact_timing) {
    // The RTS alone contends; its SIFS moves into the rest (docs/timing.md).
    L = Slotify(time_rts);
  } else {
    L = Slotify(sifs + time_rts);
  }

  slots_data = Slotify(time_data);
  if (exact_timing) {
    time_tail = ((sifs + time_data) + sifs) + time_final_ack;
    slots_tail = Slotify(time_tail);
  } else {
    slots_tail = Slotify((time_data + sifs) + time_final_ack);
    time_tail = slots_tail * slot;
  }
  time_contended = basic != 0 ? time_data : time_rts;
  time_ack_timeout = (sifs + slot) + kRxPhyStartDelay;
  slots_ack_timeout = Slotify(time_ack_timeout);
  time_detection = kCcaTime + delta;
  time_eifs = (sifs + ((TxTimeOFDM(answer_bits, 6000000) + delta) + correction_final_ack)) + difs;
  slots_eifs = Slotify(time_eifs);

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
  if (ack_timeout != 0 && slots_ack_timeout < 1) {
    Fail(2,
         "Error: the ACK timeout (SIFS + slot + 20 us) lasts %ld slots with 'ack_timeout'; it must "
         "last at least 1 (check 'sifs' and 'slot')\n",
         static_cast<long>(slots_ack_timeout));
  }
  if (eifs == 1 && (topology.count > 0 || rssi_typ != 0)) {
    Fail(2,
         "Error: option 'eifs' 1 (EIFS after a frame received in error) is not built for a "
         "topology or fading yet, got eifs=1 with %s; use 0 or 2\n",
         topology.count > 0 ? "a topology" : "fading");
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
                   {"an RTS/CTS exchange (check 'sifs', 'delta', 'DATA' and 'slot')", slots_tail},
                   {"the ACK timeout (check 'sifs' and 'slot')", slots_ack_timeout},
                   {"an EIFS (check 'sifs', 'difs' and 'slot')", slots_eifs}};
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
