// The walk of the quarter turns that read and write memory one 64-byte line
// at a time: each step turns a block of one line of source bytes from each
// of a line's worth of source rows (16 rows of 4-byte pixels) into one line
// of bytes for each of a line's worth of destination rows. Each
// instruction-set file includes it and supplies the register transposes.
//
// Everything here sits in an unnamed namespace on purpose: each file that
// includes it compiles its own private copy with its own instruction-set
// flags (see quarter_turn_frame.h).
//
// How a turn is cut up:
// - A band of destination rows (at most kBandRows of the row group) is
//   written one chunk of destination columns at a time, a line of bytes of
//   each row per chunk; within a chunk the steps go down the band. A chunk
//   reads a line's worth of source rows (in passes of fewer rows for 1-byte
//   pixels, whose chunk is 64 rows), each along its length over the band's
//   span of columns, so every source line is used whole the moment it
//   arrives, however the source rows lie in their lines and pages, and
//   only a few source rows are read at once (the hardware follows that many
//   runs; the tiles of quarter_turn_frame.h read 128 rows at once and lost
//   half their speed where rows do not start on lines).
// - Each destination row of the band has a slot of two lines: the row's
//   bytes of the chunk before and those of this one. A destination line
//   lies in two chunks when the row does not start on a line; it is read
//   out of the slot whole, for one (streaming) store at its aligned place,
//   wherever each row starts. The row's bytes before its first line
//   boundary and after its last are plain stores.
// - Each step asks, for its source rows, for the line a few steps further
//   along (each row is read as its own short run, which the hardware's
//   prefetchers take a while to see).
// - A step of rows that does not fill a block (the end of a row group, a
//   base handing out single rows) turns a block that lies inside the source
//   into a scratch slot and keeps only its own rows; the last chunk of
//   columns of a width that is no whole number of chunks is the block that
//   ends at the row's end, of which only its new columns are stored.
//   Pictures smaller than a block go pixel by pixel.
#ifndef RAWTRANSFORM_KERNELS_QUARTER_TURN_LINE_BLOCKS_H
#define RAWTRANSFORM_KERNELS_QUARTER_TURN_LINE_BLOCKS_H

#include <emmintrin.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "kernels/kernels.h"
#include "kernels/quarter_turn_blocks.h"  // storeLine, move64
#include "kernels/quarter_turn_plain.h"

namespace {

// Block supplies:
//   kBytes       the pixel size (a divisor of 64)
//   kLines       source rows (destination columns) its transpose reads
//   kPixels      pixels it reads of each (destination rows it fills)
//   kBandRows    destination rows per band (their slots, two lines a row,
//                stay on the stack: at most 32 KiB)
//   kPrefetchBytes  how far along its source rows each step asks for a line
//   kPassBytes   destination bytes of each row a pass down the band fills
//                (a divisor of 64): a chunk is turned in passes of that many
//                source rows, so that fewer rows are read at once
//   transpose(in, inStep, out, outStep): kLines lines of kPixels pixels,
//       line k at in + k * inStep, turned over the diagonal: output line m
//       (at out + m * outStep) holds pixel m of every input line in order.
template <class Block>
struct LineBlockTurn {
    static const int32_t kBytes = Block::kBytes;
    // Destination columns per chunk (source rows a step reads) and
    // destination rows per step (source pixels a step reads of each row).
    static const int32_t kChunkColumns = kCacheLineBytes / kBytes;
    static const int32_t kStepRows = kCacheLineBytes / kBytes;
    static const int32_t kPassColumns = Block::kPassBytes / kBytes;
    static const int32_t kPasses = kChunkColumns / kPassColumns;
    static const int32_t kSlotBytes = 2 * kCacheLineBytes;
    static_assert(kCacheLineBytes % kBytes == 0, "whole pixels per line");
    static_assert(kCacheLineBytes % Block::kPassBytes == 0 && Block::kPassBytes % kBytes == 0, "whole passes per chunk");
    static_assert(kPassColumns % Block::kLines == 0 && kStepRows % Block::kPixels == 0, "whole transposes per block");
    static_assert(Block::kBandRows % kStepRows == 0, "whole steps per band");
    static_assert(Block::kBandRows * kSlotBytes <= 32 * 1024, "slots of at most 32 KiB");

    // A destination row's two lines: [0, 64) the row's bytes of the chunk
    // before, [64, 128) those of this chunk.
    struct Slot {
        alignas(64) uint8_t bytes[kSlotBytes];
        uint8_t *chunk() { return bytes + kCacheLineBytes; }
    };

    // Where a band's row lies: its first byte, and the bytes before its
    // first line boundary (0 when it starts on one).
    struct Row {
        uint8_t *start;
        int32_t head;
    };

    const SourcePlane &src;
    const DestinationRows &dst;
    bool clockwise;

    int32_t destinationWidth() const { return src.height; }

    // Destination rows [top, top + kStepRows) x columns [left, left +
    // kPassColumns) into the chunk lines of slots[0 .. kStepRows), `at`
    // bytes into them.
    void turnBlock(int32_t top, int32_t left, int32_t at, Slot *slots) const {
        if (clockwise) {
            turnBlockOneWay<true>(top, left, at, slots);
        } else {
            turnBlockOneWay<false>(top, left, at, slots);
        }
    }

    // The direction a constant, so that each transpose's addresses are.
    template <bool kClockwise>
    void turnBlockOneWay(int32_t top, int32_t left, int32_t at, Slot *slots) const {
        const ptrdiff_t pitch = kClockwise ? -static_cast<ptrdiff_t>(src.rowBytes) : src.rowBytes;
        // The block's span of each source row it reads: clockwise, source
        // columns [top, top + kStepRows), read further on as the steps go
        // down the band; counter-clockwise, the columns that end at
        // src.width - top, read further back.
        const int32_t spanStart = (kClockwise ? top : src.width - top - kStepRows) * kBytes;
        const int32_t rowLength = src.width * kBytes;
        const int32_t ahead = kClockwise ? spanStart + Block::kPrefetchBytes
                                         : spanStart + kCacheLineBytes - 1 - Block::kPrefetchBytes;
        const bool prefetch = ahead >= 0 && ahead < rowLength;
        for (int32_t g = 0; g < kPassColumns; g += Block::kLines) {
            // The source row of destination column left + g; clockwise the
            // block's later columns lie in earlier rows.
            const int32_t firstRow = kClockwise ? src.height - 1 - left - g : left + g;
            const uint8_t *first = src.pixels + static_cast<ptrdiff_t>(firstRow) * src.rowBytes;
            if (prefetch) {
                for (int32_t k = 0; k < Block::kLines; ++k) {
                    _mm_prefetch(reinterpret_cast<const char *>(first + k * pitch + ahead), _MM_HINT_T0);
                }
            }
            const uint8_t *in = first + spanStart;
            for (int32_t q = 0; q < kStepRows; q += Block::kPixels) {
                if (kClockwise) {
                    Block::transpose(in + q * kBytes, pitch, slots[q].chunk() + at + g * kBytes, kSlotBytes);
                } else {
                    // The block's first row is its last source column.
                    Block::transpose(in + (kStepRows - q - Block::kPixels) * kBytes, pitch,
                                     slots[q + Block::kPixels - 1].chunk() + at + g * kBytes, -kSlotBytes);
                }
            }
        }
    }

    // The chunk's bytes of a row that is not its last: every line they
    // complete goes out whole.
    void storeChunk(const Row &row, Slot &slot, int32_t chunk) const {
        const int32_t before = chunk * kCacheLineBytes;  // the row's bytes before this chunk
        if (row.head == 0) {
            storeLine(row.start + before, slot.chunk(), dst.store);
            return;
        }
        if (chunk == 0) {
            memcpy(row.start, slot.chunk(), static_cast<size_t>(row.head));
        } else {
            storeLine(row.start + row.head + before - kCacheLineBytes, slot.bytes + row.head, dst.store);
        }
        move64(slot.bytes, slot.chunk());
    }

    // The row's last chunk, `bytes` new bytes at the chunk line's end: the
    // rest of the row, lines whole, the tail plainly.
    void finishRow(const Row &row, Slot &slot, int32_t chunk, int32_t bytes) const {
        const int32_t before = chunk * kCacheLineBytes;
        const int32_t end = before + bytes;
        uint8_t *const chunkLine = slot.chunk();
        if (bytes < kCacheLineBytes) {
            // The new bytes to the chunk line's start, through a copy (the
            // two places overlap).
            uint8_t line[kCacheLineBytes];
            move64(line, chunkLine);
            memcpy(chunkLine, line + kCacheLineBytes - bytes, static_cast<size_t>(bytes));
        }
        // Row byte i lies at chunkLine + i - before, from before - 64 on.
        int32_t at = row.head == 0 ? before : (chunk == 0 ? 0 : row.head + before - kCacheLineBytes);
        if (at < row.head) {
            const int32_t plain = row.head < end ? row.head : end;
            memcpy(row.start, chunkLine, static_cast<size_t>(plain));
            at = plain;
        }
        for (; at + kCacheLineBytes <= end; at += kCacheLineBytes) {
            storeLine(row.start + at, chunkLine + at - before, dst.store);
        }
        if (at < end) memcpy(row.start + at, chunkLine + at - before, static_cast<size_t>(end - at));
    }

    // Rows [top, end) of the destination, at most kBandRows.
    void turnBand(int32_t top, int32_t end, Slot *slots, Slot *scratch) const {
        Row rows[Block::kBandRows];
        for (int32_t y = top; y < end; ++y) {
            uint8_t *start = dst.pixels + static_cast<ptrdiff_t>(y) * dst.rowBytes;
            rows[y - top] = Row{start, static_cast<int32_t>(-reinterpret_cast<uintptr_t>(start) & (kCacheLineBytes - 1))};
        }
        const int32_t width = destinationWidth();
        const int32_t chunks = (width + kChunkColumns - 1) / kChunkColumns;
        for (int32_t chunk = 0; chunk < chunks; ++chunk) {
            const int32_t x = chunk * kChunkColumns;
            const bool last = chunk == chunks - 1;
            const int32_t left = last ? width - kChunkColumns : x;
            const int32_t bytes = (width - x < kChunkColumns ? width - x : kChunkColumns) * kBytes;
            for (int32_t pass = 0; pass < kPasses; ++pass) {
                const int32_t at = pass * Block::kPassBytes;
                const bool lastPass = pass == kPasses - 1;
                for (int32_t stepTop = top; stepTop < end; stepTop += kStepRows) {
                    const int32_t rowsHere = end - stepTop < kStepRows ? end - stepTop : kStepRows;
                    Slot *own = slots + (stepTop - top);
                    if (rowsHere == kStepRows) {
                        turnBlock(stepTop, left + pass * kPassColumns, at, own);
                    } else {
                        const int32_t blockTop = stepTop < src.width - kStepRows ? stepTop : src.width - kStepRows;
                        turnBlock(blockTop, left + pass * kPassColumns, at, scratch);
                        for (int32_t m = 0; m < rowsHere; ++m) {
                            memcpy(own[m].chunk() + at, scratch[stepTop - blockTop + m].chunk() + at,
                                   static_cast<size_t>(Block::kPassBytes));
                        }
                    }
                    if (!lastPass) continue;
                    for (int32_t m = 0; m < rowsHere; ++m) {
                        const Row &row = rows[stepTop - top + m];
                        if (last) {
                            finishRow(row, own[m], chunk, bytes);
                        } else {
                            storeChunk(row, own[m], chunk);
                        }
                    }
                }
            }
        }
    }

    void run() const {
        const int32_t firstRow = dst.firstRow;
        const int32_t endRow = dst.firstRow + dst.rows;
        if (src.width < kStepRows || destinationWidth() < kChunkColumns || src.pixelBytes != kBytes) {
            turnPixelByPixel(src, dst, clockwise, firstRow, endRow, 0, destinationWidth());
            return;
        }
        Slot slots[Block::kBandRows];
        Slot scratch[kStepRows];
        for (int32_t top = firstRow; top < endRow; top += Block::kBandRows) {
            const int32_t end = endRow - top < Block::kBandRows ? endRow : top + Block::kBandRows;
            turnBand(top, end, slots, scratch);
        }
    }
};

template <class Block>
void turnInLineBlocks(const SourcePlane &src, const DestinationRows &dst, bool clockwise) {
    if (dst.rows <= 0 || src.width <= 0 || src.height <= 0) return;
    const LineBlockTurn<Block> turn{src, dst, clockwise};
    turn.run();
}

}  // namespace

#endif
