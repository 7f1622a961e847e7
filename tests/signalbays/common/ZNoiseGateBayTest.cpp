#include "BayChainTestSupport.h"

#include "ZBuffer.h"
#include "ZDiffBay.h"
#include "ZEnvelopeDetector.h"
#include "ZNoiseGateBay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <tuple>

namespace osmy::test {
namespace {

constexpr size_t kGateLatency = 512;

boost::shared_ptr<ZXMLElement> GateXml(int channels)
{
    boost::shared_ptr<ZXMLElement> e(new ZXMLElement("bay"));
    e->SetAttribute("name", "NoiseGateBay");
    e->SetAttribute("class", "ZNoiseGateBayClass");
    e->SetIntAttribute("numchannels", channels);
    return e;
}

ChainSpec GateOnly(int channels, float rate, uint32_t host)
{
    ChainSpec shape;
    shape.channels = channels;
    shape.rate = rate;
    shape.hostBlock = host;
    shape.click = false;
    return shape;
}

double RmsDB(const std::vector<float>& x, size_t from, size_t to)
{
    double e = 0.0;
    for (size_t i = from; i < to; ++i)
        e += static_cast<double>(x[i]) * x[i];
    return 10.0 * std::log10(e / static_cast<double>(to - from) + 1e-30);
}

} // namespace

TEST(ZNoiseGateBayTest, ElementsHeaderAndClone)
{
    ZNoiseGateBay bay(GateXml(2), nullptr);
    struct Row {
        const char* name;
        float minimum, maximum, value;
        const char* full;
        const char* medium;
        const char* shortLabel;
    };
    const Row rows[] = {
        {"NoiseGateThreshold", -60, 0, -20, "Noise Gate Threshold", "NosGatThrsh", "NsGT"},
        {"NoiseGateReduction", 1, 5, 2, "Noise Gate Ratio", "NosGatRat", "NsGR"},
        {"NoiseGateAttack", 10, 500, 30, "Noise Gate Attack", "NosGatAtck", "NsGA"},
        {"NoiseGateRelease", 50, 1000, 100, "Noise Gate Release", "NosGatRls", "NsGR"},
    };
    auto group = bay.GetElement();
    ASSERT_EQ(group->CountChildElements(), 7);
    for (int i = 0; i < 4; ++i) {
        boost::shared_ptr<ZElement> e;
        group->GetChildElement(e, i);
        SCOPED_TRACE(rows[i].name);
        EXPECT_STREQ(e->GetName(), rows[i].name);
        EXPECT_EQ(e->GetType(), ZFLOAT);
        EXPECT_EQ(e->Min(), rows[i].minimum);
        EXPECT_EQ(e->Max(), rows[i].maximum);
        EXPECT_EQ(e->GetZFloat(), rows[i].value);
        EXPECT_EQ(e->GetZFloatDefault(), rows[i].value);
        EXPECT_TRUE(e->IsArchivable());
        EXPECT_TRUE(e->IsExposed());
        EXPECT_EQ(e->CountHandlers(), 1);
        EXPECT_EQ(e->GetLabel(kLabelFull).ToStdString(), rows[i].full);
        EXPECT_EQ(e->GetLabel(kLabelMedium).ToStdString(), rows[i].medium);
        EXPECT_EQ(e->GetLabel(kLabelShort).ToStdString(), rows[i].shortLabel);
    }
    boost::shared_ptr<ZElement> mode, monitor0, monitor1;
    group->GetChildElement(mode, 4);
    group->GetChildElement(monitor0, 5);
    group->GetChildElement(monitor1, 6);
    EXPECT_STREQ(mode->GetName(), "NoiseGateMode");
    EXPECT_EQ(mode->GetDiscreteString(1)->ToStdString(), "On");
    EXPECT_EQ(mode->GetLabel(kLabelShort).ToStdString(), "NsGM");
    EXPECT_EQ(mode->CountHandlers(), 0);
    EXPECT_STREQ(monitor0->GetName(), "NoiseGateMonitor0");
    EXPECT_STREQ(monitor1->GetName(), "NoiseGateMonitor1");
    EXPECT_FALSE(monitor1->IsArchivable());
    EXPECT_FALSE(monitor1->IsExposed());
    EXPECT_EQ(monitor1->Min(), -1.0f);

    auto header = bay.ExtractHeader();
    EXPECT_STREQ(header->GetAttribute("class"), "ZNoiseGateBayClass");
    EXPECT_EQ(header->GetIntAttribute("numchannels"), 2);
    auto copy = boost::dynamic_pointer_cast<ZNoiseGateBay>(bay.Clone());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->CountImports(), 2);
    EXPECT_EQ(copy->GetElement()->CountChildElements(), 7);
    // Both monitors exist whatever the channel count.
    ZNoiseGateBay mono(GateXml(1), nullptr);
    EXPECT_EQ(mono.GetElement()->CountChildElements(), 7);
}

// The gain law: 1 at or above the threshold power T, else (e/T)^(ratio-1);
// zero or subnormal envelopes count as silence.
TEST(ZNoiseGateBayTest, GainLawTable)
{
    const float T = 1e-4f; // -40 dB
    const struct {
        float envelope, ratio, gain;
    } rows[] = {
        {1e-4f, 2, 1},      {0.5f, 5, 1},         {1e-5f, 2, 0.1f},     {1e-6f, 2, 0.01f},     {1e-5f, 3, 0.01f},
        {1e-5f, 1, 1},      {0.0f, 2, 0},         {1e-40f, 2, 0},       {0.0f, 1, 1},          {5e-5f, 1.5f, 0.70710678f},
    };
    for (const auto& row : rows)
        EXPECT_NEAR(ZNoiseGateBay::GateGain(row.envelope, T, row.ratio), row.gain, 1e-6f)
            << row.envelope << " " << row.ratio;
}

// Prepare runs on every change of the host's block size: the working values
// come from the elements, held to their ranges (a ratio below 1 never reaches
// the gain law); a non-finite value becomes the default. Notices do the same.
TEST(ZNoiseGateBayTest, WorkingValuesComeFromTheElementsClamped)
{
    BayChain chain(GateOnly(2, 48000.0f, 256));
    auto* gate = chain.Bay<ZNoiseGateBay>("NoiseGateBay");
    chain.SetFloat("NoiseGateThreshold", -50.0f);
    chain.SetFloat("NoiseGateReduction", 3.0f);
    chain.SetFloat("NoiseGateAttack", 100.0f);
    chain.SetFloat("NoiseGateRelease", 500.0f);
    ASSERT_TRUE(gate->Prepare());
    EXPECT_EQ(gate->GetThreshold(), -50.0f);
    EXPECT_EQ(gate->GetRatio(), 3.0f);
    EXPECT_EQ(gate->GetAttack(), 100.0f);
    EXPECT_EQ(gate->GetRelease(), 500.0f);
    for (unsigned ch = 0; ch < 2; ++ch) {
        EXPECT_FLOAT_EQ(gate->GetDetector(ch)->GetAttackFactor(), ZEnvelopeDetector::TimeToFactor(100.0f, 48000.0f));
        EXPECT_FLOAT_EQ(gate->GetDetector(ch)->GetReleaseFactor(), ZEnvelopeDetector::TimeToFactor(500.0f, 48000.0f));
    }

    chain.SetFloat("NoiseGateThreshold", std::numeric_limits<float>::quiet_NaN());
    chain.SetFloat("NoiseGateReduction", 0.5f);
    chain.SetFloat("NoiseGateAttack", 5.0f);
    chain.SetFloat("NoiseGateRelease", std::numeric_limits<float>::infinity());
    ASSERT_TRUE(gate->Prepare());
    EXPECT_EQ(gate->GetThreshold(), -20.0f);
    EXPECT_EQ(gate->GetRatio(), 1.0f);
    EXPECT_EQ(gate->GetAttack(), 10.0f);
    EXPECT_EQ(gate->GetRelease(), 100.0f);
    EXPECT_EQ(chain.Element("NoiseGateReduction")->GetZFloat(), 1.0f);

    // Through the looper's queue, as host and editor changes arrive.
    chain.SetFloat("NoiseGateReduction", -3.0f);
    chain.SetFloat("NoiseGateAttack", 250.0f);
    chain.SetFloat("NoiseGateThreshold", 7.0f);
    chain.PostChanges();
    chain.Run(Signal(2, std::vector<float>(256, 0.0f)));
    EXPECT_EQ(gate->GetRatio(), 1.0f);
    EXPECT_EQ(gate->GetAttack(), 250.0f);
    EXPECT_EQ(gate->GetThreshold(), 0.0f);
    EXPECT_FLOAT_EQ(gate->GetDetector(1)->GetAttackFactor(), ZEnvelopeDetector::TimeToFactor(250.0f, 48000.0f));
    // "Reset Settings" leaves the gate alone.
    chain.Network().HandleZMessage(boost::shared_ptr<ZMessage>(new ZMessage(ZSETDEFAULTS)));
    EXPECT_EQ(chain.Element("NoiseGateAttack")->GetZFloat(), 250.0f);
}

// Latency 512 in every mode, mono and stereo, every rate and host block; no
// allocation on the audio thread. Bypass and any mode value but 1 pass the
// input; on, a full-scale sine passes unchanged (threshold -40 dB, ratio 2)
// once the envelope has risen.
class ZNoiseGateBayNetworkTest : public ::testing::TestWithParam<std::tuple<int, float, uint32_t>> {};

TEST_P(ZNoiseGateBayNetworkTest, LatencyIs512AndLoudSignalsPassUnchanged)
{
    const auto [channels, rate, host] = GetParam();
    const size_t total = static_cast<size_t>(rate * 0.5f) / host * host;
    const std::vector<float> left = Sine(total, rate, 997.0, 1.0f);
    const std::vector<float> right = Sine(total, rate, 440.0, -1.0f);
    const Signal in = Channels(left, channels, &right);
    for (int mode : {0, -1, 1}) {
        BayChain chain(GateOnly(channels, rate, host));
        EXPECT_EQ(chain.Bay<ZNoiseGateBay>("NoiseGateBay")->GetLatency(), static_cast<int>(kGateLatency));
        EXPECT_EQ(chain.Bay<ZDiffBay>("DifferenceBay")->GetChainLatency(), static_cast<int>(kGateLatency));
        chain.SetMode("NoiseGateMode", mode);
        chain.SetFloat("NoiseGateThreshold", -40.0f);
        chain.SetFloat("NoiseGateReduction", 2.0f);
        chain.PostChanges();
        const Signal out = chain.Run(in);
        const size_t from = mode == 1 ? static_cast<size_t>(rate * 0.05f) : 0;
        for (int c = 0; c < channels; ++c)
            EXPECT_EQ(CountDelayMismatches(in[c], out[c], kGateLatency, from), 0u) << "mode " << mode << " ch " << c;
        EXPECT_EQ(chain.Guard().GetAllocations(), 0u);
        EXPECT_EQ(chain.Guard().GetFrees(), 0u);
        EXPECT_NEAR(chain.Element("NoiseGateMonitor0")->GetZFloat(), 1.0f, 1e-4f);
    }
}

INSTANTIATE_TEST_SUITE_P(ChannelsRatesBlocks, ZNoiseGateBayNetworkTest,
                         ::testing::Values(std::make_tuple(1, 44100.0f, 512u), std::make_tuple(2, 44100.0f, 100u),
                                           std::make_tuple(2, 48000.0f, 2048u), std::make_tuple(1, 48000.0f, 64u),
                                           std::make_tuple(2, 96000.0f, 512u), std::make_tuple(1, 96000.0f, 4096u)));

// Threshold -40 dB, ratio 2: in a pause holding a steady level L dB (power)
// below the threshold the envelope settles at L and the gain at 10^(-L/10),
// an amplitude loss of 2L dB: 10 dB under gives -20 dB, 20 dB under -40 dB.
// The pauses hold square waves (constant power, so the envelope settles
// exactly) of 500-4000 Hz chosen by the seed; measured over the last 0.5 s of
// each 1.5 s pause, after the release from the loud part.
TEST(ZNoiseGateBayTest, PausesAreAttenuatedAsTheGainLawSays)
{
    for (uint32_t seed : {1u, 2u, 3u}) {
        BayChain chain(GateOnly(1, 44100.0f, 512));
        chain.SetMode("NoiseGateMode", 1);
        chain.SetFloat("NoiseGateThreshold", -40.0f);
        chain.SetFloat("NoiseGateReduction", 2.0f);
        chain.PostChanges();
        const size_t part = 66150;
        std::mt19937 rng(seed);
        std::uniform_int_distribution<int> halfPeriod(5, 44);
        const size_t half = static_cast<size_t>(halfPeriod(rng));
        // Loud tone, pause at -50 dB power (10 dB under), loud, pause at -60 dB.
        const float loud = 0.1f;
        const float amplitudes[] = {loud, std::sqrt(1e-5f), loud, std::sqrt(1e-6f)};
        std::vector<float> x;
        for (float a : amplitudes)
            for (size_t i = 0; i < part; ++i)
                x.push_back(a == loud ? a * std::sin(0.05f * static_cast<float>(i)) : (i / half) % 2 ? -a : a);
        x.resize(x.size() / 512 * 512 + 1024, 0.0f);
        const std::vector<float> y = chain.Run(Channels(x, 1))[0];
        for (int pause : {1, 3}) {
            const size_t from = (pause + 1) * part - 22050;
            const size_t to = (pause + 1) * part;
            const double change = RmsDB(y, from + kGateLatency, to + kGateLatency) - RmsDB(x, from, to);
            const double expected = pause == 1 ? -20.0 : -40.0;
            // Measured (seeds 1-3): -19.998 dB and -39.991 dB on every seed.
            EXPECT_NEAR(change, expected, 0.1) << "seed " << seed << " pause " << pause;
        }
        // The loud parts pass untouched once the envelope is up.
        for (size_t t = 2 * part + 2000; t < 3 * part; ++t)
            ASSERT_EQ(y[t + kGateLatency], x[t]) << t;
    }
}

TEST(ZNoiseGateBayTest, MonitorsSilenceAndRatioOne)
{
    BayChain chain(GateOnly(2, 44100.0f, 512));
    chain.SetMode("NoiseGateMode", 1);
    chain.SetFloat("NoiseGateThreshold", 0.0f);
    chain.SetFloat("NoiseGateReduction", 1.0f);
    chain.PostChanges();
    const std::vector<float> left = Sine(4096, 44100.0, 1000.0, 0.5f);
    const std::vector<float> right = Sine(4096, 44100.0, 300.0, 0.01f);
    const Signal in = Channels(left, 2, &right);
    const Signal out = chain.Run(in);
    EXPECT_NEAR(chain.Element("NoiseGateMonitor0")->GetZFloat(), 0.5f, 1e-4f);
    EXPECT_NEAR(chain.Element("NoiseGateMonitor1")->GetZFloat(), 0.01f, 1e-5f);
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ(CountDelayMismatches(in[c], out[c], kGateLatency, 0), 0u) << c;

    chain.SetFloat("NoiseGateThreshold", -60.0f);
    chain.SetFloat("NoiseGateReduction", 2.0f);
    chain.PostChanges();
    const Signal silent = chain.Run(Signal(2, std::vector<float>(4096, 0.0f)));
    for (int c = 0; c < 2; ++c)
        for (size_t t = kGateLatency; t < 4096; ++t)
            ASSERT_EQ(silent[c][t], 0.0f);
    EXPECT_EQ(chain.Element("NoiseGateMonitor0")->GetZFloat(), 0.0f);
}

} // namespace osmy::test
