// Where the tool finds the plug-in when --plugin does not say.
#ifndef RAWTRANSFORM_TOOL_PLUGIN_LOCATION_H
#define RAWTRANSFORM_TOOL_PLUGIN_LOCATION_H

#include <string>
#include <vector>

namespace rawtransform {

// The places looked at, in order: beside the executable (the build tree, or
// an installation that keeps both in one folder), then ../lib/rawtransform
// and ../lib from it (an installation into bin/ and lib/).
std::vector<std::string> pluginCandidates();

// The first candidate that exists, or the first one (beside the executable)
// when none does, so that the message names where it was looked for.
std::string defaultPluginPath();

}  // namespace rawtransform

#endif
