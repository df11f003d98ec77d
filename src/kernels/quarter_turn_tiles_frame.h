// The frame every tiled quarter turn shares: the order in which tiles are
// visited and the way their lines reach the destination. Each instruction-set
// file includes it and supplies the register transposes.
//
// Everything here sits in an unnamed namespace on purpose: each file that
// includes it compiles its own private copy with its own instruction-set
// flags. A shared inline or template with external linkage would let the
// linker keep the AVX2 copy for everyone.
//
// How a turn is cut up:
// - A tile is kStripRows destination rows by kTileBytes (whole 64-byte lines)
//   of destination pixels. Its source is one source row per destination
//   column, each read over kStripRows pixels; blocks are transposed in
//   registers one group of source rows at a time, so every source line is
//   used whole as soon as it arrives (rows 4 or 16 KiB apart all fall in one
//   L1 set and would evict one another before a column-wise walk came back
//   to them). Several lines per destination row and tile keep the streamed
//   writes (and the source reads) in longer runs per page.
// - The transposed tile (on the stack) goes out line by line. A destination
//   row starting on a line boundary gets its tile rows stored directly as
//   whole lines; any other row keeps a carry, so that its lines still go out
//   whole: at a super-tile boundary the line is finished with the next
//   pixels, read one by one, and only the partial lines at the row's two
//   ends (and rows off the pixel grid) are plain stores.
// - Tiles are visited in super-tiles of kSuperCols destination columns, so
//   the source rows (pages) a strip reads are those the strip before read.
// - A strip of fewer rows than kStripRows (the end of a row group, a base
//   handing out single rows) transposes a full-height window that lies
//   inside the source and writes only its own rows; very short strips and
//   images smaller than one tile go pixel by pixel.
#ifndef RAWTRANSFORM_KERNELS_QUARTER_TURN_TILES_FRAME_H
#define RAWTRANSFORM_KERNELS_QUARTER_TURN_TILES_FRAME_H

#include <emmintrin.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "kernels/kernels.h"

namespace {

const int32_t kLineBytes = 64;

// Pixel by pixel, destination rows [rowBegin, rowEnd) x columns
// [columnBegin, columnEnd), any pixel size.
void turnPixelByPixel(const SourcePlane &src, const DestinationRows &dst, bool clockwise, int32_t rowBegin,
                      int32_t rowEnd, int32_t columnBegin, int32_t columnEnd) {
    const size_t pixelBytes = static_cast<size_t>(src.pixelBytes);
    for (int32_t y = rowBegin; y < rowEnd; ++y) {
        uint8_t *out = dst.pixels + static_cast<ptrdiff_t>(y) * dst.rowBytes;
        const int32_t column = clockwise ? y : src.width - 1 - y;
        const uint8_t *columnTop = src.pixels + static_cast<ptrdiff_t>(column) * src.pixelBytes;
        for (int32_t x = columnBegin; x < columnEnd; ++x) {
            const int32_t row = clockwise ? src.height - 1 - x : x;
            memcpy(out + static_cast<ptrdiff_t>(x) * src.pixelBytes,
                   columnTop + static_cast<ptrdiff_t>(row) * src.rowBytes, pixelBytes);
        }
    }
}

// One destination row's way out. The row's stage holds a 64-byte carry and
// then the row's part of the tile. A row that does not start on a line
// boundary is `phase` bytes into its first line; its lines are cut from the
// carry (the last `phase` bytes of the previous tile) and the tile, so that
// they still go out whole, and only the partial lines at the two ends of a
// stretch are plain stores.
struct RowOut {
    uint8_t *next;     // where the next tile's bytes go
    int32_t phase;     // next's offset in its line
    bool carrying;     // the carry holds bytes of this stretch
    bool headWritten;  // the stretch before finished the first line
};

// `at` is 64-aligned, `line` need not be.
void storeLine(uint8_t *at, const uint8_t *line, StoreMode store) {
    const __m128i *from = reinterpret_cast<const __m128i *>(line);
    __m128i *to = reinterpret_cast<__m128i *>(at);
    const __m128i a = _mm_loadu_si128(from), b = _mm_loadu_si128(from + 1);
    const __m128i c = _mm_loadu_si128(from + 2), d = _mm_loadu_si128(from + 3);
    if (store == StoreMode::Streaming) {
        _mm_stream_si128(to, a);
        _mm_stream_si128(to + 1, b);
        _mm_stream_si128(to + 2, c);
        _mm_stream_si128(to + 3, d);
    } else {
        _mm_store_si128(to, a);
        _mm_store_si128(to + 1, b);
        _mm_store_si128(to + 2, c);
        _mm_store_si128(to + 3, d);
    }
}

// 64 bytes, all loaded before any is stored.
void move64(uint8_t *to, const uint8_t *from) {
    const __m128i *in = reinterpret_cast<const __m128i *>(from);
    __m128i *out = reinterpret_cast<__m128i *>(to);
    const __m128i a = _mm_loadu_si128(in), b = _mm_loadu_si128(in + 1);
    const __m128i c = _mm_loadu_si128(in + 2), d = _mm_loadu_si128(in + 3);
    _mm_storeu_si128(out, a);
    _mm_storeu_si128(out + 1, b);
    _mm_storeu_si128(out + 2, c);
    _mm_storeu_si128(out + 3, d);
}

void beginRow(RowOut &row, uint8_t *at) {
    row.next = at;
    row.phase = static_cast<int32_t>(reinterpret_cast<uintptr_t>(at) & (kLineBytes - 1));
    row.carrying = false;
    row.headWritten = false;
}

// A whole tile row of `tileBytes` (a multiple of 64) from stage + 64.
void storeTileRow(RowOut &row, uint8_t *stage, int32_t tileBytes, StoreMode store) {
    const uint8_t *tileRow = stage + kLineBytes;
    if (row.phase == 0) {
        for (int32_t b = 0; b < tileBytes; b += kLineBytes) storeLine(row.next + b, tileRow + b, store);
        row.next += tileBytes;
        return;
    }
    int32_t b = 0;
    if (!row.carrying) {
        // The first line is partly another stretch's.
        if (!row.headWritten) memcpy(row.next, tileRow, static_cast<size_t>(kLineBytes - row.phase));
        b = kLineBytes;
        row.carrying = true;
    }
    for (; b < tileBytes; b += kLineBytes) storeLine(row.next + (b - row.phase), tileRow + (b - row.phase), store);
    move64(stage, tileRow + tileBytes - kLineBytes);
    row.next += tileBytes;
}

// The carry's bytes, at the end of a stretch or before a short tile.
void flushRow(RowOut &row, const uint8_t *stage) {
    if (row.carrying) {
        memcpy(row.next - row.phase, stage + kLineBytes - row.phase, static_cast<size_t>(row.phase));
        row.carrying = false;
    }
}

// The last `bytes` of the tile row, plainly: a short tile at a row's end.
void storeTileTail(RowOut &row, uint8_t *stage, int32_t tileBytes, int32_t bytes) {
    flushRow(row, stage);
    memcpy(row.next, stage + kLineBytes + tileBytes - bytes, static_cast<size_t>(bytes));
    row.next += bytes;
}

// Block supplies:
//   kBytes       the pixel size
//   kLines       source rows (destination columns) its transpose reads
//   kPixels      pixels it reads of each (destination rows it fills)
//   kStripRows   destination rows per tile (source pixels read per source
//                row); measured best where that read is 32 bytes, half a
//                line (the strip after reads the other half from the cache)
//   kTileBytes   destination bytes per tile row, whole lines; longer runs per
//                destination row keep the streamed writes efficient
//   kSuperCols   destination columns per super-tile, a multiple of the tile's
//   kPrefetchTiles  how many tiles ahead the source lines are asked for
//   kBuffered    whether each group of kLines source reads is first copied
//                into a buffer on the stack: a transpose that reads 8 or more
//                lines several times would otherwise keep more lines of one
//                L1 set (rows 4 KiB apart) than the set holds
// The stack holds kStripRows x (64 + kTileBytes) bytes of tile and carries
// (at most 10 KiB) and the small input buffer.
//   transpose(in, inStep, out, outStep): kLines lines of kPixels pixels,
//       line k at in + k * inStep, turned over the diagonal: output line m
//       (at out + m * outStep) holds pixel m of every input line in order.
template <class Block>
struct TiledTurn {
    static const int32_t kTileColumns = Block::kTileBytes / Block::kBytes;
    static const int32_t kStrip = Block::kStripRows;
    static const int32_t kSourceBytes = kStrip * Block::kBytes;  // read of each source row
    // A row's stage: its carry, then its row of the tile.
    static const int32_t kStageBytes = kLineBytes + Block::kTileBytes;
    static_assert(Block::kTileBytes % kLineBytes == 0, "whole lines per tile row");
    static_assert(Block::kSuperCols * Block::kBytes % kLineBytes == 0, "whole lines per super-tile row");
    static_assert(!Block::kBuffered || kSourceBytes % 16 == 0, "whole vectors per buffered source read");

    const SourcePlane &src;
    const DestinationRows &dst;
    bool clockwise;

    // The source row of destination column x.
    const uint8_t *sourceRow(int32_t x) const {
        return src.pixels + static_cast<ptrdiff_t>(clockwise ? src.height - 1 - x : x) * src.rowBytes;
    }

    // The first source column of the tile's window.
    int32_t sourceLeft(int32_t windowTop) const { return clockwise ? windowTop : src.width - windowTop - kStrip; }

    // Destination rows [windowTop, windowTop + kStrip) x columns
    // [left, left + kTileColumns) into the tile, whose line w lies at
    // tile + w * kStageBytes. `input` holds kLines source reads for a Block
    // that takes them from there.
    void transposeTile(int32_t windowTop, int32_t left, uint8_t *tile, uint8_t *input) const {
        const ptrdiff_t firstPixel = static_cast<ptrdiff_t>(sourceLeft(windowTop)) * Block::kBytes;
        const ptrdiff_t pitch = clockwise ? -static_cast<ptrdiff_t>(src.rowBytes) : src.rowBytes;
        for (int32_t k = 0; k < kTileColumns; k += Block::kLines) {
            const uint8_t *in = sourceRow(left + k) + firstPixel;
            ptrdiff_t step = pitch;
            if (Block::kBuffered) {
                for (int32_t line = 0; line < Block::kLines; ++line) {
                    const uint8_t *from = sourceRow(left + k + line) + firstPixel;
                    for (int32_t b = 0; b < kSourceBytes; b += 16) {
                        _mm_store_si128(reinterpret_cast<__m128i *>(input + line * kSourceBytes + b),
                                        _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + b)));
                    }
                }
                in = input;
                step = kSourceBytes;
            }
            uint8_t *tileColumn = tile + k * Block::kBytes;
            for (int32_t m = 0; m < kStrip; m += Block::kPixels) {
                if (clockwise) {
                    Block::transpose(in + m * Block::kBytes, step, tileColumn + m * kStageBytes, kStageBytes);
                } else {
                    // The window's first row is its last source column.
                    Block::transpose(in + (kStrip - m - Block::kPixels) * Block::kBytes, step,
                                     tileColumn + (m + Block::kPixels - 1) * kStageBytes, -kStageBytes);
                }
            }
        }
    }

    // Asks for the source lines of the tile at destination column `left`
    // (whose source rows exist), a few tiles before they are read: the
    // lines of one tile lie in as many pages, which no hardware prefetcher
    // follows.
    void prefetchTile(int32_t windowTop, int32_t left) const {
        const ptrdiff_t firstPixel = static_cast<ptrdiff_t>(sourceLeft(windowTop)) * Block::kBytes;
        for (int32_t k = 0; k < kTileColumns; ++k) {
            const uint8_t *line = sourceRow(left + k) + firstPixel;
            _mm_prefetch(reinterpret_cast<const char *>(line), _MM_HINT_T0);
            _mm_prefetch(reinterpret_cast<const char *>(line + kSourceBytes - 1), _MM_HINT_T0);
        }
    }

    void prefetchAhead(int32_t windowTop, int32_t x, int32_t right) const {
        const int32_t ahead = x + Block::kPrefetchTiles * kTileColumns;
        if (Block::kPrefetchTiles > 0 && ahead + kTileColumns <= right) prefetchTile(windowTop, ahead);
    }

    // Rows [top, top + rows) (rows <= kStrip), columns [left, right).
    // Each row's stage holds its carry and, after it, its line of the tile.
    void turnStrip(int32_t top, int32_t rows, int32_t left, int32_t right) const {
        alignas(64) uint8_t stages[kStrip * kStageBytes];
        alignas(64) uint8_t input[Block::kBuffered ? Block::kLines * kSourceBytes : 16];
        static_assert(sizeof(stages) + sizeof(input) <= 16 * 1024, "scratch tiles of at most 16 KiB");
        RowOut outs[kStrip];
        const int32_t windowTop = top + kStrip <= src.width ? top : src.width - kStrip;
        uint8_t *const tile = stages + kLineBytes;
        uint8_t *const ownStages = stages + (top - windowTop) * kStageBytes;
        for (int32_t m = 0; m < rows; ++m) {
            beginRow(outs[m], dst.pixels + static_cast<ptrdiff_t>(top + m) * dst.rowBytes + left * Block::kBytes);
            outs[m].headWritten = left > 0 && linesCrossStretches(outs[m].phase, left);
        }
        for (int32_t x = left; x < right; x += kTileColumns) {
            prefetchAhead(windowTop, x, right);
            if (x + kTileColumns <= right) {
                transposeTile(windowTop, x, tile, input);
                for (int32_t m = 0; m < rows; ++m) {
                    storeTileRow(outs[m], ownStages + m * kStageBytes, Block::kTileBytes, dst.store);
                }
            } else {
                // The last tile of the row ends at the row's end.
                transposeTile(windowTop, right - kTileColumns, tile, input);
                const int32_t bytes = (right - x) * Block::kBytes;
                for (int32_t m = 0; m < rows; ++m) {
                    storeTileTail(outs[m], ownStages + m * kStageBytes, Block::kTileBytes, bytes);
                }
            }
        }
        for (int32_t m = 0; m < rows; ++m) {
            uint8_t *stage = ownStages + m * kStageBytes;
            if (right < src.height && outs[m].carrying && linesCrossStretches(outs[m].phase, right)) {
                finishLine(outs[m], stage, top + m, right);
            } else {
                flushRow(outs[m], stage);
            }
        }
    }

    // Whether the line a row's stretch ends in at destination column x
    // (a super-tile boundary) is finished by that stretch, with the first
    // pixels of the next: when the line ends on a pixel boundary and the
    // next stretch has pixels enough. Both stretches ask, and the phase is
    // the same at both ends (super-tiles are whole lines wide).
    bool linesCrossStretches(int32_t phase, int32_t x) const {
        return phase > 0 && (kLineBytes - phase) % Block::kBytes == 0 &&
               (src.height - x) * Block::kBytes >= kLineBytes - phase;
    }

    // The line of destination row y holding the carry, finished with the
    // pixels from column x on (read one by one; they belong to the next
    // super-tile) and streamed whole.
    void finishLine(RowOut &row, uint8_t *stage, int32_t y, int32_t x) const {
        const int32_t pixels = (kLineBytes - row.phase) / Block::kBytes;
        const ptrdiff_t column = static_cast<ptrdiff_t>(clockwise ? y : src.width - 1 - y) * Block::kBytes;
        for (int32_t q = 0; q < pixels; ++q) {
            memcpy(stage + kLineBytes + q * Block::kBytes, sourceRow(x + q) + column, Block::kBytes);
        }
        storeLine(row.next - row.phase, stage + kLineBytes - row.phase, dst.store);
        row.carrying = false;
    }

    void run() const {
        const int32_t firstRow = dst.firstRow;
        const int32_t endRow = dst.firstRow + dst.rows;
        const int32_t width = src.height;  // of the destination
        if (src.width < kStrip || width < kTileColumns || src.pixelBytes != Block::kBytes) {
            turnPixelByPixel(src, dst, clockwise, firstRow, endRow, 0, width);
            return;
        }
        for (int32_t left = 0; left < width; left += Block::kSuperCols) {
            const int32_t right = width - left < Block::kSuperCols ? width : left + Block::kSuperCols;
            // Counter-clockwise, the strips go up the destination so that
            // they still go forwards along the source rows.
            const int32_t strips = (dst.rows + kStrip - 1) / kStrip;
            for (int32_t i = 0; i < strips; ++i) {
                const int32_t top = firstRow + (clockwise ? i : strips - 1 - i) * kStrip;
                const int32_t rows = endRow - top < kStrip ? endRow - top : kStrip;
                if (rows * 4 < kStrip) {
                    turnPixelByPixel(src, dst, clockwise, top, top + rows, left, right);
                } else {
                    turnStrip(top, rows, left, right);
                }
            }
        }
    }
};

template <class Block>
void turnInTiles(const SourcePlane &src, const DestinationRows &dst, bool clockwise) {
    if (dst.rows <= 0 || src.width <= 0 || src.height <= 0) return;
    const TiledTurn<Block> turn{src, dst, clockwise};
    turn.run();
}

}  // namespace

#endif
