#include "ZClickProcessor.h"

#include "DSPTestSupport.h"
#include "RepairTestSignals.h"
#include "ZGain.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

using namespace osmy;
using namespace osmy::test;

namespace {

constexpr unsigned kBlock = 512;
constexpr double kRate = 44100.0;

struct ClickRun {
    std::vector<float> aligned;  // aligned[t] is the output for input t
    std::vector<bool> held;      // per block
};

// Feeds x in blocks (plus enough silence to flush the delay) and aligns the output.
ClickRun RunClick(ZClickProcessor& p, const std::vector<float>& x, unsigned block = kBlock)
{
    const size_t latency = p.GetLatency();
    const size_t blocks = (x.size() + latency) / block + 1;
    auto in = MakeBuffer(block);
    auto out = MakeBuffer(block);
    std::vector<float> y;
    ClickRun r;
    for (size_t b = 0; b < blocks; ++b) {
        for (unsigned k = 0; k < block; ++k) {
            const size_t t = b * block + k;
            in->GetData()[k] = t < x.size() ? x[t] : 0.0f;
        }
        r.held.push_back(p.Process(in.get(), out.get(), block));
        y.insert(y.end(), out->GetData(), out->GetData() + block);
    }
    r.aligned.assign(y.begin() + static_cast<long>(latency), y.begin() + static_cast<long>(latency + x.size()));
    return r;
}

std::unique_ptr<ZClickProcessor> MakeClick(float thresholdDB, float rate = static_cast<float>(kRate),
                                           unsigned block = kBlock)
{
    std::unique_ptr<ZClickProcessor> p(CreateZClickProcessor(block, rate));
    p->SetThreshold(thresholdDB);
    return p;
}

// Regions where the output differs from the input at all, merged when closer
// than `join` samples: one per repair.
size_t CountRepairs(const std::vector<float>& x, const std::vector<float>& y, size_t from, size_t join = 1000)
{
    size_t count = 0;
    size_t lastDiff = 0;
    bool any = false;
    for (size_t t = from; t < x.size(); ++t) {
        if (x[t] == y[t])
            continue;
        if (!any || t - lastDiff > join)
            ++count;
        any = true;
        lastDiff = t;
    }
    return count;
}

} // namespace

TEST(ZClickProcessorTest, MedianWidthAndHoldPerRate)
{
    struct Case { float rate; unsigned width; unsigned hold; };
    const Case cases[] = {{8000, 1, 800},   {22050, 1, 2205},  {32000, 2, 3200},  {44100, 3, 4410},
                          {48000, 3, 4800}, {88200, 6, 8820},  {96000, 6, 9600},  {192000, 6, 19200},
                          // out of range or not finite: clamped / 44.1 kHz
                          {1000, 1, 800},   {1e9f, 6, 19200},  {std::numeric_limits<float>::quiet_NaN(), 3, 4410}};
    for (const Case& c : cases) {
        auto p = MakeClick(30.0f, c.rate);
        EXPECT_EQ(p->GetMedianWidth(), c.width) << c.rate;
        EXPECT_EQ(p->GetHoldFrames(), c.hold) << c.rate;
    }
    auto p = MakeClick(30.0f, 44100.0f);
    p->SetSampleRate(96000.0f);
    EXPECT_EQ(p->GetMedianWidth(), 6u);
}

TEST(ZClickProcessorTest, LatencyIsSixBlocksPlus776)
{
    const unsigned blocks[] = {1, 64, 512, 1024};
    const unsigned latency[] = {782, 1160, 3848, 6920};
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(MakeClick(30.0f, 44100.0f, blocks[k])->GetLatency(), latency[k]);
    ExpectZException([] { delete CreateZClickProcessor(0, 44100.0f); }, -1,
                     "Invalid block length for a ZClickProcessor.");
}

TEST(ZClickProcessorTest, ThresholdOutOfRangeFallsBackTo30dB)
{
    auto p = MakeClick(30.0f);
    EXPECT_FLOAT_EQ(p->GetThreshold(), 31.622776f);
    p->SetThreshold(10.0f);
    EXPECT_FLOAT_EQ(p->GetThreshold(), 3.1622777f);
    p->SetThreshold(1.0f);
    EXPECT_FLOAT_EQ(p->GetThreshold(), 1.1220185f);
    const float bad[] = {0.0f, 0.99f, 30.01f, -10.0f, std::numeric_limits<float>::infinity(),
                         std::numeric_limits<float>::quiet_NaN()};
    for (float db : bad) {
        p->SetThreshold(10.0f);
        p->SetThreshold(db);
        EXPECT_FLOAT_EQ(p->GetThreshold(), 31.622776f) << db;
    }
}

// With nothing flagged the output is the input delayed, bit for bit, at
// every block length; the first second is pre-roll.
TEST(ZClickProcessorTest, UnflaggedOutputIsInputDelayedBitExact)
{
    const std::vector<float> x = MusicLike(3 * 44100, kRate, 7, 0.5f);
    for (unsigned block : {64u, 512u, 1024u}) {
        auto p = MakeClick(30.0f, static_cast<float>(kRate), block);
        const ClickRun r = RunClick(*p, x, block);
        size_t mismatches = 0;
        for (size_t t = 44100; t < x.size(); ++t)
            mismatches += r.aligned[t] != x[t];
        EXPECT_EQ(mismatches, 0u) << block;
        for (size_t b = (44100 + p->GetLatency()) / block + 1; b < r.held.size(); ++b)
            EXPECT_FALSE(r.held[b]) << block << " " << b;
    }
}

// One spike of 10x the median peak at 10 dB: the spike is replaced, the 131
// samples before and 132 after are crossfaded, everything else is untouched.
TEST(ZClickProcessorTest, SpikeIsReplacedWithCrossfadesAndHeldForATenthOfASecond)
{
    std::vector<float> x(4 * 44100);
    for (size_t t = 0; t < x.size(); ++t)
        x[t] = 0.25f * static_cast<float>(std::sin(6.283185307179586 * 441.0 * static_cast<double>(t) / kRate));
    const std::vector<float> clean = x;
    const size_t spike = 2 * 44100 + 100;
    x[spike] += 2.5f;
    auto p = MakeClick(10.0f);
    const ClickRun r = RunClick(*p, x);
    for (size_t t = 0; t < x.size(); ++t) {
        if (t + 131 < spike || t > spike + 132) {
            ASSERT_EQ(r.aligned[t], x[t]) << t;
        }
    }
    EXPECT_NE(r.aligned[spike - 131], x[spike - 131]);
    EXPECT_NE(r.aligned[spike + 132], x[spike + 132]);
    // A time-reversed sine stays within the sine's range.
    EXPECT_LE(std::fabs(r.aligned[spike] - clean[spike]), 0.5f);
    EXPECT_LE(std::fabs(r.aligned[spike]), 0.26f);

    // Held from the repair block for 8 more blocks (4096 frames), cleared when
    // the count exceeds 4410.
    size_t first = 0;
    while (first < r.held.size() && !r.held[first])
        ++first;
    ASSERT_LT(first, r.held.size());
    // The call whose repair scan (history 776 .. 1287) holds the sample before
    // the spike, which call c wrote at 4492 + t - 512c.
    EXPECT_EQ(first, (spike - 1 + 4492 - 776) / kBlock);
    for (size_t b = first; b < first + 9; ++b)
        EXPECT_TRUE(r.held[b]) << b;
    for (size_t b = first + 9; b < r.held.size(); ++b)
        EXPECT_FALSE(r.held[b]) << b;
}

// A loud burst of 1000 samples in low noise is one flagged stretch; it is
// repaired as runs of at most 512 samples and nothing of it is left.
TEST(ZClickProcessorTest, LongBurstIsCutIntoRunsOf512)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-0.001f, 0.001f);
    std::vector<float> x(3 * 44100);
    for (float& v : x)
        v = u(rng);
    const size_t burst = 2 * 44100;
    for (size_t t = burst; t < burst + 1000; ++t)
        x[t] = 0.5f;
    auto p = MakeClick(10.0f);
    const ClickRun r = RunClick(*p, x);
    float worst = 0.0f;
    for (size_t t = burst - 200; t < burst + 1200; ++t)
        worst = std::max(worst, std::fabs(r.aligned[t]));
    EXPECT_LT(worst, 0.002f);
}

TEST(ZClickProcessorTest, WrongBlockLengthWritesSilenceAndKeepsState)
{
    const std::vector<float> x = MusicLike(2 * 44100, kRate, 5, 0.5f);
    auto p = MakeClick(30.0f);
    auto in = MakeBuffer(kBlock);
    auto out = MakeBuffer(kBlock);
    auto small = MakeBuffer(100);
    std::vector<float> y;
    for (size_t b = 0; (b + 1) * kBlock <= x.size(); ++b) {
        std::copy(x.begin() + static_cast<long>(b * kBlock), x.begin() + static_cast<long>(b * kBlock + kBlock),
                  in->GetData());
        if (b == 90) {
            out->Fill(1.0f);
            EXPECT_FALSE(p->Process(in.get(), out.get(), 256));
            EXPECT_EQ(out->GetData()[0], 0.0f);
            EXPECT_EQ(out->GetData()[255], 0.0f);
            EXPECT_EQ(out->GetData()[256], 1.0f);
            small->Fill(1.0f);
            EXPECT_FALSE(p->Process(in.get(), small.get(), kBlock)); // output too short
            EXPECT_EQ(small->GetPeak(), 0.0f);
            EXPECT_FALSE(p->Process(nullptr, out.get(), kBlock));
        }
        p->Process(in.get(), out.get(), kBlock);
        y.insert(y.end(), out->GetData(), out->GetData() + kBlock);
    }
    for (size_t t = 44100; t + 3848 < y.size(); ++t)
        ASSERT_EQ(y[t + 3848], x[t]) << t;
}

// Infinities and NaNs pass out of the history within its length; afterwards
// the output is exact again and clicks are found as before.
// The windows move on without clearing what comes into them and keep only
// what later blocks read; the plain form (class 1) clears and moves all of
// them. Clicks, long bursts and non-finite samples at every phase of the
// window's moves give the same output and holds, bit for bit.
TEST(ZClickProcessorTest, WindowMovesGiveThePlainFormsOutput)
{
    std::vector<float> x = MusicLike(3 * 44100, kRate, 17, 0.3f);
    for (size_t at = 3000, width = 1; at + 2000 < x.size(); at += 1733 + 97 * width, width = width % 40 + 3)
        for (size_t k = 0; k < width; ++k)
            x[at + k] += (k % 2 ? -2.5f : 3.0f);
    for (size_t t = 60000; t < 61300; ++t)
        x[t] = (t % 2 ? 4.0f : -4.0f); // longer than one run
    x[80000] = std::numeric_limits<float>::infinity();
    x[90000] = std::numeric_limits<float>::quiet_NaN();
    for (unsigned block : {512u, 100u, 7u}) {
        SCOPED_TRACE(testing::Message() << "block " << block);
        ClickRun runs[2];
        for (int form = 0; form < 2; ++form) {
            ForceProcessorClass(form == 0 ? 1 : 3);
            auto p = MakeClick(6.0f, static_cast<float>(kRate), block);
            runs[form] = RunClick(*p, x, block);
        }
        ForceProcessorClass(0);
        EXPECT_EQ(runs[1].held, runs[0].held);
        size_t differing = 0, repaired = 0;
        for (size_t t = 0; t < x.size(); ++t) {
            differing += std::memcmp(&runs[1].aligned[t], &runs[0].aligned[t], sizeof(float)) != 0;
            repaired += std::memcmp(&runs[0].aligned[t], &x[t], sizeof(float)) != 0;
        }
        EXPECT_EQ(differing, 0u);
        EXPECT_GT(repaired, 1000u);
    }
}

// Reset after processing (also repeated, also after a reset with nothing
// processed in between) leaves the processor as a fresh one: the same
// material gives the same output and holds, bit for bit.
TEST(ZClickProcessorTest, ResetGivesAFreshProcessor)
{
    std::vector<float> x = MusicLike(44100, kRate, 23, 0.3f);
    for (size_t at = 2000; at + 100 < x.size(); at += 4100)
        for (size_t k = 0; k < 8; ++k)
            x[at + k] += 3.0f;
    auto fresh = MakeClick(6.0f);
    const ClickRun expected = RunClick(*fresh, x);
    for (int resets : {1, 2}) {
        auto p = MakeClick(6.0f);
        p->Reset();
        RunClick(*p, x);
        for (int r = 0; r < resets; ++r)
            p->Reset();
        const ClickRun again = RunClick(*p, x);
        EXPECT_EQ(again.held, expected.held) << resets;
        EXPECT_EQ(std::memcmp(again.aligned.data(), expected.aligned.data(), x.size() * sizeof(float)), 0) << resets;
    }
}

TEST(ZClickProcessorTest, NonFiniteInputDoesNotStick)
{
    std::vector<float> x = MusicLike(6 * 44100, kRate, 11, 0.5f);
    const float inf = std::numeric_limits<float>::infinity();
    const size_t bad = 44100;
    x[bad] = inf;
    x[bad + 7] = -inf;
    x[bad + 300] = std::numeric_limits<float>::quiet_NaN();
    for (size_t t = bad + 600; t < bad + 700; ++t)
        x[t] = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> clean = MusicLike(6 * 44100, kRate, 11, 0.5f);
    const size_t click = 4 * 44100 + 77;
    const float median = MedianPeakAround(BlockPeaks(clean, kBlock), click, kBlock, 3);
    x[click] += 30.0f * median;
    auto p = MakeClick(15.0f);
    const ClickRun r = RunClick(*p, x);
    for (size_t t = 2 * 44100; t < x.size(); ++t) {
        if (t + 131 < click || t > click + 132) {
            ASSERT_EQ(r.aligned[t], x[t]) << t;
        }
    }
    EXPECT_LT(std::fabs(r.aligned[click] - clean[click]), 3.0f * median);
}

// Poisson clicks over music-like material, click sizes 20..60 times the
// median block peak around them, threshold 10 dB. A click counts as repaired
// when no sample of it is left more than a quarter of its peak away from the
// clean signal. The error energy is summed over every click with its two
// crossfades (132 samples each side), where the input had no error at all.
struct ClickQualityCase {
    uint32_t seed;
    double perSecond;
};

class ZClickProcessorQualityTest : public ::testing::TestWithParam<ClickQualityCase> {};

TEST_P(ZClickProcessorQualityTest, RepairsClicksAndLeavesCleanMusicAlone)
{
    const ClickQualityCase c = GetParam();
    const size_t length = 12 * 44100;
    const size_t preRoll = 44100;
    const std::vector<float> clean = MusicLike(length, kRate, c.seed, 0.5f);
    std::vector<float> x = clean;
    const std::vector<Click> clicks = AddClicks(x, kRate, c.perSecond, c.seed + 100, preRoll, length - 2000, 3);
    ASSERT_GT(clicks.size(), 10u);

    auto p = MakeClick(10.0f);
    const ClickRun r = RunClick(*p, x);
    size_t repaired = 0;
    double before = 0.0;
    double after = 0.0;
    std::vector<bool> counted(length, false);
    for (const Click& k : clicks) {
        float residual = 0.0f;
        for (size_t t = k.start; t < k.start + k.width; ++t)
            residual = std::max(residual, std::fabs(r.aligned[t] - clean[t]));
        repaired += residual < 0.25f * k.amplitude;
        for (size_t t = k.start - 140; t < k.start + k.width + 140; ++t) {
            if (counted[t])
                continue;
            counted[t] = true;
            before += static_cast<double>(x[t] - clean[t]) * (x[t] - clean[t]);
            after += static_cast<double>(r.aligned[t] - clean[t]) * (r.aligned[t] - clean[t]);
        }
    }
    const double share = static_cast<double>(repaired) / static_cast<double>(clicks.size());
    const double dropDB = 10.0 * std::log10(before / after);

    // Click-free material at 15 dB.
    auto q = MakeClick(15.0f);
    const ClickRun cleanRun = RunClick(*q, clean);
    const double falsePerSecond =
        static_cast<double>(CountRepairs(clean, cleanRun.aligned, preRoll)) / (static_cast<double>(length - preRoll) / kRate);

    // Measured (seed, clicks/s: clicks, repaired, error drop, false repairs/s):
    // 1, 2/s: 18, 1.000, 26.0 dB, 0.00; 2, 6/s: 74, 1.000, 26.0 dB, 0.00;
    // 3, 10/s: 116, 0.957, 15.7 dB, 0.00. The five misses at 10/s sit where
    // clicks fell in four of the seven blocks of the median window, which
    // lifts the median to click level (the detector's own limit: about 2 %
    // of clicks at 10/s).
    EXPECT_GE(share, 0.93) << c.seed;
    EXPECT_GE(dropDB, 13.0) << c.seed;
    EXPECT_LT(falsePerSecond, 0.5) << c.seed;
}

INSTANTIATE_TEST_SUITE_P(Seeds, ZClickProcessorQualityTest,
                         ::testing::Values(ClickQualityCase{1, 2.0}, ClickQualityCase{2, 6.0}, ClickQualityCase{3, 10.0}));
