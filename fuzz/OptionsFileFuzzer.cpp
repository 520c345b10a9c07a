// Arbitrary bytes as an options file (NUL bytes, long lines, CR, no final
// line break), read through the program's configuration. A file with a NUL
// byte must be refused with exit code 3; otherwise every pair the reader
// merges must be one name word, one "=" and one value word, and the file
// must give as many pairs as it has lines with exactly one "=" between two
// words.

#include <unistd.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz/FuzzSupport.h"

namespace {

std::string path;

bool HasBlank(const char* begin, const char* end) {
  for (const char* p = begin; p < end; ++p) {
    if (std::isspace(static_cast<unsigned char>(*p))) return true;
  }
  return false;
}

bool HasWord(const std::string& text) {
  for (char c : text) {
    if (!std::isspace(static_cast<unsigned char>(c))) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vant_fuzz::InstallExitHandler();
  path = "/tmp/vant-fuzz-optfile-" + std::to_string(static_cast<long>(getpid()));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);

  const bool has_nul = std::memchr(data, 0, size) != nullptr;
  int code = -1;
  try {
    vant_fuzz::Configure({"optfile=" + path}, &code);
  } catch (...) {
    __builtin_trap();
  }
  if (has_nul) {
    vant_fuzz::Check(code == 3);
    return 0;
  }
  vant_fuzz::Check(code != 3);
  // Lines that make a pair, counted on the raw bytes.
  int32_t expected = 0;
  const char* text = reinterpret_cast<const char*>(data);
  for (size_t begin = 0; begin < size;) {
    const char* stop = static_cast<const char*>(std::memchr(text + begin, '\n', size - begin));
    const size_t end = stop != nullptr ? static_cast<size_t>(stop - text) : size;
    const std::string line(text + begin, end - begin);
    const size_t equals = line.find('=');
    if (equals != std::string::npos && line.find('=', equals + 1) == std::string::npos &&
        HasWord(line.substr(0, equals)) && HasWord(line.substr(equals + 1))) {
      ++expected;
    }
    begin = end + 1;
  }
  // The command line holds the program name and the optfile argument; the
  // rest came from the file. A refusal of a value (exit code 2) or help
  // (exit code 0) happens after the file was merged.
  vant_fuzz::Check(params.argc == 2 + expected);
  for (int32_t i = 2; i < params.argc; ++i) {
    const char* pair = params.argv[i];
    const char* equals = std::strchr(pair, '=');
    vant_fuzz::Check(equals != nullptr && std::strchr(equals + 1, '=') == nullptr);
    vant_fuzz::Check(equals != pair && equals[1] != '\0');
    vant_fuzz::Check(!HasBlank(pair, pair + std::strlen(pair)));
  }
  return 0;
}
