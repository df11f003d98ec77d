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
// - The transposed tile (on the stack) goes out line by line, and every
//   destination line that lies wholly in a row goes out whole, as one
//   (streaming) store, wherever the row starts: a row's bytes that do not
//   yet fill a line wait in the row's carry for the next tile, across
//   super-tiles too (a band's carries outlive its strips). Only the partial
//   lines at a row's two ends are plain stores.
// - The tile grid starts where the band's first row reaches a line boundary
//   (a narrow first tile fills the columns before it), so that when every
//   row starts at the same offset in its line (a pitch of whole lines, as
//   most bitmaps have) every tile row is stored straight from the tile.
//   With other pitches each row has its own offset and its lines are cut
//   from carry and tile.
// - Tiles are visited in super-tiles of kSuperCols destination columns, so
//   the source rows (pages) a strip reads are those the strip before read;
//   a band of kBandRows rows goes through every super-tile before the next
//   band starts.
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
#include "kernels/quarter_turn_blocks.h"  // storeLine, move64
#include "kernels/quarter_turn_plain.h"

namespace {

// One destination row's way out. Its stage holds a line's carry and then
// the row's part of the tile: the `pending` bytes of the line the row has
// reached that are not yet stored wait at the carry's end, just before the
// tile row, and the line they belong to starts at next - pending, on a line
// boundary. A row's first bytes up to its first line boundary are plain
// stores, and so are the pending bytes at the row's end.
struct RowOut {
    uint8_t *next;    // where the row's next byte goes
    int32_t pending;  // bytes of next's line held in the carry
};

// Appends `bytes` bytes at `from` (inside the stage, at least a carry's
// length past its start) to the row: every line they complete is stored
// whole, the rest waits in the carry.
void appendToRow(RowOut &row, uint8_t *stage, uint8_t *from, int32_t bytes, StoreMode store) {
    uint8_t *at = row.next;
    const uint8_t *in = from;
    int32_t left = bytes;
    if (row.pending > 0) {
        // The carry goes just before the new bytes (the tile bytes it
        // overwrites are not this row's to store).
        if (from != stage + kCacheLineBytes) move64(from - kCacheLineBytes, stage);
        at -= row.pending;
        in -= row.pending;
        left += row.pending;
    } else {
        const int32_t head = static_cast<int32_t>(-reinterpret_cast<uintptr_t>(at) & (kCacheLineBytes - 1));
        const int32_t plain = head < left ? head : left;
        if (plain > 0) memcpy(at, in, static_cast<size_t>(plain));
        at += plain;
        in += plain;
        left -= plain;
    }
    for (; left >= kCacheLineBytes; left -= kCacheLineBytes) {
        storeLine(at, in, store);
        at += kCacheLineBytes;
        in += kCacheLineBytes;
    }
    row.pending = left;
    if (left > 0) move64(stage, in + left - kCacheLineBytes);
    row.next += bytes;
}

// The pending bytes, plainly: the row's end.
void finishRow(RowOut &row, const uint8_t *stage) {
    if (row.pending == 0) return;
    memcpy(row.next - row.pending, stage + kCacheLineBytes - row.pending, static_cast<size_t>(row.pending));
    row.pending = 0;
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
//   kBuffered    whether each group of kLines source reads is first copied
//                into a buffer on the stack: a transpose that reads 8 or more
//                lines several times would otherwise keep more lines of one
//                L1 set (rows 4 KiB apart) than the set holds
// The stack holds kStripRows x (64 + kTileBytes) bytes of tile and carries
// (at most 10 KiB), the small input buffer, and a band's carries
// (kBandRows x 64 bytes).
//   transpose(in, inStep, out, outStep): kLines lines of kPixels pixels,
//       line k at in + k * inStep, turned over the diagonal: output line m
//       (at out + m * outStep) holds pixel m of every input line in order.

// The order of a tile's blocks. Clockwise, the tile's first column is the
// last source row of its span, so going from the tile's last column to its
// first reads the source rows upwards in memory, as counter-clockwise turns
// do: measured 1.1-1.25x clockwise for blocks of 4 source rows of 3-byte
// pixels, nothing for blocks of 16 (every block writes its own columns of
// the tile, so either order gives the same tile).
enum class BlockOrder { FirstColumnFirst, AscendingSourceRows };

template <class Block, BlockOrder kOrder = BlockOrder::FirstColumnFirst>
struct TiledTurn {
    static const int32_t kTileColumns = Block::kTileBytes / Block::kBytes;
    static const int32_t kStrip = Block::kStripRows;
    static const int32_t kSourceBytes = kStrip * Block::kBytes;  // read of each source row
    // A row's stage: its carry, then its row of the tile.
    static const int32_t kStageBytes = kCacheLineBytes + Block::kTileBytes;
    // Destination rows whose carries are kept from one super-tile to the
    // next: whole strips, reading up to 2 KiB of each source row, so that
    // the line a band shares with the next one (source rows that do not
    // start on a line) is a small part of what the band reads (measured:
    // 2 KiB beat 512 bytes on rows padded by 12); at most 256 rows, 16 KiB
    // of carries.
    static const int32_t kBandRowsWanted = 2048 / Block::kBytes < 256 ? 2048 / Block::kBytes : 256;
    static const int32_t kBandRows = kBandRowsWanted / kStrip * kStrip;
    static_assert(Block::kTileBytes % kCacheLineBytes == 0, "whole lines per tile row");
    static_assert(Block::kSuperCols * Block::kBytes % kCacheLineBytes == 0, "whole lines per super-tile row");
    static_assert(!Block::kBuffered || kSourceBytes % 16 == 0, "whole vectors per buffered source read");
    static_assert(kBandRows % kStrip == 0, "whole strips per band");
    // The narrow first tile reads up to 64 columns rounded up to whole
    // transposes, within one tile.
    static_assert(kTileColumns >= kCacheLineBytes, "a narrow first tile fits in a tile");

    // What a band keeps of each of its rows between super-tiles.
    struct Carries {
        alignas(64) uint8_t lines[kBandRows][kCacheLineBytes];
        RowOut rows[kBandRows];
    };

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
    // [left, left + columns) (columns rounded up to whole transposes, at
    // most kTileColumns) into the tile, whose line w lies at
    // tile + w * kStageBytes. `input` holds kLines source reads for a Block
    // that takes them from there. The step stays a constant: a step known
    // only at run time takes registers the transposes of a 32-bit build need
    // (it cost a third of the 8-byte clockwise turn, measured).
    void transposeTile(int32_t windowTop, int32_t left, uint8_t *tile, uint8_t *input,
                       int32_t columns = kTileColumns) const {
        const ptrdiff_t firstPixel = static_cast<ptrdiff_t>(sourceLeft(windowTop)) * Block::kBytes;
        const ptrdiff_t pitch = clockwise ? -static_cast<ptrdiff_t>(src.rowBytes) : src.rowBytes;
        const int32_t blocks = (columns + Block::kLines - 1) / Block::kLines;
        const bool lastColumnFirst = clockwise && kOrder == BlockOrder::AscendingSourceRows;
        for (int32_t block = 0; block < blocks; ++block) {
            const int32_t k = (lastColumnFirst ? blocks - 1 - block : block) * Block::kLines;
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

    // Tile rows lie as far apart as destination rows do, modulo a line: a
    // destination line then comes from one aligned stretch of the tile, and
    // a row's way out reads no vector across two lines of the stage.
    // Rows [top, top + rows) (within one window), columns [left, right), of
    // which [0, origin) is the narrow first tile when left is 0. `kept` and
    // `carries` are the rows' own, kept from the super-tile before; without
    // them (rows that reach a line boundary at every super-tile's edge) each
    // super-tile starts and ends its rows itself.
    void turnStrip(int32_t top, int32_t rows, int32_t left, int32_t right, int32_t origin, RowOut *kept,
                   uint8_t (*carries)[kCacheLineBytes]) const {
        RowOut own[kStrip];
        RowOut *const rowOut = kept != nullptr ? kept : own;
        alignas(64) uint8_t stages[kStrip * kStageBytes];
        alignas(64) uint8_t input[Block::kBuffered ? Block::kLines * kSourceBytes : 16];
        static_assert(sizeof(stages) + sizeof(input) <= 16 * 1024, "scratch tiles of at most 16 KiB");
        const int32_t windowTop = windowOf(top);
        uint8_t *const tile = stages + kCacheLineBytes;
        uint8_t *const ownStages = stages + (top - windowTop) * kStageBytes;
        int32_t x = left;
        if (left == 0 || kept == nullptr) {
            for (int32_t m = 0; m < rows; ++m) {
                uint8_t *row = dst.pixels + static_cast<ptrdiff_t>(top + m) * dst.rowBytes;
                rowOut[m] = RowOut{row + left * Block::kBytes, 0};
            }
        }
        if (left == 0) {
            if (origin > 0) {
                transposeTile(windowTop, 0, tile, input, origin);
                for (int32_t m = 0; m < rows; ++m) {
                    uint8_t *stage = ownStages + m * kStageBytes;
                    appendToRow(rowOut[m], stage, stage + kCacheLineBytes, origin * Block::kBytes, dst.store);
                }
                x = origin;
            }
        } else if (kept != nullptr) {
            for (int32_t m = 0; m < rows; ++m) {
                if (rowOut[m].pending > 0) move64(ownStages + m * kStageBytes, carries[m]);
            }
        }
        for (; x < right; x += kTileColumns) {
            if (x + kTileColumns <= right) {
                transposeTile(windowTop, x, tile, input);
                for (int32_t m = 0; m < rows; ++m) {
                    uint8_t *stage = ownStages + m * kStageBytes;
                    appendToRow(rowOut[m], stage, stage + kCacheLineBytes, Block::kTileBytes, dst.store);
                }
            } else {
                // The last tile of the row ends at the row's end.
                transposeTile(windowTop, right - kTileColumns, tile, input);
                const int32_t bytes = (right - x) * Block::kBytes;
                for (int32_t m = 0; m < rows; ++m) {
                    uint8_t *stage = ownStages + m * kStageBytes;
                    appendToRow(rowOut[m], stage, stage + kCacheLineBytes + Block::kTileBytes - bytes, bytes,
                                dst.store);
                }
            }
        }
        for (int32_t m = 0; m < rows; ++m) {
            uint8_t *stage = ownStages + m * kStageBytes;
            if (right == src.height || kept == nullptr) {
                finishRow(rowOut[m], stage);
            } else if (rowOut[m].pending > 0) {
                move64(carries[m], stage);
            }
        }
    }

    // Columns before the first at which destination row y starts a line,
    // when there is one within a line's reach (none for some offsets of
    // 6-byte pixels).
    int32_t originFor(int32_t y) const {
        const uintptr_t start = reinterpret_cast<uintptr_t>(dst.pixels + static_cast<ptrdiff_t>(y) * dst.rowBytes);
        for (int32_t columns = 0; columns * Block::kBytes < kCacheLineBytes; ++columns) {
            if (((start + static_cast<uintptr_t>(columns * Block::kBytes)) & (kCacheLineBytes - 1)) == 0) {
                return columns;
            }
        }
        return 0;
    }

    // Rows [first, end) cut on a grid of `period` rows: the first part up
    // to the next grid row, then whole periods, the last cut at the end.
    struct Cuts {
        int32_t first, end;
        int32_t second;  // the first grid row after `first`
        int32_t period;
        int32_t count;
        int32_t top(int32_t k) const { return k == 0 ? first : second + (k - 1) * period; }
        int32_t bottom(int32_t k) const {
            const int32_t next = second + k * period;
            return next < end ? next : end;
        }
    };

    // The destination row, modulo `period`, at which a run of destination
    // rows reads source rows from a boundary of `alignment` bytes on (when
    // the source rows start on a whole number of pixels past one): the grid
    // of windows (a window's read of a source row then starts on a half
    // line, never costing a second line) and of bands (whose reads then
    // end on a whole line, so that no line is fetched again by the next).
    int32_t gridPhase(int32_t period, int32_t alignment) const {
        const int32_t offset = static_cast<int32_t>(reinterpret_cast<uintptr_t>(src.pixels) & (alignment - 1));
        const bool whole = (kSourceBytes & (kSourceBytes - 1)) == 0 && kCacheLineBytes % kSourceBytes == 0;
        if (!whole || offset % Block::kBytes != 0) return dst.firstRow % period;
        // Clockwise, destination row y reads source column y; counter-
        // clockwise, the rows before y read source columns from src.width - y on.
        const int32_t pixels = offset / Block::kBytes;
        const int32_t phase = clockwise ? -pixels : src.width + pixels;
        return (phase % period + period) % period;
    }

    Cuts cutsOf(int32_t first, int32_t end, int32_t period, int32_t phase) const {
        const int32_t into = ((first - phase) % period + period) % period;
        const int32_t second = first + period - into;
        const int32_t count = second >= end ? 1 : 1 + (end - second + period - 1) / period;
        return Cuts{first, end, second, period, count};
    }

    // The window of the strip that starts at row `top`: its grid window,
    // moved inside the source where that window is not.
    int32_t windowOf(int32_t top) const {
        const int32_t phase = gridPhase(kStrip, kSourceBytes);
        int32_t window = top - ((top - phase) % kStrip + kStrip) % kStrip;
        if (window + kStrip > src.width) window = src.width - kStrip;
        return window < 0 ? 0 : window;
    }

    // Whether every destination row of the group reaches a line boundary
    // at each super-tile's edge: a pitch of whole lines and a tile origin
    // on a line (none exists for some offsets of 6-byte pixels).
    bool rowsMeetLinesAtSuperTiles() const {
        const uintptr_t first = reinterpret_cast<uintptr_t>(
            dst.pixels + static_cast<ptrdiff_t>(dst.firstRow) * dst.rowBytes + originFor(dst.firstRow) * Block::kBytes);
        return dst.rowBytes % kCacheLineBytes == 0 && first % kCacheLineBytes == 0;
    }

    // Rows [top, end) (at most kBandRows when `carries` keeps their lines
    // between super-tiles): every super-tile, each strip in it.
    void turnBand(int32_t top, int32_t end, Carries *carries) const {
        const int32_t width = src.height;  // of the destination
        const Cuts strips = cutsOf(top, end, kStrip, gridPhase(kStrip, kSourceBytes));
        const int32_t origin = originFor(top);
        for (int32_t left = 0; left < width;) {
            const int32_t next = (left == 0 ? origin : left) + Block::kSuperCols;
            const int32_t right = next < width ? next : width;
            // Counter-clockwise, the strips go up the destination so that
            // they still go forwards along the source rows.
            for (int32_t i = 0; i < strips.count; ++i) {
                const int32_t k = clockwise ? i : strips.count - 1 - i;
                const int32_t stripTop = strips.top(k);
                const int32_t stripRows = strips.bottom(k) - stripTop;
                if (stripRows * 4 < kStrip) {
                    turnPixelByPixel(src, dst, clockwise, stripTop, stripTop + stripRows, left, right);
                } else {
                    RowOut *kept = carries != nullptr ? carries->rows + (stripTop - top) : nullptr;
                    uint8_t(*lines)[kCacheLineBytes] = carries != nullptr ? carries->lines + (stripTop - top) : nullptr;
                    turnStrip(stripTop, stripRows, left, right, origin, kept, lines);
                }
            }
            left = right;
        }
    }

    void run() const {
        const int32_t firstRow = dst.firstRow;
        const int32_t endRow = dst.firstRow + dst.rows;
        const int32_t width = src.height;  // of the destination
        if (src.width < kStrip || width < kTileColumns || src.pixelBytes != Block::kBytes) {
            turnPixelByPixel(src, dst, clockwise, firstRow, endRow, 0, width);
            return;
        }
        if (rowsMeetLinesAtSuperTiles()) {
            // Nothing to carry: the whole group is one band, each source
            // row read as far as the group reaches on every visit.
            turnBand(firstRow, endRow, nullptr);
            return;
        }
        Carries carries;
        const Cuts bands = cutsOf(firstRow, endRow, kBandRows, gridPhase(kBandRows, kCacheLineBytes));
        for (int32_t i = 0; i < bands.count; ++i) {
            const int32_t k = clockwise ? i : bands.count - 1 - i;
            turnBand(bands.top(k), bands.bottom(k), &carries);
        }
    }
};

template <class Block, BlockOrder kOrder = BlockOrder::FirstColumnFirst>
void turnInTiles(const SourcePlane &src, const DestinationRows &dst, bool clockwise) {
    if (dst.rows <= 0 || src.width <= 0 || src.height <= 0) return;
    const TiledTurn<Block, kOrder> turn{src, dst, clockwise};
    turn.run();
}

// With `WholeLines` (its blocks in `wholeLinesOrder`) where every
// destination row starts at the same offset in its line (a pitch of whole
// lines), with `OtherPitches` elsewhere: the two walks have their best tile
// shapes apart for some pixel sizes.
template <class WholeLines, class OtherPitches, BlockOrder wholeLinesOrder = BlockOrder::FirstColumnFirst>
void turnInTilesByPitch(const SourcePlane &src, const DestinationRows &dst, bool clockwise) {
    if (dst.rowBytes % kCacheLineBytes == 0) {
        turnInTiles<WholeLines, wholeLinesOrder>(src, dst, clockwise);
    } else {
        turnInTiles<OtherPitches>(src, dst, clockwise);
    }
}

}  // namespace

#endif
