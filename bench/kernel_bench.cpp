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
// Pin it (taskset -c N): the machine is shared.
#include <emmintrin.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "kernels/instruction_sets.h"
#include "tests/support/kernel_variant_list.h"
#include "rotate/rotate_geometry.h"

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
    {"4000x3000 RGBA8", 4000, 3000, 4, 0},
    {"4000x3000 RGBA16", 4000, 3000, 8, 0},
    {"4000x3000 GRAY8", 4000, 3000, 1, 0},
    // 3-byte pixels: rows of 9000 or 12000 bytes start at eight or two
    // offsets in their lines.
    {"4000x3000 RGB8", 4000, 3000, 3, 0},
};

// Where a bitmap's pixels start and how long its rows are, as a heap gives
// them: `offset` bytes past a page (glibc's large blocks start at page + 16,
// the Windows heap's at page + 32), `padding` bytes after each row, then
// the pitch rounded up to a multiple of 4 when `roundTo4` (as Windows
// bitmaps do). Source and destination get the same layout.
struct Layout {
    std::string name;
    int32_t offset;
    int32_t padding;
    bool roundTo4;
    int32_t pitchOf(int32_t rowBytes) const {
        const int32_t pitch = rowBytes + padding;
        return roundTo4 ? (pitch + 3) & ~3 : pitch;
    }
};

// "OFFSET,PADDING" or "OFFSET,r4".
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

// The headline first, then the control (a page, tight rows), then the
// layouts that put every row at another offset against a line.
std::vector<Layout> defaultLayouts() {
    std::vector<Layout> layouts;
    for (const char *text : {"16,r4", "0,0", "32,0", "16,12", "32,12", "8,4"}) {
        Layout l;
        parseLayout(text, &l);
        layouts.push_back(l);
    }
    return layouts;
}

Layout layoutOf(const char *text) {
    Layout l;
    parseLayout(text, &l);
    return l;
}

// The layouts the quarter turns run on, interleaved in one run.
std::vector<Layout> gLayouts;


struct Kernel {
    const char *name;
    QuarterTurnFn turn;
    int32_t pixelBytes;
    uint32_t needs;  // the instruction set it is written for
};

// The quarter turns of the one list of variants.
std::vector<Kernel> quarterTurnKernels() {
    std::vector<Kernel> kernels;
    for (const KernelVariant &v : rttest::variantsOf({KernelFamily::QuarterTurn})) {
        kernels.push_back({v.name, v.function.quarterTurn, v.size, v.set});
    }
    return kernels;
}
const std::vector<Kernel> kKernels = quarterTurnKernels();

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
    size_t layout;  // index into gLayouts
    std::vector<double> times;
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// One source and one destination block serve every layout: each layout
// places its rows inside them.
struct Placed {
    uint8_t *source, *destination;
    int32_t srcPitch, dstPitch;
};

void runCase(const Case &c, int repeat, StoreMode store) {
    std::vector<Placed> placed;
    size_t srcBytes = 0, dstBytes = 0;
    for (const Layout &l : gLayouts) {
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
    for (size_t l = 0; l < gLayouts.size(); ++l) {
        placed[l].source = source + gLayouts[l].offset;
        placed[l].destination = destination + gLayouts[l].offset;
    }

    std::vector<Candidate> candidates;
    for (size_t l = 0; l < gLayouts.size(); ++l) {
        candidates.push_back({"memcpy", nullptr, true, l, {}});
        for (const Kernel &k : kKernels) {
            if (k.pixelBytes != c.pixelBytes || !processorRuns(k.needs)) continue;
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
                const int32_t group = frameGroupRows(at.dstPitch);
                for (int32_t row = 0; row < c.width; row += group) {
                    const int32_t rows = std::min(group, c.width - row);
                    const DestinationRows dst{at.destination, at.dstPitch, c.height, row, rows, c.pixelBytes, store};
                    cand.kernel->turn(src, dst, cand.clockwise);
                    _mm_sfence();
                }
            }
            cand.times.push_back(seconds() - start);
        }
    }
    printf("%s (groups of %d rows, %s stores, %d repetitions)\n", c.name, frameGroupRows(placed[0].dstPitch),
           store == StoreMode::Streaming ? "streaming" : "cached", repeat);
    const size_t perLayout = candidates.size() / gLayouts.size();
    for (size_t i = 0; i < candidates.size(); ++i) {
        const Candidate &cand = candidates[i];
        const double t = median(cand.times);
        const double copy = median(candidates[cand.layout * perLayout].times);
        const double first = median(candidates[i % perLayout].times);
        printf("  %-16s %-18s %8.2f ms %8.0f MB/s %6.3fx memcpy %6.3fx %s\n", gLayouts[cand.layout].name.c_str(),
               cand.name.c_str(), t * 1e3, static_cast<double>(pixelBytes) / t / 1e6, copy / t, first / t,
               gLayouts[0].name.c_str());
    }
    fflush(stdout);
    free(source);
    free(destination);
}

struct MirrorKernel {
    const char *name;
    MirrorRowsFn mirror;
    MirrorRowsFn halfTurn;  // the same for the half turn
    int32_t pixelBytes;
    uint32_t needs;  // the instruction set it is written for
};

// The mirrors of the one list of variants, each beside the half-turn
// mirror of its pixel size and set.
std::vector<MirrorKernel> mirrorKernels() {
    std::vector<MirrorKernel> kernels;
    const std::vector<KernelVariant> halfTurns = rttest::variantsOf({KernelFamily::HalfTurn});
    for (const KernelVariant &v : rttest::variantsOf({KernelFamily::Mirror})) {
        MirrorRowsFn halfTurn = v.function.mirror;
        for (const KernelVariant &h : halfTurns) {
            if (h.size == v.size && h.set == v.set) halfTurn = h.function.mirror;
        }
        kernels.push_back({v.name, v.function.mirror, halfTurn, v.size, v.set});
    }
    return kernels;
}
const std::vector<MirrorKernel> kMirrors = mirrorKernels();

struct ExchangeKernel {
    const char *name;
    ExchangeRowsFn exchange;
    uint32_t needs;  // the instruction set it is written for
};

std::vector<ExchangeKernel> exchangeKernels() {
    std::vector<ExchangeKernel> kernels;
    for (const KernelVariant &v : rttest::variantsOf({KernelFamily::Exchange})) {
        kernels.push_back({v.name, v.function.exchange, v.set});
    }
    return kernels;
}
const std::vector<ExchangeKernel> kExchanges = exchangeKernels();


// How a flip or the half turn calls a move kernel on the whole bitmap.
enum class Move { Memcpy, MirrorInto, HalfTurn, BothInto, MirrorInPlace, BothInPlace, ExchangeInto, ExchangeInPlace };

struct MoveCandidate {
    std::string name;
    Move move;
    MirrorRowsFn mirror;
    ExchangeRowsFn exchange;
    const Layout *layout;
    std::vector<double> times;
};

struct MovePicture {
    const uint8_t *source;
    uint8_t *destination;
    int32_t pitch;
    int32_t width;
    int32_t height;
    int32_t pixelBytes;
};

// Rows [first, end) of the move (row pairs: the top row of each pair),
// as one worker of the flip or the half turn does them.
void moveRows(const MoveCandidate &cand, const MovePicture &p, int32_t first, int32_t end) {
    const int32_t rowBytes = p.width * p.pixelBytes;
    for (int32_t y = first; y < end; ++y) {
        const int32_t mirrorY = p.height - 1 - y;
        const uint8_t *src = p.source + static_cast<size_t>(y) * p.pitch;
        const uint8_t *srcMirror = p.source + static_cast<size_t>(mirrorY) * p.pitch;
        uint8_t *dst = p.destination + static_cast<size_t>(y) * p.pitch;
        uint8_t *dstMirror = p.destination + static_cast<size_t>(mirrorY) * p.pitch;
        // A pair goes in as the flips' workers pass it: the lower row first.
        switch (cand.move) {
            case Move::Memcpy: memcpy(dst, src, static_cast<size_t>(rowBytes)); break;
            case Move::MirrorInto: cand.mirror(src, src, dst, dst, p.width, p.pixelBytes, StoreMode::Streaming); break;
            case Move::MirrorInPlace: cand.mirror(dst, dst, dst, dst, p.width, p.pixelBytes, StoreMode::Cached); break;
            case Move::HalfTurn:  // destination row y from source row height-1-y, one row a call
                cand.mirror(srcMirror, srcMirror, dst, dst, p.width, p.pixelBytes, StoreMode::Streaming);
                break;
            case Move::BothInto:
                cand.mirror(srcMirror, src, dstMirror, dst, p.width, p.pixelBytes, StoreMode::Streaming);
                break;
            case Move::BothInPlace:
                cand.mirror(dstMirror, dst, dstMirror, dst, p.width, p.pixelBytes, StoreMode::Cached);
                break;
            case Move::ExchangeInto:
                cand.exchange(srcMirror, src, dstMirror, dst, rowBytes, StoreMode::Streaming);
                break;
            case Move::ExchangeInPlace:
                cand.exchange(dstMirror, dst, dstMirror, dst, rowBytes, StoreMode::Cached);
                break;
        }
    }
    _mm_sfence();
}

bool pairsRows(Move move) {
    return move == Move::BothInto || move == Move::BothInPlace || move == Move::ExchangeInto ||
           move == Move::ExchangeInPlace;
}

int gThreads = 1;

const size_t kEvictionBytes = 64u << 20;

// Threads started once for the run, each waiting for the next band of work:
// a call pays a wake-up, not a thread start.
class BandPool {
public:
    explicit BandPool(int threads) {
        for (int t = 1; t < threads; ++t) workers_.emplace_back([this, t] { serve(t); });
    }
    ~BandPool() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
            ++generation_;
        }
        wake_.notify_all();
        for (std::thread &w : workers_) w.join();
    }
    // Runs band(t) for t in 0 .. threads-1, band 0 on the calling thread.
    void run(const std::function<void(int)> &band) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            band_ = &band;
            pending_ = static_cast<int>(workers_.size());
            ++generation_;
        }
        wake_.notify_all();
        band(0);
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [this] { return pending_ == 0; });
    }

private:
    void serve(int t) {
        uint64_t seen = 0;
        for (;;) {
            const std::function<void(int)> *band;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [this, seen] { return generation_ != seen; });
                seen = generation_;
                if (stopping_) return;
                band = band_;
            }
            (*band)(t);
            std::lock_guard<std::mutex> lock(mutex_);
            if (--pending_ == 0) done_.notify_one();
        }
    }
    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    const std::function<void(int)> *band_ = nullptr;
    uint64_t generation_ = 0;
    int pending_ = 0;
    bool stopping_ = false;
};

BandPool *gPool = nullptr;

// The whole picture, on gThreads threads in bands of rows (memcpy too: the
// pooled copy of the same bytes).
void movePicture(const MoveCandidate &cand, const MovePicture &p) {
    const int32_t rows = pairsRows(cand.move) ? (p.height + 1) / 2 : p.height;
    if (gThreads == 1) {
        moveRows(cand, p, 0, rows);
        return;
    }
    gPool->run([&cand, &p, rows](int t) {
        const int32_t first = static_cast<int32_t>(static_cast<int64_t>(rows) * t / gThreads);
        const int32_t end = static_cast<int32_t>(static_cast<int64_t>(rows) * (t + 1) / gThreads);
        moveRows(cand, p, first, end);
    });
}

// Reads a block twice the last-level cache (not timed) before each move, so
// that every candidate starts with none of the picture in the cache, as a
// call repeated on a picture larger than the cache does, whatever the
// candidate before it left there.
volatile uint32_t gEvictionSum = 0;
void evictCaches() {
    static uint8_t *block = touchedBlock(kEvictionBytes, 3);
    uint32_t sum = 0;
    for (size_t i = 0; i < kEvictionBytes; i += 64) sum += block[i];
    gEvictionSum = sum;
}

// Repeated calls on the same picture (--warm): what the cache keeps of it
// between calls stays there, as when a program flips one picture again and
// again; without it every candidate starts with none of it in the cache.
bool gWarm = false;

void runCandidate(const MoveCandidate &cand, const Case &c, uint8_t *source, uint8_t *destination) {
    const int32_t rowBytes = c.width * c.pixelBytes;
    if (cand.layout == nullptr) {
        if (gThreads == 1) {
            memcpy(destination, source, static_cast<size_t>(rowBytes) * c.height);
        } else {
            const MovePicture whole{source, destination, rowBytes, c.width, c.height, c.pixelBytes};
            movePicture(cand, whole);
        }
        return;
    }
    const Layout &l = *cand.layout;
    const MovePicture p{source + l.offset, destination + l.offset, l.pitchOf(rowBytes), c.width, c.height,
                        c.pixelBytes};
    movePicture(cand, p);
}

void runMoves(const Case &c, int repeat, const std::vector<Layout> &layouts) {
    const int32_t rowBytes = c.width * c.pixelBytes;
    size_t total = 0;
    for (const Layout &l : layouts) {
        total = std::max(total, static_cast<size_t>(l.offset) + static_cast<size_t>(l.pitchOf(rowBytes)) * c.height);
    }
    const size_t pixelBytes = static_cast<size_t>(c.width) * c.height * c.pixelBytes;
    uint8_t *source = touchedBlock(total, 1);
    uint8_t *destination = touchedBlock(total, 2);
    std::vector<MoveCandidate> candidates;
    // memcpy of the picture's bytes in one piece between page-aligned blocks.
    candidates.push_back({"memcpy", Move::Memcpy, nullptr, nullptr, nullptr, {}});
    for (const Layout &l : layouts) {
        for (const MirrorKernel &k : kMirrors) {
            if (k.pixelBytes != c.pixelBytes || !processorRuns(k.needs)) continue;
            const std::string n = std::string(k.name) + " ";
            candidates.push_back({n + "flip-h", Move::MirrorInto, k.mirror, nullptr, &l, {}});
            candidates.push_back({n + "180", Move::HalfTurn, k.halfTurn, nullptr, &l, {}});
            candidates.push_back({n + "flip-both", Move::BothInto, k.mirror, nullptr, &l, {}});
            candidates.push_back({n + "flip-h in place", Move::MirrorInPlace, k.mirror, nullptr, &l, {}});
            candidates.push_back({n + "flip-both in place", Move::BothInPlace, k.mirror, nullptr, &l, {}});
        }
        for (const ExchangeKernel &k : kExchanges) {
            if (!processorRuns(k.needs)) continue;
            const std::string n = std::string(k.name) + " ";
            candidates.push_back({n + "flip-v", Move::ExchangeInto, nullptr, k.exchange, &l, {}});
            candidates.push_back({n + "flip-v in place", Move::ExchangeInPlace, nullptr, k.exchange, &l, {}});
        }
    }
    for (int r = 0; r < repeat; ++r) {
        for (size_t i = 0; i < candidates.size(); ++i) {
            MoveCandidate &cand = candidates[(i + static_cast<size_t>(r)) % candidates.size()];
            if (gWarm) {
                runCandidate(cand, c, source, destination);
            } else {
                evictCaches();
            }
            const double start = seconds();
            runCandidate(cand, c, source, destination);
            cand.times.push_back(seconds() - start);
        }
    }
    const double copy = median(candidates[0].times);
    // The control: a page, tight rows, when it is among the layouts.
    const Layout *control = &layouts[0];
    for (const Layout &l : layouts) {
        if (l.offset == 0 && l.padding == 0 && !l.roundTo4) control = &l;
    }
    printf("%s row moves (%d threads, %d repetitions; last column: time at %s over time at the row's layout)\n",
           c.name, gThreads, repeat, control->name.c_str());
    for (size_t i = 0; i < candidates.size(); ++i) {
        const MoveCandidate &cand = candidates[i];
        const double t = median(cand.times);
        double atControl = t;
        for (const MoveCandidate &other : candidates) {
            if (cand.layout != nullptr && other.layout == control && other.name == cand.name) {
                atControl = median(other.times);
            }
        }
        printf("  %-22s %-34s %8.2f ms %8.0f MB/s %6.3fx memcpy %6.3f\n",
               cand.layout ? cand.layout->name.c_str() : "", cand.name.c_str(), t * 1e3,
               static_cast<double>(pixelBytes) / t / 1e6, copy / t, atControl / t);
    }
    fflush(stdout);
    free(source);
    free(destination);
}


// --- samplers at pixel layouts ---

// Where a bitmap's first pixel lies past a page and how its rows are
// padded: a platform heap's large blocks start 16 (glibc) or 32 (the
// Windows heap) bytes past a page, and a sibling may pad its rows.
struct SamplerLayout {
    const char *name;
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

// Layouts asked for on the command line (--source-padding), timed after
// the fixed ones: source rows padded by that many bytes, first pixel on a
// page, destination aligned tight.
std::vector<std::string> gExtraLayoutNames;
std::vector<SamplerLayout> gExtraLayouts;

void addSourcePadding(int32_t padding) {
    gExtraLayoutNames.push_back("src rows+" + std::to_string(padding));
    gExtraLayouts.push_back({nullptr, 0, padding, true, false});
}

std::vector<SamplerLayout> allLayouts() {
    std::vector<SamplerLayout> layouts(kSamplerLayouts, kSamplerLayouts + sizeof kSamplerLayouts / sizeof kSamplerLayouts[0]);
    for (size_t i = 0; i < gExtraLayouts.size(); ++i) {
        layouts.push_back(gExtraLayouts[i]);
        layouts.back().name = gExtraLayoutNames[i].c_str();
    }
    return layouts;
}

int32_t pitchOf(int32_t rowBytes, const SamplerLayout &layout) {
    if (layout.padding < 0) return (rowBytes + 3) / 4 * 4;
    return rowBytes + layout.padding;
}

struct SamplerKernel {
    const char *name;
    SampleRowsFn fn;
    int32_t sampleBytes;
    uint32_t needs;  // the instruction set it is written for
};

// The samplers of the one list of variants.
std::vector<SamplerKernel> samplerKernels() {
    std::vector<SamplerKernel> kernels;
    for (const KernelVariant &v : rttest::variantsOf({KernelFamily::Nearest, KernelFamily::ColorWeight})) {
        kernels.push_back({v.name, v.function.sample, v.size, v.set});
    }
    return kernels;
}
const std::vector<SamplerKernel> kSamplers = samplerKernels();

struct SamplerCase {
    const char *name;
    int32_t width, height, samples, sampleBytes;
};

// A picture asked for on the command line (--sampler-shape).
std::vector<SamplerCase> gSamplerShapes;

const SamplerCase kSamplerCases[] = {
    {"4096x4096 RGBA8", 4096, 4096, 4, 1},
    {"4096x4096 RGBA16", 4096, 4096, 4, 2},
    {"4096x4096 GRAY8", 4096, 4096, 1, 1},
    {"4000x3000 RGBA8", 4000, 3000, 4, 1},
    {"4000x3000 GRAY8", 4000, 3000, 1, 1},
    {"64x64 RGBA8", 64, 64, 4, 1},
    {"64x64 RGBA16", 64, 64, 4, 2},
    {"64x64 GRAY8", 64, 64, 1, 1},
};

struct SamplerCandidate {
    std::string name;
    const SamplerKernel *kernel;  // nil: memcpy
    const SamplerLayout *layout;
    std::vector<double> times;
};

// One pixel block for every layout: the largest pitch, a page of slack
// before the first row.
uint8_t *layoutBlock(int32_t rowBytes, int32_t rows, uint8_t fill, size_t *bytes) {
    int32_t widest = rowBytes;
    for (const SamplerLayout &l : allLayouts()) widest = std::max(widest, pitchOf(rowBytes, l));
    *bytes = 4096 + static_cast<size_t>(widest) * static_cast<size_t>(rows);
    return touchedBlock(*bytes, fill);
}

bool matches(const char *name, const std::vector<std::string> &filters) {
    bool wanted = filters.empty();
    for (const std::string &f : filters) wanted = wanted || strstr(name, f.c_str()) != nullptr;
    return wanted;
}

void runSamplers(const SamplerCase &c, double angle, const std::vector<std::string> &kernelFilters,
                 const std::vector<std::string> &layoutFilters, int repeat) {
    const int32_t pixelBytes = c.samples * c.sampleBytes;
    const RotationGeometry g = rotationGeometry(c.width, c.height, angle);
    const int32_t srcRowBytes = c.width * pixelBytes, dstRowBytes = g.width * pixelBytes;
    size_t srcBytes = 0, dstBytes = 0;
    uint8_t *source = layoutBlock(srcRowBytes, c.height, 1, &srcBytes);
    uint8_t *destination = layoutBlock(dstRowBytes, g.height, 2, &dstBytes);
    for (size_t i = 0; i < srcBytes; ++i) source[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
    std::vector<SamplerCandidate> candidates;
    const std::vector<SamplerLayout> known = allLayouts();
    std::vector<const SamplerLayout *> layouts;
    for (const SamplerLayout &l : known) {
        const bool extra = &l >= &known[sizeof kSamplerLayouts / sizeof kSamplerLayouts[0]];
        if (&l == &known[0] || extra || matches(l.name, layoutFilters)) layouts.push_back(&l);
    }
    for (const SamplerLayout *l : layouts) candidates.push_back({std::string("memcpy ") + l->name, nullptr, l, {}});
    for (const SamplerKernel &k : kSamplers) {
        if (k.sampleBytes != c.sampleBytes || !processorRuns(k.needs) || !matches(k.name, kernelFilters)) continue;
        for (const SamplerLayout *l : layouts) candidates.push_back({std::string(k.name) + " " + l->name, &k, l, {}});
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
                    cand.kernel->fn(src, dst, plane, background, c.samples);
                }
            }
            cand.times.push_back((seconds() - start) / calls);
        }
    }
    printf("%s turned %g degrees into %dx%d (%d repetitions; x memcpy of the source's bytes, same layout; "
           "x aligned: the aligned tight time over this one)\n",
           c.name, angle, g.width, g.height, repeat);
    for (const SamplerCandidate &cand : candidates) {
        const double t = median(cand.times);
        double copy = t, aligned = t;
        for (const SamplerCandidate &other : candidates) {
            if (other.kernel == nullptr && other.layout == cand.layout) copy = median(other.times);
            if (other.kernel == cand.kernel && other.layout == &known[0]) aligned = median(other.times);
        }
        printf("  %-32s %8.2f us %6.3fx memcpy %6.3fx aligned\n", cand.name.c_str(), t * 1e6, copy / t, aligned / t);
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
    bool samplers = false;
    double angle = 30;
    std::vector<std::string> kernelFilters;
    std::vector<std::string> layoutFilters;
    std::vector<std::string> filters;
    std::vector<Case> shapes;
    std::vector<Layout> layouts;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--repeat") == 0 && i + 1 < argc) {
            repeat = atoi(argv[++i]);
        } else if (strcmp(argv[i], "--shape") == 0 && i + 4 < argc) {
            shapes.push_back({"shape", atoi(argv[i + 1]), atoi(argv[i + 2]), atoi(argv[i + 3]), atoi(argv[i + 4])});
            i += 4;
        } else if (strcmp(argv[i], "--group") == 0 && i + 1 < argc) {
            gGroupRows = atoi(argv[++i]);
        } else if (strcmp(argv[i], "--samplers") == 0) {
            samplers = true;
        } else if (strcmp(argv[i], "--angle") == 0 && i + 1 < argc) {
            angle = atof(argv[++i]);
        } else if (strcmp(argv[i], "--kernel") == 0 && i + 1 < argc) {
            kernelFilters.push_back(argv[++i]);
        } else if (strcmp(argv[i], "--layout") == 0 && i + 1 < argc) {
            // A layout of the moves (OFFSET,PADDING), or a name filter of the samplers' layouts.
            layoutFilters.push_back(argv[++i]);
        } else if (strcmp(argv[i], "--source-padding") == 0 && i + 1 < argc) {
            addSourcePadding(atoi(argv[++i]));
        } else if (strcmp(argv[i], "--sampler-shape") == 0 && i + 4 < argc) {
            gSamplerShapes.push_back({"shape", atoi(argv[i + 1]), atoi(argv[i + 2]), atoi(argv[i + 3]), atoi(argv[i + 4])});
            i += 4;
        } else if (strcmp(argv[i], "--warm") == 0) {
            gWarm = true;
        } else if (strcmp(argv[i], "--threads") == 0 && i + 1 < argc) {
            gThreads = std::max(1, atoi(argv[++i]));
        } else if (strcmp(argv[i], "--moves") == 0) {
            moves = true;
        } else if (strcmp(argv[i], "--cached") == 0) {
            store = StoreMode::Cached;
        } else if (argv[i][0] == '-') {
            fprintf(stderr,
                    "usage: kernel_bench [--repeat N] [--cached] [--moves [--layout OFFSET,PADDING|OFFSET,r4]... [--threads N] [--warm]] "
                    "[--group ROWS] [--shape W H BYTES PADDING] [CASE-SUBSTRING...]\n"
                    "       kernel_bench --samplers [--repeat N] [--angle DEGREES] [--kernel SUBSTRING] "
                    "[--layout SUBSTRING] [--source-padding BYTES]... [--sampler-shape W H SAMPLES SAMPLE-BYTES] "
                    "[CASE-SUBSTRING...]\n");
            return 2;
        } else {
            filters.push_back(argv[i]);
        }
    }
    if (repeat < 1) repeat = 1;
    if (samplers) {
        for (const SamplerCase &c : gSamplerShapes) {
            if (c.width <= 0 || c.height <= 0 || c.samples < 1 || c.samples > 4 ||
                (c.sampleBytes != 1 && c.sampleBytes != 2)) {
                fprintf(stderr, "kernel_bench: --sampler-shape wants a width and a height above 0, 1 to 4 samples "
                                "of 1 or 2 bytes\n");
                return 2;
            }
            runSamplers(c, angle, kernelFilters, layoutFilters, repeat);
        }
        if (!gSamplerShapes.empty()) return 0;
        for (const SamplerCase &c : kSamplerCases) {
            if (matches(c.name, filters)) runSamplers(c, angle, kernelFilters, layoutFilters, repeat);
        }
        return 0;
    }
    for (const std::string &text : layoutFilters) {
        Layout l;
        if (!parseLayout(text.c_str(), &l)) {
            fprintf(stderr, "kernel_bench: --layout wants OFFSET,PADDING or OFFSET,r4\n");
            return 2;
        }
        layouts.push_back(l);
    }
    BandPool pool(gThreads);
    gPool = &pool;
    if (layouts.empty()) {
        if (moves) layouts = defaultLayouts();
        else
            for (const char *text : {"0,0", "16,r4", "32,0", "16,12"}) layouts.push_back(layoutOf(text));
    }
    gLayouts = layouts;
    for (const Case &c : shapes) {
        if (c.width <= 0 || c.height <= 0 || c.pixelBytes <= 0 || c.padding < 0) {
            fprintf(stderr, "kernel_bench: --shape wants a width, a height and a pixel size above 0, "
                            "padding 0 or more\n");
            return 2;
        }
        if (moves) {
            runMoves(c, repeat, layouts);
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
            runMoves(c, repeat, layouts);
        } else {
            runCase(c, repeat, store);
        }
    }
    return 0;
}
