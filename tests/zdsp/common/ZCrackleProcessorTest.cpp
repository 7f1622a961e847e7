#include "ZCrackleProcessor.h"

#include "DSPTestSupport.h"
#include "RepairTestSignals.h"
#include "ZCpuFeatures.h"
#include "ZCrackleGuards.h"
#include "ZGain.h"

#include <cmath>
#include <cstring>
#include <algorithm>
#include <limits>
#include <memory>

using namespace osmy;
using namespace osmy::test;

namespace {

constexpr unsigned kCrackleBlock = 512;
constexpr double kCrackleRate = 44100.0;
constexpr size_t kDelay = 291;

struct CrackleRun {
    std::vector<float> aligned; // aligned[t] is the output for input t
    std::vector<bool> repaired; // per block
};

CrackleRun RunCrackle(ZCrackleProcessor& p, const std::vector<float>& x)
{
    const unsigned block = p.GetBlockLength();
    const size_t blocks = (x.size() + kDelay) / block + 1;
    auto in = MakeBuffer(block);
    auto out = MakeBuffer(block);
    std::vector<float> y;
    CrackleRun r;
    for (size_t b = 0; b < blocks; ++b) {
        for (unsigned k = 0; k < block; ++k) {
            const size_t t = b * block + k;
            in->GetData()[k] = t < x.size() ? x[t] : 0.0f;
        }
        r.repaired.push_back(p.Process(in.get(), out.get(), block));
        y.insert(y.end(), out->GetData(), out->GetData() + block);
    }
    r.aligned.assign(y.begin() + kDelay, y.begin() + static_cast<long>(kDelay + x.size()));
    return r;
}

std::unique_ptr<ZCrackleProcessor> MakeCrackle(float thresholdDB,
                                               float rate = static_cast<float>(kCrackleRate))
{
    std::unique_ptr<ZCrackleProcessor> p(CreateZCrackleProcessor(kCrackleBlock, rate));
    p->SetThreshold(thresholdDB);
    return p;
}

std::vector<float> Sine(size_t n, double hz, float amplitude)
{
    std::vector<float> x(n);
    for (size_t t = 0; t < n; ++t)
        x[t] = amplitude * static_cast<float>(std::sin(6.283185307179586 * hz * static_cast<double>(t) / kCrackleRate));
    return x;
}

} // namespace

TEST(ZCrackleProcessorTest, StepSizePerRate)
{
    struct Case { float rate; float mu; };
    const Case cases[] = {{8000, 0.005f},        {22050, 0.005f},       {44100, 0.005f},
                          {48000, 0.0033273559f}, {88200, 0.00005f},     {96000, 2.2142595e-5f},
                          {192000, 9.805890e-10f}, {1e9f, 9.805890e-10f}, // clamped to 192 kHz
                          {std::numeric_limits<float>::quiet_NaN(), 0.005f}};
    for (const Case& c : cases)
        EXPECT_NEAR(MakeCrackle(30.0f, c.rate)->GetStepSize(), c.mu, c.mu * 2e-5f) << c.rate;
    auto p = MakeCrackle(30.0f);
    p->SetSampleRate(88200.0f);
    EXPECT_NEAR(p->GetStepSize(), 0.00005f, 1e-9f);
}

TEST(ZCrackleProcessorTest, LatencyThresholdAndCreation)
{
    auto p = MakeCrackle(30.0f);
    EXPECT_EQ(p->GetLatency(), 291u);
    EXPECT_FLOAT_EQ(p->GetThreshold(), 31.622776f);
    p->SetThreshold(10.0f);
    EXPECT_FLOAT_EQ(p->GetThreshold(), 3.1622777f);
    for (float db : {9.99f, 1.0f, 30.5f, -3.0f, std::numeric_limits<float>::quiet_NaN(),
                     -std::numeric_limits<float>::infinity()}) {
        p->SetThreshold(10.0f);
        p->SetThreshold(db);
        EXPECT_FLOAT_EQ(p->GetThreshold(), 31.622776f) << db;
    }
    ExpectZException([] { delete CreateZCrackleProcessor(0, 44100.0f); }, -1,
                     "Invalid block length for a ZCrackleProcessor.");
}

TEST(ZCrackleProcessorTest, SilenceGivesSilenceWithoutRepairs)
{
    auto p = MakeCrackle(10.0f);
    const CrackleRun r = RunCrackle(*p, std::vector<float>(20 * kCrackleBlock, 0.0f));
    for (float v : r.aligned)
        ASSERT_EQ(v, 0.0f);
    for (bool b : r.repaired)
        EXPECT_FALSE(b);
}

// At 30 dB nothing in music-like material is flagged once the error average
// has settled (it starts at 0, so the first samples are): after a second of
// pre-roll the output is the input delayed by 291, bit for bit.
TEST(ZCrackleProcessorTest, UnflaggedOutputIsInputDelayedBitExact)
{
    for (uint32_t seed : {7u, 8u, 9u}) {
        // The material runs on past the span checked: its abrupt end is a
        // discontinuity the predictor rightly flags.
        const std::vector<float> x = MusicLike(5 * 44100, kCrackleRate, seed, 0.5f);
        const size_t end = 4 * 44100;
        auto p = MakeCrackle(30.0f);
        const CrackleRun r = RunCrackle(*p, x);
        size_t mismatches = 0;
        for (size_t t = 44100; t < end; ++t)
            mismatches += r.aligned[t] != x[t];
        EXPECT_EQ(mismatches, 0u) << seed;
        for (size_t b = 44100 / kCrackleBlock + 1; b < end / kCrackleBlock; ++b)
            EXPECT_FALSE(r.repaired[b]) << seed << " " << b;
    }
}

// One impulse on a smooth sine at 10 dB: a short run is replaced by a smooth
// curve through its neighbours; only the run and 15 samples either side move.
TEST(ZCrackleProcessorTest, ImpulseIsReplacedBySmoothCurve)
{
    const std::vector<float> clean = Sine(2 * 44100, 200.0, 0.5f);
    std::vector<float> x = clean;
    const size_t at = 44100 + 1000;
    x[at] += 0.2f;
    auto p = MakeCrackle(10.0f);
    const CrackleRun r = RunCrackle(*p, x);
    size_t first = x.size();
    size_t last = 0;
    for (size_t t = 22050; t + 1000 < x.size(); ++t) { // leave out the abrupt end
        if (r.aligned[t] != x[t]) {
            first = std::min(first, t);
            last = std::max(last, t);
        }
    }
    ASSERT_LE(first, at);
    ASSERT_GE(last, at);
    // The run holds the impulse and the few samples after it the predictor
    // also misses; the blend reaches 15 beyond each end.
    EXPECT_EQ(at - first, 15u);
    EXPECT_LE(last - at, 8u + 15u); // measured: run of 6, last change 20 after
    float worst = 0.0f;
    for (size_t t = first; t <= last; ++t)
        worst = std::max(worst, std::fabs(r.aligned[t] - clean[t]));
    EXPECT_LT(worst, 0.001f); // the impulse was 0.2; measured 1.3e-4
    EXPECT_TRUE(std::any_of(r.repaired.begin(), r.repaired.end(), [](bool b) { return b; }));
}

// A stretch that stays flagged for more than 256 samples (a fresh processor's
// error average is 0 and an exponentially growing tone outruns it) is
// repaired in pieces of at most 256; nothing is read or written outside.
TEST(ZCrackleProcessorTest, LongFlaggedStretchIsCutAt256)
{
    std::vector<float> x(4 * kCrackleBlock, 0.0f);
    for (size_t t = 0; t < 900; ++t)
        x[100 + t] = (t % 2 ? -1.0f : 1.0f) * 1e-4f * std::pow(1.02f, static_cast<float>(t));
    auto p = MakeCrackle(10.0f);
    const CrackleRun r = RunCrackle(*p, x);
    for (float v : r.aligned)
        ASSERT_TRUE(std::isfinite(v));
    EXPECT_TRUE(r.repaired[0] || r.repaired[1] || r.repaired[2]);
}

// Infinities, NaNs and overflowing values pass through but teach the
// predictor nothing: afterwards coefficients and average are finite, and
// the output is exact again at 30 dB.
TEST(ZCrackleProcessorTest, NonFiniteInputDoesNotPoisonThePredictor)
{
    std::vector<float> x = MusicLike(5 * 44100, kCrackleRate, 21, 0.5f);
    const size_t bad = 44100;
    x[bad] = std::numeric_limits<float>::infinity();
    x[bad + 3] = -std::numeric_limits<float>::infinity();
    for (size_t t = bad + 100; t < bad + 140; ++t)
        x[t] = std::numeric_limits<float>::quiet_NaN();
    for (size_t t = bad + 400; t < bad + 410; ++t)
        x[t] = 3e38f;
    auto p = MakeCrackle(30.0f);
    const CrackleRun r = RunCrackle(*p, x);
    for (int k = 0; k < 5; ++k)
        EXPECT_TRUE(std::isfinite(p->GetCoefficients()[k]));
    EXPECT_TRUE(std::isfinite(p->GetErrorAverage()));
    size_t mismatches = 0;
    for (size_t t = 3 * 44100; t < 4 * 44100; ++t)
        mismatches += r.aligned[t] != x[t];
    EXPECT_EQ(mismatches, 0u);
}

// The packed detection (any processor with SSE2) against the plain one: the
// same output, coefficients and average to the bit, also through non-finite
// input and tiny values whose products the guard drops. Block lengths with
// and without tails of the eight- and four-sample groups.
TEST(ZCrackleProcessorTest, PackedDetectionMatchesThePlainForm)
{
    std::vector<float> x = MusicLike(2 * 44100, kCrackleRate, 33, 0.3f);
    for (size_t t = 1000; t < x.size(); t += 337)
        x[t] += (t % 2 ? 0.2f : -0.25f);
    for (size_t t = 20000; t < 20600; ++t)
        x[t] *= 1e-20f;
    x[30000] = std::numeric_limits<float>::infinity();
    x[30001] = std::numeric_limits<float>::quiet_NaN();
    x[40000] = 3e38f; // products that overflow: the taps start afresh
    for (size_t t = 50000; t < 50040; ++t)
        x[t] = (t % 3 ? 1e-19f : -2e-20f); // guards on the edge of dropping products
    for (size_t t = 60000; t < 60300; ++t)
        x[t] = 0.0f; // an average that decays to where its own product is dropped
    // The plain form (class 1), the SSE2 form (AVX2 held back) and the AVX2 form.
    const struct {
        int processorClass;
        bool avx2;
    } forms[] = {{1, false}, {3, false}, {3, true}};
    for (unsigned block : {512u, 1u, 13u, 100u}) {
        const std::vector<float> input(x.begin(), x.begin() + (block < 64 ? 70000 : static_cast<long>(x.size())));
        CrackleRun runs[3];
        std::unique_ptr<ZCrackleProcessor> processors[3];
        for (int f = 0; f < 3; ++f) {
            if (forms[f].avx2 && !CpuHasAvx2())
                continue;
            ForceProcessorClass(forms[f].processorClass);
            AllowAvx2(forms[f].avx2);
            processors[f].reset(CreateZCrackleProcessor(block, static_cast<float>(kCrackleRate)));
            processors[f]->SetThreshold(12.0f);
            runs[f] = RunCrackle(*processors[f], input);
        }
        ForceProcessorClass(0);
        AllowAvx2(true);
        for (int f = 1; f < 3; ++f) {
            if (!processors[f])
                continue;
            SCOPED_TRACE(testing::Message() << "form " << f << " block " << block);
            EXPECT_EQ(runs[f].repaired, runs[0].repaired);
            size_t differing = 0;
            for (size_t t = 0; t < input.size(); ++t)
                differing += std::memcmp(&runs[f].aligned[t], &runs[0].aligned[t], sizeof(float)) != 0;
            EXPECT_EQ(differing, 0u);
            EXPECT_EQ(processors[f]->GetErrorAverage(), processors[0]->GetErrorAverage());
            for (int k = 0; k < 5; ++k)
                EXPECT_EQ(processors[f]->GetCoefficients()[k], processors[0]->GetCoefficients()[k]) << k;
        }
    }
}

// Two channels through ProcessPair (side by side with AVX2, one after the
// other without) against each through Process: the same output, repairs,
// coefficients and average to the bit. A block the pair cannot take (wrong
// length) gives silence for that channel only.
TEST(ZCrackleProcessorTest, PairGivesEachChannelItsOwnResult)
{
    std::vector<float> left = MusicLike(44100, kCrackleRate, 41, 0.3f);
    std::vector<float> right = MusicLike(44100, kCrackleRate, 42, 0.5f);
    for (size_t t = 700; t < left.size(); t += 211)
        left[t] += 0.3f;
    right[9000] = std::numeric_limits<float>::infinity();
    right[12000] = 3e38f;
    for (bool avx2 : {true, false}) {
        AllowAvx2(avx2);
        for (unsigned block : {512u, 13u}) {
            SCOPED_TRACE(testing::Message() << "avx2 " << avx2 << " block " << block);
            std::unique_ptr<ZCrackleProcessor> p[4];
            for (auto& q : p) {
                q.reset(CreateZCrackleProcessor(block, 48000.0f));
                q->SetThreshold(11.0f);
            }
            auto inA = MakeBuffer(block), inB = MakeBuffer(block);
            auto outA = MakeBuffer(block), outB = MakeBuffer(block);
            auto soloA = MakeBuffer(block), soloB = MakeBuffer(block);
            size_t differing = 0, repairs = 0;
            for (size_t start = 0; start + block <= left.size(); start += block) {
                std::memcpy(inA->GetData(), left.data() + start, block * sizeof(float));
                std::memcpy(inB->GetData(), right.data() + start, block * sizeof(float));
                const auto pair = ZCrackleProcessor::ProcessPair(*p[0], inA.get(), outA.get(), *p[1], inB.get(),
                                                                 outB.get(), block);
                const bool a = p[2]->Process(inA.get(), soloA.get(), block);
                const bool b = p[3]->Process(inB.get(), soloB.get(), block);
                ASSERT_EQ(pair.first, a) << start;
                ASSERT_EQ(pair.second, b) << start;
                repairs += a + b;
                differing += std::memcmp(outA->GetData(), soloA->GetData(), block * sizeof(float)) != 0;
                differing += std::memcmp(outB->GetData(), soloB->GetData(), block * sizeof(float)) != 0;
            }
            EXPECT_EQ(differing, 0u);
            EXPECT_GT(repairs, 0u);
            for (int c = 0; c < 2; ++c) {
                EXPECT_EQ(p[c]->GetErrorAverage(), p[c + 2]->GetErrorAverage());
                for (int k = 0; k < 5; ++k)
                    EXPECT_EQ(p[c]->GetCoefficients()[k], p[c + 2]->GetCoefficients()[k]) << c << " " << k;
            }
            auto small = MakeBuffer(block - 1, 1.0f);
            outA->GetData()[0] = 1.0f;
            const auto pair = ZCrackleProcessor::ProcessPair(*p[0], small.get(), outA.get(), *p[1], inB.get(),
                                                             outB.get(), block);
            EXPECT_FALSE(pair.first);
            EXPECT_EQ(outA->GetPeak(), 0.0f);
            p[3]->Process(inB.get(), soloB.get(), block);
            EXPECT_EQ(std::memcmp(outB->GetData(), soloB->GetData(), block * sizeof(float)), 0);
        }
    }
    AllowAvx2(true);
}

// The guard on a product with a constant, as a limit on the other factor.
TEST(ZCrackleProcessorTest, ProductLimitIsTheGuardsEdge)
{
    for (float c : {crackle::kErrorKeep, crackle::kErrorTake, 1.0f, 3e30f, 1e-30f}) {
        const float limit = crackle::ProductLimit(c);
        for (float x : {0.0f, limit, std::nextafter(limit, 0.0f), std::nextafter(limit, 1.0f), 1e-30f, 0.5f, 1e30f})
            EXPECT_EQ(crackle::Product(c, x), x >= limit ? c * x : 0.0f) << c << " " << x;
    }
}

// Reset after processing (also repeated, also after a reset with nothing
// processed in between; after Process and after ProcessPair) clears the
// coefficients and the history: the next block's first 276 frames (291 less
// the 15 a repair of the step into the block may blend) are silence.
TEST(ZCrackleProcessorTest, ResetClearsWhatProcessingWrote)
{
    const std::vector<float> x = MusicLike(8 * kCrackleBlock, kCrackleRate, 24, 0.3f);
    auto in = MakeBuffer(kCrackleBlock, 0.2f);
    auto out = MakeBuffer(kCrackleBlock);
    for (bool pair : {false, true}) {
        for (int resets : {1, 2}) {
            SCOPED_TRACE(testing::Message() << "pair " << pair << " resets " << resets);
            auto p = MakeCrackle(10.0f);
            auto other = MakeCrackle(10.0f);
            p->Reset();
            if (pair) // p second: both of a pair count as written
                ZCrackleProcessor::ProcessPair(*other, in.get(), out.get(), *p, in.get(), out.get(),
                                               kCrackleBlock);
            else
                RunCrackle(*p, x);
            for (int r = 0; r < resets; ++r)
                p->Reset();
            for (int k = 0; k < 5; ++k)
                EXPECT_EQ(p->GetCoefficients()[k], 0.0f) << k;
            p->Process(in.get(), out.get(), kCrackleBlock);
            for (size_t t = 0; t + ZCrackleProcessor::kBlend < kDelay; ++t)
                ASSERT_EQ(out->GetData()[t], 0.0f) << t;
        }
    }
}

TEST(ZCrackleProcessorTest, WrongBlockLengthWritesSilence)
{
    auto p = MakeCrackle(30.0f);
    auto in = MakeBuffer(kCrackleBlock, 0.5f);
    auto out = MakeBuffer(kCrackleBlock, 1.0f);
    EXPECT_FALSE(p->Process(in.get(), out.get(), 100));
    EXPECT_EQ(out->GetData()[99], 0.0f);
    EXPECT_EQ(out->GetData()[100], 1.0f);
    auto small = MakeBuffer(64, 1.0f);
    EXPECT_FALSE(p->Process(small.get(), out.get(), kCrackleBlock));
    EXPECT_EQ(out->GetPeak(), 0.0f);
    EXPECT_FALSE(p->Process(in.get(), nullptr, kCrackleBlock));
}

// Crackle over music-like material: Poisson bursts (300/s) of 1..3 samples,
// each sample 1..4 times the signal's RMS with random sign, threshold 10 dB.
// The error energy is summed over each burst and the 15 samples either side.
class ZCrackleProcessorQualityTest : public ::testing::TestWithParam<uint32_t> {};

TEST_P(ZCrackleProcessorQualityTest, ReducesCrackle)
{
    const uint32_t seed = GetParam();
    const size_t length = 6 * 44100;
    const std::vector<float> clean = MusicLike(length, kCrackleRate, seed, 0.5f, 60.0, 1500.0);
    double rms = 0.0;
    for (float v : clean)
        rms += static_cast<double>(v) * v;
    rms = std::sqrt(rms / static_cast<double>(length));
    std::vector<float> x = clean;
    std::mt19937 rng(seed + 50);
    std::exponential_distribution<double> gap(300.0 / kCrackleRate);
    std::uniform_int_distribution<int> width(1, 3);
    std::uniform_real_distribution<double> size(1.0, 4.0);
    std::vector<bool> region(length, false);
    for (double pos = 44100.0 + gap(rng); pos < static_cast<double>(length - 1000); pos += gap(rng)) {
        const size_t at = static_cast<size_t>(pos);
        const int w = width(rng);
        for (int k = 0; k < w; ++k)
            x[at + static_cast<size_t>(k)] += static_cast<float>((rng() & 1 ? 1.0 : -1.0) * size(rng) * rms);
        for (size_t t = at - 15; t < at + static_cast<size_t>(w) + 15; ++t)
            region[t] = true;
    }
    auto p = MakeCrackle(10.0f);
    const CrackleRun r = RunCrackle(*p, x);
    double before = 0.0, after = 0.0, outside = 0.0;
    for (size_t t = 44100; t + 1000 < length; ++t) {
        const double d = static_cast<double>(r.aligned[t]) - clean[t];
        if (region[t]) {
            before += static_cast<double>(x[t] - clean[t]) * (x[t] - clean[t]);
            after += d * d;
        } else {
            outside += d * d;
        }
    }
    // Measured (seeds 1, 2, 3): drop 18.5, 18.4, 19.2 dB; error left outside
    // the bursts -40.8, -52.1, -49.1 dB below the crackle's energy.
    EXPECT_GE(10.0 * std::log10(before / after), 15.0) << seed;
    EXPECT_LT(10.0 * std::log10(outside / before), -35.0) << seed;
}

INSTANTIATE_TEST_SUITE_P(Seeds, ZCrackleProcessorQualityTest, ::testing::Values(1u, 2u, 3u));
