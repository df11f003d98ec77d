// Fast row mirrors (MirrorRowsFn) and row exchanges (ExchangeRowsFn), see
// kernels.h; each produces exactly the bytes of the plain kernels
// (mirror_rows_plain.cpp). A mirror given another pixel size than its own
// goes pixel by pixel, so it is never wrong, only slower.
//
// The SSSE3 and AVX2 kernels need a processor with those; the caller checks.
#ifndef RAWTRANSFORM_KERNELS_MIRROR_ROWS_H
#define RAWTRANSFORM_KERNELS_MIRROR_ROWS_H

#include "kernels/kernel_variants.h"

// Each instruction-set file of the family lists its mirrors, half-turn
// mirrors and exchanges (kernel_variants.h).
extern const KernelVariantList kMirrorVariants_Sse2;
extern const KernelVariantList kMirrorVariants_Ssse3;
extern const KernelVariantList kMirrorVariants_Avx2;

#endif
