#include "tools/rawtransform/command_line/interrupt.h"

#include <signal.h>
#include <string.h>
#include <unistd.h>

#include "tools/rawtransform/command_line/failure.h"

namespace rawtransform {

namespace {

volatile sig_atomic_t gSignal = 0;
// A fixed buffer, so that the handler reads it without allocating.
char gFileToRemove[4096];
volatile sig_atomic_t gHasFileToRemove = 0;
volatile sig_atomic_t gSecondDeferred = 0;

void onInterrupt(int signal) {
    if (gSignal == 0) {
        gSignal = signal;
        return;
    }
    if (gSecondDeferred) return;
    // The second one: the user does not want to wait for the next row.
    if (gHasFileToRemove) unlink(gFileToRemove);
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    raise(signal);
}

}  // namespace

void installInterruptHandler() {
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a write into a pipe or an open of a FIFO that blocks
    // returns EINTR, so the writer sees the flag.
    action.sa_flags = 0;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

bool interruptRequested() { return gSignal != 0; }

int interruptExitStatus() { return gSignal == SIGTERM ? kExitTerminated : kExitInterrupted; }

const char *interruptName() { return gSignal == SIGTERM ? "SIGTERM" : "SIGINT"; }

void setFileToRemoveOnSecondInterrupt(const std::string &path) {
    gHasFileToRemove = 0;
    if (path.empty() || path.size() >= sizeof gFileToRemove) return;
    memcpy(gFileToRemove, path.c_str(), path.size() + 1);
    gHasFileToRemove = 1;
}

SecondInterruptDeferred::SecondInterruptDeferred() { gSecondDeferred = 1; }

SecondInterruptDeferred::~SecondInterruptDeferred() { gSecondDeferred = 0; }

void throwInterrupted(const std::string &what, const char *outcome) {
    throw Failure(what + ": interrupted by " + interruptName() + "; " + outcome, interruptExitStatus());
}

}  // namespace rawtransform
