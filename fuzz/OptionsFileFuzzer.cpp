// Arbitrary bytes as an options file (NUL bytes, long lines, CR, no final
// line break), read through the program's configuration. Every pair the
// reader merges must be one name of 1..63 characters without blanks, one
// "=" and one value word.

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

  vant_fuzz::Configure({"optfile=" + path});
  // The command line holds the program name and the optfile argument; the
  // rest came from the file.
  for (int32_t i = 2; i < params.argc; ++i) {
    const char* pair = params.argv[i];
    const char* equals = std::strchr(pair, '=');
    vant_fuzz::Check(equals != nullptr && std::strchr(equals + 1, '=') == nullptr);
    const size_t name_length = static_cast<size_t>(equals - pair);
    vant_fuzz::Check(name_length >= 1 && name_length <= 63);
    vant_fuzz::Check(equals[1] != '\0');
    vant_fuzz::Check(!HasBlank(pair, pair + std::strlen(pair)));
  }
  return 0;
}
