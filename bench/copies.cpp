// memcpy of a picture's bytes, the copy loop the DLL's run and the .so's
// share, and the traffic twins: what every case's figures are taken
// against. A case's plug-in call goes in beside them (addPluginAndMemcpy).
#include "bench/copies.h"

#include <emmintrin.h>
#include <string.h>

#include "host/filter_base_sibling.h"
#include "plugin/host_entry_table.h"

namespace bench {

using standin::FilterBaseSibling;

namespace {

// A copy the DLL's run and the .so's run both time with the same
// instructions: each C library's memcpy is its own (glibc's picks a variant
// by size and processor, Wine's msvcrt one SSE2 loop), so memcpy's time
// beside the DLL would compare two libraries rather than two systems.
// Vectors of 16 bytes, four to a cache line, and the last line overlapped.
void copyLoop(uint8_t *dst, const uint8_t *src, size_t n) {
    if (n < 64) {
        memcpy(dst, src, n);
        return;
    }
    size_t o = 0;
    for (; o + 64 <= n; o += 64) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + o));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + o + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + o + 32));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + o + 48));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + o), a);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + o + 16), b);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + o + 32), c);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + o + 48), d);
    }
    for (o = n - 64; o < n; o += 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + o),
                         _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + o)));
    }
}

// A copy of the same bytes between two touched buffers: alone on one thread,
// and as rows copied by the base's pool on more (the same hand-off the
// plug-in's jobs pay).
struct CopyJob {
    RowJobHeader header;
    int32_t rowBytes;
};

// The frame of the benchmark's own row workers: rowMoves(source row,
// destination row, row bytes) for each row of the slice, each row counted.
template <typename RowMoves>
int32_t runCopyJobRows(RowSlice *slice, RowMoves rowMoves) {
    CopyJob *job = static_cast<CopyJob *>(slice->job);
    const size_t n = static_cast<size_t>(job->rowBytes);
    for (int32_t row = slice->firstRow; row < slice->endRow; ++row) {
        rowMoves(job->header.srcPixels + n * row, job->header.dstPixels + n * row, n);
        __atomic_fetch_add(&job->header.rowsDone, 1, __ATOMIC_RELAXED);
    }
    __atomic_store_n(&slice->finished, 1, __ATOMIC_RELEASE);
    return 0;
}

int32_t RT_STDCALL RT_REALIGNS_STACK copyRows(RowSlice *slice) {
    return runCopyJobRows(slice, [](const uint8_t *from, uint8_t *to, size_t n) { memcpy(to, from, n); });
}

// Two touched buffers of `bytes` and a job of `rows` rows over them.
struct CopyBuffers {
    std::vector<uint8_t> a, b;
    CopyJob job{};
};

std::shared_ptr<CopyBuffers> copyBuffersOf(size_t bytes, int32_t width, int32_t rows) {
    auto buffers = std::make_shared<CopyBuffers>();
    buffers->a.assign(bytes, 1);
    buffers->b.assign(bytes, 2);
    buffers->job.header.rowCount = rows;
    buffers->job.header.width = width;  // the base slices by rows x width, as it does the plug-in's jobs
    buffers->job.header.srcPixels = buffers->a.data();
    buffers->job.header.dstPixels = buffers->b.data();
    buffers->job.rowBytes = static_cast<int32_t>(bytes / static_cast<size_t>(rows));
    return buffers;
}

std::function<void()> memcpyCall(size_t bytes, int32_t width, int32_t rows, int threads) {
    const std::shared_ptr<CopyBuffers> buffers = copyBuffersOf(bytes, width, rows);
    if (threads == 1) return [buffers, bytes] { memcpy(buffers->b.data(), buffers->a.data(), bytes); };
    return [buffers] { FilterBaseSibling::instance().runJob(&buffers->job, &copyRows, 2); };
}

int32_t RT_STDCALL RT_REALIGNS_STACK copyLoopRows(RowSlice *slice) {
    return runCopyJobRows(slice, [](const uint8_t *from, uint8_t *to, size_t n) { copyLoop(to, from, n); });
}

// The copy loop as memcpyCall times memcpy.
std::function<void()> copyLoopCall(size_t bytes, int32_t width, int32_t rows, int threads) {
    const std::shared_ptr<CopyBuffers> buffers = copyBuffersOf(bytes, width, rows);
    if (threads == 1) return [buffers, bytes] { copyLoop(buffers->b.data(), buffers->a.data(), bytes); };
    return [buffers] { FilterBaseSibling::instance().runJob(&buffers->job, &copyLoopRows, 2); };
}

// Traffic twins (--traffic-twins): jobs through the same pool that move a
// picture's bytes the way the flips do, without rearranging them, to show
// how far the machine lets that traffic scale. Rows of a multiple of 16
// bytes from a 16-aligned block (glibc's large blocks are).
//   stream-copy: every row copied with streaming stores, as a flip into a
//     large new bitmap writes;
//   touch-in-place: every 16 bytes of a row read and written back changed,
//     as an in-place flip reads and writes each line once;
//   compute: arithmetic only (below).
int32_t RT_STDCALL RT_REALIGNS_STACK streamRows(RowSlice *slice) {
    return runCopyJobRows(slice, [](const uint8_t *from, uint8_t *to, size_t n) {
        const __m128i *source = reinterpret_cast<const __m128i *>(from);
        __m128i *line = reinterpret_cast<__m128i *>(to);
        for (size_t i = 0; i < n / 16; ++i) _mm_stream_si128(line + i, _mm_load_si128(source + i));
        _mm_sfence();
    });
}

int32_t RT_STDCALL RT_REALIGNS_STACK touchRowsInPlace(RowSlice *slice) {
    return runCopyJobRows(slice, [](const uint8_t *, uint8_t *to, size_t n) {
        const __m128i change = _mm_set1_epi8(1);
        __m128i *line = reinterpret_cast<__m128i *>(to);
        for (size_t i = 0; i < n / 16; ++i) _mm_store_si128(line + i, _mm_xor_si128(_mm_load_si128(line + i), change));
    });
}

// The compute twin: every row a fixed chain of multiplications and no
// memory, to show what the pool's threads give work that is all arithmetic
// on the cores the run has at that moment.
int32_t RT_STDCALL RT_REALIGNS_STACK computeRows(RowSlice *slice) {
    uint32_t value = static_cast<uint32_t>(slice->firstRow) | 1u;
    runCopyJobRows(slice, [&value](const uint8_t *, uint8_t *, size_t) {
        for (int i = 0; i < 4000; ++i) value = value * 2654435761u + static_cast<uint32_t>(i);
    });
    asm volatile("" : : "r"(value));  // the chain's result is kept, so the chain is run
    return 0;
}

// Empty where the heap gave a block that is not 16-aligned (the twins'
// vector loads and streaming stores need it).
std::function<void()> trafficTwinCall(size_t bytes, int32_t width, int32_t rows, RowWorker worker) {
    const std::shared_ptr<CopyBuffers> buffers = copyBuffersOf(bytes, width, rows);
    if ((reinterpret_cast<uintptr_t>(buffers->a.data()) | reinterpret_cast<uintptr_t>(buffers->b.data())) % 16 != 0) {
        return nullptr;
    }
    return [buffers, worker] { FilterBaseSibling::instance().runJob(&buffers->job, worker, 2); };
}

}  // namespace

// The base's pool at this size for the samples that follow; restarted only
// when the size changes.
std::function<void()> poolOf(int threads) {
    return [threads] {
        if (FilterBaseSibling::instance().threadCount() != threads) FilterBaseSibling::instance().setThreadCount(threads);
    };
}

// The plug-in's call and memcpy of the picture's bytes, on the run's threads
// (in the DLL's comparison with the .so, the copy loop in memcpy's place).
// A run for more threads times the same call and a plain memcpy on a pool of
// one thread too, in the same rounds, so that the speed-up and each side's
// ratio to memcpy are taken within one run: runs a few minutes apart on a
// shared machine differ by more than the goal's margins. Their variants carry
// the run's thread count ("plugin-one-thread" at 4 is the plug-in on one
// thread timed beside the 4-thread call).
bool addPluginAndMemcpy(Case &c, std::function<void()> call, const Picture &source) {
    if (!call) return false;
    const size_t bytes = storageBytes(source);
    const bool besideOneThread = gRun.scaling && !gRun.pluginOnly && gRun.threads > 1;
    c.add("plugin", gRun.threads, call);
    if (gRun.pluginOnly) {  // the DLL's comparison with the .so: the copy loop both builds share
        c.add("copy-loop", gRun.threads, copyLoopCall(bytes, c.w, c.h, gRun.threads));
        return true;
    }
    c.add("memcpy", gRun.threads, memcpyCall(bytes, c.w, c.h, gRun.threads));
    if (!besideOneThread) return true;
    c.candidates[c.candidates.size() - 2].before = poolOf(gRun.threads);
    c.candidates.back().before = poolOf(gRun.threads);
    c.add("plugin-one-thread", gRun.threads, std::move(call));
    c.candidates.back().before = poolOf(1);
    c.add("memcpy-one-thread", gRun.threads, memcpyCall(bytes, c.w, c.h, 1));
    if (!gRun.trafficTwins || bytes % (16 * static_cast<size_t>(c.h)) != 0) return true;
    const struct {
        const char *name;
        RowWorker worker;
    } twins[] = {{"stream-copy", &streamRows}, {"touch-in-place", &touchRowsInPlace}, {"compute", &computeRows}};
    for (const auto &twin : twins) {
        const std::function<void()> twinCall = trafficTwinCall(bytes, c.w, c.h, twin.worker);
        if (!twinCall) continue;
        c.add(twin.name, gRun.threads, twinCall);
        c.candidates.back().before = poolOf(gRun.threads);
        c.add(std::string(twin.name) + "-one-thread", gRun.threads, twinCall);
        c.candidates.back().before = poolOf(1);
    }
    // Rows copied by the pool, on one thread: how much of memcpy's speed-up
    // is the pool's row-sized copies rather than its threads.
    c.add("pooled-memcpy-one-thread", gRun.threads, memcpyCall(bytes, c.w, c.h, gRun.threads));
    c.candidates.back().before = poolOf(1);
    return true;
}

}  // namespace bench
