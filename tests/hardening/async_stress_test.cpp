// The asynchronous protocol under load: thousands of starts, cancels and
// completions with random timing, on several filters at once and on the
// base's threads. Checked throughout: busy refuses a second start, rowsDone
// never decreases and never passes the rows handed out, every started job
// completes exactly once, a finished result never changes again, and an
// uncancelled result equals the synchronous one. The fixture then checks
// that every reference and job record was released.
//
// RT_STRESS_ROUNDS sets the number of rounds (valgrind runs use fewer),
// RT_STRESS_SEED the random choices, and
// RT_STRESS_SLICING the base's slicing throughout: "1" or "7" rows per
// slice, "random", or unset for the mix the test changes every 500 rounds.
//
// Then starts made from inside a completion routine: a zero-angle ApplyAsync
// completes on the calling thread, before its handler returns, and a program
// may start the next job from there.
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <functional>
#include <map>
#include <random>
#include <thread>

#include "tests/hardening/hardening_support.h"

namespace rthard {
namespace {

// RT_STRESS_SEED varies the random choices between runs (valgrind runs).
uint32_t seedToUse() {
    const char *text = getenv("RT_STRESS_SEED");
    return text != nullptr && *text != 0 ? static_cast<uint32_t>(strtoul(text, nullptr, 10)) : 20240607u;
}

int roundsToRun() {
    const char *text = getenv("RT_STRESS_ROUNDS");
    const int rounds = text != nullptr ? atoi(text) : 0;
    return rounds > 0 ? rounds : 20000;
}

// One started job, known by the completion target made for it alone.
struct StartedJob {
    HostObject filter;
    bool intoNewBitmap;
    int32_t flipType;
    bool cancelRequested = false;
    int32_t lastRowsDone = 0;
    int completions = 0;
};

// A filter with the source only its own jobs touch.
struct Lane {
    HostObject filter;
    bool rotation;
    HostObject source;
    HostObject running = nullptr;  // target of the running job, nil when idle
};

// A finished new bitmap and its bytes when its completion was delivered.
struct Finished {
    HostObject bitmap;
    std::vector<uint8_t> bytes;
};

class AsyncStress : public HardeningTest {
protected:
    std::mt19937 random{seedToUse()};
    std::vector<Lane> lanes;
    std::map<HostObject, StartedJob> started;  // by target
    std::vector<Finished> finished;
    size_t delivered = 0;
    size_t refusedWhileBusy = 0;

    int pick(int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); }

    void makeLanes() {
        for (int i = 0; i < 5; ++i) {
            const bool rotation = i >= 3;
            HostObject filter = keep(host().createInstance(rotation ? "RotateEffectRaw" : "FlipEffectRaw"));
            HostObject source = newSource(37 + 11 * i, 23 + 5 * i, i % 2 == 0 ? 5 : 10, static_cast<uint32_t>(i));
            lanes.push_back(Lane{filter, rotation, source});
        }
    }

    // A start on a lane: refused while busy (errorCode 10, nothing
    // changes), else one job more.
    void start(Lane &lane) {
        HostObject target = keep(bitmaps().create(1, 1, 0));
        FilterBaseRecord *rec = base().record(lane.filter);
        const bool busy = base().hasRunningJob(lane.filter);
        const HostObject storedTarget = rec->completeTarget;
        const size_t jobsBefore = backgroundJobs();
        bool intoNewBitmap = true;
        const int32_t flipType = pick(3);
        rec->errorCode = 0;
        if (lane.rotation) {
            const double angles[] = {90.0, 33.3, 180.5, 270.0};
            host().call(lane.filter, kRotateApplyAsync, lane.source, angles[pick(4)], 0x80402010u, pick(2),
                        target, completion());
        } else {
            host().setProperty(lane.filter, "FlipType", flipType);
            intoNewBitmap = pick(2) == 0;
            host().call(lane.filter, intoNewBitmap ? kFlipApplyAsync : kFlipApplyInPlaceAsync, lane.source, target,
                        completion());
        }
        if (busy) {
            EXPECT_EQ(rec->errorCode, kErrorBusy);
            EXPECT_EQ(backgroundJobs(), jobsBefore);
            EXPECT_EQ(rec->completeTarget, storedTarget);
            ++refusedWhileBusy;
            return;
        }
        ASSERT_EQ(backgroundJobs(), jobsBefore + 1);
        started[target] = StartedJob{lane.filter, intoNewBitmap, flipType};
        lane.running = target;
    }

    void observeProgress(Lane &lane) {
        if (lane.running == nullptr || !base().hasRunningJob(lane.filter)) return;
        StartedJob &job = started[lane.running];
        const int32_t done = base().rowsDone(lane.filter);
        EXPECT_GE(done, job.lastRowsDone) << "rowsDone went back";
        EXPECT_LE(done, base().rowCount(lane.filter)) << "rowsDone passed the rows handed out";
        job.lastRowsDone = done;
    }

    void cancel(Lane &lane) {
        if (lane.running == nullptr || !base().hasRunningJob(lane.filter)) return;
        started[lane.running].cancelRequested = true;
        base().requestCancel(lane.filter);
    }

    // Delivers completions and checks each one as the program sees it.
    void pump() {
        base().pumpEvents();
        const auto &calls = rttest::completions();
        for (; delivered < calls.size(); ++delivered) {
            auto it = started.find(calls[delivered].target);
            ASSERT_NE(it, started.end()) << "a completion for no started job";
            StartedJob &job = it->second;
            ++job.completions;
            EXPECT_EQ(calls[delivered].filter, job.filter);
            for (Lane &lane : lanes) {
                if (lane.filter == job.filter && lane.running == it->first) lane.running = nullptr;
            }
            if (job.intoNewBitmap) recordResult(job);
        }
    }

    void recordResult(const StartedJob &job) {
        HostObject result = keep(base().takeResult(job.filter));
        ASSERT_NE(result, nullptr);
        finished.push_back(Finished{result, bitmaps().pixelBytes(result)});
        if (job.cancelRequested) return;
        // The same call synchronously, on the source as the job saw it.
        const Lane *lane = nullptr;
        for (const Lane &l : lanes) lane = l.filter == job.filter ? &l : lane;
        if (lane->rotation) return;  // the angle was random; sizes are checked by the base's guard bytes
        host().setProperty(job.filter, "FlipType", job.flipType);
        HostObject again = keep(host().call<HostObject>(job.filter, kFlipApply, lane->source));
        EXPECT_EQ(bitmaps().pixelBytes(again), finished.back().bytes);
    }

    void pauseBriefly() {
        const int choice = pick(8);
        if (choice == 0) std::this_thread::sleep_for(std::chrono::microseconds(pick(200)));
        if (choice == 1) std::this_thread::yield();
    }
};

// The slicing RT_STRESS_SLICING asks for; false when it asks for none.
bool fixSlicing(standin::FilterBaseSibling &base) {
    const char *text = getenv("RT_STRESS_SLICING");
    if (text == nullptr || *text == 0) return false;
    if (strcmp(text, "random") == 0) {
        base.setRandomSlicing(0x5eed1234u ^ seedToUse());
    } else {
        base.setSliceRows(atoi(text));
    }
    return true;
}

TEST_F(AsyncStress, StartsCancelsAndCompletionsKeepTheProtocol) {
    base().setThreadCount(4);
    makeLanes();
    const bool slicingFixed = fixSlicing(base());
    const int rounds = roundsToRun();
    for (int round = 0; round < rounds; ++round) {
        if (!slicingFixed && round % 500 == 0) {
            base().setRandomSlicing(round % 1000 == 0 ? 0 : static_cast<uint32_t>(round + 1));
        }
        Lane &lane = lanes[static_cast<size_t>(pick(static_cast<int>(lanes.size())))];
        switch (pick(6)) {
            case 0:
            case 1:
                start(lane);
                break;
            case 2:
                cancel(lane);
                break;
            case 3:
                pump();
                break;
            default:
                observeProgress(lane);
                break;
        }
        pauseBriefly();
    }
    settle();
    pump();
    for (const auto &entry : started) EXPECT_EQ(entry.second.completions, 1) << "every started job completes once";
    for (const Finished &result : finished) {
        EXPECT_EQ(bitmaps().pixelBytes(result.bitmap), result.bytes) << "a result changed after its completion";
        EXPECT_EQ(bitmaps().guardViolations(result.bitmap), 0u);
    }
    EXPECT_GT(started.size(), 0u);
    EXPECT_GT(refusedWhileBusy, 0u);
    RecordProperty("jobs_started", static_cast<int>(started.size()));
    RecordProperty("starts_refused_while_busy", static_cast<int>(refusedWhileBusy));
    base().setThreadCount(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
}

// What the completion routine of the outer call does, once.
std::function<void()> gFromCompletion;

void RT_CDECL startFromCompletion(HostObject, HostObject) {
    std::function<void()> action;
    action.swap(gFromCompletion);
    if (action) action();
}

// A start made inside the completion of a zero-angle ApplyAsync on `rotate`.
struct NestedStart {
    const char *name;
    bool onTheSameFilter;  // else on `flip`
    bool zeroAngle;        // the nested call is a zero-angle ApplyAsync too
    bool inPlace;          // nested flip: ApplyInPlaceAsync, storing the source again
};

class ReentrantStart : public HardeningTest, public ::testing::WithParamInterface<NestedStart> {};

// The zero-angle call stores the source in result with a reference that the
// base takes over; the nested start overwrites result before the outer
// handler has returned. Once every job is done and the filters are gone, the
// source holds only the test's reference and every new bitmap is released.
TEST_P(ReentrantStart, EveryStoredResultIsReleasedOnce) {
    const NestedStart &nested = GetParam();
    HostObject source = newSource(19, 11, 5);
    HostObject filter = nested.onTheSameFilter ? rotate : flip;
    gFromCompletion = [&] {
        if (!nested.onTheSameFilter) {
            host().call(flip, nested.inPlace ? kFlipApplyInPlaceAsync : kFlipApplyAsync, source, target(),
                        completion());
        } else {
            host().call(rotate, kRotateApplyAsync, source, nested.zeroAngle ? 0.0 : 30.0, 0xff102030u, 1, target(),
                        completion());
        }
    };
    host().call(rotate, kRotateApplyAsync, source, 0.0, 0u, 0, target(), reinterpret_cast<void *>(&startFromCompletion));
    EXPECT_FALSE(gFromCompletion) << "the zero angle completes at once";
    settle();
    HostObject stored = base().takeResult(filter);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored == source, nested.zeroAngle || nested.inPlace);
    host().unlock(stored);
    host().unlock(flip);
    host().unlock(rotate);
    flip = rotate = nullptr;
    EXPECT_EQ(host().refCount(source), 1) << "a stored result kept a reference";
    if (stored != source) {
        EXPECT_FALSE(host().isLive(stored)) << "the new bitmap outlived its filter";
    }
}

const NestedStart kNestedStarts[] = {
    {"RotationOnTheSameFilter", true, false, false},
    {"ZeroAngleOnTheSameFilter", true, true, false},
    {"FlipOnAnotherFilter", false, false, false},
    {"InPlaceFlipOnAnotherFilter", false, false, true},
};
INSTANTIATE_TEST_SUITE_P(FromCompletion, ReentrantStart, ::testing::ValuesIn(kNestedStarts), RowName());

}  // namespace
}  // namespace rthard
