// Quarter turns with SSE2 register transposes: 1-, 2-, 4- and 8-byte pixels
// a line block at a time (quarter_turn_line_blocks.h), the other sizes in
// tiles (quarter_turn_frame.h).
#include <emmintrin.h>
#include <stddef.h>
#include <string.h>

#include "kernels/kernel_table.h"
#include "kernels/quarter_turn.h"
#include "kernels/quarter_turn_blocks.h"
#include "kernels/quarter_turn_frame.h"
#include "kernels/quarter_turn_line_blocks.h"

namespace {

// The unaligned load matters because a block can start at any pixel of a source row, and all 16
// bytes must be readable.
__m128i load16(const uint8_t *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }
// Reads exactly 8 bytes and zeroes the upper half, so a block of 8-byte lines never touches bytes
// beyond its own pixels.
__m128i load8(const uint8_t *p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i *>(p)); }
void store16(uint8_t *p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v); }
// Writes the low 8 bytes only. A 16-byte store would spill past the block into whatever follows
// its output line.
void store8(uint8_t *p, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i *>(p), v); }
// Through a double on the stack: `p` need not be aligned as a double is
// (the compiler still stores the high half straight to p).
void store8High(uint8_t *p, __m128i v) {
    double high;
    // The cast changes only the type, so the bytes pass through the double unaltered and no
    // arithmetic touches them.
    _mm_storeh_pd(&high, _mm_castsi128_pd(v));
    memcpy(p, &high, sizeof high);
}

// 8 x 8 bytes: three rounds of interleaving. Line blocks of 64 rows in
// passes of 16 source rows (a chunk's 64 at once lost 0.9x on rows padded by
// 4 or 12), bands of 256 rows. Measured against the tiles: at 8192 x 8192
// 1.4-2.8x, at 4096 x 4096 (which runs partly from the last-level cache)
// 1.2-1.3x on rows padded by 4 or 12, 0.8x on rows of whole lines.
struct Bytes1 {
    static const int32_t kBytes = 1;
    static const int32_t kLines = 8;
    static const int32_t kPixels = 8;
    static const int32_t kBandRows = 256;
    static const int32_t kPrefetchBytes = 256;
    static const int32_t kPassBytes = 16;
    // Both steps are signed. The transpose alone only flips over the diagonal; walking the input
    // lines or the output lines backwards adds the mirroring that makes it a quarter turn.
    static void transpose(const uint8_t *in, ptrdiff_t step, uint8_t *out, ptrdiff_t outStep) {
        // With input lines a to h, s0 becomes a0 b0 a1 b1 up to a7 b7. The lines must be paired in
        // order, since this fixes the pixel order within each output line.
        const __m128i s0 = _mm_unpacklo_epi8(load8(in), load8(in + step));
        const __m128i s1 = _mm_unpacklo_epi8(load8(in + 2 * step), load8(in + 3 * step));
        const __m128i s2 = _mm_unpacklo_epi8(load8(in + 4 * step), load8(in + 5 * step));
        const __m128i s3 = _mm_unpacklo_epi8(load8(in + 6 * step), load8(in + 7 * step));
        // Joins pairs into fours: u0 starts a0 b0 c0 d0 a1 b1 c1 d1 and covers pixels 0 to 3,
        // while u1 covers pixels 4 to 7.
        const __m128i u0 = _mm_unpacklo_epi16(s0, s1);
        const __m128i u1 = _mm_unpackhi_epi16(s0, s1);
        const __m128i u2 = _mm_unpacklo_epi16(s2, s3);
        const __m128i u3 = _mm_unpackhi_epi16(s2, s3);
        // Each register now holds two finished output lines: v0 is a0 to h0 followed by a1 to h1.
        // v2 comes from u1 and u3 and so starts at pixel 4.
        const __m128i v0 = _mm_unpacklo_epi32(u0, u2);
        const __m128i v1 = _mm_unpackhi_epi32(u0, u2);
        const __m128i v2 = _mm_unpacklo_epi32(u1, u3);
        const __m128i v3 = _mm_unpackhi_epi32(u1, u3);
        store8(out, v0);
        store8High(out + outStep, v0);
        store8(out + 2 * outStep, v1);
        store8High(out + 3 * outStep, v1);
        store8(out + 4 * outStep, v2);
        store8High(out + 5 * outStep, v2);
        store8(out + 6 * outStep, v3);
        store8High(out + 7 * outStep, v3);
    }
};

// 4 x 4 pixels of 2 bytes from 8-byte loads. Line blocks of 32 rows,
// bands of 256 rows: measured at 4096 x 4096 against the tiles, 1.3-2x on
// rows padded by 4 or 12, 0.9-0.95x on rows of whole lines; passes of 16 or
// 32 source rows were slower.
struct Bytes2 {
    static const int32_t kBytes = 2;
    static const int32_t kLines = 4;
    static const int32_t kPixels = 4;
    static const int32_t kBandRows = 256;
    static const int32_t kPrefetchBytes = 256;
    static const int32_t kPassBytes = 64;
    static void transpose(const uint8_t *in, ptrdiff_t step, uint8_t *out, ptrdiff_t outStep) {
        // Two rounds suffice for four lines: t0 is a0 b0 a1 b1 a2 b2 a3 b3, and t1 holds the same
        // for c and d.
        const __m128i t0 = _mm_unpacklo_epi16(load8(in), load8(in + step));
        const __m128i t1 = _mm_unpacklo_epi16(load8(in + 2 * step), load8(in + 3 * step));
        const __m128i lo = _mm_unpacklo_epi32(t0, t1);
        const __m128i hi = _mm_unpackhi_epi32(t0, t1);
        store8(out, lo);
        store8High(out + outStep, lo);
        store8(out + 2 * outStep, hi);
        store8High(out + 3 * outStep, hi);
    }
};

// 4 x 4 pixels of 4 bytes (quarter_turn_blocks.h). Line blocks of 16
// rows, bands of 256 rows; each step asks for its source rows' lines 256
// bytes on. Measured at 4096 x 4096 against the tiles (16-row strips
// clockwise on other pitches): 1.7x on rows of whole lines, 1.5-2.5x on
// rows padded by 4 or 12; bands of 128 rows alike, prefetching 128 or 512
// bytes on a little slower.
struct Bytes4 : Pixels4By4 {
    static const int32_t kBandRows = 256;
    static const int32_t kPrefetchBytes = 256;
    static const int32_t kPassBytes = 64;
};

// 2 x 2 pixels of 8 bytes. Line blocks of 8 rows, bands of 128 rows (a
// 4096-pixel row group's whole height; in row groups of 256 rows, bands of
// 256 measured 0.9x). Measured at 4096 x 4096 against the tiles: 1.2x on
// rows of whole lines, 1.5-2x on rows padded by 4 or 12.
struct Bytes8 {
    static const int32_t kBytes = 8;
    static const int32_t kLines = 2;
    static const int32_t kPixels = 2;
    static const int32_t kBandRows = 128;
    static const int32_t kPrefetchBytes = 256;
    static const int32_t kPassBytes = 64;
    static void transpose(const uint8_t *in, ptrdiff_t step, uint8_t *out, ptrdiff_t outStep) {
        const __m128i r0 = load16(in), r1 = load16(in + step);
        // One round is enough: the low halves form a0 b0 and the high halves a1 b1.
        store16(out, _mm_unpacklo_epi64(r0, r1));
        store16(out + outStep, _mm_unpackhi_epi64(r0, r1));
    }
};

// 4 x 4 pixels of 3 or 6 bytes, one pixel at a time: no shuffle of SSE2
// moves such pixels whole, but the tiles still read and write memory in
// whole lines.
template <int32_t Bytes>
struct PixelCopies {
    static const int32_t kBytes = Bytes;
    static const int32_t kLines = 4;
    static const int32_t kPixels = 4;
    static const int32_t kStripRows = 24 / Bytes;
    static const int32_t kSuperCols = 128;
    static const bool kBuffered = false;
    static const int32_t kTileBytes = 64 * Bytes;
    static void transpose(const uint8_t *in, ptrdiff_t step, uint8_t *out, ptrdiff_t outStep) {
        for (int32_t m = 0; m < kPixels; ++m) {
            for (int32_t k = 0; k < kLines; ++k) {
                // Copies exactly one pixel. For Bytes = 3, m = 1 and k = 2, the bytes at in + 2 *
                // step + 3 go to out + outStep + 6.
                memcpy(out + m * outStep + k * Bytes, in + k * step + m * Bytes, Bytes);
            }
        }
    }
};

// The pixel size is compiled into the block's strides, so src must hold 3-byte pixels for these
// tiles to fit.
void RT_CDECL quarterTurnTiles3_Sse2(const SourcePlane &src, const DestinationRows &dst, bool clockwise) {
    turnInTiles<PixelCopies<3>>(src, dst, clockwise);
}

void RT_CDECL quarterTurnTiles6_Sse2(const SourcePlane &src, const DestinationRows &dst, bool clockwise) {
    turnInTiles<PixelCopies<6>>(src, dst, clockwise);
}

void RT_CDECL quarterTurnTiles1_Sse2(const SourcePlane &src, const DestinationRows &dst, bool clockwise) {
    turnInLineBlocks<Bytes1>(src, dst, clockwise);
}

void RT_CDECL quarterTurnTiles2_Sse2(const SourcePlane &src, const DestinationRows &dst, bool clockwise) {
    turnInLineBlocks<Bytes2>(src, dst, clockwise);
}

void RT_CDECL quarterTurnTiles4_Sse2(const SourcePlane &src, const DestinationRows &dst, bool clockwise) {
    turnInLineBlocks<Bytes4>(src, dst, clockwise);
}

void RT_CDECL quarterTurnTiles8_Sse2(const SourcePlane &src, const DestinationRows &dst, bool clockwise) {
    turnInLineBlocks<Bytes8>(src, dst, clockwise);
}

// This file's rows of the one list of variants (kernel_variants.h).
const KernelVariant kRows[] = {
    // Other pixel sizes (no real format has them) keep the plain turn.
    {KernelFamily::QuarterTurn, 1, kInstructionSetSse2, &quarterTurnTiles1_Sse2, "quarterTurnTiles1_Sse2"},
    {KernelFamily::QuarterTurn, 2, kInstructionSetSse2, &quarterTurnTiles2_Sse2, "quarterTurnTiles2_Sse2"},
    {KernelFamily::QuarterTurn, 3, kInstructionSetSse2, &quarterTurnTiles3_Sse2, "quarterTurnTiles3_Sse2"},
    {KernelFamily::QuarterTurn, 4, kInstructionSetSse2, &quarterTurnTiles4_Sse2, "quarterTurnTiles4_Sse2"},
    {KernelFamily::QuarterTurn, 6, kInstructionSetSse2, &quarterTurnTiles6_Sse2, "quarterTurnTiles6_Sse2"},
    {KernelFamily::QuarterTurn, 8, kInstructionSetSse2, &quarterTurnTiles8_Sse2, "quarterTurnTiles8_Sse2"},
};

}  // namespace

extern const KernelVariantList kQuarterTurnVariants_Sse2 = {kRows, sizeof kRows / sizeof kRows[0]};
