// Reading IN whole into memory: a file, or standard input for "-".
#ifndef RAWTRANSFORM_TOOL_INPUT_FILE_H
#define RAWTRANSFORM_TOOL_INPUT_FILE_H

#include <stdint.h>

#include <string>
#include <vector>

namespace rawtransform {

// The largest input file the tool reads.
constexpr uint64_t kMaxInputFileBytes = 1ull << 30;

// Throws Failure naming the file and the cause (missing, a directory, too
// large, unreadable), Interrupted when a signal arrived.
std::vector<uint8_t> readInputBytes(const std::string &path);

// How IN and OUT are named in messages: "-" is "standard input" or
// "standard output".
std::string displayNameOfInput(const std::string &path);
std::string displayNameOfOutput(const std::string &path);

}  // namespace rawtransform

#endif
