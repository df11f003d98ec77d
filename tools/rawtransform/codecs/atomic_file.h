// Writing OUT so that a file is either complete or untouched.
//
// A regular file (or one a symbolic link leads to) is written to a temporary
// file beside it, which is renamed over it only once everything was written
// and flushed; the replaced file's permissions are kept. The temporary file
// is locked while it lives, so that a later run recognises one whose run was
// killed and removes it. When no file can be made beside OUT (a folder one
// may not write in), OUT is refused, as rewriting it in place can be cut
// short into garbage; only when the user accepts that risk, and never when
// OUT is IN, is it rewritten from a copy made in memory, after its room on
// the disk was reserved. A device, a FIFO or "-" (standard output) is
// written straight into.
#ifndef RAWTRANSFORM_TOOL_ATOMIC_FILE_H
#define RAWTRANSFORM_TOOL_ATOMIC_FILE_H

#include <stdio.h>

#include <functional>
#include <string>

namespace rawtransform {

// Fills the open file; false with `error` set when it fails.
typedef std::function<bool(FILE *file, std::string &error)> FileWriter;

// How far a regular OUT may be written when no file can be made beside it.
struct OutputPolicy {
    bool overwriteUnsafely = false;  // --overwrite-unsafely: rewrite it in place
    bool isInput = false;            // OUT is IN's file: never rewritten in place
    bool holdInRewrite = false;      // tests: wait for a signal after the first piece rewritten
};

// Writes `path` through `writer`; throws Failure naming the file and the
// cause, leaving a file as it was and no temporary file behind. A signal
// that stops the writer gives the interrupted Failure (exit 130 or 143).
void writeFileAtomically(const std::string &path, const FileWriter &writer,
                         const OutputPolicy &policy = OutputPolicy());

// Before any work: throws the Failure writeFileAtomically would end with
// when OUT is a regular file in a folder where no file can be made and the
// policy does not let it be rewritten in place (or it is not writable).
void refuseUnwritableOutput(const std::string &path, const OutputPolicy &policy);

// True when `path` ("-": standard output) is a terminal, which no picture
// file is written to.
bool isTerminal(const std::string &path);

// True when both paths name one existing file (the same device and inode).
bool sameExistingFile(const std::string &a, const std::string &b);

// The file a path names once its symbolic links are followed (the path
// itself when it is none, or leads nowhere yet); throws Failure on a loop.
std::string followLinks(const std::string &path);

}  // namespace rawtransform

#endif
