/*
 * Tests the Morvane document built from its signed processing description: its classes, its
 * identifier, the eight bays of its output network in order, its network latency and its preset
 * versions. Further tests run noise through a test host and compare the output with the input
 * delayed by the chain latency. Others check the fixed host parameter list with its labels, ranges
 * and defaults, the product message codes, the two embedded processing descriptions, and what
 * ZSETDEFAULTS resets. The fixture gives each test a module, a settings folder and an alert
 * capture.
 */
#include "MorvaneTestSupport.h"

#include "support/ZTestHost.h"

#include "MorvaneEditorLink.h"
#include "ZBay.h"
#include "ZBuffer.h"
#include "ZInputBay.h"
#include "ZOutputBay.h"
#include "ZResources.h"
#include "ZSignalLooper.h"

#include <cmath>
#include <random>
#include <string>
#include <vector>

using namespace osmy;
using namespace osmy::test;

namespace {

class MorvaneDocumentTest : public ::testing::Test
{
protected:
    MorvaneModule mModule;
    SettingsFolder mSettings;
    ZAlertCapture mAlerts;
};

// Collects the names of the network's direct children in index order, for comparison with the
// expected bay list.
std::vector<std::string> BayNames(ZBay& network)
{
    std::vector<std::string> names;
    for (int i = 0; i < network.CountChildren(); ++i)
        names.push_back(network.GetChild(i)->GetName());
    return names;
}

} // namespace

TEST_F(MorvaneDocumentTest, TheSignedDescriptionBuildsTheDocumentAndItsNetwork)
{
    MorvaneInstance product;
    ASSERT_FALSE(product.app.HasStartFailed());
    ASSERT_TRUE(product.document);
    EXPECT_TRUE(product.document->IsKindOf("MorvaneDocumentClass"));
    EXPECT_TRUE(product.document->IsKindOf("ZPluginAudioDocumentClass"));
    EXPECT_EQ(ZApp::GetAppIdentifier().ToUTF8String(), GetApplicationIdentifier());
    ASSERT_TRUE(product.document->GetOutputNetwork());
    EXPECT_EQ(BayNames(*product.document->GetOutputNetwork()),
              (std::vector<std::string>{"ThruBay", "HumReducerBay", "ClickAndCrackleBay", "BroadBandReducerBay",
                                        "NoiseGateBay", "DifferenceBay", "CrackleThresholdBay", "ClickThresholdBay"}));
    // 7211 frames is the chain latency that the audio test below also delays by.
    EXPECT_EQ(product.document->GetNetworkLatency(), 7211);
    EXPECT_EQ(product.document->GetPresetVersion(), ZVersion(2, 0));
    EXPECT_EQ(product.document->GetMinPresetVersion(), ZVersion(1, 0));
}

TEST_F(MorvaneDocumentTest, AudioRunsThroughTheWholeChainWithItsLatency)
{
    MorvaneInstance product;
    boost::shared_ptr<ZSignalLooper> looper = product.app.GetSignalLooper();
    ASSERT_TRUE(looper);
    boost::shared_ptr<ZBay> network = product.document->GetOutputNetwork();
    {
        // What the DAE adapter does when it starts the processing application.
        ZSignalLooper::Reconfiguration reconfiguring(*looper);
        for (int c = 0; c < 2; ++c)
            network->AddRoute(c, looper->GetInputBay(), c);
    }
    constexpr int kLatency = 7211;
    // 26 blocks of 512 make 13312 frames, so 6101 output frames after the 7211-frame delay carry
    // input.
    constexpr std::size_t kFrames = 26 * 512; // whole host blocks, past the latency
    // A fixed seed gives the same noise on every run.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    std::vector<std::vector<float>> in(2, std::vector<float>(kFrames));
    for (auto& channel : in)
        for (float& sample : channel)
            sample = noise(random);
    ZTestHost host(*looper, 2);
    const std::vector<std::vector<float>> out = host.Run(in, 512);
    ASSERT_EQ(out.size(), 2u);
    // Every module stands in bypass at first: the input comes out whole, one chain latency late.
    for (int c = 0; c < 2; ++c) {
        double worst = 0.0;
        for (std::size_t t = 0; t < kFrames; ++t) {
            // Before the latency the output must be silent; at t = 7211 it must equal input frame
            // 0, within 1e-5.
            const float expected = t >= kLatency ? in[c][t - kLatency] : 0.0f;
            worst = std::max(worst, static_cast<double>(std::fabs(out[c][t] - expected)));
        }
        EXPECT_LT(worst, 1e-5) << "channel " << c;
    }
}

TEST_F(MorvaneDocumentTest, TheHostSeesFiftyTwoParametersInTheirFixedOrder)
{
    MorvaneInstance product;
    product.app.CollectExposedElements(product.document);
    // The host list must have exactly kMorvaneParameterCount entries, each named as in the name
    // table and in the same order.
    ASSERT_EQ(product.app.GetParameterCount(), static_cast<int>(kMorvaneParameterCount));
    const char* const* names = GetMorvaneParameterNames();
    for (int i = 0; i < product.app.GetParameterCount(); ++i)
        EXPECT_STREQ(product.app.GetParameter(i)->GetName(), names[i]) << "parameter " << i;
    // Index 0 is HumFrequency and 27 is ClickThreshold. Indices 28 to 51 hold 24 band sliders:
    // twelve reductions, 28 to 39, then twelve thresholds, 40 to 51.
    EXPECT_STREQ(names[0], "HumFrequency");
    EXPECT_STREQ(names[27], "ClickThreshold");
    EXPECT_STREQ(names[28], "ReductionSliderValues1");
    EXPECT_STREQ(names[51], "ThresholdSliderValues12");

    struct Band
    {
        int index;
        const char* full;
        const char* medium;
        const char* shortLabel;
        float minimum, maximum, value;
    } bands[] = {{28, "BroadBand Reduction 1", "BrodbndReduc1", "Rd1", 0.0f, 40.0f, 15.0f},
                 {39, "BroadBand Reduction 12", "BrodbndReduc12", "Rd12", 0.0f, 40.0f, 15.0f},
                 {51, "BroadBand Threshold 12", "BrodbndThres12", "Th12", -96.0f, 0.0f, -96.0f}};
    // Each sampled band checks its three labels, its range, a current value equal to its default,
    // and that it is archivable. Reductions run 0 to 40 with 15 as default; thresholds run -96 to
    // 0 with -96 as default.
    for (const Band& band : bands) {
        boost::shared_ptr<ZElement> element = product.app.GetParameter(band.index);
        EXPECT_EQ(element->GetLabel(kLabelFull).ToUTF8String(), band.full);
        EXPECT_EQ(element->GetLabel(kLabelMedium).ToUTF8String(), band.medium);
        EXPECT_EQ(element->GetLabel(kLabelShort).ToUTF8String(), band.shortLabel);
        EXPECT_EQ(element->Min(), band.minimum);
        EXPECT_EQ(element->Max(), band.maximum);
        EXPECT_EQ(element->GetZFloat(), band.value);
        EXPECT_EQ(element->GetZFloatDefault(), band.value);
        EXPECT_TRUE(element->IsArchivable());
    }
    // The click thresholds take their ranges from the click bay's imports.
    EXPECT_EQ(product.app.GetParameter(26)->Min(), 10.0f);
    EXPECT_EQ(product.app.GetParameter(27)->Min(), 1.0f);
    EXPECT_EQ(product.app.GetParameter(27)->GetZFloat(), 30.0f);
    EXPECT_EQ(product.app.GetParameter(26)->GetLabel(kLabelMedium).ToUTF8String(), "CrklThrsh");
}

TEST_F(MorvaneDocumentTest, ProductMessageNamesHaveTheirCodes)
{
    const std::pair<const char*, int32_t> expected[] = {
        {"MORVANEBROADBANDREDUCTIONLOCK", 0x1000000}, {"MORVANEBROADBANDTHRESHOLDLOCK", 0x1000001},
        {"MORVANESAVETOPRESETA", 0x1000002},          {"MORVANERECALLPRESETA", 0x1000003},
        {"MORVANESAVETOPRESETB", 0x1000004},          {"MORVANERECALLPRESETB", 0x1000005},
        {"MORVANESAVETOPRESETC", 0x1000006},          {"MORVANERECALLPRESETC", 0x1000007},
        {"MORVANESAVETOPRESETD", 0x1000008},          {"MORVANERECALLPRESETD", 0x1000009}};
    // Each name must resolve to its code: the two lock commands, then save and recall for presets
    // A to D.
    for (const auto& [name, code] : expected)
        EXPECT_EQ(LookupMessage(name), code) << name;
    std::size_t count = 0;
    const MorvaneMessageName* names = GetMorvaneMessageNames(&count);
    ASSERT_EQ(count, 10u);
    EXPECT_STREQ(names[0].name, "MORVANEBROADBANDTHRESHOLDLOCK") << "registered first";
    // A second module load in the same process keeps the names.
    EXPECT_NO_THROW(RegisterMorvaneCommands());
    EXPECT_EQ(LookupMessage("MORVANERECALLPRESETD"), 0x1000009);
}

TEST_F(MorvaneDocumentTest, BothProcessingDescriptionsDifferOnlyInTheirIdentifier)
{
    // If no signature is found, find gives npos and substr keeps the whole text.
    auto text = [](const char* name) {
        std::span<const unsigned char> bytes = ZResources::Find("XML", name);
        std::string s(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        // The signature closes the text; it differs with the text.
        s = s.substr(0, s.find("<signature"));
        return s;
    };
    std::string rtas = text(GetAppXMLName());
    std::string vst = text(GetVstAppXMLName());
    ASSERT_FALSE(rtas.empty());
    ASSERT_FALSE(vst.empty());
    const std::string rtasId = std::string("identifier=\"") + GetApplicationIdentifier() + "\"";
    const std::string vstId = std::string("identifier=\"") + GetVstApplicationIdentifier() + "\"";
    ASSERT_NE(rtas.find(rtasId), std::string::npos);
    ASSERT_NE(vst.find(vstId), std::string::npos);
    // Each identifier attribute is replaced by the same placeholder, so any other difference
    // between the two texts fails the comparison.
    rtas.replace(rtas.find(rtasId), rtasId.size(), "ID");
    vst.replace(vst.find(vstId), vstId.size(), "ID");
    EXPECT_EQ(rtas, vst);
}

TEST_F(MorvaneDocumentTest, ResetSettingsPutsTheClickThresholdsBackAndKeepsTheDocumentsOwn)
{
    MorvaneInstance product;
    product.Find("ClickThreshold")->SetZFloat(5.0f, false);
    product.Find("CrackleThreshold")->SetZFloat(12.0f, false);
    product.Find("ReductionSliderValues3")->SetZFloat(22.0f, false);
    product.Find("HumFrequency")->SetZFloat(50.0f, false);
    product.Tick();
    // ZSETDEFAULTS puts both click thresholds back to 30, while the reduction slider and the hum
    // frequency keep the values set above.
    product.Send(ZSETDEFAULTS);
    EXPECT_EQ(product.Find("ClickThreshold")->GetZFloat(), 30.0f);
    EXPECT_EQ(product.Find("CrackleThreshold")->GetZFloat(), 30.0f);
    EXPECT_EQ(product.Find("ReductionSliderValues3")->GetZFloat(), 22.0f);
    EXPECT_EQ(product.Find("HumFrequency")->GetZFloat(), 50.0f);
}
