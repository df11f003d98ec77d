/*
 * Supplies the benchmark's default pictures, its layout parsing, and the small helpers for timing,
 * allocation and filtering. A layout text becomes an offset past a page plus a row padding rule,
 * which counts on blocks starting on a page boundary, as the allocator here provides. Apart from
 * the picture table, built once on first use, nothing is kept between calls.
 */
#include "bench/kernel_harness.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <algorithm>

namespace kbench {

const std::vector<Shape> &movePictures() {
    static const std::vector<Shape> shapes = {
        {"4096x4096 GRAY8 (1-byte)", 4096, 4096, 1, 0},
        {"4096x4096 GRAYALPHA8, GRAY16 (2-byte)", 4096, 4096, 2, 0},
        {"4096x4096 RGB8 (3-byte)", 4096, 4096, 3, 0},
        {"4096x4096 RGBA8, RGBX8, GRAYALPHA16 (4-byte)", 4096, 4096, 4, 0},
        {"4096x4096 RGB16 (6-byte)", 4096, 4096, 6, 0},
        {"4096x4096 RGBA16 (8-byte)", 4096, 4096, 8, 0},
        {"8192x8192 RGBA8", 8192, 8192, 4, 0},
        {"8192x8192 GRAY8", 8192, 8192, 1, 0},
        {"4000x3000 RGBA8", 4000, 3000, 4, 0},
        {"4000x3000 RGBA16", 4000, 3000, 8, 0},
        {"4000x3000 GRAY8", 4000, 3000, 1, 0},
        // 3-byte pixels: rows of 9000 or 12000 bytes start at eight or two
        // offsets in their lines.
        {"4000x3000 RGB8", 4000, 3000, 3, 0},
    };
    return shapes;
}

// The offset must stay within one 4096-byte page. "16,r4" gives offset 16, padding 0 and the name
// "page+16 rows to 4"; "16,12" gives "page+16 rows +12". On false the layout may already be partly
// written.
bool parseLayout(const char *text, Layout *layout) {
    int offset = 0;
    char padding[16] = {0};
    if (sscanf(text, "%d,%15s", &offset, padding) != 2 || offset < 0 || offset >= 4096) return false;
    layout->offset = offset;
    layout->roundTo4 = strcmp(padding, "r4") == 0;
    layout->padding = layout->roundTo4 ? 0 : atoi(padding);
    if (layout->padding < 0) return false;
    layout->name = "page+" + std::to_string(offset) + (layout->roundTo4 ? " rows to 4" : " rows +" + std::string(padding));
    return true;
}

std::vector<Layout> layoutsOf(const std::vector<const char *> &texts) {
    std::vector<Layout> layouts;
    for (const char *text : texts) {
        Layout l;
        parseLayout(text, &l);
        layouts.push_back(l);
    }
    return layouts;
}

double seconds() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Writing every byte makes the system back the pages now, so first-touch page faults stay out of
// later timings. Never returns null; release with free().
uint8_t *touchedBlock(size_t bytes, uint8_t fill) {
    void *p = nullptr;
    if (posix_memalign(&p, 4096, bytes) != 0) {
        fprintf(stderr, "kernel_bench: cannot allocate %zu bytes\n", bytes);
        exit(1);
    }
    memset(p, fill, bytes);
    return static_cast<uint8_t *>(p);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    // Needs at least one value. An even count takes the upper middle: four values give the third
    // smallest.
    return v[v.size() / 2];
}

bool matches(const std::string &name, const std::vector<std::string> &filters) {
    bool wanted = filters.empty();
    for (const std::string &f : filters) wanted = wanted || name.find(f) != std::string::npos;
    return wanted;
}

}  // namespace kbench
