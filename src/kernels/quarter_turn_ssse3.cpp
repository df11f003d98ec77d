// Tiled quarter turns of 3- and 6-byte pixels with SSSE3 (see
// quarter_turn_frame.h for the order of work). No SSE2 interleave moves such
// pixels whole, so a byte shuffle first widens each pixel to a lane of its
// own (3 bytes to 32 bits, 6 bytes to 64), the lanes are transposed as words
// by the SSE2 interleaves, and a second shuffle packs each output register
// back to 12 bytes of pixels.
//
// Each block reads 24 bytes of each source line as two 16-byte loads, at 0
// and at 8, so that no load reaches past the strip's pixels (the last strip
// ends at the row's end). A block of 4 lines stores each 12-byte output
// piece as 8 + 4 bytes. The larger blocks fill output lines of 48 bytes
// with whole 16-byte stores: four 12-byte pieces, each stored as 16 bytes
// over the next piece's place before that piece is stored, and the last
// one (behind the end of the third) as the 16 bytes that end the line, so
// that nothing past the line is touched (past it lies the next row's
// carry).
#include <tmmintrin.h>
#include <stddef.h>
#include <string.h>

#include "kernels/kernel_table.h"
#include "kernels/quarter_turn.h"
#include "kernels/quarter_turn_frame.h"

namespace {

__m128i load16(const uint8_t *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }
void store16(uint8_t *p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v); }

// The first 12 bytes of `v`.
void store12(uint8_t *p, __m128i v) {
    _mm_storel_epi64(reinterpret_cast<__m128i *>(p), v);
    const int32_t last = _mm_cvtsi128_si32(_mm_srli_si128(v, 8));
    memcpy(p + 8, &last, sizeof last);
}

// Pixels 0-3 of a 3-byte line from its load at 0, 4-7 from its load at 8,
// each widened to a 32-bit lane, and the 12 bytes of 4 such lanes.
__m128i widen3(int32_t half) {
    return half == 0 ? _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1)
                     : _mm_setr_epi8(4, 5, 6, -1, 7, 8, 9, -1, 10, 11, 12, -1, 13, 14, 15, -1);
}
__m128i pack3() { return _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1); }

// Piece `piece` (0-3) of a 48-byte output line, gathered from `widened` by
// `pack` into 12 bytes (zeros in bytes 12-15). Pieces 0-2 are stored as 16
// bytes (the last 4 are the next piece's place); `third` keeps piece 2,
// whose end piece 3 stores again with its own 12 bytes (gathered by
// `packLast` into bytes 4-15) as the line's last 16.
void storePiece(uint8_t *line, int32_t piece, __m128i widened, __m128i pack, __m128i packLast, __m128i &third) {
    if (piece < 3) {
        const __m128i packed = _mm_shuffle_epi8(widened, pack);
        if (piece == 2) third = packed;
        store16(line + 12 * piece, packed);
    } else {
        store16(line + 32, _mm_or_si128(_mm_srli_si128(third, 8), _mm_shuffle_epi8(widened, packLast)));
    }
}

// 4 lines of 8 pixels of 3 bytes: per half, a 4 x 4 transpose of words
// whose 4 results are 4 whole output lines of 12 bytes. On rows of whole
// lines measured 1.2-1.35x the 16-line block below (its blocks ascending
// through the source rows, BlockOrder): a block's lines stay within the
// ways of the one L1 set that rows a page apart share.
struct Bytes3By4Lines {
    static const int32_t kBytes = 3;
    static const int32_t kLines = 4;
    static const int32_t kPixels = 8;
    // 24 bytes of each source row per strip (48 measured 0.6-0.9x).
    static const int32_t kStripRows = 8;
    static const int32_t kSuperCols = 128;
    static const bool kBuffered = false;
    // 128 pixels, six whole lines: the smallest tile row that is a whole
    // number of both (64 pixels, 3 lines) measured 0.9-0.95x this one.
    static const int32_t kTileBytes = 384;
    static void transpose(const uint8_t *in, ptrdiff_t step, uint8_t *out, ptrdiff_t outStep) {
        const __m128i pack = pack3();
        for (int32_t half = 0; half < 2; ++half) {
            const __m128i widen = widen3(half);
            const uint8_t *p = in + 8 * half;
            const __m128i a0 = _mm_shuffle_epi8(load16(p), widen);
            const __m128i a1 = _mm_shuffle_epi8(load16(p + step), widen);
            const __m128i a2 = _mm_shuffle_epi8(load16(p + 2 * step), widen);
            const __m128i a3 = _mm_shuffle_epi8(load16(p + 3 * step), widen);
            const __m128i t0 = _mm_unpacklo_epi32(a0, a1);
            const __m128i t1 = _mm_unpackhi_epi32(a0, a1);
            const __m128i t2 = _mm_unpacklo_epi32(a2, a3);
            const __m128i t3 = _mm_unpackhi_epi32(a2, a3);
            uint8_t *const lines = out + 4 * half * outStep;
            store12(lines, _mm_shuffle_epi8(_mm_unpacklo_epi64(t0, t2), pack));
            store12(lines + outStep, _mm_shuffle_epi8(_mm_unpackhi_epi64(t0, t2), pack));
            store12(lines + 2 * outStep, _mm_shuffle_epi8(_mm_unpacklo_epi64(t1, t3), pack));
            store12(lines + 3 * outStep, _mm_shuffle_epi8(_mm_unpackhi_epi64(t1, t3), pack));
        }
    }
};

// 16 lines of 8 pixels of 3 bytes, each group of 4 lines one piece of 4
// output lines (its loads and interleaves are the 4-line block's written
// out again: a helper filling arrays of registers measured 0.85x on padded
// rows in the 32-bit build), for destination rows at different offsets in
// their lines:
// each strip reads 96 bytes of every source row, copied to a buffer first
// (16 rows of 2 or 3 lines in one L1 set would otherwise be read again from
// the L2 cache by every block). Measured there 1.4x the 4-line block
// clockwise, alike counter-clockwise; 0.7-0.8x it on rows of whole lines.
struct Bytes3By16Lines {
    static const int32_t kBytes = 3;
    static const int32_t kLines = 16;
    static const int32_t kPixels = 8;
    static const int32_t kStripRows = 32;
    static const int32_t kSuperCols = 128;
    static const bool kBuffered = true;
    static const int32_t kTileBytes = 384;
    static void transpose(const uint8_t *in, ptrdiff_t step, uint8_t *out, ptrdiff_t outStep) {
        const __m128i pack = pack3();
        const __m128i packLast = _mm_setr_epi8(-1, -1, -1, -1, 0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14);
        for (int32_t half = 0; half < 2; ++half) {
            const __m128i widen = widen3(half);
            uint8_t *const lines = out + 4 * half * outStep;
            __m128i third[4];
            for (int32_t group = 0; group < 4; ++group) {
                const uint8_t *p = in + 4 * group * step + 8 * half;
                const __m128i a0 = _mm_shuffle_epi8(load16(p), widen);
                const __m128i a1 = _mm_shuffle_epi8(load16(p + step), widen);
                const __m128i a2 = _mm_shuffle_epi8(load16(p + 2 * step), widen);
                const __m128i a3 = _mm_shuffle_epi8(load16(p + 3 * step), widen);
                const __m128i t0 = _mm_unpacklo_epi32(a0, a1);
                const __m128i t1 = _mm_unpackhi_epi32(a0, a1);
                const __m128i t2 = _mm_unpacklo_epi32(a2, a3);
                const __m128i t3 = _mm_unpackhi_epi32(a2, a3);
                storePiece(lines, group, _mm_unpacklo_epi64(t0, t2), pack, packLast, third[0]);
                storePiece(lines + outStep, group, _mm_unpackhi_epi64(t0, t2), pack, packLast, third[1]);
                storePiece(lines + 2 * outStep, group, _mm_unpacklo_epi64(t1, t3), pack, packLast, third[2]);
                storePiece(lines + 3 * outStep, group, _mm_unpackhi_epi64(t1, t3), pack, packLast, third[3]);
            }
        }
    }
};

// 8 lines of 4 pixels of 6 bytes: pixels 0-1 of each line from its load at
// 0, 2-3 from its load at 8, widened to 64-bit lanes; each pair of lines is
// a 2 x 2 transpose of quadwords whose 2 results are one piece of 2 output
// lines.
struct Bytes6 {
    static const int32_t kBytes = 6;
    static const int32_t kLines = 8;
    static const int32_t kPixels = 4;
    // 24 bytes of each source row per strip: 48 measured 0.75x on rows of
    // whole lines (though 1.1-1.2x on rows padded by 12).
    static const int32_t kStripRows = 4;
    static const int32_t kSuperCols = 128;
    static const bool kBuffered = false;
    // 128 pixels, twelve whole lines (64 pixels measured 0.93x).
    static const int32_t kTileBytes = 768;
    static void transpose(const uint8_t *in, ptrdiff_t step, uint8_t *out, ptrdiff_t outStep) {
        const __m128i pack = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, -1, -1, -1, -1);
        const __m128i packLast = _mm_setr_epi8(-1, -1, -1, -1, 0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13);
        for (int32_t half = 0; half < 2; ++half) {
            const __m128i widen = half == 0
                                      ? _mm_setr_epi8(0, 1, 2, 3, 4, 5, -1, -1, 6, 7, 8, 9, 10, 11, -1, -1)
                                      : _mm_setr_epi8(4, 5, 6, 7, 8, 9, -1, -1, 10, 11, 12, 13, 14, 15, -1, -1);
            uint8_t *const lines = out + 2 * half * outStep;
            __m128i third[2];
            for (int32_t pair = 0; pair < 4; ++pair) {
                const uint8_t *p = in + 2 * pair * step + 8 * half;
                const __m128i a0 = _mm_shuffle_epi8(load16(p), widen);
                const __m128i a1 = _mm_shuffle_epi8(load16(p + step), widen);
                storePiece(lines, pair, _mm_unpacklo_epi64(a0, a1), pack, packLast, third[0]);
                storePiece(lines + outStep, pair, _mm_unpackhi_epi64(a0, a1), pack, packLast, third[1]);
            }
        }
    }
};

// Where destination rows start at different offsets in their lines, each
// strip reads 96 bytes of every source row through a buffer (as
// Bytes3By16Lines does): measured 1.8x on rows padded by 12, but 0.8x on
// rows of whole lines, which keep the tiles above.
struct Bytes6Buffered : Bytes6 {
    static const int32_t kStripRows = 16;
    static const bool kBuffered = true;
};

void RT_CDECL quarterTurnTiles3_Ssse3(const SourcePlane &src, const DestinationRows &dst, bool clockwise) {
    turnInTilesByPitch<Bytes3By4Lines, Bytes3By16Lines, BlockOrder::AscendingSourceRows>(src, dst, clockwise);
}

void RT_CDECL quarterTurnTiles6_Ssse3(const SourcePlane &src, const DestinationRows &dst, bool clockwise) {
    turnInTilesByPitch<Bytes6, Bytes6Buffered>(src, dst, clockwise);
}

// This file's rows of the one list of variants (kernel_variants.h).
const KernelVariant kRows[] = {
    {KernelFamily::QuarterTurn, 3, kInstructionSetSsse3, &quarterTurnTiles3_Ssse3, "quarterTurnTiles3_Ssse3"},
    {KernelFamily::QuarterTurn, 6, kInstructionSetSsse3, &quarterTurnTiles6_Ssse3, "quarterTurnTiles6_Ssse3"},
};

}  // namespace

extern const KernelVariantList kQuarterTurnVariants_Ssse3 = {kRows, sizeof kRows / sizeof kRows[0]};
