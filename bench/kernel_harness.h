// The kernel benchmark's shared harness: the pictures (one of each pixel
// size the moves and quarter turns know, the samplers' own in
// sampler_bench.cpp), the heap layouts they are placed at, touched blocks,
// the clock and medians. Each family's benchmark (quarter_turn_bench.cpp,
// move_bench.cpp, sampler_bench.cpp) times its kernels of the one list of
// variants beside memcpy of the same bytes, candidates round-robin.
#ifndef RAWTRANSFORM_BENCH_KERNEL_HARNESS_H
#define RAWTRANSFORM_BENCH_KERNEL_HARNESS_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "kernels/kernels.h"

namespace kbench {

// A picture of the moves and quarter turns: only its pixel size matters to
// them, so the classes that share one (GRAYALPHA8 and GRAY16; RGBX8, RGBA8
// and GRAYALPHA16) share a picture.
struct Shape {
    std::string name;
    int32_t width, height, pixelBytes;  // of the source
    int32_t padding;                    // bytes after each row, source and destination
};

// One picture of every pixel size at 4096 x 4096, then the larger and odd
// sizes of the headline classes.
const std::vector<Shape> &movePictures();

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
bool parseLayout(const char *text, Layout *layout);
std::vector<Layout> layoutsOf(const std::vector<const char *> &texts);

double seconds();
// A page-aligned block of `bytes`, every byte written (exits where there
// is no room: the benchmark has nothing to time then).
uint8_t *touchedBlock(size_t bytes, uint8_t fill);
double median(std::vector<double> v);
// True where no filter is given or `name` contains one of them.
bool matches(const std::string &name, const std::vector<std::string> &filters);

// The families' benchmarks.
void runQuarterTurns(const Shape &c, int repeat, StoreMode store, const std::vector<Layout> &layouts,
                     int32_t groupRows);

struct MoveOptions {
    int threads = 1;
    // Repeated calls on the same picture: what the cache keeps of it between
    // calls stays there, as when a program flips one picture again and
    // again; otherwise every candidate starts with none of it in the cache.
    bool warm = false;
};
void runMoves(const Shape &c, int repeat, const std::vector<Layout> &layouts, const MoveOptions &options);

struct SamplerShape {
    std::string name;
    int32_t width, height, samples, sampleBytes, pixelBytes;
};
// One picture of every pixel class at 4096 x 4096, then the larger, odd
// and small sizes of the headline classes.
const std::vector<SamplerShape> &samplerPictures();

struct SamplerOptions {
    double angle = 30;
    std::vector<std::string> kernelFilters;
    std::vector<std::string> layoutFilters;  // names of the fixed layouts to time beside aligned tight rows
    std::vector<int32_t> sourcePaddings;     // source rows padded so, first pixel on a page, destination tight
};
void runSamplers(const SamplerShape &c, const SamplerOptions &options, int repeat);

}  // namespace kbench

#endif
