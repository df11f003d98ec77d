// Records shared with the VURuvarArudevEzu base, the sibling that runs jobs.
//
// Included by the plug-in and by the stand-in base alike. Offsets are part of
// the interface and asserted below.
#ifndef RAWTRANSFORM_FILTERBASE_FILTER_BASE_RECORDS_H
#define RAWTRANSFORM_FILTERBASE_FILTER_BASE_RECORDS_H

#include <stddef.h>
#include <stdint.h>

#include "base/callconv.h"
#include "plugin/host_records.h"

struct RowSlice;
struct FilterBaseRecord;

// A row worker: one slice of rows per call, on one of the base's threads.
// Callee-cleans: the worker removes its one argument. Always returns 0.
typedef int32_t(RT_STDCALL *RowWorker)(RowSlice *slice);

// runJob: returns only when every worker call of the job has returned.
// The job stays the caller's; it may be discarded afterwards.
typedef void(RT_CDECL *RunJobFn)(void *job, RowWorker worker, int32_t workWeight);

// startJob: returns at once; the job record (from malloc) belongs to the base
// from the call on, and the base frees it with free().
typedef void(RT_CDECL *StartJobFn)(HostObject filter, FilterBaseRecord *base, HostObject source,
                                   void *job, RowWorker worker, int32_t workWeight, int32_t zero);

// The base's table of functions; the plug-in calls the first two entries.
struct FilterBaseFunctions {
    RunJobFn runJob;
    StartJobFn startJob;
};

// The base's record, 36 bytes, immediately before the subclass's own record.
// All fields are read and written on the host's thread except `busy`, which
// the base changes while the host's thread reads it atomically.
struct FilterBaseRecord {
    const FilterBaseFunctions *functions;  // 0x00 base writes at construction
    int32_t settingA;        // 0x04 base's; copied into every job
    int32_t errorCode;       // 0x08 plug-in writes (values below)
    int32_t settingB;        // 0x0c base's; copied into every job
    uint8_t cancelled;       // 0x10 plug-in writes after every synchronous run
    uint8_t unused11[3];     // 0x11
    int32_t busy;            // 0x14 base writes; plug-in reads atomically
    HostObject result;       // 0x18 plug-in stores before startJob; the base owns the
                             //      reference it holds (the plug-in never releases it)
    HostObject completeTarget;  // 0x1c plug-in stores and holds one reference on it
    CompletionRoutine completeMethod;  // 0x20 plug-in stores before startJob
};

// errorCode values written by the plug-in.
enum : int32_t {
    kErrorNone = 0,               // cleared by every rotation preparation
    kErrorRotateNoSource = 2,     // a rotation was asked for with a nil source
    kErrorFlipNoSource = 4,       // a flip was asked for with a nil source
    kErrorBusy = 10,              // an asynchronous call while a job of this filter runs
    kErrorNoJobMemory = 12,       // the job record of an asynchronous call could not be allocated
    kErrorAngleNotFinite = 14,    // a rotation by an infinite or not-a-number angle
    kErrorTooLarge = 16,          // the destination would not fit in 32 bits or in memory
    kErrorNoBitmap = 18,          // no bitmap, record or pixel storage: the host gave no bitmap or no
                                  // record, a source with a size has no pixels, or a new bitmap is
                                  // not of the size, format and pixel size asked for
    kErrorPixelLayout = 20,       // the source's pixel layout cannot be sampled
    kErrorNoReferences = 22,      // the host cannot take or drop references (no REALLockObject or
                                  // REALUnlockObject): nothing that hands one over is done
    kErrorBaseCannotRun = 24,     // the base's function table has no runJob (synchronous methods)
                                  // or no startJob (asynchronous methods): nothing is done
};

// The first 40 bytes of every job record. Filled by a preparation on the
// host's thread; `rowsDone` and `cancelRequested` are shared with the base's
// threads while the job runs (atomic add, atomic byte).
struct RowJobHeader {
    int32_t width;            // 0x00 pixels per row of the region the workers write
    int32_t rowCount;         // 0x04 rows 0 .. rowCount-1 handed out by the base
    int32_t rowsDone;         // 0x08 workers add 1 per finished row
    int32_t settingA;         // 0x0c copy of FilterBaseRecord::settingA
    int32_t settingB;         // 0x10 copy of FilterBaseRecord::settingB
    uint8_t *srcPixels;       // 0x14
    uint8_t *dstPixels;       // 0x18
    uint8_t cancelRequested;  // 0x1c base sets nonzero to stop the workers
    uint8_t unused1d[3];      // 0x1d
    int32_t srcRowBytes;      // 0x20
    int32_t dstRowBytes;      // 0x24
};

// Made by the base, one per worker call; the plug-in uses the first 16 bytes.
struct RowSlice {
    int32_t firstRow;         // 0x00
    int32_t endRow;           // 0x04 one past the last row
    uint8_t finished;         // 0x08 worker stores 1 (release) as it returns
    uint8_t unused09[3];      // 0x09
    void *job;                // 0x0c the job record, starting with RowJobHeader
};

static_assert(sizeof(FilterBaseFunctions) == 8, "two table entries");
static_assert(sizeof(FilterBaseRecord) == 36, "FilterBaseRecord is 36 bytes");
static_assert(offsetof(FilterBaseRecord, settingA) == 0x04, "settingA");
static_assert(offsetof(FilterBaseRecord, errorCode) == 0x08, "errorCode");
static_assert(offsetof(FilterBaseRecord, settingB) == 0x0c, "settingB");
static_assert(offsetof(FilterBaseRecord, cancelled) == 0x10, "cancelled");
static_assert(offsetof(FilterBaseRecord, busy) == 0x14, "busy");
static_assert(offsetof(FilterBaseRecord, result) == 0x18, "result");
static_assert(offsetof(FilterBaseRecord, completeTarget) == 0x1c, "completeTarget");
static_assert(offsetof(FilterBaseRecord, completeMethod) == 0x20, "completeMethod");

static_assert(sizeof(RowJobHeader) == 40, "RowJobHeader is 40 bytes");
static_assert(offsetof(RowJobHeader, rowCount) == 0x04, "rowCount");
static_assert(offsetof(RowJobHeader, rowsDone) == 0x08, "rowsDone");
static_assert(offsetof(RowJobHeader, settingA) == 0x0c, "settingA");
static_assert(offsetof(RowJobHeader, settingB) == 0x10, "settingB");
static_assert(offsetof(RowJobHeader, srcPixels) == 0x14, "srcPixels");
static_assert(offsetof(RowJobHeader, dstPixels) == 0x18, "dstPixels");
static_assert(offsetof(RowJobHeader, cancelRequested) == 0x1c, "cancelRequested");
static_assert(offsetof(RowJobHeader, srcRowBytes) == 0x20, "srcRowBytes");
static_assert(offsetof(RowJobHeader, dstRowBytes) == 0x24, "dstRowBytes");

static_assert(sizeof(RowSlice) == 16, "the plug-in's part of RowSlice");
static_assert(offsetof(RowSlice, endRow) == 0x04, "endRow");
static_assert(offsetof(RowSlice, finished) == 0x08, "finished");
static_assert(offsetof(RowSlice, job) == 0x0c, "job");

#endif
