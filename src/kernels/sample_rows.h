// Tiled general-angle samplers: the SampleRowsFn kernels that visit the
// destination in square tiles, so that the source area under a tile stays in
// the cache while its rows are produced (along one destination row the
// source point crosses a new source row every pixel or two; untiled, every
// destination row streams a fresh diagonal band of source rows through the
// cache).
//
// Each writes exactly the bytes the plain samplers write: the source point
// of every pixel is formed afresh with the same double operations, the cell
// and weights with the same truncations, the blend with the same shifts.
// The tests compare every byte with a plain per-pixel reference.
//
// Stores: these kernels write through the cache whatever dst.store says,
// and so need no fence. Each tile row fetches the destination lines of the
// row a few on (sample_rows_frame.h): without that, a destination written
// tile by tile waited for memory at the first store into every line. Streaming a tile row's whole lines (through a staging
// row, the partial lines at its ends stored as usual) was measured at 4096 x
// 4096: 10-15% faster for RGBA 16-bit at 30 degrees, 25-30% slower at 45
// degrees and slower for RGBA 8-bit and grey at both.
//
// Layouts: the stores are unaligned vector stores and the loads single
// pixels or cells, so where the pixels start and how the destination rows
// are padded cost nothing measurable (kernel_bench --samplers: within 3% of
// 64-aligned tight rows at 16 and 32 bytes past a page and with destination
// rows padded by 12 bytes). The source pitch decides whether the
// processor's prefetchers follow the rotated walk: they do where it is a
// whole number of 4 KiB pages (4096-pixel rows of 1, 4 or 8 bytes, tight or
// padded by a page) and not otherwise (any other padding, and rows of 4000
// pixels tight), where a source of more than a second-level cache then
// waited for memory at every tile row's first reach into a source line
// (nearest RGBA 8-bit at 45 degrees 1.6-1.9x slower). There, and for
// pixels of 4 bytes and more at any pitch, the tile rows fetch the source
// lines a few rows ahead themselves (sample_rows_frame.h).
#ifndef RAWTRANSFORM_KERNELS_SAMPLE_ROWS_H
#define RAWTRANSFORM_KERNELS_SAMPLE_ROWS_H

#include "kernels/kernel_variants.h"

// Each instruction-set file of the family lists its nearest and blend
// samplers (kernel_variants.h).
extern const KernelVariantList kSamplerVariants_Sse2;
extern const KernelVariantList kSamplerVariants_Avx2;

#endif
