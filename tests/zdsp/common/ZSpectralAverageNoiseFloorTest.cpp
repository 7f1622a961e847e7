/*
 * Tests the per-channel noise floor, which sums power spectra with Accumulate and turns each sum
 * into a floor with Finish. The floor is 10 * log10 of the mean plus 2 dB. A 1024-point frame
 * gives 513 bins per floor, a floor starts at -80 dB, and Finish restarts the sum.
 */
#include "DSPTestSupport.h"
#include "ZSpectralAverageNoiseFloor.h"

#include <cmath>

using namespace osmy;
using namespace osmy::test;

TEST(ZSpectralAverageNoiseFloorTest, MeanPlusTwoDecibels)
{
    std::unique_ptr<ZSpectralAverageNoiseFloor> f(CreateZSpectralAverageNoiseFloor(2, 1024));
    EXPECT_EQ(f->GetFloor(0)->GetLength(), 513u);
    EXPECT_EQ(f->GetFloor(1)->GetData()[7], -80.0f);
    auto p = MakeBuffer(513, 1e-4f);
    auto q = MakeBuffer(513, 3e-3f);
    for (int i = 0; i < 64; ++i) {
        f->Accumulate(p.get(), 0);
        f->Accumulate(q.get(), 1);
    }
    f->Finish(0, 64);
    f->Finish(1, 64);
    for (unsigned k = 0; k < 513; ++k) {
        // A mean power of 1e-4 is -40 dB, and adding 2 gives -38 dB.
        ASSERT_NEAR(f->GetFloor(0)->GetData()[k], -40.0f + 2.0f, 1e-3f);
        ASSERT_NEAR(f->GetFloor(1)->GetData()[k], 10.0f * std::log10(3e-3f) + 2.0f, 1e-3f);
    }
    // The sum starts again after Finish; silence gives the -144 dB floor.
    f->Finish(0, 1);
    EXPECT_EQ(f->GetFloor(0)->GetData()[0], -144.0f);
}

TEST(ZSpectralAverageNoiseFloorTest, AveragesVaryingSpectra)
{
    std::unique_ptr<ZSpectralAverageNoiseFloor> f(CreateZSpectralAverageNoiseFloor(1, 8));
    auto a = MakeBuffer(5, 1.0f);
    auto b = MakeBuffer(5, 3.0f);
    f->Accumulate(a.get(), 0);
    f->Accumulate(b.get(), 0);
    f->Finish(0, 2);
    // The mean of 1 and 3 is 2, so the floor is 10 * log10(2) + 2 ≈ 5.01 dB.
    EXPECT_NEAR(f->GetFloor(0)->GetData()[4], 10.0f * std::log10(2.0f) + 2.0f, 1e-4f);
    // Out-of-range channels and a zero count do no harm.
    f->Accumulate(a.get(), 1);
    EXPECT_EQ(f->GetFloor(1), nullptr);
    f->Accumulate(a.get(), 0);
    f->Finish(0, 0);
    // A count of 0 acts like 1 here: the single sum of 1 gives 0 dB + 2.
    EXPECT_NEAR(f->GetFloor(0)->GetData()[0], 2.0f, 1e-4f);
    // One and two channels build, while three throws.
    ExpectZException([] { delete CreateZSpectralAverageNoiseFloor(3, 1024); }, -1, "Unsupported channel count.");
}
