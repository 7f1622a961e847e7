#pragma once

// Counting semaphore, used as a lock (initial count 1) and as a signal (initial count 0).
// Not re-entrant and without an owner: any thread may Release.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

namespace osmy
{

class ZSemaphore
{
public:
    static constexpr int32_t kMaximumCount = 2147483647;

    // Throws ZException (-1, "CreateSemaphore failed") when the initial count is negative or
    // above the maximum. A null name is kept as empty; the name is for diagnostics only.
    ZSemaphore(const char* name, int32_t initialCount);
    ~ZSemaphore() noexcept;

    ZSemaphore(const ZSemaphore&) = delete;
    ZSemaphore& operator=(const ZSemaphore&) = delete;

    // Waits without limit for a positive count and takes one. Returns 0.
    int Acquire();
    // Waits at most timeout microseconds, in whole milliseconds (truncated toward zero; under
    // 1000 microseconds, and any negative value, only tries). Returns 0 when acquired, 1 when
    // the time ran out. Waits on the monotonic clock.
    int AcquireTimeout(int64_t timeoutMicroseconds);
    // Adds one to the count. Returns 0, or -1 when the count is already at the maximum.
    int Release();

    const std::string& GetName() const { return mName; }
    // The current count, for tests and diagnostics.
    int32_t GetCount() const;

private:
    std::string mName;
    mutable std::mutex mMutex;
    std::condition_variable mCondition;
    int32_t mCount;
};

// Holds a semaphore lock for one scope: Acquire on construction, Release on destruction.
class ZSemaphoreLocker
{
public:
    explicit ZSemaphoreLocker(ZSemaphore& semaphore) : mSemaphore(semaphore) { mSemaphore.Acquire(); }
    ~ZSemaphoreLocker() { mSemaphore.Release(); }
    ZSemaphoreLocker(const ZSemaphoreLocker&) = delete;
    ZSemaphoreLocker& operator=(const ZSemaphoreLocker&) = delete;

private:
    ZSemaphore& mSemaphore;
};

} // namespace osmy
