/*
 * Turns a rotation request into a filled job, a new destination bitmap and a row worker with its
 * weight. prepareRotateJob drives the rest: planRotation settles layout and size from the source
 * record alone, so a rotation that cannot be made is refused before a bitmap is created. The
 * destination, the job and the worker then follow from that one plan. A failure leaves its code in
 * the base record and comes back as nil.
 */
#include "rotate/rotate_prepare.h"

#include <string.h>

#include "bitmap/pixel_format.h"
#include "bitmap/raw_bitmap.h"
#include "bitmap/record_checks.h"
#include "filterbase/job_header.h"
#include "plugin/host_entry_table.h"
#include "rotate/rotate_geometry.h"
#include "rotate/rotate_workers.h"

namespace {

// Right angles copy whole pixels of any size. The samplers hold a pixel in
// four samples, and read two-byte samples in pairs of bytes.
bool canRotatePixels(const RawBitmapRecord &src, bool rightAngle) {
    const int32_t bytes = src.bytesPerPixel;
    if (bytes < 1) return false;
    if (rightAngle) return true;
    if (hasOneByteSamples(src)) return bytes <= kMaxSamplesPerPixel;
    // With two-byte samples, 8 bytes are four samples and pass, while 3 bytes (odd) and 10 bytes
    // (five samples) are refused.
    return bytes % 2 == 0 && bytes / 2 <= kMaxSamplesPerPixel;
}

// Width x height x bytes per pixel, computed so that nothing overflows.
bool storageFits(int32_t width, int32_t height, int32_t bytesPerPixel) {
    // A negative size counts as 0, since a direct cast to unsigned would make it huge. An empty
    // size therefore passes.
    const uint64_t w = width > 0 ? static_cast<uint64_t>(width) : 0;
    const uint64_t h = height > 0 ? static_cast<uint64_t>(height) : 0;
    const uint64_t rowBytes = w * static_cast<uint64_t>(bytesPerPixel);
    // Checking one row first keeps the next product below 2^62. For example, 30000 x 20000 at 4
    // bytes gives rows of 120000 bytes, which pass, but 2400000000 in total, which is over the
    // limit.
    if (rowBytes > kLargestPixelStorage) return false;
    return rowBytes * h <= kLargestPixelStorage;
}

// Takes over the values the size was computed from instead of computing them again, so sampling
// and bitmap size rest on the same rounded cosine and sine.
void storeGeometry(RotateJob *job, const RotationGeometry &g, double angle) {
    job->angle = angle;
    job->cosA = g.cosA;
    job->sinA = g.sinA;
    job->minX = g.minX;
    job->minY = g.minY;
    job->maxX = g.maxX;
    job->maxY = g.maxY;
}

// A new bitmap of the plan's size in the source's format, with the source's
// attributes; nil (and no reference left behind) when the host cannot make
// one that has the size, format and pixel storage asked for.
HostObject createDestination(const RawBitmapRecord &src, const RotationPlan &plan, RawBitmapRecord **record) {
    HostObject created = createRawBitmap(plan.width, plan.height, src.format);
    if (created == nullptr) return nullptr;
    RawBitmapRecord *dst = rawBitmapRecordOf(created);
    if (dst == nullptr || !usableDestination(*dst, plan.width, plan.height, src)) {
        // The object exists even if its record does not, so both failures must give the reference
        // back.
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

}  // namespace

int32_t planRotation(const RawBitmapRecord &src, const RotationAngle &angle, RotationPlan *plan) {
    *plan = RotationPlan{};
    plan->turn = angle.turn;
    plan->angle = angle.degrees;
    // Has to come before the sizing: turnedSize reports 0 x 0 as fitting for such an angle, and
    // the plan would be accepted.
    if (plan->turn == Turn::NotFinite) return kErrorAngleNotFinite;
    if (!canRotatePixels(src, isRightAngleTurn(plan->turn))) return kErrorPixelLayout;
    const TurnedSize size = turnedSize(angle, src.width, src.height);
    // storageFits alone would not catch this: a saturated 2147483647 x 1 at one byte per pixel is
    // exactly the limit and passes.
    if (!size.fits) return kErrorTooLarge;
    plan->geometry = size.geometry;
    plan->width = size.width;
    plan->height = size.height;
    if (!storageFits(plan->width, plan->height, src.bytesPerPixel)) return kErrorTooLarge;
    return kErrorNone;
}

void fillJobBackground(RotateJob *job, const RawBitmapRecord &src, uint32_t backColor) {
    const ColorPixel pixel = colorPixelOf(src, backColor);
    static_assert(sizeof pixel.bytes == sizeof job->background8, "one-byte background samples");
    static_assert(sizeof pixel.samples == sizeof job->background16, "two-byte background samples");
    memcpy(job->background8, pixel.bytes, sizeof job->background8);
    memcpy(job->background16, pixel.samples, sizeof job->background16);
}

void buildRotateJob(RotateJob *job, const FilterBaseRecord &base, const RawBitmapRecord &src,
                    const RawBitmapRecord &dst, const RotationPlan &plan, uint32_t backColor) {
    fillJobHeaderFromSource(&job->header, base, src);
    // Written after the header is filled from the source, so the destination's size stands: a
    // quarter turn of 600 x 400 has width 400 and 600 rows.
    job->header.width = plan.width;
    job->header.rowCount = plan.height;
    job->header.dstPixels = dst.pixels;
    job->header.dstRowBytes = dst.rowBytes;
    job->srcWidth = src.width;
    job->srcHeight = src.height;
    job->pixelBytes = src.bytesPerPixel;
    if (isRightAngleTurn(plan.turn)) return;
    storeGeometry(job, plan.geometry, plan.angle);
    fillJobBackground(job, src, backColor);
}

HostObject prepareRotateJob(FilterBaseRecord *base, HostObject source, RotateJob *job, uint32_t backColor,
                            int32_t method, const RotationAngle &angle, RowWorker *worker, int32_t *workWeight) {
    base->errorCode = kErrorNone;
    if (source == nullptr) return refuse(base, kErrorRotateNoSource);
    // Tested before the source's record is read, so a bad angle is reported ahead of an unusable
    // bitmap.
    if (angle.turn == Turn::NotFinite) return refuse(base, kErrorAngleNotFinite);
    const RawBitmapRecord *src = rawBitmapRecordOf(source);
    if (src == nullptr || !usableSource(*src)) return refuse(base, kErrorNoBitmap);
    RotationPlan plan;
    const int32_t planned = planRotation(*src, angle, &plan);
    if (planned != kErrorNone) return refuse(base, planned);

    RawBitmapRecord *dst = nullptr;
    HostObject created = createDestination(*src, plan, &dst);
    if (created == nullptr) return refuse(base, kErrorNoBitmap);
    buildRotateJob(job, *base, *src, *dst, plan, backColor);

    // No step after the creation reports an error, so the outputs are set and the new reference
    // passes to the caller together.
    const ChosenWorker chosen = rotateWorkerFor(plan.turn, hasOneByteSamples(*src), method);
    *worker = chosen.worker;
    *workWeight = chosen.workWeight;
    return created;
}
