// rawtransform demo: the test card at 8 and 16 bits, every transformation of
// it, and an index.html that shows them side by side.
#ifndef RAWTRANSFORM_TOOL_PLUGIN_DEMO_H
#define RAWTRANSFORM_TOOL_PLUGIN_DEMO_H

#include "tools/rawtransform/command_line/options.h"

namespace rawtransform {

// Writes the gallery into options.paths[0] (else "rawtransform-demo") and
// prints its index's path; returns the exit status or throws Failure.
int runDemo(const Options &options);

}  // namespace rawtransform

#endif
