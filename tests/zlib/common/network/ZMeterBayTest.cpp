/*
 * Checks ZMeterBay, a bay that passes its input through while tracking each channel's peak level
 * in dB, its clip count and a heartbeat. MakeMeter prepares a meter for 512-frame blocks, and Feed
 * places one nonzero sample in the middle of an import buffer. ChangeOf builds the element-changed
 * message through which calibration and clip reset take effect in HandleZMessage. The registry
 * fixture registers the class, so meters can also be built from XML and cloned.
 */
#include "zlib/common/ExpectZException.h"
#include "zlib/common/NetworkTestSupport.h"

#include "ZEnvelopeDetector.h"
#include "ZMessage.h"
#include "ZMessageRegistry.h"
#include "ZMeterBay.h"

#include <cmath>
#include <limits>

using namespace osmy;
using namespace osmy::test;

namespace {

// Prepare must succeed before ProcessBlock; the 512-frame limit matches every block used here.
boost::shared_ptr<ZMeterBay> MakeMeter(int channels = 2)
{
    boost::shared_ptr<ZMeterBay> meter(new ZMeterBay("Meter", channels));
    meter->SetMaxBuffer(512);
    EXPECT_TRUE(meter->Prepare());
    return meter;
}

// Clears the buffer, then sets only sample frames / 2 (256 for 512 frames) to value, so a block's
// peak is exactly that value.
void Feed(ZMeterBay& meter, int channel, float value, uint32_t frames = 512)
{
    ZBuffer* buffer = meter.GetImport(channel)->AsSignalPort()->GetBuffer();
    buffer->Clear();
    for (uint32_t i = 0; i < frames; ++i)
        buffer->GetData()[i] = (i == frames / 2) ? value : 0.0f;
}

boost::shared_ptr<ZMessage> ChangeOf(const ZElement& element)
{
    boost::shared_ptr<ZMessage> message(new ZMessage(ZELEMENTCHANGED));
    message->AddInt32("elementid", static_cast<int32_t>(element.GetElementId()));
    return message;
}

class ZMeterBayRegistryTest : public RegistryFixture
{
protected:
    // Framework classes come first, then ZMeterBay under the class name the XML uses.
    ZMeterBayRegistryTest()
    {
        ZMeterBay::AddFrameworkClasses();
        mRegistry.RegisterStandard<ZMeterBay>("ZMeterBayClass");
    }
};

} // namespace

TEST(ZMeterBayTest, PeakIsHeldForATenthOfASecondThenReplaced)
{
    auto meter = MakeMeter();
    // The peak hold lasts a tenth of a second: 4410 frames at 44100.
    EXPECT_EQ(meter->GetMeterInterval(), 4410.0f);
    Feed(*meter, 0, 0.5f);
    meter->ProcessBlock(0, 512, 2);
    // 20 log10(0.5) is about -6.02 dB.
    const float expected = 20.0f * std::log10(0.5f);
    EXPECT_NEAR(meter->GetPeakElement(0)->GetZFloat(), expected, 1e-4f);
    EXPECT_NEAR(expected, -6.02f, 0.01f);
    // The input is copied to the export unchanged, with all 512 frames valid.
    EXPECT_EQ(meter->GetExport(0)->AsSignalPort()->GetBuffer()->GetData()[256], 0.5f);
    EXPECT_EQ(meter->GetExport(0)->AsSignalPort()->GetValidCount(), 512u);

    Feed(*meter, 0, 0.0f);
    // Eight silent blocks are 4096 frames, still inside the 4410-frame hold, so the old peak
    // stays.
    for (int block = 1; block <= 8; ++block) {
        meter->ProcessBlock(0, 512, 2);
        EXPECT_NEAR(meter->GetPeakElement(0)->GetZFloat(), expected, 1e-4f) << block;
    }
    meter->ProcessBlock(0, 512, 2); // the ninth silent block: 4608 > 4410 frames
    EXPECT_EQ(meter->GetPeakElement(0)->GetZFloat(), -std::numeric_limits<float>::infinity());
    EXPECT_TRUE(meter->GetPeakElement(0)->IsChanged());
}

TEST(ZMeterBayTest, ShortBlocksMeasureOnlyTheirOwnSamples)
{
    auto meter = MakeMeter(1);
    Feed(*meter, 0, 0.9f, 512); // the peak sits at sample 256
    // A 100-frame block measures samples 0 to 99 only; the 0.9 at 256 lies outside, so no peak is
    // seen.
    meter->ProcessBlock(0, 100, 1);
    EXPECT_EQ(meter->GetPeakElement(0)->GetZFloat(), -std::numeric_limits<float>::infinity());
}

TEST(ZMeterBayTest, CalibrationSetsTheFloorOfThePeakElements)
{
    auto meter = MakeMeter();
    // The default floor is -96 dB.
    EXPECT_EQ(meter->GetPeakElement(1)->Min(), -96.0f); // index 1 at construction
    meter->GetCalibrationElement()->SetDiscrete(0, true); // "-48 dB"
    EXPECT_EQ(meter->GetCalibrationElement()->GetDiscreteString(0)->ToStdString(), "-48 dB");
    // Handling the change message applies the chosen calibration: both channels get the range -48
    // to 0, and their value drops to the new floor.
    meter->HandleZMessage(ChangeOf(*meter->GetCalibrationElement()));
    for (int c = 0; c < 2; ++c) {
        EXPECT_EQ(meter->GetPeakElement(c)->Min(), -48.0f);
        EXPECT_EQ(meter->GetPeakElement(c)->Max(), 0.0f);
        EXPECT_EQ(meter->GetPeakElement(c)->GetZFloat(), -48.0f);
    }
    EXPECT_STREQ(meter->GetPeakElement(1)->GetName(), "MeterInstPeakdBChannel1");
    EXPECT_STREQ(meter->GetClipResetElement()->GetName(), "MeterClipReset");
}

TEST(ZMeterBayTest, ClipResetClearsCountsAndDetectors)
{
    auto meter = MakeMeter();
    // 1.5 and 2.0 both exceed full scale, so each channel records one clip, counted both in its
    // clip element and in its detector's over events.
    Feed(*meter, 0, 1.5f);
    Feed(*meter, 1, 2.0f);
    meter->ProcessBlock(0, 512, 2);
    EXPECT_EQ(meter->GetClipCountElement(0)->GetZFloat(), 1.0f);
    EXPECT_EQ(meter->GetDetector(1)->GetOverEvents(), 1);
    // The reset element's change message clears both counts on every channel.
    meter->HandleZMessage(ChangeOf(*meter->GetClipResetElement()));
    for (int c = 0; c < 2; ++c) {
        EXPECT_EQ(meter->GetClipCountElement(c)->GetZFloat(), 0.0f);
        EXPECT_EQ(meter->GetDetector(c)->GetOverEvents(), 0);
    }
}

TEST(ZMeterBayTest, HeartbeatCountsBlocksAndWraps)
{
    auto meter = MakeMeter();
    meter->ProcessBlock(0, 512, 2);
    EXPECT_EQ(meter->GetHeartbeatElement()->GetZFloat(), 1.0f);
    // The heartbeat counter wraps from 65535 to 0 on the next block, and its element follows.
    meter->SetHeartbeatCount(65535);
    meter->ProcessBlock(0, 512, 2);
    EXPECT_EQ(meter->GetHeartbeatCount(), 0);
    EXPECT_EQ(meter->GetHeartbeatElement()->GetZFloat(), 0.0f);
}

TEST(ZMeterBayTest, ResetAndRateChange)
{
    auto meter = MakeMeter();
    Feed(*meter, 0, 0.5f);
    meter->ProcessBlock(0, 512, 2);
    meter->Reset();
    // Reset sets the peak to -144 dB, below the default floor, rather than to minus infinity.
    EXPECT_EQ(meter->GetPeakElement(0)->GetZFloat(), -144.0f);
    meter->SetSampleRate(48000.0f);
    // A rate change rescales the hold to 4800 frames at 48000, but the detectors keep 44100.
    meter->SampleRateChanged();
    EXPECT_EQ(meter->GetMeterInterval(), 4800.0f);
    EXPECT_EQ(meter->GetDetector(0)->GetSampleRate(), 44100.0f); // detectors keep their first rate
}

TEST_F(ZMeterBayRegistryTest, MoreThanTwoChannelsAreRefused)
{
    // The refusal carries code -1 whether the channel count comes from the constructor or from
    // XML.
    ExpectZException([] { ZMeterBay meter("m", 3); }, -1, "A meter bay has at most two channels");
    ExpectZException([&] { Build<ZMeterBay>(R"(<bay name="m" class="ZMeterBayClass" numchannels="8"></bay>)"); },
                     -1, "A meter bay has at most two channels");
    auto meter = Build<ZMeterBay>(R"(<bay name="m" class="ZMeterBayClass" numchannels="2"></bay>)");
    ASSERT_TRUE(meter);
    EXPECT_EQ(meter->CountImports(), 2);
    EXPECT_STREQ(meter->GetImport(0)->GetName(), "input");
    EXPECT_STREQ(meter->GetExport(1)->GetName(), "output");
    // Extract writes the channel count back as an attribute, and Clone keeps it.
    EXPECT_STREQ(meter->Extract()->GetAttribute("numchannels"), "2");
    auto clone = boost::dynamic_pointer_cast<ZMeterBay>(meter->Clone());
    ASSERT_TRUE(clone);
    EXPECT_EQ(clone->GetChannelCount(), 2);
    EXPECT_TRUE(clone->GetPeakElement(1));
}
