#include "ZDenormalGuard.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <xmmintrin.h>

using namespace osmy;

namespace {

// Kept out of constant folding so the multiply runs on the SSE unit.
volatile float gTiny = FLT_MIN;
volatile float gHalf = 0.5f;

// The control part of MXCSR; the low six bits are sticky exception flags.
unsigned int Control()
{
    return _mm_getcsr() & ~0x3Fu;
}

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
    const unsigned int before = Control();
    EXPECT_NE(Product(), 0.0f); // denormal result without the guard
    {
        ZDenormalGuard guard;
        EXPECT_EQ(guard.GetSavedState() & ~0x3Fu, before);
        const unsigned int inside = Control();
        EXPECT_TRUE(inside & ZDenormalGuard::kFlushToZero);
        EXPECT_TRUE(inside & ZDenormalGuard::kDenormalsAreZero);
        EXPECT_EQ(inside & 0x6000u, 0x2000u); // rounding untouched
        EXPECT_EQ(Product(), 0.0f);
        {
            ZDenormalGuard nested; // nested entry keeps flushing on its way out
        }
        EXPECT_EQ(Control(), inside);
    }
    EXPECT_EQ(Control(), before);
    EXPECT_NE(Product(), 0.0f);
    _mm_setcsr(host);
}
