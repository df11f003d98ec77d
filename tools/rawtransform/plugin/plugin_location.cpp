/*
 * Lists the places where the plug-in library may lie, relative to the executable, and picks the
 * first that can be read.
 */
#include "tools/rawtransform/plugin/plugin_location.h"

#include <unistd.h>

#include "host/plugin_library.h"

namespace rawtransform {

std::vector<std::string> pluginCandidates() {
    const std::string here = standin::executableDirectory();
    const std::string file = standin::pluginFileName("RawTransform");
    return {here + file, here + "../lib/rawtransform/" + file, here + "../lib/" + file};
}

std::string defaultPluginPath() {
    const std::vector<std::string> candidates = pluginCandidates();
    for (const std::string &candidate : candidates) {
        // The test is for read permission, so an unreadable file is passed over.
        if (access(candidate.c_str(), R_OK) == 0) return candidate;
    }
    return candidates.front();
}

}  // namespace rawtransform
