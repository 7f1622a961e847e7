#include "DSPTestSupport.h"
#include "ZAdaptiveNoiseFloor.h"
#include "ZCpuFeatures.h"
#include "ZGain.h"

#include <cmath>
#include <cstring>
#include <limits>

using namespace osmy;
using namespace osmy::test;

namespace {

class ZAdaptiveNoiseFloorTest : public ::testing::Test {
protected:
    std::unique_ptr<ZAdaptiveNoiseFloor> floor{CreateZAdaptiveNoiseFloor(44100.0f, 2)};
    BufferPtr power = MakeBuffer(513);
    BufferPtr thresholds = MakeBuffer(513);
    std::mt19937 rng{99};

    void SetUp() override { floor->Reset(); }

    // Power spectrum of white noise of mean power p per bin (exponentially
    // distributed, as |X|^2 of complex Gaussian bins).
    void Noise(float p)
    {
        std::exponential_distribution<float> dist(1.0f);
        for (unsigned k = 0; k < 513; ++k)
            power->GetData()[k] = p * dist(rng);
    }
};

} // namespace

TEST_F(ZAdaptiveNoiseFloorTest, RatesAt44100)
{
    EXPECT_STREQ(floor->GetName(), "ZAdaptiveNoiseFloor");
    EXPECT_NEAR(floor->GetFastFactor(), 0.9479f, 1e-4f);
    EXPECT_NEAR(floor->GetSlowFactor(), 0.9947f, 1e-4f);
    EXPECT_EQ(floor->GetWarmUpHops(), 861);
    EXPECT_EQ(floor->GetLimitHops(), 5167);
    floor->SetAdaptTime(2.0f);
    EXPECT_EQ(floor->GetWarmUpHops(), 344);
    EXPECT_NEAR(floor->GetSlowFactor(), std::pow(0.01f, 256.0f / 88200.0f), 1e-6f);
    floor->SetSampleRate(96000.0f);
    EXPECT_EQ(floor->GetWarmUpHops(), 750);
    EXPECT_EQ(floor->GetLimitHops(), 11250);
    ExpectZException([&] { floor->SetSampleRate(0.0f); }, -1, "Sample rate out of range.");
}

TEST_F(ZAdaptiveNoiseFloorTest, SilentChannelCopiesItsSpectrumInDecibels)
{
    power->Clear();
    power->GetData()[3] = 0.01f;
    EXPECT_FALSE(floor->Process(power.get(), thresholds.get(), 0, true, true));
    EXPECT_EQ(thresholds->GetData()[0], -144.0f);
    EXPECT_NEAR(thresholds->GetData()[3], -20.0f, 1e-5f);
    EXPECT_EQ(floor->GetCountedHops(0), 0);
    EXPECT_EQ(floor->GetLevel(0)->GetData()[3], -80.0f);
}

TEST_F(ZAdaptiveNoiseFloorTest, ConvergesOnStationaryNoise)
{
    // Channel 0 at -60 dB, channel 1 at -40 dB per bin.
    auto thresholds1 = MakeBuffer(513);
    for (int hop = 0; hop < 3000; ++hop) {
        Noise(1e-6f);
        floor->Process(power.get(), thresholds.get(), 0, false, false);
        Noise(1e-4f);
        floor->Process(power.get(), thresholds1.get(), 1, false, false);
    }
    EXPECT_EQ(floor->GetCountedHops(0), 3000);
    double sum0 = 0, sum1 = 0;
    for (unsigned k = 40; k < 500; ++k) {
        ASSERT_GT(thresholds->GetData()[k], -66.0f) << k;
        ASSERT_LT(thresholds->GetData()[k], -54.0f) << k;
        sum0 += thresholds->GetData()[k];
        sum1 += thresholds1->GetData()[k];
    }
    EXPECT_NEAR((sum1 - sum0) / 460.0, 20.0, 1.0);

    // Stationary thereafter: the thresholds barely move.
    std::vector<float> before(thresholds->GetData(), thresholds->GetData() + 513);
    for (int hop = 0; hop < 200; ++hop) {
        Noise(1e-6f);
        floor->Process(power.get(), thresholds.get(), 0, false, false);
    }
    for (unsigned k = 40; k < 500; ++k)
        ASSERT_NEAR(thresholds->GetData()[k], before[k], 1.5f) << k;
}

TEST_F(ZAdaptiveNoiseFloorTest, LearningRunSettlesToTheNoiseFloor)
{
    floor->SetAdaptTime(1.0f); // warm-up 172 hops
    int finishedAt = -1;
    for (int hop = 0; hop < floor->GetLimitHops() + 2; ++hop) {
        Noise(1e-6f);
        if (floor->Process(power.get(), thresholds.get(), 0, true, false)) {
            finishedAt = hop;
            break;
        }
    }
    ASSERT_GT(finishedAt, floor->GetWarmUpHops() - 1);
    ASSERT_LE(finishedAt, floor->GetLimitHops());
    auto learnt = MakeBuffer(513);
    floor->GetFloor(learnt.get(), 0);
    for (unsigned k = 40; k < 500; ++k)
        ASSERT_NEAR(learnt->GetData()[k], thresholds->GetData()[k], 3.0f) << k;
}

TEST_F(ZAdaptiveNoiseFloorTest, LoudBinsKeepTheirThresholdAfterWarmUp)
{
    for (int hop = 0; hop < 1500; ++hop) {
        Noise(1e-6f);
        floor->Process(power.get(), thresholds.get(), 0, false, false);
    }
    const float kept = thresholds->GetData()[200];
    // A steady tone 40 dB above the noise in bins 195..205.
    for (int hop = 0; hop < 100; ++hop) {
        Noise(1e-6f);
        for (unsigned k = 195; k <= 205; ++k)
            power->GetData()[k] = 1e-2f;
        floor->Process(power.get(), thresholds.get(), 0, false, false);
    }
    EXPECT_EQ(thresholds->GetData()[200], kept);
}

TEST_F(ZAdaptiveNoiseFloorTest, ExtremeLevelsKeepClassesInRange)
{
    // Levels far above and below the histogram range and non-finite power
    // must not push a quantile class out of its histogram.
    for (int hop = 0; hop < 300; ++hop) {
        for (unsigned k = 0; k < 513; ++k)
            power->GetData()[k] = (hop % 3 == 0) ? 1e30f : (hop % 3 == 1 ? 1e-30f : INFINITY);
        floor->Process(power.get(), thresholds.get(), 1, hop % 2 == 0, false);
    }
    for (unsigned k = 0; k < 513; ++k) {
        ASSERT_GE(thresholds->GetData()[k], -120.0f + 7.0f - 0.001f);
        ASSERT_LE(thresholds->GetData()[k], 179 * 0.5f - 120.0f + 7.0f + 0.001f);
    }
    EXPECT_FALSE(floor->Process(power.get(), thresholds.get(), 5, false, false));
}

// The packed per-bin passes (SSE2, and AVX2 where the CPU has it) against the
// bin-by-bin form (processor class 1), threshold for threshold and bit for bit:
// rates that put the noise test's upper band inside and outside the spectrum,
// short adapt times (scales rescaled often), warm-up, loud and quiet bins, bad
// values, spectra and threshold buffers of lengths that leave scalar tails after
// four and eight lanes, one and two channels, silent hops and a learning run in
// between.
TEST_F(ZAdaptiveNoiseFloorTest, PackedHopsMatchTheBinByBinForm)
{
    // The long case ends in a 100 dB drop after a long loud stretch: the level
    // falls far below its slowly following quantile, through the lower edge of
    // the noise decision.
    const struct {
        float rate, adaptTime;
        unsigned length, thresholdLength, channels;
        int hops;
    } cases[] = {{44100.0f, 5.0f, 513, 513, 2, 1200}, {96000.0f, 0.2f, 513, 513, 2, 1200},
                 {48000.0f, 0.1f, 258, 513, 2, 1200}, {8000.0f, 1.0f, 511, 513, 2, 1200},
                 {48000.0f, 0.1f, 513, 300, 1, 1200}, {22050.0f, 0.3f, 13, 13, 1, 1200},
                 {22050.0f, 20.0f, 45, 45, 1, 2400}};
    // Form 0: bin by bin; 1: SSE2 (AVX2 held back); 2: AVX2.
    const int forms = CpuHasAvx2() ? 3 : 2;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, adapt " << c.adaptTime << " s, " << c.length << "/"
                                        << c.thresholdLength << " bins, " << c.channels << " channels, " << c.hops
                                        << " hops");
        std::unique_ptr<ZAdaptiveNoiseFloor> floors[3];
        BufferPtr power[3], thresholds[3];
        for (int form = 0; form < forms; ++form) {
            floors[form].reset(CreateZAdaptiveNoiseFloor(c.rate, c.channels));
            floors[form]->SetAdaptTime(c.adaptTime);
            floors[form]->SetFloorOffset(-3.0f);
            floors[form]->Reset();
            power[form] = MakeBuffer(c.length);
            thresholds[form] = MakeBuffer(c.thresholdLength);
        }
        std::mt19937 rng(7);
        std::exponential_distribution<float> spread(1.0f);
        std::uniform_int_distribution<int> pick(0, 99);
        std::vector<float> spectrum(c.length);
        size_t differing = 0;
        // A non-finite power keeps its bin's smoothed level non-finite for good:
        // only the last hops get them, so the others follow finite levels.
        const int late = c.hops - 40;
        for (int hop = 0; hop < c.hops; ++hop) {
            const int ch = hop % static_cast<int>(c.channels);
            const bool learning = hop >= 700 && hop < 760;
            const bool silent = hop % 97 == 13;
            float mean = hop < 400 ? 1e-6f : (hop < 800 ? 1e-4f : (hop < 1000 ? 1e-9f : 1e-11f));
            if (c.hops > 1200)
                mean = hop < c.hops - 100 ? 1e-4f : 1e-14f;
            for (unsigned k = 0; k < c.length; ++k) {
                float v = mean * spread(rng);
                const int r = pick(rng);
                if (r < 5)
                    v *= 1e4f; // a loud bin: not noise
                else if (r == 5)
                    v = 0.0f;
                else if (r == 6 && hop >= late)
                    v = std::numeric_limits<float>::quiet_NaN();
                else if (r == 7 && hop >= late)
                    v = std::numeric_limits<float>::infinity();
                spectrum[k] = v;
            }
            for (int form = 0; form < forms; ++form) {
                ForceProcessorClass(form == 0 ? 1 : 3);
                AllowAvx2(form == 2);
                // Process turns the power into dB in place: each form gets its own copy.
                std::memcpy(power[form]->GetData(), spectrum.data(), c.length * sizeof(float));
                floors[form]->Process(power[form].get(), thresholds[form].get(), ch, learning, silent);
            }
            ForceProcessorClass(0);
            AllowAvx2(true);
            for (int form = 1; form < forms; ++form) {
                differing += std::memcmp(thresholds[0]->GetData(), thresholds[form]->GetData(),
                                         c.thresholdLength * sizeof(float)) != 0;
                differing += std::memcmp(floors[0]->GetLevel(ch)->GetData(), floors[form]->GetLevel(ch)->GetData(),
                                         513 * sizeof(float)) != 0;
            }
        }
        EXPECT_EQ(differing, 0u);
        BufferPtr learnt[3];
        for (int form = 0; form < forms; ++form) {
            learnt[form] = MakeBuffer(513);
            floors[form]->GetFloor(learnt[form].get(), static_cast<int>(c.channels) - 1);
        }
        for (int form = 1; form < forms; ++form)
            EXPECT_EQ(std::memcmp(learnt[0]->GetData(), learnt[form]->GetData(), 513 * sizeof(float)), 0) << form;
    }
}
