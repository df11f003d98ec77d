// Quarter turns with AVX2 register transposes: 1-, 2-, 4- and 8-byte pixels
// a line block at a time (quarter_turn_line_blocks.h), the other sizes in
// tiles (quarter_turn_frame.h). Each 256-bit register holds two source
// lines, one per 128-bit lane, so the in-lane interleaves of SSE2 transpose
// two blocks at once and an output line comes out whole.
#include <immintrin.h>
#include <stddef.h>

#include "kernels/kernel_table.h"
#include "kernels/quarter_turn.h"
#include "kernels/quarter_turn_blocks.h"
#include "kernels/quarter_turn_frame.h"
#include "kernels/quarter_turn_line_blocks.h"

namespace {

__m128i load16(const uint8_t *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }

// `low` in the low lane, `high` in the high lane.
__m256i lanes(__m128i low, __m128i high) { return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1); }

void store32(uint8_t *p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i *>(p), v); }
void store16(uint8_t *p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v); }
__m256i load32(const uint8_t *p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p)); }

// 16 lines of 32 bytes, as two 16 x 16 transposes side by side (one per
// lane): lines 0-7 and 8-15 each go through three rounds of interleaving,
// which leaves every output line's first and second 8 bytes in two
// registers, and a last interleave of quadwords joins them. Each read of a
// source row (32 bytes) is one load, and every store is a whole 16-byte
// output line. Line blocks in passes of 16 source rows, as in the SSE2
// kernel: measured against the tiles, 1.2-1.6x at 8192 x 8192, alike at
// 4096 x 4096.
struct Bytes1 {
    static const int32_t kBytes = 1;
    static const int32_t kLines = 16;
    static const int32_t kPixels = 32;
    static const int32_t kBandRows = 256;
    static const int32_t kPrefetchBytes = 256;
    static const int32_t kPassBytes = 16;

    // Lines 0-7 at `in`: register k ends up holding output lines 2k and
    // 2k + 1 (8 bytes each) in the low lane, 16 + 2k and 17 + 2k in the high.
    static void eightLines(const uint8_t *in, ptrdiff_t step, __m256i *out) {
        const __m256i b0 = _mm256_unpacklo_epi8(load32(in), load32(in + step));
        const __m256i b1 = _mm256_unpackhi_epi8(load32(in), load32(in + step));
        const __m256i b2 = _mm256_unpacklo_epi8(load32(in + 2 * step), load32(in + 3 * step));
        const __m256i b3 = _mm256_unpackhi_epi8(load32(in + 2 * step), load32(in + 3 * step));
        const __m256i c0 = _mm256_unpacklo_epi16(b0, b2), c1 = _mm256_unpackhi_epi16(b0, b2);
        const __m256i c2 = _mm256_unpacklo_epi16(b1, b3), c3 = _mm256_unpackhi_epi16(b1, b3);
        const __m256i b4 = _mm256_unpacklo_epi8(load32(in + 4 * step), load32(in + 5 * step));
        const __m256i b5 = _mm256_unpackhi_epi8(load32(in + 4 * step), load32(in + 5 * step));
        const __m256i b6 = _mm256_unpacklo_epi8(load32(in + 6 * step), load32(in + 7 * step));
        const __m256i b7 = _mm256_unpackhi_epi8(load32(in + 6 * step), load32(in + 7 * step));
        const __m256i c4 = _mm256_unpacklo_epi16(b4, b6), c5 = _mm256_unpackhi_epi16(b4, b6);
        const __m256i c6 = _mm256_unpacklo_epi16(b5, b7), c7 = _mm256_unpackhi_epi16(b5, b7);
        out[0] = _mm256_unpacklo_epi32(c0, c4);
        out[1] = _mm256_unpackhi_epi32(c0, c4);
        out[2] = _mm256_unpacklo_epi32(c1, c5);
        out[3] = _mm256_unpackhi_epi32(c1, c5);
        out[4] = _mm256_unpacklo_epi32(c2, c6);
        out[5] = _mm256_unpackhi_epi32(c2, c6);
        out[6] = _mm256_unpacklo_epi32(c3, c7);
        out[7] = _mm256_unpackhi_epi32(c3, c7);
    }

    static void transpose(const uint8_t *in, ptrdiff_t step, uint8_t *out, ptrdiff_t outStep) {
        __m256i first[8], second[8];
        eightLines(in, step, first);
        eightLines(in + 8 * step, step, second);
        for (int32_t k = 0; k < 8; ++k) {
            const __m256i even = _mm256_unpacklo_epi64(first[k], second[k]);
            const __m256i odd = _mm256_unpackhi_epi64(first[k], second[k]);
            store16(out + 2 * k * outStep, _mm256_castsi256_si128(even));
            store16(out + (2 * k + 1) * outStep, _mm256_castsi256_si128(odd));
            store16(out + (16 + 2 * k) * outStep, _mm256_extracti128_si256(even, 1));
            store16(out + (17 + 2 * k) * outStep, _mm256_extracti128_si256(odd, 1));
        }
    }
};

// 8 lines of 8 pixels of 4 bytes, as two 8 x 4 halves: lines k and k + 4
// share a register, and a 4 x 4 transpose in each lane gives whole output
// lines. Line blocks as in the SSE2 kernel (quarter_turn_sse2.cpp): measured
// at 4096 x 4096 against the tiles, 1.1-1.3x on rows of whole lines,
// 1.4-1.9x on rows padded by 4 or 12.
struct Bytes4 {
    static const int32_t kBytes = 4;
    static const int32_t kLines = 8;
    static const int32_t kPixels = 8;
    static const int32_t kBandRows = 256;
    static const int32_t kPrefetchBytes = 256;
    static const int32_t kPassBytes = 64;
    static void transpose(const uint8_t *in, ptrdiff_t step, uint8_t *out, ptrdiff_t outStep) {
        for (int half = 0; half < 2; ++half) {
            const uint8_t *p = in + 16 * half;
            const __m256i a0 = lanes(load16(p), load16(p + 4 * step));
            const __m256i a1 = lanes(load16(p + step), load16(p + 5 * step));
            const __m256i a2 = lanes(load16(p + 2 * step), load16(p + 6 * step));
            const __m256i a3 = lanes(load16(p + 3 * step), load16(p + 7 * step));
            const __m256i t0 = _mm256_unpacklo_epi32(a0, a1);
            const __m256i t1 = _mm256_unpackhi_epi32(a0, a1);
            const __m256i t2 = _mm256_unpacklo_epi32(a2, a3);
            const __m256i t3 = _mm256_unpackhi_epi32(a2, a3);
            uint8_t *o = out + 4 * half * outStep;
            store32(o, _mm256_unpacklo_epi64(t0, t2));
            store32(o + outStep, _mm256_unpackhi_epi64(t0, t2));
            store32(o + 2 * outStep, _mm256_unpacklo_epi64(t1, t3));
            store32(o + 3 * outStep, _mm256_unpackhi_epi64(t1, t3));
        }
    }
};

// Counter-clockwise, 4 lines of 4 pixels of 4 bytes in 128-bit registers,
// as in the SSE2 kernel: measured in whole calls at 4096 x 4096 against the
// 8 x 8 blocks, 1.05-1.2x on rows that are not padded, alike on padded rows
// (clockwise the 8 x 8 blocks are the faster).
struct Bytes4By4 : Pixels4By4 {
    static const int32_t kBandRows = 256;
    static const int32_t kPrefetchBytes = 256;
    static const int32_t kPassBytes = 64;
};

// 4 lines of 4 pixels of 8 bytes, as two 4 x 2 halves: lines k and k + 2
// share a register. Line blocks, bands of 128 rows as in the SSE2 kernel:
// measured at 4096 x 4096 against the tiles, 1.2x on rows of whole lines,
// 1.8-2x on rows padded by 4 or 12.
struct Bytes8 {
    static const int32_t kBytes = 8;
    static const int32_t kLines = 4;
    static const int32_t kPixels = 4;
    static const int32_t kBandRows = 128;
    static const int32_t kPrefetchBytes = 256;
    static const int32_t kPassBytes = 64;
    static void transpose(const uint8_t *in, ptrdiff_t step, uint8_t *out, ptrdiff_t outStep) {
        for (int half = 0; half < 2; ++half) {
            const uint8_t *p = in + 16 * half;
            const __m256i a0 = lanes(load16(p), load16(p + 2 * step));
            const __m256i a1 = lanes(load16(p + step), load16(p + 3 * step));
            store32(out + 2 * half * outStep, _mm256_unpacklo_epi64(a0, a1));
            store32(out + (2 * half + 1) * outStep, _mm256_unpackhi_epi64(a0, a1));
        }
    }
};

// 6-byte pixels as in the SSSE3 kernel (quarter_turn_ssse3.cpp): widened
// to 64-bit lanes by a byte shuffle, transposed as quadwords, packed back
// into four 12-byte pieces of each 48-byte output line. Here a register
// holds a source line's loads at 0 (low lane) and at 8 (high lane), so one
// shuffle and one transpose serve both halves of the block, and each
// packed register holds a piece of two output lines. Measured 1.15-1.2x the
// SSSE3 kernel on rows of whole lines, 1.0-1.3x on rows padded by 12.

// Bytes 0-15 in the low lane, 8-23 in the high.
__m256i halves(const uint8_t *p) { return lanes(load16(p), load16(p + 8)); }

// Piece `piece` (0-3) of the output lines at `first` (the low lane's) and
// `second` (the high lane's). Pieces 0-2 are stored as 16 bytes (the last
// 4 are the next piece's place); `third` keeps piece 2, whose end piece 3
// stores again with its own 12 bytes as the line's last 16.
void storePieces(uint8_t *first, uint8_t *second, int32_t piece, __m256i widened, __m256i pack, __m256i packLast,
                 __m256i &third) {
    __m256i packed;
    if (piece < 3) {
        packed = _mm256_shuffle_epi8(widened, pack);
        if (piece == 2) third = packed;
    } else {
        packed = _mm256_or_si256(_mm256_srli_si256(third, 8), _mm256_shuffle_epi8(widened, packLast));
    }
    const int32_t at = piece < 3 ? 12 * piece : 32;
    store16(first + at, _mm256_castsi256_si128(packed));
    store16(second + at, _mm256_extracti128_si256(packed, 1));
}

// 8 lines of 4 pixels of 6 bytes: each pair of lines is a 2 x 2 transpose
// of 64-bit lanes per half, giving one piece of output lines 0-1 (low
// lanes) and 2-3 (high lanes).
struct Bytes6 {
    static const int32_t kBytes = 6;
    static const int32_t kLines = 8;
    static const int32_t kPixels = 4;
    static const int32_t kStripRows = 4;
    static const int32_t kSuperCols = 128;
    static const bool kBuffered = false;
    static const int32_t kTileBytes = 768;
    static void transpose(const uint8_t *in, ptrdiff_t step, uint8_t *out, ptrdiff_t outStep) {
        const __m256i widen = _mm256_setr_epi8(0, 1, 2, 3, 4, 5, -1, -1, 6, 7, 8, 9, 10, 11, -1, -1,  //
                                               4, 5, 6, 7, 8, 9, -1, -1, 10, 11, 12, 13, 14, 15, -1, -1);
        const __m256i pack = _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, -1, -1, -1, -1,  //
                                              0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, -1, -1, -1, -1);
        const __m256i packLast = _mm256_setr_epi8(-1, -1, -1, -1, 0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13,  //
                                                  -1, -1, -1, -1, 0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13);
        __m256i third[2];
        for (int32_t pair = 0; pair < 4; ++pair) {
            const uint8_t *p = in + 2 * pair * step;
            const __m256i a0 = _mm256_shuffle_epi8(halves(p), widen);
            const __m256i a1 = _mm256_shuffle_epi8(halves(p + step), widen);
            storePieces(out, out + 2 * outStep, pair, _mm256_unpacklo_epi64(a0, a1), pack, packLast, third[0]);
            storePieces(out + outStep, out + 3 * outStep, pair, _mm256_unpackhi_epi64(a0, a1), pack, packLast,
                        third[1]);
        }
    }
};

// 16 lines of 8 pixels of 2 bytes, as two 8 x 8 transposes side by side:
// lines k and k + 8 share a register, three rounds of interleaving (16-,
// 32-, 64-bit) in each lane leave every output line's 16 pixels whole in
// one register. Line blocks as in the SSE2 kernel: measured at 4096 x 4096
// against the tiles, 1.3-1.8x on rows padded by 4 or 12, alike on rows of
// whole lines.
struct Bytes2 {
    static const int32_t kBytes = 2;
    static const int32_t kLines = 16;
    static const int32_t kPixels = 8;
    static const int32_t kBandRows = 256;
    static const int32_t kPrefetchBytes = 256;
    static const int32_t kPassBytes = 64;
    static void transpose(const uint8_t *in, ptrdiff_t step, uint8_t *out, ptrdiff_t outStep) {
        __m256i a[8];
        for (int32_t k = 0; k < 8; ++k) a[k] = lanes(load16(in + k * step), load16(in + (k + 8) * step));
        __m256i b[8];
        for (int32_t k = 0; k < 4; ++k) {
            b[k] = _mm256_unpacklo_epi16(a[2 * k], a[2 * k + 1]);
            b[k + 4] = _mm256_unpackhi_epi16(a[2 * k], a[2 * k + 1]);
        }
        // b[k]: pixels 0-3 of lines 2k, 2k + 1; b[k + 4]: pixels 4-7.
        for (int32_t h = 0; h < 2; ++h) {
            const __m256i *q = b + 4 * h;
            const __m256i c0 = _mm256_unpacklo_epi32(q[0], q[1]), c1 = _mm256_unpackhi_epi32(q[0], q[1]);
            const __m256i c2 = _mm256_unpacklo_epi32(q[2], q[3]), c3 = _mm256_unpackhi_epi32(q[2], q[3]);
            uint8_t *o = out + 4 * h * outStep;
            store32(o, _mm256_unpacklo_epi64(c0, c2));
            store32(o + outStep, _mm256_unpackhi_epi64(c0, c2));
            store32(o + 2 * outStep, _mm256_unpacklo_epi64(c1, c3));
            store32(o + 3 * outStep, _mm256_unpackhi_epi64(c1, c3));
        }
    }
};

void RT_CDECL quarterTurnTiles1_Avx2(const SourcePlane &src, const DestinationRows &dst, bool clockwise) {
    turnInLineBlocks<Bytes1>(src, dst, clockwise);
}

void RT_CDECL quarterTurnTiles2_Avx2(const SourcePlane &src, const DestinationRows &dst, bool clockwise) {
    turnInLineBlocks<Bytes2>(src, dst, clockwise);
}

void RT_CDECL quarterTurnTiles6_Avx2(const SourcePlane &src, const DestinationRows &dst, bool clockwise) {
    turnInTiles<Bytes6>(src, dst, clockwise);
}

void RT_CDECL quarterTurnTiles4_Avx2(const SourcePlane &src, const DestinationRows &dst, bool clockwise) {
    if (clockwise) {
        turnInLineBlocks<Bytes4>(src, dst, clockwise);
    } else {
        turnInLineBlocks<Bytes4By4>(src, dst, clockwise);
    }
}

void RT_CDECL quarterTurnTiles8_Avx2(const SourcePlane &src, const DestinationRows &dst, bool clockwise) {
    turnInLineBlocks<Bytes8>(src, dst, clockwise);
}

// This file's rows of the one list of variants (kernel_variants.h).
const KernelVariant kRows[] = {
    {KernelFamily::QuarterTurn, 1, kInstructionSetAvx2, &quarterTurnTiles1_Avx2, "quarterTurnTiles1_Avx2"},
    {KernelFamily::QuarterTurn, 2, kInstructionSetAvx2, &quarterTurnTiles2_Avx2, "quarterTurnTiles2_Avx2"},
    // 3-byte turns are no faster in 32-byte registers (the SSSE3 kernel's
    // source reads bound it).
    {KernelFamily::QuarterTurn, 4, kInstructionSetAvx2, &quarterTurnTiles4_Avx2, "quarterTurnTiles4_Avx2"},
    {KernelFamily::QuarterTurn, 6, kInstructionSetAvx2, &quarterTurnTiles6_Avx2, "quarterTurnTiles6_Avx2"},
    {KernelFamily::QuarterTurn, 8, kInstructionSetAvx2, &quarterTurnTiles8_Avx2, "quarterTurnTiles8_Avx2"},
};

}  // namespace

extern const KernelVariantList kQuarterTurnVariants_Avx2 = {kRows, sizeof kRows / sizeof kRows[0]};
