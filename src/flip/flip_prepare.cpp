#include "flip/flip_prepare.h"

#include <stddef.h>

#include "bitmap/raw_bitmap.h"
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

// The job fields that come from the source alone.
void describeSource(FlipJob *job, const FilterBaseRecord *base, RawBitmapRecord *src) {
    job->header.cancelRequested = 0;
    job->header.settingB = base->settingB;
    job->header.settingA = base->settingA;
    job->srcBitmap = src;
    job->header.srcRowBytes = src->rowBytes;
    job->srcColumnStride = src->bytesPerPixel;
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

uint8_t *regionTopRow(const RawBitmapRecord *src, const FlipRegion &region) {
    return src->pixels + static_cast<ptrdiff_t>(region.top) * src->rowBytes;
}

// A bitmap made for a region must have that size and the source's pixels.
bool destinationFits(const RawBitmapRecord *dst, const RawBitmapRecord *src, const FlipRegion &region) {
    return dst->width == region.width && dst->height == region.height &&
           dst->bytesPerPixel == src->bytesPerPixel &&
           (dst->pixels != nullptr || region.width == 0 || region.height == 0);
}

}  // namespace

FlipRegion flipRegionOf(const FlipEffectData &data, int32_t width, int32_t height) {
    FlipRegion region{0, 0, width > 0 ? width : 0, height > 0 ? height : 0};
    if (!data.hasSelection) return region;
    clampBounds(data.selLeft, data.selRight, width, &region.left, &region.width);
    clampBounds(data.selTop, data.selBottom, height, &region.top, &region.height);
    return region;
}

HostObject prepareFlipJob(const FlipEffectData &data, FilterBaseRecord *base, HostObject source, FlipJob *job,
                          RowWorker *worker) {
    if (source == nullptr) {
        base->errorCode = kErrorFlipNoSource;
        return nullptr;
    }
    RawBitmapRecord *src = rawBitmapRecordOf(source);
    if (src == nullptr) {
        base->errorCode = kErrorNoBitmap;
        return nullptr;
    }
    describeSource(job, base, src);
    const FlipRegion region = flipRegionOf(data, src->width, src->height);
    if (data.hasSelection && (region.width == 0 || region.height == 0)) return nullptr;

    HostObject created = createRawBitmap(region.width, region.height, src->format);
    RawBitmapRecord *dst = rawBitmapRecordOf(created);
    if (dst == nullptr || !destinationFits(dst, src, region)) {
        if (created != nullptr) hostcall::REALUnlockObject(created);
        base->errorCode = kErrorNoBitmap;
        return nullptr;
    }
    job->header.srcPixels = regionTopRow(src, region);
    job->header.dstPixels = dst->pixels;
    job->srcLeft = region.left;
    job->dstLeft = 0;
    describeRegion(job, region, data.flipType);
    job->header.dstRowBytes = dst->rowBytes;
    job->dstColumnStride = dst->bytesPerPixel;
    job->dstBitmap = dst;
    carryAttributes(src, dst);
    *worker = flipWorkerFor(data.flipType);
    return created;
}

bool prepareFlipJobInPlace(const FlipEffectData &data, FilterBaseRecord *base, HostObject source, FlipJob *job,
                           RowWorker *worker) {
    if (source == nullptr) {
        base->errorCode = kErrorFlipNoSource;
        return false;
    }
    RawBitmapRecord *src = rawBitmapRecordOf(source);
    if (src == nullptr) {
        base->errorCode = kErrorNoBitmap;
        return false;
    }
    describeSource(job, base, src);
    job->header.dstRowBytes = src->rowBytes;
    job->dstColumnStride = src->bytesPerPixel;
    job->dstBitmap = src;
    const FlipRegion region = flipRegionOf(data, src->width, src->height);
    job->header.srcPixels = job->header.dstPixels = regionTopRow(src, region);
    job->srcLeft = job->dstLeft = region.left;
    describeRegion(job, region, data.flipType);
    *worker = flipWorkerFor(data.flipType);
    return true;
}
