/*
 * Exercises the linear-phase hum reduction bay in two ways: directly, through a fixture that
 * builds a fresh two-channel bay and drives ProcessBlock in 512-frame blocks with the mode set
 * before each block, and inside a HumNetwork driven by the test host at various channel counts,
 * rates and host block sizes. The checks cover the element table and its defaults, registration
 * and cloning, the bay's static design helpers, how Prepare and change notices clamp or replace
 * values, the switching crossfade, bypass, the band power reading, latency, allocation-free
 * running and agreement between processing forms. Output frame t + 768 is always compared with
 * input frame t, because every mode carries a fixed 768-frame latency.
 */
#include "HumTestSupport.h"

#include "ZBlockProcessingBay.h"
#include "ZBuffer.h"
#include "ZClassRegistry.h"
#include "ZCpuFeatures.h"
#include "ZException.h"
#include "ZGain.h"
#include "ZMessage.h"
#include "ZMessageRegistry.h"
#include "ZPort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace osmy::test {
namespace {

using Bay = ZHumReductionBayLinPh;

std::vector<std::vector<float>> ChannelNoise(size_t channels, size_t n, unsigned seed, float level = 0.5f)
{
    // One generator serves every channel in turn, so the channels differ from each other while the
    // whole set repeats for the same seed; samples are uniform in [-level, level].
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-level, level);
    std::vector<std::vector<float>> v(channels, std::vector<float>(n));
    for (auto& ch : v)
        for (float& x : ch)
            x = dist(rng);
    return v;
}

// Drives the bay's pull directly in 512-frame host blocks: one fixed block per call.
std::vector<float> PassBlock(Bay& bay, const std::vector<std::vector<float>>& in, size_t at)
{
    // Needs at + 512 <= the length of each channel; Run's loop guarantees this by stopping before
    // any partial block.
    for (size_t c = 0; c < in.size(); ++c)
        std::copy(in[c].begin() + at, in[c].begin() + at + 512, bay.GetAudioImport(c)->GetBuffer()->GetData());
    // The block's frame position is passed as at, and every export is requested.
    bay.ProcessBlock(static_cast<int64_t>(at), 512, bay.CountExports());
    // Only channel 0 is returned; the tests compare it with channel 0 of the input.
    const float* out = bay.GetAudioExport(0)->GetBuffer()->GetData();
    return std::vector<float>(out, out + 512);
}

class ZHumReductionBayLinPhTest : public ::testing::Test
{
protected:
    // Resetting the pointer destroys any earlier bay, so tests that call SetUp again start from a
    // fresh bay with default element values.
    void SetUp() override { mBay.reset(new Bay(HumBayXml(2), nullptr)); }

    boost::shared_ptr<ZElement> Find(const char* name)
    {
        boost::shared_ptr<ZElement> found;
        // FindChildElement fills found on success; the name is streamed so a failed lookup shows
        // which element was missing.
        EXPECT_TRUE(mBay->GetElement()->FindChildElement(name, found)) << name;
        return found;
    }

    // What the looper delivers for a change of the element.
    void Notice(const char* name)
    {
        // The message carries only the element id; HandleZMessage then re-reads that element,
        // which is how the working parameters follow the change in
        // ChangeNoticesUpdateTheWorkingParameters.
        boost::shared_ptr<ZMessage> message(new ZMessage(ZELEMENTCHANGED));
        message->AddInt32("elementid", static_cast<int32_t>(Find(name)->GetElementId()));
        mBay->HandleZMessage(message);
    }

    // Runs signals through the bay block by block; the mode of each block comes
    // from modeAt(block index).
    template <class ModeAt>
    std::vector<float> Run(const std::vector<std::vector<float>>& in, ModeAt modeAt)
    {
        std::vector<float> out;
        // Trailing frames that do not fill a whole 512-frame block are dropped, so the output
        // holds floor(n / 512) * 512 frames, and b counts blocks from 0.
        for (size_t at = 0, b = 0; at + 512 <= in[0].size(); at += 512, ++b) {
            // The mode is set before each block, so a change returned by modeAt for block b first
            // applies to block b.
            Find("HumMode")->SetDiscrete(modeAt(b), true);
            auto block = PassBlock(*mBay, in, at);
            out.insert(out.end(), block.begin(), block.end());
        }
        return out;
    }

    std::unique_ptr<Bay> mBay;
};

// One expected element. minimum and maximum are checked only for ZFLOAT rows; for discrete rows
// value is the expected current and default index. handled means exactly one handler is attached.
struct HumElementRow {
    const char* name;
    int type;
    float minimum, maximum, value;
    bool archivable, exposed, handled;
    const char* full;
    const char* medium;
    const char* shortLabel;
};

TEST_F(ZHumReductionBayLinPhTest, ElementTableAndDefaults)
{
    // The rows must stay in child-index order, because element i is compared with rows[i].
    const HumElementRow rows[] = {
        {"HumFrequency", ZFLOAT, 20, 196, 60, true, true, true, "Hum Frequency", "HumFreq", "HumF"},
        {"HumQ", ZFLOAT, 2, 50, 20, true, true, true, "Hum Q", "HumQ", "HumQ"},
        {"HumDepth", ZFLOAT, 0, 120, 20, true, true, true, "Hum Depth", "HumDpt", "HumD"},
        {"RumbleFrequency", ZFLOAT, 20, 500, 20, true, true, true, "Rumble Frequency", "RmblFreq", "RblF"},
        {"HumMode", ZDISCRETE, 0, 0, 0, true, true, false, "Hum Mode", "HumMod", "HumM"},
        {"HumHarmonics", ZDISCRETE, 0, 0, 2, true, true, true, "Hum Harmonics", "HumHrmnic", "HumH"},
        {"HumBandPower", ZFLOAT, -50, 0, -50, false, false, false, "HumBandPower", "HumBandPower",
         "HumBandPower"},
        {"HumHarmonicsTilt", ZFLOAT, 0, 1, 0, true, true, true, "Hum Harmonics Tilt", "HumHrmoicTlt", "HumT"},
        {"RumbleMode", ZDISCRETE, 0, 0, 0, true, true, false, "Rumble Mode", "RmblMod", "RblM"},
    };
    auto group = mBay->GetElement();
    // Checking the count first keeps rows[i] in range and catches extra or missing elements.
    ASSERT_EQ(group->CountChildElements(), static_cast<int>(std::size(rows)));
    for (int i = 0; i < group->CountChildElements(); ++i) {
        const HumElementRow& row = rows[i];
        SCOPED_TRACE(row.name);
        boost::shared_ptr<ZElement> e;
        ASSERT_TRUE(group->GetChildElement(e, i));
        EXPECT_EQ(std::string(e->GetName()), row.name);
        EXPECT_EQ(e->GetType(), row.type);
        EXPECT_EQ(e->IsArchivable(), row.archivable);
        EXPECT_EQ(e->IsExposed(), row.exposed);
        EXPECT_EQ(e->CountHandlers(), row.handled ? 1 : 0);
        EXPECT_EQ(e->GetLabel(kLabelFull).ToStdString(), row.full);
        EXPECT_EQ(e->GetLabel(kLabelMedium).ToStdString(), row.medium);
        EXPECT_EQ(e->GetLabel(kLabelShort).ToStdString(), row.shortLabel);
        if (row.type == ZFLOAT) {
            EXPECT_EQ(e->Min(), row.minimum);
            EXPECT_EQ(e->Max(), row.maximum);
            EXPECT_EQ(e->GetZFloat(), row.value);
        } else {
            // Discrete elements must hold their default both as the current value and as the
            // stored default.
            EXPECT_EQ(e->GetDiscrete(), static_cast<int>(row.value));
            EXPECT_EQ(e->GetDiscreteDefault(), static_cast<int>(row.value));
        }
    }
    EXPECT_EQ(Find("HumFrequency")->GetZFloatDefault(), 60.0f);
    EXPECT_EQ(Find("HumMode")->GetDiscreteString(1)->ToStdString(), "On");
    EXPECT_EQ(Find("RumbleMode")->GetDiscreteString(0)->ToStdString(), "Off");
    auto harmonics = Find("HumHarmonics");
    // Nine entries for 1 to 9 harmonics, each label ending in a newline; the default index 2
    // therefore means three harmonics.
    ASSERT_EQ(harmonics->CountDiscreteValues(), 9);
    EXPECT_EQ(harmonics->GetDiscreteString(0)->ToStdString(), "1\n");
    EXPECT_EQ(harmonics->GetDiscreteString(8)->ToStdString(), "9\n");
}

TEST_F(ZHumReductionBayLinPhTest, HeaderChannelsAndRegistration)
{
    EXPECT_EQ(mBay->CountImports(), 2);
    auto header = mBay->ExtractHeader();
    EXPECT_STREQ(header->GetAttribute("class"), "ZHumReductionBayLinPhClass");
    EXPECT_EQ(header->GetIntAttribute("numchannels"), 2);
    EXPECT_TRUE(mBay->IsKindOf("ZBlockProcessingBayClass"));
    auto clone = boost::dynamic_pointer_cast<Bay>(mBay->Clone());
    ASSERT_TRUE(clone);
    EXPECT_EQ(clone->CountImports(), 2);
    EXPECT_EQ(clone->GetElement()->CountChildElements(), 9);

    // Three channels are rejected with ZException, while one and two channels are accepted.
    EXPECT_THROW(Bay(HumBayXml(3), nullptr), ZException);
    Bay mono(HumBayXml(1), nullptr);
    EXPECT_EQ(mono.CountImports(), 1);

    // Framework classes are added before RegisterFrameworkClasses so that the registry knows the
    // bay's class name.
    ZBlockProcessingBay::AddFrameworkClasses();
    ZClassRegistry registry(nullptr);
    RegisterFrameworkClasses(registry);
    ASSERT_TRUE(registry.IsRegistered("ZHumReductionBayLinPhClass"));
    // Creating the bay by class name from the same two-channel XML must give a Bay with two
    // exports.
    auto made = boost::dynamic_pointer_cast<Bay>(registry.CreateObject("ZHumReductionBayLinPhClass", HumBayXml(2)));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->CountExports(), 2);
}

TEST(ZHumReductionBayLinPhTableTest, AveragingAndHistoryLengthsPerRateAndQ)
{
    struct Row {
        float rate, q;
        int averaged, history;
    };
    const Row rows[] = {
        {44100, 2, 2, 50},   {44100, 20, 20, 50},  {44100, 50, 50, 50},  {48000, 2, 3, 55},
        {48000, 20, 22, 55}, {48000, 50, 55, 55},  {96000, 2, 5, 109},   {96000, 20, 44, 109},
        {96000, 50, 109, 109}, {8000, 2, 1, 9},    {192000, 50, 218, 218},
    };
    for (const Row& row : rows) {
        // The rows fit Q scaled by rate / 44100 and rounded up, e.g. 20 × 48000 / 44100 ≈ 21.8 →
        // 22; in every row the averaged count never exceeds the history, and Q 50 reaches it.
        EXPECT_EQ(Bay::AveragedBlocks(row.rate, row.q), row.averaged) << row.rate << " Q " << row.q;
        EXPECT_EQ(Bay::HistoryBlocks(row.rate), row.history) << row.rate;
    }
    // A huge rate stops at 440 blocks, and a NaN rate falls back to a single block.
    EXPECT_EQ(Bay::AveragedBlocks(1e9f, 50), 440);
    EXPECT_EQ(Bay::AveragedBlocks(std::nanf(""), 20), 1);
}

TEST(ZHumReductionBayLinPhTableTest, RumbleKernelsAndHarmonicGains)
{
    // Every cutoff and rate: linear phase about tap 256, tap 0 unused, nothing
    // passed at DC, and a cutoff between two others gives a kernel between them.
    const float cutoffs[] = {20.0f, 20.5f, 21.0f, 43.0f, 100.0f, 500.0f};
    for (float rate : {8000.0f, 44100.0f, 48000.0f, 192000.0f}) {
        // previous is reset for each rate, so the first cutoff is compared against an all-zero
        // kernel.
        float previous[512] = {};
        for (float cutoff : cutoffs) {
            float taps[512];
            // Fills 512 taps: tap 0 stays zero and taps[n] mirrors taps[512 - n], so the kernel is
            // symmetric about 256; a zero tap sum means no gain at DC.
            Bay::DesignRumbleKernel(cutoff, rate, taps);
            EXPECT_EQ(taps[0], 0.0f);
            double sum = 0.0;
            for (int n = 1; n < 512; ++n) {
                sum += taps[n];
                if (n < 256) {
                    EXPECT_FLOAT_EQ(taps[n], taps[512 - n]) << cutoff << " Hz at " << rate << ", tap " << n;
                }
            }
            EXPECT_NEAR(sum, 0.0, 1e-5) << cutoff << " Hz at " << rate;
            // Each cutoff must change the centre tap, even the 0.5 Hz step from 20 to 20.5 Hz, so
            // no two cutoffs share a design.
            EXPECT_NE(taps[256], previous[256]) << cutoff << " Hz at " << rate << " is not its own design";
            std::copy(taps, taps + 512, previous);
        }
    }
    // The window shape is pinned at both ends of the cutoff range: 3 at 20 Hz and 6 at 500 Hz.
    EXPECT_DOUBLE_EQ(Bay::RumbleWindowShape(20.0f), 3.0);
    EXPECT_DOUBLE_EQ(Bay::RumbleWindowShape(500.0f), 6.0);

    // Depth 20, tilt 1, three harmonics: 20, 13.33 and 6.67 dB.
    const double expected[] = {20.0, 40.0 / 3.0, 20.0 / 3.0};
    for (int h = 0; h < 3; ++h)
        EXPECT_NEAR(-20.0 * std::log10(Bay::HarmonicGain(h, 3, 20.0f, 1.0f)), expected[h], 1e-4);
    // With tilt 0 even the ninth harmonic gets the full depth: 40 dB is a gain of 0.01.
    EXPECT_NEAR(Bay::HarmonicGain(8, 9, 40.0f, 0.0f), 0.01f, 1e-6f);
    EXPECT_EQ(Bay::HarmonicGain(0, 3, 0.0f, 0.0f), 1.0f);
}

TEST_F(ZHumReductionBayLinPhTest, PrepareTakesTheElementsValuesHeldToTheirRanges)
{
    Find("HumFrequency")->SetZFloat(50.0f, true);
    Find("HumQ")->SetZFloat(35.0f, true);
    Find("HumDepth")->SetZFloat(40.0f, true);
    Find("HumHarmonicsTilt")->SetZFloat(0.5f, true);
    Find("HumHarmonics")->SetDiscrete(8, true);
    Find("RumbleFrequency")->SetZFloat(120.0f, true);
    // Prepare is run after SetMaxBuffer; the latency stays 768 whether the host block is 256 or
    // 1024.
    mBay->SetMaxBuffer(256);
    ASSERT_TRUE(mBay->Prepare());
    EXPECT_EQ(mBay->GetLatency(), 768);
    EXPECT_EQ(mBay->GetHumFrequency(), 50.0f);
    EXPECT_EQ(mBay->GetHumQ(), 35.0f);
    EXPECT_EQ(mBay->GetHumDepth(), 40.0f);
    EXPECT_EQ(mBay->GetHumTilt(), 0.5f);
    // The harmonic count is the discrete index plus one, so index 8 gives 9.
    EXPECT_EQ(mBay->GetHarmonicCount(), 9);
    EXPECT_EQ(mBay->GetRumbleFrequency(), 120.0f);
    // A new host block size prepares again: the user's values stay.
    mBay->SetMaxBuffer(1024);
    ASSERT_TRUE(mBay->Prepare());
    EXPECT_EQ(mBay->GetHumFrequency(), 50.0f);
    EXPECT_EQ(mBay->GetHarmonicCount(), 9);
    EXPECT_EQ(mBay->GetLatency(), 768);

    // Damaged values from a preset or host state.
    Find("HumFrequency")->SetZFloat(0.0f, true);
    Find("HumQ")->SetZFloat(std::nanf(""), true);
    Find("HumDepth")->SetZFloat(500.0f, true);
    Find("HumHarmonicsTilt")->SetZFloat(-INFINITY, true);
    Find("HumHarmonics")->SetDiscrete(-1, true);
    Find("RumbleFrequency")->SetZFloat(INFINITY, true);
    // Finite values outside the range are clamped (0 Hz → 20, depth 500 → 120). Non-finite values
    // and the index −1 fall back to the default: NaN Q → 20, +∞ rumble → 20 rather than the 500
    // maximum, index −1 → three harmonics.
    ASSERT_TRUE(mBay->Prepare());
    EXPECT_EQ(mBay->GetHumFrequency(), 20.0f);
    EXPECT_EQ(mBay->GetHumQ(), 20.0f);
    EXPECT_EQ(mBay->GetHumDepth(), 120.0f);
    EXPECT_EQ(mBay->GetHumTilt(), 0.0f);
    EXPECT_EQ(mBay->GetHarmonicCount(), 3);
    EXPECT_EQ(mBay->GetRumbleFrequency(), 20.0f);
    // The elements show what is used.
    EXPECT_EQ(Find("HumFrequency")->GetZFloat(), 20.0f);
    EXPECT_EQ(Find("HumQ")->GetZFloat(), 20.0f);
    EXPECT_EQ(Find("HumHarmonics")->GetDiscrete(), 2);
}

TEST_F(ZHumReductionBayLinPhTest, ChangeNoticesUpdateTheWorkingParameters)
{
    mBay->SetMaxBuffer(512);
    ASSERT_TRUE(mBay->Prepare());
    Find("HumHarmonics")->SetDiscrete(8, true);
    Notice("HumHarmonics");
    EXPECT_EQ(mBay->GetHarmonicCount(), 9);
    Find("HumFrequency")->SetZFloat(0.0f, true);
    Notice("HumFrequency");
    EXPECT_EQ(mBay->GetHumFrequency(), 20.0f);
    Find("HumFrequency")->SetZFloat(50.0f, true);
    Notice("HumFrequency");
    EXPECT_EQ(mBay->GetHumFrequency(), 50.0f);
    Find("HumDepth")->SetZFloat(std::nanf(""), true);
    Notice("HumDepth");
    // A NaN depth arriving by notice falls back to the default of 20, just as it does in Prepare.
    EXPECT_EQ(mBay->GetHumDepth(), 20.0f);
    Find("RumbleFrequency")->SetZFloat(300.0f, true);
    Notice("RumbleFrequency");
    EXPECT_EQ(mBay->GetRumbleFrequency(), 300.0f);
    // Defaults ("ZSETDEFAULTS") leave the hum elements alone.
    mBay->HandleZMessage(boost::shared_ptr<ZMessage>(new ZMessage(ZSETDEFAULTS)));
    EXPECT_EQ(Find("HumFrequency")->GetZFloat(), 50.0f);
    EXPECT_EQ(mBay->GetHarmonicCount(), 9);
}

// Hum on, then off at block 40: the switch-off block is processed once more and
// the processed output fades out (1 -> 0) against the input fading in (0 -> 1).
TEST_F(ZHumReductionBayLinPhTest, SwitchingOffCrossfadesProcessedAgainstInput)
{
    for (int rumble : {0, 1}) {
        SCOPED_TRACE(rumble ? "rumble on" : "rumble off");
        const size_t n = 60 * 512;
        auto in = ChannelNoise(2, n, 7, 0.05f);
        auto hum = Hum(n, 44100.0, 50.0, 3, 0.3, 7);
        for (auto& ch : in)
            for (size_t i = 0; i < n; ++i)
                ch[i] += hum[i];
        // Each run starts from a fresh bay with the same settings, so the always-on reference and
        // the switched run share their history until block 40.
        auto prepare = [&] {
            SetUp();
            Find("HumFrequency")->SetZFloat(50.0f, true);
            Find("RumbleMode")->SetDiscrete(rumble, true);
            Find("RumbleFrequency")->SetZFloat(200.0f, true);
            Find("HumMode")->SetDiscrete(1, true);
            mBay->SetMaxBuffer(512);
            ASSERT_TRUE(mBay->Prepare());
        };
        prepare();
        // Reference output with the hum reduction on for every block.
        const auto processed = Run(in, [](size_t) { return 1; });
        prepare();
        const size_t off = 40;
        const auto switched = Run(in, [&](size_t b) { return b < off ? 1 : 0; });
        // With the rumble filter, the processed output in the second half of the
        // fade also holds the next block's pre-ringing, which a switched-off bay
        // never computes: there the difference is (1 - r) times that ringing
        // (first measurement: at most 1.7e-4 for this material).
        const size_t start = off * 512;
        float worst = 0.0f;
        for (size_t t = 0; t + 768 < n; ++t) {
            // r ramps linearly from 0 at input frame start to 1 at start + 511; before the switch
            // the output must match the reference, and after the ramp it must match the input.
            const float r = t < start ? 0.0f : t >= start + 512 ? 1.0f : static_cast<float>(t - start) / 511.0f;
            const float expected = (1.0f - r) * processed[t + 768] + r * in[0][t];
            const bool ringing = rumble && t >= start + 256 && t < start + 512;
            if (ringing)
                worst = std::max(worst, std::fabs(switched[t + 768] - expected));
            // The tolerance rises to 1e-3 only in the second half of the fade with the rumble
            // filter on; everywhere else it is 2e-5.
            ASSERT_NEAR(switched[t + 768], expected, ringing ? 1e-3f : 2e-5f) << "input frame " << t;
        }
        std::printf("rumble %d: largest difference in the ringing half %.3g\n", rumble, worst);
        // Off and on again; all bypass frames are the input delayed, bit-exact.
        for (size_t t = (off + 1) * 512; t + 768 < n; ++t)
            ASSERT_EQ(switched[t + 768], in[0][t]);
    }
}

// Switching on and off repeatedly never makes a step: the largest change from
// one sample to the next stays that of the input.
TEST_F(ZHumReductionBayLinPhTest, SwitchingIsGlitchFree)
{
    const size_t n = 130 * 512;
    // Both channels carry the same 60 Hz hum, which matches the default HumFrequency, so SetUp's
    // default tuning already fits the hum.
    std::vector<std::vector<float>> in(2, Hum(n, 44100.0, 60.0, 3, 0.4, 3));
    float largestInputStep = 0.0f;
    for (size_t i = 1; i < n; ++i)
        largestInputStep = std::max(largestInputStep, std::fabs(in[0][i] - in[0][i - 1]));
    for (int rumble : {0, 1}) {
        SetUp();
        Find("HumDepth")->SetZFloat(60.0f, true);
        Find("RumbleMode")->SetDiscrete(rumble, true);
        Find("RumbleFrequency")->SetZFloat(150.0f, true);
        mBay->SetMaxBuffer(512);
        ASSERT_TRUE(mBay->Prepare());
        // The mode is off for blocks 0–29, on for 30–59, off for 60–89, on for 90–119 and off for
        // 120–129, so the signal passes through four switches.
        const auto out = Run(in, [](size_t b) { return (b / 30) % 2 == 1 ? 1 : 0; });
        float largestStep = 0.0f;
        // Starting at 769 leaves out the 768 latency frames and the step from them into the first
        // delayed input sample.
        for (size_t i = 769; i < out.size(); ++i)
            largestStep = std::max(largestStep, std::fabs(out[i] - out[i - 1]));
        // First measurement: 0.0094 with the rumble filter off and on, as in the input.
        std::printf("rumble %d: largest step %.4f, input %.4f\n", rumble, largestStep, largestInputStep);
        // A 5% margin over the input's own largest step.
        EXPECT_LE(largestStep, 1.05f * largestInputStep) << "rumble " << rumble;
        // Processed stretches really remove the hum once the estimate has settled (20
        // blocks); first measurement -45.3 dB (rumble off), -65.2 dB (rumble at 150 Hz).
        double residual = 0.0, input = 0.0;
        // Input blocks 52 to 58 lie inside the on stretch that begins at block 30, well after
        // settling; their output appears 768 frames later.
        for (size_t t = 52 * 512; t < 59 * 512; ++t) {
            residual += static_cast<double>(out[t + 768]) * out[t + 768];
            input += static_cast<double>(in[0][t]) * in[0][t];
        }
        std::printf("rumble %d: residual %.2f dB\n", rumble, 10.0 * std::log10(residual / input));
        EXPECT_LT(10.0 * std::log10(residual / input), -30.0) << "rumble " << rumble;
    }
}

TEST_F(ZHumReductionBayLinPhTest, AnyModeOtherThanOneIsBypassAndBandPowerReadsFloor)
{
    // The bay is prepared once and kept for both modes, so the second mode runs after the first on
    // the same bay.
    mBay->SetMaxBuffer(512);
    ASSERT_TRUE(mBay->Prepare());
    const auto in = ChannelNoise(2, 20 * 512, 11);
    for (int mode : {-1, 0}) {
        const auto out = Run(in, [&](size_t) { return mode; });
        for (size_t t = 0; t + 768 < out.size(); ++t)
            ASSERT_EQ(out[t + 768], in[0][t]) << "mode " << mode;
        // Bypass reports −50, the element's minimum and default.
        EXPECT_EQ(Find("HumBandPower")->GetZFloat(), -50.0f);
    }
}

TEST_F(ZHumReductionBayLinPhTest, BandPowerShowsTheFundamentalsLevel)
{
    Find("HumFrequency")->SetZFloat(50.0f, true);
    Find("HumMode")->SetDiscrete(1, true);
    mBay->SetMaxBuffer(512);
    ASSERT_TRUE(mBay->Prepare());
    std::vector<std::vector<float>> in(2, std::vector<float>(40 * 512));
    for (size_t i = 0; i < in[0].size(); ++i)
        in[0][i] = in[1][i] = 0.1f * static_cast<float>(std::sin(2.0 * M_PI * 50.0 * i / 44100.0 + 0.3));
    // Forty blocks of a steady 50 Hz sine give the estimate time to settle before HumBandPower is
    // read.
    Run(in, [](size_t) { return 1; });
    // 20 log10(512 * 0.5 * 0.1) - 50 = -21.84 dB.
    EXPECT_NEAR(Find("HumBandPower")->GetZFloat(), 20.0f * std::log10(25.6f) - 50.0f, 0.05f);
}

// ---------------------------------------------------------------------------
// In a network driven by the test host

struct NetworkCase {
    int channels;
    float rate;
    uint32_t host;
};

class ZHumReductionBayLinPhNetworkTest : public ::testing::TestWithParam<NetworkCase>
{
};

// 768 frames in every mode: bypass, on with nothing to take away (depth 0), and
// on with the rumble filter, whose linear-phase impulse response is centred on 768.
TEST_P(ZHumReductionBayLinPhNetworkTest, LatencyIs768InEveryModeWithoutAllocating)
{
    const NetworkCase param = GetParam();
    const size_t channels = static_cast<size_t>(param.channels);
    HumNetwork net(param.channels, param.rate, param.host);
    EXPECT_EQ(net.Bay().GetLatency(), 768);
    EXPECT_EQ(net.Bay().GetSampleRate(), param.rate);
    const size_t n = 16384;
    const auto in = ChannelNoise(channels, n, param.host);
    // Host block sizes that do not divide 16384, e.g. 1000, leave a tail (here 384 frames) that is
    // not checked.
    const size_t valid = n / param.host * param.host; // whole host blocks only

    auto out = net.Run(in);
    for (size_t c = 0; c < channels; ++c)
        for (size_t t = 0; t < valid; ++t)
            ASSERT_EQ(out[c][t], t < 768 ? 0.0f : in[c][t - 768]) << "bypass, channel " << c << " frame " << t;

    net.SetFloat("HumDepth", 0.0f);
    net.SetDiscrete("HumHarmonics", 8);
    net.Find("HumMode")->SetDiscrete(1, false);
    std::vector<std::vector<float>> silence(channels, std::vector<float>(4096));
    // Without this run, the fade-in would still be under way when in is processed and would break
    // the 1e-6 comparison.
    net.Run(silence); // the switch-on crossfade runs out on silence
    out = net.Run(in);
    for (size_t c = 0; c < channels; ++c)
        for (size_t t = 768; t < valid; ++t)
            ASSERT_NEAR(out[c][t], in[c][t - 768], 1e-6f) << "on, channel " << c << " frame " << t;

    net.SetFloat("RumbleFrequency", 300.0f);
    net.Find("RumbleMode")->SetDiscrete(1, false);
    net.Run(silence);
    std::vector<std::vector<float>> impulse(channels, std::vector<float>(8192));
    const size_t at = 2000;
    for (auto& ch : impulse)
        ch[at] = 1.0f;
    out = net.Run(impulse);
    for (size_t c = 0; c < channels; ++c) {
        const auto peak = std::max_element(out[c].begin(), out[c].end(),
                                           [](float a, float b) { return std::fabs(a) < std::fabs(b); });
        // With the rumble filter on, the largest magnitude must fall exactly at the impulse
        // position plus 768, the centre of the kernel.
        EXPECT_EQ(static_cast<size_t>(peak - out[c].begin()), at + 768) << "channel " << c;
        // Symmetric but for the window, whose centre is 255.5 rather than 256.
        for (size_t k = 1; k < 256; ++k)
            ASSERT_NEAR(out[c][at + 768 - k], out[c][at + 768 + k], 1e-5f + 0.01f * std::fabs(out[c][at + 768 + k]))
                << "channel " << c << " lag " << k;
    }
    // The guard counts no allocations or frees across all three modes.
    EXPECT_EQ(net.Guard().GetAllocations(), 0u);
    EXPECT_EQ(net.Guard().GetFrees(), 0u);
}

// The host block sizes range from 1 to 4096 and include sizes such as 100 and 1000 that are not
// multiples of 512.
INSTANTIATE_TEST_SUITE_P(ChannelsRatesAndHostBlocks, ZHumReductionBayLinPhNetworkTest,
                         ::testing::Values(NetworkCase{1, 44100, 64}, NetworkCase{2, 44100, 100},
                                           NetworkCase{2, 44100, 512}, NetworkCase{1, 48000, 4096},
                                           NetworkCase{2, 48000, 1}, NetworkCase{2, 48000, 1000},
                                           NetworkCase{1, 96000, 512}, NetworkCase{2, 96000, 64},
                                           NetworkCase{2, 96000, 4096}));

// The processing forms: the plain class reads the sine table, the packed
// classes rotate phasors (SSE2 and AVX2 with the same bits). Nine harmonics of
// hum with noise, stereo at 48 kHz, a frequency change on the way: the rotated
// forms stay within -100 dB (error energy) of the table form.
TEST(ZHumReductionBayLinPhFormsTest, RotatedReferencesFollowTheTableOscillator)
{
    constexpr float kRate = 48000.0f;
    const size_t n = 60 * 512;
    const auto noise = ChannelNoise(2, n, 5, 0.05f);
    std::vector<std::vector<float>> in(2, std::vector<float>(n));
    for (size_t c = 0; c < 2; ++c) {
        // Channel 1 carries its hum at 50.3 Hz, off the initial 50 Hz setting until the midway
        // change, while channel 0 is off it after the change.
        const std::vector<float> hum = Hum(n, kRate, c == 0 ? 50.0 : 50.3, 9, 0.3, 11 + static_cast<unsigned>(c));
        for (size_t i = 0; i < n; ++i)
            in[c][i] = hum[i] + noise[c][i];
    }
    // Each call forces a processor class and AVX2 permission, renders both halves with a frequency
    // change between them, and then restores class 0 with AVX2 allowed so that later tests are
    // unaffected.
    auto render = [&](int processorClass, bool avx2) {
        ForceProcessorClass(processorClass);
        AllowAvx2(avx2);
        HumNetwork net(2, kRate, 512);
        net.SetFloat("HumFrequency", 50.0f);
        net.SetDiscrete("HumHarmonics", 8);
        net.SetFloat("HumDepth", 60.0f);
        net.Find("HumMode")->SetDiscrete(1, false);
        std::vector<std::vector<float>> first(2), second(2);
        for (size_t c = 0; c < 2; ++c) {
            first[c].assign(in[c].begin(), in[c].begin() + n / 2);
            second[c].assign(in[c].begin() + n / 2, in[c].end());
        }
        auto out = net.Run(first);
        net.SetFloat("HumFrequency", 50.3f);
        const auto rest = net.Run(second);
        for (size_t c = 0; c < 2; ++c)
            out[c].insert(out[c].end(), rest[c].begin(), rest[c].end());
        ForceProcessorClass(0);
        AllowAvx2(true);
        return out;
    };
    const auto table = render(1, false);
    const auto packed = render(3, false);
    for (size_t c = 0; c < 2; ++c) {
        double error = 0.0, energy = 0.0;
        for (size_t i = 0; i < n; ++i) {
            // Error energy is taken relative to the table form's output energy, checked against
            // −100 dB for each channel.
            error += (double(packed[c][i]) - table[c][i]) * (double(packed[c][i]) - table[c][i]);
            energy += double(table[c][i]) * table[c][i];
        }
        ASSERT_GT(energy, 0.0);
        EXPECT_LT(10.0 * std::log10(error / energy), -100.0) << "channel " << c;
    }
    // The AVX2 render runs only on CPUs that have it, and it must equal the SSE2 render exactly.
    if (CpuHasAvx2()) {
        const auto wide = render(3, true);
        for (size_t c = 0; c < 2; ++c)
            EXPECT_TRUE(wide[c] == packed[c]) << "the AVX2 form differs from the SSE2 form, channel " << c;
    }
}

} // namespace
} // namespace osmy::test
