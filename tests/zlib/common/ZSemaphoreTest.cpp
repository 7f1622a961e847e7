/*
 * Tests ZSemaphore as a counting semaphore: Release and Acquire return codes, timeouts in
 * microseconds (short and negative ones only try, very long ones wait without limit), the maximum
 * count, the error on a bad initial count, names, and use as a lock across threads with
 * ZSemaphoreLocker.
 */
#include "ZSemaphore.h"

#include "ZException.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <type_traits>
#include <vector>

using namespace osmy;
using Clock = std::chrono::steady_clock;

// Checked at compile time so destroying a semaphore can never throw.
static_assert(std::is_nothrow_destructible_v<ZSemaphore>, "a semaphore's destructor never throws");

TEST(ZSemaphoreTest, SignalReleasedTwiceLetsTwoAcquiresThrough)
{
    ZSemaphore signal("signal", 0);
    // Release returns 0 on success; after two, the count is 2.
    EXPECT_EQ(signal.Release(), 0);
    EXPECT_EQ(signal.Release(), 0);
    EXPECT_EQ(signal.Acquire(), 0);
    EXPECT_EQ(signal.AcquireTimeout(0), 0);
    // The count is used up, so the timed acquire returns 1.
    EXPECT_EQ(signal.AcquireTimeout(999), 1);
    EXPECT_EQ(signal.GetCount(), 0);
}

TEST(ZSemaphoreTest, ShortAndNegativeTimeoutsOnlyTry)
{
    ZSemaphore held("held", 0);
    // Timeouts below one millisecond, such as 999 µs, and negative ones return 1 at once, without
    // waiting.
    for (int64_t timeout : {int64_t(0), int64_t(999), int64_t(-1), int64_t(-999), int64_t(-1000),
                            int64_t(-5000000), INT64_MIN})
        EXPECT_EQ(held.AcquireTimeout(timeout), 1) << timeout;
}

TEST(ZSemaphoreTest, TimeoutWaitsAtLeastItsMilliseconds)
{
    ZSemaphore held("held", 0);
    const auto start = Clock::now();
    // 20000 µs is 20 ms, the least time that must pass before it gives up.
    EXPECT_EQ(held.AcquireTimeout(20000), 1);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(20));
}

TEST(ZSemaphoreTest, TimeoutUsesAll64Bits)
{
    // 2^32 microseconds (about 72 minutes): cut to its low 32 bits it would be 0 and fail at once.
    ZSemaphore signal("signal", 0);
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        signal.Release();
    });
    // The release after 30 ms succeeds only if the timeout keeps all 64 bits.
    EXPECT_EQ(signal.AcquireTimeout(int64_t(1) << 32), 0);
    releaser.join();

    // Timeouts too long for the clock's arithmetic mean no limit.
    std::thread releaser2([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        signal.Release();
    });
    // INT64_MAX is treated as no limit, so the release after 10 ms ends the wait.
    EXPECT_EQ(signal.AcquireTimeout(INT64_MAX), 0);
    releaser2.join();
}

TEST(ZSemaphoreTest, ReleaseRefusesToPassTheMaximum)
{
    ZSemaphore full("full", ZSemaphore::kMaximumCount);
    // Release returns -1 at the maximum and leaves the count unchanged.
    EXPECT_EQ(full.Release(), -1);
    EXPECT_EQ(full.GetCount(), ZSemaphore::kMaximumCount);
}

TEST(ZSemaphoreTest, InvalidInitialCountThrows)
{
    try
    {
        // A negative initial count throws with code -1.
        ZSemaphore bad("bad", -1);
        FAIL() << "no exception";
    }
    catch (const ZException& e)
    {
        EXPECT_EQ(e.GetCode(), -1);
        EXPECT_TRUE(e.GetMessage().EqualsNarrow("CreateSemaphore failed"));
    }
    EXPECT_EQ(ZSemaphore(nullptr, 1).GetName(), "");
    EXPECT_EQ(ZSemaphore("looper locker", 1).GetName(), "looper locker");
}

TEST(ZSemaphoreTest, LockExcludesOtherThreads)
{
    ZSemaphore lock("lock", 1);
    int counter = 0; // plain int: only the lock protects it
    std::atomic<int> inside{0};
    std::atomic<bool> overlap{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i)
            {
                ZSemaphoreLocker hold(lock);
                // A non-zero value here means another thread is inside the lock at the same time.
                if (inside.fetch_add(1) != 0)
                    overlap = true;
                ++counter;
                inside.fetch_sub(1);
            }
        });
    for (auto& t : threads)
        t.join();
    // 4 threads of 2000 increments each give 8000 only if none were lost.
    EXPECT_EQ(counter, 8000);
    EXPECT_FALSE(overlap);
    EXPECT_EQ(lock.GetCount(), 1);
}

TEST(ZSemaphoreTest, AnyThreadMayRelease)
{
    ZSemaphore lock("lock", 1);
    ASSERT_EQ(lock.Acquire(), 0);
    std::thread other([&] { lock.Release(); });
    other.join();
    // The release from the other thread makes the lock free again, so a try succeeds.
    EXPECT_EQ(lock.AcquireTimeout(0), 0);
}
