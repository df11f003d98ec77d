// Writing an output file so that it is either complete or untouched: the
// bytes go to a temporary file beside it, which is renamed over it only once
// everything was written and flushed.
#ifndef RAWTRANSFORM_TOOL_ATOMIC_FILE_H
#define RAWTRANSFORM_TOOL_ATOMIC_FILE_H

#include <stdio.h>

#include <functional>
#include <string>

namespace rawtransform {

// Fills the open file; false with `error` set when it fails.
typedef std::function<bool(FILE *file, std::string &error)> FileWriter;

// Writes `path` through `writer`; throws Failure naming the file and the
// cause, leaving `path` as it was and no temporary file behind.
void writeFileAtomically(const std::string &path, const FileWriter &writer);

// True when both paths name one existing file (the same device and inode).
bool sameExistingFile(const std::string &a, const std::string &b);

}  // namespace rawtransform

#endif
