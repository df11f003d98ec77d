// The quality a JPEG file was encoded at, read back from its quantization
// tables as ImageMagick does: the IJG quality (libjpeg's jpeg_set_quality
// scaling of the tables in the JPEG standard's Annex K) whose tables come
// closest. Re-encoding at that quality gives a file of about IN's size and
// loses about as little again as IN lost once.
#ifndef RAWTRANSFORM_TOOL_JPEG_QUALITY_H
#define RAWTRANSFORM_TOOL_JPEG_QUALITY_H

#include <stdint.h>

namespace rawtransform {

// A quantization table in natural (row by row) order, as libjpeg holds it.
typedef uint16_t QuantTable[64];

// 1 to 100 from the luma table and, when not null, the chroma table: the
// quality whose scaled tables differ least from them in all (the highest
// such quality on a tie). Exact for the files libjpeg made at any quality.
int estimateJpegQuality(const QuantTable &luma, const QuantTable *chroma);

}  // namespace rawtransform

#endif
