/*
 * Tests the level meter: instant attack with a fall rate tied to the frame rate, heartbeat stall
 * detection, clip-strip clicks, the channel limit, layout choices, scale labels and bar drawing.
 * SetUp builds a document holding named elements. MakeMeter builds a three-channel meter whose
 * element entries name those elements, adds it, and broadcasts ZDOCUMENTNEW carrying the document
 * so the meter binds to them. Tests set element values and then call AnimationTick, which is when
 * the meter reads its targets. TearDown broadcasts ZDOCUMENTCLOSED before the base teardown.
 */
#include "ControlTestSupport.h"

#include "ZBitmap.h"
#include "ZDocument.h"
#include "ZException.h"
#include "ZMeter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace osmy {
namespace {

using namespace test;

class ZMeterTest : public ControlTest
{
protected:
    boost::shared_ptr<ZDocument> document;
    // The level elements feed channel bars, the clip elements feed per-channel clip counts, Beat
    // is the heartbeat, and Toggle is the meter's own target.
    boost::shared_ptr<ZElement> level0, level1, clip0, clip1, clip2, beat, toggle;

    void SetUp() override
    {
        ControlTest::SetUp();
        document.reset(new ZDocument(ParseWindowElement("<document name=\"doc\"/>"), &app));
        level0 = MakeElement("Level0", "min=\"0\" max=\"1\"");
        level1 = MakeElement("Level1", "min=\"-1\" max=\"1\"");
        clip0 = MakeElement("Clip0", "min=\"0\" max=\"100\"");
        clip1 = MakeElement("Clip1", "min=\"0\" max=\"100\"");
        clip2 = MakeElement("Clip2", "min=\"0\" max=\"100\"");
        beat = MakeElement("Beat", "min=\"0\" max=\"1000\"");
        // Toggle is a ZDISCRETE with two values, off (0) and on (1).
        toggle = MakeElement("Toggle", "", "ZDISCRETE", "<discrete name=\"off\" /><discrete name=\"on\" />");
        // Each element becomes a child of the document, so the names used in the meter layout can
        // be found there.
        for (const auto& e : {level0, level1, clip0, clip1, clip2, beat, toggle})
            document->AddChildElement(e);
    }
    void TearDown() override
    {
        // This closing broadcast pairs with the ZDOCUMENTNEW sent in MakeMeter and reaches every
        // view under the root.
        window->GetRootView()->HandleZMessage(boost::make_shared<ZMessage>(ZDOCUMENTCLOSED));
        ControlTest::TearDown();
    }

    // The bounds start at the window origin, so window and meter coordinates match; the default
    // size is 30 x 120.
    static std::string MeterXML(const std::string& attributes, const std::string& inner, int width = 30,
                                int height = 120)
    {
        return "<view name=\"meter\" class=\"ZMeterClass\" " + attributes +
               "><rect name=\"bounds\" left=\"0\" top=\"0\" width=\"" + std::to_string(width) + "\" height=\"" +
               std::to_string(height) + "\"/>" + inner + "</view>";
    }
    // Three channels, clip counts and a heartbeat, bound through the document.
    ZMeter* MakeMeter(const std::string& extra = "", int width = 30, int height = 120)
    {
        // Levels are bound for channels 0 and 1 only, while clip counts are bound for all three.
        // The meter rect matches the bounds, and extra is appended after it.
        auto meter = boost::shared_ptr<ZMeter>(new ZMeter(
            ParseWindowElement(MeterXML("numchannels=\"3\"",
                                        "<element target=\"Toggle\"/><element MeterChanTarg0=\"Level0\" MeterChanTarg1=\"Level1\" "
                                        "ClipCountChanTarg0=\"Clip0\" ClipCountChanTarg1=\"Clip1\" "
                                        "ClipCountChanTarg2=\"Clip2\"/>"
                                        "<rect name=\"meter\" left=\"0\" top=\"0\" width=\"" +
                                            std::to_string(width) + "\" height=\"" + std::to_string(height) +
                                            "\"/>" + extra,
                                        width, height)),
            &app));
        Add(meter);
        auto message = boost::make_shared<ZMessage>(ZDOCUMENTNEW);
        // The document travels under the "Document" key of the message.
        message->AddDocument("Document", document);
        window->GetRootView()->HandleZMessage(message);
        return meter.get();
    }
};

TEST_F(ZMeterTest, AttackIsInstantAndTheFallFollowsTheFrameRate)
{
    ZMeter* meter = MakeMeter();
    // At 15 fps a fall to a third over 0.3 s takes 4.5 frames, so the per-tick factor is
    // 0.33^(1/4.5), about 0.78. One tick therefore takes 0.8 to about 0.625.
    EXPECT_FLOAT_EQ(meter->GetFallFactor(), static_cast<float>(std::pow(0.33, static_cast<double>(1.0f / 4.5f))));
    level0->SetZFloat(0.8f, true);
    meter->AnimationTick();
    EXPECT_FLOAT_EQ(meter->GetLevel(0), 0.8f);
    level0->SetZFloat(0.0f, true);
    meter->AnimationTick();
    EXPECT_FLOAT_EQ(meter->GetLevel(0), 0.8f * meter->GetFallFactor());
    EXPECT_NEAR(std::pow(meter->GetFallFactor(), 4.5f), 0.33f, 1e-5f); // a third in 0.3 s at 15 fps
    // The 200-tick cap keeps the loop finite. From 0.8, about 28 ticks at roughly 0.78 each go
    // below 0.001.
    for (int i = 0; i < 200 && meter->GetLevel(0) > 0.0f; ++i)
        meter->AnimationTick();
    EXPECT_EQ(meter->GetLevel(0), 0.0f); // snaps to 0 below 0.001

    // On a -1..1 range, 0 maps to (0 - (-1)) / 2 = 0.5 of the bar.
    level1->SetZFloat(0.0f, true); // -1..1: the middle
    meter->AnimationTick();
    EXPECT_FLOAT_EQ(meter->GetLevel(1), 0.5f);

    meter->SetFrameRate(25.0f);
    // At 25 fps, 0.3 s is 7.5 frames, so the exponent becomes 1/7.5.
    EXPECT_FLOAT_EQ(meter->GetFallFactor(), static_cast<float>(std::pow(0.33, static_cast<double>(1.0f / 7.5f))));
}

TEST_F(ZMeterTest, AStalledHeartbeatDropsEveryBarFromTheFourthReadingOfTheSameValue)
{
    ZMeter* meter = MakeMeter("<element HeartbeatTarget=\"Beat\"/>");
    level0->SetZFloat(0.9f, true);
    beat->SetZFloat(5.0f, true);
    const float shown[] = {0.9f, 0.9f, 0.9f}; // 5 differs from the last 0; then unchanged twice
    for (float expected : shown) {
        meter->AnimationTick();
        EXPECT_FLOAT_EQ(meter->GetLevel(0), expected);
    }
    meter->AnimationTick(); // the third unchanged tick: stall count 3
    // After three ticks that read an unchanged heartbeat, the meter reports a stall and the level
    // falls, even though Level0 still holds 0.9.
    EXPECT_EQ(meter->GetStallCount(), 3u);
    EXPECT_LT(meter->GetLevel(0), 0.9f);
    beat->SetZFloat(6.0f, true); // the producer runs again
    meter->AnimationTick();
    EXPECT_EQ(meter->GetStallCount(), 0u);
    // A changed heartbeat clears the stall count, and instant attack puts the level straight back
    // to 0.9.
    EXPECT_FLOAT_EQ(meter->GetLevel(0), 0.9f);
}

TEST_F(ZMeterTest, ClipStripClickResetsEveryChannelAndToggles)
{
    ZMeter* meter = MakeMeter();
    for (const auto& clip : {clip0, clip1, clip2})
        clip->SetZFloat(3.0f, true);
    // The tick reads the clip counts, and that is what raises the clip flags.
    meter->AnimationTick();
    EXPECT_TRUE(meter->GetClipFlag(2));
    // Row 14 lies outside the clip strip, so the counts are left alone.
    Click(10, 14); // one below the strip: nothing
    EXPECT_EQ(clip2->GetZFloat(), 3.0f);
    // A click on row 13 zeroes all three clip elements but leaves Toggle at 0.
    Click(10, 13);
    for (const auto& clip : {clip0, clip1, clip2})
        EXPECT_EQ(clip->GetZFloat(), 0.0f);
    EXPECT_EQ(toggle->GetDiscrete(), 0);
    // A click at the meter's top row advances Toggle from off to on.
    Click(10, 0);
    EXPECT_EQ(toggle->GetDiscrete(), 1);
    meter->AnimationTick();
    // The clip flags follow the zeroed counts only after the next tick.
    EXPECT_FALSE(meter->GetClipFlag(0));
}

TEST_F(ZMeterTest, ChannelCountAboveEightIsRefused)
{
    // Eight channels is the largest count accepted.
    EXPECT_NO_THROW(ZMeter(ParseWindowElement(MeterXML("numchannels=\"8\"", "")), &app));
    try {
        ZMeter meter(ParseWindowElement(MeterXML("numchannels=\"9\"", "")), &app);
        FAIL();
    } catch (const ZException& e) {
        // Nine channels fails at construction with code -1 and a fixed message.
        EXPECT_EQ(e.GetCode(), -1);
        EXPECT_EQ(e.GetMessage().ToUTF8String(), "Maximum Number of channels per meter exceeded");
    }
}

TEST_F(ZMeterTest, DescriptionChoices)
{
    ZMeter boundsLast(ParseWindowElement(MeterXML(
                          "", "<rect name=\"meter\" left=\"2\" top=\"3\" width=\"10\" height=\"20\"/><rect name=\"x\"/>")),
                      &app);
    // When another rect follows the one named "meter", the meter rect stays equal to the 30 x 120
    // bounds.
    EXPECT_EQ(boundsLast.GetMeterRect(), ZRect(0, 0, 30, 120));
    ZMeter meterLast(ParseWindowElement(MeterXML(
                         "", "<rect name=\"x\"/><rect name=\"meter\" left=\"2\" top=\"3\" width=\"10\" height=\"20\"/>")),
                     &app);
    // When the "meter" rect comes last, it is used: left 2, top 3, right 2 + 10, bottom 3 + 20.
    EXPECT_EQ(meterLast.GetMeterRect(), ZRect(2, 3, 12, 23));
    // That rect is taller than it is wide, so the meter is vertical.
    EXPECT_TRUE(meterLast.IsVertical());
    EXPECT_EQ(meterLast.GetSegmentWidth(), 5);
    EXPECT_EQ(meterLast.GetSegmentHeight(), 2);
    // An unbound level target reads back as "empty".
    EXPECT_EQ(meterLast.GetLevelTarget(0).ToUTF8String(), "empty");

    struct Case
    {
        const char* attributes;
        int location;
    };
    // Matching is case-sensitive: "Left" gives 0, the same as no attribute.
    const Case cases[] = {{"scalelocation=\"left\"", 1}, {"scalelocation=\"right\"", 2}, {"scalelocation=\"below\"", 3},
                          {"scalelocation=\"above\"", 4}, {"scalelocation=\"Left\"", 0}, {"", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(ZMeter(ParseWindowElement(MeterXML(c.attributes, "")), &app).GetScaleLocation(), c.location);
}

TEST_F(ZMeterTest, ScaleLabelsTruncateTowardZero)
{
    struct Case
    {
        int marks;
        float top, bottom;
        std::vector<int> labels;
    };
    // With 3 marks from 0 to -1 the steps are 0, -0.5 and -1, and -0.5 truncates to 0 rather than
    // flooring to -1.
    const Case cases[] = {{10, 0, -90, {0, -10, -20, -30, -40, -50, -60, -70, -80, -90}}, {3, 0, -1, {0, 0, -1}}};
    for (const Case& c : cases) {
        ZMeter meter(ParseWindowElement(MeterXML("numberscalemarks=\"" + std::to_string(c.marks) + "\"", "")), &app);
        meter.SetScaleTop(c.top);
        meter.SetScaleBottom(c.bottom);
        std::vector<int> labels;
        for (int k = 0; k < c.marks; ++k)
            labels.push_back(meter.ScaleLabel(k));
        EXPECT_EQ(labels, c.labels);
    }
}

TEST_F(ZMeterTest, BarsShowLitSegmentsUpToTheLevel)
{
    ZMeter* meter = MakeMeter("<color name=\"unlit\" red=\"0\" green=\"40\" blue=\"0\" alpha=\"255\"/>"
                              "<color name=\"stage1\" red=\"0\" green=\"0\" blue=\"250\" alpha=\"255\"/>"
                              "<color name=\"stage2\" red=\"0\" green=\"0\" blue=\"250\" alpha=\"255\"/>"
                              "<color name=\"stage3\" red=\"0\" green=\"0\" blue=\"250\" alpha=\"255\"/>",
                              30, 90);
    // A 90-high meter leaves a 65-row bar.
    EXPECT_EQ(meter->GetBarLength(), 65);
    const int gap = meter->GetChannelGap(); // (30 - 15) / 4
    EXPECT_EQ(gap, 3);
    // gap + 2 lands inside the first channel's bar.
    const int x = gap + 2;
    const int bottomSegment = 22 + 63; // the lowest of 21 segments of the 65-row bar
    meter->Invalidate();
    // Before any tick the bottom segment shows the unlit colour (0, 40, 0) packed as alpha, red,
    // green, blue.
    EXPECT_EQ(Pixel(x, bottomSegment), 0xFF002800u);
    level0->SetZFloat(1.0f, true);
    meter->AnimationTick();
    // A full-scale level lights the bottom segment in the stage colour, blue 250.
    EXPECT_EQ(Pixel(x, bottomSegment), 0xFF0000FAu);
}

TEST_F(ZMeterTest, HorizontalMetersDrawNoScale)
{
    // At 120 x 20 the meter is wider than tall, so it is horizontal.
    ZMeter* meter = MakeMeter("", 120, 20);
    ASSERT_FALSE(meter->IsVertical());
    EXPECT_NO_THROW(meter->DrawScale());
    level0->SetZFloat(1.0f, true);
    meter->AnimationTick();
    EXPECT_NO_THROW(Pixel(1, 1)); // the first paint
    // A horizontal meter builds no scale image, even after painting.
    EXPECT_FALSE(meter->GetScaleImage());
}

} // namespace
} // namespace osmy
