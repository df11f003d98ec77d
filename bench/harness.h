// The benchmark's shared harness: the run's settings, the pixel classes it
// times, candidates timed round-robin, the stand-in's bitmaps at users'
// layouts, and the layout matrix every 4096 case runs on besides. The
// families' cases (flip_cases.cpp, rotate_cases.cpp, call_cases.cpp) build
// on it.
#ifndef RAWTRANSFORM_BENCH_HARNESS_H
#define RAWTRANSFORM_BENCH_HARNESS_H

#include <stdint.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/plugin_session.h"
#include "host/raw_bitmap_sibling.h"

namespace bench {

// What a run times and how, set once by main() from the command line
// before any case runs; read by every case on the main thread.
struct RunSettings {
    double sampleSeconds = 0.04;  // the least time one sample takes
    int rounds = 7;               // rounds of the headline classes' cases
    int classRounds = 3;          // rounds of every other class's cases (--class-rounds)
    std::string only;             // run only the cases whose name starts with this
    std::vector<std::string> formats;  // and only these formats (--format A,B), if any
    int threads = 1;              // the base's pool for the plug-in's calls and the pooled memcpy
    bool scaling = false;         // a run for another thread count: the plug-in and memcpy alone
    // The plug-in's calls and a copy loop only, at the DLL's comparison
    // layout: what the DLL's run and the .so's run beside it measure.
    bool pluginOnly = false;
    bool quick = false;
    bool trafficTwins = false;    // a run for N threads adds the traffic twins
    int32_t sliceRows = 0;        // an experiment: every job in slices of this many rows (0: the base's own)
};
extern RunSettings gRun;

// A format, one per pixel class: the stand-in's value and name, its pixel
// size and sample size. The headline classes (RGBA8, RGBA16, GRAY8) take
// the run's full rounds and every size; the others the 4096 pictures and
// fewer rounds, so that a run sees every class in about the same time.
struct Format {
    int32_t value;
    const char *name;
    int32_t bytesPerPixel;
    int32_t sampleBytes;
    bool headline;
};
extern const Format kGRAY8, kRGBA8, kRGBA16;
// One format of each pixel class, smallest pixels first.
const std::vector<Format> &pixelClassFormats();

bool wanted(const std::string &caseName);
bool wantedFormat(const Format &f);
int roundsFor(const Format &f);

struct Sizes {
    int32_t w, h;
};

// One thing to time, and what it is reported as.
struct Candidate {
    std::string variant;
    int threads;
    std::function<void()> call;
    std::function<void()> before;  // run before each sample (the pool's size), if set
    std::vector<double> samples;   // seconds per call, one per round
    int calls = 1;                 // calls per sample, found by calibration
};

// One CSV line: case,variant,threads,width,height,format,seconds,bytes.
void report(const std::string &name, const std::string &variant, int threads, int32_t w, int32_t h,
            const Format &f, double seconds);

// What one case measures: a picture of a size and format, and the
// candidates timed on it in turn.
struct Case {
    std::string name;
    int32_t w, h;
    Format f;
    std::vector<Candidate> candidates;
    void add(const std::string &variant, int threads, std::function<void()> call);
    void run();
};

// The plug-in loaded into the stand-in, with one instance of each class.
struct Filters {
    standin::PluginSession &session;
    HostObject flip = nullptr;
    HostObject rotate = nullptr;
    explicit Filters(standin::PluginSession &s);
    ~Filters();
};

// A source picture, released when the last candidate that uses it goes.
typedef std::shared_ptr<void> Picture;

typedef standin::RawBitmapSibling::PixelLayout PixelLayout;

// What users get: a block where the heap puts it, rows padded only to a
// multiple of 4.
PixelLayout headlineLayout();
// The DLL's run and the .so's beside it: the Windows heap's placement.
PixelLayout comparisonLayout();
// The layout a run's bitmaps take outside the matrix.
PixelLayout runLayout();

Picture newPicture(int32_t w, int32_t h, const Format &f);
const RawBitmapRecord *recordOf(const Picture &picture);
const RawBitmapRecord *recordOf(HostObject bitmap);
// A picture of the same pixels as `like`, at the layout the sibling has now.
Picture copyOfPicture(const Picture &like);
// The bytes of a picture as the bitmap holds them, padding included.
size_t storageBytes(const Picture &picture);

// Makes the call on a picture: the same call on each layout of the matrix.
typedef std::function<std::function<void()>(const Picture &)> CallOn;

// The headline case (with the picture's page offset), then its layouts.
void runCase(Case &c, const Picture &source, const CallOn &callOn);

}  // namespace bench

#endif
