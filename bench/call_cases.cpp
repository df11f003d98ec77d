// Small calls split into their parts, and the base's pool handing out an
// empty job: what a call costs beyond its pixels.
#include "bench/cases.h"
#include "host/filter_base_sibling.h"

namespace bench {

using standin::FilterBaseSibling;
using standin::Host;
using standin::RawBitmapSibling;

namespace {

// A job of `rows` rows whose worker does nothing but the frame's bookkeeping:
// what handing a job to the base costs.
int32_t RT_STDCALL RT_REALIGNS_STACK countRowsOnly(RowSlice *slice) {
    RowJobHeader *header = static_cast<RowJobHeader *>(slice->job);
    __atomic_fetch_add(&header->rowsDone, slice->endRow - slice->firstRow, __ATOMIC_RELAXED);
    __atomic_store_n(&slice->finished, 1, __ATOMIC_RELEASE);
    return 0;
}

struct SmallCall {
    const char *name;
    double angle;  // 0: the flip left to right
    int32_t method;
};

// The whole call, the worker alone, and the stand-in's own parts of it (a
// bitmap's creation, a method's dispatch, a job's hand-off to the base);
// what is left is the plug-in's share.
void timeSmallCall(Filters &session, const SmallCall &k, int32_t side, const Format &f) {
    Case c{k.name, side, side, f, {}};
    if (!wanted(c.name)) return;
    const Picture source = newPicture(side, side, f);
    const bool flip = k.angle == 0;
    int32_t dstW = side, dstH = side;
    if (flip) {
        c.add("plugin", gRun.threads, flipCall(session, 0, false, source));
        if (!gRun.pluginOnly) c.add("worker", 1, flipWorkerCall(0, false, source, false));
    } else {
        c.add("plugin", gRun.threads, rotateCall(session, k.angle, k.method, source));
        if (!gRun.pluginOnly) c.add("worker", 1, rotateWorkerCall(k.angle, k.method, source, false));
        Host::instance().call(session.rotate, xojocall::kRotateCalculateDestinationSize, side, side, k.angle, &dstW,
                              &dstH);
    }
    const int32_t format = f.value;
    c.add("standin-create", 1, [dstW, dstH, format] {
        Host::instance().unlock(RawBitmapSibling::instance().create(dstW, dstH, format));
    });
    c.add("standin-dispatch", 1, [&session] { Host::instance().call(session.flip, xojocall::kFlipClearSelection); });
    auto job = std::make_shared<RowJobHeader>();
    *job = RowJobHeader{};
    job->width = dstW;
    job->rowCount = dstH;
    c.add("standin-handoff", 1, [job] {
        job->rowsDone = 0;
        FilterBaseSibling::instance().runJob(job.get(), &countRowsOnly, 2);
    });
    c.run();
}

}  // namespace

// The flip's and the turns' calls on RGBA8 at 1 x 1 and 64 x 64, and the
// 64 x 64 flip of every other pixel class.
void callCostCases(Filters &session) {
    if (gRun.scaling) return;
    const SmallCall calls[] = {
        {"call-flip-horizontal", 0, 0}, {"call-rotate-30-nearest", 30, 0}, {"call-rotate-30-blend", 30, 1}};
    for (int32_t side : {1, 64}) {
        for (const SmallCall &k : calls) {
            if (wantedFormat(kRGBA8)) timeSmallCall(session, k, side, kRGBA8);
        }
    }
    for (const Format &f : pixelClassFormats()) {
        if (f.value != kRGBA8.value && wantedFormat(f)) timeSmallCall(session, calls[0], 64, f);
    }
}

// What the base's pool costs a job of a large picture's rows that does no
// work: waking the threads, handing out the slices, waiting for the last.
// Beside the DLL it shows what the system's waits and wake-ups cost every
// job on more threads, the plug-in's or not.
void handOffCases() {
    if (!wanted("handoff")) return;
    Case c{"handoff", 4096, 4096, kGRAY8, {}};
    auto job = std::make_shared<RowJobHeader>();
    *job = RowJobHeader{};
    job->width = c.w;
    job->rowCount = c.h;
    c.add("standin-handoff", gRun.threads, [job] {
        job->rowsDone = 0;
        FilterBaseSibling::instance().runJob(job.get(), &countRowsOnly, 2);
    });
    c.run();
}

}  // namespace bench
