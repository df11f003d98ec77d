#include "flip/flip_prepare.h"

#include <stddef.h>

#include "bitmap/raw_bitmap.h"
#include "bitmap/record_checks.h"
#include "filterbase/job_header.h"
#include "flip/flip_workers.h"
#include "plugin/host_entry_table.h"

namespace {

int32_t halfOf(int32_t n) { return n / 2 + (n % 2); }

// One axis of a selection: [low, high) clamped to [0, extent].
void clampBounds(uint32_t low, uint32_t high, int32_t extent, int32_t *start, int32_t *length) {
    const uint32_t limit = extent > 0 ? static_cast<uint32_t>(extent) : 0u;
    const uint32_t first = low < limit ? low : limit;
    uint32_t end = high < limit ? high : limit;
    if (high < low) end = limit;  // x + width wrapped past 2^32
    *start = static_cast<int32_t>(first);
    *length = static_cast<int32_t>(end - first);
}

void describeRegion(FlipJob *job, const FlipRegion &region, int32_t flipType) {
    job->header.width = region.width;
    job->halfWidth = halfOf(region.width);
    if (flipType == kFlipHorizontal) {
        job->header.rowCount = region.height;
    } else {
        job->regionHeight = region.height;
        job->header.rowCount = halfOf(region.height);
    }
}

// The first byte of the region's top row, column 0, for every region, an
// empty one included: the job is part of the interface with the base, which
// may read it whatever the workers do with it. Taken as an integer address,
// so a bitmap without storage (nil pixels, no pixel to hold) forms no pointer
// arithmetic on nil; the workers never touch the rows of an empty region.
uint8_t *regionTopRow(const RawBitmapRecord *src, const FlipRegion &region) {
    const uintptr_t first = reinterpret_cast<uintptr_t>(src->pixels);
    const uintptr_t offset = static_cast<uintptr_t>(region.top) * static_cast<uintptr_t>(src->rowBytes);
    return reinterpret_cast<uint8_t *>(first + offset);
}

// The fields both builders fill alike: the header from the source, the
// source side and the region.
void describeSourceRegion(FlipJob *job, const FlipEffectData &settings, const FilterBaseRecord &base,
                          RawBitmapRecord *src, const FlipRegion &region) {
    fillJobHeaderFromSource(&job->header, base, *src);
    job->header.srcPixels = regionTopRow(src, region);
    job->srcBitmap = src;
    job->srcColumnStride = src->bytesPerPixel;
    job->srcLeft = region.left;
    describeRegion(job, region, settings.flipType);
}

// The source's record when the preparation may go on; nil, with errorCode
// set, when there is no source, no record, or no storage for its pixels.
RawBitmapRecord *sourceRecordOf(FilterBaseRecord *base, HostObject source) {
    if (source == nullptr) {
        base->errorCode = kErrorFlipNoSource;
        return nullptr;
    }
    RawBitmapRecord *src = rawBitmapRecordOf(source);
    if (src == nullptr || !usableSource(*src)) {
        base->errorCode = kErrorNoBitmap;
        return nullptr;
    }
    return src;
}

}  // namespace

FlipRegion flipRegionOf(const FlipEffectData &data, int32_t width, int32_t height) {
    FlipRegion region{0, 0, width > 0 ? width : 0, height > 0 ? height : 0};
    if (!data.hasSelection) return region;
    clampBounds(data.selLeft, data.selRight, width, &region.left, &region.width);
    clampBounds(data.selTop, data.selBottom, height, &region.top, &region.height);
    return region;
}

void buildFlipJob(FlipJob *job, const FlipEffectData &settings, const FilterBaseRecord &base,
                  RawBitmapRecord *source, RawBitmapRecord *destination) {
    const FlipRegion region = flipRegionOf(settings, source->width, source->height);
    describeSourceRegion(job, settings, base, source, region);
    job->header.dstPixels = destination->pixels;
    job->header.dstRowBytes = destination->rowBytes;
    job->dstColumnStride = destination->bytesPerPixel;
    job->dstBitmap = destination;
    job->dstLeft = 0;
}

void buildFlipJobInPlace(FlipJob *job, const FlipEffectData &settings, const FilterBaseRecord &base,
                         RawBitmapRecord *bitmap) {
    const FlipRegion region = flipRegionOf(settings, bitmap->width, bitmap->height);
    describeSourceRegion(job, settings, base, bitmap, region);
    job->header.dstPixels = job->header.srcPixels;
    job->header.dstRowBytes = bitmap->rowBytes;
    job->dstColumnStride = bitmap->bytesPerPixel;
    job->dstBitmap = bitmap;
    job->dstLeft = region.left;
}

HostObject prepareFlipJob(const FlipEffectData &data, FilterBaseRecord *base, HostObject source, FlipJob *job,
                          RowWorker *worker) {
    RawBitmapRecord *src = sourceRecordOf(base, source);
    if (src == nullptr) return nullptr;
    const FlipRegion region = flipRegionOf(data, src->width, src->height);
    if (data.hasSelection && (region.width == 0 || region.height == 0)) return nullptr;

    HostObject created = createRawBitmap(region.width, region.height, src->format);
    RawBitmapRecord *dst = rawBitmapRecordOf(created);
    if (dst == nullptr || !usableDestination(*dst, region.width, region.height, *src)) {
        if (created != nullptr) hostcall::REALUnlockObject(created);
        base->errorCode = kErrorNoBitmap;
        return nullptr;
    }
    carryAttributes(src, dst);
    buildFlipJob(job, data, *base, src, dst);
    *worker = flipWorkerFor(data.flipType);
    return created;
}

bool prepareFlipJobInPlace(const FlipEffectData &data, FilterBaseRecord *base, HostObject source, FlipJob *job,
                           RowWorker *worker) {
    RawBitmapRecord *src = sourceRecordOf(base, source);
    if (src == nullptr) return false;
    buildFlipJobInPlace(job, data, *base, src);
    *worker = flipWorkerFor(data.flipType);
    return true;
}
