// The commands of rawtransform but demo (plugin/demo.h); each returns the
// exit status or throws Failure.
#ifndef RAWTRANSFORM_TOOL_COMMANDS_H
#define RAWTRANSFORM_TOOL_COMMANDS_H

#include "tools/rawtransform/command_line/options.h"

namespace rawtransform {

int runFlip(const Options &options);
int runRotate(const Options &options);
int runSize(const Options &options);

// Runs the command the options name; returns the exit status and prints one
// line on standard error for a failure.
int runCommandLine(int argc, const char *const *argv);

}  // namespace rawtransform

#endif
