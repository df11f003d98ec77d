// The stand-in's own checks, which every other test leans on: guard bytes
// that count each byte written outside a bitmap's pixels, and the switches
// that turn its logs off for a benchmark without changing what it does.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "filterbase/row_worker_frame.h"
#include "host/filter_base_sibling.h"
#include "host/plugin_library.h"
#include "host/pool_sync.h"
#include "host/raw_bitmap_sibling.h"
#include "host/standin_host.h"

namespace {

using standin::FilterBaseSibling;
using standin::Host;
using standin::RawBitmapSibling;

// Where a test writes outside the pixels, relative to the bitmap's storage.
enum class Place { BlockBefore, RowPadding, BlockAfter };

struct Stray {
    Place place;
    int32_t row;     // RowPadding: the row whose padding is written
    int32_t offset;  // bytes into the block or the padding
};

struct GuardCase {
    const char *name;
    int32_t width, height, format, padding;
    std::vector<Stray> strays;
};

uint8_t *addressOf(const RawBitmapRecord &r, const Stray &s) {
    const size_t rowData = static_cast<size_t>(r.width) * r.bytesPerPixel;
    switch (s.place) {
        case Place::BlockBefore: return r.pixels - 64 + s.offset;
        case Place::RowPadding: return r.pixels + static_cast<size_t>(s.row) * r.rowBytes + rowData + s.offset;
        case Place::BlockAfter: break;
    }
    return r.pixels + static_cast<size_t>(r.height) * r.rowBytes + s.offset;
}

// Each stray byte is counted once, alive and after the bitmap is destroyed,
// wherever it falls in a 16-byte piece of the guards or in a shorter tail.
TEST(StandInGuards, CountEveryByteWrittenOutsideThePixels) {
    const GuardCase cases[] = {
        {"nothing written", 5, 3, 5, 13, {}},
        {"first and last byte of the blocks", 5, 3, 5, 13,
         {{Place::BlockBefore, 0, 0}, {Place::BlockBefore, 0, 63}, {Place::BlockAfter, 0, 0}, {Place::BlockAfter, 0, 63}}},
        {"padding of one byte", 7, 4, 0, 1, {{Place::RowPadding, 0, 0}, {Place::RowPadding, 3, 0}}},
        {"padding of exactly 16 bytes", 4, 3, 5, 13, {{Place::RowPadding, 1, 0}, {Place::RowPadding, 1, 15}}},
        {"padding past one piece, in its tail", 3, 5, 0, 37,
         {{Place::RowPadding, 2, 16}, {Place::RowPadding, 2, 31}, {Place::RowPadding, 2, 32}, {Place::RowPadding, 4, 39}}},
        {"a whole piece of the block before", 2, 2, 11, 13,
         {{Place::BlockBefore, 0, 16}, {Place::BlockBefore, 0, 17}, {Place::BlockBefore, 0, 18},
          {Place::BlockBefore, 0, 19}, {Place::BlockBefore, 0, 20}, {Place::BlockBefore, 0, 21},
          {Place::BlockBefore, 0, 22}, {Place::BlockBefore, 0, 23}, {Place::BlockBefore, 0, 24},
          {Place::BlockBefore, 0, 25}, {Place::BlockBefore, 0, 26}, {Place::BlockBefore, 0, 27},
          {Place::BlockBefore, 0, 28}, {Place::BlockBefore, 0, 29}, {Place::BlockBefore, 0, 30},
          {Place::BlockBefore, 0, 31}}},
    };
    for (const GuardCase &c : cases) {
        SCOPED_TRACE(c.name);
        standin::resetPlatform();
        RawBitmapSibling &bitmaps = RawBitmapSibling::instance();
        bitmaps.setRowPadding(c.padding);
        HostObject bitmap = bitmaps.create(c.width, c.height, c.format);
        const RawBitmapRecord &r = *bitmaps.record(bitmap);
        ASSERT_NE(r.pixels, nullptr);
        ASSERT_GE(r.rowBytes - r.width * r.bytesPerPixel, c.padding);
        for (const Stray &s : c.strays) *addressOf(r, s) ^= 0x01;
        EXPECT_EQ(bitmaps.guardViolations(bitmap), c.strays.size());
        Host::instance().unlock(bitmap);
        EXPECT_EQ(bitmaps.guardViolationsOfDestroyed(), c.strays.size());
    }
    standin::resetPlatform();
}

// The layout switch places the first row and pitches the rows as asked, a
// reused block keeps its placement, and the guards still count a stray
// byte just before the first row and just after the last where rows have
// no padding of their own.
TEST(StandInLayouts, PlaceAndPitchRowsAsAsked) {
    typedef RawBitmapSibling::PixelLayout Layout;
    const struct {
        Layout layout;
        int32_t expectedPitch;  // of 13 pixels of 3 bytes (39 bytes)
    } cases[] = {
        {{0, 0, false}, 39},  {{8, 0, true}, 40},   {{16, 4, true}, 44},  {{32, 12, false}, 51},
        {{48, 12, true}, 52}, {{63, 1, false}, 40}, {{RawBitmapSibling::kHeapPlaced, 0, true}, 40},
    };
    for (bool reuses : {false, true}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(testing::Message() << "offset " << c.layout.lineOffset << " padding " << c.layout.rowPadding
                                            << (c.layout.roundsPitchTo4 ? " rounded" : "")
                                            << (reuses ? ", reused block" : ""));
            standin::resetPlatform();
            RawBitmapSibling &bitmaps = RawBitmapSibling::instance();
            bitmaps.setReusesStorage(reuses);
            bitmaps.setPixelLayout(c.layout);
            for (int round = 0; round < 2; ++round) {
                HostObject bitmap = bitmaps.create(13, 6, 2);
                const RawBitmapRecord &r = *bitmaps.record(bitmap);
                ASSERT_NE(r.pixels, nullptr);
                EXPECT_EQ(r.rowBytes, c.expectedPitch);
                const uintptr_t address = reinterpret_cast<uintptr_t>(r.pixels);
                if (c.layout.lineOffset == RawBitmapSibling::kHeapPlaced) {
                    EXPECT_EQ(address % 8, 0u);  // what every heap guarantees
                } else {
                    EXPECT_EQ(address % 64, static_cast<uintptr_t>(c.layout.lineOffset));
                }
                r.pixels[-1] ^= 0x01;
                r.pixels[static_cast<size_t>(r.height) * r.rowBytes] ^= 0x01;
                EXPECT_EQ(bitmaps.guardViolations(bitmap), 2u);
                r.pixels[-1] ^= 0x01;
                r.pixels[static_cast<size_t>(r.height) * r.rowBytes] ^= 0x01;
                Host::instance().unlock(bitmap);
            }
            EXPECT_EQ(bitmaps.guardViolationsOfDestroyed(), 0u);
        }
    }
    standin::resetPlatform();
}

struct EmptyJob {
    RowJobHeader header;
};

// The slices one job was given, in row order, collected from every thread.
std::mutex gSlicesLock;
std::vector<std::pair<int32_t, int32_t>> gSlices;

int32_t RT_STDCALL recordSlice(RowSlice *slice) {
    {
        std::lock_guard<std::mutex> lock(gSlicesLock);
        gSlices.emplace_back(slice->firstRow, slice->endRow);
    }
    return runRowWorkerFrame<EmptyJob>(slice, [](EmptyJob &, int32_t) {});
}

std::vector<std::vector<std::pair<int32_t, int32_t>>> slicesOfJobs(bool keepsLog, size_t *logged) {
    standin::resetPlatform();
    FilterBaseSibling &base = FilterBaseSibling::instance();
    base.setThreadCount(3);
    base.setRandomSlicing(77);
    base.setKeepsJobLog(keepsLog);
    std::vector<std::vector<std::pair<int32_t, int32_t>>> jobs;
    for (int32_t rows : {50, 1, 301}) {
        EmptyJob job{};
        job.header.width = 8;
        job.header.rowCount = rows;
        gSlices.clear();
        base.runJob(&job, &recordSlice, 2);
        EXPECT_EQ(job.header.rowsDone, rows);
        std::sort(gSlices.begin(), gSlices.end());
        jobs.push_back(gSlices);
    }
    *logged = base.jobs().size();
    base.setThreadCount(2);
    standin::resetPlatform();
    return jobs;
}

// Random slicing draws a new seed for every job; with the log off the jobs
// are still counted, so that each one gets the slices it gets with the log on.
TEST(StandInLogs, JobLogOffKeepsEveryJobsSlices) {
    size_t loggedOn = 0, loggedOff = 0;
    const auto withLog = slicesOfJobs(true, &loggedOn);
    const auto withoutLog = slicesOfJobs(false, &loggedOff);
    EXPECT_EQ(loggedOn, 3u);
    EXPECT_EQ(loggedOff, 0u);
    EXPECT_EQ(withLog, withoutLog);
    EXPECT_NE(withLog[0], withLog[2]) << "the jobs were not sliced at random";
}

// The constructor log off: the bitmap is still made as asked, and reset turns
// the log back on.
TEST(StandInLogs, ConstructorLogOffStillConstructs) {
    standin::resetPlatform();
    RawBitmapSibling &bitmaps = RawBitmapSibling::instance();
    Host &host = Host::instance();
    for (bool keeps : {true, false}) {
        SCOPED_TRACE(keeps);
        bitmaps.setKeepsCallLog(keeps);
        HostObject bitmap = host.createInstance("RawBitmap");
        bitmaps.construct(standin::ConstructorCall{bitmap, nullptr, 6, 2, 0, 5});
        EXPECT_EQ(bitmaps.constructorCalls().size(), keeps ? 1u : 0u);
        EXPECT_EQ(bitmaps.record(bitmap)->width, 6);
        EXPECT_EQ(bitmaps.record(bitmap)->height, 2);
        EXPECT_NE(bitmaps.record(bitmap)->pixels, nullptr);
        host.unlock(bitmap);
        standin::resetPlatform();
    }
    HostObject bitmap = host.createInstance("RawBitmap");
    bitmaps.construct(standin::ConstructorCall{bitmap, nullptr, 1, 1, 0, 5});
    EXPECT_EQ(bitmaps.constructorCalls().size(), 1u) << "reset did not turn the log back on";
    host.unlock(bitmap);
    standin::resetPlatform();
}

// The pool's condition variable (the system's own on Windows): a wait with a
// time-out answers the predicate's value, returns at once when it already
// holds, sleeps out its time when nothing comes, and wakes for a notify from
// another thread. The base's wait for background jobs leans on all three.
TEST(StandInPool, ConditionWaitsForItsPredicateOrItsTimeOut) {
    standin::PoolMutex mutex;
    standin::PoolCondition condition;
    bool ready = false;
    std::unique_lock<standin::PoolMutex> lock(mutex);
    EXPECT_TRUE(condition.wait_for(lock, std::chrono::milliseconds(0), [] { return true; }));

    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(condition.wait_for(lock, std::chrono::milliseconds(40), [&] { return ready; }));
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(35)) << "woke before its time";
    EXPECT_TRUE(lock.owns_lock());

    std::thread notifier([&] {
        std::lock_guard<standin::PoolMutex> inner(mutex);
        ready = true;
        condition.notify_all();
    });
    EXPECT_TRUE(condition.wait_for(lock, std::chrono::seconds(20), [&] { return ready; }));
    lock.unlock();
    notifier.join();
}

}  // namespace
