#ifndef VANT_SUPPORT_CSV_H_
#define VANT_SUPPORT_CSV_H_

#include <cstdint>
#include <string>
#include <vector>

// An ordered list of text tokens cut from one text at every character of a
// caller-chosen separator set. Despite the name it is not tied to commas:
// the option registry splits list values at ",\t", help texts at " ", the
// options file at "=", the topology at ",:" and ":".
//
// Every separator ends a token, so leading, trailing and repeated separators
// give empty tokens and an empty text gives one empty token; only Init with
// no text (nullptr) gives an empty list. There is no quoting or trimming.
//
// `source` is the text given to the last Init, neither copied nor changed, so
// a caller can split the same text again with other separators. The tokens
// are the list's own copies.
class CSV {
 public:
  CSV();
  CSV(const char* text, const char* separators);
  virtual ~CSV();

  // Replaces the content by the tokens of `text` (nullptr: empty list).
  void Init(const char* text, const char* separators);

  // Position of the first token equal to `token`, or -1.
  int32_t IndexOf(const char* token) const;

  // Each token converted as atol / atof would.
  std::vector<int32_t> toInteger() const;
  std::vector<double> toDouble() const;

  // The tokens joined by ",", whatever separators cut them.
  std::string toString() const;

  // `other` receives the same tokens and count; its `source` stays.
  void CloneInto(CSV* other) const;

  int32_t count;
  std::vector<std::string> tokens;
  const char* source;
};

#endif  // VANT_SUPPORT_CSV_H_
