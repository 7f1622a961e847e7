#include "BroadBandTestSupport.h"

#include "ZBroadBandReducer.h"
#include "ZCpuFeatures.h"
#include "ZFastWindowedOverlapAdd.h"
#include "ZFourierTransform.h"
#include "ZSpectralExpander.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace osmy::test {
namespace {

constexpr unsigned kBlock = ZBroadBandReducer::kBlockSize;

class ZBroadBandReducerTest : public ::testing::Test {
protected:
    void Make(unsigned channels, float rate = 44100.0f)
    {
        mReducer = std::make_unique<ZBroadBandReducer>(&mControls);
        mReducer->Prepare(channels, rate);
        mChannels = channels;
    }

    // One block; channel c reads signal[c] from frame `at` on (zeros past its end)
    // and its output is appended to mOut[c].
    void Block(const std::vector<float>* signals, size_t at)
    {
        ZBuffer* in[2] = {&mIn[0], &mIn[1]};
        ZBuffer* out[2] = {&mOutBlock[0], &mOutBlock[1]};
        for (unsigned c = 0; c < mChannels; ++c) {
            for (unsigned i = 0; i < kBlock; ++i) {
                const size_t t = at + i;
                mIn[c].GetData()[i] = t < signals[c].size() ? signals[c][t] : 0.0f;
            }
        }
        mReducer->ProcessBlock(in, out);
        for (unsigned c = 0; c < mChannels; ++c) {
            mOut[c].insert(mOut[c].end(), mOutBlock[c].GetData(), mOutBlock[c].GetData() + kBlock);
        }
    }

    void Blocks(const std::vector<float>* signals, size_t& at, unsigned count)
    {
        for (unsigned b = 0; b < count; ++b, at += kBlock) {
            Block(signals, at);
        }
    }

    FakeBroadBandControls mControls;
    std::unique_ptr<ZBroadBandReducer> mReducer;
    unsigned mChannels = 1;
    ZBuffer mIn[2] = {ZBuffer(kBlock, "in"), ZBuffer(kBlock, "in")};
    ZBuffer mOutBlock[2] = {ZBuffer(kBlock, "out"), ZBuffer(kBlock, "out")};
    std::vector<float> mOut[2];
};

// The averaged profile a learning run over hops [firstHop, firstHop + hops) of the
// signal must give: the same framing and transform, mean power per bin, + 2 dB.
std::vector<float> ExpectedProfile(const std::vector<float>& signal, unsigned firstHop, unsigned hops)
{
    std::unique_ptr<ZFastWindowedOverlapAdd> ola(CreateZFastWindowedOverlapAdd(1024, 4, 2, 120.0f));
    std::unique_ptr<ZFourierTransform> fft(CreateZFourierTransform(10, 0, 1));
    ZBuffer hop(256, "hop"), frame(1024, "frame"), re(513, "re"), im(513, "im");
    std::vector<double> sum(513, 0.0);
    for (unsigned h = 0; h < firstHop + hops; ++h) {
        for (unsigned i = 0; i < 256; ++i) {
            const size_t t = static_cast<size_t>(h) * 256 + i;
            hop.GetData()[i] = t < signal.size() ? signal[t] : 0.0f;
        }
        ola->Analyze(&hop, &frame);
        if (h < firstHop) {
            continue;
        }
        fft->TransformReal(&frame, &re, &im);
        for (unsigned k = 0; k < 513; ++k) {
            sum[k] += static_cast<double>(re.GetData()[k]) * re.GetData()[k] +
                      static_cast<double>(im.GetData()[k]) * im.GetData()[k];
        }
    }
    std::vector<float> profile(513);
    for (unsigned k = 0; k < 513; ++k) {
        profile[k] = static_cast<float>(10.0 * std::log10(sum[k] / hops) + 2.0);
    }
    return profile;
}

void ExpectProfile(const ZBuffer& thresholds, const std::vector<float>& expected, float tolerance)
{
    for (unsigned k = 0; k < 513; ++k) {
        ASSERT_NEAR(thresholds.GetData()[k], expected[k], tolerance) << "bin " << k;
    }
}

// ---------------------------------------------------------------------------
// Mode logic: previous mode x request x adaptive x on.

struct Drive {
    int request;
    bool adaptive;
    bool on;
};

// How to reach each mode from a fresh reducer in one block.
constexpr Drive kReach[7] = {
    {0, false, false}, {0, false, true}, {1, false, false}, {2, false, false},
    {0, true, true},   {2, true, false}, {1, true, false},
};

// Columns: request 0..2, then adaptive off/on, then on off/on.
constexpr int kExpectedMode[7][12] = {
    {0, 1, 0, 4, 2, 2, 6, 6, 3, 3, 5, 5}, // from bypass
    {0, 1, 0, 4, 2, 2, 6, 6, 3, 3, 5, 5}, // from reduce
    {0, 1, 0, 4, 2, 2, 4, 4, 3, 3, 4, 4}, // from one-shot analysis
    {0, 1, 0, 4, 2, 2, 4, 4, 3, 3, 4, 4}, // from continuous analysis
    {0, 1, 0, 4, 2, 2, 6, 6, 3, 3, 5, 5}, // from adaptive reduce
    {0, 1, 0, 1, 1, 1, 6, 6, 1, 1, 5, 5}, // from continuous adaptive analysis
    {0, 1, 0, 1, 1, 1, 6, 6, 1, 1, 5, 5}, // from one-shot adaptive analysis
};

TEST_F(ZBroadBandReducerTest, ModeTransitionsFollowTheTable)
{
    const std::vector<float> noise = WhiteNoise(4 * kBlock, 0.1f, 1);
    for (int previous = 0; previous < 7; ++previous) {
        for (int column = 0; column < 12; ++column) {
            const int request = column / 4;
            const bool adaptive = (column / 2) % 2 == 1;
            const bool on = column % 2 == 1;
            SCOPED_TRACE(testing::Message() << "previous " << previous << " request " << request << " adaptive "
                                            << adaptive << " on " << on);
            mControls.Clear();
            mControls.analysis = kReach[previous].request == 1;
            mControls.continuous = kReach[previous].request == 2;
            Make(1);
            mControls.adaptive = kReach[previous].adaptive;
            mControls.on = kReach[previous].on;
            mReducer->SetRequest(kReach[previous].request);
            size_t at = 0;
            Blocks(&noise, at, 1);
            ASSERT_EQ(mReducer->GetMode(), previous);
            const int modeOnBefore = mControls.modeOnCount;

            mControls.adaptive = adaptive;
            mControls.on = on;
            mControls.adaptiveEnabled = !kReach[previous].adaptive;
            mReducer->SetRequest(request);
            Blocks(&noise, at, 1);
            const int mode = kExpectedMode[previous][column];
            EXPECT_EQ(mReducer->GetMode(), mode);
            EXPECT_EQ(mReducer->GetPreviousMode(), previous);

            const bool crossed = (previous == 2 || previous == 3) && (column == 6 || column == 7 || column >= 10);
            const bool fromAdaptiveLearning = previous >= 5 && (column == 4 || column == 5 || column == 8 ||
                                                                 column == 9);
            if (crossed || fromAdaptiveLearning) {
                EXPECT_EQ(mControls.analysis, 0);
                EXPECT_EQ(mControls.continuous, 0);
            }
            // Leaving an adaptive run turns adaptive off (enabled again) and the mode on;
            // leaving continuous averaging turns the mode on.
            const bool endsAdaptive = previous >= 5 && mode != previous;
            const bool endsAveraging = previous == 3 && mode != previous;
            EXPECT_EQ(mControls.modeOnCount - modeOnBefore, endsAdaptive || endsAveraging ? 1 : 0);
            if (endsAdaptive) {
                EXPECT_FALSE(mControls.adaptive);
                EXPECT_TRUE(mControls.adaptiveEnabled);
            }
            // A profile is written only when an averaging run completes.
            Blocks(&noise, at, 1);
            EXPECT_EQ(mControls.profilesWritten[0], endsAveraging ? 1 : 0);
        }
    }
}

// ---------------------------------------------------------------------------
// Averaging learning runs.

TEST_F(ZBroadBandReducerTest, OneShotLearnEndsAfter32BlocksWithMeanPowerPlus2Db)
{
    for (unsigned channels : {1u, 2u}) {
        SCOPED_TRACE(channels);
        mControls.Clear();
        mOut[0].clear();
        mOut[1].clear();
        Make(channels);
        const std::vector<float> noise[2] = {WhiteNoise(40 * kBlock, 0.05f, 7), WhiteNoise(40 * kBlock, 0.2f, 8)};
        mControls.analysis = 1;
        mReducer->SetRequest(ZBroadBandReducer::kOneShotRequest);
        size_t at = 0;
        Blocks(noise, at, 31);
        EXPECT_EQ(mReducer->GetMode(), ZBroadBandReducer::kOneShotAnalysis);
        EXPECT_EQ(mControls.profilesWritten[0], 0);
        EXPECT_EQ(mControls.thresholds[0]->GetData()[100], -96.0f);
        Blocks(noise, at, 1);
        EXPECT_EQ(mReducer->GetMode(), ZBroadBandReducer::kReduce);
        EXPECT_EQ(mReducer->GetRequest(), 0);
        EXPECT_EQ(mControls.analysis, 0);
        EXPECT_TRUE(mControls.on);
        EXPECT_TRUE(mReducer->IsArmed());
        for (unsigned c = 0; c < channels; ++c) {
            ExpectProfile(*mControls.thresholds[c], ExpectedProfile(noise[c], 0, 64), 0.01f);
        }
        // The learning run passes the audio: input delayed by the overlap.
        for (size_t t = 768; t < 31 * kBlock; t += 97) {
            ASSERT_NEAR(mOut[0][t], noise[0][t - 768], 1e-5f);
        }
    }
}

TEST_F(ZBroadBandReducerTest, CancelledLearnKeepsTheProfileAndTheNextRunStartsFresh)
{
    Make(1);
    mControls.thresholds[0]->Fill(-50.0f);
    mControls.on = true;
    // Loud noise for the cancelled run, quiet noise for the next one.
    std::vector<float> signal = WhiteNoise(60 * kBlock, 0.5f, 3);
    const std::vector<float> quiet = WhiteNoise(60 * kBlock, 0.01f, 4);
    std::copy(quiet.begin() + 20 * kBlock, quiet.end(), signal.begin() + 20 * kBlock);

    size_t at = 0;
    mReducer->SetRequest(1);
    Blocks(&signal, at, 10);
    mReducer->SetRequest(0);
    Blocks(&signal, at, 10);
    EXPECT_EQ(mReducer->GetMode(), ZBroadBandReducer::kReduce);
    EXPECT_EQ(mControls.profilesWritten[0], 0);
    EXPECT_EQ(mControls.thresholds[0]->GetData()[200], -50.0f);
    EXPECT_TRUE(mReducer->IsArmed());

    mReducer->SetRequest(1);
    Blocks(&signal, at, 31);
    EXPECT_EQ(mReducer->GetMode(), ZBroadBandReducer::kOneShotAnalysis) << "a full 32 blocks are needed again";
    Blocks(&signal, at, 1);
    EXPECT_EQ(mReducer->GetMode(), ZBroadBandReducer::kReduce);
    ExpectProfile(*mControls.thresholds[0], ExpectedProfile(signal, 40, 64), 0.01f);
}

TEST_F(ZBroadBandReducerTest, ContinuousLearnWritesItsProfileWhenSwitchedOff)
{
    Make(1);
    const std::vector<float> noise = WhiteNoise(60 * kBlock, 0.1f, 5);
    size_t at = 0;
    mReducer->SetRequest(2);
    Blocks(&noise, at, 50);
    EXPECT_EQ(mReducer->GetMode(), ZBroadBandReducer::kContinuousAnalysis);
    EXPECT_EQ(mControls.profilesWritten[0], 0) << "continuous learning has no end of its own";
    mReducer->SetRequest(0);
    Blocks(&noise, at, 1);
    EXPECT_TRUE(mControls.on);
    EXPECT_EQ(mControls.profilesWritten[0], 1);
    Blocks(&noise, at, 1);
    EXPECT_EQ(mReducer->GetMode(), ZBroadBandReducer::kReduce);
    ExpectProfile(*mControls.thresholds[0], ExpectedProfile(noise, 0, 100), 0.01f);
}

// Learn pressed while continuous learning runs: the continuous profile is
// written, and the one-shot run that follows counts only its own hops (it was
// too low by 10 log10(count / 2) when the count was carried over).
TEST_F(ZBroadBandReducerTest, LearnDuringContinuousLearningStartsAFreshRun)
{
    Make(1);
    const std::vector<float> noise = WhiteNoise(120 * kBlock, 0.1f, 6);
    size_t at = 0;
    mReducer->SetRequest(2);
    Blocks(&noise, at, 40);
    mReducer->SetRequest(1);
    Blocks(&noise, at, 1);
    EXPECT_EQ(mControls.profilesWritten[0], 1);
    ExpectProfile(*mControls.thresholds[0], ExpectedProfile(noise, 0, 80), 0.01f);
    EXPECT_EQ(mReducer->GetMode(), ZBroadBandReducer::kOneShotAnalysis);
    Blocks(&noise, at, 30);
    EXPECT_EQ(mReducer->GetMode(), ZBroadBandReducer::kOneShotAnalysis);
    Blocks(&noise, at, 1);
    EXPECT_EQ(mReducer->GetMode(), ZBroadBandReducer::kReduce);
    EXPECT_EQ(mControls.profilesWritten[0], 2);
    ExpectProfile(*mControls.thresholds[0], ExpectedProfile(noise, 80, 64), 0.01f);
}

// A request scheduled for stream frames (the audio sent while a switch was on, however late it
// reaches the reducer) learns the frames wholly within its stretch and no other: a loud tone
// before and after the noise stretch leaves the profile the noise's alone. The stretch's ends
// fall anywhere in hops and blocks; a one-shot run so started learns its 64 hops.
TEST_F(ZBroadBandReducerTest, ScheduledLearnLearnsTheFramesWhollyWithinItsStretch)
{
    struct Case {
        int request;
        int64_t on, off;   // off < 0: none scheduled (a one-shot run ends by itself)
        unsigned firstHop; // the hop whose frame is the first within, and how many are
        unsigned hops;
    };
    const Case cases[] = {
        {2, 1000, 9000, 7, 28},   // frames from 1024 to 8960
        {2, 1024, 9216, 7, 29},   // ends on hops
        {2, 0, 5000, 3, 16},      // from the stream's start
        {1, 1000, -1, 7, 64},     // one-shot: to 18176, in a block's first hop
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.on);
        mControls.Clear();
        Make(1);
        const size_t end = c.off >= 0 ? static_cast<size_t>(c.off) : 256u * (c.firstHop + c.hops + 1);
        std::vector<float> signal = WhiteNoise(60 * kBlock, 0.1f, 9);
        for (size_t t = 0; t < signal.size(); ++t) {
            if (t < static_cast<size_t>(c.on) || t >= end) {
                signal[t] = 0.5f * static_cast<float>(std::sin(0.6 * static_cast<double>(t)));
            }
        }
        mReducer->ScheduleRequest(c.request, c.on);
        if (c.off >= 0) {
            mReducer->ScheduleRequest(0, c.off);
        }
        EXPECT_EQ(mReducer->GetRequest(), c.off >= 0 ? 0 : c.request) << "the newest request";
        size_t at = 0;
        Blocks(&signal, at, 50);
        EXPECT_EQ(mReducer->GetMode(), ZBroadBandReducer::kReduce);
        EXPECT_EQ(mControls.profilesWritten[0], 1);
        ExpectProfile(*mControls.thresholds[0], ExpectedProfile(signal, c.firstHop, c.hops), 0.01f);
    }
}

// ---------------------------------------------------------------------------
// Adaptive modes.

TEST_F(ZBroadBandReducerTest, AdaptiveReduceUpdatesThresholdsEveryHop)
{
    Make(2);
    mControls.on = true;
    mControls.adaptive = true;
    const std::vector<float> signals[2] = {WhiteNoise(200 * kBlock, 0.1f, 9), std::vector<float>(200 * kBlock)};
    size_t at = 0;
    Blocks(signals, at, 1);
    EXPECT_EQ(mReducer->GetMode(), ZBroadBandReducer::kReduceAdaptive);
    EXPECT_EQ(mControls.announced[0], 2);
    EXPECT_EQ(mControls.announced[1], 2);
    std::vector<float> before(mControls.thresholds[0]->GetData(), mControls.thresholds[0]->GetData() + 513);
    Blocks(signals, at, 199);
    EXPECT_EQ(mControls.announced[0], 400);
    int moved = 0;
    for (unsigned k = 0; k < 513; ++k) {
        moved += mControls.thresholds[0]->GetData()[k] != before[k];
    }
    EXPECT_GT(moved, 400);
    // A channel of exact zeros learns the floor of every conversion and stays silent.
    for (unsigned k = 0; k < 513; ++k) {
        ASSERT_EQ(mControls.thresholds[1]->GetData()[k], -144.0f) << k;
    }
    for (float x : mOut[1]) {
        ASSERT_EQ(x, 0.0f);
    }
}

TEST_F(ZBroadBandReducerTest, OneShotAdaptiveLearnEndsWhenEveryChannelIsDone)
{
    Make(2);
    mControls.adaptive = true;
    mControls.analysis = 1;
    mReducer->SetAdaptTime(0.1f);
    const std::vector<float> signals[2] = {WhiteNoise(2000 * kBlock, 0.1f, 10),
                                           WhiteNoise(2000 * kBlock, 0.02f, 11)};
    size_t at = 0;
    mReducer->SetRequest(1);
    Blocks(signals, at, 1);
    EXPECT_EQ(mReducer->GetMode(), ZBroadBandReducer::kOneShotAdaptiveAnalysis);
    unsigned blocks = 1;
    while (mReducer->GetRequest() != 0 && blocks < 2000) {
        Blocks(signals, at, 1);
        ++blocks;
    }
    ASSERT_LT(blocks, 2000u) << "the adaptive learning never finished";
    // At least the adapt time, at most 30 s.
    EXPECT_GE(blocks * kBlock, 0.1 * 44100);
    RecordProperty("blocks", static_cast<int>(blocks));
    EXPECT_EQ(mControls.analysis, 0);
    EXPECT_FALSE(mControls.adaptive);
    Blocks(signals, at, 2);
    EXPECT_EQ(mReducer->GetMode(), ZBroadBandReducer::kReduce);
    EXPECT_TRUE(mControls.on);
    // The learnt profiles follow the two noise levels (14 dB apart).
    double level[2] = {};
    for (unsigned c = 0; c < 2; ++c) {
        for (unsigned k = 20; k < 500; ++k) {
            level[c] += mControls.thresholds[c]->GetData()[k] / 480.0;
        }
    }
    EXPECT_NEAR(level[0] - level[1], 20.0 * std::log10(5.0), 2.0);
}

// A render starts in silence, and the frames that fill from it are not the noise: an adaptive
// learn that starts there learns what one started inside the noise learns. They are a number of
// hops fixed by the frame, so at 8 kHz they weighed on a 3 s learn (here 9 dB down; through the
// whole chain's latency, to no reduction at all).
TEST_F(ZBroadBandReducerTest, AdaptiveLearnFromSilenceLearnsOnlyTheNoise)
{
    const std::vector<float> noise = WhiteNoise(120 * kBlock, 0.05f, 12);
    double mean[2] = {};
    for (int fromSilence = 0; fromSilence < 2; ++fromSilence) {
        mControls.Clear();
        Make(1, 8000.0f);
        mReducer->SetAdaptTime(1.0f);
        mControls.adaptive = true;
        mControls.on = true;
        std::vector<float> input(fromSilence ? 12 * kBlock : 0, 0.0f); // the chain's latency, say
        input.insert(input.end(), noise.begin(), noise.end());
        size_t at = 0;
        if (!fromSilence) {
            Blocks(&input, at, 12); // adaptive reduction already runs in the noise
        }
        mReducer->SetRequest(ZBroadBandReducer::kContinuousRequest);
        Blocks(&input, at, 12 + 47); // 3 s of it reaches the learning
        ASSERT_EQ(mReducer->GetMode(), ZBroadBandReducer::kContinuousAdaptiveAnalysis);
        mReducer->SetRequest(ZBroadBandReducer::kNoRequest);
        Blocks(&input, at, 2);
        ASSERT_EQ(mReducer->GetMode(), ZBroadBandReducer::kReduce);
        for (unsigned k = 32; k < 480; ++k) {
            mean[fromSilence] += mControls.thresholds[0]->GetData()[k] / 448.0;
        }
    }
    EXPECT_NEAR(mean[1], mean[0], 1.0) << "dB, the profile's mean";
}

// Silent frames are not learnt, and a channel silent all along (a dead side of a stereo track)
// does not hold a one-shot adaptive learn open: it ends, and the live channel's profile follows
// its noise.
TEST_F(ZBroadBandReducerTest, OneShotAdaptiveLearnEndsWithADeadChannel)
{
    Make(2);
    mControls.adaptive = true;
    mReducer->SetAdaptTime(0.1f);
    const std::vector<float> signals[2] = {WhiteNoise(2000 * kBlock, 0.1f, 13), std::vector<float>(2000 * kBlock)};
    size_t at = 0;
    mReducer->SetRequest(ZBroadBandReducer::kOneShotRequest);
    unsigned blocks = 0;
    do {
        Blocks(signals, at, 1);
        ++blocks;
    } while (mReducer->GetRequest() != 0 && blocks < 2000);
    ASSERT_LT(blocks, 2000u) << "the adaptive learning never finished";
    Blocks(signals, at, 2);
    EXPECT_EQ(mReducer->GetMode(), ZBroadBandReducer::kReduce);
    double level = 0.0;
    for (unsigned k = 32; k < 480; ++k) {
        level += mControls.thresholds[0]->GetData()[k] / 448.0;
    }
    // White noise of RMS 0.1 through the analysis window: about -53 dB per bin.
    EXPECT_GT(level, -60.0);
    EXPECT_LT(mControls.thresholds[1]->GetData()[100], -100.0f) << "nothing learnt from silence";
}

// ---------------------------------------------------------------------------
// Bypass, spectrum, heartbeat, parameters.

TEST_F(ZBroadBandReducerTest, BypassPassesTheInputDelayedByTheOverlap)
{
    Make(2);
    EXPECT_EQ(mReducer->GetAlgorithmLatency(), 768);
    const std::vector<float> signals[2] = {WhiteNoise(20 * kBlock, 0.3f, 12), WhiteNoise(20 * kBlock, 0.3f, 13)};
    size_t at = 0;
    Blocks(signals, at, 20);
    EXPECT_EQ(mReducer->GetMode(), ZBroadBandReducer::kBypass);
    for (unsigned c = 0; c < 2; ++c) {
        for (size_t t = 0; t < mOut[c].size(); ++t) {
            const float expected = t < 768 ? 0.0f : signals[c][t - 768];
            ASSERT_NEAR(mOut[c][t], expected, 1e-6f) << "channel " << c << " frame " << t;
        }
    }
    for (unsigned k = 0; k < 513; ++k) {
        ASSERT_EQ(mControls.spectrum.GetData()[k], 0.0f);
    }
}

TEST_F(ZBroadBandReducerTest, PublishedSpectrumIsTheMeanOverActiveChannelsAndHops)
{
    const std::vector<float> x = WhiteNoise(8 * kBlock, 0.2f, 14);
    const std::vector<float> zero(8 * kBlock);
    auto spectrum = [&](unsigned channels, const std::vector<float>& second) {
        mControls.Clear();
        mControls.on = true;
        Make(channels);
        const std::vector<float> signals[2] = {x, second};
        size_t at = 0;
        Blocks(signals, at, 8);
        return std::vector<float>(mControls.spectrum.GetData(), mControls.spectrum.GetData() + 513);
    };
    const std::vector<float> mono = spectrum(1, zero);
    const std::vector<float> silentSecond = spectrum(2, zero);
    const std::vector<float> same = spectrum(2, x);
    double total = 0.0;
    for (unsigned k = 0; k < 513; ++k) {
        total += mono[k];
        ASSERT_NEAR(silentSecond[k], mono[k], 1e-6f * (1.0f + mono[k]));
        ASSERT_NEAR(same[k], mono[k], 1e-6f * (1.0f + mono[k]));
    }
    EXPECT_GT(total, 0.0);
}

TEST_F(ZBroadBandReducerTest, HeartbeatCountsBlocksAndWraps)
{
    Make(1);
    const std::vector<float> zero(kBlock);
    std::vector<unsigned> seen;
    for (unsigned b = 0; b < 65537; ++b) {
        Block(&zero, 0);
        if (b < 2 || b >= 65533) {
            seen.push_back(mControls.heartbeat);
        }
        mOut[0].clear();
    }
    EXPECT_EQ(seen, (std::vector<unsigned>{1, 2, 65534, 65535, 0, 1}));
}

TEST_F(ZBroadBandReducerTest, AttackTiltRampsFromLowToHighBin)
{
    Make(1);
    mReducer->SetAttack(40.0f, 2.0f);
    ZSpectralExpander* expander = mReducer->GetExpander(0);
    const float* attack = expander->GetAttack()->GetData();
    EXPECT_NEAR(attack[0], expander->Factor(40.0f), 1e-6f);
    EXPECT_NEAR(attack[512], expander->Factor(20.0f), 1e-6f);
    const float step = (attack[512] - attack[0]) / 512.0f;
    for (unsigned k = 0; k < 513; k += 64) {
        EXPECT_NEAR(attack[k], attack[0] + step * k, 1e-5f) << k;
    }
}

TEST_F(ZBroadBandReducerTest, PrepareKeepsTheWorkingParameters)
{
    Make(1);
    mReducer->SetAttack(100.0f, 1.0f);
    mReducer->SetRelease(120.0f, 4.0f);
    mReducer->Prepare(1, 48000.0f);
    ZSpectralExpander* expander = mReducer->GetExpander(0);
    EXPECT_NEAR(expander->GetAttack()->GetData()[0], expander->Factor(100.0f), 1e-6f);
    EXPECT_NEAR(expander->GetRelease()->GetData()[512], expander->Factor(30.0f), 1e-6f);
}

TEST_F(ZBroadBandReducerTest, UnsafeThresholdsAndReductionsAreHeldInRange)
{
    Make(1);
    mControls.on = true;
    float* t = mControls.thresholds[0]->GetData();
    float* r = mControls.reductions.GetData();
    t[0] = std::nanf("");
    t[1] = -300.0f;
    t[2] = 12.0f;
    t[3] = -120.0f;
    r[0] = std::nanf("");
    r[1] = 1e9f;
    r[2] = -5.0f;
    r[3] = 33.0f;
    const std::vector<float> noise = WhiteNoise(4 * kBlock, 0.1f, 15);
    size_t at = 0;
    Blocks(&noise, at, 4);
    EXPECT_EQ(t[0], -96.0f);
    EXPECT_EQ(t[1], -144.0f);
    EXPECT_EQ(t[2], 0.0f);
    EXPECT_EQ(t[3], -120.0f) << "a quiet learnt floor below the display range stays";
    EXPECT_EQ(r[0], 15.0f);
    EXPECT_EQ(r[1], 40.0f);
    EXPECT_EQ(r[2], 0.0f);
    EXPECT_EQ(r[3], 33.0f);
    for (float x : mOut[0]) {
        ASSERT_TRUE(std::isfinite(x));
    }
    // A bad value anywhere in the 513 bins is found: in either half of a packed
    // group (eight for SSE2, sixteen for AVX2) and in the scalar tail.
    for (const bool avx2 : {false, true}) {
        AllowAvx2(avx2);
        for (size_t bin : {5u, 12u, 17u, 30u, 511u, 512u}) {
            t[bin] = std::nanf("");
            r[bin] = -1.0f;
            Blocks(&noise, at = 0, 1);
            EXPECT_EQ(t[bin], -96.0f) << bin;
            EXPECT_EQ(r[bin], 0.0f) << bin;
        }
    }
    AllowAvx2(true);
}

} // namespace
} // namespace osmy::test
