/*
 * Tests the spectral expander, which tracks a smoothed level per bin and cuts bins under their
 * threshold by a per-bin reduction. The cut comes in whole-dB steps with a 4 dB knee and
 * hysteresis. Process takes the spectrum plus power in dB, thresholds and reductions, and writes
 * the spectrum times the gain. ProcessLinear and ProcessComplement take linear thresholds instead.
 * Attack and release times become per-hop smoothing factors that depend on the sample rate.
 */
#include "DSPTestSupport.h"
#include "ZDSPConstants.h"
#include "ZSpectralExpander.h"

#include <cmath>

using namespace osmy;
using namespace osmy::test;

namespace {

class ZSpectralExpanderTest : public ::testing::Test {
protected:
    // A 513-bin expander at 44.1 kHz, with every threshold at -50 dB and every reduction at 15 dB.
    // Full reduction is therefore a gain of 10^(-0.75) ≈ 0.178.
    std::unique_ptr<ZSpectralExpander> ex{CreateZSpectralExpander(513, 44100.0f)};
    BufferPtr re = MakeBuffer(513, 1.0f);
    BufferPtr im = MakeBuffer(513, 0.0f);
    BufferPtr power = MakeBuffer(513);
    BufferPtr thresholds = MakeBuffer(513, -50.0f);
    BufferPtr reductions = MakeBuffer(513, 15.0f);

    void SetUp() override
    {
        // Attack is 20 ms and release 50 ms at both ends of the spectrum. The reductions are
        // loaded before any hop runs.
        ex->SetAttack(20.0f, 20.0f);
        ex->SetRelease(50.0f, 50.0f);
        ex->SetReductions(reductions.get());
    }

    // Runs hops of a flat spectrum at the given level in dB; re/im are reset
    // to 1 and 0 so that re afterwards holds the gain.
    void Hops(float levelDb, int count)
    {
        for (int i = 0; i < count; ++i) {
            re->Fill(1.0f);
            im->Clear();
            power->Fill(levelDb);
            // Input and output share buffers, so each hop must refill them first.
            ex->Process(re.get(), im.get(), re.get(), im.get(), power.get(), thresholds.get(), reductions.get());
        }
    }
    float Gain(unsigned k = 256) const { return re->GetData()[k]; }
};

} // namespace

TEST_F(ZSpectralExpanderTest, TimeFactorsAt44100)
{
    EXPECT_STREQ(ex->GetName(), "ZSpectralExpander");
    // Factor(ms) = 1 - 0.25^(256 / samples), as the 96 kHz check spells out. For example, 20 ms at
    // 44.1 kHz is 882 samples, 0.25^(256/882) ≈ 0.6687, and the factor is ≈ 0.3313.
    EXPECT_NEAR(ex->Factor(20.0f), 0.33127f, 1e-5f);
    EXPECT_NEAR(ex->Factor(50.0f), 0.14866f, 1e-5f);
    EXPECT_NEAR(ex->GetSlowFactor(), 0.08553f, 1e-5f);
    EXPECT_NEAR(ex->GetAttack()->GetData()[100], 0.33127f, 1e-5f);
    EXPECT_NEAR(ex->GetRelease()->GetData()[100], 0.14866f, 1e-5f);

    ex->SetAttack(20.0f, 5.0f);
    // Attack factors run linearly from the first argument at bin 0 to the second at bin 512, so
    // bin 256 gets their mean.
    EXPECT_EQ(ex->GetAttack()->GetData()[0], ex->Factor(20.0f));
    EXPECT_NEAR(ex->GetAttack()->GetData()[512], ex->Factor(5.0f), 1e-6f);
    EXPECT_NEAR(ex->GetAttack()->GetData()[256], 0.5f * (ex->Factor(20.0f) + ex->Factor(5.0f)), 1e-6f);

    // Changing the rate recomputes the stored factors, so 20 ms becomes 1920 samples.
    ex->SetSampleRate(96000.0f);
    EXPECT_NEAR(ex->GetAttack()->GetData()[0], 1.0f - std::pow(0.25f, 256.0f / (20.0f * 0.001f * 96000.0f)), 1e-6f);
}

TEST_F(ZSpectralExpanderTest, StartUpConstants)
{
    const ZDSPConstants& c = ZDSPConstants::Get();
    EXPECT_NEAR(c.lnAttack, -2.0149030f, 1e-6f);
    EXPECT_NEAR(c.lnNoAttack, -23.025851f, 1e-5f);
    EXPECT_NEAR(c.lnAttackPrior, -2.9957323f, 1e-6f);
    EXPECT_NEAR(c.lnNoisePrior, -0.0512933f, 1e-6f);
    EXPECT_EQ(c.noiseVarianceTwice, 4.5f);
    EXPECT_NEAR(c.lnNoisePeak, -1.3244037f, 1e-6f);
    EXPECT_EQ(c.levelClasses, 90);
}

TEST_F(ZSpectralExpanderTest, SettledGainTenDecibelsUnderThreshold)
{
    Hops(-60.0f, 300);
    // -60 dB is 10 dB under the -50 dB threshold and past the knee, so every bin settles at the
    // full 15 dB cut.
    const float expected = std::pow(10.0f, -0.75f);
    for (unsigned k = 0; k < 513; ++k)
        ASSERT_NEAR(Gain(k), expected, 1e-6f) << k;
    EXPECT_NEAR(ex->GetLevelDB()->GetData()[256], -60.0f, 0.01f);
}

TEST_F(ZSpectralExpanderTest, ZeroReductionLeavesEveryBinAlone)
{
    // With zero reduction the gain must stay exactly 1, even at -90 dB.
    reductions->Clear();
    ex->SetReductions(reductions.get());
    Hops(-90.0f, 50);
    for (unsigned k = 0; k < 513; ++k)
        ASSERT_EQ(Gain(k), 1.0f) << k;
}

TEST_F(ZSpectralExpanderTest, KneeAndHysteresis)
{
    const float full = std::pow(10.0f, -0.75f);
    Hops(-60.0f, 300); // full reduction; knee from T + 1.5 to T + 5.5
    EXPECT_EQ(ex->GetHysteresisDB(256), 1.5f);
    Hops(-47.0f, 300); // 3 dB over T: 1.5 dB into the raised knee
    float l = ex->GetLevelDB()->GetData()[256];
    // Worked example with l near -47: the raised knee starts at -48.5, so 15 * (1 - 1.5/4) =
    // 9.375. That truncates to 9 dB, a gain of ≈ 0.355.
    EXPECT_NEAR(Gain(), std::pow(10.0f, -std::trunc(15.0f * (1.0f - (l - (-48.5f)) / 4.0f)) / 20.0f), 1e-6f);
    EXPECT_LT(Gain(), 1.0f);
    Hops(-44.0f, 300); // past T + 5.5: open, and the knee drops back to T..T+4
    EXPECT_EQ(Gain(), 1.0f);
    // Once the level passes T + 5.5, the hysteresis is cleared to 0.
    EXPECT_EQ(ex->GetHysteresisDB(256), 0.0f);
    Hops(-47.0f, 300);
    l = ex->GetLevelDB()->GetData()[256];
    // Without hysteresis the knee starts at -50, so 15 * (1 - 3/4) = 3.75. That truncates to 3 dB,
    // a gain of ≈ 0.708, above full reduction.
    EXPECT_NEAR(Gain(), std::pow(10.0f, -std::trunc(15.0f * (1.0f - (l - (-50.0f)) / 4.0f)) / 20.0f), 1e-6f);
    EXPECT_GT(Gain(), full);
    Hops(-52.0f, 300); // under T again: full reduction, knee raised again
    EXPECT_NEAR(Gain(), full, 1e-6f);
    EXPECT_EQ(ex->GetHysteresisDB(256), 1.5f);
}

TEST_F(ZSpectralExpanderTest, PreservedAttacksOpenAtOnce)
{
    thresholds->Fill(-55.0f);
    // The same scene runs without and then with preservation. Reset between them makes the second
    // run start from -80 dB levels.
    for (bool preserve : {false, true}) {
        ex->Reset();
        ex->SetPreserveAttacks(preserve);
        Hops(-60.0f, 300);
        ASSERT_NEAR(Gain(), std::pow(10.0f, -0.75f), 1e-6f);
        Hops(-40.0f, 1); // broadband rise of 20 dB
        const float* coeff = ex->GetTrackingFactors()->GetData();
        if (preserve) {
            // Bin 7 is 7 * 44100 / 1024 ≈ 301 Hz, the first bin of the preserved range. There the
            // tracking factor is 1 and the gain opens fully on the first loud hop.
            for (unsigned k = 7; k < 513; ++k) { // bins at or above 300 Hz
                ASSERT_EQ(coeff[k], 1.0f) << k;
                ASSERT_EQ(Gain(k), 1.0f) << k;
            }
        } else {
            // Without preservation the tracking factor stays under 1 after the loud hop, and so
            // does the gain.
            EXPECT_LT(coeff[256], 1.0f);
            EXPECT_LT(Gain(), 1.0f);
        }
    }
}

TEST_F(ZSpectralExpanderTest, ResetAndOtherGainLaws)
{
    Hops(-60.0f, 10);
    ex->Reset();
    // Reset puts every tracked level back to -80 dB.
    EXPECT_EQ(ex->GetLevelDB()->GetData()[3], -80.0f);

    // Linear law: a bin far below its power threshold gets the table gain.
    auto t = MakeBuffer(513, 1.0f);
    // A value of 1e-3 with im 0 is a linear power of 1e-6, far under the threshold of 1. The gain
    // is read from GetGains because re is overwritten each pass.
    re->Fill(1e-3f);
    im->Clear();
    for (int i = 0; i < 200; ++i)
        ex->ProcessLinear(re.get(), im.get(), re.get(), im.get(), t.get(), reductions.get());
    EXPECT_NEAR(ex->GetGains()->GetData()[100], std::pow(10.0f, -0.75f), 1e-6f);

    // Complement: keeps bins under the threshold, removes the others.
    ex->Reset();
    for (int i = 0; i < 200; ++i) {
        re->Fill(1.0f);
        im->Clear();
        ex->ProcessComplement(re.get(), im.get(), re.get(), im.get(), t.get());
    }
    // A bin of power 1 at threshold 1 is removed, giving 0. A bin of 0.1 (power 0.01) is kept
    // unchanged, so re still reads 0.1.
    EXPECT_NEAR(Gain(100), 0.0f, 1e-6f);
    for (int i = 0; i < 200; ++i) {
        re->Fill(0.1f);
        im->Clear();
        ex->ProcessComplement(re.get(), im.get(), re.get(), im.get(), t.get());
    }
    EXPECT_NEAR(Gain(100), 0.1f, 1e-6f);
}

TEST_F(ZSpectralExpanderTest, RefusesBadSetUp)
{
    ExpectZException([] { delete CreateZSpectralExpander(2, 44100.0f); }, -1, "Unsupported spectrum size.");
    // A 2-bin spectrum and a zero sample rate both throw at construction.
    ExpectZException([] { delete CreateZSpectralExpander(513, 0.0f); }, -1, "Sample rate out of range.");
    // Reductions past the table are held at its last entry.
    reductions->Fill(200.0f);
    ex->SetReductions(reductions.get());
    Hops(-90.0f, 300);
    // A 200 dB reduction yields the same gain as an 89 dB cut, 10^(-89/20).
    EXPECT_NEAR(Gain(), std::pow(10.0f, -89.0f / 20.0f), 1e-9f);
}
