// RawTransformCheck: the golden check as a program of its own, for the
// machines a Xojo program ships to. It needs nothing but the plug-in, which
// lies beside it (the build tree, and the check's own archive).
#include <stdio.h>

#include <string>

#include "host/plugin_session.h"
#include "tools/check/golden_check.h"

namespace {

std::string defaultPlugin() { return standin::PluginSession::besideExecutable("RawTransform"); }

}  // namespace

int main(int argc, char **argv) {
    // Every line of the report on its way at once, even when a case crashes.
    setvbuf(stdout, nullptr, _IONBF, 0);
    return golden::runGoldenCheck("RawTransformCheck", argc, argv, defaultPlugin());
}
