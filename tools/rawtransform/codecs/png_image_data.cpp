/*
 * Builds a zlib stream from pixel rows, several strips at a time. Each row is put in file byte
 * order, filtered against the row above and fed to its strip's own raw deflate stream. The calling
 * thread writes the zlib header, hands the finished strips to the sink in row order, and ends with
 * a checksum combined from those of the strips. Workers share the pixels and the compressor for
 * reading only, and each writes to its own Strip, so no lock is needed.
 */
#include "tools/rawtransform/codecs/png_image_data.h"

#include <sched.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

#include <algorithm>
#include <thread>

#include "tools/rawtransform/command_line/interrupt.h"

namespace rawtransform {

namespace {

// These values go into the file as the first byte of a row, and filterRow counts through them, so
// they must stay consecutive.
enum : uint8_t { kFilterNone = 0, kFilterSub = 1, kFilterUp = 2, kFilterAverage = 3, kFilterPaeth = 4 };

// Ties go to a, then b, then c, the order a decoder uses to undo the filter. With a = 10, b = 20,
// c = 15, p is 15, the distances are 5, 5 and 0, and c is chosen.
uint8_t paethPredictor(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = abs(p - a), pb = abs(p - b), pc = abs(p - c);
    if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
    return static_cast<uint8_t>(pb <= pc ? b : c);
}

// libpng's measure for choosing a filter: the sum of the filtered bytes
// taken as signed values; the smallest wins.
inline uint32_t costOf(uint8_t filtered) { return filtered < 128 ? filtered : 256u - filtered; }

// Filters row[from, to) with a predictor into `out`, adding to `cost`, and
// gives up once the cost passes `bound` (checked every 256 bytes).
template <typename Predict>
void filterSpan(const uint8_t *row, size_t from, size_t to, uint8_t *out, uint64_t bound, uint64_t &cost,
                Predict predict) {
    // A span given up leaves the rest of `out` unwritten; its cost is then above `bound`, so
    // filterRow does not pick it. A cost already past the bound on entry skips the span entirely.
    for (size_t start = from; start < to && cost <= bound; start += 256) {
        const size_t stop = std::min(to, start + 256);
        uint32_t part = 0;
        for (size_t i = start; i < stop; ++i) {
            // The difference wraps modulo 256: 5 - 10 is stored as 251, which costs 256 - 251 = 5.
            const uint8_t v = static_cast<uint8_t>(row[i] - predict(i));
            out[i] = v;
            part += costOf(v);
        }
        cost += part;
    }
}

// One filter applied to a row, with its cost; `previous` is the row above
// (zeros for the first), `step` the bytes per pixel. A filter gives up once
// its cost passes `bound`, the cost of the best one so far. One loop per
// filter, so that the compiler sees each one plainly.
uint64_t applyFilter(uint8_t type, const uint8_t *row, const uint8_t *previous, size_t length, size_t step,
                     uint8_t *out, uint64_t bound) {
    // The first pixel has no left neighbour, which counts as zero. It gets its own span, so that
    // row[i - step] is not read before the row's start.
    const size_t head = std::min(step, length);
    uint64_t cost = 0;
    switch (type) {
    case kFilterSub:
        filterSpan(row, 0, head, out, bound, cost, [](size_t) { return 0; });
        filterSpan(row, head, length, out, bound, cost, [&](size_t i) { return row[i - step]; });
        break;
    case kFilterUp:
        filterSpan(row, 0, length, out, bound, cost, [&](size_t i) { return previous[i]; });
        break;
    case kFilterAverage:
        filterSpan(row, 0, head, out, bound, cost, [&](size_t i) { return previous[i] / 2; });
        filterSpan(row, head, length, out, bound, cost, [&](size_t i) { return (row[i - step] + previous[i]) / 2; });
        break;
    case kFilterPaeth:
        filterSpan(row, 0, head, out, bound, cost, [&](size_t i) { return previous[i]; });
        filterSpan(row, head, length, out, bound, cost,
                   [&](size_t i) { return paethPredictor(row[i - step], previous[i], previous[i - step]); });
        break;
    default:
        filterSpan(row, 0, length, out, bound, cost, [](size_t) { return 0; });
        break;
    }
    return cost;
}

// A row as the file holds it: 16-bit samples big-endian.
void fileOrderRow(const PixelRows &rows, int32_t y, uint8_t *out) {
    const uint8_t *in = rows.row(y);
    const size_t length = rows.rowBytes();
    if (rows.bits == 8) {
        memcpy(out, in, length);
        return;
    }
    for (size_t i = 0; i + 1 < length; i += 2) {
        uint16_t v;
        memcpy(&v, in + i, 2);
        out[i] = static_cast<uint8_t>(v >> 8);
        out[i + 1] = static_cast<uint8_t>(v);
    }
}

struct Strip {
    int32_t first = 0, end = 0;  // rows [first, end)
    std::vector<uint8_t> compressed;
    // Adler-32 starts at 1, also for each strip, which adler32_combine relies on.
    uLong adler = 1;
    uLong length = 0;  // bytes before compression
    // Stays false when compress returns early because zlib could not start.
    bool ok = false;
};

class StripCompressor {
public:
    StripCompressor(const PixelRows &rows, RowFilter filter, int level)
        : rows_(rows), filter_(filter), level_(level), step_(static_cast<size_t>(rows.channels * rows.bits / 8)) {}

    void compress(Strip &strip, bool last) const {
        const size_t length = rows_.rowBytes();
        std::vector<uint8_t> previous(length, 0), current(length), filtered(length + 1), trial(length + 1);
        // The first row's filters need the row above it, which belongs to another strip. It is
        // read from the source pixels, so no strip waits for another.
        if (strip.first > 0) fileOrderRow(rows_, strip.first - 1, previous.data());
        z_stream z;
        memset(&z, 0, sizeof z);
        // Negative window bits give raw deflate without zlib's header and checksum, so that the
        // strips can be joined end to end.
        if (deflateInit2(&z, level_, Z_DEFLATED, -15, 8, Z_RLE) != Z_OK) return;
        const uLong rowsInStrip = static_cast<uLong>(strip.end - strip.first);
        // The loop below supplies no further output space, so the buffer must hold the whole
        // compressed strip, flush included.
        strip.compressed.resize(deflateBound(&z, rowsInStrip * (length + 1)) + 16);
        z.next_out = strip.compressed.data();
        z.avail_out = static_cast<uInt>(strip.compressed.size());
        bool ok = true;
        for (int32_t y = strip.first; y < strip.end && ok; ++y) {
            if (interruptRequested()) {
                ok = false;
                break;
            }
            fileOrderRow(rows_, y, current.data());
            uint8_t *chosen = filterRow(current.data(), previous.data(), length, filtered.data(), trial.data());
            // The checksum covers the data before compression, with the filter byte that leads
            // each row.
            strip.adler = adler32(strip.adler, chosen, static_cast<uInt>(length + 1));
            strip.length += static_cast<uLong>(length + 1);
            z.next_in = chosen;
            z.avail_in = static_cast<uInt>(length + 1);
            const bool lastRow = y + 1 == strip.end;
            // Z_SYNC_FLUSH ends a strip on a byte boundary without a final block, so the next can
            // follow directly. Z_FINISH marks the end of the whole stream and so belongs to the
            // last strip alone.
            const int flush = !lastRow ? Z_NO_FLUSH : last ? Z_FINISH : Z_SYNC_FLUSH;
            const int result = deflate(&z, flush);
            ok = ok && z.avail_in == 0 && (result == Z_OK || result == Z_STREAM_END || result == Z_BUF_ERROR);
            // The unfiltered row becomes the row above for the next one, without a copy.
            current.swap(previous);
        }
        strip.compressed.resize(strip.compressed.size() - z.avail_out);
        deflateEnd(&z);
        strip.ok = ok;
    }

private:
    // The row filtered, its filter type first: in `out`, or in `trial`
    // when that held the best; returns which.
    uint8_t *filterRow(const uint8_t *row, const uint8_t *previous, size_t length, uint8_t *out, uint8_t *trial) const {
        if (filter_ == RowFilter::Sub) {
            out[0] = kFilterSub;
            applyFilter(kFilterSub, row, previous, length, step_, out + 1, ~uint64_t{0});
            return out;
        }
        // The highest bound lets the first filter run to its end. Only a lower cost replaces the
        // best, so a tie keeps the earlier type; the swap then frees the beaten buffer for the
        // next trial.
        uint64_t best = ~uint64_t{0};
        uint8_t *bestRow = out;
        uint8_t *spare = trial;
        for (uint8_t type = kFilterNone; type <= kFilterPaeth; ++type) {
            const uint64_t cost = applyFilter(type, row, previous, length, step_, spare + 1, best);
            if (cost < best) {
                best = cost;
                spare[0] = type;
                std::swap(bestRow, spare);
            }
        }
        return bestRow;
    }

    // Held by reference: the caller's PixelRows must outlive the compressor.
    const PixelRows &rows_;
    RowFilter filter_;
    int level_;
    size_t step_;
};

void putWordBigEndian(uint8_t *out, uint32_t v) {
    out[0] = static_cast<uint8_t>(v >> 24);
    out[1] = static_cast<uint8_t>(v >> 16);
    out[2] = static_cast<uint8_t>(v >> 8);
    out[3] = static_cast<uint8_t>(v);
}

}  // namespace

int availableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return std::max(1, CPU_COUNT(&set));
}

bool compressImageData(const PixelRows &rows, RowFilter filter, int level, int threads, const StreamSink &sink,
                       const RowsDone &progress) {
    threads = std::max(1, std::min(threads, 64));
    // Strips of about 1 MiB of pixels: large enough that the flushes between
    // them cost nothing, small enough to share the rows out evenly.
    const size_t rowBytes = std::max<size_t>(rows.rowBytes(), 1);
    // For 4000 RGB pixels of 8 bits a row has 12000 bytes, and 1048576 / 12000 gives 87 rows a
    // strip.
    const int32_t stripRows = static_cast<int32_t>(std::max<size_t>(1, (size_t{1} << 20) / rowBytes));
    const uint8_t header[2] = {0x78, 0x01};
    if (!sink(header, sizeof header)) return false;
    const StripCompressor compressor(rows, filter, level);
    uLong adler = 1;
    for (int32_t batchFirst = 0; batchFirst < rows.height;) {
        // A batch has at most one strip per thread, which bounds the compressed data held at once.
        // At 87 rows a strip and two threads, 200 rows make strips 0-87 and 87-174, then 174-200
        // alone.
        std::vector<Strip> strips;
        for (int t = 0; t < threads && batchFirst < rows.height; ++t) {
            Strip strip;
            strip.first = batchFirst;
            strip.end = static_cast<int32_t>(std::min<int64_t>(rows.height, int64_t{batchFirst} + stripRows));
            batchFirst = strip.end;
            strips.push_back(std::move(strip));
        }
        const bool lastBatch = batchFirst >= rows.height;
        std::vector<std::thread> workers;
        // The vector is complete before any worker starts, so references to its strips stay valid.
        // Strip 0 runs on the calling thread, and all workers are joined before a result is read
        // or the function returns below.
        for (size_t i = 1; i < strips.size(); ++i)
            workers.emplace_back([&, i] { compressor.compress(strips[i], lastBatch && i + 1 == strips.size()); });
        compressor.compress(strips[0], lastBatch && strips.size() == 1);
        for (std::thread &worker : workers) worker.join();
        for (Strip &strip : strips) {
            if (!strip.ok || !sink(strip.compressed.data(), strip.compressed.size())) return false;
            // Combining needs the uncompressed length of the strip being added, and follows the
            // order in which the strips are written.
            adler = adler32_combine(adler, strip.adler, static_cast<z_off_t>(strip.length));
        }
        if (!progress(static_cast<uint64_t>(batchFirst))) return false;
    }
    uint8_t trailer[4];
    putWordBigEndian(trailer, static_cast<uint32_t>(adler));
    return sink(trailer, sizeof trailer);
}

}  // namespace rawtransform
