// sample_bench: the tiled samplers (kernels/sample_tiles.h) against the
// plug-in's current fast sampling workers on the same turns, one thread.
//
// Each round runs every candidate once on each case, in turn; the report is
// the median of the rounds for each, and its ratio to the current SSE2
// worker of the same case. Pin the process (taskset -c N): the machines
// are shared and only ratios from one run mean anything.
//
// Usage: sample_bench [--rounds N] [--size N] [--padding BYTES] [--only CASE] [--candidate NAME] [--csv]
//   --csv prints case,candidate,round,seconds lines instead of the table,
//   for bench/sample_bench.py, which interleaves them with OpenCV's.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "filterbase/worker_choice.h"
#include "kernels/sample_tiles.h"
#include "rotate/rotate_fast_workers.h"
#include "rotate/rotate_geometry.h"
#include "rotate/rotate_job.h"

namespace {

// The two sizes together give the samples per pixel that runKernel passes on: 8 / 2 = 4 for
// RGBA16, 1 / 1 = 1 for GRAY8.
struct Format {
    const char *name;
    int32_t pixelBytes;
    int32_t sampleBytes;
};
// Cases point into this array, and main subtracts its start from such a pointer to find the source
// image, so sources must be built in this same order.
const Format kFormats[] = {{"RGBA8", 4, 1}, {"RGBA16", 8, 2}, {"GRAY8", 1, 1}};

// Just one of worker and kernel is set, and the other is null: main tests worker to choose between
// runCurrent and runKernel. The store mode is read for kernels only.
struct Candidate {
    std::string name;
    RowWorker worker;    // a current worker, or
    SampleRowsFn kernel; // a tiled kernel
    StoreMode store;
};

struct Case {
    std::string name;
    const Format *format;
    bool blend;
    double angle;
    std::vector<Candidate> candidates;
};

// The row groups an adapter hands a grouped kernel: as many rows as make
// 4 MiB of destination, at least 16 and at most 1024.
int32_t groupRows(int32_t rowBytes) {
    // A row of 16384 bytes gives 4194304 / 16384 = 256 rows; one of 1000 bytes gives 4194, cut to
    // 1024; one of 400000 bytes gives 10, raised to 16. A row size of zero is divided as 1.
    int32_t rows = static_cast<int32_t>((4 << 20) / (rowBytes > 0 ? rowBytes : 1));
    if (rows > 1024) rows = 1024;
    return rows < 16 ? 16 : rows;
}

double now() {
    // The steady clock never steps back, so the difference of two readings is a valid duration
    // even if the system time is adjusted during a run.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The byte vectors are borrowed from main, which must neither resize nor move them while turns are
// in use. Candidates of one case reuse the same turn.
struct Turn {
    RotationGeometry geometry;
    std::vector<uint8_t> *sourceBytes;
    std::vector<uint8_t> *destinationBytes;
    int32_t size;
    int32_t srcRowBytes;
    const Format *format;
};

double runCurrent(Turn &t, RowWorker worker) {
    // The job is zeroed and filled anew for each run, so nothing a worker leaves in it carries
    // over to the next one.
    RotateJob job = {};
    const RotationGeometry &g = t.geometry;
    job.header.width = g.width;
    job.header.rowCount = g.height;
    job.header.srcPixels = t.sourceBytes->data();
    job.header.srcRowBytes = t.srcRowBytes;
    job.header.dstPixels = t.destinationBytes->data();
    job.header.dstRowBytes = g.width * t.format->pixelBytes;
    job.minX = g.minX;
    job.minY = g.minY;
    job.cosA = g.cosA;
    job.sinA = g.sinA;
    job.srcWidth = t.size;
    job.srcHeight = t.size;
    job.pixelBytes = t.format->pixelBytes;
    // 0x4040 is 64 * 257 = 16448, the same level in 16 bits as 0x40 in 8, so both sample sizes get
    // the same grey, as runKernel also passes.
    memset(job.background8, 0x40, sizeof job.background8);
    for (uint16_t &b : job.background16) b = 0x4040;
    // One slice covers the whole height, so the worker does all the rows in a single call on this
    // thread. The clock starts only after the setup.
    RowSlice slice = {};
    slice.firstRow = 0;
    slice.endRow = g.height;
    slice.job = &job;
    const double start = now();
    worker(&slice);
    return now() - start;
}

double runKernel(Turn &t, SampleRowsFn kernel, StoreMode store) {
    const RotationGeometry &g = t.geometry;
    const SourcePlane src = {t.sourceBytes->data(), t.srcRowBytes, t.size, t.size, t.format->pixelBytes};
    const SamplingPlane plane = {g.minX, g.minY, g.cosA, g.sinA};
    const uint16_t background[4] = {0x4040, 0x4040, 0x4040, 0x4040};
    const int32_t samples = t.format->pixelBytes / t.format->sampleBytes;
    // Destination rows are packed, as main allocates them; the --padding bytes lengthen source
    // rows only.
    const int32_t rowBytes = g.width * t.format->pixelBytes;
    const int32_t group = groupRows(rowBytes);
    const double start = now();
    for (int32_t row = 0; row < g.height; row += group) {
        // The last group takes what is left: with 1000 rows in groups of 256, the groups start at
        // 0, 256, 512 and 768, and the last has 232 rows.
        const int32_t rows = g.height - row < group ? g.height - row : group;
        const DestinationRows dst = {t.destinationBytes->data(), rowBytes, g.width, row, rows, t.format->pixelBytes, store};
        kernel(src, dst, plane, background, samples);
    }
    // Streaming stores are weakly ordered and may still sit in write-combining buffers; fencing
    // before the second clock reading counts the time to drain them.
    if (store == StoreMode::Streaming) __builtin_ia32_sfence();
    return now() - start;
}

std::vector<Case> casesOf() {
    std::vector<Case> cases;
    // The loop variable must stay a reference, since its address is kept in the case and has to
    // point into kFormats, not at a local copy.
    for (const Format &f : kFormats) {
        for (double angle : {30.0, 45.0}) {
            for (bool blend : {false, true}) {
                Case c;
                c.format = &f;
                c.blend = blend;
                c.angle = angle;
                char name[64];
                // The name is what --only searches and what the reports print, for example
                // "rotate-30-blend RGBA8".
                snprintf(name, sizeof name, "rotate-%g-%s %s", angle, blend ? "blend" : "nearest", f.name);
                c.name = name;
                const bool eight = f.sampleBytes == 1;
                if (!blend) {
                    // The SSE2 worker must stay first in each case's list: the report takes
                    // candidate 0 as the base of the ratios.
                    c.candidates.push_back({"current-sse2", eight ? &rotateRowsNearest8Sse2 : &rotateRowsNearest16Sse2,
                                            nullptr, StoreMode::Cached});
                    // AVX2 code would stop with an illegal instruction on a processor without it,
                    // so those candidates are listed only where it can run.
                    if (processorHasAvx2()) {
                        c.candidates.push_back({"current-avx2", eight ? &rotateRowsNearest8Avx2 : &rotateRowsNearest16Avx2,
                                                nullptr, StoreMode::Cached});
                    }
                    SampleRowsFn k = eight ? &sampleNearestTiles8_Sse2 : &sampleNearestTiles16_Sse2;
                    c.candidates.push_back({"tiles-sse2", nullptr, k, StoreMode::Cached});
                    if (processorHasAvx2()) {
                        k = eight ? &sampleNearestTiles8_Avx2 : &sampleNearestTiles16_Avx2;
                        c.candidates.push_back({"tiles-avx2", nullptr, k, StoreMode::Cached});
                    }
                } else {
                    c.candidates.push_back({"current-sse2", eight ? &rotateRowsColorWeight8Sse2 : &rotateRowsColorWeight16Sse2,
                                            nullptr, StoreMode::Cached});
                    if (processorHasAvx2()) {
                        c.candidates.push_back({"current-avx2",
                                                eight ? &rotateRowsColorWeight8Avx2 : &rotateRowsColorWeight16Avx2,
                                                nullptr, StoreMode::Cached});
                    }
                    SampleRowsFn k = eight ? &sampleColorWeightTiles8_Sse2 : &sampleColorWeightTiles16_Sse2;
                    c.candidates.push_back({"tiles-sse2", nullptr, k, StoreMode::Cached});
                    if (processorHasAvx2()) {
                        k = eight ? &sampleColorWeightTiles8_Avx2 : &sampleColorWeightTiles16_Avx2;
                        c.candidates.push_back({"tiles-avx2", nullptr, k, StoreMode::Cached});
                    }
                }
                cases.push_back(c);
            }
        }
    }
    return cases;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    // The vector is taken by value, so sorting leaves the caller's rounds in order. An even count
    // gives the upper middle value: of 4 rounds, the third smallest.
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char **argv) {
    int rounds = 5;
    int32_t size = 4096;
    int32_t padding = 0;
    bool csv = false;
    const char *only = nullptr;
    const char *candidateOnly = nullptr;
    for (int k = 1; k < argc; ++k) {
        // An option that needs a value but comes last fails the k + 1 test and falls through to
        // the usage message.
        if (!strcmp(argv[k], "--rounds") && k + 1 < argc) {
            rounds = atoi(argv[++k]);
        } else if (!strcmp(argv[k], "--size") && k + 1 < argc) {
            size = atoi(argv[++k]);
        } else if (!strcmp(argv[k], "--padding") && k + 1 < argc) {
            padding = atoi(argv[++k]);
        } else if (!strcmp(argv[k], "--only") && k + 1 < argc) {
            only = argv[++k];
        } else if (!strcmp(argv[k], "--candidate") && k + 1 < argc) {
            candidateOnly = argv[++k];
        } else if (!strcmp(argv[k], "--csv")) {
            csv = true;
        } else {
            fprintf(stderr, "usage: sample_bench [--rounds N] [--size N] [--padding BYTES] [--only CASE] [--candidate NAME] [--csv]\n");
            return 2;
        }
    }
    // atoi gives 0 for text that is not a number, which the lower bounds on rounds and size turn
    // away.
    if (rounds < 1 || size < 1 || size > 16384 || padding < 0 || padding > 4096) {
        fprintf(stderr, "sample_bench: rounds must be at least 1, the size 1 to 16384, the padding 0 to 4096\n");
        return 2;
    }
    std::vector<Case> cases = casesOf();
    if (candidateOnly) {
        for (Case &c : cases) {
            // The candidate name must match in full. A case may be left with an empty list; it
            // stays in cases, and the later loops pass over it.
            c.candidates.erase(std::remove_if(c.candidates.begin(), c.candidates.end(),
                                              [&](const Candidate &k) { return k.name != candidateOnly; }),
                               c.candidates.end());
        }
    }
    if (only) {
        // Any part of the name matches, so "GRAY8" keeps four cases: two angles, each with nearest
        // and blend.
        cases.erase(std::remove_if(cases.begin(), cases.end(),
                                   [&](const Case &c) { return c.name.find(only) == std::string::npos; }),
                    cases.end());
    }
    // One source per format, one destination per case, made and touched once.
    std::vector<std::vector<uint8_t>> sources;
    std::mt19937 random(7);
    for (const Format &f : kFormats) {
        // Widening the first factor keeps the product out of 32-bit signed arithmetic: 16384 rows
        // of 16384 * 8 + 4096 = 135168 bytes come to 2214592512, above the int32_t limit.
        std::vector<uint8_t> s(static_cast<size_t>(size) * (size * f.pixelBytes + padding));
        // The fixed seed repeats the same bytes in every run of equal size and padding. All
        // formats are filled even when --only drops some, so a format's pixels don't depend on the
        // filter.
        for (uint8_t &b : s) b = static_cast<uint8_t>(random());
        sources.push_back(std::move(s));
    }
    // Nearest and blend of one format and angle share a destination.
    std::vector<std::vector<uint8_t>> destinations(cases.size());
    std::vector<Turn> turns;
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case &c = cases[i];
        Turn t;
        t.geometry = rotationGeometry(size, size, c.angle);
        t.size = size;
        t.srcRowBytes = size * c.format->pixelBytes + padding;
        t.format = c.format;
        t.sourceBytes = &sources[static_cast<size_t>(c.format - kFormats)];
        t.destinationBytes = nullptr;
        for (size_t j = 0; j < i; ++j) {
            // Equal format and angle mean equal geometry and pixel size, so the earlier buffer
            // fits exactly. Only j below i is searched, as those turns already exist.
            if (cases[j].format == c.format && cases[j].angle == c.angle) t.destinationBytes = turns[j].destinationBytes;
        }
        if (!t.destinationBytes) {
            // Writing every byte makes the system map the pages now, so the first timed candidate
            // doesn't pay for the page faults.
            destinations[i].assign(static_cast<size_t>(t.geometry.width) * t.geometry.height * c.format->pixelBytes, 1);
            t.destinationBytes = &destinations[i];
        }
        turns.push_back(t);
    }
    // Indexed by case, then candidate, then round; the first two match cases, which must not be
    // filtered or reordered from here on.
    std::vector<std::vector<std::vector<double>>> seconds(cases.size());
    for (size_t i = 0; i < cases.size(); ++i) seconds[i].resize(cases[i].candidates.size());
    if (csv) printf("case,candidate,round,seconds\n");
    // With the rounds outermost, a slow spell of the machine is spread over the candidates instead
    // of falling on all the runs of one.
    for (int round = 0; round < rounds; ++round) {
        for (size_t i = 0; i < cases.size(); ++i) {
            for (size_t j = 0; j < cases[i].candidates.size(); ++j) {
                const Candidate &cand = cases[i].candidates[j];
                const double s = cand.worker ? runCurrent(turns[i], cand.worker) : runKernel(turns[i], cand.kernel, cand.store);
                seconds[i][j].push_back(s);
                if (csv) printf("%s,%s,%d,%.6f\n", cases[i].name.c_str(), cand.name.c_str(), round, s);
            }
        }
        fflush(stdout);
    }
    if (csv) return 0;
    // With a single candidate left there is no base to compare with, so only times are printed,
    // and cases without that candidate are skipped.
    if (candidateOnly) {
        for (size_t i = 0; i < cases.size(); ++i) {
            if (!cases[i].candidates.empty()) printf("%-28s %-22s %10.1f ms\n", cases[i].name.c_str(), candidateOnly, median(seconds[i][0]) * 1e3);
        }
        return 0;
    }
    printf("%-28s %-22s %10s %12s\n", "case", "candidate", "ms", "x current");
    for (size_t i = 0; i < cases.size(); ++i) {
        const double base = median(seconds[i][0]);
        for (size_t j = 0; j < cases[i].candidates.size(); ++j) {
            const double m = median(seconds[i][j]);
            // Above 1 is faster than the base: 120 ms against 80 ms prints 1.50. The base's own
            // line shows 1.00.
            printf("%-28s %-22s %10.1f %12.2f\n", cases[i].name.c_str(), cases[i].candidates[j].name.c_str(), m * 1e3,
                   base / m);
        }
    }
    return 0;
}
