/*
 * Tests the spectral smoother, which is built for a kernel of n coefficients: a centre value plus
 * side values used on both sides, summing to 1. The kernel is applied by Smooth and
 * SmoothAboveLowBand, with edge bins copied. The smoother also has a Spread that decays away from
 * each peak and a Median filter. For n = 2 the centre coefficient is 0.4807692 and each side
 * coefficient is 0.2596154.
 */
#include "DSPTestSupport.h"
#include "ZSpectralSmoother.h"

using namespace osmy;
using namespace osmy::test;

TEST(ZSpectralSmootherTest, KernelOfWidthTwo)
{
    std::unique_ptr<ZSpectralSmoother> s(CreateZSpectralSmoother(2));
    EXPECT_STREQ(s->GetName(), "ZSpectralSmoother");
    EXPECT_NEAR(s->GetCoefficient(0), 0.4807692f, 1e-6f);
    EXPECT_NEAR(s->GetCoefficient(1), 0.2596154f, 1e-6f);
    for (unsigned n : {1u, 3u, 5u}) {
        std::unique_ptr<ZSpectralSmoother> k(CreateZSpectralSmoother(n));
        // The centre counts once and each side coefficient twice: 0.4807692 + 2 * 0.2596154 = 1.
        float total = k->GetCoefficient(0);
        for (unsigned i = 1; i < n; ++i)
            total += 2.0f * k->GetCoefficient(i);
        EXPECT_NEAR(total, 1.0f, 1e-6f) << n;
    }
}

TEST(ZSpectralSmootherTest, SmoothLeavesTheEdgesAndSpreadsAnImpulse)
{
    std::unique_ptr<ZSpectralSmoother> s(CreateZSpectralSmoother(2));
    auto src = MakeBuffer(16);
    auto dst = MakeBuffer(16);
    src->GetData()[8] = 1.0f;
    src->GetData()[0] = 5.0f;
    src->GetData()[15] = 7.0f;
    src->GetData()[1] = 4.0f;
    // The source holds 5 and 4 at bins 0 and 1, an impulse at 8, and 7 in the last bin.
    s->Smooth(src.get(), dst.get());
    EXPECT_EQ(dst->GetData()[0], 5.0f);
    EXPECT_EQ(dst->GetData()[15], 7.0f);
    // The impulse at bin 8 reproduces the kernel, with the centre coefficient at 8 and the side
    // coefficient at 7 and 9.
    EXPECT_NEAR(dst->GetData()[8], 0.4807692f, 1e-6f);
    EXPECT_NEAR(dst->GetData()[7], 0.2596154f, 1e-6f);
    EXPECT_NEAR(dst->GetData()[9], 0.2596154f, 1e-6f);
    EXPECT_EQ(dst->GetData()[1], 4.0f); // the first n bins are copied
    // Bin 2 is smoothed. Its only non-zero neighbour is bin 1 with value 4, so the result is
    // 0.2596154 * 4.
    EXPECT_NEAR(dst->GetData()[2], 0.2596154f * 4.0f, 1e-6f);
}

TEST(ZSpectralSmootherTest, SmoothAboveLowBandKeepsThirtyTwoBins)
{
    std::unique_ptr<ZSpectralSmoother> s(CreateZSpectralSmoother(2));
    auto src = MakeBuffer(513);
    auto dst = MakeBuffer(513);
    std::mt19937 rng(3);
    FillNoise(src.get(), rng);
    // The first 32 bins are copied, and smoothing starts at bin 32. The last two bins are copied
    // as well.
    s->SmoothAboveLowBand(src.get(), dst.get());
    for (unsigned k = 0; k < 32; ++k)
        ASSERT_EQ(dst->GetData()[k], src->GetData()[k]) << k;
    const float* x = src->GetData();
    EXPECT_NEAR(dst->GetData()[32], 0.4807692f * x[32] + 0.2596154f * (x[31] + x[33]), 1e-6f);
    EXPECT_EQ(dst->GetData()[511], x[511]);
    EXPECT_EQ(dst->GetData()[512], x[512]);
}

TEST(ZSpectralSmootherTest, SpreadFallsWithinItsFactors)
{
    std::unique_ptr<ZSpectralSmoother> s(CreateZSpectralSmoother(2));
    auto src = MakeBuffer(101);
    auto dst = MakeBuffer(101);
    src->GetData()[50] = 1.0f;
    s->Spread(src.get(), dst.get());
    const float* d = dst->GetData();
    // The peak bin keeps its value of 1.
    EXPECT_EQ(d[50], 1.0f);
    for (unsigned k = 51; k < 60; ++k) {
        const float ratio = d[k] / d[k - 1];
        EXPECT_GE(ratio, 0.4f);
        EXPECT_LE(ratio, 0.8f);
        // Going up, the ratio between neighbours grows linearly with the bin: 0.4 + 0.4 * (k - 1)
        // / 100 over 101 bins, so it is 0.6 at k = 51.
        EXPECT_NEAR(ratio, 0.4f + 0.4f * (k - 1) / 100.0f, 1e-5f);
    }
    for (unsigned k = 49; k > 40; --k) {
        const float ratio = d[k] / d[k + 1];
        EXPECT_GE(ratio, 0.2f);
        EXPECT_LE(ratio, 0.6f);
    }
    // A single value has no neighbours.
    auto one = MakeBuffer(1, 3.0f);
    auto oneOut = MakeBuffer(1);
    s->Spread(one.get(), oneOut.get());
    EXPECT_EQ(oneOut->GetData()[0], 3.0f);
}

TEST(ZSpectralSmootherTest, MedianRemovesSpikes)
{
    std::unique_ptr<ZSpectralSmoother> s(CreateZSpectralSmoother(3));
    auto src = MakeBuffer({1, 9, 1, 1, 2, 8, 2, 2, 7});
    auto dst = MakeBuffer(9);
    // Each output is the median of three neighbours, so 1, 9, 1 gives 1 and 2, 8, 2 gives 2. The
    // first and last bins are kept, so the final 7 stays.
    s->Median(src.get(), dst.get());
    const std::vector<float> expected = {1, 1, 1, 1, 2, 2, 2, 2, 7};
    for (unsigned k = 0; k < 9; ++k)
        EXPECT_EQ(dst->GetData()[k], expected[k]) << k;
}
