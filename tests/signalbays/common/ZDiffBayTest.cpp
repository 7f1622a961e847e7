#include "BayChainTestSupport.h"

#include "zdsp/common/RepairTestSignals.h"

#include "ZBuffer.h"
#include "ZDiffBay.h"
#include "ZElement.h"
#include "ZHandler.h"
#include "ZPort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace osmy::test {
namespace {

constexpr size_t kChain = 4651 + 512;

boost::shared_ptr<ZXMLElement> DiffXml(int channels, int computeFFT = -2)
{
    boost::shared_ptr<ZXMLElement> e(new ZXMLElement("bay"));
    e->SetAttribute("name", "DifferenceBay");
    e->SetAttribute("class", "ZDiffBayClass");
    e->SetIntAttribute("numchannels", channels);
    if (computeFFT != -2)
        e->SetIntAttribute("computeFFT", computeFFT);
    return e;
}

// The bay alone, processed input taken straight from the input (chain latency 0).
struct DirectDiffBay {
    DirectDiffBay(int channels, uint32_t host, int computeFFT = -2) : bay(DiffXml(channels, computeFFT), nullptr)
    {
        bay.SetMaxBuffer(static_cast<int>(host));
        EXPECT_TRUE(bay.Prepare());
    }
    boost::shared_ptr<ZElement> Find(const char* name)
    {
        boost::shared_ptr<ZElement> e;
        EXPECT_TRUE(bay.GetElement()->FindChildElement(name, e));
        return e;
    }
    // Puts n frames of each signal into the imports and runs the bay.
    void Block(const Signal& in, const Signal& processed, size_t at, uint32_t n)
    {
        const int c = static_cast<int>(bay.GetChannelCount());
        for (int ch = 0; ch < c; ++ch) {
            std::copy(in[ch].begin() + at, in[ch].begin() + at + n, bay.GetAudioImport(ch)->GetBuffer()->GetData());
            std::copy(processed[ch].begin() + at, processed[ch].begin() + at + n,
                      bay.GetAudioImport(c + ch)->GetBuffer()->GetData());
        }
        bay.ProcessBlock(static_cast<int64_t>(at), n, bay.CountExports());
    }
    ZDiffBay bay;
};

} // namespace

TEST(ZDiffBayTest, PortsElementsAndHeader)
{
    ZDiffBay bay(DiffXml(2), nullptr);
    ASSERT_EQ(bay.CountImports(), 4);
    ASSERT_EQ(bay.CountExports(), 2);
    EXPECT_STREQ(bay.GetImport(1)->GetName(), "input");
    EXPECT_STREQ(bay.GetImport(2)->GetName(), "processedinput");
    EXPECT_STREQ(bay.GetExport(1)->GetName(), "output");
    EXPECT_TRUE(bay.ComputesSpectra());
    // Stored documents carry it as a plain signal bay.
    auto header = bay.ExtractHeader();
    EXPECT_STREQ(header->GetAttribute("class"), "ZSignalBayClass");
    EXPECT_EQ(header->GetIntAttribute("numchannels"), -1);
    EXPECT_TRUE(bay.IsKindOf("ZDiffBayClass"));

    auto group = bay.GetElement();
    ASSERT_EQ(group->CountChildElements(), 3);
    boost::shared_ptr<ZElement> mode, input, processed;
    group->GetChildElement(mode, 0);
    group->GetChildElement(input, 1);
    group->GetChildElement(processed, 2);
    EXPECT_STREQ(mode->GetName(), "NoiseOnlyMode");
    EXPECT_EQ(mode->GetDiscreteString(0)->ToStdString(), "Off");
    EXPECT_TRUE(mode->IsArchivable());
    EXPECT_TRUE(mode->IsExposed());
    EXPECT_EQ(mode->GetLabel(kLabelMedium).ToStdString(), "NosOnlMod");
    EXPECT_STREQ(input->GetName(), "InputSpectrum");
    EXPECT_STREQ(processed->GetName(), "ProcessedSpectrum");
    EXPECT_EQ(processed->GetZBuffer()->GetLength(), 513u);
    EXPECT_EQ(processed->ZBufferMax(), 1.0f);
    EXPECT_FALSE(processed->IsArchivable());

    auto copy = boost::dynamic_pointer_cast<ZDiffBay>(bay.Clone());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->CountImports(), 4);
    EXPECT_EQ(copy->GetElement()->CountChildElements(), 3);

    ZDiffBay mono(DiffXml(1, 0), nullptr);
    EXPECT_EQ(mono.CountImports(), 2);
    EXPECT_STREQ(mono.GetImport(1)->GetName(), "processedinput");
    EXPECT_FALSE(mono.ComputesSpectra());
}

// The full chain in every mode: with everything bypassed, noise only is
// silence once the delay is filled (below -120 dBFS; in fact exactly 0); the
// delay is the summed upstream latency found by walking the routes.
class ZDiffBayNetworkTest : public ::testing::TestWithParam<std::tuple<int, float, uint32_t>> {};

TEST_P(ZDiffBayNetworkTest, NoiseOnlyWithEveryStageBypassedIsSilent)
{
    const auto [channels, rate, host] = GetParam();
    ChainSpec shape;
    shape.channels = channels;
    shape.rate = rate;
    shape.hostBlock = host;
    BayChain chain(shape);
    EXPECT_EQ(chain.Bay<ZDiffBay>("DifferenceBay")->GetChainLatency(), static_cast<int>(kChain));
    EXPECT_EQ(chain.Bay<ZDiffBay>("DifferenceBay")->GetLatency(), 0);
    EXPECT_EQ(chain.Network().GetLatency(), static_cast<int>(kChain));
    chain.SetMode("NoiseOnlyMode", 1);
    const size_t total = (kChain + static_cast<size_t>(rate / 2)) / host * host;
    const std::vector<float> left = MusicLike(total, rate, 11, 0.9f);
    const std::vector<float> right = MusicLike(total, rate, 12, 0.9f);
    const Signal out = chain.Run(Channels(left, channels, &right));
    for (int c = 0; c < channels; ++c) {
        float peak = 0.0f;
        for (size_t t = kChain; t < out[c].size(); ++t)
            peak = std::max(peak, std::fabs(out[c][t]));
        EXPECT_LT(peak, 1e-6f) << c; // -120 dBFS
        EXPECT_EQ(peak, 0.0f) << c;
    }
    EXPECT_EQ(chain.Guard().GetAllocations(), 0u);
    EXPECT_EQ(chain.Guard().GetFrees(), 0u);
}

// Bypassed, the processed input is the input delayed by the chain: the input
// spectrum (taken of the aligned input) equals the processed one exactly.
TEST_P(ZDiffBayNetworkTest, InputSpectrumIsOfTheAlignedInput)
{
    const auto [channels, rate, host] = GetParam();
    ChainSpec shape;
    shape.channels = channels;
    shape.rate = rate;
    shape.hostBlock = host;
    BayChain chain(shape);
    ZDiffBay* diff = chain.Bay<ZDiffBay>("DifferenceBay");
    ZHandler view("view", nullptr);
    boost::shared_ptr<ZElement> spectra[2];
    const char* names[2] = {"InputSpectrum", "ProcessedSpectrum"};
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(diff->GetElement()->FindChildElement(names[i], spectra[i]));
        spectra[i]->AddHandler(&view);
    }
    const size_t total = (kChain + static_cast<size_t>(rate / 2)) / host * host;
    const std::vector<float> left = MusicLike(total, rate, 13, 0.9f);
    const std::vector<float> right = MusicLike(total, rate, 14, 0.9f);
    chain.Run(Channels(left, channels, &right));
    const ZBuffer* input = spectra[0]->GetZBuffer();
    const ZBuffer* processed = spectra[1]->GetZBuffer();
    float peak = 0.0f;
    for (unsigned k = 0; k < input->GetLength(); ++k) {
        ASSERT_EQ(input->GetData()[k], processed->GetData()[k]) << k;
        peak = std::max(peak, input->GetData()[k]);
    }
    EXPECT_GT(peak, 1e-4f);
    for (auto& spectrum : spectra)
        spectrum->RemoveHandler(&view);
}

INSTANTIATE_TEST_SUITE_P(ChannelsRatesBlocks, ZDiffBayNetworkTest,
                         ::testing::Values(std::make_tuple(2, 44100.0f, 512u), std::make_tuple(1, 44100.0f, 300u),
                                           std::make_tuple(2, 48000.0f, 64u), std::make_tuple(1, 96000.0f, 2048u)));

// Click repair and gate on: what the processing removed plus what it left is
// the aligned input. Two identical runs, one per mode (the processing is
// deterministic); removed = aligned - processed is exact up to one rounding.
TEST(ZDiffBayTest, ProcessedPlusRemovedIsTheAlignedInput)
{
    const size_t total = 3 * 44100 / 512 * 512;
    std::vector<float> x = MusicLike(total, 44100.0, 21, 0.4f);
    for (size_t t = 20000; t + 3 < total; t += 7001)
        x[t] += 1.2f;
    Signal outputs[2];
    for (int mode : {0, 1}) {
        ChainSpec shape;
        shape.channels = 2;
        BayChain chain(shape);
        chain.SetMode("ClickCrackleMode", 1);
        chain.SetFloat("ClickThreshold", 10.0f);
        chain.SetMode("NoiseGateMode", 1);
        chain.SetFloat("NoiseGateThreshold", -30.0f);
        chain.PostChanges();
        chain.SetMode("NoiseOnlyMode", mode);
        outputs[mode] = chain.Run(Channels(x, 2));
    }
    double removedEnergy = 0.0;
    for (int c = 0; c < 2; ++c) {
        for (size_t t = kChain; t < total; ++t) {
            const float aligned = x[t - kChain];
            const float sum = outputs[0][c][t] + outputs[1][c][t];
            const float scale = std::max({std::fabs(aligned), std::fabs(outputs[0][c][t]), std::fabs(outputs[1][c][t])});
            ASSERT_NEAR(sum, aligned, 1.2e-7f * scale + 1e-30f) << c << " " << t;
            removedEnergy += static_cast<double>(outputs[1][c][t]) * outputs[1][c][t];
        }
    }
    EXPECT_GT(removedEnergy, 1.0); // the clicks at least
}

// Any mode value other than 1 outputs the processed signal; with the chain
// latency 0 (processed input straight from the input) the aligned input is
// the input itself.
TEST(ZDiffBayTest, ZeroChainLatencyAndUnknownModes)
{
    DirectDiffBay d(1, 256, 0);
    EXPECT_EQ(d.bay.GetChainLatency(), 0);
    const std::vector<float> x = Sine(1024, 44100.0, 440.0, 0.5f);
    std::vector<float> p(x.size());
    for (size_t i = 0; i < x.size(); ++i)
        p[i] = 0.25f * x[i];
    // Back and forth: the processed frames are handed on by reference, the
    // removed ones are written to the bay's own buffer, never into an import.
    for (int mode : {-1, 0, 1, 0, 1}) {
        d.Find("NoiseOnlyMode")->SetDiscrete(mode, true);
        d.Block(Signal{x}, Signal{p}, 256, 256);
        const float* out = d.bay.GetAudioExport(0)->GetBuffer()->GetData();
        EXPECT_EQ(d.bay.GetAudioExport(0)->GetValidCount(), 256u);
        for (size_t k = 0; k < 256; ++k)
            ASSERT_EQ(out[k], mode == 1 ? x[256 + k] - p[256 + k] : p[256 + k]) << mode << " " << k;
        const float* processed = d.bay.GetAudioImport(1)->GetBuffer()->GetData();
        ASSERT_TRUE(std::equal(processed, processed + 256, p.begin() + 256)) << mode;
    }
}

// Spectra: fixed 513-value buffers written in place, changed only on calls in
// which a 1024-frame frame completes; a full-scale sine on every channel
// shows as a power of about 1 in its bin.
TEST(ZDiffBayTest, SpectraAreWrittenInPlaceOncePerCompletedFrame)
{
    const double rate = 44100.0;
    const double bin = 100.0;
    const std::vector<float> x = Sine(8192, rate, bin * rate / 1024.0, 1.0f);
    const std::vector<float> half = Sine(8192, rate, bin * rate / 1024.0, 0.5f);
    ZHandler view("view", nullptr);
    DirectDiffBay d(2, 256);
    auto input = d.Find("InputSpectrum");
    auto processed = d.Find("ProcessedSpectrum");
    input->AddHandler(&view);
    processed->AddHandler(&view);
    const float* inputData = input->GetZBuffer()->GetData();
    const float* processedData = processed->GetZBuffer()->GetData();
    input->ClearChanged();
    for (size_t call = 0; call < 32; ++call) {
        d.Block(Signal{x, x}, Signal{half, half}, call * 256, 256);
        EXPECT_EQ(input->IsChanged(), call % 4 == 3) << call;
        input->ClearChanged();
    }
    EXPECT_EQ(input->GetZBuffer()->GetData(), inputData);
    EXPECT_EQ(processed->GetZBuffer()->GetData(), processedData);
    EXPECT_EQ(input->GetZBuffer()->GetLength(), 513u);
    EXPECT_NEAR(inputData[100], 1.0f, 0.02f);
    EXPECT_NEAR(processedData[100], 0.25f, 0.005f);
    EXPECT_LT(inputData[140], 1e-6f);

    // Larger host blocks: at most one frame per signal and call.
    DirectDiffBay big(1, 4096);
    auto bigInput = big.Find("InputSpectrum");
    bigInput->AddHandler(&view);
    big.Block(Signal{x}, Signal{x}, 0, 4096);
    EXPECT_NEAR(bigInput->GetZBuffer()->GetData()[100], 1.0f, 0.02f);

    // No spectra when the description says so.
    DirectDiffBay none(2, 256, 0);
    auto noneInput = none.Find("InputSpectrum");
    noneInput->AddHandler(&view);
    noneInput->ClearChanged();
    for (size_t call = 0; call < 8; ++call)
        none.Block(Signal{x, x}, Signal{x, x}, call * 256, 256);
    EXPECT_FALSE(noneInput->IsChanged());
    EXPECT_EQ(noneInput->GetZBuffer()->GetData()[100], 0.0f);
}

// Spectra are computed only while someone reads them: without a handler
// nothing is published; a reader that attaches mid-stream sees from its first
// frame on exactly what a reader attached from the start sees.
TEST(ZDiffBayTest, SpectraFollowTheirReaders)
{
    const std::vector<float> x = Sine(16384, 48000.0, 1234.5, 0.7f);
    const std::vector<float> y = Sine(16384, 48000.0, 432.1, 0.3f);
    ZHandler view("view", nullptr);
    DirectDiffBay always(2, 192), late(2, 192);
    always.Find("InputSpectrum")->AddHandler(&view);
    always.Find("ProcessedSpectrum")->AddHandler(&view);
    auto lateInput = late.Find("InputSpectrum");
    auto lateProcessed = late.Find("ProcessedSpectrum");
    lateInput->ClearChanged();
    for (size_t call = 0; call < 80; ++call) {
        if (call == 37) {
            // Only one of the two spectra gets a reader at first.
            lateProcessed->AddHandler(&view);
            EXPECT_FALSE(lateInput->IsChanged());
            EXPECT_EQ(lateInput->GetZBuffer()->GetData()[40], 0.0f);
        }
        if (call == 51)
            lateInput->AddHandler(&view);
        always.Block(Signal{x, y}, Signal{y, x}, call * 192, 192);
        late.Block(Signal{x, y}, Signal{y, x}, call * 192, 192);
    }
    for (const char* name : {"InputSpectrum", "ProcessedSpectrum"}) {
        const ZBuffer* a = always.Find(name)->GetZBuffer();
        const ZBuffer* b = late.Find(name)->GetZBuffer();
        for (unsigned k = 0; k < a->GetLength(); ++k)
            ASSERT_EQ(a->GetData()[k], b->GetData()[k]) << name << " " << k;
        EXPECT_GT(a->GetData()[26], 0.01f) << name;
    }
    // The reader leaves: the spectrum stays as it was.
    lateInput->RemoveHandler(&view);
    const float kept = lateInput->GetZBuffer()->GetData()[26];
    for (size_t call = 80; call < 85; ++call)
        late.Block(Signal{x, y}, Signal{x, x}, call * 192, 192);
    EXPECT_EQ(lateInput->GetZBuffer()->GetData()[26], kept);
}

} // namespace osmy::test
