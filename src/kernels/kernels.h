// The row kernels: pure functions on pixel rows, taking addresses, pitches
// and counts, never a job record, so that one kernel serves every effect.
// Each family has a plain version (the oracle, with the arithmetic the
// effects prescribe) and faster variants, one file per instruction set,
// all written to produce the same bytes.
//
// Kernels are called on the base's threads, any number at once on disjoint
// destination rows. They allocate nothing, take no lock, call nothing.
// Memory: a kernel reads only the source rows and writes only the destination
// pixels it is given (never the bytes after a row's last pixel), and forms no
// address outside those rows (one past the last byte at most), even one it
// does not use, with one exception: a row mirrored in place names, in
// prefetch hints only, lines up to 4 KiB past its end (the next row's, as
// the callers walk rows downwards); a prefetch reads nothing the program
// sees and never faults.
//
// Streaming stores: a kernel given StoreMode::Streaming may write with
// non-temporal stores and does not fence them. The adapter that calls it
// fences (sfence) before it publishes the rows: it tells the worker frame
// (row_worker_frame.h) that it streams, and the frame fences before every
// rowsDone increment and before `finished`.
#ifndef RAWTRANSFORM_KERNELS_KERNELS_H
#define RAWTRANSFORM_KERNELS_KERNELS_H

#include <stdint.h>

#include "base/callconv.h"

// The bytes of one cache line, the unit of a streaming store.
constexpr int32_t kCacheLineBytes = 64;

enum class StoreMode : int32_t {
    Cached,     // the destination stays in the cache for whoever reads it next
    Streaming,  // a large new destination: may bypass the cache
};

// A source bitmap as a sampler or a quarter turn reads it.
struct SourcePlane {
    const uint8_t *pixels;  // row 0; nil only when width or height is 0
    int32_t rowBytes;
    int32_t width;
    int32_t height;
    int32_t pixelBytes;
};

// Destination rows firstRow .. firstRow + rows - 1, each `width` pixels.
struct DestinationRows {
    uint8_t *pixels;        // row 0 of the destination bitmap
    int32_t rowBytes;
    int32_t width;
    int32_t firstRow;
    int32_t rows;
    int32_t pixelBytes;
    StoreMode store;
};

// Where a destination pixel's source point lies: destination pixel (j, i)
// stands for plane point (j + minX, i + minY); see the samplers.
struct SamplingPlane {
    double minX;
    double minY;
    float cosA;
    float sinA;
};

// --- moves: any pixel size, 8- and 16-bit samples alike ---

// Row pair mirror, pixels of `pixelBytes` bytes: for j in 0 .. width-1,
// dstA pixel j := srcB pixel width-1-j and dstB pixel width-1-j := srcA
// pixel j. Correct in place (dstA == srcA, dstB == srcB), and with A and B
// the same row (a one-row mirror, in place or into another row).
typedef void(RT_CDECL *MirrorRowsFn)(const uint8_t *srcA, const uint8_t *srcB, uint8_t *dstA, uint8_t *dstB,
                                      int32_t width, int32_t pixelBytes, StoreMode store);

// Row pair exchange of `bytes` bytes: dstA := srcB and dstB := srcA,
// correct in place and with A and B the same row.
typedef void(RT_CDECL *ExchangeRowsFn)(const uint8_t *srcA, const uint8_t *srcB, uint8_t *dstA, uint8_t *dstB,
                                        int32_t bytes, StoreMode store);

// Quarter turn: fills destination rows `dst` of a destination
// src.height wide and src.width high. Clockwise, destination pixel (j, i)
// is source pixel (i, src.height - 1 - j); counter-clockwise it is
// (src.width - 1 - i, j).
typedef void(RT_CDECL *QuarterTurnFn)(const SourcePlane &src, const DestinationRows &dst, bool clockwise);

// --- samplers: general angles, 1 to 4 samples of one or two bytes ---

// The most samples a sampled pixel may have: the background and the
// neighbour buffers hold four.
constexpr int32_t kMaxSamplesPerPixel = 4;

// Fills destination rows `dst` (pixelBytes of the source): every pixel
// gets its first `samples` samples from the nearest source pixel
// (truncated source point) or from `background`, or blends four
// neighbours with the fixed-point colour weights. `background` holds
// `samples` samples of the kernel's size.
typedef void(RT_CDECL *SampleRowsFn)(const SourcePlane &src, const DestinationRows &dst,
                                      const SamplingPlane &plane, const void *background, int32_t samples);

#endif
