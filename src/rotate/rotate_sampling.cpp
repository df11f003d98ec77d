// Rotation by any other angle: the samplers of the dispatch table fill
// groups of destination rows from the job's turn and background.
#include "filterbase/row_worker_frame.h"
#include "kernels/kernel_table.h"
#include "rotate/rotate_job.h"
#include "rotate/rotate_workers.h"

namespace {

// A sampler asks for the largest groups the frame allows: its kernels walk
// the destination in square tiles, and a tile's source area is fetched
// once for all the tile's rows.
const int32_t kSamplingGroupRows = kMaxRowGroup;

// Samples a sampler looks at: the preparation never hands it more than
// four; the bound keeps a job made some other way from reaching past the
// background or a neighbour buffer.
template <typename Sample>
int32_t samplesOf(const RotateJob &job) {
    const int32_t samples = job.pixelBytes / static_cast<int32_t>(sizeof(Sample));
    if (samples < 0) return 0;
    return samples < kMaxSamplesPerPixel ? samples : kMaxSamplesPerPixel;
}

const void *backgroundOf(const RotateJob &job, uint8_t) { return job.background8; }
const void *backgroundOf(const RotateJob &job, uint16_t) { return job.background16; }

template <typename Sample>
int32_t sampleSlice(RowSlice *slice, SampleRowsFn sample) {
    const RotateJob &first = *static_cast<const RotateJob *>(slice->job);
    const int32_t samples = samplesOf<Sample>(first);
    return runRowGroupWorkerFrame<RotateJob>(
        slice, kSamplingGroupRows, static_cast<int64_t>(first.header.width) * first.pixelBytes,
        [sample, samples](const RotateJob &job, int32_t firstRow, int32_t rows) {
            const SourcePlane src{job.header.srcPixels, job.header.srcRowBytes, job.srcWidth, job.srcHeight,
                                  job.pixelBytes};
            const DestinationRows dst{job.header.dstPixels, job.header.dstRowBytes, job.header.width, firstRow,
                                      rows, job.pixelBytes, StoreMode::Cached};
            const SamplingPlane plane{job.minX, job.minY, job.cosA, job.sinA};
            sample(src, dst, plane, backgroundOf(job, Sample()), samples);
        });
}

}  // namespace

int32_t RT_STDCALL RT_REALIGNS_STACK rotateRowsNearest8(RowSlice *slice) { return sampleSlice<uint8_t>(slice, kernelTable().nearest8); }

int32_t RT_STDCALL RT_REALIGNS_STACK rotateRowsNearest16(RowSlice *slice) {
    return sampleSlice<uint16_t>(slice, kernelTable().nearest16);
}

int32_t RT_STDCALL RT_REALIGNS_STACK rotateRowsColorWeight8(RowSlice *slice) {
    return sampleSlice<uint8_t>(slice, kernelTable().colorWeight8);
}

int32_t RT_STDCALL RT_REALIGNS_STACK rotateRowsColorWeight16(RowSlice *slice) {
    return sampleSlice<uint16_t>(slice, kernelTable().colorWeight16);
}
