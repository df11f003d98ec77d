// The golden check: the plug-in exactly as built, loaded into the stand-in
// host, runs the golden table through its classes, and each output's
// checksum is compared with the one pinned in the table, each source of an
// output in a new bitmap with its own checksum before the call. It proves on
// the machine it runs on that the processor's instruction sets give the
// bytes the plain kernels give, and leave the source of a new bitmap as it
// was.
#ifndef RAWTRANSFORM_TOOLS_CHECK_GOLDEN_CHECK_H
#define RAWTRANSFORM_TOOLS_CHECK_GOLDEN_CHECK_H

#include <string>

namespace golden {

// Exit statuses: every case passed; some case failed; the command line was
// wrong or the plug-in could not be loaded.
constexpr int kCheckPassed = 0;
constexpr int kCheckFailed = 1;
constexpr int kCheckUnusable = 2;

// Runs the check as `program` (the name its messages start with) with the
// arguments after the command name: [--plugin PATH] [--mask SET]
// [--verbose] [--print-table] [--help]. `defaultPlugin` is loaded unless
// --plugin says otherwise; --mask loads the build of the plug-in capped at
// that set from check-variants/ beside the running program, or else beside
// `defaultPlugin` (an installed tool's). Prints the
// report on standard output and returns the exit status.
int runGoldenCheck(const char *program, int argc, const char *const *argv, const std::string &defaultPlugin);

// True when `path` can be opened for reading.
bool isReadable(const std::string &path);

}  // namespace golden

#endif
