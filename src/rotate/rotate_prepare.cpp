#include "rotate/rotate_prepare.h"

#include <math.h>

#include "bitmap/raw_bitmap.h"
#include "plugin/host_entry_table.h"
#include "rotate/rotate_geometry.h"
#include "rotate/rotate_workers.h"

namespace {

struct DestinationSize {
    int32_t width;
    int32_t height;
};

bool isRightAngle(double angle) { return angle == 90.0 || angle == 180.0 || angle == 270.0; }

bool hasOneByteSamples(const RawBitmapRecord &src) { return src.bitsPerChannel == 8; }

// Right angles copy whole pixels of any size. The samplers hold a pixel in
// four samples, and read two-byte samples in pairs of bytes.
bool canRotatePixels(const RawBitmapRecord &src, bool rightAngle) {
    const int32_t bytes = src.bytesPerPixel;
    if (bytes < 1) return false;
    if (rightAngle) return true;
    if (hasOneByteSamples(src)) return bytes <= kMaxSamplesPerPixel;
    return bytes % 2 == 0 && bytes / 2 <= kMaxSamplesPerPixel;
}

// Width x height x bytes per pixel, computed so that nothing overflows.
bool storageFits(DestinationSize size, int32_t bytesPerPixel) {
    const uint64_t width = size.width > 0 ? static_cast<uint64_t>(size.width) : 0;
    const uint64_t height = size.height > 0 ? static_cast<uint64_t>(size.height) : 0;
    const uint64_t rowBytes = width * static_cast<uint64_t>(bytesPerPixel);
    if (rowBytes > kLargestPixelStorage) return false;
    return rowBytes * height <= kLargestPixelStorage;
}

DestinationSize rightAngleSize(const RawBitmapRecord &src, double angle) {
    if (angle == 180.0) return DestinationSize{src.width, src.height};
    return DestinationSize{src.height, src.width};
}

void storeGeometry(RotateJob *job, const RotationGeometry &g, double angle) {
    job->angle = angle;
    job->cosA = g.cosA;
    job->sinA = g.sinA;
    job->minX = g.minX;
    job->minY = g.minY;
    job->maxX = g.maxX;
    job->maxY = g.maxY;
}

void describeSource(RotateJob *job, const FilterBaseRecord &base, const RawBitmapRecord &src) {
    job->header.cancelRequested = 0;
    job->header.settingB = base.settingB;
    job->header.settingA = base.settingA;
    job->header.srcPixels = src.pixels;
    job->header.srcRowBytes = src.rowBytes;
    job->srcWidth = src.width;
    job->srcHeight = src.height;
    job->pixelBytes = src.bytesPerPixel;
}

// A new bitmap of the given size in the source's format, with the source's
// attributes; nil (and no reference left behind) when the host cannot make
// one that has the size and format asked for.
HostObject createDestination(const RawBitmapRecord &src, DestinationSize size, RawBitmapRecord **record) {
    HostObject created = createRawBitmap(size.width, size.height, src.format);
    if (created == nullptr) return nullptr;
    RawBitmapRecord *dst = rawBitmapRecordOf(created);
    if (dst == nullptr || dst->width != size.width || dst->height != size.height || dst->format != src.format) {
        hostcall::REALUnlockObject(created);
        return nullptr;
    }
    carryAttributes(&src, dst);
    *record = dst;
    return created;
}

HostObject refuse(FilterBaseRecord *base, int32_t errorCode) {
    base->errorCode = errorCode;
    return nullptr;
}

// One background sample at a byte offset of the pixel. An offset outside
// the pixel or the four entries is never written: the entry stays 0.
void placeBackgroundSample(RotateJob *job, const RawBitmapRecord &src, uint8_t offset, uint32_t value) {
    if (hasOneByteSamples(src)) {
        if (offset < kMaxSamplesPerPixel && offset < src.bytesPerPixel) {
            job->background8[offset] = static_cast<uint8_t>(value);
        }
        return;
    }
    const int32_t index = offset / 2;
    if (index < kMaxSamplesPerPixel && 2 * index + 1 < src.bytesPerPixel) {
        // 0..255 widened to 0..65535 (v x 257), division first, truncated.
        job->background16[index] = static_cast<uint16_t>(static_cast<double>(value) / 255.0 * 65535.0);
    }
}

}  // namespace

void fillBackgroundPixel(RotateJob *job, const RawBitmapRecord &src, uint32_t backColor) {
    const uint32_t red = (backColor >> 16) & 0xff;
    const uint32_t green = (backColor >> 8) & 0xff;
    const uint32_t blue = backColor & 0xff;
    // A Color's top byte is transparency; formats 13 to 16 store it so, every
    // other format stores opacity.
    const uint32_t transparency = (backColor >> 24) & 0xff;
    const bool storesTransparency = src.format >= 13 && src.format <= 16;
    const uint32_t alpha = storesTransparency ? transparency : 255 - transparency;
    switch (src.channelCount) {
        case 1:
            placeBackgroundSample(job, src, src.redOffset, red);
            break;
        case 2:
            placeBackgroundSample(job, src, src.redOffset, red);
            placeBackgroundSample(job, src, src.alphaOffset, alpha);
            break;
        case 3:
        case 4:
            placeBackgroundSample(job, src, src.redOffset, red);
            placeBackgroundSample(job, src, src.greenOffset, green);
            placeBackgroundSample(job, src, src.blueOffset, blue);
            if (src.channelCount == 4) placeBackgroundSample(job, src, src.alphaOffset, alpha);
            break;
        default:
            break;
    }
}

HostObject prepareRotateJob(FilterBaseRecord *base, HostObject source, RotateJob *job, uint32_t backColor,
                            int32_t method, double normalizedAngle, RowWorker *worker, int32_t *workWeight) {
    base->errorCode = kErrorNone;
    if (source == nullptr) return refuse(base, kErrorRotateNoSource);
    if (!isfinite(normalizedAngle)) return refuse(base, kErrorAngleNotFinite);
    const RawBitmapRecord *src = rawBitmapRecordOf(source);
    if (src == nullptr) return refuse(base, kErrorNoBitmap);
    describeSource(job, *base, *src);

    const bool rightAngle = isRightAngle(normalizedAngle);
    if (!canRotatePixels(*src, rightAngle)) return refuse(base, kErrorPixelLayout);
    DestinationSize size = {};
    if (rightAngle) {
        size = rightAngleSize(*src, normalizedAngle);
    } else {
        const RotationGeometry g = rotationGeometry(src->width, src->height, normalizedAngle);
        if (!g.fits) return refuse(base, kErrorTooLarge);
        storeGeometry(job, g, normalizedAngle);
        size = DestinationSize{g.width, g.height};
    }
    if (!storageFits(size, src->bytesPerPixel)) return refuse(base, kErrorTooLarge);
    job->header.width = size.width;
    job->header.rowCount = size.height;

    RawBitmapRecord *dst = nullptr;
    HostObject created = createDestination(*src, size, &dst);
    if (created == nullptr) return refuse(base, kErrorNoBitmap);
    job->header.dstPixels = dst->pixels;
    job->header.dstRowBytes = dst->rowBytes;
    if (!rightAngle) fillBackgroundPixel(job, *src, backColor);

    const ChosenWorker chosen = rotateWorkerFor(turnOf(normalizedAngle), hasOneByteSamples(*src), method);
    *worker = chosen.worker;
    *workWeight = chosen.workWeight;
    return created;
}
