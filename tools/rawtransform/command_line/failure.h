// How the tool reports a failure: one line for standard error and the exit
// status that goes with it.
#ifndef RAWTRANSFORM_TOOL_FAILURE_H
#define RAWTRANSFORM_TOOL_FAILURE_H

#include <stdexcept>
#include <string>

namespace rawtransform {

enum ExitStatus : int {
    kExitOk = 0,
    kExitFailure = 1,     // a file, the plug-in or the transformation failed
    kExitUsage = 2,       // the command line is wrong
    kExitInterrupted = 130,  // SIGINT (Ctrl-C): the run stopped, nothing written
    kExitTerminated = 143,   // SIGTERM: the same
};

class Failure : public std::runtime_error {
public:
    Failure(const std::string &message, int status = kExitFailure)
        : std::runtime_error(message), status_(status) {}
    int status() const { return status_; }

private:
    int status_;
};

// A failure of the command line: exit status 2.
inline Failure usageError(const std::string &message) { return Failure(message, kExitUsage); }

}  // namespace rawtransform

#endif
