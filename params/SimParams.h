#ifndef VANT_PARAMS_SIMPARAMS_H_
#define VANT_PARAMS_SIMPARAMS_H_

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "support/CSV.h"
#include "support/Failure.h"

// The generic option registry. Each Push binds an option name to a variable
// of the parameter object, looks "name=" up among the arguments at once and,
// when found, converts the text after it to the variable's type (atol, atof
// or atoi style, without messages). The first matching argument wins;
// arguments that match no registration are ignored (WarnUnknownArguments
// tells of them once every option is registered). A later Push of another
// name bound to the same variable is a synonym, and the later registration
// that is present decides.
//
// Each entry keeps the value text it found, so that a refusal can quote what
// was typed rather than the converted value.
//
// The registry also answers "-h", "--help" and "/?" with a word-wrapped help
// text, and merges OPTION=VALUE lines of an options file behind the command
// line. It also carries the 802.11a OFDM timing rule and unit conversions.
//
// Entries point at fields of this object, so it is neither copied nor moved.
class SimParams {
 public:
  struct OptionEntry {
    std::string name;
    std::string description;
    char type;  // i, f, b, s or c
    int16_t hidden;
    // What the help shows: the bound variable (i, f, b) or the list (c); a
    // text option (s) shows `text`, the value found at registration.
    int32_t* value_i = nullptr;
    double* value_f = nullptr;
    int16_t* value_b = nullptr;
    const CSV* value_c = nullptr;
    // The value text found for this name, or nullptr when it is absent.
    const char* text = nullptr;
    // Type i: the number written does not fit 32 bits and was saturated.
    bool saturated = false;
    // Types i, f and b: the first character of `text` the conversion did
    // not read (the end of the text when it read it whole; `text` itself
    // when it found no number, which converts to 0).
    const char* rest = nullptr;
    // Type b: the number read does not fit 16 bits, and only its low 16
    // bits were kept.
    bool narrowed = false;
  };

  // Limit of the options file: a larger file is refused, so that reading
  // stays bounded whatever the path names.
  static constexpr int64_t kMaxOptionsFileBytes = int64_t{16} << 20;

  SimParams();
  SimParams(const SimParams&) = delete;
  SimParams& operator=(const SimParams&) = delete;
  virtual ~SimParams();

  // Keeps the argument list (not copied: it must outlive the registry).
  void GetArguments(int count, char** arguments);

  void Push(const char* name, int32_t& variable, const char* description, int16_t hidden);
  void Push(const char* name, double& variable, const char* description, int16_t hidden);
  void Push(const char* name, int16_t& variable, const char* description, int16_t hidden);
  void Push(const char* name, const char*& variable, const char* description, int16_t hidden);
  void Push(const char* name, CSV* list, const char* description, int16_t hidden);

  // Text after "name" + suffix in the first argument (program name excluded)
  // that begins with it, or nullptr.
  const char* ExtractParameter(const char* name, const char* suffix) const;

  // Appends the file's well-formed OPTION=VALUE lines behind the arguments.
  // Only a regular file of at most kMaxOptionsFileBytes is read, whole, and
  // a line holding a NUL byte is refused; every refusal, like a file that
  // cannot be opened or read, ends the program with exit code 3.
  void ParseOptionsFile(const char* path);

  // The entry whose value the variable bound to entry `index` holds: the
  // last registered name of that variable that was given, or nullptr when
  // none was (the variable keeps its default).
  const OptionEntry* DecidingEntry(int32_t index) const;
  // The text typed for the variable registered under `name` (any of its
  // names), or nullptr when none was given.
  const char* TypedText(const char* name) const;

  // One "Warning: " line on standard error for each argument that names no
  // registered option (help switches aside), with the nearest names; after
  // kMaxNameWarnings such lines one more gives the count of the rest. Also
  // one line for each options file from which no pair was read although it
  // holds more than blanks (lines ended by CR alone, say).
  void WarnUnknownArguments() const;
  static constexpr int32_t kMaxNameWarnings = kMaxWarningLines;

  // With a help switch among the arguments: prints the help, exits with 0.
  void CatchHelp(int32_t width);
  void PrintHelp(int32_t index, int32_t name_width, int32_t line_width) const;
  void PrintArgv() const;
  // The value the help shows for entry `index` (between its brackets): the
  // bound variable, or the text (type s) or list (type c) found for it.
  std::string ValueDisplay(int32_t index) const;

  // IEEE 802.11a OFDM transmission time of a frame of `bits` at `rate`.
  static double TxTimeOFDM(int32_t bits, int32_t rate);
  // Bits carried by a transmission of `seconds` at `rate`.
  // Saturates to the 32-bit range; PSDUBitsFromTxTimeOFDM gives the exact
  // count as a double.
  static int32_t PSDUFromTxTimeOFDM(double seconds, int32_t rate);
  static double PSDUBitsFromTxTimeOFDM(double seconds, int32_t rate);
  // Control-frame rates for the data rate: RTS at the standard control rate,
  // the answers (ACK, CTS) at that rate too, or at 6 Mbit/s with `fixed`.
  static void SetBitrates(int16_t fixed, int32_t rate, int32_t& rts, int32_t& ack, int32_t& cts);
  static double factor2db(double ratio);
  static double db2factor(double db);
  static double pw2dbm(double microwatts);
  static double dbm2pw(double dbm);

  std::string author;
  std::string contact;
  std::string web;
  std::string title;
  int32_t version_major;
  int32_t version_minor;
  int32_t version_build;
  int32_t option_count;
  int32_t argc;
  std::vector<const char*> argv;
  std::vector<OptionEntry> options;
  int16_t show_hidden;

 private:
  // Copies name and description into a new entry and looks the name up.
  const char* ParseNameDescription(const char* name, const char* description, char type,
                                   int16_t hidden);
  // Where argument `index` came from: "options file PATH line N", or an
  // empty text for the command line.
  std::string Origin(int32_t index) const;

  // One options file read: its pairs, each ended by a NUL (argv points
  // into the text, which is never changed afterwards), its path, the
  // index in argv of its first pair and the file line of every pair.
  struct FileArguments {
    std::string text;
    std::string path;
    int32_t first_argument;
    std::vector<int32_t> lines;
    // No pair was found though the file holds more than blanks; `only_cr`:
    // its lines end in CR without LF.
    bool nothing_read = false;
    bool only_cr = false;
  };
  std::deque<FileArguments> files_;
  // The indices of the entries that found a value, as of `given_for_`
  // entries registered (DecidingEntry's cache).
  mutable std::vector<int32_t> given_;
  mutable int32_t given_for_ = -1;
};

#endif  // VANT_PARAMS_SIMPARAMS_H_
