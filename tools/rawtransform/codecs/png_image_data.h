// The image data of a PNG file (its filtered, compressed rows) made on
// several threads: the rows are cut into strips, each strip filtered and
// compressed on its own, and the strips joined into one zlib stream. With
// run-length matching (zlib's Z_RLE, distance 1 only) a strip loses nothing
// by starting without the rows before it, so the file is as small as one
// compressed in one piece.
#ifndef RAWTRANSFORM_TOOL_PNG_IMAGE_DATA_H
#define RAWTRANSFORM_TOOL_PNG_IMAGE_DATA_H

#include <stdint.h>

#include <functional>
#include <vector>

#include "tools/rawtransform/codecs/pixel_rows.h"

namespace rawtransform {

enum class RowFilter { Sub, Adaptive };

// Receives the zlib stream piece by piece, in order; false stops the work.
typedef std::function<bool(const uint8_t *data, size_t size)> StreamSink;
// Told how many rows are done after each batch of strips; false stops it.
typedef std::function<bool(uint64_t rowsDone)> RowsDone;

// Filters and compresses the rows (16-bit samples in the machine's order are
// written big-endian) at zlib `level` on `threads` threads; false when the
// sink or the progress stopped it, or zlib failed.
bool compressImageData(const PixelRows &rows, RowFilter filter, int level, int threads, const StreamSink &sink,
                       const RowsDone &progress);

// The processors this process may run on.
int availableProcessors();

}  // namespace rawtransform

#endif
