// Ctrl-C and SIGTERM: the first one sets a flag that every stage of a run
// reads (reading, the plug-in's job, writing), so that the run stops at the
// next row, removes what it was writing and exits 130 or 143. A second one
// ends the program at once, removing the temporary file it was writing.
#ifndef RAWTRANSFORM_TOOL_INTERRUPT_H
#define RAWTRANSFORM_TOOL_INTERRUPT_H

#include <string>

namespace rawtransform {

// Routes SIGINT and SIGTERM to the flag; SIGPIPE is ignored, so that a
// reader that goes away is a write error with a message, not a silent death.
void installInterruptHandler();
bool interruptRequested();
// The exit status for the signal that arrived: 130 for SIGINT, 143 for
// SIGTERM (128 + the signal's number), 130 when none did.
int interruptExitStatus();
// "SIGINT" or "SIGTERM".
const char *interruptName();

// The file a second signal removes before the program ends; empty for none.
void setFileToRemoveOnSecondInterrupt(const std::string &path);

// While one lives, a second signal does not end the program: a file
// rewritten in place is being put back as it was, which must finish.
class SecondInterruptDeferred {
public:
    SecondInterruptDeferred();
    ~SecondInterruptDeferred();
    SecondInterruptDeferred(const SecondInterruptDeferred &) = delete;
    SecondInterruptDeferred &operator=(const SecondInterruptDeferred &) = delete;
};

// What a reader throws when it stopped for an interrupt; the command names
// the output in the message it turns this into.
struct Interrupted {};

// The Failure a stage throws once it has stopped for an interrupt: the
// message names `what` (the output) and says what became of it.
[[noreturn]] void throwInterrupted(const std::string &what, const char *outcome);

}  // namespace rawtransform

#endif
