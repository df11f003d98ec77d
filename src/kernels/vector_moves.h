// The 16-byte loads and stores the fast kernels move pixels with, unaligned.
// Included by the instruction-set files only; internal linkage on purpose:
// each file keeps its own copy, compiled for its own instruction set (a
// shared inline copy could be one built for a set the processor lacks).
#ifndef RAWTRANSFORM_KERNELS_VECTOR_MOVES_H
#define RAWTRANSFORM_KERNELS_VECTOR_MOVES_H

#include <emmintrin.h>
#include <stdint.h>

namespace {

inline __m128i load16(const uint8_t *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }
inline __m128i load8(const uint8_t *p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i *>(p)); }
inline void store16(uint8_t *p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v); }
inline void store8(uint8_t *p, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i *>(p), v); }
inline void store8High(uint8_t *p, __m128i v) { store8(p, _mm_unpackhi_epi64(v, v)); }
inline void stream16(uint8_t *p, __m128i v) { _mm_stream_si128(reinterpret_cast<__m128i *>(p), v); }

}  // namespace

#endif
