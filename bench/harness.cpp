#include "bench/harness.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <chrono>


namespace bench {

using standin::Host;
using standin::RawBitmapSibling;

RunSettings gRun;

const Format kGRAY8{0, "GRAY8", 1, 1, true};
const Format kRGBA8{5, "RGBA8", 4, 1, true};
const Format kRGBA16{11, "RGBA16", 8, 2, true};

const std::vector<Format> &pixelClassFormats() {
    static const std::vector<Format> formats = {
        kGRAY8,
        {1, "GRAYALPHA8", 2, 1, false},
        {8, "GRAY16", 2, 2, false},
        {2, "RGB8", 3, 1, false},
        {4, "RGBX8", 4, 1, false},
        kRGBA8,
        {9, "GRAYALPHA16", 4, 2, false},
        {10, "RGB16", 6, 2, false},
        kRGBA16,
    };
    return formats;
}

bool wanted(const std::string &caseName) { return caseName.compare(0, gRun.only.size(), gRun.only) == 0; }

bool wantedFormat(const Format &f) {
    return gRun.formats.empty() || std::find(gRun.formats.begin(), gRun.formats.end(), f.name) != gRun.formats.end();
}

int roundsFor(const Format &f) { return f.headline ? gRun.rounds : std::min(gRun.rounds, gRun.classRounds); }

namespace {

double secondsFor(const std::function<void()> &call, int calls) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i) call();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Times the candidates round-robin: every round takes one sample of each in
// turn, so that a slow spell of the machine falls on all of them alike; each
// candidate's figure is the median of its rounds.
void timeInterleaved(std::vector<Candidate> &candidates, int rounds, double sampleSeconds) {
    for (Candidate &c : candidates) {
        if (c.before) c.before();
        c.call();  // warm caches and pages
        while (secondsFor(c.call, c.calls) < sampleSeconds && c.calls < (1 << 20)) c.calls *= 2;
    }
    for (int round = 0; round < rounds; ++round) {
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

// The rounds and sample time of the case being run: the layout matrix
// takes fewer, shorter ones.
int gMatrixRounds = 0;  // 0: the format's own rounds
double gMatrixSampleSeconds = 0;

}  // namespace

void report(const std::string &name, const std::string &variant, int threads, int32_t w, int32_t h,
            const Format &f, double seconds) {
    const long long bytes = static_cast<long long>(w) * h * f.bytesPerPixel;
    printf("%s,%s,%d,%d,%d,%s,%.9g,%lld\n", name.c_str(), variant.c_str(), threads, w, h, f.name, seconds, bytes);
    fflush(stdout);
}

void Case::add(const std::string &variant, int threads, std::function<void()> call) {
    Candidate c;
    c.variant = variant;
    c.threads = threads;
    c.call = std::move(call);
    candidates.push_back(std::move(c));
}

void Case::run() {
    const int rounds = gMatrixRounds > 0 ? gMatrixRounds : roundsFor(f);
    const double sampleSeconds = gMatrixRounds > 0 ? gMatrixSampleSeconds : gRun.sampleSeconds;
    timeInterleaved(candidates, rounds, sampleSeconds);
    for (const Candidate &c : candidates) report(name, c.variant, c.threads, w, h, f, median(c.samples));
}

Filters::Filters(standin::PluginSession &s)
    : session(s), flip(s.create("FlipEffectRaw")), rotate(s.create("RotateEffectRaw")) {}

Filters::~Filters() {
    session.host().unlock(flip);
    session.host().unlock(rotate);
}

// 16 bytes past a page with glibc, 32 with the Windows heap; a new bitmap a
// call makes is laid out like its source.
PixelLayout headlineLayout() {
    PixelLayout layout;
    layout.lineOffset = RawBitmapSibling::kHeapPlaced;
    layout.rowPadding = 0;
    layout.roundsPitchTo4 = true;
    return layout;
}

// Both builds at 32 bytes past a line, so that their ratio shows what the
// builds and the systems differ by, not where each heap puts a block.
PixelLayout comparisonLayout() {
    PixelLayout layout = headlineLayout();
    layout.lineOffset = 32;
    return layout;
}

PixelLayout runLayout() { return gRun.pluginOnly ? comparisonLayout() : headlineLayout(); }

namespace {

// The layouts each 4096 case is timed on besides: the first row 0, 8, 16,
// 32 or 48 bytes past a cache line, rows padded by 0, 4 or 12 bytes (and to
// a multiple of 4). Line + 0 with no padding is the labelled variant
// "64-aligned, tight rows". The classes beyond the headline ones take the
// offsets 8 and 32 and the paddings 4 and 12 only, so that the run has time
// for every class: their headline figure is 16 past a line with rows of
// 4096 pixels unpadded (their pitch is a multiple of 4 already).
std::vector<PixelLayout> layoutMatrix(const Format &f) {
    std::vector<PixelLayout> layouts;
    std::vector<int32_t> offsets = f.headline ? std::vector<int32_t>{0, 8, 16, 32, 48} : std::vector<int32_t>{8, 32};
    std::vector<int32_t> paddings = f.headline ? std::vector<int32_t>{0, 4, 12} : std::vector<int32_t>{4, 12};
    if (gRun.quick) {
        offsets = {0, 16};
        paddings = {0, 12};
    }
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

Picture pictureOf(HostObject bitmap) {
    return Picture(bitmap, [](void *b) { Host::instance().unlock(static_cast<HostObject>(b)); });
}

}  // namespace

Picture newPicture(int32_t w, int32_t h, const Format &f) {
    HostObject bitmap = RawBitmapSibling::instance().create(w, h, f.value);
    if (RawBitmapSibling::instance().record(bitmap)->pixels == nullptr && w > 0 && h > 0) {
        Host::instance().unlock(bitmap);
        return nullptr;
    }
    RawBitmapSibling::instance().fillPattern(bitmap, 7);
    return pictureOf(bitmap);
}

const RawBitmapRecord *recordOf(HostObject bitmap) { return RawBitmapSibling::instance().record(bitmap); }

const RawBitmapRecord *recordOf(const Picture &picture) { return recordOf(static_cast<HostObject>(picture.get())); }

Picture copyOfPicture(const Picture &like) {
    const RawBitmapRecord *from = recordOf(like);
    HostObject bitmap = RawBitmapSibling::instance().create(from->width, from->height, from->format);
    const RawBitmapRecord *to = recordOf(bitmap);
    if (to->pixels == nullptr) {
        Host::instance().unlock(bitmap);
        return nullptr;
    }
    const size_t rowBytes = static_cast<size_t>(from->width) * from->bytesPerPixel;
    for (int32_t y = 0; y < from->height; ++y) {
        memcpy(to->pixels + static_cast<size_t>(y) * to->rowBytes, from->pixels + static_cast<size_t>(y) * from->rowBytes,
               rowBytes);
    }
    return pictureOf(bitmap);
}

size_t storageBytes(const Picture &picture) {
    const RawBitmapRecord *r = recordOf(picture);
    return static_cast<size_t>(r->rowBytes) * static_cast<size_t>(r->height);
}

namespace {

// Where the headline picture's first pixel lies past a page, for the report.
void reportPageOffset(const Case &c, const Picture &source) {
    const uintptr_t address = reinterpret_cast<uintptr_t>(recordOf(source)->pixels);
    report(c.name, "page-offset", gRun.threads, c.w, c.h, c.f, static_cast<double>(address % 4096));
}

// The call on every layout of the matrix, each beside the headline case's
// memcpy, one layout at a time (a 32-bit process has no room for all of
// them at once), in three rounds: the worst of fifteen layouts is what the
// report takes, and a run has time for fifteen short rounds per case.
void timeLayoutMatrix(const Case &headline, const Picture &source, const CallOn &callOn) {
    if (gRun.pluginOnly || gRun.scaling || (headline.w != 4096 && !gRun.quick)) return;
    std::function<void()> memcpyOfHeadline;
    for (const Candidate &k : headline.candidates) {
        if (k.variant == "memcpy") memcpyOfHeadline = k.call;
    }
    gMatrixRounds = std::min(roundsFor(headline.f), 3);
    gMatrixSampleSeconds = std::min(gRun.sampleSeconds, 0.02);
    for (const PixelLayout &layout : layoutMatrix(headline.f)) {
        RawBitmapSibling::instance().setPixelLayout(layout);
        const Picture copy = copyOfPicture(source);
        if (!copy) continue;
        Case c{headline.name, headline.w, headline.h, headline.f, {}};
        c.add("plugin@" + layoutName(layout), gRun.threads, callOn(copy));
        c.add("memcpy@" + layoutName(layout), gRun.threads, memcpyOfHeadline);
        c.run();
    }
    gMatrixRounds = 0;
    RawBitmapSibling::instance().setPixelLayout(runLayout());
}

}  // namespace

void runCase(Case &c, const Picture &source, const CallOn &callOn) {
    reportPageOffset(c, source);
    c.run();
    timeLayoutMatrix(c, source, callOn);
}

}  // namespace bench
