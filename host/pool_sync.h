// The lock and the condition variables of the filter base's thread pool.
//
// On Windows they are the system's own slim reader/writer lock and condition
// variable, as a base built with the platform's compiler gets them:
// Microsoft's C++ library builds std::mutex and std::condition_variable on
// SRWLOCK and CONDITION_VARIABLE. mingw's std::mutex and
// std::condition_variable come from winpthreads instead, built on
// semaphores and events, where every wait and every wake is a call on a
// kernel object; under Wine each such call is a round trip to the
// wineserver, and an empty job of 4096 rows on 4 threads took about 200 us
// to hand out and collect against about 10 us on Linux. The system's lock
// and condition variable wait in user space until they must sleep (under
// Wine on a futex), as a real base's do.
//
// Elsewhere they are the C++ library's.
#ifndef RAWTRANSFORM_HOST_POOL_SYNC_H
#define RAWTRANSFORM_HOST_POOL_SYNC_H

#include <chrono>
#include <condition_variable>
#include <mutex>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX  // windows.h's min and max would hide std::min and std::max
#endif
#include <windows.h>
#endif

namespace standin {

#if defined(_WIN32)

class PoolMutex {
public:
    PoolMutex() = default;
    PoolMutex(const PoolMutex &) = delete;
    PoolMutex &operator=(const PoolMutex &) = delete;
    void lock() { AcquireSRWLockExclusive(&lock_); }
    void unlock() { ReleaseSRWLockExclusive(&lock_); }
    bool try_lock() { return TryAcquireSRWLockExclusive(&lock_) != 0; }
    SRWLOCK *native() { return &lock_; }

private:
    SRWLOCK lock_ = SRWLOCK_INIT;
};

// The members of std::condition_variable the pool uses, on a PoolMutex.
class PoolCondition {
public:
    PoolCondition() = default;
    PoolCondition(const PoolCondition &) = delete;
    PoolCondition &operator=(const PoolCondition &) = delete;
    void notify_one() { WakeConditionVariable(&condition_); }
    void notify_all() { WakeAllConditionVariable(&condition_); }
    void wait(std::unique_lock<PoolMutex> &lock) { sleep(lock, INFINITE); }
    template <typename Ready>
    void wait(std::unique_lock<PoolMutex> &lock, Ready ready) {
        while (!ready()) sleep(lock, INFINITE);
    }
    // Like std::condition_variable's: the predicate's value at the end.
    template <typename Ready>
    bool wait_for(std::unique_lock<PoolMutex> &lock, std::chrono::milliseconds timeout, Ready ready) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!ready()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return ready();
            sleep(lock, static_cast<DWORD>(left.count()));
        }
        return true;
    }

private:
    // Wakes spuriously or on time-out as well: every caller checks again.
    void sleep(std::unique_lock<PoolMutex> &lock, DWORD milliseconds) {
        SleepConditionVariableSRW(&condition_, lock.mutex()->native(), milliseconds, 0);
    }
    CONDITION_VARIABLE condition_ = CONDITION_VARIABLE_INIT;
};

#else

typedef std::mutex PoolMutex;
typedef std::condition_variable PoolCondition;

#endif

}  // namespace standin

#endif
