/*
 * Turns the text of a class list, items such as 0-4/cw_min:16/aifsn:3 separated by commas, into
 * station classes and works out the full parameters each class runs with. ReadClasses splits the
 * text, has ReadItem and ReadValue check each item on its own, and refuses a station named twice.
 * ClassParameters then lays a class's given values over the run's options and calls Initialize.
 * CheckClassParameters expects that derived result, because its limits concern combinations that
 * no single value shows. ClassText and PrintClassValues write the derived values out again.
 */
#include "params/ClassList.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "params/LoadList.h"
#include "params/OptionTable.h"
#include "support/Failure.h"
#include "support/Functions.h"

namespace {

// The AIFS numbers a class may take: 802.11e's for stations (2 is the DCF's
// DIFS), up to the 4-bit field's 15.
constexpr int32_t kFewestAifsn = 2;
constexpr int32_t kMostAifsn = 15;

// Indexed by field number. The member table in ClassParameters and the values in ClassText follow
// the same order, and ReadItem's refusal spells the names out by hand, so a new field has to be
// added in all four places.
constexpr const char* kFieldNames[kClassFields] = {
    "cw_min", "stage_max", "retry_limit", "retry_limit_f", "offset_cw", "B",
    "DATA",   "APP",       "aifsn",       "load",          "arrivals",  "queue"};

// The option table's row of the option `name` (its first name), if any.
const OptionRow* RowNamed(const char* name) {
  for (int32_t k = 0; k < kOptionCount; ++k) {
    if (!kOptions[k].synonym && std::strcmp(kOptions[k].name, name) == 0) return &kOptions[k];
  }
  // ReadValue takes a null row to mean that the option table sets no range for the field.
  return nullptr;
}

// Reads the value `text` of field `field` whole into `value`, checked
// against the option's own range; else why not.
bool ReadValue(int32_t field, const std::string& text, double slot, double* value,
               std::string* why) {
  const char* name = kFieldNames[field];
  const std::string pair = "'" + std::string(name) + ":" + QuotedStart(text) + "'";
  char* stop = nullptr;
  // strtoll sets errno on overflow but never clears it, so an earlier ERANGE would otherwise
  // refuse a good number.
  errno = 0;
  if (field == kClassLoad) {
    *value = text.empty() ? std::nan("") : std::strtod(text.c_str(), &stop);
  } else {
    const long long whole = text.empty() ? 0 : std::strtoll(text.c_str(), &stop, 10);
    // Tested before the check for trailing characters, so 99999999999x is reported as out of range
    // rather than as not a number.
    if (!text.empty() && (errno == ERANGE || whole < INT32_MIN || whole > INT32_MAX)) {
      *why = "has " + pair + ", a number beyond the 32-bit range";
      return false;
    }
    *value = static_cast<double>(whole);
  }
  // An empty text leaves stop null, so text.empty() has to be tested before stop is dereferenced.
  // Trailing characters are refused here: 16x stops at the x, and 0x10 does too, since base 10
  // reads only its 0.
  if (text.empty() || *stop != '\0') {
    *why = "has " + pair + ", which is not a number read whole";
    return false;
  }
  // Held to the two bounds above, and returns before the option table is consulted.
  if (field == kClassAifsn) {
    if (*value < kFewestAifsn || *value > kMostAifsn) {
      *why = "has " + pair + ", but an AIFS number must lie in 2..15";
      return false;
    }
    return true;
  }
  const OptionRow* row = RowNamed(name);
  if (row != nullptr && row->check.accepts != nullptr &&
      !row->check.accepts(Typed{*value, text.c_str(), false})) {
    *why = "has " + pair + ", but option '" + name + "' must " + row->check.range;
    return false;
  }
  // This bound depends on the slot length, so it is applied here on top of the option's own range.
  if (field == kClassLoad && *value > MaxLoad(slot)) {
    char most[32];
    std::snprintf(most, sizeof most, "%g", MaxLoad(slot));
    *why = "has " + pair + ", a rate above " + most + " frames per second for the slot";
    return false;
  }
  return true;
}

// Reads one item [begin, end) into `c`, checked against everything but the
// earlier items.
bool ReadItem(const char* begin, const char* end, double slot, int32_t stations, StationClass* c,
              std::string* why) {
  // Reached for two commas in a row and for a comma at the end of the list, which leaves an empty
  // last item.
  if (begin == end) {
    *why = "is empty";
    return false;
  }
  const char* slash = static_cast<const char*>(std::memchr(begin, '/', end - begin));
  const char* range_end = slash == nullptr ? end : slash;
  // Searched only up to the first slash, so that a minus sign in a value, as in 3/load:-1, is not
  // taken for a station range.
  const char* dash = static_cast<const char*>(std::memchr(begin, '-', range_end - begin));
  int64_t first = 0, last = 0;
  const bool indices = dash == nullptr ? ReadStationIndex(begin, range_end, &first)
                                       : ReadStationIndex(begin, dash, &first) &&
                                             ReadStationIndex(dash + 1, range_end, &last);
  if (!indices) {
    *why = "does not begin with STATION or FIRST-LAST, decimal station indices";
    return false;
  }
  if (dash == nullptr) last = first;
  if (first > last) {
    *why = "names its first station after its last";
    return false;
  }
  // With first <= last established, testing last alone bounds both, and the casts to 32 bits below
  // cannot overflow upwards.
  if (last >= stations) {
    const char* digits = dash == nullptr ? begin : dash + 1;
    *why = "names station " + QuotedStart(std::string(digits, range_end)) + ", but " +
           StationsText(stations);
    return false;
  }
  c->first = static_cast<int32_t>(first);
  c->last = static_cast<int32_t>(last);
  // p stands on the slash before the next pair, or at the end. A slash that ends the item leaves
  // an empty pair, which has no colon and is refused.
  for (const char* p = range_end; p < end;) {
    const char* pair = p + 1;
    const char* next = static_cast<const char*>(std::memchr(pair, '/', end - pair));
    if (next == nullptr) next = end;
    const char* colon = static_cast<const char*>(std::memchr(pair, ':', next - pair));
    if (colon == nullptr) {
      *why = "has '" + QuotedStart(std::string(pair, next)) + "', which is not NAME:VALUE";
      return false;
    }
    const std::string name(pair, colon);
    int32_t field = 0;
    while (field < kClassFields && name != kFieldNames[field]) ++field;
    if (field == kClassFields) {
      *why = "names '" + QuotedStart(name) +
             "', which is none of cw_min, stage_max, retry_limit, retry_limit_f, offset_cw, B, "
             "DATA, APP, aifsn, load, arrivals, queue";
      return false;
    }
    if (c->given[field]) {
      *why = "gives '" + name + "' twice";
      return false;
    }
    if (!ReadValue(field, std::string(colon + 1, next), slot, &c->value[field], why)) return false;
    c->given[field] = true;
    p = next;
  }
  return true;
}

}  // namespace

// The field is not checked: it must lie in 0 .. kClassFields - 1.
const char* ClassFieldName(int32_t field) { return kFieldNames[field]; }

// Fills of_station with the 1-based number of the item that names each station, 0 where none does.
// A null or empty text is valid and gives no classes. On the first bad item it returns false with
// the error set and leaves the list partly filled, so the list is of use only after true.
bool ReadClasses(const char* text, double slot, int32_t stations, ClassList* list,
                 ClassListError* error) {
  list->classes.clear();
  list->of_station.assign(static_cast<size_t>(stations), 0);
  if (text == nullptr || *text == '\0') return true;
  const char* begin = text;
  for (int32_t number = 1;; ++number) {
    const char* end = std::strchr(begin, ',');
    if (end == nullptr) end = begin + std::strlen(begin);
    StationClass c;
    std::string why;
    bool valid = ReadItem(begin, end, slot, stations, &c, &why);
    for (int32_t k = c.first; valid && k <= c.last; ++k) {
      // The marks left by earlier items reveal an overlap: for 0-4,3-6 the second item finds 1 at
      // station 3 and is refused.
      const int32_t before = list->of_station[static_cast<size_t>(k)];
      if (before != 0) {
        why = "names station " + std::to_string(k) + ", which item " + std::to_string(before) +
              " names too";
        valid = false;
        break;
      }
      list->of_station[static_cast<size_t>(k)] = number;
    }
    if (!valid) {
      error->item = number;
      error->text = QuotedStart(std::string(begin, end));
      error->why = why;
      return false;
    }
    c.text = QuotedStart(std::string(begin, end));
    list->classes.push_back(c);
    if (*end == '\0') return true;
    begin = end + 1;
  }
}

// The order matters: the run's options first, then the class's values over them, then Initialize,
// which derives the rest from both, and last the AIFS, which adjusts a derived slot count.
void ClassParameters(const VantParams& run, const StationClass& c, VantParams* out) {
  // Every option's value as the run has it (the synonyms share the fields).
  for (int32_t k = 0; k < kOptionCount; ++k) {
    const OptionRow& row = kOptions[k];
    if (row.synonym) continue;
    if (row.i != nullptr) out->*row.i = run.*row.i;
    if (row.f != nullptr) out->*row.f = run.*row.f;
    if (row.b != nullptr) out->*row.b = run.*row.b;
  }
  // Initialize derives L unless it was given.
  out->L = run.LGiven() ? run.L : 0;
  // The cast is exact: ReadValue admits only whole numbers within 32 bits for these fields, and a
  // double holds each of those exactly.
  auto whole = [&c](int32_t field) { return static_cast<int32_t>(c.value[field]); };
  // The null entries are aifsn and load: load is a double and is set on its own below, and aifsn
  // acts only through slots_difs.
  int32_t VantParams::*const fields[kClassFields] = {&VantParams::cw_min,
                                                     &VantParams::stage_max,
                                                     &VantParams::retry_limit,
                                                     &VantParams::retry_limit_f,
                                                     &VantParams::offset_cw,
                                                     &VantParams::B,
                                                     &VantParams::DATA,
                                                     &VantParams::APP,
                                                     nullptr,
                                                     nullptr,
                                                     &VantParams::arrivals,
                                                     &VantParams::queue};
  for (int32_t field = 0; field < kClassFields; ++field) {
    if (c.given[field] && fields[field] != nullptr) out->*fields[field] = whole(field);
  }
  // A retry limit of its own is not replaced by the run's retry_limit_f.
  if (c.given[kClassRetryLimit] && !c.given[kClassRetryLimitF]) out->retry_limit_f = 0;
  if (c.given[kClassLoad]) out->load = c.value[kClassLoad];
  out->Initialize();
  if (c.given[kClassAifsn]) {
    // The number counts from 2, which adds nothing to difs; an aifsn of 4 adds two slot times
    // before the sum is turned into slots.
    out->slots_difs = out->Slotify(out->difs + (whole(kClassAifsn) - kFewestAifsn) * out->slot);
  }
}

// Stops at the first limit broken and leaves `why` untouched when all hold. A class may pair its
// own cw_min with the run's stage_max, so these sums and products can be judged only here.
bool CheckClassParameters(const VantParams& derived, std::string* why) {
  const VantParams& p = derived;
  // The shift is done in 64 bits and skipped above stage 30, where it could overflow; such a stage
  // counts as too wide outright. With cw_min 16, stage_max 26 gives 2^30 and passes, while 27
  // gives 2^31 and is refused.
  const int64_t window = p.stage_max > 30 ? int64_t{1} << 31 : int64_t{p.cw_min} << p.stage_max;
  if (window >= int64_t{1} << 31) {
    *why = "gives a widest window cw_min * 2^stage_max of 2^31 or more";
    return false;
  }
  if (p.offset_cw + window > INT32_MAX) {
    *why = "gives offset_cw + cw_min * 2^stage_max beyond 2^31 - 1";
    return false;
  }
  // 288 bits: the longest MAC header (ath_real).
  if (!p.LGiven() && int64_t{p.DATA} + p.APP + 288 > INT32_MAX) {
    *why = "gives DATA + APP + the MAC header beyond 2147483647 bits";
    return false;
  }
  if (p.L < 1 || p.slots_data < 1) {
    *why = "gives a frame of less than 1 slot";
    return false;
  }
  if (p.no_difs == 0 && p.slots_response < 1) {
    *why = "gives SIFS and answer of less than 1 slot";
    return false;
  }
  if (p.basic == 0 && p.slots_tail < 0) {
    *why = "gives the rest of an RTS/CTS exchange less than 0 slots";
    return false;
  }
  // INT32_MAX stands for any duration that long or longer, as the message says, so equality is the
  // test.
  for (int32_t slots : {p.slots_data, p.L, p.slots_difs, p.slots_response, p.slots_tail}) {
    if (slots == INT32_MAX) {
      *why = "gives a duration of 2147483647 slots or more";
      return false;
    }
  }
  if (p.retry_limit_f != 0 && int64_t{p.retry_limit_f} + p.stage_max > INT32_MAX) {
    *why = "gives retry_limit_f + stage_max beyond 2^31 - 1";
    return false;
  }
  if (p.pdf_idle != 0 && window >= int64_t{1} << 24) {
    *why = "gives cw_min * 2^stage_max of 2^24 or more, too wide for 'pdf_idle'";
    return false;
  }
  return true;
}

// Gives every field, also those the class left to the run. L and slots_difs at the end are no
// class fields, so ReadItem would refuse the text if it were given back as an item.
std::string ClassText(const StationClass& c, const VantParams& derived) {
  const VantParams& p = derived;
  std::string text = std::to_string(c.first);
  if (c.last != c.first) text += "-" + std::to_string(c.last);
  // The derived parameters keep no AIFS number, so it comes from the class, or is 2 when not
  // given.
  const int32_t aifsn = c.given[kClassAifsn] ? static_cast<int32_t>(c.value[kClassAifsn]) : 2;
  char load[40];
  // 17 significant digits let the load be read back as the same double.
  std::snprintf(load, sizeof load, "%.17g", p.load);
  const std::string values[kClassFields] = {
      std::to_string(p.cw_min),      std::to_string(p.stage_max),
      std::to_string(p.retry_limit), std::to_string(p.retry_limit_f),
      std::to_string(p.offset_cw),   std::to_string(p.B),
      std::to_string(p.DATA),        std::to_string(p.APP),
      std::to_string(aifsn),         load,
      std::to_string(p.arrivals),    std::to_string(p.queue)};
  for (int32_t field = 0; field < kClassFields; ++field) {
    text += "/" + std::string(kFieldNames[field]) + ":" + values[field];
  }
  text += "/L:" + std::to_string(p.L) + "/slots_difs:" + std::to_string(p.slots_difs);
  return text;
}

void PrintClassValues(const VantParams& run, const ClassList& list) {
  for (size_t k = 0; k < list.classes.size(); ++k) {
    // Fresh for each class, so that nothing carries over from the one before. The number printed
    // is the item's place in the list, as in of_station and the error messages.
    VantParams derived;
    ClassParameters(run, list.classes[k], &derived);
    std::printf("classes.%ld=%s\n", static_cast<long>(k + 1),
                ClassText(list.classes[k], derived).c_str());
  }
}
