// rawtransform_bench: times the plug-in as a Xojo program drives it (through
// the stand-in host's registered methods) and its workers alone on prepared
// jobs, beside memcpy of the same bytes and the peers a user could pick
// instead (OpenCV, libyuv), all in one run, on one format of every pixel
// class. The Windows build times the DLL and a copy loop of its own only
// (--plugin-only), as the Linux one does for the DLL's comparison with the
// .so.
//
// The stand-in's bitmaps are laid out as a heap lays them out: the block
// where the heap puts it, rows padded to a multiple of 4. Each 4096 case is
// timed again on every layout of a matrix (the first row 0 to 48 bytes past a
// cache line, rows padded by 0, 4 or 12 bytes), each beside memcpy. Every
// output is checked byte for byte before its case is timed (output_check.h).
//
// Output: one CSV line per measurement on standard output:
//   case,variant,threads,width,height,format,seconds,bytes
// `bytes` is the size of one picture; a run for N threads (--scaling) adds
// "plugin-one-thread" and "memcpy-one-thread" with threads N: the same call
// on a pool of one thread and a plain memcpy, timed in the same rounds.
// bench/report.py turns the lines into ratios and docs/performance.md. The
// variant "page-offset" carries, in place of seconds, the distance of the
// first pixel past a page; "output-check" 1 where the output was right.
#if !defined(_WIN32)
#include <malloc.h>
#endif
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench/cases.h"
#include "bench/harness.h"
#include "host/filter_base_sibling.h"
#include "host/plugin_session.h"
#include "plugin/host_entry_table.h"

using bench::gRun;
using standin::FilterBaseSibling;
using standin::Host;
using standin::RawBitmapSibling;

namespace {

// "A,B,C" as its names.
std::vector<std::string> namesIn(const char *list) {
    std::vector<std::string> names;
    std::string text(list);
    size_t start = 0;
    while (start <= text.size()) {
        const size_t comma = std::min(text.find(',', start), text.size());
        if (comma > start) names.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    return names;
}

}  // namespace

int main(int argc, char **argv) {
    std::string plugin = standin::PluginSession::besideExecutable("RawTransform");
#if !defined(RAWTRANSFORM_BENCH_PEERS)
    gRun.pluginOnly = true;
#endif
    bool large = false;  // the 8192 pictures alone, in a process of their own
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--quick") == 0) gRun.quick = true;
        else if (strcmp(argv[i], "--plugin") == 0 && i + 1 < argc) plugin = argv[++i];
        else if (strcmp(argv[i], "--only") == 0 && i + 1 < argc) gRun.only = argv[++i];
        else if (strcmp(argv[i], "--format") == 0 && i + 1 < argc) gRun.formats = namesIn(argv[++i]);
        else if (strcmp(argv[i], "--threads") == 0 && i + 1 < argc) gRun.threads = std::max(1, atoi(argv[++i]));
        else if (strcmp(argv[i], "--scaling") == 0) gRun.scaling = true;
        else if (strcmp(argv[i], "--large") == 0) large = true;
        else if (strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) gRun.rounds = std::max(1, atoi(argv[++i]));
        else if (strcmp(argv[i], "--class-rounds") == 0 && i + 1 < argc) gRun.classRounds = std::max(1, atoi(argv[++i]));
        else if (strcmp(argv[i], "--plugin-only") == 0) gRun.pluginOnly = true;
        else if (strcmp(argv[i], "--traffic-twins") == 0) gRun.trafficTwins = true;
        else if (strcmp(argv[i], "--slice-rows") == 0 && i + 1 < argc) gRun.sliceRows = std::max(0, atoi(argv[++i]));
        else {
            fprintf(stderr,
                    "usage: rawtransform_bench [--quick] [--threads N] [--scaling] [--large] [--plugin-only] "
                    "[--rounds R] [--class-rounds R] [--only CASE] [--format NAME[,NAME...]] [--plugin PATH] "
                    "[--traffic-twins] [--slice-rows N]\n");
            return 2;
        }
    }
    if (gRun.quick) {
        gRun.sampleSeconds = 0.01;
        gRun.rounds = std::min(gRun.rounds, 3);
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
    bench::Filters session(loaded);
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
    RawBitmapSibling::instance().setPixelLayout(bench::runLayout());
    // The stand-in's logs of every constructor call and job are test
    // instrumentation; kept on, they would grow through the whole run and
    // add their bookkeeping to every call timed.
    RawBitmapSibling::instance().setKeepsCallLog(false);
    FilterBaseSibling::instance().setKeepsJobLog(false);
    FilterBaseSibling::instance().setThreadCount(gRun.threads);
    // The stand-in's test switch, for experiments on how slicing bounds the
    // speed-up; a real base slices as it chooses.
    FilterBaseSibling::instance().setSliceRows(gRun.sliceRows);
    printf("case,variant,threads,width,height,format,seconds,bytes\n");
    const std::vector<bench::Format> &formats = bench::pixelClassFormats();
    // 4096 decides the goals; 8192 and 4000 x 3000 (padded rows, not a
    // power of two) must hold the same ratios. A 16-bit 8192 picture and its
    // copies do not fit a 32-bit process beside everything else.
    std::vector<bench::Sizes> sizes = {{4096, 4096}, {4000, 3000}};
    if (gRun.scaling) sizes = {{4096, 4096}};
    if (gRun.quick) sizes = {{512, 512}};
    // The 8192 pictures run in a process of their own: a 32-bit process has
    // room for them and their copies only while little else was ever held.
    if (large) {
        bench::flipCases(session, {{8192, 8192}}, {bench::kRGBA8, bench::kGRAY8});
        bench::rightAngleCases(session, {{8192, 8192}}, {bench::kRGBA8, bench::kGRAY8});
        return 0;
    }
    bench::callCostCases(session);
    bench::handOffCases();
    bench::flipCases(session, sizes, formats);
    bench::rightAngleCases(session, sizes, formats);
    bench::generalAngleCases(session, sizes, formats);
    return 0;
}
