/*
 * Checks that the framework lock counts nested holds per thread, and that a release object gives
 * up every hold of this thread for its scope and takes them all back when it ends.
 */
#include "ZFrameworkLock.h"

#include <gtest/gtest.h>

#include <thread>

namespace osmy {
namespace {

// Probes from a separate thread because the question is whether other threads can take the mutex.
// A successful probe unlocks at once, and join runs before got is read.
bool OtherThreadCanTake()
{
    bool got = false;
    std::thread other([&] {
        got = ZFrameworkLock::GetMutex().try_lock();
        if (got)
            ZFrameworkLock::GetMutex().unlock();
    });
    other.join();
    return got;
}

TEST(ZFrameworkLockTest, ReleaseGivesUpEveryHoldForItsScope)
{
    {
        ZFrameworkLockGuard outer;
        ZFrameworkLockGuard inner;
        EXPECT_EQ(ZFrameworkLock::HeldByThisThread(), 2);
        EXPECT_FALSE(OtherThreadCanTake());
        {
            ZFrameworkLockRelease release;
            EXPECT_EQ(ZFrameworkLock::HeldByThisThread(), 0);
            EXPECT_TRUE(OtherThreadCanTake());
        }
        EXPECT_EQ(ZFrameworkLock::HeldByThisThread(), 2);
        EXPECT_FALSE(OtherThreadCanTake());
    }
    ZFrameworkLockRelease nothingHeld; // releases nothing, takes nothing back
    EXPECT_EQ(ZFrameworkLock::HeldByThisThread(), 0);
}

} // namespace
} // namespace osmy
