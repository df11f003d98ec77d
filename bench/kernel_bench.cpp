// The row kernels alone, against memcpy of the same bytes between two
// touched buffers: the quarter turns in the row groups the worker frame
// hands out, and (--moves) the row mirrors and exchanges as the flips and
// the half turn call them, one thread. Candidates run round-robin, so that the machine's
// moods fall on all of them alike; each figure is a median, each ratio is
// memcpy's median time over the kernel's, from the same run.
//
//   kernel_bench [--repeat N] [--cached] [--moves] [--group ROWS] [--shape W H BYTES PADDING] [CASE-SUBSTRING...]
//
// Pin it (taskset -c N): the machine is shared.
#include <emmintrin.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kernels/instruction_sets.h"
#include "kernels/mirror_rows_fast.h"
#include "kernels/quarter_turn_tiles.h"

namespace {

struct Case {
    const char *name;
    int32_t width, height, pixelBytes;  // of the source
    int32_t padding;                    // bytes after each row, source and destination
};

const Case kCases[] = {
    {"4096x4096 RGBA8", 4096, 4096, 4, 0},
    {"4096x4096 RGBA16", 4096, 4096, 8, 0},
    {"4096x4096 GRAY8", 4096, 4096, 1, 0},
    {"8192x8192 RGBA8", 8192, 8192, 4, 0},
    {"8192x8192 GRAY8", 8192, 8192, 1, 0},
    {"4000x3000 RGBA8 padded", 4000, 3000, 4, 20},
    {"4000x3000 RGBA16 padded", 4000, 3000, 8, 20},
    {"4000x3000 GRAY8 padded", 4000, 3000, 1, 20},
};

struct Kernel {
    const char *name;
    QuarterTurnFn turn;
    int32_t pixelBytes;
    bool needsAvx2;
};

const Kernel kKernels[] = {
    {"tiles1_Sse2", &quarterTurnTiles1_Sse2, 1, false},
    {"tiles2_Sse2", &quarterTurnTiles2_Sse2, 2, false},
    {"tiles4_Sse2", &quarterTurnTiles4_Sse2, 4, false}, {"tiles4_Avx2", &quarterTurnTiles4_Avx2, 4, true},
    {"tiles8_Sse2", &quarterTurnTiles8_Sse2, 8, false}, {"tiles8_Avx2", &quarterTurnTiles8_Avx2, 8, true},
    {"tiles3_Sse2", &quarterTurnTiles3_Sse2, 3, false}, {"tiles6_Sse2", &quarterTurnTiles6_Sse2, 6, false},
};

double seconds() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

uint8_t *touchedBlock(size_t bytes, uint8_t fill) {
    void *p = nullptr;
    if (posix_memalign(&p, 4096, bytes) != 0) {
        fprintf(stderr, "kernel_bench: cannot allocate %zu bytes\n", bytes);
        exit(1);
    }
    memset(p, fill, bytes);
    return static_cast<uint8_t *>(p);
}

// Rows per call, when given (--group): to measure what the frame's bound
// on a group costs.
int32_t gGroupRows = 0;

// The rows per group the worker frame hands to a grouped kernel.
int32_t frameGroupRows(int32_t rowBytes) {
    if (gGroupRows > 0) return gGroupRows;
    const int32_t fourMiB = 4 * 1024 * 1024 / (rowBytes > 0 ? rowBytes : 1);
    return std::max(16, std::min(1024, fourMiB));
}

struct Candidate {
    std::string name;
    const Kernel *kernel;  // nil: memcpy
    bool clockwise;
    std::vector<double> times;
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void runCase(const Case &c, int repeat, StoreMode store) {
    const int32_t srcPitch = c.width * c.pixelBytes + c.padding;
    const int32_t dstPitch = c.height * c.pixelBytes + c.padding;
    const size_t srcBytes = static_cast<size_t>(srcPitch) * c.height;
    const size_t dstBytes = static_cast<size_t>(dstPitch) * c.width;
    const size_t pixelBytes = static_cast<size_t>(c.width) * c.height * c.pixelBytes;
    uint8_t *source = touchedBlock(srcBytes, 1);
    uint8_t *destination = touchedBlock(dstBytes, 2);
    for (size_t i = 0; i < srcBytes; ++i) source[i] = static_cast<uint8_t>(i * 2654435761u >> 13);

    std::vector<Candidate> candidates;
    candidates.push_back({"memcpy", nullptr, true, {}});
    const bool hasAvx2 = processorRuns(kInstructionSetAvx2);
    for (const Kernel &k : kKernels) {
        if (k.pixelBytes != c.pixelBytes || (k.needsAvx2 && !hasAvx2)) continue;
        candidates.push_back({std::string(k.name) + " 90", &k, true, {}});
        candidates.push_back({std::string(k.name) + " 270", &k, false, {}});
    }
    const SourcePlane src{source, srcPitch, c.width, c.height, c.pixelBytes};
    const int32_t group = frameGroupRows(dstPitch);
    for (int r = 0; r < repeat; ++r) {
        for (size_t i = 0; i < candidates.size(); ++i) {
            Candidate &cand = candidates[(i + static_cast<size_t>(r)) % candidates.size()];
            const double start = seconds();
            if (cand.kernel == nullptr) {
                memcpy(destination, source, pixelBytes);
            } else {
                for (int32_t row = 0; row < c.width; row += group) {
                    const int32_t rows = std::min(group, c.width - row);
                    const DestinationRows dst{destination, dstPitch, c.height, row, rows, c.pixelBytes, store};
                    cand.kernel->turn(src, dst, cand.clockwise);
                    _mm_sfence();
                }
            }
            cand.times.push_back(seconds() - start);
        }
    }
    const double copy = median(candidates[0].times);
    printf("%s (groups of %d rows, %s stores, %d repetitions)\n", c.name, group,
           store == StoreMode::Streaming ? "streaming" : "cached", repeat);
    for (const Candidate &cand : candidates) {
        const double t = median(cand.times);
        printf("  %-18s %8.2f ms %8.0f MB/s %6.3fx memcpy\n", cand.name.c_str(), t * 1e3,
               static_cast<double>(pixelBytes) / t / 1e6, copy / t);
    }
    fflush(stdout);
    free(source);
    free(destination);
}

struct MirrorKernel {
    const char *name;
    MirrorRowsFn mirror;
    int32_t pixelBytes;
    uint32_t needs;  // the instruction set it is written for
};

const MirrorKernel kMirrors[] = {
    {"mirror1_Sse2", &mirrorRows1_Sse2, 1, kInstructionSetSse2},
    {"mirror1_Ssse3", &mirrorRows1_Ssse3, 1, kInstructionSetSsse3},
    {"mirror2_Sse2", &mirrorRows2_Sse2, 2, kInstructionSetSse2},
    {"mirror4_Sse2", &mirrorRows4_Sse2, 4, kInstructionSetSse2},
    {"mirror8_Sse2", &mirrorRows8_Sse2, 8, kInstructionSetSse2},
};

struct ExchangeKernel {
    const char *name;
    ExchangeRowsFn exchange;
    uint32_t needs;  // the instruction set it is written for
};

const ExchangeKernel kExchanges[] = {
    {"exchange_Sse2", &exchangeRows_Sse2, kInstructionSetSse2},
    {"exchange_Avx2", &exchangeRows_Avx2, kInstructionSetAvx2},
};


// How a flip or the half turn calls a move kernel on the whole bitmap.
enum class Move { MirrorInto, HalfTurnInto, MirrorInPlace, ExchangeInto, ExchangeInPlace };

struct MoveCandidate {
    std::string name;
    Move move;
    MirrorRowsFn mirror;
    ExchangeRowsFn exchange;
    std::vector<double> times;
};

void runMoves(const Case &c, int repeat) {
    const int32_t pitch = c.width * c.pixelBytes + c.padding;
    const size_t total = static_cast<size_t>(pitch) * c.height;
    const size_t pixelBytes = static_cast<size_t>(c.width) * c.height * c.pixelBytes;
    uint8_t *source = touchedBlock(total, 1);
    uint8_t *destination = touchedBlock(total, 2);
    std::vector<MoveCandidate> candidates;
    candidates.push_back({"memcpy", Move::MirrorInto, nullptr, nullptr, {}});
    for (const MirrorKernel &k : kMirrors) {
        if (k.pixelBytes != c.pixelBytes || !processorRuns(k.needs)) continue;
        candidates.push_back({std::string(k.name) + " flip-h", Move::MirrorInto, k.mirror, nullptr, {}});
        candidates.push_back({std::string(k.name) + " 180", Move::HalfTurnInto, k.mirror, nullptr, {}});
        candidates.push_back({std::string(k.name) + " flip-h in place", Move::MirrorInPlace, k.mirror, nullptr, {}});
    }
    for (const ExchangeKernel &k : kExchanges) {
        if (!processorRuns(k.needs)) continue;
        candidates.push_back({std::string(k.name) + " flip-v", Move::ExchangeInto, nullptr, k.exchange, {}});
        candidates.push_back(
            {std::string(k.name) + " flip-v in place", Move::ExchangeInPlace, nullptr, k.exchange, {}});
    }
    const int32_t rowBytes = c.width * c.pixelBytes;
    for (int r = 0; r < repeat; ++r) {
        for (size_t i = 0; i < candidates.size(); ++i) {
            MoveCandidate &cand = candidates[(i + static_cast<size_t>(r)) % candidates.size()];
            const double start = seconds();
            for (int32_t y = 0; y < c.height; ++y) {
                const int32_t mirrorY = c.height - 1 - y;
                const uint8_t *srcA = source + static_cast<size_t>(y) * pitch;
                const uint8_t *srcB = source + static_cast<size_t>(mirrorY) * pitch;
                uint8_t *dstA = destination + static_cast<size_t>(y) * pitch;
                uint8_t *dstB = destination + static_cast<size_t>(mirrorY) * pitch;
                if (cand.mirror == nullptr && cand.exchange == nullptr) {
                    memcpy(destination, source, pixelBytes);
                    break;
                }
                switch (cand.move) {
                    case Move::MirrorInto:
                        cand.mirror(srcA, srcA, dstA, dstA, c.width, c.pixelBytes, StoreMode::Streaming);
                        break;
                    case Move::MirrorInPlace:
                        cand.mirror(dstA, dstA, dstA, dstA, c.width, c.pixelBytes, StoreMode::Cached);
                        break;
                    case Move::HalfTurnInto:
                        if (y <= mirrorY) {
                            cand.mirror(srcA, srcB, dstA, dstB, c.width, c.pixelBytes, StoreMode::Streaming);
                        }
                        break;
                    case Move::ExchangeInto:
                        if (y <= mirrorY) cand.exchange(srcA, srcB, dstA, dstB, rowBytes, StoreMode::Streaming);
                        break;
                    case Move::ExchangeInPlace:
                        if (y <= mirrorY) cand.exchange(dstA, dstB, dstA, dstB, rowBytes, StoreMode::Cached);
                        break;
                }
            }
            _mm_sfence();
            cand.times.push_back(seconds() - start);
        }
    }
    const double copy = median(candidates[0].times);
    printf("%s row moves (%d repetitions)\n", c.name, repeat);
    for (const MoveCandidate &cand : candidates) {
        const double t = median(cand.times);
        printf("  %-30s %8.2f ms %8.0f MB/s %6.3fx memcpy\n", cand.name.c_str(), t * 1e3,
               static_cast<double>(pixelBytes) / t / 1e6, copy / t);
    }
    fflush(stdout);
    free(source);
    free(destination);
}

}  // namespace

int main(int argc, char **argv) {
    int repeat = 11;
    StoreMode store = StoreMode::Streaming;
    bool moves = false;
    std::vector<std::string> filters;
    std::vector<Case> shapes;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--repeat") == 0 && i + 1 < argc) {
            repeat = atoi(argv[++i]);
        } else if (strcmp(argv[i], "--shape") == 0 && i + 4 < argc) {
            shapes.push_back({"shape", atoi(argv[i + 1]), atoi(argv[i + 2]), atoi(argv[i + 3]), atoi(argv[i + 4])});
            i += 4;
        } else if (strcmp(argv[i], "--group") == 0 && i + 1 < argc) {
            gGroupRows = atoi(argv[++i]);
        } else if (strcmp(argv[i], "--moves") == 0) {
            moves = true;
        } else if (strcmp(argv[i], "--cached") == 0) {
            store = StoreMode::Cached;
        } else if (argv[i][0] == '-') {
            fprintf(stderr,
                    "usage: kernel_bench [--repeat N] [--cached] [--moves] [--group ROWS] [--shape W H BYTES PADDING] "
                    "[CASE-SUBSTRING...]\n");
            return 2;
        } else {
            filters.push_back(argv[i]);
        }
    }
    if (repeat < 1) repeat = 1;
    for (const Case &c : shapes) {
        if (c.width <= 0 || c.height <= 0 || c.pixelBytes <= 0 || c.padding < 0) {
            fprintf(stderr, "kernel_bench: --shape wants a width, a height and a pixel size above 0, "
                            "padding 0 or more\n");
            return 2;
        }
        if (moves) {
            runMoves(c, repeat);
        } else {
            runCase(c, repeat, store);
        }
    }
    if (!shapes.empty()) return 0;
    for (const Case &c : kCases) {
        bool wanted = filters.empty();
        for (const std::string &f : filters) wanted = wanted || strstr(c.name, f.c_str()) != nullptr;
        if (!wanted) continue;
        if (moves) {
            runMoves(c, repeat);
        } else {
            runCase(c, repeat, store);
        }
    }
    return 0;
}
