// Tiled quarter turns: QuarterTurnFn kernels (kernels.h) for pixels of 1, 2,
// 3, 4, 6 and 8 bytes, producing exactly the bytes of the plain quarter turn,
// and the install functions that put them into the kernel table.
//
// Each kernel fills the destination in tiles of a few rows by several 64-byte
// lines, transposed in registers into a small tile on the stack and written
// out a whole line at a time (streaming when the destination asks for it)
// wherever the rows start and however long they are, visited in super-tiles so
// that the source and destination pages in use stay in the TLB. A kernel given
// another pixel size than its own falls back to a per-pixel loop, so it is
// never wrong, only slower.
//
// Measured on the development machine (kernel_bench): the SSE2 and AVX2
// kernels are alike on aligned rows; AVX2 is ahead for 4- and 8-byte pixels on
// padded rows. For grey, AVX2 transposes 16 source lines of 32 bytes at once,
// each line read by one load and no copy through a buffer: 1.6-1.9x the SSE2
// kernel at 4096 x 4096, about 1.3x in the cache. 3- and 6-byte pixels are
// widened into lanes by SSSE3 byte shuffles (the SSE2 kernels move them one
// pixel at a time, about a third as fast); AVX2 adds 6-byte pixels (ahead on
// padded rows) and 2-byte pixels (ahead counter-clockwise on padded rows).
// The 3-byte turn's time goes mostly to reading the source down its columns
// (its loads alone took about four fifths of it), so AVX2 gained nothing
// there; blocks of 4 source rows, whose lines the L1 cache keeps, did.
//
// The SSSE3 and AVX2 kernels need a processor with that set; the caller
// checks.
#ifndef RAWTRANSFORM_KERNELS_QUARTER_TURN_H
#define RAWTRANSFORM_KERNELS_QUARTER_TURN_H

#include "kernels/kernel_variants.h"

// Each instruction-set file of the family lists its turns (kernel_variants.h).
extern const KernelVariantList kQuarterTurnVariants_Sse2;
extern const KernelVariantList kQuarterTurnVariants_Ssse3;
extern const KernelVariantList kQuarterTurnVariants_Avx2;

#endif
