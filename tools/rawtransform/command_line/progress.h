// "reading [########----------------------]  27%" on one line of standard
// error, for the stages of a run: reading, the plug-in's job, writing.
#ifndef RAWTRANSFORM_TOOL_PROGRESS_H
#define RAWTRANSFORM_TOOL_PROGRESS_H

#include <stdint.h>

namespace rawtransform {

class ProgressBar {
public:
    // Draws nothing unless `enabled` (standard error is a terminal).
    ProgressBar(bool enabled, const char *label) : enabled_(enabled), label_(label) {}
    ~ProgressBar() { clear(); }
    ProgressBar(const ProgressBar &) = delete;
    ProgressBar &operator=(const ProgressBar &) = delete;

    // Redraws when the percentage changed.
    void show(uint64_t done, uint64_t total);
    // Removes the line, so that a message or the next stage starts clean.
    void clear();

private:
    bool enabled_;
    const char *label_;
    bool drawn_ = false;
    int percent_ = -1;
};

}  // namespace rawtransform

#endif
