/*
 * Tests of the envelope detector, checked through its outputs. Process turns each sample into a
 * squared-sample envelope that follows with attack and release factors made by TimeToFactor,
 * flushes tiny values to zero and is bounded by a ceiling. MeasureBlock counts samples past full
 * scale, keeps a level in dB that releases toward a -144 floor and holds a peak power. ProcessPair
 * must match two separate Process calls bit for bit. Every detector comes from MakeDetector, which
 * fixes the sample rate before any time is set.
 */
#include "ZEnvelopeDetector.h"

#include "DSPTestSupport.h"
#include "ZGain.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

using namespace osmy;
using namespace osmy::test;

namespace {

// The rate defaults to 44100 Hz, the rate at which the factor and block-release expectations below
// are worked out.
std::unique_ptr<ZEnvelopeDetector> MakeDetector(float rate = 44100.0f)
{
    std::unique_ptr<ZEnvelopeDetector> d(CreateZEnvelopeDetector(true));
    d->SetSampleRate(rate);
    return d;
}

} // namespace

TEST(ZEnvelopeDetectorTest, FactorOfOneMillisecondAt44100)
{
    EXPECT_NEAR(ZEnvelopeDetector::TimeToFactor(1.0f, 44100.0f), 0.030946f, 1e-6f);
    // Zero and negative times both give factor 1, so the envelope takes each new value at once.
    EXPECT_EQ(ZEnvelopeDetector::TimeToFactor(0.0f, 44100.0f), 1.0f);
    EXPECT_EQ(ZEnvelopeDetector::TimeToFactor(-3.0f, 44100.0f), 1.0f);
}

TEST(ZEnvelopeDetectorTest, ZeroTimesMakeTheEnvelopeThePower)
{
    auto d = MakeDetector();
    // With both factors at 1 the output is the squared sample: 0.5 gives 0.25, -1 gives 1, 0.25
    // gives 0.0625.
    d->SetAttack(0.0f);
    d->SetRelease(0.0f);
    auto in = MakeBuffer({0.5f, -1.0f, 0.25f, 0.0f});
    auto out = MakeBuffer(4);
    d->Process(in.get(), out.get());
    EXPECT_FLOAT_EQ(out->GetData()[0], 0.25f);
    EXPECT_FLOAT_EQ(out->GetData()[1], 1.0f);
    EXPECT_FLOAT_EQ(out->GetData()[2], 0.0625f);
    EXPECT_FLOAT_EQ(out->GetData()[3], 0.0f);
}

TEST(ZEnvelopeDetectorTest, TinySamplesCountAsSilenceAndDecayFlushes)
{
    auto d = MakeDetector();
    d->SetAttack(0.0f);
    d->SetRelease(1.0f);
    // 1e-20 squared is 1e-40, below the smallest normal float; the output must be exactly zero
    // rather than that subnormal.
    auto in = MakeBuffer(std::vector<float>{1e-20f});
    auto out = MakeBuffer(1);
    d->Process(in.get(), out.get());
    EXPECT_EQ(out->GetData()[0], 0.0f);

    auto loud = MakeBuffer(std::vector<float>{1.0f});
    d->Process(loud.get(), out.get());
    auto silence = MakeBuffer(20000, 0.0f);
    auto tail = MakeBuffer(20000);
    d->Process(silence.get(), tail.get());
    // The release from 1.0 over 20000 silent samples must never emit a subnormal value: each
    // sample is either zero or normal.
    for (uint32_t i = 0; i < tail->GetLength(); ++i)
        ASSERT_TRUE(tail->GetData()[i] == 0.0f || std::fpclassify(tail->GetData()[i]) == FP_NORMAL) << i;
    EXPECT_LT(tail->GetData()[19999], 1e-30f); // stalls at a normal value once the step flushes
}

TEST(ZEnvelopeDetectorTest, OverEventsAndRuns)
{
    auto d = MakeDetector();
    auto block = MakeBuffer({0.5f, 1.2f, 1.3f, 0.5f, 1.1f});
    // Traced: 1.2, 1.3 and 1.1 are over (3 samples); 1.2–1.3 and 1.1 are two runs; the open run at
    // the end has length 1 and the last closed run had length 2.
    d->MeasureBlock(block.get());
    EXPECT_EQ(d->GetOverSamples(), 3);
    EXPECT_EQ(d->GetOverEvents(), 2);
    EXPECT_EQ(d->GetRunLength(), 1);
    EXPECT_EQ(d->GetLastRunLength(), 2);

    // Exactly full scale continues a run only after a sample at or above it.
    auto d2 = MakeDetector();
    // The first 1.0 has no sample before it and does not count; the second follows a 1.0 and does,
    // forming one run, and the run 1.5, 1.0 is still open with length 2.
    auto edge = MakeBuffer({1.0f, 1.0f, 0.2f, 1.5f, 1.0f});
    d2->MeasureBlock(edge.get());
    EXPECT_EQ(d2->GetOverSamples(), 3); // second 1.0, 1.5, trailing 1.0
    EXPECT_EQ(d2->GetOverEvents(), 2);
    EXPECT_EQ(d2->GetRunLength(), 2);
}

TEST(ZEnvelopeDetectorTest, SilentBlocksMoveLevelTowardFloorWithBlockRelease)
{
    auto d = MakeDetector();
    d->SetAttack(0.0f);
    d->SetRelease(100.0f);
    auto loud = MakeBuffer(512, 0.5f);
    float level = d->MeasureBlock(loud.get());
    // 0.5 squared is 0.25, and 10·log10(0.25) equals 20·log10(0.5), about -6.02 dB.
    EXPECT_NEAR(level, 20.0f * std::log10(0.5f), 1e-3f); // attack factor 1
    auto zeros = MakeBuffer(512, 0.0f);
    const float r = ZEnvelopeDetector::TimeToFactor(100.0f, 44100.0f);
    // Each sample leaves (1 - r) of the distance to the floor, so 512 samples cover 1 - (1 -
    // r)^512 of it in one block.
    const float blockRelease = 1.0f - std::pow(1.0f - r, 512.0f);
    float next = d->MeasureBlock(zeros.get());
    EXPECT_NEAR(next, level + (-144.0f - level) * blockRelease, 1e-3f);
    for (int i = 0; i < 2000; ++i)
        next = d->MeasureBlock(zeros.get());
    // After 2000 more silent blocks the level sits within 0.01 dB of the -144 floor.
    EXPECT_NEAR(next, -144.0f, 1e-2f);
}

TEST(ZEnvelopeDetectorTest, PeakReturnsToZeroAfterHoldTime)
{
    // At 1000 Hz each 1000-sample block below is one second, so block counts are seconds of hold.
    auto d = MakeDetector(1000.0f);
    auto peak = MakeBuffer(std::vector<float>{0.9f});
    d->MeasureBlock(peak.get());
    // The peak is held as power: 0.9 squared is 0.81.
    EXPECT_FLOAT_EQ(d->GetPeak(), 0.81f);
    auto quiet = MakeBuffer(1000, 0.1f); // one second each
    d->MeasureBlock(quiet.get());
    d->MeasureBlock(quiet.get());
    d->MeasureBlock(quiet.get());
    EXPECT_FLOAT_EQ(d->GetPeak(), 0.81f); // 3.0 s: not yet above the hold time
    d->MeasureBlock(quiet.get());
    EXPECT_NEAR(d->GetPeak(), 0.01f, 1e-6f); // cleared at the block start, then refilled
}

TEST(ZEnvelopeDetectorTest, ResetAndFactory)
{
    auto d = MakeDetector();
    auto block = MakeBuffer({2.0f, 2.0f});
    d->MeasureBlock(block.get());
    d->Reset();
    EXPECT_EQ(d->GetOverEvents(), 0);
    EXPECT_EQ(d->GetPeak(), 0.0f);
    // Reset returns the level to the -144 floor and clears the counters and the peak.
    EXPECT_EQ(d->GetLevel(), -144.0f);

    ForceProcessorClass(2);
    // Under processor class 2 the factory fails for false with error 2 and this message, yet
    // succeeds for true; under class 3 false succeeds.
    ExpectZException([] { delete CreateZEnvelopeDetector(false); }, 2, "Unable to allocate a ZEnvelopeDetector.");
    std::unique_ptr<ZEnvelopeDetector> plain(CreateZEnvelopeDetector(true));
    EXPECT_NE(plain, nullptr);
    ForceProcessorClass(3);
    std::unique_ptr<ZEnvelopeDetector> packed(CreateZEnvelopeDetector(false));
    EXPECT_NE(packed, nullptr);
    ForceProcessorClass(0);
}

TEST(ZEnvelopeDetectorTest, HugeAndNonFiniteSamplesLeaveABoundedEnvelope)
{
    // Before the ceiling, 1e20 squared overflowed to inf, and the release
    // turned it into NaN for good.
    struct Row {
        float ceiling, sample, expected;
    };
    // Power is capped at the ceiling: 1e20 or infinity under ceiling 1 gives 1, NaN gives 0, 0.5
    // gives 0.25 below the cap, and 1e20 squared under ceiling 1e30 gives 1e30.
    const Row rows[] = {{1.0f, 1e20f, 1.0f},     {1.0f, -1e30f, 1.0f}, {1.0f, INFINITY, 1.0f},
                        {1.0f, NAN, 0.0f},       {1.0f, 0.5f, 0.25f},  {1e30f, 1e20f, 1e30f},
                        {1e30f, -INFINITY, 1e30f}};
    for (const Row& row : rows) {
        auto d = MakeDetector();
        d->SetAttack(0.0f);
        d->SetRelease(100.0f);
        d->SetCeiling(row.ceiling);
        auto in = MakeBuffer({row.sample, 0.0f, 0.0f, 0.0f});
        auto out = MakeBuffer(4);
        d->Process(in.get(), out.get());
        EXPECT_FLOAT_EQ(out->GetData()[0], row.expected) << row.sample;
        // The silent samples after it may only lower the envelope and must keep it finite.
        for (int k = 1; k < 4; ++k) {
            EXPECT_TRUE(std::isfinite(out->GetData()[k])) << row.sample;
            EXPECT_LE(out->GetData()[k], out->GetData()[k - 1]) << row.sample;
        }
    }
}

// The pair form against Process on each detector, envelope for envelope and
// bit for bit: different factors, ceilings and starting envelopes per lane,
// samples that are silent, tiny, huge, infinite and NaN, attack and release
// turns, decays into the flush, lengths from 1, and a buffer processed in place.
TEST(ZEnvelopeDetectorTest, PairFollowsProcessOnEach)
{
    // First tiny samples onto an empty envelope, at and around the 2^-63 limit.
    std::vector<float> samples = {0x1p-64f, 0x1.fffffep-64f, 0x1p-63f, -0x1p-63f, 1e-20f, 0.0f, 0x1p-62f};
    // 40 of every 97 samples are loud and the rest are 1e-3 as loud, so the envelope turns between
    // attack and release many times.
    for (int i = 0; i < 700; ++i)
        samples.push_back(0.3f * std::sin(0.37f * static_cast<float>(i)) * (i % 97 < 40 ? 1.0f : 1e-3f));
    const float odd[] = {0.0f, 1e-20f, -0x1p-63f, 0x1p-64f, 1e20f, -INFINITY, NAN, 1.0f, -1.0f, 2.0f, 1e-19f};
    // The odd values land every 13 samples from index 50 up to 180, inside the sine stretch.
    for (size_t k = 0; k < sizeof(odd) / sizeof(odd[0]); ++k)
        samples[50 + 13 * k] = odd[k];
    samples.insert(samples.end(), 1000, 0.0f); // the release down to the flush
    samples.push_back(0.8f);

    struct Lane {
        float attack, release, ceiling, rate;
    };
    // The first pair is identical; the others differ in all four settings, including zero times
    // and a ceiling of 0.5, below loud samples.
    const Lane lanes[][2] = {{{30.0f, 100.0f, 1.0f, 48000.0f}, {30.0f, 100.0f, 1.0f, 48000.0f}},
                             {{0.0f, 1.0f, 1e30f, 44100.0f}, {5.0f, 0.0f, 0.5f, 8000.0f}},
                             {{1.0f, 2000.0f, 1.0f, 192000.0f}, {0.1f, 0.1f, 1e30f, 96000.0f}}};
    auto make = [](const Lane& lane) {
        auto d = MakeDetector(lane.rate);
        d->SetAttack(lane.attack);
        d->SetRelease(lane.release);
        d->SetCeiling(lane.ceiling);
        return d;
    };
    for (const auto& pair : lanes) {
        // Only the full length, 1708 samples, reaches the flush and the closing attack; the
        // shorter ones stop inside the sine stretch.
        for (uint32_t n : {1u, 7u, 512u, static_cast<uint32_t>(samples.size())}) {
            SCOPED_TRACE(testing::Message() << "length " << n << " attack " << pair[0].attack);
            // Four separate detectors, so the separate and paired runs each carry only their own
            // state across the two blocks.
            auto apart0 = make(pair[0]), apart1 = make(pair[1]), together0 = make(pair[0]), together1 = make(pair[1]);
            // The second channel reversed, so the lanes turn at different samples.
            std::vector<float> first(samples.begin(), samples.begin() + n), second(first.rbegin(), first.rend());
            auto in0 = MakeBuffer(first), in1 = MakeBuffer(second);
            auto out0 = MakeBuffer(n), out1 = MakeBuffer(n), want0 = MakeBuffer(n), want1 = MakeBuffer(n);
            for (int block = 0; block < 2; ++block) { // twice: the envelope carries over
                apart0->Process(in0.get(), want0.get());
                apart1->Process(in1.get(), want1.get());
                ZEnvelopeDetector::ProcessPair(*together0, in0.get(), out0.get(), *together1, in1.get(), out1.get());
                // memcmp compares bits, so NaN results and signed zeros must match too.
                EXPECT_EQ(std::memcmp(want0->GetData(), out0->GetData(), n * sizeof(float)), 0);
                EXPECT_EQ(std::memcmp(want1->GetData(), out1->GetData(), n * sizeof(float)), 0);
                EXPECT_EQ(apart0->GetEnvelope(), together0->GetEnvelope());
                EXPECT_EQ(apart1->GetEnvelope(), together1->GetEnvelope());
            }
            // In place, as Process allows.
            auto inPlace0 = MakeBuffer(first), inPlace1 = MakeBuffer(second);
            // check0 is fresh and runs Process on the untouched in0, giving the reference for the
            // in-place paired run.
            auto again0 = make(pair[0]), again1 = make(pair[1]), check0 = make(pair[0]);
            ZEnvelopeDetector::ProcessPair(*again0, inPlace0.get(), inPlace0.get(), *again1, inPlace1.get(),
                                           inPlace1.get());
            check0->Process(in0.get(), want0.get());
            EXPECT_EQ(std::memcmp(want0->GetData(), inPlace0->GetData(), n * sizeof(float)), 0);
        }
    }
}
