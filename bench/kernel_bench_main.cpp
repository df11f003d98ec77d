// The row kernels alone, against memcpy of the same bytes between two
// touched buffers: the quarter turns in the row groups the worker frame
// hands out, and (--moves) the row mirrors and exchanges as the flips and
// the half turn call them, on bitmaps laid out as a heap gives them (each
// --layout: an offset past a page and the row padding; the case's own
// padding is not used there), on one thread or --threads N, each starting
// with the picture out of the cache (or --warm: right after the same move on
// it), and (--samplers) the general-angle samplers as the rotation's workers
// call them, at several pixel layouts side by side. Candidates run
// round-robin, so that the machine's moods fall on all of them alike; each
// figure is a median, each ratio is memcpy's median time over the kernel's,
// from the same run.
//
// The quarter turns run on every layout asked for (--layout OFFSET,PADDING
// or OFFSET,r4, repeated), all interleaved in one run: the first pixel OFFSET bytes past a page (a heap's
// large block starts 16 bytes past one with glibc, 32 with the Windows
// heap) and rows padded by PADDING bytes, or rounded up to a multiple of 4
// (r4), source and destination alike. Each layout's figures are against
// memcpy of the same bytes at that layout, and against the kernel's own time
// on the first layout. Without --layout: 64-aligned tight rows, page + 16
// rounded to 4 (what a Linux user's bitmap gets), page + 32 tight and
// page + 16 padded by 12.
//
//   kernel_bench [--repeat N] [--cached] [--moves [--layout OFFSET,PADDING|OFFSET,r4]... [--threads N] [--warm]]
//                [--group ROWS] [--shape W H BYTES PADDING] [CASE-SUBSTRING...]
//   kernel_bench --samplers [--repeat N] [--angle DEGREES] [--kernel SUBSTRING] [--layout SUBSTRING]
//                [--source-padding BYTES]... [--sampler-shape W H SAMPLES SAMPLE-BYTES] [CASE-SUBSTRING...]
//
// The samplers' figures: x memcpy (memcpy of the source's bytes at the same
// layout) and x aligned (the kernel's time at 64-aligned tight rows over its
// time at this layout; the aligned tight layout is always timed).
//
// Without a CASE-SUBSTRING every picture runs: one of each pixel size
// (moves, quarter turns) or of each pixel class (samplers) at 4096 x 4096,
// then the larger and odd sizes of the headline classes.
//
// Pin it (taskset -c N): the machine is shared.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "bench/kernel_harness.h"

using namespace kbench;

namespace {

int usage() {
    fprintf(stderr,
            "usage: kernel_bench [--repeat N] [--cached] [--moves [--layout OFFSET,PADDING|OFFSET,r4]... [--threads N] "
            "[--warm]] [--group ROWS] [--shape W H BYTES PADDING] [CASE-SUBSTRING...]\n"
            "       kernel_bench --samplers [--repeat N] [--angle DEGREES] [--kernel SUBSTRING] "
            "[--layout SUBSTRING] [--source-padding BYTES]... [--sampler-shape W H SAMPLES SAMPLE-BYTES] "
            "[CASE-SUBSTRING...]\n");
    return 2;
}

}  // namespace

int main(int argc, char **argv) {
    int repeat = 11;
    StoreMode store = StoreMode::Streaming;
    bool moves = false;
    bool samplers = false;
    int32_t groupRows = 0;
    MoveOptions moveOptions;
    SamplerOptions samplerOptions;
    std::vector<std::string> layoutTexts;  // --layout: a layout of the moves and turns, or a filter of the samplers'
    std::vector<std::string> filters;
    std::vector<Shape> shapes;
    std::vector<SamplerShape> samplerShapes;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--repeat") == 0 && i + 1 < argc) {
            repeat = atoi(argv[++i]);
        } else if (strcmp(argv[i], "--shape") == 0 && i + 4 < argc) {
            shapes.push_back({"shape", atoi(argv[i + 1]), atoi(argv[i + 2]), atoi(argv[i + 3]), atoi(argv[i + 4])});
            i += 4;
        } else if (strcmp(argv[i], "--group") == 0 && i + 1 < argc) {
            groupRows = atoi(argv[++i]);
        } else if (strcmp(argv[i], "--samplers") == 0) {
            samplers = true;
        } else if (strcmp(argv[i], "--angle") == 0 && i + 1 < argc) {
            samplerOptions.angle = atof(argv[++i]);
        } else if (strcmp(argv[i], "--kernel") == 0 && i + 1 < argc) {
            samplerOptions.kernelFilters.push_back(argv[++i]);
        } else if (strcmp(argv[i], "--layout") == 0 && i + 1 < argc) {
            layoutTexts.push_back(argv[++i]);
        } else if (strcmp(argv[i], "--source-padding") == 0 && i + 1 < argc) {
            samplerOptions.sourcePaddings.push_back(atoi(argv[++i]));
        } else if (strcmp(argv[i], "--sampler-shape") == 0 && i + 4 < argc) {
            const int32_t samples = atoi(argv[i + 3]), sampleBytes = atoi(argv[i + 4]);
            samplerShapes.push_back({"shape", atoi(argv[i + 1]), atoi(argv[i + 2]), samples, sampleBytes,
                                     samples * sampleBytes});
            i += 4;
        } else if (strcmp(argv[i], "--warm") == 0) {
            moveOptions.warm = true;
        } else if (strcmp(argv[i], "--threads") == 0 && i + 1 < argc) {
            moveOptions.threads = std::max(1, atoi(argv[++i]));
        } else if (strcmp(argv[i], "--moves") == 0) {
            moves = true;
        } else if (strcmp(argv[i], "--cached") == 0) {
            store = StoreMode::Cached;
        } else if (argv[i][0] == '-') {
            return usage();
        } else {
            filters.push_back(argv[i]);
        }
    }
    if (repeat < 1) repeat = 1;
    if (samplers) {
        samplerOptions.layoutFilters = layoutTexts;
        for (const SamplerShape &c : samplerShapes) {
            if (c.width <= 0 || c.height <= 0 || c.samples < 1 || c.samples > 4 ||
                (c.sampleBytes != 1 && c.sampleBytes != 2)) {
                fprintf(stderr, "kernel_bench: --sampler-shape wants a width and a height above 0, 1 to 4 samples "
                                "of 1 or 2 bytes\n");
                return 2;
            }
            runSamplers(c, samplerOptions, repeat);
        }
        if (!samplerShapes.empty()) return 0;
        for (const SamplerShape &c : samplerPictures()) {
            if (matches(c.name, filters)) runSamplers(c, samplerOptions, repeat);
        }
        return 0;
    }
    std::vector<Layout> layouts;
    for (const std::string &text : layoutTexts) {
        Layout l;
        if (!parseLayout(text.c_str(), &l)) {
            fprintf(stderr, "kernel_bench: --layout wants OFFSET,PADDING or OFFSET,r4\n");
            return 2;
        }
        layouts.push_back(l);
    }
    if (layouts.empty()) {
        // The moves: the headline first, then the control (a page, tight
        // rows), then layouts that put every row at another offset against
        // a line. The quarter turns: the control first.
        layouts = moves ? layoutsOf({"16,r4", "0,0", "32,0", "16,12", "32,12", "8,4"})
                        : layoutsOf({"0,0", "16,r4", "32,0", "16,12"});
    }
    for (const Shape &c : shapes) {
        if (c.width <= 0 || c.height <= 0 || c.pixelBytes <= 0 || c.padding < 0) {
            fprintf(stderr, "kernel_bench: --shape wants a width, a height and a pixel size above 0, "
                            "padding 0 or more\n");
            return 2;
        }
    }
    const std::vector<Shape> &pictures = shapes.empty() ? movePictures() : shapes;
    for (const Shape &c : pictures) {
        if (shapes.empty() && !matches(c.name, filters)) continue;
        if (moves) {
            runMoves(c, repeat, layouts, moveOptions);
        } else {
            runQuarterTurns(c, repeat, store, layouts, groupRows);
        }
    }
    return 0;
}
