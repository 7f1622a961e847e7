#include "ZDenormalGuard.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <xmmintrin.h>

using namespace osmy;

namespace {

// Kept out of constant folding so the multiply runs on the SSE unit.
volatile float gTiny = FLT_MIN;
volatile float gHalf = 0.5f;

float Product()
{
    return gTiny * gHalf;
}

} // namespace

TEST(ZDenormalGuardTest, FlushesInsideAndRestoresTheHostState)
{
    const unsigned int host = _mm_getcsr();
    // Make the "host" state explicit: no flushing, and a rounding mode of its own.
    _mm_setcsr((host & ~(ZDenormalGuard::kFlushToZero | ZDenormalGuard::kDenormalsAreZero) & ~0x6000u) | 0x2000u);
    const unsigned int before = _mm_getcsr();
    EXPECT_NE(Product(), 0.0f); // denormal result without the guard
    {
        ZDenormalGuard guard;
        EXPECT_EQ(guard.GetSavedState(), before);
        const unsigned int inside = _mm_getcsr();
        EXPECT_TRUE(inside & ZDenormalGuard::kFlushToZero);
        EXPECT_TRUE(inside & ZDenormalGuard::kDenormalsAreZero);
        EXPECT_EQ(inside & 0x6000u, 0x2000u); // rounding untouched
        EXPECT_EQ(Product(), 0.0f);
        {
            ZDenormalGuard nested; // nested entry keeps flushing on its way out
        }
        EXPECT_EQ(_mm_getcsr(), inside);
    }
    EXPECT_EQ(_mm_getcsr(), before);
    EXPECT_NE(Product(), 0.0f);
    _mm_setcsr(host);
}
