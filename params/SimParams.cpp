#include "params/SimParams.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/Failure.h"
#include "support/Functions.h"

namespace {

// Preamble and signal field of an OFDM frame: 16 us + 4 us, kept as that
// double sum (1.9999999999999998e-05) because frame times build on it.
constexpr double kPreambleTime = 16e-6 + 4e-6;
constexpr double kSymbolTime = 4e-6;
// Service (16) and tail (6) bits around the PSDU.
constexpr int32_t kServiceTailBits = 22;

// One read of the options file takes at most this many characters.
constexpr int kLinePiece = 4095;
constexpr size_t kMaxNameLength = 63;
constexpr size_t kMaxValueLength = 4095;

// The first blank-delimited word of `text`.
std::string FirstWord(const std::string& text) {
  size_t begin = 0;
  while (begin < text.size() && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  size_t end = begin;
  while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
  return text.substr(begin, end - begin);
}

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

void SimParams::GetArguments(int count, char** arguments) {
  argc = count;
  argv.assign(arguments, arguments + count);
}

const char* SimParams::ExtractParameter(const char* name, const char* suffix) const {
  const std::string key = std::string(name) + suffix;
  for (int32_t i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], key.c_str(), key.size()) == 0) return argv[i] + key.size();
  }
  return nullptr;
}

const char* SimParams::ParseNameDescription(const char* name, const char* description, char type,
                                            int16_t hidden) {
  OptionEntry entry;
  entry.name = name;
  entry.description = description;
  entry.type = type;
  entry.hidden = hidden;
  options.push_back(entry);
  option_count = static_cast<int32_t>(options.size());
  return ExtractParameter(name, "=");
}

void SimParams::Push(const char* name, int32_t& variable, const char* description, int16_t hidden) {
  const char* text = ParseNameDescription(name, description, 'i', hidden);
  if (text != nullptr) variable = ParseLong(text);
  options.back().value_i = &variable;
}

void SimParams::Push(const char* name, double& variable, const char* description, int16_t hidden) {
  const char* text = ParseNameDescription(name, description, 'f', hidden);
  if (text != nullptr) variable = ParseDouble(text);
  options.back().value_f = &variable;
}

void SimParams::Push(const char* name, int16_t& variable, const char* description, int16_t hidden) {
  const char* text = ParseNameDescription(name, description, 'b', hidden);
  if (text != nullptr) variable = ParseShort(text);
  options.back().value_b = &variable;
}

void SimParams::Push(const char* name, const char*& variable, const char* description,
                     int16_t hidden) {
  const char* text = ParseNameDescription(name, description, 's', hidden);
  variable = text;
  options.back().value_s = text;
}

void SimParams::Push(const char* name, CSV* list, const char* description, int16_t hidden) {
  const char* text = ParseNameDescription(name, description, 'c', hidden);
  list->Init(text, ",\t");
  options.back().value_c = list;
}

void SimParams::ParseOptionsFile(const char* path) {
  // A directory opens for reading on Linux but yields nothing; treat it,
  // like any file that cannot be read, as one that cannot be opened.
  struct stat info;
  std::FILE* file = nullptr;
  if (stat(path, &info) == 0 && !S_ISDIR(info.st_mode)) file = std::fopen(path, "r");
  if (file == nullptr) Fail(3, "Error: Could not open options file %s\n", path);

  char piece[kLinePiece + 1];
  std::vector<std::string> pairs;
  while (std::fgets(piece, sizeof piece, file) != nullptr) {
    CSV parts(piece, "=");
    if (parts.count != 2) continue;
    if (parts.tokens[0].size() > kMaxNameLength || parts.tokens[1].size() > kMaxValueLength) {
      continue;
    }
    const std::string name = FirstWord(parts.tokens[0]);
    const std::string value = FirstWord(parts.tokens[1]);
    if (name.empty() || value.empty()) continue;
    pairs.push_back(name + "=" + value);
  }
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) Fail(3, "Error: Could not open options file %s\n", path);

  for (const std::string& pair : pairs) {
    file_arguments_.push_back(pair);
    argv.push_back(file_arguments_.back().c_str());
  }
  argc = static_cast<int32_t>(argv.size());
}

std::string SimParams::ValueDisplay(const OptionEntry& entry) const {
  char number[64];
  switch (entry.type) {
    case 'i':
      std::snprintf(number, sizeof number, "[%ld]", static_cast<long>(*entry.value_i));
      return number;
    case 'f':
      std::snprintf(number, sizeof number, "[%g]", *entry.value_f);
      return number;
    case 'b':
      std::snprintf(number, sizeof number, "[%hd]", *entry.value_b);
      return number;
    case 's':
      return "[" + std::string(entry.value_s != nullptr ? entry.value_s : "") + "]";
    default:
      return "[" + entry.value_c->toString() + "]";
  }
}

void SimParams::CatchHelp(int32_t width) {
  int32_t name_width = 0;
  for (const OptionEntry& entry : options) {
    name_width = std::max(name_width, static_cast<int32_t>(entry.name.size()));
  }
  if (ExtractParameter("-h", "") == nullptr && ExtractParameter("--help", "") == nullptr &&
      ExtractParameter("/?", "") == nullptr) {
    return;
  }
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
  Finish(0);
}

void SimParams::PrintHelp(int32_t index, int32_t name_width, int32_t line_width) const {
  const OptionEntry& entry = options[index];
  if (entry.hidden != 0 && show_hidden == 0) return;
  const std::string indent(static_cast<size_t>(name_width + 4), ' ');
  const int32_t pad = name_width - static_cast<int32_t>(entry.name.size());
  std::printf("%s%s (%c)", entry.name.c_str(), std::string(pad > 0 ? pad : 0, ' ').c_str(),
              entry.type);
  int64_t column = name_width + 4;

  const std::string text = entry.description + " " + ValueDisplay(entry);
  const CSV words(text.c_str(), " ");
  for (const std::string& word : words.tokens) {
    if (word.find('\n') == std::string::npos) {
      column += static_cast<int64_t>(word.size()) + 1;
      if (column > line_width) {
        std::printf("\n%s", indent.c_str());
        column = name_width + 4 + 1 + static_cast<int64_t>(word.size());
      }
      std::printf(" %s", word.c_str());
      continue;
    }
    const CSV pieces(word.c_str(), "\n");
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

double SimParams::TxTimeOFDM(int32_t bits, int32_t rate) {
  const double bits_per_symbol = static_cast<double>(rate) * kSymbolTime;
  const double symbols =
      std::ceil((static_cast<double>(bits) + kServiceTailBits) / bits_per_symbol);
  return symbols * kSymbolTime + kPreambleTime;
}

int32_t SimParams::PSDUFromTxTimeOFDM(double seconds, int32_t rate) {
  const double bits = PSDUBitsFromTxTimeOFDM(seconds, rate);
  // Saturate rather than overflow; the parameter set refuses such frames.
  if (!(bits < 2147483647.0)) return std::isnan(bits) ? 0 : INT32_MAX;
  if (bits < -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(bits);
}

double SimParams::PSDUBitsFromTxTimeOFDM(double seconds, int32_t rate) {
  // std::round rounds halves away from zero, as lround does, without the
  // range limit of a long.
  return std::round((seconds - kPreambleTime) * rate) - kServiceTailBits;
}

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

double SimParams::factor2db(double ratio) { return 10.0 * std::log10(ratio); }

double SimParams::db2factor(double db) { return std::pow(10.0, db / 10.0); }

double SimParams::pw2dbm(double microwatts) { return 10.0 * std::log10(microwatts) - 30.0; }

double SimParams::dbm2pw(double dbm) { return std::pow(10.0, dbm / 10.0 + 3.0); }
