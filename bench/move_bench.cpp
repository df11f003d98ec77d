// The row mirrors and exchanges alone, as the flips and the half turn call
// them on a whole bitmap, at heap layouts, on one thread or several (bands
// of rows), each starting with the picture out of the cache or (warm) right
// after the same move on it.
#include <emmintrin.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "bench/kernel_harness.h"
#include "kernels/instruction_sets.h"
#include "tests/support/kernel_variant_list.h"

namespace kbench {

namespace {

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

const std::vector<KernelVariant> kExchanges = rttest::variantsOf({KernelFamily::Exchange});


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

// The run's threads and whether moves run warm: set by runMoves.
int gThreads = 1;
bool gWarm = false;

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

// Started once for the run (again only where a run asks for another count).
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

void runCandidate(const MoveCandidate &cand, const Shape &c, uint8_t *source, uint8_t *destination) {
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

}  // namespace

void runMoves(const Shape &c, int repeat, const std::vector<Layout> &layouts, const MoveOptions &options) {
    static std::unique_ptr<BandPool> pool;
    if (!pool || gThreads != options.threads) {
        pool.reset();  // its threads stopped before the next ones start
        pool.reset(new BandPool(options.threads));
    }
    gPool = pool.get();
    gThreads = options.threads;
    gWarm = options.warm;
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
        for (const KernelVariant &k : kExchanges) {
            if (!processorRuns(k.set)) continue;
            const std::string n = std::string(k.name) + " ";
            candidates.push_back({n + "flip-v", Move::ExchangeInto, nullptr, k.function.exchange, &l, {}});
            candidates.push_back({n + "flip-v in place", Move::ExchangeInPlace, nullptr, k.function.exchange, &l, {}});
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
           c.name.c_str(), gThreads, repeat, control->name.c_str());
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



}  // namespace kbench
