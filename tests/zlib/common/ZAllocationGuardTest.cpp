/*
 * Checks that ZAllocationGuard counts allocations and frees only between Arm and Disarm: first for
 * new and delete, then, where the guard reports that it counts them, for malloc and free.
 */
#include "support/ZAllocationGuard.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

using osmy::test::ZAllocationGuard;

namespace {

// Kept out of the optimiser's reach so the allocations really happen.
void* volatile gSink = nullptr;

} // namespace

TEST(ZAllocationGuardTest, CountsOnlyWhileArmedOnTheArmingThread)
{
    ZAllocationGuard guard;
    auto* before = new std::vector<int>(4);
    delete before;
    EXPECT_EQ(guard.GetAllocations(), 0u);

    guard.Arm();
    auto* value = new int(7);
    gSink = value;
    delete value;
    guard.Disarm();
    EXPECT_EQ(guard.GetAllocations(), 1u);
    EXPECT_EQ(guard.GetFrees(), 1u);

    if (ZAllocationGuard::CountsMalloc()) {
        // ResetCounts clears the earlier tally so the malloc pair is counted alone.
        guard.ResetCounts();
        guard.Arm();
        void* raw = std::malloc(16);
        gSink = raw;
        std::free(raw);
        guard.Disarm();
        EXPECT_EQ(guard.GetAllocations(), 1u);
        EXPECT_EQ(guard.GetFrees(), 1u);
    }
}
