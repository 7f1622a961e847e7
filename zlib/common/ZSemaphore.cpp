#include "ZSemaphore.h"

#include "ZException.h"

#include <chrono>

namespace osmy
{

namespace
{
// Longer waits than this (about 290 years) are taken as no limit, which keeps the deadline
// arithmetic of the monotonic clock from overflowing.
constexpr int64_t kUnlimitedMilliseconds = int64_t(1) << 43;
} // namespace

ZSemaphore::ZSemaphore(const char* name, int32_t initialCount)
    : mName(name != nullptr ? name : ""), mCount(initialCount)
{
    if (initialCount < 0)
        ZTHROW(-1, "CreateSemaphore failed");
}

ZSemaphore::~ZSemaphore() noexcept = default;

int ZSemaphore::Acquire()
{
    std::unique_lock<std::mutex> lock(mMutex);
    mCondition.wait(lock, [this] { return mCount > 0; });
    --mCount;
    return 0;
}

int ZSemaphore::AcquireTimeout(int64_t timeoutMicroseconds)
{
    // The whole 64-bit value counts; a timeout is never cut to its low 32 bits.
    const int64_t milliseconds = timeoutMicroseconds / 1000;
    std::unique_lock<std::mutex> lock(mMutex);
    if (milliseconds <= 0)
    {
        if (mCount <= 0)
            return 1;
    }
    else if (milliseconds >= kUnlimitedMilliseconds)
    {
        mCondition.wait(lock, [this] { return mCount > 0; });
    }
    else
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        if (!mCondition.wait_until(lock, deadline, [this] { return mCount > 0; }))
            return 1;
    }
    --mCount;
    return 0;
}

int ZSemaphore::Release()
{
    // Notify under the lock: a waiter woken by this release may destroy the
    // semaphore as soon as it returns, so nothing here may touch it after unlocking.
    std::lock_guard<std::mutex> lock(mMutex);
    if (mCount >= kMaximumCount)
        return -1;
    ++mCount;
    mCondition.notify_one();
    return 0;
}

int32_t ZSemaphore::GetCount() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mCount;
}

} // namespace osmy
