// RawTransformCheck: the golden check as a program of its own, for the
// machines a Xojo program ships to. It needs nothing but the plug-in: it
// looks for it beside itself (the build tree), then where the package keeps
// it (Build Resources/Windows, beside this program's Check folder).
#include <stdio.h>

#include <string>

#include "host/plugin_session.h"
#include "tools/check/golden_check.h"

namespace {

std::string defaultPlugin() {
    const std::string beside = standin::PluginSession::besideExecutable("RawTransform");
    if (golden::isReadable(beside)) return beside;
    const std::string packaged = standin::PluginSession::besideExecutable("../Build Resources/Windows/RawTransform");
    return golden::isReadable(packaged) ? packaged : beside;
}

}  // namespace

int main(int argc, char **argv) {
    // Every line of the report on its way at once, even when a case crashes.
    setvbuf(stdout, nullptr, _IONBF, 0);
    return golden::runGoldenCheck("RawTransformCheck", argc, argv, defaultPlugin());
}
