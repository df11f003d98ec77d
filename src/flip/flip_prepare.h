// Preparing a flip: the region, the destination, the job and its worker.
#ifndef RAWTRANSFORM_FLIP_FLIP_PREPARE_H
#define RAWTRANSFORM_FLIP_FLIP_PREPARE_H

#include <stdint.h>

#include "filterbase/method_flows.h"
#include "flip/flip_records.h"

// The rectangle of the source a flip covers.
struct FlipRegion {
    int32_t left;
    int32_t top;
    int32_t width;
    int32_t height;
};

// The whole width x height bitmap, or the selection clamped to it. Bounds
// are the unsigned values SetSelection stored; a right (bottom) bound that
// wrapped past 2^32 reaches to the edge. The region never leaves the bitmap.
FlipRegion flipRegionOf(const FlipEffectData &data, int32_t width, int32_t height);

// Into a new bitmap of the region's size. Returns the new bitmap with its
// creation reference, or nil when the preparation fails.
HostObject prepareFlipJob(const FlipEffectData &data, FilterBaseRecord *base, HostObject source, FlipJob *job,
                          RowWorker *worker);

// In place, within the source. False when the preparation fails.
bool prepareFlipJobInPlace(const FlipEffectData &data, FilterBaseRecord *base, HostObject source, FlipJob *job,
                           RowWorker *worker);

#endif
