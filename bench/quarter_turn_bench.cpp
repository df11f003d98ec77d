// The quarter turns alone, in the row groups the worker frame hands out, on
// every layout asked for, all interleaved in one run; each layout's figures
// against memcpy of the same bytes at that layout and against the kernel's
// own time on the first layout.
#include <emmintrin.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "bench/kernel_harness.h"
#include "kernels/instruction_sets.h"
#include "tests/support/kernel_variant_list.h"

namespace kbench {

namespace {

// The quarter turns of the one list of variants.
const std::vector<KernelVariant> kKernels = rttest::variantsOf({KernelFamily::QuarterTurn});

// The rows per group the worker frame hands to a grouped kernel, or
// `groupRows` where given (to measure what the frame's bound on a group
// costs).
int32_t frameGroupRows(int32_t rowBytes, int32_t groupRows) {
    if (groupRows > 0) return groupRows;
    const int32_t fourMiB = 4 * 1024 * 1024 / (rowBytes > 0 ? rowBytes : 1);
    return std::max(16, std::min(1024, fourMiB));
}

struct Candidate {
    std::string name;
    const KernelVariant *kernel;  // nil: memcpy
    bool clockwise;
    size_t layout;  // index into the layouts
    std::vector<double> times;
};


// One source and one destination block serve every layout: each layout
// places its rows inside them.
struct Placed {
    uint8_t *source, *destination;
    int32_t srcPitch, dstPitch;
};


}  // namespace

void runQuarterTurns(const Shape &c, int repeat, StoreMode store, const std::vector<Layout> &layouts,
                     int32_t groupRows) {
    std::vector<Placed> placed;
    size_t srcBytes = 0, dstBytes = 0;
    for (const Layout &l : layouts) {
        const int32_t srcPitch = l.pitchOf(c.width * c.pixelBytes + c.padding);
        const int32_t dstPitch = l.pitchOf(c.height * c.pixelBytes + c.padding);
        placed.push_back({nullptr, nullptr, srcPitch, dstPitch});
        srcBytes = std::max(srcBytes, static_cast<size_t>(l.offset) + static_cast<size_t>(srcPitch) * c.height);
        dstBytes = std::max(dstBytes, static_cast<size_t>(l.offset) + static_cast<size_t>(dstPitch) * c.width);
    }
    const size_t pixelBytes = static_cast<size_t>(c.width) * c.height * c.pixelBytes;
    uint8_t *source = touchedBlock(srcBytes, 1);
    uint8_t *destination = touchedBlock(dstBytes, 2);
    for (size_t i = 0; i < srcBytes; ++i) source[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
    for (size_t l = 0; l < layouts.size(); ++l) {
        placed[l].source = source + layouts[l].offset;
        placed[l].destination = destination + layouts[l].offset;
    }

    std::vector<Candidate> candidates;
    for (size_t l = 0; l < layouts.size(); ++l) {
        candidates.push_back({"memcpy", nullptr, true, l, {}});
        for (const KernelVariant &k : kKernels) {
            if (k.size != c.pixelBytes || !processorRuns(k.set)) continue;
            candidates.push_back({std::string(k.name) + " 90", &k, true, l, {}});
            candidates.push_back({std::string(k.name) + " 270", &k, false, l, {}});
        }
    }
    for (int r = 0; r < repeat; ++r) {
        for (size_t i = 0; i < candidates.size(); ++i) {
            Candidate &cand = candidates[(i + static_cast<size_t>(r)) % candidates.size()];
            const Placed &at = placed[cand.layout];
            const double start = seconds();
            if (cand.kernel == nullptr) {
                memcpy(at.destination, at.source, pixelBytes);
            } else {
                const SourcePlane src{at.source, at.srcPitch, c.width, c.height, c.pixelBytes};
                const int32_t group = frameGroupRows(at.dstPitch, groupRows);
                for (int32_t row = 0; row < c.width; row += group) {
                    const int32_t rows = std::min(group, c.width - row);
                    const DestinationRows dst{at.destination, at.dstPitch, c.height, row, rows, c.pixelBytes, store};
                    cand.kernel->function.quarterTurn(src, dst, cand.clockwise);
                    _mm_sfence();
                }
            }
            cand.times.push_back(seconds() - start);
        }
    }
    printf("%s (groups of %d rows, %s stores, %d repetitions)\n", c.name.c_str(), frameGroupRows(placed[0].dstPitch, groupRows),
           store == StoreMode::Streaming ? "streaming" : "cached", repeat);
    const size_t perLayout = candidates.size() / layouts.size();
    for (size_t i = 0; i < candidates.size(); ++i) {
        const Candidate &cand = candidates[i];
        const double t = median(cand.times);
        const double copy = median(candidates[cand.layout * perLayout].times);
        const double first = median(candidates[i % perLayout].times);
        printf("  %-16s %-18s %8.2f ms %8.0f MB/s %6.3fx memcpy %6.3fx %s\n", layouts[cand.layout].name.c_str(),
               cand.name.c_str(), t * 1e3, static_cast<double>(pixelBytes) / t / 1e6, copy / t, first / t,
               layouts[0].name.c_str());
    }
    fflush(stdout);
    free(source);
    free(destination);
}


}  // namespace kbench
