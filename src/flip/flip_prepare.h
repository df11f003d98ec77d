// Preparing a flip: the region, the job builders, and the preparations that
// check the records, make the destination and pick the worker.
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

// The pure job builders: fill a zero-filled `job` from the settings, the
// base's record and the bitmap records; no host call, no check.
// Into a new bitmap: `destination` has the size of the settings' region.
void buildFlipJob(FlipJob *job, const FlipEffectData &settings, const FilterBaseRecord &base,
                  RawBitmapRecord *source, RawBitmapRecord *destination);
// In place: the region of `bitmap` is both source and destination.
void buildFlipJobInPlace(FlipJob *job, const FlipEffectData &settings, const FilterBaseRecord &base,
                         RawBitmapRecord *bitmap);

// The preparations: the host calls and checks around the builders. Each
// sets base->errorCode on failure (4 nil source; 18 no record, no pixel
// storage for the source's pixels, or no usable new bitmap) and leaves it
// as it was otherwise.
//
// Into a new bitmap of the region's size. Returns the new bitmap with its
// creation reference, or nil when the preparation fails or the selection
// holds no pixel (errorCode untouched).
HostObject prepareFlipJob(const FlipEffectData &data, FilterBaseRecord *base, HostObject source, FlipJob *job,
                          RowWorker *worker);

// In place, within the source. False when the preparation fails.
bool prepareFlipJobInPlace(const FlipEffectData &data, FilterBaseRecord *base, HostObject source, FlipJob *job,
                           RowWorker *worker);

#endif
