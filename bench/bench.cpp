// rawtransform_bench: times the plug-in as a Xojo program drives it (through
// the stand-in host's registered methods) and its workers alone on prepared
// jobs, beside memcpy of the same bytes and the peers a user could pick
// instead (OpenCV, libyuv), all in one run. The Windows build times the DLL
// and a copy loop of its own only (--plugin-only), as the Linux one does for
// the DLL's comparison with the .so.
//
// The stand-in's bitmaps are laid out as a heap lays them out: the block
// where the heap puts it, rows padded to a multiple of 4. Each 4096 case is
// timed again on every layout of a matrix (the first row 0 to 48 bytes past a
// cache line, rows padded by 0, 4 or 12 bytes), each beside memcpy.
//
// Output: one CSV line per measurement on standard output:
//   case,variant,threads,width,height,format,seconds,bytes
// `bytes` is the size of one picture; a run for N threads (--scaling) adds
// "plugin-one-thread" and "memcpy-one-thread" with threads N: the same call
// on a pool of one thread and a plain memcpy, timed in the same rounds.
// bench/report.py turns the lines into ratios and docs/performance.md. The
// variant "page-offset" carries, in place of seconds, the distance of the
// first pixel past a page.
#if !defined(_WIN32)
#include <malloc.h>
#endif
#include <emmintrin.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <emmintrin.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#if defined(RAWTRANSFORM_BENCH_PEERS)
#include <libyuv.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

#include "kernels/kernel_table.h"
#include "flip/flip_prepare.h"
#include "host/class_declarations.h"
#include "host/filter_base_sibling.h"
#include "host/plugin_session.h"
#include "plugin/host_entry_table.h"
#include "rotate/rotate_prepare.h"

namespace {

using standin::FilterBaseSibling;
using standin::Host;
using standin::RawBitmapSibling;

using xojocall::kFlipApply;
using xojocall::kFlipApplyInPlace;
using xojocall::kRotateApply;

struct Format {
    int32_t value;
    const char *name;
};
const Format kRGBA8{5, "RGBA8"};
const Format kRGBA16{11, "RGBA16"};
const Format kGRAY8{0, "GRAY8"};

// One thing to time, and what it is reported as.
struct Candidate {
    std::string variant;
    int threads;
    std::function<void()> call;
    std::function<void()> before;  // run before each sample (the pool's size), if set
    std::vector<double> samples;  // seconds per call, one per round
    int calls = 1;                // calls per sample, found by calibration
};

double gSampleSeconds = 0.04;  // the least time one sample takes
int gRounds = 7;

double secondsFor(const std::function<void()> &call, int calls) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i) call();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Times the candidates round-robin: every round takes one sample of each in
// turn, so that a slow spell of the machine falls on all of them alike; each
// candidate's figure is the median of its rounds.
void timeInterleaved(std::vector<Candidate> &candidates) {
    for (Candidate &c : candidates) {
        if (c.before) c.before();
        c.call();  // warm caches and pages
        while (secondsFor(c.call, c.calls) < gSampleSeconds && c.calls < (1 << 20)) c.calls *= 2;
    }
    for (int round = 0; round < gRounds; ++round) {
        for (Candidate &c : candidates) {
            if (c.before) c.before();
            c.samples.push_back(secondsFor(c.call, c.calls) / c.calls);
        }
    }
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

std::string gOnly;  // run only the cases whose name starts with this

int gThreads = 1;      // the base's pool for the plug-in's calls and the pooled memcpy
bool gScaling = false; // a run for another thread count: the plug-in and memcpy alone
// The plug-in's calls and memcpy only, at the headline layout: what the
// DLL's run and the .so's run beside it measure.
#if defined(RAWTRANSFORM_BENCH_PEERS)
bool gPluginOnly = false;
#else
bool gPluginOnly = true;
#endif
bool gQuick = false;
bool gTrafficTwins = false;  // a run for N threads adds the traffic twins
int32_t gSliceRows = 0;      // an experiment: every job in slices of this many rows (0: the base's own)

bool wanted(const std::string &name) { return name.compare(0, gOnly.size(), gOnly) == 0; }

int32_t bytesPerPixelOf(const Format &f) { return f.value == 11 ? 8 : f.value == 0 ? 1 : 4; }

void report(const std::string &name, const std::string &variant, int threads, int32_t w, int32_t h,
            const Format &f, double seconds) {
    const long long bytes = static_cast<long long>(w) * h * bytesPerPixelOf(f);
    printf("%s,%s,%d,%d,%d,%s,%.9g,%lld\n", name.c_str(), variant.c_str(), threads, w, h, f.name, seconds, bytes);
    fflush(stdout);
}

// What one case measures: a picture of a size and format, and the
// candidates timed on it in turn.
struct Case {
    std::string name;
    int32_t w, h;
    Format f;
    std::vector<Candidate> candidates;
    void add(const std::string &variant, int threads, std::function<void()> call) {
        Candidate c;
        c.variant = variant;
        c.threads = threads;
        c.call = std::move(call);
        candidates.push_back(std::move(c));
    }
    void run() {
        timeInterleaved(candidates);
        for (const Candidate &c : candidates) report(name, c.variant, c.threads, w, h, f, median(c.samples));
    }
};

// --- the plug-in through the host ---

// The plug-in loaded into the stand-in, with one instance of each class.
struct Filters {
    standin::PluginSession &session;
    HostObject flip = nullptr;
    HostObject rotate = nullptr;
    explicit Filters(standin::PluginSession &s)
        : session(s), flip(s.create("FlipEffectRaw")), rotate(s.create("RotateEffectRaw")) {}
    ~Filters() {
        session.host().unlock(flip);
        session.host().unlock(rotate);
    }
};

// A source picture, released when the last candidate that uses it goes.
typedef std::shared_ptr<void> Picture;

typedef RawBitmapSibling::PixelLayout PixelLayout;

// What users get: a block where the heap puts it (16 bytes past a page with
// glibc, 32 with the Windows heap), rows padded only to a multiple of 4. A
// new bitmap a call makes is laid out like its source.
PixelLayout headlineLayout() {
    PixelLayout layout;
    layout.lineOffset = RawBitmapSibling::kHeapPlaced;
    layout.rowPadding = 0;
    layout.roundsPitchTo4 = true;
    return layout;
}

// The DLL's run and the .so's beside it: both at the Windows heap's
// placement (32 bytes past a line), so that their ratio shows what the
// builds and the systems differ by, not where each heap puts a block.
PixelLayout comparisonLayout() {
    PixelLayout layout = headlineLayout();
    layout.lineOffset = 32;
    return layout;
}

// The layouts each 4096 case is timed on besides: the first row 0, 8, 16,
// 32 or 48 bytes past a cache line, rows padded by 0, 4 or 12 bytes (and to
// a multiple of 4). Line + 0 with no padding is the labelled variant
// "64-aligned, tight rows".
std::vector<PixelLayout> layoutMatrix() {
    std::vector<PixelLayout> layouts;
    const std::vector<int32_t> offsets = gQuick ? std::vector<int32_t>{0, 16} : std::vector<int32_t>{0, 8, 16, 32, 48};
    const std::vector<int32_t> paddings = gQuick ? std::vector<int32_t>{0, 12} : std::vector<int32_t>{0, 4, 12};
    for (int32_t offset : offsets) {
        for (int32_t padding : paddings) {
            PixelLayout layout;
            layout.lineOffset = offset;
            layout.rowPadding = padding;
            layout.roundsPitchTo4 = true;
            layouts.push_back(layout);
        }
    }
    return layouts;
}

std::string layoutName(const PixelLayout &layout) {
    return "line+" + std::to_string(layout.lineOffset) + "-pad" + std::to_string(layout.rowPadding);
}

Picture newPicture(int32_t w, int32_t h, const Format &f) {
    HostObject bitmap = RawBitmapSibling::instance().create(w, h, f.value);
    if (RawBitmapSibling::instance().record(bitmap)->pixels == nullptr && w > 0 && h > 0) {
        Host::instance().unlock(bitmap);
        return nullptr;
    }
    RawBitmapSibling::instance().fillPattern(bitmap, 7);
    return Picture(bitmap, [](void *b) { Host::instance().unlock(static_cast<HostObject>(b)); });
}

const RawBitmapRecord *recordOf(const Picture &picture) {
    return RawBitmapSibling::instance().record(static_cast<HostObject>(picture.get()));
}

// A picture of the same pixels as `like`, at the layout the sibling has now.
Picture copyOfPicture(const Picture &like) {
    const RawBitmapRecord *from = recordOf(like);
    HostObject bitmap = RawBitmapSibling::instance().create(from->width, from->height, from->format);
    const RawBitmapRecord *to = RawBitmapSibling::instance().record(bitmap);
    if (to->pixels == nullptr) {
        Host::instance().unlock(bitmap);
        return nullptr;
    }
    const size_t rowBytes = static_cast<size_t>(from->width) * from->bytesPerPixel;
    for (int32_t y = 0; y < from->height; ++y) {
        memcpy(to->pixels + static_cast<size_t>(y) * to->rowBytes, from->pixels + static_cast<size_t>(y) * from->rowBytes,
               rowBytes);
    }
    return Picture(bitmap, [](void *b) { Host::instance().unlock(static_cast<HostObject>(b)); });
}

// The bytes of a picture as the bitmap holds them, padding included.
size_t storageBytes(const Picture &picture) {
    const RawBitmapRecord *r = recordOf(picture);
    return static_cast<size_t>(r->rowBytes) * static_cast<size_t>(r->height);
}

std::function<void()> flipCall(Filters &s, int32_t type, bool inPlace, const Picture &source) {
    // Set once: the candidates of a case run before the next case sets its own.
    Host::instance().setProperty(s.flip, "FlipType", type);
    return [&s, inPlace, source] {
        Host &host = Host::instance();
        if (inPlace) {
            host.call(s.flip, kFlipApplyInPlace, static_cast<HostObject>(source.get()));
        } else {
            host.unlock(host.call<HostObject>(s.flip, kFlipApply, static_cast<HostObject>(source.get())));
        }
    };
}

std::function<void()> rotateCall(Filters &s, double angle, int32_t method, const Picture &source) {
    return [&s, angle, method, source] {
        Host &host = Host::instance();
        host.unlock(host.call<HostObject>(s.rotate, kRotateApply, static_cast<HostObject>(source.get()), angle,
                                          0x00336699u, method));
    };
}

// --- the workers alone, on a job prepared by the plug-in's own code ---

template <typename Job>
struct PreparedWorker {
    Job job{};
    RowWorker worker = nullptr;
    HostObject made = nullptr;
    Picture source;
    ~PreparedWorker() {
        if (made != nullptr) Host::instance().unlock(made);
    }
    void run() {
        job.header.rowsDone = 0;
        RowSlice slice{0, job.header.rowCount, 0, {0, 0, 0}, &job};
        worker(&slice);
    }
};

std::function<void()> flipWorkerCall(int32_t type, bool inPlace, const Picture &source, bool reference) {
    auto p = std::make_shared<PreparedWorker<FlipJob>>();
    p->source = source;
    FilterBaseRecord base{};
    const FlipEffectData whole{type, 0, 0, 0, 0, 0};
    forceReferenceWorkers(reference);
    HostObject src = static_cast<HostObject>(source.get());
    if (inPlace) {
        prepareFlipJobInPlace(whole, &base, src, &p->job, &p->worker);
    } else {
        p->made = prepareFlipJob(whole, &base, src, &p->job, &p->worker);
    }
    forceReferenceWorkers(false);
    return [p] { p->run(); };
}

std::function<void()> rotateWorkerCall(double angle, int32_t method, const Picture &source, bool reference) {
    auto p = std::make_shared<PreparedWorker<RotateJob>>();
    p->source = source;
    FilterBaseRecord base{};
    int32_t weight = 0;
    forceReferenceWorkers(reference);
    p->made = prepareRotateJob(&base, static_cast<HostObject>(source.get()), &p->job, 0x00336699u, method, angle,
                               &p->worker, &weight);
    forceReferenceWorkers(false);
    if (p->made == nullptr) return nullptr;
    return [p] { p->run(); };
}

// --- memcpy and the peers ---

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

// --- the cases ---

struct Sizes {
    int32_t w, h;
};

#if defined(RAWTRANSFORM_BENCH_PEERS)

int cvTypeOf(const Format &f) { return f.value == kRGBA16.value ? CV_16UC4 : f.value == kGRAY8.value ? CV_8UC1 : CV_8UC4; }

// OpenCV for i386 on one thread, into a destination made once.
std::function<void()> openCVCall(std::function<void(const cv::Mat &, cv::Mat &)> op, const Case &c) {
    cv::setNumThreads(1);
    auto src = std::make_shared<cv::Mat>(c.h, c.w, cvTypeOf(c.f));
    auto dst = std::make_shared<cv::Mat>();
    cv::randu(*src, 0, 255);
    op(*src, *dst);
    return [op, src, dst] { op(*src, *dst); };
}

std::function<void()> libyuvCall(std::function<void(const uint8_t *, uint8_t *)> op, const Case &c) {
    const size_t bytes = static_cast<size_t>(c.w) * c.h * 4;
    auto a = std::make_shared<std::vector<uint8_t>>(bytes, 3), b = std::make_shared<std::vector<uint8_t>>(bytes, 4);
    return [op, a, b] { op(a->data(), b->data()); };
}

// The inverse mapping of the plug-in's turn, as OpenCV takes it: destination
// (j, i) reads the source at (c*X + s*Y, c*Y - s*X), X = j + minX, Y = i + minY.
cv::Mat inverseMapFor(double angle, int32_t w, int32_t h, cv::Size *size) {
    const float t = static_cast<float>(angle * 6.283185307179586);
    const float r = t / 360.0f;
    const double c = static_cast<float>(cos(r)), s = static_cast<float>(sin(r));
    const double xs[4] = {0, w * c, -h * s, w * c - h * s};
    const double ys[4] = {0, w * s, h * c, w * s + h * c};
    const double minX = *std::min_element(xs, xs + 4), maxX = *std::max_element(xs, xs + 4);
    const double minY = *std::min_element(ys, ys + 4), maxY = *std::max_element(ys, ys + 4);
    *size = cv::Size(static_cast<int>(maxX - minX + 1), static_cast<int>(maxY - minY + 1));
    cv::Mat m = (cv::Mat_<double>(2, 3) << c, s, c * minX + s * minY, -s, c, c * minY - s * minX);
    return m;
}

// type: the plug-in's flip; cvFlipCode: OpenCV's code of the same flip.
void addFlipPeers(Case &c, int32_t type, int cvFlipCode, bool inPlace) {
    c.add("opencv", 1, openCVCall([cvFlipCode, inPlace](const cv::Mat &s, cv::Mat &d) {
        cv::flip(s, inPlace ? const_cast<cv::Mat &>(s) : d, cvFlipCode);
    }, c));
    if (c.f.value != kRGBA8.value || inPlace) return;
    const int32_t w = c.w, h = c.h;
    if (type == 0)
        c.add("libyuv", 1, libyuvCall([w, h](const uint8_t *a, uint8_t *b) { libyuv::ARGBMirror(a, w * 4, b, w * 4, w, h); }, c));
    if (type == 1)
        c.add("libyuv", 1, libyuvCall([w, h](const uint8_t *a, uint8_t *b) { libyuv::ARGBCopy(a, w * 4, b, w * 4, w, -h); }, c));
    if (type == 2)
        c.add("libyuv", 1, libyuvCall([w, h](const uint8_t *a, uint8_t *b) { libyuv::ARGBRotate(a, w * 4, b, w * 4, w, h, libyuv::kRotate180); }, c));
}

void addRightAnglePeers(Case &c, double angle) {
    const int code = angle == 90 ? cv::ROTATE_90_CLOCKWISE : angle == 180 ? cv::ROTATE_180 : cv::ROTATE_90_COUNTERCLOCKWISE;
    c.add("opencv", 1, openCVCall([code](const cv::Mat &s, cv::Mat &d) { cv::rotate(s, d, code); }, c));
    if (c.f.value != kRGBA8.value) return;
    const int32_t w = c.w, h = c.h;
    const int dstStride = (angle == 180 ? w : h) * 4;
    const libyuv::RotationMode mode = angle == 90 ? libyuv::kRotate90 : angle == 180 ? libyuv::kRotate180 : libyuv::kRotate270;
    c.add("libyuv", 1, libyuvCall([w, h, dstStride, mode](const uint8_t *a, uint8_t *b) {
        libyuv::ARGBRotate(a, w * 4, b, dstStride, w, h, mode);
    }, c));
}

void addGeneralAnglePeers(Case &c, double angle, int32_t method) {
    cv::Size dstSize;
    const cv::Mat m = inverseMapFor(angle, c.w, c.h, &dstSize);
    const int flags = (method == 1 ? cv::INTER_LINEAR : cv::INTER_NEAREST) | cv::WARP_INVERSE_MAP;
    c.add("opencv", 1, openCVCall([m, dstSize, flags](const cv::Mat &s, cv::Mat &d) {
        cv::warpAffine(s, d, m, dstSize, flags, cv::BORDER_CONSTANT, cv::Scalar(0x66, 0x99, 0x33, 0xff));
    }, c));
}

#else

// Without the peers' libraries (the Windows build) no peer is timed.
void addFlipPeers(Case &, int32_t, int, bool) {}
void addRightAnglePeers(Case &, double) {}
void addGeneralAnglePeers(Case &, double, int32_t) {}

#endif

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
    const bool besideOneThread = gScaling && !gPluginOnly && gThreads > 1;
    c.add("plugin", gThreads, call);
    if (gPluginOnly) {  // the DLL's comparison with the .so: the copy loop both builds share
        c.add("copy-loop", gThreads, copyLoopCall(bytes, c.w, c.h, gThreads));
        return true;
    }
    c.add("memcpy", gThreads, memcpyCall(bytes, c.w, c.h, gThreads));
    if (!besideOneThread) return true;
    c.candidates[c.candidates.size() - 2].before = poolOf(gThreads);
    c.candidates.back().before = poolOf(gThreads);
    c.add("plugin-one-thread", gThreads, std::move(call));
    c.candidates.back().before = poolOf(1);
    c.add("memcpy-one-thread", gThreads, memcpyCall(bytes, c.w, c.h, 1));
    if (!gTrafficTwins || bytes % (16 * static_cast<size_t>(c.h)) != 0) return true;
    const struct {
        const char *name;
        RowWorker worker;
    } twins[] = {{"stream-copy", &streamRows}, {"touch-in-place", &touchRowsInPlace}, {"compute", &computeRows}};
    for (const auto &twin : twins) {
        const std::function<void()> twinCall = trafficTwinCall(bytes, c.w, c.h, twin.worker);
        if (!twinCall) continue;
        c.add(twin.name, gThreads, twinCall);
        c.candidates.back().before = poolOf(gThreads);
        c.add(std::string(twin.name) + "-one-thread", gThreads, twinCall);
        c.candidates.back().before = poolOf(1);
    }
    // Rows copied by the pool, on one thread: how much of memcpy's speed-up
    // is the pool's row-sized copies rather than its threads.
    c.add("pooled-memcpy-one-thread", gThreads, memcpyCall(bytes, c.w, c.h, gThreads));
    c.candidates.back().before = poolOf(1);
    return true;
}

// The reference workers are slow: timed on the smaller pictures only.
bool timesReference(const Case &c) { return static_cast<int64_t>(c.w) * c.h <= 4096 * 4096; }

// Where the headline picture's first pixel lies past a page, for the report.
void reportPageOffset(const Case &c, const Picture &source) {
    const uintptr_t address = reinterpret_cast<uintptr_t>(recordOf(source)->pixels);
    report(c.name, "page-offset", gThreads, c.w, c.h, c.f, static_cast<double>(address % 4096));
}

// The call on every layout of the matrix, each beside the headline case's
// memcpy, one layout at a time (a 32-bit process has no room for all of
// them at once), in three rounds: the worst of fifteen layouts is what the
// report takes, and a run has time for fifteen short rounds per case.
typedef std::function<std::function<void()>(const Picture &)> CallOn;

void timeLayoutMatrix(const Case &headline, const Picture &source, const CallOn &callOn) {
    if (gPluginOnly || gScaling || (headline.w != 4096 && !gQuick)) return;
    std::function<void()> memcpyOfHeadline;
    for (const Candidate &k : headline.candidates) {
        if (k.variant == "memcpy") memcpyOfHeadline = k.call;
    }
    const int rounds = gRounds;
    const double sampleSeconds = gSampleSeconds;
    gRounds = std::min(gRounds, 3);
    gSampleSeconds = std::min(gSampleSeconds, 0.02);
    for (const PixelLayout &layout : layoutMatrix()) {
        RawBitmapSibling::instance().setPixelLayout(layout);
        const Picture copy = copyOfPicture(source);
        if (!copy) continue;
        Case c{headline.name, headline.w, headline.h, headline.f, {}};
        c.add("plugin@" + layoutName(layout), gThreads, callOn(copy));
        c.add("memcpy@" + layoutName(layout), gThreads, memcpyOfHeadline);
        c.run();
    }
    gRounds = rounds;
    gSampleSeconds = sampleSeconds;
    RawBitmapSibling::instance().setPixelLayout(gPluginOnly ? comparisonLayout() : headlineLayout());
}

// The headline case, then its layouts.
void runCase(Case &c, const Picture &source, const CallOn &callOn) {
    reportPageOffset(c, source);
    c.run();
    timeLayoutMatrix(c, source, callOn);
}

void flipCases(Filters &session, const std::vector<Sizes> &sizes, const std::vector<Format> &formats) {
    const struct {
        const char *name;
        int32_t type;
        int cvCode;
    } types[] = {{"flip-horizontal", 0, 1}, {"flip-vertical", 1, 0}, {"flip-both", 2, -1}};
    for (const Sizes &size : sizes) {
        for (const Format &f : formats) {
            for (const auto &t : types) {
                for (bool inPlace : {false, true}) {
                    Case c{std::string(t.name) + (inPlace ? "-inplace" : ""), size.w, size.h, f, {}};
                    if (!wanted(c.name)) continue;
                    const Picture source = newPicture(size.w, size.h, f);
                    if (!source) continue;
                    const int32_t type = t.type;
                    const CallOn callOn = [&session, type, inPlace](const Picture &p) {
                        return flipCall(session, type, inPlace, p);
                    };
                    addPluginAndMemcpy(c, callOn(source), source);
                    if (!gScaling && !gPluginOnly) {
                        c.add("worker", 1, flipWorkerCall(t.type, inPlace, source, false));
                        if (timesReference(c)) c.add("reference-worker", 1, flipWorkerCall(t.type, inPlace, source, true));
                        addFlipPeers(c, t.type, t.cvCode, inPlace);
                    }
                    runCase(c, source, callOn);
                }
            }
        }
    }
}

void rightAngleCases(Filters &session, const std::vector<Sizes> &sizes, const std::vector<Format> &formats) {
    const struct {
        const char *name;
        double angle;
    } turns[] = {{"rotate-90", 90}, {"rotate-180", 180}, {"rotate-270", 270}};
    for (const Sizes &size : sizes) {
        for (const Format &f : formats) {
            for (const auto &t : turns) {
                Case c{t.name, size.w, size.h, f, {}};
                if (!wanted(c.name)) continue;
                const Picture source = newPicture(size.w, size.h, f);
                if (!source) continue;
                const double angle = t.angle;
                const CallOn callOn = [&session, angle](const Picture &p) { return rotateCall(session, angle, 0, p); };
                addPluginAndMemcpy(c, callOn(source), source);
                if (!gScaling && !gPluginOnly) {
                    c.add("worker", 1, rotateWorkerCall(t.angle, 0, source, false));
                    if (timesReference(c)) c.add("reference-worker", 1, rotateWorkerCall(t.angle, 0, source, true));
                    addRightAnglePeers(c, t.angle);
                }
                runCase(c, source, callOn);
            }
        }
    }
}

void generalAngleCases(Filters &session, const std::vector<Sizes> &sizes, const std::vector<Format> &formats) {
    for (const Sizes &size : sizes) {
        for (const Format &f : formats) {
            for (double angle : {30.0, 45.0}) {
                for (int32_t method : {0, 1}) {
                    Case c{"rotate-" + std::to_string(static_cast<int>(angle)) + (method == 1 ? "-blend" : "-nearest"),
                           size.w, size.h, f, {}};
                    if (!wanted(c.name)) continue;
                    const Picture source = newPicture(size.w, size.h, f);
                    if (!source) continue;
                    const CallOn callOn = [&session, angle, method](const Picture &p) {
                        return rotateCall(session, angle, method, p);
                    };
                    addPluginAndMemcpy(c, callOn(source), source);
                    if (!gScaling && !gPluginOnly) {
                        c.add("worker", 1, rotateWorkerCall(angle, method, source, false));
                        if (size.w <= 512) c.add("reference-worker", 1, rotateWorkerCall(angle, method, source, true));
                        addGeneralAnglePeers(c, angle, method);
                    }
                    runCase(c, source, callOn);
                }
            }
        }
    }
}

// A job of `rows` rows whose worker does nothing but the frame's bookkeeping:
// what handing a job to the base costs.
int32_t RT_STDCALL RT_REALIGNS_STACK countRowsOnly(RowSlice *slice) {
    RowJobHeader *header = static_cast<RowJobHeader *>(slice->job);
    __atomic_fetch_add(&header->rowsDone, slice->endRow - slice->firstRow, __ATOMIC_RELAXED);
    __atomic_store_n(&slice->finished, 1, __ATOMIC_RELEASE);
    return 0;
}

// One call on a small picture, split: the whole call, the worker alone, and
// the stand-in's own parts of it (a bitmap's creation, a method's dispatch,
// a job's hand-off to the base); what is left is the plug-in's share.
void callCostCases(Filters &session) {
    if (gScaling) return;
    for (int32_t side : {1, 64}) {
        const struct {
            const char *name;
            double angle;
            int32_t method;
        } calls[] = {{"call-flip-horizontal", 0, 0}, {"call-rotate-30-nearest", 30, 0}, {"call-rotate-30-blend", 30, 1}};
        for (const auto &k : calls) {
            Case c{k.name, side, side, kRGBA8, {}};
            if (!wanted(c.name)) continue;
            const Picture source = newPicture(side, side, kRGBA8);
            const bool flip = k.angle == 0;
            int32_t dstW = side, dstH = side;
            if (flip) {
                c.add("plugin", gThreads, flipCall(session, 0, false, source));
                if (!gPluginOnly) c.add("worker", 1, flipWorkerCall(0, false, source, false));
            } else {
                c.add("plugin", gThreads, rotateCall(session, k.angle, k.method, source));
                if (!gPluginOnly) c.add("worker", 1, rotateWorkerCall(k.angle, k.method, source, false));
                Host::instance().call(session.rotate, xojocall::kRotateCalculateDestinationSize, side, side, k.angle,
                                      &dstW, &dstH);
            }
            c.add("standin-create", 1, [dstW, dstH] {
                Host::instance().unlock(RawBitmapSibling::instance().create(dstW, dstH, kRGBA8.value));
            });
            c.add("standin-dispatch", 1, [&session] { Host::instance().call(session.flip, xojocall::kFlipClearSelection); });
            auto job = std::make_shared<RowJobHeader>();
            *job = RowJobHeader{};
            job->width = dstW;
            job->rowCount = dstH;
            c.add("standin-handoff", 1, [job] {
                job->rowsDone = 0;
                FilterBaseSibling::instance().runJob(job.get(), &countRowsOnly, 2);
            });
            c.run();
        }
    }
}

// What the base's pool costs a job of a large picture's rows that does no
// work: waking the threads, handing out the slices, waiting for the last.
// Beside the DLL it shows what the system's waits and wake-ups cost every
// job on more threads, the plug-in's or not.
void handOffCases() {
    if (!wanted("handoff")) return;
    Case c{"handoff", 4096, 4096, kGRAY8, {}};
    auto job = std::make_shared<RowJobHeader>();
    *job = RowJobHeader{};
    job->width = c.w;
    job->rowCount = c.h;
    c.add("standin-handoff", gThreads, [job] {
        job->rowsDone = 0;
        FilterBaseSibling::instance().runJob(job.get(), &countRowsOnly, 2);
    });
    c.run();
}

}  // namespace

int main(int argc, char **argv) {
    std::string plugin = standin::PluginSession::besideExecutable("RawTransform");
    bool quick = false;
    bool large = false;  // the 8192 pictures alone, in a process of their own
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--quick") == 0) quick = true;
        else if (strcmp(argv[i], "--plugin") == 0 && i + 1 < argc) plugin = argv[++i];
        else if (strcmp(argv[i], "--only") == 0 && i + 1 < argc) gOnly = argv[++i];
        else if (strcmp(argv[i], "--threads") == 0 && i + 1 < argc) gThreads = std::max(1, atoi(argv[++i]));
        else if (strcmp(argv[i], "--scaling") == 0) gScaling = true;
        else if (strcmp(argv[i], "--large") == 0) large = true;
        else if (strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) gRounds = std::max(1, atoi(argv[++i]));
        else if (strcmp(argv[i], "--plugin-only") == 0) gPluginOnly = true;
        else if (strcmp(argv[i], "--traffic-twins") == 0) gTrafficTwins = true;
        else if (strcmp(argv[i], "--slice-rows") == 0 && i + 1 < argc) gSliceRows = std::max(0, atoi(argv[++i]));
        else {
            fprintf(stderr,
                    "usage: rawtransform_bench [--quick] [--threads N] [--scaling] [--large] [--plugin-only] "
                    "[--rounds R] [--only CASE] [--plugin PATH] [--traffic-twins] [--slice-rows N]\n");
            return 2;
        }
    }
    gQuick = quick;
    if (quick) {
        gSampleSeconds = 0.01;
        gRounds = std::min(gRounds, 3);
    }
#if !defined(_WIN32)
    // Every block of a megabyte or more is mapped on its own, as glibc maps a
    // fresh process's large blocks (16 bytes past a page), however many were
    // freed before: a fixed threshold stops glibc from raising it after
    // each free and handing later pictures out of the heap's middle.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    mallopt(M_TRIM_THRESHOLD, -1);
#endif
    standin::PluginSession loaded;
    if (!loaded.load(plugin)) {
        fprintf(stderr, "rawtransform_bench: %s: %s\n", plugin.c_str(), loaded.error().c_str());
        return 1;
    }
    Filters session(loaded);
    if (session.flip == nullptr || session.rotate == nullptr) {
        fprintf(stderr, "rawtransform_bench: %s registers no FlipEffectRaw or RotateEffectRaw\n", plugin.c_str());
        return 1;
    }
    keepHostResolver(&Host::resolve);  // the linked copy of the plug-in's code asks the same host
    RawBitmapSibling::instance().setStorageLimit(3ull << 30);
    RawBitmapSibling::instance().setFillsNewPixels(false);
    // The sibling hands a new bitmap the storage of the last one of its size
    // and layout, already touched, as a long-running application's allocator
    // hands back warm memory: a call then measures the plug-in rather than
    // the kernel mapping fresh pages for every bitmap.
    RawBitmapSibling::instance().setReusesStorage(true);
    RawBitmapSibling::instance().setPixelLayout(gPluginOnly ? comparisonLayout() : headlineLayout());
    // The stand-in's logs of every constructor call and job are test
    // instrumentation; kept on, they would grow through the whole run and
    // add their bookkeeping to every call timed.
    RawBitmapSibling::instance().setKeepsCallLog(false);
    FilterBaseSibling::instance().setKeepsJobLog(false);
    FilterBaseSibling::instance().setThreadCount(gThreads);
    // The stand-in's test switch, for experiments on how slicing bounds the
    // speed-up; a real base slices as it chooses.
    FilterBaseSibling::instance().setSliceRows(gSliceRows);
    printf("case,variant,threads,width,height,format,seconds,bytes\n");
    const std::vector<Format> formats = {kRGBA8, kRGBA16, kGRAY8};
    // 4096 decides the goals; 8192 and 4000 x 3000 (padded rows, not a
    // power of two) must hold the same ratios. A 16-bit 8192 picture and its
    // copies do not fit a 32-bit process beside everything else.
    std::vector<Sizes> sizes = {{4096, 4096}, {4000, 3000}};
    std::vector<Sizes> generalSizes = {{4096, 4096}, {4000, 3000}};
    if (gScaling) sizes = generalSizes = {{4096, 4096}};
    if (quick) sizes = generalSizes = {{512, 512}};
    // The 8192 pictures run in a process of their own: a 32-bit process has
    // room for them and their copies only while little else was ever held.
    if (large) {
        flipCases(session, {{8192, 8192}}, {kRGBA8, kGRAY8});
        rightAngleCases(session, {{8192, 8192}}, {kRGBA8, kGRAY8});
        return 0;
    }
    callCostCases(session);
    handOffCases();
    flipCases(session, sizes, formats);
    rightAngleCases(session, sizes, formats);
    generalAngleCases(session, generalSizes, formats);
    return 0;
}
