/*
 * Binds option names to variables: each Push searches the argument list for "name=" at once,
 * converts the text found and keeps it in an entry for later display and messages. GetArguments
 * must therefore come first, and ParseOptionsFile before any Push that should see the file's
 * lines. Those lines go behind the command line and the first match wins, so a command-line value
 * beats the file's. WarnUnknownArguments and CatchHelp read the finished entries and belong after
 * the last Push. The static functions at the end compute OFDM frame times, control rates and
 * decibel conversions without touching the registry.
 */
#include "params/SimParams.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "params/OptionsFile.h"
#include "support/Failure.h"
#include "support/Functions.h"

namespace {

// Preamble and signal field of an OFDM frame: 16 us + 4 us, kept as that
// double sum (1.9999999999999998e-05) because frame times build on it.
constexpr double kPreambleTime = 16e-6 + 4e-6;
constexpr double kSymbolTime = 4e-6;
// Service (16) and tail (6) bits around the PSDU.
constexpr int32_t kServiceTailBits = 22;

}  // namespace

SimParams::SimParams()
    : author("The Vant developers"),
      contact("vant@example.org"),
      web("https://vant.example.org"),
      title("Simulator"),
      version_major(1),
      version_minor(0),
      version_build(0),
      option_count(0),
      argc(0),
      show_hidden(0) {}

SimParams::~SimParams() {}

// Replaces the whole list, so a call after ParseOptionsFile would drop the pairs merged from the
// file.
void SimParams::GetArguments(int count, char** arguments) {
  argc = count;
  argv.assign(arguments, arguments + count);
}

// The suffix is part of the key: "rate" with "=" does not match "rates=5". The result points into
// the argument itself, and "rate=" gives an empty text, not nullptr.
const char* SimParams::ExtractParameter(const char* name, const char* suffix) const {
  const std::string key = std::string(name) + suffix;
  for (int32_t i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], key.c_str(), key.size()) == 0) return argv[i] + key.size();
  }
  return nullptr;
}

// Leaves the entry without a bound variable; the calling Push fills that in through
// options.back(), so nothing may be registered in between.
const char* SimParams::ParseNameDescription(const char* name, const char* description, char type,
                                            int16_t hidden) {
  // Every option is registered at start-up: room for all of them at once,
  // and each entry built in place.
  if (options.empty()) options.reserve(64);
  // Growth beyond the reserved room moves the entries, so a pointer or reference to an entry must
  // not be kept across a registration.
  options.emplace_back();
  OptionEntry& entry = options.back();
  entry.name = name;
  entry.description = description;
  entry.type = type;
  entry.hidden = hidden;
  entry.text = ExtractParameter(name, "=");
  option_count = static_cast<int32_t>(options.size());
  return entry.text;
}

// An absent name leaves the variable alone, so its default must be set before this call.
void SimParams::Push(const char* name, int32_t& variable, const char* description, int16_t hidden) {
  const char* text = ParseNameDescription(name, description, 'i', hidden);
  OptionEntry& entry = options.back();
  if (text != nullptr) variable = ParseLong(text, &entry.saturated, &entry.rest);
  entry.value_i = &variable;
}

void SimParams::Push(const char* name, double& variable, const char* description, int16_t hidden) {
  const char* text = ParseNameDescription(name, description, 'f', hidden);
  OptionEntry& entry = options.back();
  if (text != nullptr) variable = ParseDouble(text, &entry.rest);
  entry.value_f = &variable;
}

void SimParams::Push(const char* name, int16_t& variable, const char* description, int16_t hidden) {
  const char* text = ParseNameDescription(name, description, 'b', hidden);
  OptionEntry& entry = options.back();
  if (text != nullptr) {
    // As ParseShort: the 32-bit value's low 16 bits.
    bool saturated = false;
    const int32_t wide = ParseLong(text, &saturated, &entry.rest);
    // Going through unsigned types keeps exactly the low 16 bits: 65537 becomes 1 and 40000
    // becomes -25536. Both differ from the wide value, which marks the entry as narrowed.
    variable = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(wide)));
    entry.narrowed = saturated || variable != wide;
  }
  entry.value_b = &variable;
}

// Unlike the numeric forms, this one assigns even when the name is absent, and the variable then
// becomes nullptr. The entry holds no pointer to the variable.
void SimParams::Push(const char* name, const char*& variable, const char* description,
                     int16_t hidden) {
  variable = ParseNameDescription(name, description, 's', hidden);
}

void SimParams::Push(const char* name, CSV* list, const char* description, int16_t hidden) {
  const char* text = ParseNameDescription(name, description, 'c', hidden);
  // Init runs for an absent name too, with a null text. Commas and tabs both separate items.
  list->Init(text, ",\t");
  options.back().value_c = list;
}

namespace {

// The cast matters for bytes above 127: isspace is undefined for a negative char.
bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// The first blank-delimited word of [begin, end).
void FirstWord(const char* begin, const char* end, const char** word, size_t* length) {
  while (begin < end && IsBlank(*begin)) ++begin;
  // If the range held only blanks, begin has reached end here and the length comes out as 0, which
  // the caller treats as no word.
  const char* stop = begin;
  while (stop < end && !IsBlank(*stop)) ++stop;
  *word = begin;
  *length = static_cast<size_t>(stop - begin);
}

}  // namespace

// Works in two passes: the first collects the pairs in file.text, the second points argv at them.
// The pointers are taken only once the text is complete, since appending could move it. A line "
// RATE = 6000000 x" is stored as "RATE=6000000".
void SimParams::ParseOptionsFile(const char* path) {
  std::string bytes;
  ReadOptionsFile(path, kMaxOptionsFileBytes, &bytes);

  // A deque leaves its existing elements in place when one is added at the end, so argv pointers
  // into the texts of earlier files stay valid.
  FileArguments& file = files_.emplace_back();
  file.path = path;
  file.first_argument = static_cast<int32_t>(argv.size());
  // A pair is never longer than its line, and its NUL takes the place of the LF; the extra byte
  // serves a last line without LF.
  file.text.reserve(bytes.size() + 1);
  // Lines are taken whole, however long: the file's size is the only limit.
  const char* p = bytes.data();
  const char* const end = p + bytes.size();
  for (int32_t line = 1; p < end; ++line) {
    const char* stop = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
    if (stop == nullptr) stop = end;
    // The stored pairs are separated by NULs, so one inside a pair would split it and put the
    // pairs out of step with their line numbers.
    if (std::memchr(p, '\0', static_cast<size_t>(stop - p)) != nullptr) {
      Fail(3, "Error: Could not read options file %s: line %ld holds a NUL byte\n", path,
           static_cast<long>(line));
    }
    // Exactly one "=" makes a pair; the name is the first word before it and
    // the value the first word after it (a trailing CR goes with the blanks).
    const char* equals =
        static_cast<const char*>(std::memchr(p, '=', static_cast<size_t>(stop - p)));
    if (equals != nullptr &&
        std::memchr(equals + 1, '=', static_cast<size_t>(stop - equals - 1)) == nullptr) {
      const char* name;
      const char* value;
      size_t name_length, value_length;
      FirstWord(p, equals, &name, &name_length);
      FirstWord(equals + 1, stop, &value, &value_length);
      if (name_length > 0 && value_length > 0) {
        file.text.append(name, name_length).append(1, '=').append(value, value_length);
        file.text.push_back('\0');
        file.lines.push_back(line);
      }
    }
    // For a last line without LF this steps one past end, onto the far side of the string's own
    // terminator, and the loop stops.
    p = stop + 1;
  }
  if (file.lines.empty()) {
    const bool blank = std::all_of(bytes.begin(), bytes.end(), [](char c) { return IsBlank(c); });
    file.nothing_read = !blank;
    // With CR alone the whole file counts as one line, so "A=1\rB=2\r" shows two "=" and gives no
    // pair.
    file.only_cr = bytes.find('\r') != std::string::npos && bytes.find('\n') == std::string::npos;
  }
  // Swapping with an empty string releases the buffer, which clear() need not do; nothing points
  // into it any more.
  std::string().swap(bytes);

  argv.reserve(argv.size() + file.lines.size());
  // Steps from NUL to NUL: in "A=1", NUL, "B=22", NUL the pairs start at 0 and 4.
  for (size_t i = 0, at = 0; i < file.lines.size(); ++i) {
    argv.push_back(file.text.c_str() + at);
    at = file.text.find('\0', at) + 1;
  }
  // The searches run up to argc, so the new pairs count only from here on; entries already
  // registered are not looked up again.
  argc = static_cast<int32_t>(argv.size());
}

std::string SimParams::Origin(int32_t index) const {
  for (auto file = files_.rbegin(); file != files_.rend(); ++file) {
    const int64_t k = static_cast<int64_t>(index) - file->first_argument;
    if (k >= 0 && k < static_cast<int64_t>(file->lines.size())) {
      return "options file " + file->path + " line " + std::to_string(file->lines[k]);
    }
  }
  return "";
}

namespace {

const void* Variable(const SimParams::OptionEntry& entry) {
  switch (entry.type) {
    case 'i':
      return entry.value_i;
    case 'f':
      return entry.value_f;
    case 'b':
      return entry.value_b;
    case 'c':
      return entry.value_c;
    default:
      return nullptr;  // a text option binds no variable the registry sees
  }
}

}  // namespace

// The returned pointer refers into `options`, so a later Push can invalidate it.
const SimParams::OptionEntry* SimParams::DecidingEntry(int32_t index) const {
  const OptionEntry& entry = options[index];
  const void* variable = Variable(entry);
  // Each registration overwrites the variable when its name is given, so
  // the last given one decides.
  // Only the entries given take part: a handful, whatever the registry holds.
  if (given_for_ != option_count) {
    // An entry's text is set once, at registration, so a changed option_count is enough to tell
    // that this list is out of date.
    given_.clear();
    for (int32_t k = 0; k < option_count; ++k) {
      if (options[k].text != nullptr) given_.push_back(k);
    }
    given_for_ = option_count;
  }
  // Walking backwards makes the first hit the last one registered: if entries 4 and 9 share a
  // variable and both were given, asking for either returns 9. The index test lets a text option,
  // which has no variable to compare, find itself.
  for (auto k = given_.rbegin(); k != given_.rend(); ++k) {
    const OptionEntry& other = options[*k];
    const bool same = *k == index || (variable != nullptr && Variable(other) == variable &&
                                      other.type == entry.type);
    if (same) return &other;
  }
  return nullptr;
}

const char* SimParams::TypedText(const char* name) const {
  for (int32_t k = 0; k < option_count; ++k) {
    if (options[k].name == name) {
      const OptionEntry* deciding = DecidingEntry(k);
      return deciding != nullptr ? deciding->text : nullptr;
    }
  }
  return nullptr;
}

namespace {

// Whether `argument` asks for the help: it begins with "-h", "--help" or
// "/?", so that "-hx" or "--helpme" ask too.
bool IsHelpSwitch(const char* argument) {
  return std::strncmp(argument, "-h", 2) == 0 || std::strncmp(argument, "--help", 6) == 0 ||
         std::strncmp(argument, "/?", 2) == 0;
}

}  // namespace

void SimParams::WarnUnknownArguments() const {
  std::vector<std::string> names;  // filled at the first unknown name
  int32_t warned = 0;
  for (int32_t i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    if (IsHelpSwitch(argument)) continue;  // CatchHelp answers these
    const char* equals = std::strchr(argument, '=');
    const std::string name(argument, equals != nullptr ? static_cast<size_t>(equals - argument)
                                                       : std::strlen(argument));
    bool known = false;
    for (const OptionEntry& entry : options) known = known || entry.name == name;
    if (known && equals != nullptr) continue;
    // Counted before the limit is tested, so the closing line can give the number left out, and
    // arguments over the limit skip the search for near names.
    if (++warned > kMaxNameWarnings) continue;

    const std::string origin = Origin(i);
    const std::string where = origin.empty() ? "" : " (" + origin + ")";
    const std::string quoted = QuotedStart(argument);
    // From here `argument` points into `quoted`, which must live until the warning is written;
    // `name` was cut from the raw text before.
    argument = quoted.c_str();
    if (known) {
      Warn("argument '%s'%s gives no value (OPTION=VALUE); it is ignored", argument, where.c_str());
      continue;
    }
    if (names.empty()) {
      for (const OptionEntry& entry : options) names.push_back(entry.name);
    }
    Warn("argument '%s'%s names no option; it is ignored%s", argument, where.c_str(),
         NearestNames(name, names).c_str());
  }
  if (warned > kMaxNameWarnings) {
    Warn("%ld more arguments name no option; they are ignored",
         static_cast<long>(warned - kMaxNameWarnings));
  }
  for (const FileArguments& file : files_) {
    if (!file.nothing_read) continue;
    Warn("options file %s holds no OPTION=VALUE line; nothing is read from it%s", file.path.c_str(),
         file.only_cr ? " (its lines end in CR alone: each line must end in LF)" : "");
  }
}

// Numbers come from the bound variable, so a default or a synonym's value shows as well, while a
// text option shows only what was found under its own name. "%g" keeps six significant digits:
// 1234567 shows as 1.23457e+06.
std::string SimParams::ValueDisplay(int32_t index) const {
  const OptionEntry& entry = options[index];
  char number[64];
  switch (entry.type) {
    case 'i':
      std::snprintf(number, sizeof number, "%ld", static_cast<long>(*entry.value_i));
      return number;
    case 'f':
      std::snprintf(number, sizeof number, "%g", *entry.value_f);
      return number;
    case 'b':
      std::snprintf(number, sizeof number, "%hd", *entry.value_b);
      return number;
    case 's':
      return entry.text != nullptr ? entry.text : "";
    default:
      return entry.value_c->toString();
  }
}

void SimParams::CatchHelp(int32_t width) {
  int32_t name_width = 0;
  for (const OptionEntry& entry : options) {
    // Hidden entries count too, so the column stays the same whether or not they are shown.
    name_width = std::max(name_width, static_cast<int32_t>(entry.name.size()));
  }
  bool asked = false;
  for (int32_t i = 1; i < argc; ++i) asked = asked || IsHelpSwitch(argv[i]);
  if (!asked) return;
  std::printf("\n%s v%ld.%ld.%ld\n", title.c_str(), static_cast<long>(version_major),
              static_cast<long>(version_minor), static_cast<long>(version_build));
  std::printf("%s <%s>\n%s\n\n", author.c_str(), contact.c_str(), web.c_str());
  std::printf("Usage: %s OPTION=VALUE [OPTION=VALUE [...]]\n", argc > 0 ? argv[0] : "");
  std::printf(
      "\n(?) denotes the option type:\n    (i) = integer,\n    (f) = float,\n"
      "    (b) = boolean (either 0 or 1),\n    (s) = string,\n"
      "    (c) = csv (comma separated values).\n");
  std::printf(
      "\n[?] denotes the default value if '-h' is the only argument or\n"
      "    the parsed value if the argument was specified (helps debugging).\n");
  std::printf("\n");
  for (int32_t i = 0; i < option_count; ++i) PrintHelp(i, name_width, width);
  CheckOutputWritten();
  Finish(0);
}

// `column` counts the characters on the current line. The padded name and " (i)" take name_width +
// 4, and each word adds its length plus one space: with name_width 10, a first word of 5 letters
// ends at 20.
void SimParams::PrintHelp(int32_t index, int32_t name_width, int32_t line_width) const {
  const OptionEntry& entry = options[index];
  if (entry.hidden != 0 && show_hidden == 0) return;
  const std::string indent(static_cast<size_t>(name_width + 4), ' ');
  const int32_t pad = name_width - static_cast<int32_t>(entry.name.size());
  std::printf("%s%s (%c)", entry.name.c_str(), std::string(pad > 0 ? pad : 0, ' ').c_str(),
              entry.type);
  int64_t column = name_width + 4;

  const std::string text = entry.description + " [" + ValueDisplay(index) + "]";
  const CSV words(text.c_str(), " ");
  for (const std::string& word : words.tokens) {
    if (word.find('\n') == std::string::npos) {
      column += static_cast<int64_t>(word.size()) + 1;
      // A word too long for any line is still printed whole, on a line of its own start; words are
      // never split.
      if (column > line_width) {
        std::printf("\n%s", indent.c_str());
        column = name_width + 4 + 1 + static_cast<int64_t>(word.size());
      }
      std::printf(" %s", word.c_str());
      continue;
    }
    const CSV pieces(word.c_str(), "\n");
    // A word with line breaks inside is tested for width by its first piece only. Every further
    // piece starts an indented line, and counting resumes from the last one.
    if (column + 1 + static_cast<int64_t>(pieces.tokens[0].size()) > line_width) {
      std::printf("\n%s", indent.c_str());
    }
    std::printf(" %s", pieces.tokens[0].c_str());
    for (int32_t p = 1; p < pieces.count; ++p) {
      std::printf("\n%s %s", indent.c_str(), pieces.tokens[p].c_str());
    }
    column = name_width + 4 + 1 + static_cast<int64_t>(pieces.tokens.back().size());
  }
  std::printf("\n");
}

void SimParams::PrintArgv() const {
  for (int32_t i = 0; i < argc; ++i) std::printf("argv: %s\n", argv[i]);
}

// The bits are rounded up to whole symbols. For 8000 bits at 6 Mbit/s a symbol carries 24 bits,
// 8022 / 24 = 334.25 becomes 335 symbols, and the time is 1340 us + 20 us = 1360 us. The rate must
// not be 0, as it ends up as a divisor.
double SimParams::TxTimeOFDM(int32_t bits, int32_t rate) {
  const double bits_per_symbol = static_cast<double>(rate) * kSymbolTime;
  const double symbols =
      std::ceil((static_cast<double>(bits) + kServiceTailBits) / bits_per_symbol);
  return symbols * kSymbolTime + kPreambleTime;
}

// The limits are tested before the cast because converting an out-of-range double to an integer is
// undefined. The negated comparison also catches NaN, which gives 0.
int32_t SimParams::PSDUFromTxTimeOFDM(double seconds, int32_t rate) {
  const double bits = PSDUBitsFromTxTimeOFDM(seconds, rate);
  // Saturate rather than overflow; the parameter set refuses such frames.
  if (!(bits < 2147483647.0)) return std::isnan(bits) ? 0 : INT32_MAX;
  if (bits < -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(bits);
}

// Padding counts as payload, so this does not undo TxTimeOFDM exactly: 1360 us at 6 Mbit/s gives
// 8040 - 22 = 8018 bits, not 8000. A time shorter than the preamble gives a negative count.
double SimParams::PSDUBitsFromTxTimeOFDM(double seconds, int32_t rate) {
  // std::round rounds halves away from zero, as lround does, without the
  // range limit of a long.
  return std::round((seconds - kPreambleTime) * rate) - kServiceTailBits;
}

// Picks the highest of 6, 12 and 24 Mbit/s that does not exceed the data rate: 54 gives 24, 18
// gives 12, 9 gives 6. A lower data rate still gets 6.
void SimParams::SetBitrates(int16_t fixed, int32_t rate, int32_t& rts, int32_t& ack, int32_t& cts) {
  int32_t control = 6000000;
  if (rate >= 24000000) {
    control = 24000000;
  } else if (rate >= 12000000) {
    control = 12000000;
  }
  rts = control;
  ack = cts = (fixed != 0) ? 6000000 : control;
}

// A ratio of 0 gives minus infinity and a negative one NaN.
double SimParams::factor2db(double ratio) { return 10.0 * std::log10(ratio); }

double SimParams::db2factor(double db) { return std::pow(10.0, db / 10.0); }

// The 30 dB offset turns microwatts into a level relative to 1 mW: 1000 microwatts give 30 - 30 =
// 0 dBm. dbm2pw undoes it with the + 3 in its exponent.
double SimParams::pw2dbm(double microwatts) { return 10.0 * std::log10(microwatts) - 30.0; }

double SimParams::dbm2pw(double dbm) { return std::pow(10.0, dbm / 10.0 + 3.0); }
