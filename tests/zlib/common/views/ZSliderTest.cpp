/*
 * Checks how a slider maps pointer positions, wheel steps and alt-clicks to its element's value.
 * MakeSlider parses a slider of type T with a 15 pixel thumb at window (10, 10), 118 by 20 by
 * default, and ControlTest's Add attaches it together with an element. Press, Move and Release
 * then drive the native window. The track is the length minus twice the thumb, 118 - 30 = 88,
 * unless thumbrange sets it, and the thumb's offset along it over that length gives the value's
 * place in the range. Other cases cover a zero track or range, a disabled element and truncating
 * discrete choices.
 */
#include "ControlTestSupport.h"

#include "ZSlider.h"

#include <gtest/gtest.h>

#include <cmath>

namespace osmy {
namespace {

using namespace test;

// Sliders placed at (10, 10) in the window.
class ZSliderTest : public ControlTest
{
protected:
    // T is constructed directly, so the slider's type comes from the template argument, and the
    // discrete test reuses the same markup.
    template <class T = ZSlider>
    boost::shared_ptr<T> MakeSlider(const std::string& attributes, int width = 118, int height = 20)
    {
        return boost::shared_ptr<T>(new T(
            ParseWindowElement("<view name=\"s\" class=\"X\" thumbsize=\"15\" " + attributes +
                               "><rect name=\"bounds\" left=\"10\" top=\"10\" width=\"" + std::to_string(width) +
                               "\" height=\"" + std::to_string(height) + "\"/></view>"),
            &app));
    }
    // n discrete children, c0 to c(n-1), become a discrete element's choices; 5 gives indices 0 to
    // 4.
    std::string Choices(int n)
    {
        std::string inner;
        for (int i = 0; i < n; ++i)
            inner += "<discrete name=\"c" + std::to_string(i) + "\"/>";
        return inner;
    }
};

TEST_F(ZSliderTest, TrackLengthAndGrab)
{
    auto slider = MakeSlider("");
    auto element = MakeElement("Gain", "min=\"0\" max=\"1\" floatvalue=\"0\"");
    Add(slider, element);
    EXPECT_EQ(slider->GetTrackLength(), 88);
    // thumbrange replaces the computed length of 88.
    EXPECT_EQ(MakeSlider("thumbrange=\"50\"")->GetTrackLength(), 50);

    // A press away from the thumb centres the thumb on the mouse: (x - 7) / 88.
    Press(10 + 51, 20);
    EXPECT_NEAR(element->GetZFloat(), 44.0f / 88.0f, 1e-6f);
    Release(10 + 51, 20);

    // A press on the thumb keeps the distance to its edge: thumb at 44..59, grab at 3.
    Press(10 + 47, 20);
    EXPECT_NEAR(element->GetZFloat(), 44.0f / 88.0f, 1e-6f);
    // Local x 69 minus the grab of 3 puts the thumb at 66, so 66 / 88 = 0.75.
    Move(10 + 69, 20);
    EXPECT_NEAR(element->GetZFloat(), 66.0f / 88.0f, 1e-6f);
    // Far past the end clamps to the maximum.
    Move(10 + 500, 20);
    EXPECT_FLOAT_EQ(element->GetZFloat(), 1.0f);
    Release(10 + 500, 20);
    Drain();
    // After the release and Drain the slider no longer tracks, and the host's last recorded call
    // is "end 0".
    EXPECT_EQ(window->GetTrackingView(), nullptr);
    EXPECT_EQ(host->calls.back(), "end 0");
}

TEST_F(ZSliderTest, VerticalTopIsMaxAndAltClickResets)
{
    auto slider = MakeSlider("orient=\"vertical\"", 20, 118);
    auto element = MakeElement("Gain", "min=\"-10\" max=\"10\" floatvalue=\"0\" floatdefault=\"5\"");
    Add(slider, element);
    // Local y 7 is the top of the track, which maps to the maximum, 10.
    Press(20, 10 + 7);
    EXPECT_FLOAT_EQ(element->GetZFloat(), 10.0f);
    // 44 px down is half of the 88 px track: 10 - 0.5 * 20 = 0.
    Move(20, 10 + 7 + 44);
    EXPECT_NEAR(element->GetZFloat(), 0.0f, 1e-5f);
    Release(20, 10 + 7 + 44);

    ZNativeModifiers alt;
    alt.alt = true;
    // An alt-press starts no tracking and leaves the value alone; the release then restores
    // floatdefault, 5.
    Native().OnButton(1, true, ZPoint(20, 100), alt, mClock += 10);
    EXPECT_EQ(window->GetTrackingView(), nullptr);
    EXPECT_NEAR(element->GetZFloat(), 0.0f, 1e-5f);
    Native().OnButton(1, false, ZPoint(20, 100), alt, mClock += 10);
    EXPECT_FLOAT_EQ(element->GetZFloat(), 5.0f);
}

TEST_F(ZSliderTest, EmptyTrackOrRangeWritesNothing)
{
    struct Case {
        const char* element;
        int width;
    };
    // In the second case min equals max, a zero range; in both cases a press and drag must leave
    // the value unchanged and not NaN.
    const Case cases[] = {{"min=\"0\" max=\"1\" floatvalue=\"0.3\"", 30}, // 30 - 2 * 15 = 0
                          {"min=\"2\" max=\"2\" floatvalue=\"2\"", 118}};
    for (const Case& c : cases) {
        auto slider = MakeSlider("", c.width);
        auto element = MakeElement("e", c.element);
        Add(slider, element);
        const float before = element->GetZFloat();
        Press(12, 20);
        Move(20, 20);
        Release(20, 20);
        EXPECT_EQ(element->GetZFloat(), before) << c.element;
        EXPECT_FALSE(std::isnan(element->GetZFloat()));
        EXPECT_EQ(window->GetTrackingView(), nullptr);
        // Removed so that the next case's slider, at the same place, gets the clicks alone.
        window->GetRootView()->RemoveSubview(slider);
    }
}

TEST_F(ZSliderTest, DisabledElementIgnoresInputAndDrawsFaint)
{
    auto slider = MakeSlider("", 118, 20);
    auto element = MakeElement("Gain", "min=\"0\" max=\"1\" floatvalue=\"0.5\"");
    Add(slider, element);
    window->GetRootView()->SetDrawsBackground(true);
    // A full redraw over the drawn background, so the thumb is read over white.
    window->InvalidateAll();
    // The thumb triangle's centre column at (c, H/2): c = 44 + 15.
    const std::uint32_t enabledInk = Pixel(10 + 59, 10 + 8);

    // Disabled while held: the release still ends the gesture.
    Press(10 + 59, 20);
    // Disabled after the press, while the slider is already tracking.
    element->Disable(false);
    Move(10 + 100, 20);
    // A release at local x 100 would move the value if input were still taken; it stays 0.5.
    Release(10 + 100, 20);
    Drain();
    EXPECT_EQ(window->GetTrackingView(), nullptr);
    EXPECT_FALSE(Native().HasCapture());
    EXPECT_EQ(host->calls.back(), "end 0");
    EXPECT_FLOAT_EQ(element->GetZFloat(), 0.5f);
    // The wheel is ignored as well.
    Native().OnWheel(ZPoint(50, 20), 1, {});
    EXPECT_FLOAT_EQ(element->GetZFloat(), 0.5f);

    window->InvalidateAll();
    const std::uint32_t disabledInk = Pixel(10 + 59, 10 + 8);
    // Black at alpha 255 over white, then alpha 64: about 255 - 64 = 191.
    EXPECT_EQ(enabledInk & 0xff, 0u);
    EXPECT_NEAR(static_cast<int>(disabledInk & 0xff), 191, 2);
}

TEST_F(ZSliderTest, DiscreteSnapsByTruncationAndStepsByTheWheel)
{
    auto slider = MakeSlider<ZDiscreteSlider>("");
    auto element = MakeElement("Mode", "int32value=\"0\"", "ZDISCRETE", Choices(5));
    Add(slider, element);
    // Four divisions of 22 px over 88; the grab is the thumb's half (7).
    struct Step {
        int x;
        int index;
    };
    // Local x minus the grab of 7, divided by 22 and truncated: 43 gives 1, 44 gives 2, 87 gives 3
    // and 88 gives 4; 300 clamps to 4 and 0 clamps to the first choice.
    const Step steps[] = {{7 + 43, 1}, {7 + 44, 2}, {7 + 87, 3}, {7 + 88, 4}, {7 + 300, 4}, {0, 0}};
    // The press lands at local 7, the thumb's centre for choice 0.
    Press(10 + 7, 20);
    for (const Step& s : steps) {
        Move(10 + s.x, 20);
        EXPECT_EQ(element->GetDiscrete(), s.index) << s.x;
    }
    Release(10, 20);

    element->SetDiscrete(3, true);
    // Each wheel step moves one choice, clamped to 0..4: 3 goes to 4, stays at 4, goes down by 3
    // to 1, then stops at 0.
    Native().OnWheel(ZPoint(50, 20), 1, {});
    EXPECT_EQ(element->GetDiscrete(), 4);
    Native().OnWheel(ZPoint(50, 20), 1, {});
    EXPECT_EQ(element->GetDiscrete(), 4);
    Native().OnWheel(ZPoint(50, 20), -3, {});
    EXPECT_EQ(element->GetDiscrete(), 1);
    Native().OnWheel(ZPoint(50, 20), -3, {});
    EXPECT_EQ(element->GetDiscrete(), 0);
    // The discrete slider is expected to throw here.
    EXPECT_THROW(slider->ExtractHeader(), ZException);
}

} // namespace
} // namespace osmy
