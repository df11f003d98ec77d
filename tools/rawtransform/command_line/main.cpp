// rawtransform: flips and turns PNG images with the RawTransform plug-in,
// loaded into the stand-in Xojo host as the host loads it. `--help` lists the
// commands.
#include "tools/rawtransform/command_line/commands.h"
#include "tools/rawtransform/command_line/interrupt.h"

int main(int argc, char **argv) {
    // First of all, so that a Ctrl-C at any moment is seen by the job's wait.
    rawtransform::installInterruptHandler();
    return rawtransform::runCommandLine(argc, argv);
}
