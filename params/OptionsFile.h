#ifndef VANT_PARAMS_OPTIONSFILE_H_
#define VANT_PARAMS_OPTIONSFILE_H_

#include <cstdint>
#include <string>

// Reading an options file for the registry (SimParams::ParseOptionsFile,
// which takes its OPTION=VALUE lines from what is read here).
//
// Reads the whole of the regular file at `path` into `bytes`, refusing
// (exit code 3) anything else and anything larger than `limit` bytes,
// which the refusal gives in whole MiB. Nothing that is not a regular file
// is even opened, so a FIFO without a writer or a device cannot block or
// feed the program; the open itself does not block either, should the
// path be swapped for a FIFO between the two looks.
void ReadOptionsFile(const char* path, int64_t limit, std::string* bytes);

#endif  // VANT_PARAMS_OPTIONSFILE_H_
