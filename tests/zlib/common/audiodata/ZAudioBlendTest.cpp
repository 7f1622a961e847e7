/*
 * Checks the crossfade object: how its XML description sets the frame count and the fade-in and
 * fade-out curves, how ApplyCrossfade mixes an outgoing and an incoming buffer with square-root
 * gains read from the curves, how split, offset and in-place calls behave, and that clones copy
 * their curves. The expected gains follow from the 512-frame default, where frame k reads table
 * position 8k of 4096, so the fade-out gain is sqrt(1 - 8k/4096).
 */
#include "AudioDataTestSupport.h"

#include "ZAudioBlend.h"
#include "ZClassRegistry.h"
#include "ZEnvelope.h"
#include "ZFrameworkClasses.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace osmy;
using namespace osmy::test;

TEST(ZAudioBlendTest, XMLGivesFrameCountAndCurvesWithDefaults)
{
    struct Row
    {
        const char* xml;
        int frames;
        float fadeInAtHalf;
        float fadeOutAtHalf;
    };
    // Row 3 replaces the fade-in, so 0.81 at x 0.5 gives a root of 0.9. Row 4 gives the fade-out
    // only a start point of 0.25; it replaces the default start while the end stays at 0, so the
    // midpoint is 0.125 and its root is sqrt(0.125).
    const Row rows[] = {
        {"<blend/>", 512, std::sqrt(0.5f), std::sqrt(0.5f)},
        {"<blend framecount=\"0\"/>", 0, std::sqrt(0.5f), std::sqrt(0.5f)},
        {"<blend framecount=\"1024\"><fadeinenv><point x=\"0\" y=\"0\"/><point x=\"0.5\" y=\"0.81\"/>"
         "<point x=\"1\" y=\"1\"/></fadeinenv></blend>",
         1024, 0.9f, std::sqrt(0.5f)},
        {"<blend><fadeoutenv><point x=\"0\" y=\"0.25\"/></fadeoutenv></blend>", 512, std::sqrt(0.5f), std::sqrt(0.125f)},
    };
    for (const Row& row : rows) {
        ZAudioBlend blend(ParseXML(row.xml), nullptr);
        EXPECT_EQ(blend.GetFrameCount(), row.frames) << row.xml;
        // Evaluate(x, false, false) gives the square root of the curve's value, the form the
        // crossfade uses as a gain; the default ramps give sqrt(0.5) at x 0.5.
        EXPECT_FLOAT_EQ(blend.GetFadeIn().Evaluate(0.5f, false, false), row.fadeInAtHalf) << row.xml;
        EXPECT_NEAR(blend.GetFadeOut().Evaluate(0.5f, false, false), row.fadeOutAtHalf, 1e-3f) << row.xml;
    }
}

TEST(ZAudioBlendTest, DefaultCrossfadeIsEqualPowerFromTheTable)
{
    ZAudioBlend blend;
    ZBuffer a(512, "a"), b(512, "b"), d(512, "d");
    a.Fill(1.0f);
    b.Fill(0.0f);
    // The first offset is into the destination and the second into the outgoing buffer a, as the
    // offset test below shows; 512 is the frame count. With a at 1 and b at 0, d holds the
    // fade-out gain alone.
    blend.ApplyCrossfade(d, a, b, 0, 0, 0, 0, 512);
    EXPECT_EQ(d.GetData()[0], 1.0f);
    // Frame 511 reads table position 8 * 511 = 4088, so the fade-out gain is sqrt(1 - 4088/4096) =
    // sqrt(8/4096).
    EXPECT_FLOAT_EQ(d.GetData()[511], std::sqrt(8.0f / 4096.0f));
    for (int k = 0; k < 512; k += 37)
        EXPECT_FLOAT_EQ(d.GetData()[k], std::sqrt(1.0f - static_cast<float>(8 * k) / 4096.0f)) << k;

    // Both gains square to one: equal power.
    b.Fill(1.0f);
    ZBuffer silent(512, "s");
    ZBuffer in(512, "in"), out(512, "out");
    // With silent as the other input, in takes the fade-in gain alone and out takes the fade-out
    // gain alone.
    blend.ApplyCrossfade(in, silent, b, 0, 0, 0, 0, 512);
    blend.ApplyCrossfade(out, a, silent, 0, 0, 0, 0, 512);
    for (int k = 0; k < 512; k += 61)
        EXPECT_NEAR(in.GetData()[k] * in.GetData()[k] + out.GetData()[k] * out.GetData()[k], 1.0f, 1e-5f) << k;
}

TEST(ZAudioBlendTest, HalvesMatchOneCallAndTheDestinationMayBeAnInput)
{
    ZAudioBlend blend;
    ZBuffer a(512, "a"), b(512, "b"), whole(512, "w");
    for (int k = 0; k < 512; ++k) {
        a.GetData()[k] = std::sin(k * 0.1f);
        b.GetData()[k] = std::cos(k * 0.07f);
    }
    blend.ApplyCrossfade(whole, a, b, 0, 0, 0, 0, 512);
    ZBuffer halves(512, "h");
    // The second call over frames 256-511 has every offset at 256, so the curves must pick up
    // where the first call stopped.
    blend.ApplyCrossfade(halves, a, b, 0, 0, 0, 0, 256);
    blend.ApplyCrossfade(halves, a, b, 256, 256, 256, 256, 256);
    // Writing into a while reading from it must still match whole, so no frame's result may depend
    // on frames already overwritten.
    blend.ApplyCrossfade(a, a, b, 0, 0, 0, 0, 512); // in place over the outgoing signal
    for (int k = 0; k < 512; ++k) {
        // ASSERT_EQ, not a tolerance: split and in-place calls must give bit-identical samples.
        ASSERT_EQ(halves.GetData()[k], whole.GetData()[k]) << k;
        ASSERT_EQ(a.GetData()[k], whole.GetData()[k]) << k;
    }
}

TEST(ZAudioBlendTest, OffsetsPastABufferAreCutAndEmptyBlendsAreInactive)
{
    ZAudioBlend blend;
    ZBuffer a(16, "a"), b(16, "b"), d(16, "d");
    a.Fill(1.0f);
    d.Fill(5.0f);
    blend.ApplyCrossfade(d, a, b, 10, 0, 0, 0, 512); // only six frames fit
    // Frame 9, before the offset, keeps the 5.0 fill. At frame 10 the fade-out gain is 1 and the
    // fade-in gain is 0, so d[10] is a's 1.0.
    EXPECT_EQ(d.GetData()[9], 5.0f);
    EXPECT_EQ(d.GetData()[10], 1.0f);
    blend.ApplyCrossfade(d, a, b, 0, 40, 0, 0, 8); // outgoing offset past its end: nothing
    EXPECT_EQ(d.GetData()[0], 5.0f);

    EXPECT_FALSE(blend.IsInactive());
    // Zero and negative frame counts both make the blend inactive, and an inactive blend leaves
    // the destination untouched.
    for (int frames : {0, -5}) {
        blend.SetFrameCount(frames);
        EXPECT_TRUE(blend.IsInactive()) << frames;
        blend.ApplyCrossfade(d, a, b, 0, 0, 0, 0, 8);
        EXPECT_EQ(d.GetData()[0], 5.0f);
    }
}

TEST(ZAudioBlendTest, ClonesOwnTheirCurves)
{
    ZAudioBlend blend;
    blend.SetFrameCount(300);
    // The clone keeps the frame count. Moving its fade-in point must not reach the original's ramp
    // or the defaults checked below.
    auto clone = blend.Clone();
    EXPECT_EQ(clone->GetFrameCount(), 300);
    clone->GetFadeIn().MovePoint(1, 1.0f, 0.25f);
    EXPECT_FLOAT_EQ(blend.GetFadeIn().Evaluate(0.999f, true, true), 0.999f);
    // DefaultFadeIn ends at y 1 and DefaultFadeOut starts at y 1: these are the ramps that give
    // the sqrt(0.5) midpoints above.
    EXPECT_FLOAT_EQ(ZAudioBlend::DefaultFadeIn().GetPoint(1)->mY, 1.0f);
    EXPECT_FLOAT_EQ(ZAudioBlend::DefaultFadeOut().GetPoint(0)->mY, 1.0f);
}
