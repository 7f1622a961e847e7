#include "BayChainTestSupport.h"

#include "zdsp/common/RepairTestSignals.h"

#include "ZBuffer.h"
#include "ZClickAndCrackleBay.h"
#include "ZClickProcessor.h"
#include "ZCrackleProcessor.h"
#include "ZDiffBay.h"
#include "ZPort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

namespace osmy::test {
namespace {

constexpr size_t kBayLatency = 4651;

boost::shared_ptr<ZXMLElement> ClickXml(int channels, const char* modehidden = nullptr)
{
    boost::shared_ptr<ZXMLElement> e(new ZXMLElement("bay"));
    e->SetAttribute("name", "ClickAndCrackleBay");
    e->SetAttribute("class", "ZClickAndCrackleBayClass");
    e->SetIntAttribute("numchannels", channels);
    if (modehidden)
        e->SetAttribute("modehidden", modehidden);
    return e;
}

ChainSpec ClickOnly(int channels, float rate, uint32_t host)
{
    ChainSpec shape;
    shape.channels = channels;
    shape.rate = rate;
    shape.hostBlock = host;
    shape.gate = false;
    return shape;
}

// Drives the bay's pull directly in blocks of 512 (one fixed block per call);
// threshold values go into its control imports' own buffers.
struct DirectClickBay {
    explicit DirectClickBay(float rate = 44100.0f) : bay(ClickXml(1), nullptr)
    {
        bay.SetSampleRate(rate);
        bay.SetMaxBuffer(512);
        EXPECT_TRUE(bay.Prepare());
        SetThresholds(30.0f, 30.0f);
    }
    void SetThresholds(float crackle, float click)
    {
        bay.GetControlImport(0)->GetBuffer()->GetData()[0] = crackle;
        bay.GetControlImport(1)->GetBuffer()->GetData()[0] = click;
    }
    void SetMode(int mode) { Mode()->SetDiscrete(mode, true); }
    boost::shared_ptr<ZElement> Mode() { return Find("ClickCrackleMode"); }
    boost::shared_ptr<ZElement> Find(const char* name)
    {
        boost::shared_ptr<ZElement> e;
        EXPECT_TRUE(bay.GetElement()->FindChildElement(name, e));
        return e;
    }
    // One block of 512 from x at `at` into y; returns "ClickCrackleDetected".
    int Block(const std::vector<float>& x, std::vector<float>& y, size_t at)
    {
        std::copy(x.begin() + at, x.begin() + at + 512, bay.GetAudioImport(0)->GetBuffer()->GetData());
        bay.ProcessBlock(static_cast<int64_t>(at), 512, bay.CountExports());
        const float* out = bay.GetAudioExport(0)->GetBuffer()->GetData();
        std::copy(out, out + 512, y.begin() + at);
        return Find("ClickCrackleDetected")->GetDiscrete();
    }

    ZClickAndCrackleBay bay;
};

// Music with a 3-sample click every 4999 frames (about one block in ten, so
// the median of block peaks stays at the music's level).
std::vector<float> Clicky(size_t n, uint32_t seed)
{
    std::vector<float> x = MusicLike(n, 44100.0, seed, 0.3f);
    for (size_t t = 700; t + 3 < n; t += 4999)
        for (size_t k = 0; k < 3; ++k)
            x[t + k] += 1.5f;
    return x;
}

} // namespace

// ---------------------------------------------------------------------------

TEST(ZClickAndCrackleBayTest, PortsElementsHeaderAndClone)
{
    ZClickAndCrackleBay bay(ClickXml(2), nullptr);
    ASSERT_EQ(bay.CountImports(), 4);
    ASSERT_EQ(bay.CountExports(), 2);
    EXPECT_STREQ(bay.GetImport(2)->GetName(), "CrackleThreshold");
    EXPECT_STREQ(bay.GetImport(3)->GetName(), "ClickThreshold");
    EXPECT_EQ(bay.GetImport(2)->GetType(), ZPort::kControl);
    EXPECT_EQ(bay.GetImport(2)->GetRangeMin(), 10.0f);
    EXPECT_EQ(bay.GetImport(2)->GetRangeMax(), 30.0f);
    EXPECT_EQ(bay.GetImport(3)->GetRangeMin(), 1.0f);
    EXPECT_EQ(bay.GetImport(3)->GetRangeMax(), 30.0f);
    auto header = bay.ExtractHeader();
    EXPECT_STREQ(header->GetAttribute("class"), "ZClickAndCrackleBayClass");
    EXPECT_EQ(header->GetIntAttribute("numchannels"), 2);

    auto group = bay.GetElement();
    ASSERT_EQ(group->CountChildElements(), 2);
    boost::shared_ptr<ZElement> mode, detected;
    group->GetChildElement(mode, 0);
    group->GetChildElement(detected, 1);
    EXPECT_STREQ(mode->GetName(), "ClickCrackleMode");
    EXPECT_EQ(mode->GetDiscreteString(0)->ToStdString(), "Bypass");
    EXPECT_EQ(mode->GetDiscreteString(1)->ToStdString(), "On");
    EXPECT_EQ(mode->GetDiscrete(), 0);
    EXPECT_TRUE(mode->IsArchivable());
    EXPECT_TRUE(mode->IsExposed());
    EXPECT_EQ(mode->GetLabel(kLabelFull).ToStdString(), "Click and Crackle Mode");
    EXPECT_EQ(mode->GetLabel(kLabelMedium).ToStdString(), "ClckCrckleMod");
    EXPECT_EQ(mode->GetLabel(kLabelShort).ToStdString(), "ClCM");
    EXPECT_EQ(mode->CountHandlers(), 0);
    EXPECT_STREQ(detected->GetName(), "ClickCrackleDetected");
    EXPECT_EQ(detected->GetDiscreteString(1)->ToStdString(), "Yes");
    EXPECT_FALSE(detected->IsArchivable());
    EXPECT_FALSE(detected->IsExposed());

    ZClickAndCrackleBay hidden(ClickXml(2, "true"), nullptr);
    boost::shared_ptr<ZElement> hiddenMode;
    hidden.GetElement()->FindChildElement("ClickCrackleMode", hiddenMode);
    EXPECT_FALSE(hiddenMode->IsExposed());
    ZClickAndCrackleBay notHidden(ClickXml(2, "TRUE"), nullptr);
    boost::shared_ptr<ZElement> shownMode;
    notHidden.GetElement()->FindChildElement("ClickCrackleMode", shownMode);
    EXPECT_TRUE(shownMode->IsExposed());

    auto copy = boost::dynamic_pointer_cast<ZClickAndCrackleBay>(hidden.Clone());
    ASSERT_TRUE(copy);
    ASSERT_EQ(copy->CountImports(), 4);
    EXPECT_EQ(copy->GetImport(2)->GetRangeMin(), 10.0f);
    EXPECT_EQ(copy->GetImport(3)->GetRangeMin(), 1.0f);
    boost::shared_ptr<ZElement> copyMode;
    copy->GetElement()->FindChildElement("ClickCrackleMode", copyMode);
    EXPECT_NE(copyMode.get(), hiddenMode.get());
    EXPECT_FALSE(copyMode->IsExposed());
}

TEST(ZClickAndCrackleBayTest, RegisteredAndRoutedElementsTakeThePortRanges)
{
    BayChain chain(ClickOnly(2, 44100.0f, 512));
    auto* bay = chain.Bay<ZClickAndCrackleBay>("ClickAndCrackleBay");
    ASSERT_TRUE(bay);
    EXPECT_EQ(bay->GetLatency(), static_cast<int>(kBayLatency));
    EXPECT_EQ(bay->GetProcessorDelay(), 4139u);
    EXPECT_EQ(chain.Element("CrackleThreshold")->Min(), 10.0f);
    EXPECT_EQ(chain.Element("ClickThreshold")->Min(), 1.0f);
    EXPECT_EQ(chain.Element("ClickThreshold")->Max(), 30.0f);
}

// Prepare runs on every change of the host's block size: thresholds the user
// set stay; values a preset or host brought out of range go back to 30.
// "Reset Settings" sets value and default to 30.
TEST(ZClickAndCrackleBayTest, PrepareKeepsUsableThresholdsAndResetSettingsRestores30)
{
    BayChain chain(ClickOnly(2, 44100.0f, 512));
    auto* bay = chain.Bay<ZClickAndCrackleBay>("ClickAndCrackleBay");
    EXPECT_EQ(chain.Element("CrackleThreshold")->GetZFloat(), 30.0f);

    chain.SetFloat("CrackleThreshold", 12.0f);
    chain.SetFloat("ClickThreshold", 1.0f);
    ASSERT_TRUE(bay->Prepare());
    EXPECT_EQ(chain.Element("CrackleThreshold")->GetZFloat(), 12.0f);
    EXPECT_EQ(chain.Element("ClickThreshold")->GetZFloat(), 1.0f);
    // The values reach the processors through the control imports.
    chain.Run(Signal(2, std::vector<float>(1024, 0.0f)));
    EXPECT_FLOAT_EQ(bay->GetCrackleProcessor(1)->GetThreshold(), std::pow(10.0f, 12.0f / 20.0f));
    EXPECT_FLOAT_EQ(bay->GetClickProcessor(0)->GetThreshold(), std::pow(10.0f, 1.0f / 20.0f));

    const float bad[][2] = {{9.0f, 0.5f},
                            {31.0f, 45.0f},
                            {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}};
    for (const auto& pair : bad) {
        chain.SetFloat("CrackleThreshold", pair[0]);
        chain.SetFloat("ClickThreshold", pair[1]);
        ASSERT_TRUE(bay->Prepare());
        EXPECT_EQ(chain.Element("CrackleThreshold")->GetZFloat(), 30.0f) << pair[0];
        EXPECT_EQ(chain.Element("ClickThreshold")->GetZFloat(), 30.0f) << pair[1];
    }

    chain.SetFloat("CrackleThreshold", 15.0f);
    chain.Element("CrackleThreshold")->SetZFloatDefault(20.0f);
    chain.SetFloat("ClickThreshold", 5.0f);
    chain.Network().HandleZMessage(boost::shared_ptr<ZMessage>(new ZMessage(ZSETDEFAULTS)));
    for (const char* name : {"CrackleThreshold", "ClickThreshold"}) {
        EXPECT_EQ(chain.Element(name)->GetZFloat(), 30.0f) << name;
        EXPECT_EQ(chain.Element(name)->GetZFloatDefault(), 30.0f) << name;
    }
}

// Latency 4651 in both modes, for mono and stereo, every rate and host block:
// bypass is the input delayed from the first frame; on with both thresholds
// at 30 flags nothing in music, so after a second's pre-roll (the crackle
// predictor's start) the output is the input delayed, bit for bit.
class ZClickAndCrackleBayNetworkTest : public ::testing::TestWithParam<std::tuple<int, float, uint32_t>> {};

TEST_P(ZClickAndCrackleBayNetworkTest, LatencyIs4651InBothModesWithoutAllocating)
{
    const auto [channels, rate, host] = GetParam();
    const size_t total = static_cast<size_t>(rate * 1.5f) / host * host;
    const std::vector<float> left = MusicLike(total, rate, 7, 0.5f);
    const std::vector<float> right = MusicLike(total, rate, 8, 0.4f);
    const Signal in = Channels(left, channels, &right);
    for (int mode : {0, 1}) {
        BayChain chain(ClickOnly(channels, rate, host));
        chain.SetMode("ClickCrackleMode", mode);
        const Signal out = chain.Run(in);
        const size_t from = mode == 0 ? 0 : static_cast<size_t>(rate);
        for (int c = 0; c < channels; ++c)
            EXPECT_EQ(CountDelayMismatches(in[c], out[c], kBayLatency, from), 0u) << "mode " << mode << " ch " << c;
        EXPECT_EQ(chain.Element("ClickCrackleDetected")->GetDiscrete(), 0);
        EXPECT_EQ(chain.Guard().GetAllocations(), 0u);
        EXPECT_EQ(chain.Guard().GetFrees(), 0u);
        EXPECT_EQ(chain.Bay<ZDiffBay>("DifferenceBay")->GetChainLatency(), static_cast<int>(kBayLatency));
    }
}

INSTANTIATE_TEST_SUITE_P(ChannelsRatesBlocks, ZClickAndCrackleBayNetworkTest,
                         ::testing::Values(std::make_tuple(1, 44100.0f, 512u), std::make_tuple(2, 44100.0f, 64u),
                                           std::make_tuple(2, 48000.0f, 300u), std::make_tuple(1, 48000.0f, 4096u),
                                           std::make_tuple(2, 96000.0f, 1024u), std::make_tuple(1, 96000.0f, 128u)));

// Switching on: the processors hold stale history, so for nine blocks (the
// counter counts whole blocks up to the 4139-frame delay) the output stays
// the dry signal from the delay line, then the processed signal follows.
TEST(ZClickAndCrackleBayTest, SwitchingOnBridgesNineBlocksWithTheDrySignal)
{
    DirectClickBay d;
    d.SetThresholds(30.0f, 10.0f);
    const size_t blocks = 60;
    const std::vector<float> x = Clicky(blocks * 512, 3);
    std::vector<float> y(x.size());
    const size_t on = 20;
    for (size_t b = 0; b < blocks; ++b) {
        if (b == on)
            d.SetMode(1);
        const int detected = d.Block(x, y, b * 512);
        if (b < on + 9) {
            EXPECT_EQ(detected, 0) << "block " << b;
        }
    }
    // Frames of fixed block b leave in the next call.
    const size_t bridgeEnd = (on + 10) * 512;
    EXPECT_EQ(CountDelayMismatches(x, std::vector<float>(y.begin(), y.begin() + bridgeEnd), kBayLatency, 0), 0u);
    // Then the repaired signal, without a jump at the join: untouched where
    // the input has no click, each click replaced (crossfades of 132 frames).
    const std::vector<float> clean = MusicLike(x.size(), 44100.0, 3, 0.3f);
    float worst = 0.0f;
    size_t changedAwayFromClicks = 0;
    for (size_t t = bridgeEnd; t < y.size(); ++t) {
        const size_t u = t - kBayLatency;
        const size_t phase = (u + 4999 - 700) % 4999;
        const bool nearClick = phase < 3 + 140 || phase > 4999 - 140;
        if (nearClick)
            worst = std::max(worst, std::fabs(y[t] - clean[u]));
        else
            changedAwayFromClicks += y[t] != x[u];
    }
    // Measured: 0.159 against clicks of 1.5.
    EXPECT_LT(worst, 0.25f);
    EXPECT_EQ(changedAwayFromClicks, 0u);
}

// Switching to bypass: the delay line was not written while on, so for nine
// blocks the processors go on (exactly as if still on), then the dry signal
// follows without a gap. A mode value other than 1 counts as bypass.
TEST(ZClickAndCrackleBayTest, SwitchingOffBridgesNineBlocksWithTheProcessors)
{
    for (int off : {0, -1}) {
        DirectClickBay d;
        DirectClickBay reference;
        d.SetThresholds(30.0f, 10.0f);
        reference.SetThresholds(30.0f, 10.0f);
        d.SetMode(1);
        reference.SetMode(1);
        const size_t blocks = 50;
        const std::vector<float> x = Clicky(blocks * 512, 4);
        std::vector<float> y(x.size()), r(x.size());
        const size_t change = 25;
        for (size_t b = 0; b < blocks; ++b) {
            if (b == change)
                d.SetMode(off);
            d.Block(x, y, b * 512);
            reference.Block(x, r, b * 512);
        }
        const size_t bridgeEnd = (change + 10) * 512;
        for (size_t t = 0; t < bridgeEnd; ++t)
            ASSERT_EQ(y[t], r[t]) << "mode " << off << " frame " << t;
        EXPECT_EQ(CountDelayMismatches(x, y, kBayLatency, bridgeEnd), 0u) << "mode " << off;
        // The reference did repair clicks there.
        EXPECT_GT(CountDelayMismatches(x, r, kBayLatency, bridgeEnd), 200u);
    }
}

// A repaired click keeps "ClickCrackleDetected" at 1 for the click
// processor's hold of 0.1 s: counted in blocks of 512 after the block of the
// repair. Measured: 9 blocks at 44.1 kHz, 10 at 48 kHz, 19 at 96 kHz.
TEST(ZClickAndCrackleBayTest, DetectionIsHeldForATenthOfASecond)
{
    const struct {
        float rate;
        int blocks;
    } rows[] = {{44100.0f, 9}, {48000.0f, 10}, {96000.0f, 19}};
    for (const auto& row : rows) {
        DirectClickBay d(row.rate);
        d.SetThresholds(30.0f, 10.0f);
        d.SetMode(1);
        const size_t blocks = 80;
        std::vector<float> x = MusicLike(blocks * 512, row.rate, 5, 0.2f);
        x[40 * 512 + 100] += 0.9f;
        std::vector<float> y(x.size());
        int held = 0;
        int firstHeld = -1;
        for (size_t b = 0; b < blocks; ++b) {
            if (d.Block(x, y, b * 512) == 1) {
                ++held;
                if (firstHeld < 0)
                    firstHeld = static_cast<int>(b);
            }
        }
        EXPECT_EQ(held, row.blocks) << row.rate;
        EXPECT_GT(firstHeld, 40) << row.rate;
        const double seconds = held * 512.0 / row.rate;
        EXPECT_GE(seconds, 0.1 - 512.0 / row.rate) << row.rate;
        EXPECT_LE(seconds, 0.1 + 512.0 / row.rate) << row.rate;
    }
}

// Clicks at bay level (crackle threshold kept at 30, click threshold 10 dB),
// through the network: Poisson clicks 2-10 per second, 5-40 samples wide,
// 20-60 times the median block peak. Click-free material at 15 dB for false
// repairs.
struct BayClickCase {
    uint32_t seed;
    double perSecond;
};

class ZClickAndCrackleBayQualityTest : public ::testing::TestWithParam<BayClickCase> {};

TEST_P(ZClickAndCrackleBayQualityTest, RepairsClicksAndLeavesCleanMusicAlone)
{
    const BayClickCase k = GetParam();
    const double rate = 44100.0;
    const size_t length = 10 * 44100 / 512 * 512;
    const size_t preRoll = 44100;
    const std::vector<float> clean = MusicLike(length, rate, k.seed, 0.5f);
    std::vector<float> x = clean;
    const std::vector<Click> clicks = AddClicks(x, rate, k.perSecond, k.seed + 100, preRoll, length - 6000, 3);
    ASSERT_GT(clicks.size(), 10u);

    auto run = [&](const std::vector<float>& input, float clickDB) {
        BayChain chain(ClickOnly(1, 44100.0f, 512));
        chain.SetMode("ClickCrackleMode", 1);
        chain.SetFloat("ClickThreshold", clickDB);
        return chain.Run(Channels(input, 1))[0];
    };
    const std::vector<float> y = run(x, 10.0f);
    size_t repaired = 0;
    double before = 0.0;
    double after = 0.0;
    std::vector<bool> counted(length, false);
    for (const Click& c : clicks) {
        float residual = 0.0f;
        for (size_t t = c.start; t < c.start + c.width; ++t)
            residual = std::max(residual, std::fabs(y[t + kBayLatency] - clean[t]));
        repaired += residual < 0.25f * c.amplitude;
        for (size_t t = c.start - 140; t < c.start + c.width + 140; ++t) {
            if (counted[t])
                continue;
            counted[t] = true;
            before += static_cast<double>(x[t] - clean[t]) * (x[t] - clean[t]);
            after += static_cast<double>(y[t + kBayLatency] - clean[t]) * (y[t + kBayLatency] - clean[t]);
        }
    }
    const double share = static_cast<double>(repaired) / static_cast<double>(clicks.size());
    const double dropDB = 10.0 * std::log10(before / after);

    const std::vector<float> z = run(clean, 15.0f);
    size_t falseRepairs = 0;
    bool inside = false;
    for (size_t t = preRoll + kBayLatency; t < length; ++t) {
        const bool differs = z[t] != clean[t - kBayLatency];
        falseRepairs += differs && !inside;
        inside = differs;
    }
    const double falsePerSecond = static_cast<double>(falseRepairs) / ((length - preRoll - kBayLatency) / rate);

    // Measured (seed, clicks/s: clicks, repaired, error drop over click
    // regions with both crossfades, false repairs/s at 15 dB):
    // 1, 2/s: 15, 1.000, 26.2 dB, 0.00; 2, 6/s: 60, 1.000, 25.6 dB, 0.00;
    // 3, 10/s: 96, 0.958, 17.2 dB, 0.00 (misses where clicks fill four of
    // the seven blocks of the median window).
    EXPECT_GE(share, 0.93) << k.seed;
    EXPECT_GE(dropDB, 14.0) << k.seed;
    EXPECT_LT(falsePerSecond, 0.5) << k.seed;
}

INSTANTIATE_TEST_SUITE_P(Seeds, ZClickAndCrackleBayQualityTest,
                         ::testing::Values(BayClickCase{1, 2.0}, BayClickCase{2, 6.0}, BayClickCase{3, 10.0}));

} // namespace osmy::test
