/*
 * Tests for the metal-styled slider, popup menu, button and divider, and for building these
 * controls by layout class name. Each control comes from a small layout that the fixture's Make
 * wraps around a bounds rect at window position (10, 10). The test adds the control to the window,
 * then drives mouse input or paints, and checks the control's state or samples its pixels.
 */
#include "ControlTestSupport.h"

#include "ZBitmap.h"
#include "ZMetalControls.h"

#include <gtest/gtest.h>

namespace osmy {
namespace {

using namespace test;

class ZMetalControlsTest : public ControlTest
{
protected:
    // Make constructs T straight from the parsed element, so the "X" class attribute does not pick
    // the type. Width and height only size the bounds, whose top-left stays at (10, 10), so window
    // coordinates are local ones plus 10.
    template <class T>
    boost::shared_ptr<T> Make(const std::string& attributes, const std::string& inner = "", int width = 80,
                              int height = 20)
    {
        return boost::shared_ptr<T>(new T(ParseWindowElement(
                                              "<view name=\"m\" class=\"X\" " + attributes +
                                              "><rect name=\"bounds\" left=\"10\" top=\"10\" width=\"" +
                                              std::to_string(width) + "\" height=\"" + std::to_string(height) +
                                              "\"/>" + inner + "</view>"),
                                          &app));
    }
    // The read is bracketed by LockPixels and UnlockPixels, so GetPixel runs on locked pixels and
    // the lock is released before returning.
    static std::uint32_t At(ZBitmap& image, int x, int y)
    {
        image.LockPixels(true);
        const std::uint32_t pixel = image.GetPixel(x, y);
        image.UnlockPixels();
        return pixel;
    }
};

TEST_F(ZMetalControlsTest, MetalSliderAnswersAsASlider)
{
    auto slider = Make<ZMetalSlider>("thumbsize=\"5\" thumbheight=\"8\"");
    EXPECT_STREQ(slider->GetClassName(), "ZSliderClass");
    EXPECT_EQ(slider->GetClassNameString().ToStdString(), "ZSliderClass");
    EXPECT_TRUE(slider->IsKindOf("ZSliderClass"));
    // Writing the slider's body back out is expected to fail with a ZException, even though the
    // class answers as a plain slider.
    EXPECT_THROW(slider->ExtractBody(ParseWindowElement("<view/>")), ZException);
    // It still tracks like a slider.
    auto element = MakeElement("Gain", "min=\"0\" max=\"1\" floatvalue=\"0\"");
    // Binding the element means a release can be checked through the element's value rather than
    // the slider's own state.
    Add(slider, element);
    Press(10 + 2 + 35, 20); // track 80 - 2 * 5, grab at the thumb's middle (2)
    Release(10 + 2 + 35, 20);
    // Releasing halfway along the 70-pixel track gives 35 / 70 = 0.5 on the element's 0..1 range.
    EXPECT_NEAR(element->GetZFloat(), 0.5f, 1e-6f);
}

TEST_F(ZMetalControlsTest, MetalPopupRendersItsFaceUnlessGivenOne)
{
    auto given = Make<ZMetalPopupMenu>("menubitmap=\"TestBackground.png\"");
    Add(given);
    // This popup has no menubitmap but does have a tint, and it is 30 high so there are rows below
    // the shaded part.
    auto rendered = Make<ZMetalPopupMenu>("", "<tintcolor red=\"10\" green=\"20\" blue=\"30\" alpha=\"255\"/>", 80, 30);
    Add(rendered);
    // No face exists before the first paint, so the image is made while drawing.
    EXPECT_EQ(rendered->GetMenuImage(), nullptr);
    // Invalidating and updating at once forces the paint that builds the rendered face.
    window->InvalidateAll();
    window->UpdateNow();
    ASSERT_TRUE(given->GetMenuImage());
    EXPECT_EQ(given->GetMenuImage()->GetWidth(), 8); // the layout's image is kept
    ASSERT_TRUE(rendered->GetMenuImage());
    // The rendered face spans the full 80-pixel bounds width.
    EXPECT_EQ(rendered->GetMenuImage()->GetWidth(), 80);
    // Below the shaded rows the face shows the tint.
    EXPECT_EQ(At(*rendered->GetMenuImage(), 30, 24), 0xff0a141eu);
}

TEST_F(ZMetalControlsTest, MetalButtonRendersItsStatesOverItsBounds)
{
    // The button has no buttonframe rect, so its face covers the whole 60 x 24 bounds.
    auto button = Make<ZMetalButton>("", "<label text=\"Go\" align=\"left\"/>", 60, 24);
    Add(button);
    ASSERT_TRUE(button->GetCurrentImage());
    ZBitmap& off = *button->GetCurrentImage();
    EXPECT_EQ(off.GetWidth(), 60);
    // The face fills the whole bounds (no "buttonframe"): opaque grey in the middle of the lower half.
    const std::uint32_t face = At(off, 50, 18);
    // The top byte must be fully opaque, and the lowest byte must lie strictly between 100 and
    // 200, a mid grey.
    EXPECT_EQ(face >> 24, 0xffu);
    EXPECT_GT(face & 0xff, 100u);
    EXPECT_LT(face & 0xff, 200u);
    EXPECT_EQ(button->GetLabel().ToStdString(), "Go");

    auto framed = Make<ZMetalButton>("", "<rect name=\"buttonframe\" left=\"10\" top=\"4\" width=\"30\" height=\"12\"/>",
                                     60, 24);
    Add(framed);
    // ZRect takes left, top, right, bottom, so the 30 x 12 frame at (10, 4) ends at (40, 16).
    EXPECT_EQ(framed->GetButtonFrame(), ZRect(10, 4, 40, 16));
    // The top byte is 0 here, so the pixel is fully transparent.
    EXPECT_EQ(At(*framed->GetCurrentImage(), 5, 2) >> 24, 0u); // outside the frame and its shadow
}

TEST_F(ZMetalControlsTest, DividerIsEngravedAcrossItsLongSide)
{
    // The divider is 80 wide and 4 high, so its long side runs horizontally.
    auto divider = Make<ZMetalDividerView>("", "", 80, 4);
    Add(divider);
    EXPECT_TRUE(divider->IsKindOf("ZMetalDividerViewClass"));
    // The root view draws a background, which gives the engraving something to darken.
    window->GetRootView()->SetDrawsBackground(true);
    window->InvalidateAll();
    // The light line one below the middle brightens nothing on white; the dark one darkens a little.
    const std::uint32_t dark = Pixel(40, 10 + 2);
    // Row 12 in the window is local row 2, the middle of the 4-row divider. A low byte below 0xff
    // shows the dark line changed the white there.
    EXPECT_LT(dark & 0xff, 0xffu);
}

} // namespace
} // namespace osmy

namespace osmy {
namespace {

using namespace test;

// Each layout class name must create a view through the registry, and that view must answer
// IsKindOf for the listed kind.
TEST_F(ZMetalControlsTest, LayoutNamesMakeTheControls)
{
    // The registry has to know the framework classes before FromXML can resolve any of these
    // names.
    RegisterFrameworkClassesOnce();
    struct Case {
        const char* className;
        const char* kind;
    };
    const Case cases[] = {{"ZArcKnobClass", "ZKnobClass"},
                          {"ZRadioButtonGroupClass", "ZRadioButtonGroupClass"},
                          {"ZFloatEditClass", "ZTextEditClass"},
                          {"ZMetalButtonClass", "ZBitmapButtonClass"},
                          {"ZMetalDividerViewClass", "ZMetalDividerViewClass"},
                          {"ZMetalPopupMenuClass", "ZPopupMenuClass"},
                          {"ZMetalSliderClass", "ZSliderClass"}};
    for (const Case& c : cases) {
        auto view = FromXML<ZView>(std::string("<view name=\"v\" class=\"") + c.className +
                                   "\"><rect name=\"bounds\" left=\"0\" top=\"0\" width=\"40\" height=\"20\"/></view>");
        // The class name is streamed into each failure so the failing case can be found.
        ASSERT_TRUE(view) << c.className;
        EXPECT_TRUE(view->IsKindOf(c.kind)) << c.className;
    }
}

} // namespace
} // namespace osmy
