// rawtransform_bench: times the plug-in as a Xojo program drives it (through
// the stand-in host's registered methods) and its workers alone on prepared
// jobs, beside memcpy of the same bytes and the peers a user could pick
// instead (OpenCV, libyuv), all in one run.
//
// Output: one CSV line per measurement on standard output:
//   case,variant,threads,width,height,format,seconds,bytes
// `bytes` is the size of one picture; bench/report.py turns the lines into
// ratios and docs/performance.md.
#include <malloc.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <libyuv.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "kernels/kernel_table.h"
#include "flip/flip_prepare.h"
#include "host/class_declarations.h"
#include "host/filter_base_sibling.h"
#include "host/plugin_library.h"
#include "host/raw_bitmap_sibling.h"
#include "host/standin_host.h"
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
    int cvType;
};
const Format kRGBA8{5, "RGBA8", CV_8UC4};
const Format kRGBA16{11, "RGBA16", CV_16UC4};
const Format kGRAY8{0, "GRAY8", CV_8UC1};

double secondsPerCall(const std::function<void()> &call, double budget) {
    call();  // warm caches and pages
    double best = 1e30;
    double spent = 0;
    int calls = 1;
    while (spent < budget) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < calls; ++i) call();
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        best = std::min(best, elapsed / calls);
        spent += elapsed;
        if (elapsed < budget / 20) calls *= 2;
    }
    return best;
}

double gBudget = 0.25;
std::string gOnly;  // run only the cases whose name contains this

bool wanted(const std::string &name) { return gOnly.empty() || name.find(gOnly) != std::string::npos; }

void report(const std::string &name, const std::string &variant, int threads, int32_t w, int32_t h,
            const Format &f, double seconds) {
    const long long bytes = static_cast<long long>(w) * h * (f.value == 11 ? 8 : f.value == 0 ? 1 : 4);
    printf("%s,%s,%d,%d,%d,%s,%.9g,%lld\n", name.c_str(), variant.c_str(), threads, w, h, f.name, seconds, bytes);
    fflush(stdout);
}

// --- the plug-in through the host ---

struct PluginSession {
    standin::PluginLibrary library;
    HostObject flip = nullptr;
    HostObject rotate = nullptr;
    explicit PluginSession(const std::string &path) {
        standin::resetPlatform();
        if (!library.load(path)) {
            fprintf(stderr, "rawtransform_bench: %s: %s\n", path.c_str(), library.error().c_str());
            exit(1);
        }
        library.callPluginMain();
        flip = Host::instance().createInstance("FlipEffectRaw");
        rotate = Host::instance().createInstance("RotateEffectRaw");
    }
    ~PluginSession() {
        Host::instance().unlock(flip);
        Host::instance().unlock(rotate);
    }
};

HostObject newPicture(int32_t w, int32_t h, const Format &f) {
    HostObject bitmap = RawBitmapSibling::instance().create(w, h, f.value);
    RawBitmapSibling::instance().fillPattern(bitmap, 7);
    return bitmap;
}

void timeFlip(PluginSession &s, const std::string &name, int32_t type, bool inPlace, int32_t w, int32_t h,
              const Format &f, int threads) {
    Host &host = Host::instance();
    host.setProperty(s.flip, "FlipType", type);
    HostObject source = newPicture(w, h, f);
    const double seconds = secondsPerCall(
        [&] {
            if (inPlace) {
                host.call(s.flip, kFlipApplyInPlace, source);
            } else {
                host.unlock(host.call<HostObject>(s.flip, kFlipApply, source));
            }
        },
        gBudget);
    report(name, "plugin", threads, w, h, f, seconds);
    host.unlock(source);
}

void timeRotate(PluginSession &s, const std::string &name, double angle, int32_t method, int32_t w, int32_t h,
                const Format &f, int threads) {
    Host &host = Host::instance();
    HostObject source = newPicture(w, h, f);
    const double seconds = secondsPerCall(
        [&] { host.unlock(host.call<HostObject>(s.rotate, kRotateApply, source, angle, 0x00336699u, method)); },
        gBudget);
    report(name, "plugin", threads, w, h, f, seconds);
    host.unlock(source);
}

// --- the workers alone, on a job prepared by the plug-in's own code ---

template <typename Job>
double timeWorker(Job &job, RowWorker worker) {
    return secondsPerCall(
        [&] {
            job.header.rowsDone = 0;
            RowSlice slice{0, job.header.rowCount, 0, {0, 0, 0}, &job};
            worker(&slice);
        },
        gBudget);
}

void timeFlipWorkers(const std::string &name, int32_t type, bool inPlace, int32_t w, int32_t h, const Format &f) {
    HostObject source = newPicture(w, h, f);
    FilterBaseRecord base{};
    const FlipEffectData whole{type, 0, 0, 0, 0, 0};
    for (bool reference : {false, true}) {
        forceReferenceWorkers(reference);
        FlipJob job{};
        RowWorker worker = nullptr;
        HostObject made = nullptr;
        if (inPlace) {
            prepareFlipJobInPlace(whole, &base, source, &job, &worker);
        } else {
            made = prepareFlipJob(whole, &base, source, &job, &worker);
        }
        report(name, reference ? "reference-worker" : "worker", 1, w, h, f, timeWorker(job, worker));
        if (made != nullptr) Host::instance().unlock(made);
    }
    forceReferenceWorkers(false);
    Host::instance().unlock(source);
}

void timeRotateWorkers(const std::string &name, double angle, int32_t method, int32_t w, int32_t h, const Format &f) {
    HostObject source = newPicture(w, h, f);
    FilterBaseRecord base{};
    for (bool reference : {false, true}) {
        forceReferenceWorkers(reference);
        RotateJob job{};
        RowWorker worker = nullptr;
        int32_t weight = 0;
        HostObject made = prepareRotateJob(&base, source, &job, 0x00336699u, method, angle, &worker, &weight);
        if (made == nullptr) break;
        report(name, reference ? "reference-worker" : "worker", 1, w, h, f, timeWorker(job, worker));
        Host::instance().unlock(made);
    }
    forceReferenceWorkers(false);
    Host::instance().unlock(source);
}

// --- memcpy and the peers ---

// memcpy of the same bytes: alone on one thread, and as rows copied by the
// base's pool on more (the same hand-off the plug-in's jobs pay).
struct CopyJob {
    RowJobHeader header;
    int32_t rowBytes;
};

int32_t RT_STDCALL copyRows(RowSlice *slice) {
    CopyJob *job = static_cast<CopyJob *>(slice->job);
    const size_t n = static_cast<size_t>(job->rowBytes);
    for (int32_t row = slice->firstRow; row < slice->endRow; ++row) {
        memcpy(job->header.dstPixels + n * row, job->header.srcPixels + n * row, n);
        __atomic_fetch_add(&job->header.rowsDone, 1, __ATOMIC_RELAXED);
    }
    __atomic_store_n(&slice->finished, 1, __ATOMIC_RELEASE);
    return 0;
}

void timeMemcpy(const std::string &name, int32_t w, int32_t h, const Format &f, int threads) {
    const int32_t rowBytes = w * (f.value == 11 ? 8 : f.value == 0 ? 1 : 4);
    const size_t bytes = static_cast<size_t>(rowBytes) * h;
    std::vector<uint8_t> a(bytes, 1), b(bytes, 2);
    CopyJob job{};
    job.header.width = w;
    job.header.rowCount = h;
    job.header.srcPixels = a.data();
    job.header.dstPixels = b.data();
    job.rowBytes = rowBytes;
    const double seconds = secondsPerCall(
        [&] {
            if (threads == 1) {
                memcpy(b.data(), a.data(), bytes);
            } else {
                FilterBaseSibling::instance().runJob(&job, &copyRows, 2);
            }
        },
        gBudget);
    report(name, "memcpy", threads, w, h, f, seconds);
}

void timeOpenCV(const std::string &name, const std::function<void(const cv::Mat &, cv::Mat &)> &op, int32_t w,
                int32_t h, const Format &f, int threads, const std::string &variant = "opencv") {
    cv::setNumThreads(threads == 1 ? 1 : -1);
    cv::Mat src(h, w, f.cvType), dst;
    cv::randu(src, 0, 255);
    op(src, dst);
    const double seconds = secondsPerCall([&] { op(src, dst); }, gBudget);
    report(name, variant, threads == 1 ? 1 : cv::getNumThreads(), w, h, f, seconds);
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

void timeLibyuv(const std::string &name, const std::function<void(const uint8_t *, uint8_t *)> &op, int32_t w,
                int32_t h, const Format &f) {
    const size_t bytes = static_cast<size_t>(w) * h * 4;
    std::vector<uint8_t> a(bytes, 3), b(bytes, 4);
    report(name, "libyuv", 1, w, h, f, secondsPerCall([&] { op(a.data(), b.data()); }, gBudget));
}

// --- the cases ---

struct Sizes {
    int32_t w, h;
};

std::vector<int> threadCounts() {
    const int all = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    std::vector<int> counts = {1};
    if (all >= 2) counts.push_back(2);
    if (all > 2) counts.push_back(all);
    return counts;
}

void flipCases(PluginSession &session, const std::vector<Sizes> &sizes, const std::vector<Format> &formats) {
    const struct {
        const char *name;
        int32_t type;
        int cvCode;
    } types[] = {{"flip-horizontal", 0, 1}, {"flip-vertical", 1, 0}, {"flip-both", 2, -1}};
    for (const Sizes &size : sizes) {
        for (const Format &f : formats) {
            if (size.w > 4096 && f.value != kRGBA8.value) continue;
            for (const auto &t : types) {
                for (bool inPlace : {false, true}) {
                    const std::string name = std::string(t.name) + (inPlace ? "-inplace" : "");
                    if (!wanted(name)) continue;
                    for (int threads : threadCounts()) {
                        FilterBaseSibling::instance().setThreadCount(threads);
                        timeFlip(session, name, t.type, inPlace, size.w, size.h, f, threads);
                        timeMemcpy(name, size.w, size.h, f, threads);
                    }
                    timeFlipWorkers(name, t.type, inPlace, size.w, size.h, f);
                    for (int threads : {1, 0}) {
                        timeOpenCV(name, [&](const cv::Mat &s, cv::Mat &d) { cv::flip(s, inPlace ? const_cast<cv::Mat &>(s) : d, t.cvCode); },
                                   size.w, size.h, f, threads);
                    }
                    if (f.value == kRGBA8.value && !inPlace) {
                        const int32_t w = size.w, h = size.h;
                        if (t.type == 0)
                            timeLibyuv(name, [&](const uint8_t *a, uint8_t *b) { libyuv::ARGBMirror(a, w * 4, b, w * 4, w, h); }, w, h, f);
                        if (t.type == 1)
                            timeLibyuv(name, [&](const uint8_t *a, uint8_t *b) { libyuv::ARGBCopy(a, w * 4, b, w * 4, w, -h); }, w, h, f);
                        if (t.type == 2)
                            timeLibyuv(name, [&](const uint8_t *a, uint8_t *b) { libyuv::ARGBRotate(a, w * 4, b, w * 4, w, h, libyuv::kRotate180); }, w, h, f);
                    }
                }
            }
        }
    }
}

void rightAngleCases(PluginSession &session, const std::vector<Sizes> &sizes, const std::vector<Format> &formats) {
    const struct {
        const char *name;
        double angle;
        int cvCode;
        libyuv::RotationMode yuv;
    } turns[] = {{"rotate-90", 90, cv::ROTATE_90_CLOCKWISE, libyuv::kRotate90},
                 {"rotate-180", 180, cv::ROTATE_180, libyuv::kRotate180},
                 {"rotate-270", 270, cv::ROTATE_90_COUNTERCLOCKWISE, libyuv::kRotate270}};
    for (const Sizes &size : sizes) {
        for (const Format &f : formats) {
            if (size.w > 4096 && f.value != kRGBA8.value) continue;
            for (const auto &t : turns) {
                if (!wanted(t.name)) continue;
                for (int threads : threadCounts()) {
                    FilterBaseSibling::instance().setThreadCount(threads);
                    timeRotate(session, t.name, t.angle, 0, size.w, size.h, f, threads);
                    timeMemcpy(t.name, size.w, size.h, f, threads);
                }
                timeRotateWorkers(t.name, t.angle, 0, size.w, size.h, f);
                for (int threads : {1, 0}) {
                    timeOpenCV(t.name, [&](const cv::Mat &s, cv::Mat &d) { cv::rotate(s, d, t.cvCode); }, size.w,
                               size.h, f, threads);
                }
                if (f.value == kRGBA8.value) {
                    const int32_t w = size.w, h = size.h;
                    const int dstStride = (t.angle == 180 ? w : h) * 4;
                    timeLibyuv(t.name, [&](const uint8_t *a, uint8_t *b) { libyuv::ARGBRotate(a, w * 4, b, dstStride, w, h, t.yuv); }, w, h, f);
                }
            }
        }
    }
}

void generalAngleCases(PluginSession &session, const std::vector<Sizes> &sizes, const std::vector<Format> &formats) {
    for (const Sizes &size : sizes) {
        for (const Format &f : formats) {
            for (double angle : {30.0, 45.0}) {
                for (int32_t method : {0, 1}) {
                    const std::string name = "rotate-" + std::to_string(static_cast<int>(angle)) +
                                             (method == 1 ? "-blend" : "-nearest");
                    if (!wanted(name)) continue;
                    for (int threads : threadCounts()) {
                        FilterBaseSibling::instance().setThreadCount(threads);
                        timeRotate(session, name, angle, method, size.w, size.h, f, threads);
                        timeMemcpy(name, size.w, size.h, f, threads);
                    }
                    timeRotateWorkers(name, angle, method, size.w, size.h, f);
                    cv::Size dstSize;
                    const cv::Mat m = inverseMapFor(angle, size.w, size.h, &dstSize);
                    const int interpolation = method == 1 ? cv::INTER_LINEAR : cv::INTER_NEAREST;
                    for (int threads : {1, 0}) {
                        timeOpenCV(name, [&](const cv::Mat &s, cv::Mat &d) {
                            cv::warpAffine(s, d, m, dstSize, interpolation | cv::WARP_INVERSE_MAP, cv::BORDER_CONSTANT,
                                           cv::Scalar(0x66, 0x99, 0x33, 0xff));
                        }, size.w, size.h, f, threads);
                    }
                }
            }
        }
    }
}

// The cost of one call on a tiny picture: preparation, bitmap, hand-off.
void callCostCases(PluginSession &session) {
    if (!wanted("call-")) return;
    for (int32_t side : {1, 64}) {
        FilterBaseSibling::instance().setThreadCount(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
        timeFlip(session, "call-flip-horizontal", 0, false, side, side, kRGBA8, 0);
        timeFlipWorkers("call-flip-horizontal", 0, false, side, side, kRGBA8);
        timeRotate(session, "call-rotate-30-nearest", 30, 0, side, side, kRGBA8, 0);
        timeRotateWorkers("call-rotate-30-nearest", 30, 0, side, side, kRGBA8);
    }
}

}  // namespace

int main(int argc, char **argv) {
    std::string plugin = standin::executableDirectory() + standin::pluginFileName("RawTransform");
    bool quick = false;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--quick") == 0) quick = true;
        else if (strcmp(argv[i], "--plugin") == 0 && i + 1 < argc) plugin = argv[++i];
        else if (strcmp(argv[i], "--only") == 0 && i + 1 < argc) gOnly = argv[++i];
        else {
            fprintf(stderr, "usage: rawtransform_bench [--quick] [--only CASE] [--plugin PATH]\n");
            return 2;
        }
    }
    if (quick) gBudget = 0.05;
    // Freed pictures stay in the process, as a long-running application's
    // allocator keeps them, so that a call measures the plug-in rather than
    // the kernel mapping fresh pages for every new bitmap (below the sibling's
    // own reuse of pixel blocks).
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, -1);
    PluginSession session(plugin);
    keepHostResolver(&Host::resolve);  // the linked copy of the plug-in's code asks the same host
    RawBitmapSibling::instance().setStorageLimit(3ull << 30);
    RawBitmapSibling::instance().setFillsNewPixels(false);
    RawBitmapSibling::instance().setReusesStorage(true);
    printf("case,variant,threads,width,height,format,seconds,bytes\n");
    const std::vector<Format> formats = {kRGBA8, kRGBA16, kGRAY8};
    std::vector<Sizes> sizes = {{512, 512}, {4096, 4096}};
    if (!quick) sizes.push_back({8192, 8192});
    if (quick) sizes = {{512, 512}};
    flipCases(session, sizes, formats);
    rightAngleCases(session, sizes, formats);
    std::vector<Sizes> generalSizes = {{512, 512}};
    if (!quick) generalSizes.push_back({4096, 4096});
    generalAngleCases(session, generalSizes, formats);
    callCostCases(session);
    return 0;
}
