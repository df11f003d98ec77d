#include "tools/rawtransform/codecs/jpeg_quality.h"

#include <stdlib.h>

namespace rawtransform {

namespace {

// The JPEG standard's example tables (Annex K.1), natural order.
const uint16_t kStandardLuma[64] = {
    16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
    14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
    18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
    49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
const uint16_t kStandardChroma[64] = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99,
    99, 99, 47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

// libjpeg's jpeg_quality_scaling: the percentage the tables are scaled by.
long scalingOf(int quality) { return quality < 50 ? 5000 / quality : 200 - quality * 2; }

// A table entry at a scaling as jpeg_add_quant_table makes it, held within
// what the file's precision allows (baseline files: 255).
long scaledEntry(uint16_t standard, long scaling, long largest) {
    long value = (standard * scaling + 50) / 100;
    if (value < 1) value = 1;
    return value > largest ? largest : value;
}

long differenceAt(const QuantTable &table, const uint16_t *standard, long scaling, long largest) {
    long sum = 0;
    for (int i = 0; i < 64; ++i) sum += labs(static_cast<long>(table[i]) - scaledEntry(standard[i], scaling, largest));
    return sum;
}

long largestEntryOf(const QuantTable &table) {
    long largest = 0;
    for (int i = 0; i < 64; ++i) largest = table[i] > largest ? table[i] : largest;
    return largest;
}

}  // namespace

int estimateJpegQuality(const QuantTable &luma, const QuantTable *chroma) {
    // A table of 16-bit entries was made without the baseline limit.
    long largest = largestEntryOf(luma);
    if (chroma != nullptr && largestEntryOf(*chroma) > largest) largest = largestEntryOf(*chroma);
    const long limit = largest > 255 ? 32767 : 255;
    int best = 100;
    long bestDifference = -1;
    for (int quality = 100; quality >= 1; --quality) {
        const long scaling = scalingOf(quality);
        long difference = differenceAt(luma, kStandardLuma, scaling, limit);
        if (chroma != nullptr) difference += differenceAt(*chroma, kStandardChroma, scaling, limit);
        if (bestDifference < 0 || difference < bestDifference) {
            best = quality;
            bestDifference = difference;
        }
    }
    return best;
}

}  // namespace rawtransform
