/*
 * Draws a text progress bar that overwrites itself on one line of standard error. percent_ holds
 * the last figure drawn, so frequent calls cost output only when the percentage changes.
 */
#include "tools/rawtransform/command_line/progress.h"

#include <stdio.h>

namespace rawtransform {

void ProgressBar::show(uint64_t done, uint64_t total) {
    if (!enabled_ || total == 0) return;
    if (done > total) done = total;
    const int percent = static_cast<int>(done * 100 / total);
    if (percent == percent_) return;
    percent_ = percent;
    const int width = 30;
    // Rounded down: 27% gives 27 * 30 / 100 = 8 cells.
    const int filled = percent * width / 100;
    char bar[width + 1];
    for (int i = 0; i < width; ++i) bar[i] = i < filled ? '#' : '-';
    bar[width] = '\0';
    fprintf(stderr, "\r%-8s [%s] %3d%%", label_, bar, percent);
    fflush(stderr);
    drawn_ = true;
}

void ProgressBar::clear() {
    if (drawn_) {
        fprintf(stderr, "\r\033[K");
        fflush(stderr);
    }
    drawn_ = false;
    percent_ = -1;
}

}  // namespace rawtransform
