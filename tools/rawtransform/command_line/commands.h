// The tool's command line: every command but demo (plugin/demo.h) runs here.
#ifndef RAWTRANSFORM_TOOL_COMMANDS_H
#define RAWTRANSFORM_TOOL_COMMANDS_H

#include "tools/rawtransform/command_line/options.h"

namespace rawtransform {

// Runs the command the options name; returns the exit status and prints one
// line on standard error for a failure.
int runCommandLine(int argc, const char *const *argv);

}  // namespace rawtransform

#endif
