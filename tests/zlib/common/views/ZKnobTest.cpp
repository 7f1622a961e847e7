#include "ControlTestSupport.h"

#include "ZArcKnob.h"
#include "ZKnob.h"

#include <gtest/gtest.h>

#include <cmath>

namespace osmy {
namespace {

using namespace test;

// A 40x40 knob turning about (20, 20), placed at (50, 10) in the window.
class ZKnobTest : public ControlTest
{
protected:
    boost::shared_ptr<ZArcKnob> MakeKnob(const std::string& attributes = "")
    {
        return boost::shared_ptr<ZArcKnob>(new ZArcKnob(
            ParseWindowElement("<view name=\"k\" class=\"ZArcKnobClass\" startangle=\"30\" endangle=\"330\" "
                               "indicatorradius=\"14\" indicatorwidth=\"1\" " +
                               attributes +
                               "><rect name=\"bounds\" left=\"50\" top=\"10\" width=\"40\" height=\"40\"/>"
                               "<knobcenter x=\"20\" y=\"20\"/></view>"),
            &app));
    }
    // Window point at a given angle (knob convention) and distance from the centre.
    static ZPoint At(float degrees, float distance)
    {
        const float r = degrees / 57.2957795f;
        return ZPoint(70 - static_cast<int>(std::lround(distance * std::sin(r))),
                      30 + static_cast<int>(std::lround(distance * std::cos(r))));
    }
};

TEST_F(ZKnobTest, ValueLawsPinTheAngles)
{
    struct Case {
        const char* attributes;
        const char* element;
        float value;
        float angle;
    };
    const Case cases[] = {
        {"", "min=\"0\" max=\"1\"", 0.0f, 30.0f},
        {"", "min=\"0\" max=\"1\"", 0.5f, 180.0f},
        {"", "min=\"0\" max=\"1\"", 1.0f, 330.0f},
        {"rangereversed=\"true\"", "min=\"0\" max=\"1\"", 1.0f, 30.0f},
        {"scale=\"logarithmic\"", "min=\"20\" max=\"20000\"", 632.46f, 180.0f},
        {"scale=\"logarithmic\"", "min=\"20\" max=\"20000\"", 20000.0f, 330.0f},
        {"scale=\"logarithmic\" rangereversed=\"true\"", "min=\"20\" max=\"20000\"", 20.0f, 30.0f},
        // A log law needs 0 < Min < Max: otherwise the knob turns linearly.
        {"scale=\"logarithmic\"", "min=\"0\" max=\"10\"", 5.0f, 180.0f},
        {"scale=\"logarithmic\"", "min=\"-10\" max=\"10\"", 0.0f, 180.0f},
        // An empty range shows the start, never NaN.
        {"", "min=\"3\" max=\"3\"", 3.0f, 30.0f},
    };
    for (const Case& c : cases) {
        auto knob = MakeKnob(c.attributes);
        auto element = MakeElement("e", c.element);
        Add(knob, element);
        element->SetZFloat(c.value, true);
        EXPECT_NEAR(knob->ValueToAngle(), c.angle, 0.01f) << c.attributes << " " << c.element << " " << c.value;
        // The inverse law gives the value back, within the element's range.
        knob->SetAngle(c.angle);
        EXPECT_NEAR(element->GetZFloat(), c.value, std::max(1e-4f, c.value * 1e-4f)) << c.attributes;
        window->GetRootView()->RemoveSubview(knob);
    }
}

TEST_F(ZKnobTest, VerticalDragTurnsADegreePerPixelWithinTheEnds)
{
    auto knob = MakeKnob();
    auto element = MakeElement("Gain", "min=\"0\" max=\"1\" floatvalue=\"0.5\"");
    Add(knob, element);

    Press(70, 30);
    Move(75, -10); // 40 px up; sideways movement does nothing
    EXPECT_NEAR(knob->ValueToAngle(), 220.0f, 1e-3f);
    Move(75, -300); // far beyond the end: stays at the end
    EXPECT_NEAR(element->GetZFloat(), 1.0f, 1e-6f);
    Move(75, -290); // back 10 px: leaves the end at once
    EXPECT_NEAR(knob->ValueToAngle(), 320.0f, 1e-3f);
    Release(75, -290);
    Drain();
    EXPECT_EQ(window->GetTrackingView(), nullptr);
    ASSERT_GE(host->calls.size(), 2u);
    EXPECT_EQ(host->calls.front(), "begin 0");
    EXPECT_EQ(host->calls.back(), "end 0");
}

TEST_F(ZKnobTest, RotaryDragHasADeadZoneAndATolerance)
{
    auto knob = MakeKnob("rotational=\"true\"");
    auto element = MakeElement("Gain", "min=\"0\" max=\"1\" floatvalue=\"1\"");
    Add(knob, element);

    // At the end, a press just left of straight down (below the start) is in the gap.
    Press(At(10.0f, 15.0f).x, At(10.0f, 15.0f).y);
    EXPECT_NEAR(element->GetZFloat(), 1.0f, 1e-6f);
    Release(At(10.0f, 15.0f).x, At(10.0f, 15.0f).y);

    // A press at 270 degrees (right) jumps there; a step of more than 90 degrees is ignored.
    Press(At(270.0f, 15.0f).x, At(270.0f, 15.0f).y);
    EXPECT_NEAR(knob->ValueToAngle(), 270.0f, 0.5f);
    Move(At(90.0f, 15.0f).x, At(90.0f, 15.0f).y);
    EXPECT_NEAR(knob->ValueToAngle(), 270.0f, 0.5f);
    Move(At(200.0f, 15.0f).x, At(200.0f, 15.0f).y);
    EXPECT_NEAR(knob->ValueToAngle(), 200.0f, 0.5f);
    Release(At(200.0f, 15.0f).x, At(200.0f, 15.0f).y);
}

TEST_F(ZKnobTest, AltClickRestoresTheDefaultOnRelease)
{
    auto knob = MakeKnob();
    auto element = MakeElement("Gain", "min=\"0\" max=\"1\" floatvalue=\"0.8\" floatdefault=\"0.25\"");
    Add(knob, element);
    ZNativeModifiers alt;
    alt.alt = true;
    Native().OnButton(1, true, ZPoint(70, 30), alt, mClock += 10);
    EXPECT_EQ(window->GetTrackingView(), nullptr); // no drag
    Native().OnMotion(ZPoint(70, 15), alt);
    EXPECT_NEAR(element->GetZFloat(), 0.8f, 1e-6f);
    Native().OnButton(1, false, ZPoint(70, 15), alt, mClock += 10);
    EXPECT_NEAR(element->GetZFloat(), 0.25f, 1e-6f);
}

TEST_F(ZKnobTest, DisabledKnobIgnoresInputAndEndsAHeldGesture)
{
    auto knob = MakeKnob();
    auto element = MakeElement("Gain", "min=\"0\" max=\"1\" floatvalue=\"0.5\"");
    Add(knob, element);

    Native().OnWheel(ZPoint(70, 30), 1, {});
    EXPECT_NEAR(element->GetZFloat(), 0.51f, 1e-6f); // a notch is 1 % of the range

    Press(70, 30);
    knob->SetEnabled(false);
    Move(70, 0);
    Release(70, 0);
    Drain();
    EXPECT_EQ(window->GetTrackingView(), nullptr);
    EXPECT_FALSE(Native().HasCapture());
    EXPECT_EQ(host->calls.front(), "begin 0");
    EXPECT_EQ(host->calls.back(), "end 0");
    EXPECT_NEAR(element->GetZFloat(), 0.51f, 1e-6f);

    Press(70, 30);
    Move(70, 0);
    Native().OnWheel(ZPoint(70, 30), 1, {});
    Release(70, 0);
    EXPECT_NEAR(element->GetZFloat(), 0.51f, 1e-6f);
    EXPECT_EQ(window->GetTrackingView(), nullptr);

    // A disabled element refuses the press too.
    knob->SetEnabled(true);
    element->Disable(false);
    Press(70, 30);
    EXPECT_EQ(window->GetTrackingView(), nullptr);
    Release(70, 30);
}

// An element disabled before the knob binds it: the knob is as disabled as after a notice
// (wheel and Alt-click refused) until the element is enabled.
TEST_F(ZKnobTest, AKnobBoundToADisabledElementIsDisabledFromTheStart)
{
    auto knob = MakeKnob();
    auto element = MakeElement("Gain", "min=\"0\" max=\"1\" floatvalue=\"0.5\" floatdefault=\"0.25\"");
    element->Disable(false);
    Drain();
    Add(knob, element);
    EXPECT_FALSE(knob->IsEnabled());
    Native().OnWheel(ZPoint(70, 30), 1, {});
    ZNativeModifiers alt;
    alt.alt = true;
    Native().OnButton(1, true, ZPoint(70, 30), alt, mClock += 10);
    Native().OnButton(1, false, ZPoint(70, 30), alt, mClock += 10);
    Drain();
    EXPECT_NEAR(element->GetZFloat(), 0.5f, 1e-6f);
    element->Enable(false);
    Drain();
    EXPECT_TRUE(knob->IsEnabled());
    Native().OnWheel(ZPoint(70, 30), 1, {});
    EXPECT_NEAR(element->GetZFloat(), 0.51f, 1e-6f);
}

TEST_F(ZKnobTest, ArcSweepFollowsTheTruncatedAngle)
{
    auto knob = MakeKnob();
    auto element = MakeElement("Gain", "min=\"0\" max=\"300\" floatvalue=\"0\"");
    Add(knob, element);
    EXPECT_EQ(knob->ValueSweep(), 0);
    element->SetZFloat(117.9f, true); // 147.9 degrees
    EXPECT_EQ(knob->ValueSweep(), 117);
    element->SetZFloat(300.0f, true);
    EXPECT_EQ(knob->ValueSweep(), 300);
    EXPECT_TRUE(knob->IsKindOf("ZKnobClass"));
    EXPECT_THROW(knob->ExtractHeader(), ZException);
}

} // namespace
} // namespace osmy

namespace osmy {
namespace {

using namespace test;

TEST_F(ZKnobTest, ScaleMarksAndNumbers)
{
    EXPECT_EQ(MakeKnob("numberscalemarks=\"5\"")->ScaleMarkAngles(), (std::vector<int>{30, 105, 180, 255, 330}));
    for (const char* absent : {"", "numberscalemarks=\"0\"", "numberscalemarks=\"-3\"", "numberscalemarks=\"1\""})
        EXPECT_TRUE(MakeKnob(absent)->ScaleMarkAngles().empty()) << absent;
    // A huge count is cut to one mark per degree instead of drawing for ever.
    EXPECT_EQ(MakeKnob("numberscalemarks=\"2000000000\"")->ScaleMarkAngles().size(),
              static_cast<std::size_t>(ZKnob::kMaxScaleMarks));
    const float values[] = {0.0f, 1000.0f, 2000.0f, 3000.0f, 4000.0f};
    const char* texts[] = {"0", "1000", "2K", "3K", "4K"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(ZKnob::ScaleText(values[i]).ToStdString(), texts[i]);
}

TEST_F(ZKnobTest, DisabledKnobIsDrawnUnderAGreyWash)
{
    auto knob = boost::shared_ptr<ZKnob>(new ZKnob(
        ParseWindowElement("<view name=\"k\" class=\"X\" startangle=\"30\" endangle=\"330\">"
                           "<rect name=\"bounds\" left=\"50\" top=\"10\" width=\"40\" height=\"40\"/>"
                           "<knobcenter x=\"20\" y=\"20\"/></view>"),
        &app));
    Add(knob, MakeElement("Gain", "min=\"0\" max=\"1\" floatvalue=\"0.5\""));
    window->InvalidateAll();
    EXPECT_EQ(Pixel(55, 15) & 0xffffff, 0xffffffu);
    knob->SetEnabled(false);
    // Grey 128 at alpha 128 over white.
    EXPECT_NEAR(static_cast<int>(Pixel(55, 15) & 0xff), 191, 2);
}

} // namespace
} // namespace osmy
