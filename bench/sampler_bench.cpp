// The general-angle samplers alone, as the rotation's workers call them (in
// groups of rows, cached stores), at several pixel layouts side by side:
// x memcpy (memcpy of the source's bytes at the same layout) and x aligned
// (the kernel's time at 64-aligned tight rows over its time at this layout;
// the aligned tight layout is always timed).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "bench/kernel_harness.h"
#include "kernels/instruction_sets.h"
#include "rotate/rotate_geometry.h"
#include "tests/support/kernel_variant_list.h"

namespace kbench {

namespace {

// Where a bitmap's first pixel lies past a page and how its rows are
// padded: a platform heap's large blocks start 16 (glibc) or 32 (the
// Windows heap) bytes past a page, and a sibling may pad its rows.
struct SamplerLayout {
    std::string name;
    int32_t offset;   // bytes past a page
    int32_t padding;  // bytes after each row; -4 rounds the row up to a multiple of 4
    bool source, destination;  // which of the two bitmaps is laid out so (the other: aligned, tight)
};

const SamplerLayout kSamplerLayouts[] = {
    {"aligned tight", 0, 0, true, true},      {"page+16 round4", 16, -4, true, true},
    {"page+32 round4", 32, -4, true, true},   {"page+16 rows+12", 16, 12, true, true},
    {"page+32 rows+12", 32, 12, true, true},  {"page+8 rows+4", 8, 4, true, true},
    {"src page+16 rows+12", 16, 12, true, false}, {"dst page+16 rows+12", 16, 12, false, true},
};

// The layouts a run times: aligned tight rows, the fixed ones its filters
// name (all without filters), then the source paddings it asks for: source
// rows padded by that many bytes, first pixel on a page, destination
// aligned tight.
std::vector<SamplerLayout> layoutsFor(const SamplerOptions &options) {
    std::vector<SamplerLayout> layouts;
    for (const SamplerLayout &l : kSamplerLayouts) {
        if (layouts.empty() || matches(l.name, options.layoutFilters)) layouts.push_back(l);
    }
    for (int32_t padding : options.sourcePaddings) {
        layouts.push_back({"src rows+" + std::to_string(padding), 0, padding, true, false});
    }
    return layouts;
}

int32_t pitchOf(int32_t rowBytes, const SamplerLayout &layout) {
    if (layout.padding < 0) return (rowBytes + 3) / 4 * 4;
    return rowBytes + layout.padding;
}

// The samplers of the one list of variants.
const std::vector<KernelVariant> kSamplers = rttest::variantsOf({KernelFamily::Nearest, KernelFamily::ColorWeight});

struct SamplerCandidate {
    std::string name;
    const KernelVariant *kernel;  // nil: memcpy
    const SamplerLayout *layout;
    std::vector<double> times;
};

// One pixel block for every layout: the largest pitch, a page of slack
// before the first row.
uint8_t *layoutBlock(int32_t rowBytes, int32_t rows, const std::vector<SamplerLayout> &layouts, uint8_t fill,
                     size_t *bytes) {
    int32_t widest = rowBytes;
    for (const SamplerLayout &l : layouts) widest = std::max(widest, pitchOf(rowBytes, l));
    *bytes = 4096 + static_cast<size_t>(widest) * static_cast<size_t>(rows);
    return touchedBlock(*bytes, fill);
}

}  // namespace

const std::vector<SamplerShape> &samplerPictures() {
    static const std::vector<SamplerShape> shapes = {
        {"4096x4096 GRAY8", 4096, 4096, 1, 1, 1},
        {"4096x4096 GRAYALPHA8", 4096, 4096, 2, 1, 2},
        {"4096x4096 GRAY16", 4096, 4096, 1, 2, 2},
        {"4096x4096 RGB8", 4096, 4096, 3, 1, 3},
        {"4096x4096 RGBX8", 4096, 4096, 3, 1, 4},
        {"4096x4096 RGBA8", 4096, 4096, 4, 1, 4},
        {"4096x4096 GRAYALPHA16", 4096, 4096, 2, 2, 4},
        {"4096x4096 RGB16", 4096, 4096, 3, 2, 6},
        {"4096x4096 RGBA16", 4096, 4096, 4, 2, 8},
        {"4000x3000 RGBA8", 4000, 3000, 4, 1, 4},
        {"4000x3000 GRAY8", 4000, 3000, 1, 1, 1},
        {"64x64 RGBA8", 64, 64, 4, 1, 4},
        {"64x64 RGBA16", 64, 64, 4, 2, 8},
        {"64x64 GRAY8", 64, 64, 1, 1, 1},
    };
    return shapes;
}

void runSamplers(const SamplerShape &c, const SamplerOptions &options, int repeat) {
    const int32_t pixelBytes = c.pixelBytes;
    const double angle = options.angle;
    const std::vector<SamplerLayout> layouts = layoutsFor(options);
    const RotationGeometry g = rotationGeometry(c.width, c.height, angle);
    const int32_t srcRowBytes = c.width * pixelBytes, dstRowBytes = g.width * pixelBytes;
    size_t srcBytes = 0, dstBytes = 0;
    uint8_t *source = layoutBlock(srcRowBytes, c.height, layouts, 1, &srcBytes);
    uint8_t *destination = layoutBlock(dstRowBytes, g.height, layouts, 2, &dstBytes);
    for (size_t i = 0; i < srcBytes; ++i) source[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
    std::vector<SamplerCandidate> candidates;
    for (const SamplerLayout &l : layouts) candidates.push_back({"memcpy " + l.name, nullptr, &l, {}});
    for (const KernelVariant &k : kSamplers) {
        if (k.size != c.sampleBytes || !processorRuns(k.set) || !matches(k.name, options.kernelFilters)) continue;
        for (const SamplerLayout &l : layouts) candidates.push_back({std::string(k.name) + " " + l.name, &k, &l, {}});
    }
    const uint8_t background[8] = {10, 20, 30, 40, 50, 60, 70, 80};
    const SamplingPlane plane{g.minX, g.minY, g.cosA, g.sinA};
    const size_t picture = static_cast<size_t>(srcRowBytes) * static_cast<size_t>(c.height);
    // The rows per call of the rotation's workers: the largest group.
    const int32_t group = 1024;
    // Small pictures: many calls per figure, each figure the time of one.
    const int calls = std::max(1, (1 << 22) / (g.width * g.height));
    for (int r = 0; r < repeat; ++r) {
        for (size_t i = 0; i < candidates.size(); ++i) {
            SamplerCandidate &cand = candidates[(i + static_cast<size_t>(r)) % candidates.size()];
            const SamplerLayout &l = *cand.layout;
            const int32_t srcPitch = l.source ? pitchOf(srcRowBytes, l) : srcRowBytes;
            const int32_t dstPitch = l.destination ? pitchOf(dstRowBytes, l) : dstRowBytes;
            uint8_t *const srcStart = source + (l.source ? l.offset : 0);
            uint8_t *const dstStart = destination + (l.destination ? l.offset : 0);
            const SourcePlane src{srcStart, srcPitch, c.width, c.height, pixelBytes};
            const double start = seconds();
            for (int n = 0; n < calls; ++n) {
                if (cand.kernel == nullptr) {
                    memcpy(dstStart, srcStart, picture);
                    continue;
                }
                for (int32_t row = 0; row < g.height; row += group) {
                    const DestinationRows dst{dstStart, dstPitch, g.width, row,
                                              std::min(group, g.height - row), pixelBytes, StoreMode::Cached};
                    cand.kernel->function.sample(src, dst, plane, background, c.samples);
                }
            }
            cand.times.push_back((seconds() - start) / calls);
        }
    }
    printf("%s turned %g degrees into %dx%d (%d repetitions; x memcpy of the source's bytes, same layout; "
           "x aligned: the aligned tight time over this one)\n",
           c.name.c_str(), angle, g.width, g.height, repeat);
    for (const SamplerCandidate &cand : candidates) {
        const double t = median(cand.times);
        double copy = t, aligned = t;
        for (const SamplerCandidate &other : candidates) {
            if (other.kernel == nullptr && other.layout == cand.layout) copy = median(other.times);
            if (other.kernel == cand.kernel && other.layout == &layouts[0]) aligned = median(other.times);
        }
        printf("  %-32s %8.2f us %6.3fx memcpy %6.3fx aligned\n", cand.name.c_str(), t * 1e6, copy / t, aligned / t);
    }
    fflush(stdout);
    free(source);
    free(destination);
}

}  // namespace kbench
