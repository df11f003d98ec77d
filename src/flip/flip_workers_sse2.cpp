// Fast flip workers with SSE2, which every target has: pixels reversed in
// 16-byte registers with dword and word shuffles.
#include <emmintrin.h>
#include <stdint.h>
#include <string.h>

#include "flip/flip_row_blocks.h"
#include "flip/flip_workers.h"

namespace {

// The primary template has no body: only the sizes specialised below can be used, and they must
// cover those kHasBlocks accepts.
struct Sse2Reverse {
    template <int Bytes>
    static __m128i pixels(__m128i v);
};

template <>
__m128i Sse2Reverse::pixels<8>(__m128i v) {
    // Dwords 0 1 2 3 become 2 3 0 1: the halves swap, each keeping its inner order.
    return _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2));
}

template <>
__m128i Sse2Reverse::pixels<4>(__m128i v) {
    return _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 1, 2, 3));
}

// Words 0 to 7 become 6 7 4 5 2 3 0 1 after the dword reversal; swapping neighbours in each half
// then gives 7 down to 0.
template <>
__m128i Sse2Reverse::pixels<2>(__m128i v) {
    v = _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 1, 2, 3));
    v = _mm_shufflelo_epi16(v, _MM_SHUFFLE(2, 3, 0, 1));
    return _mm_shufflehi_epi16(v, _MM_SHUFFLE(2, 3, 0, 1));
}

template <>
__m128i Sse2Reverse::pixels<1>(__m128i v) {
    v = pixels<2>(v);
    // The words are already reversed, so swapping the two bytes inside each completes the order
    // without a byte shuffle, which SSE2 lacks.
    return _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
}

// n bytes to dst with streaming stores; the parts that do not fill an
// aligned 16-byte line are copied plainly.
void streamBytes(uint8_t *dst, const uint8_t *src, ptrdiff_t n) {
    // Bytes up to the next 16-byte boundary: an address ending in 5 gives 11. The streaming store
    // below requires that alignment.
    ptrdiff_t head = static_cast<ptrdiff_t>((0u - reinterpret_cast<uintptr_t>(dst)) & 15u);
    if (head > n) head = n;
    memcpy(dst, src, static_cast<size_t>(head));
    ptrdiff_t k = head;
    for (; k + 16 <= n; k += 16) _mm_stream_si128(reinterpret_cast<__m128i *>(dst + k), flipblocks::load(src + k));
    memcpy(dst + k, src + k, static_cast<size_t>(n - k));
}

// Rows of any pixel size: whole rows, crosswise, 16 bytes at a time.
void exchangeRowsOf(const FlipJob &job, int32_t row) {
    const int32_t mirror = job.regionHeight - 1 - row;
    const uint8_t *srcTop = flipSourceRow(job, row);
    const uint8_t *srcBottom = flipSourceRow(job, mirror);
    uint8_t *dstTop = flipDestinationRow(job, row);
    uint8_t *dstBottom = flipDestinationRow(job, mirror);
    const ptrdiff_t bytes = static_cast<ptrdiff_t>(job.header.width) * job.srcBitmap->bytesPerPixel;
    if (flipblocks::streamsDestination(job)) {
        streamBytes(dstBottom, srcTop, bytes);
        // In the middle row of an odd region both destinations coincide, and the first copy has
        // already written it.
        if (dstTop != dstBottom) streamBytes(dstTop, srcBottom, bytes);
        _mm_sfence();
        return;
    }
    ptrdiff_t k = 0;
    for (; k + 16 <= bytes; k += 16) {
        // Load both blocks before storing either: in place, the first store overwrites the bottom
        // row that b comes from.
        const __m128i a = flipblocks::load(srcTop + k);
        const __m128i b = flipblocks::load(srcBottom + k);
        flipblocks::store(dstBottom + k, a);
        flipblocks::store(dstTop + k, b);
    }
    // Finishes the last 0 to 15 bytes; a 21-byte row leaves 5.
    for (; k < bytes; ++k) {
        const uint8_t a = srcTop[k];
        const uint8_t b = srcBottom[k];
        dstBottom[k] = a;
        dstTop[k] = b;
    }
}

}  // namespace

int32_t RT_STDCALL flipRowsHorizontalSse2(RowSlice *slice) {
    return flipblocks::flipRowsHorizontalWith<Sse2Reverse>(slice);
}

// Needs no Reverse, since pixels keep their order within a row.
int32_t RT_STDCALL flipRowsVerticalSse2(RowSlice *slice) {
    return runRowWorkerFrame<FlipJob>(slice, exchangeRowsOf);
}

int32_t RT_STDCALL flipRowsBothSse2(RowSlice *slice) { return flipblocks::flipRowsBothWith<Sse2Reverse>(slice); }
