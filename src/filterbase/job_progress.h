// Every access to the fields a job shares between threads, in one place:
// `rowsDone` (workers add, the base reads), `cancelRequested` (the base
// writes, workers and the host's thread read), a slice's `finished` (the
// worker's last write) and the base's `busy` word. Worker frames and the
// method flows use only the first group below; the stand-in base in host/
// uses only the second.
//
// The race detector: valgrind DRD does not know atomic instructions (on i686
// an acquire load or a release store of a byte is a plain move), so it would
// report every one of these accesses as a conflict. The DRD build of the
// tests (RAWTRANSFORM_DRD_ANNOTATIONS, scripts/threadcheck.sh; never the DLL,
// never a normal build) has DRD leave out exactly the atomic access itself,
// one instruction at a time. The fields are not hidden: any other access of
// them, a plain `rowsDone += 1` in a worker frame say, is still seen and
// reported. Nothing is published through these fields that DRD needs to see
// ordered: the base hands slices out and takes them back under its own lock,
// which DRD does see.
//
// RAWTRANSFORM_RACY_ROWS_DONE (a second DRD build, test-only as well) makes
// countRowsDone a plain, unannotated read-modify-write on purpose, to
// show that the DRD stage reports a racy worker frame.
#ifndef RAWTRANSFORM_FILTERBASE_JOB_PROGRESS_H
#define RAWTRANSFORM_FILTERBASE_JOB_PROGRESS_H

#include <stdint.h>

#include "filterbase/filter_base_records.h"

#if defined(RAWTRANSFORM_DRD_ANNOTATIONS)
#if defined(_WIN32)
#error "the race detector's annotations are for the Linux test build only"
#endif
#include <valgrind/drd.h>
#endif

// Brackets one atomic access that DRD is not to record. Empty outside the
// DRD build.
inline void beginAtomicAccess() {
#if defined(RAWTRANSFORM_DRD_ANNOTATIONS)
    ANNOTATE_IGNORE_READS_AND_WRITES_BEGIN();
#endif
}

inline void endAtomicAccess() {
#if defined(RAWTRANSFORM_DRD_ANNOTATIONS)
    ANNOTATE_IGNORE_READS_AND_WRITES_END();
#endif
}

// --- the plug-in's side ---

// Rows finished and written: the base may read them at any time. A release
// add, so that whoever reads the count with acquire (rowsDoneSoFar) sees the
// rows' cached stores; on x86 the locked add orders them anyway, so this
// costs nothing there, but the order no longer rests on the processor.
inline void countRowsDone(RowJobHeader *header, int32_t rows) {
#if defined(RAWTRANSFORM_RACY_ROWS_DONE)
    header->rowsDone += rows;  // deliberately racy: the DRD stage must report it
#else
    beginAtomicAccess();
    __atomic_fetch_add(&header->rowsDone, rows, __ATOMIC_RELEASE);
    endAtomicAccess();
#endif
}

inline uint8_t cancelRequestedByte(const RowJobHeader *header) {
    beginAtomicAccess();
    const uint8_t value = __atomic_load_n(&header->cancelRequested, __ATOMIC_ACQUIRE);
    endAtomicAccess();
    return value;
}

inline bool cancelIsRequested(const RowJobHeader *header) { return cancelRequestedByte(header) != 0; }

// Nonzero while an asynchronous job of the filter runs; the base writes it.
inline bool baseIsBusy(const FilterBaseRecord *base) {
    beginAtomicAccess();
    const int32_t busy = __atomic_load_n(&base->busy, __ATOMIC_ACQUIRE);
    endAtomicAccess();
    return busy != 0;
}

// Last write of a slice: publishes its pixels and counts to the base.
inline void markSliceFinished(RowSlice *slice) {
    beginAtomicAccess();
    __atomic_store_n(&slice->finished, 1, __ATOMIC_RELEASE);
    endAtomicAccess();
}

// --- the base's side (the stand-in base in host/) ---

inline int32_t rowsDoneSoFar(const RowJobHeader *header) {
    beginAtomicAccess();
    const int32_t rows = __atomic_load_n(&header->rowsDone, __ATOMIC_ACQUIRE);
    endAtomicAccess();
    return rows;
}

inline void requestCancelOf(RowJobHeader *header) {
    beginAtomicAccess();
    __atomic_store_n(&header->cancelRequested, 1, __ATOMIC_RELEASE);
    endAtomicAccess();
}

inline bool sliceIsFinished(const RowSlice *slice) {
    beginAtomicAccess();
    const uint8_t finished = __atomic_load_n(&slice->finished, __ATOMIC_ACQUIRE);
    endAtomicAccess();
    return finished == 1;
}

inline void setBaseBusy(FilterBaseRecord *base, bool busy) {
    beginAtomicAccess();
    __atomic_store_n(&base->busy, busy ? 1 : 0, __ATOMIC_RELEASE);
    endAtomicAccess();
}

#endif
