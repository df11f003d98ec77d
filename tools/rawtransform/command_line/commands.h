// The four commands of rawtransform; each returns the exit status or throws
// Failure.
#ifndef RAWTRANSFORM_TOOL_COMMANDS_H
#define RAWTRANSFORM_TOOL_COMMANDS_H

#include "tools/rawtransform/command_line/options.h"
#include "tools/rawtransform/plugin/plugin_session.h"

namespace rawtransform {

int runFlip(const Options &options);
int runRotate(const Options &options);
int runSize(const Options &options);
int runDemo(const Options &options);

// With --verbose: which plug-in library was loaded, on standard error.
void reportPlugin(const Options &options, const PluginSession &session);

// Runs the command the options name; returns the exit status and prints one
// line on standard error for a failure.
int runCommandLine(int argc, const char *const *argv);

}  // namespace rawtransform

#endif
