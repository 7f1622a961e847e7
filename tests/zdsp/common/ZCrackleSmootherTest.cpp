#include "ZCrackleSmoother.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

using osmy::crackle::ZCrackleSmoother;

// Every gap length, solved with the kept eliminations (first use, then reuse
// after other gaps were kept) and past them, against the plain solver: the same
// samples to the bit, also with non-finite and huge samples in the segment.
// The double-precision solutions agree too (most of their last bits never
// reach the floats). Samples outside the segment are never written.
TEST(ZCrackleSmootherTest, KeptEliminationsGiveThePlainSolution)
{
    constexpr unsigned kBlend = ZCrackleSmoother::kBlend;
    constexpr unsigned kGuard = 4;
    ZCrackleSmoother kept, plain;
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    const float odd[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 3e38f,
                         1e-40f, -0.0f};
    for (int pass = 0; pass < 2; ++pass) {
        for (unsigned gap = 1; gap <= ZCrackleSmoother::kMaxGap; ++gap) {
            const unsigned n = gap + 2 * kBlend;
            std::vector<float> x(n + 2 * kGuard);
            for (float& v : x)
                v = u(rng);
            for (unsigned j = 0; j < gap; ++j) // a crackle burst in the gap
                x[kGuard + kBlend + j] += 4.0f * u(rng);
            if (pass == 1) // the odd values in the weighed blend, then in the gap
                x[kGuard + (gap % 2 ? gap % kBlend : kBlend + gap / 2)] = odd[gap % 5];
            std::vector<float> a(x), b(x);
            SCOPED_TRACE(testing::Message() << "gap " << gap << " pass " << pass);
            kept.Solve(a.data() + kGuard, gap);
            plain.SolvePlain(b.data() + kGuard, gap);
            ASSERT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0);
            ASSERT_EQ(std::memcmp(kept.GetSolution(), plain.GetSolution(), n * sizeof(double)), 0);
            for (unsigned j = 0; j < kGuard; ++j) {
                ASSERT_EQ(a[j], x[j]);
                ASSERT_EQ(a[kGuard + n + j], x[kGuard + n + j]);
            }
        }
    }
}

// The solution follows the blend and bridges the gap: a straight line (no
// second differences, the weighed samples on it) comes back as itself.
TEST(ZCrackleSmootherTest, LineAcrossTheGapIsKept)
{
    ZCrackleSmoother s;
    for (unsigned gap : {1u, 7u, 32u, 33u, 200u}) {
        const unsigned n = gap + 2 * ZCrackleSmoother::kBlend;
        std::vector<float> x(n);
        for (unsigned j = 0; j < n; ++j)
            x[j] = 0.01f * static_cast<float>(j) - 0.3f;
        std::vector<float> y(x);
        for (unsigned j = 0; j < gap; ++j)
            y[ZCrackleSmoother::kBlend + j] = 0.9f; // the crackle
        s.Solve(y.data(), gap);
        for (unsigned j = 0; j < n; ++j)
            ASSERT_NEAR(y[j], x[j], 1e-5f) << gap << " " << j;
    }
}
