// The SDK's editor view: custom views made by name through registered factories.

#include "CCustomView.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace osmy::dae;

namespace {

// Counts CountingView draws; the second test zeroes it just before drawing.
int gDrawn = 0;
struct CountingView : CCustomView {
    // Asserts the width of 30 that the second test gives AddCustomView, so a view drawn at any
    // other rectangle fails here.
    void Draw(const DAERect& area) override
    {
        EXPECT_EQ(area.right - area.left, 30);
        ++gDrawn;
    }
};
CCustomView* MakeCounting() { return new CountingView; }
CCustomView* MakeNothing() { return nullptr; }

} // namespace

TEST(CNoResourceViewTest, CustomViewNamesAreFourCharactersBetweenTheMarkAndTheBracket)
{
    // A name counts only as '!', exactly four characters, then '[' with a closing ']'. Three or
    // five characters, no mark, no bracket, an unclosed bracket, empty text and null all give 0.
    const std::vector<std::pair<const char*, OSType>> cases = {
        {"!ZLib[('NoID')]", FourCC('Z', 'L', 'i', 'b')},
        {"!Abcd[]", FourCC('A', 'b', 'c', 'd')},
        {"!ZLi[('NoID')]", 0},
        {"!ZLibX[('NoID')]", 0},
        {"ZLib[('NoID')]", 0},
        {"!ZLib", 0},
        {"!ZLib[('NoID')", 0},
        {"", 0},
        {nullptr, 0},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text ? text : "(null)");
        EXPECT_EQ(CustomViewName(text), expected);
    }
}

TEST(CNoResourceViewTest, ViewsComeFromTheRegisteredFactoryAndDrawAtTheirRectangles)
{
    RegisterCustomViewFactory(FourCC('T', 'e', 's', 't'), &MakeCounting);
    RegisterCustomViewFactory(FourCC('N', 'o', 'n', 'e'), &MakeNothing);
    CNoResourceView view(30, 20);
    std::int16_t width = 0, height = 0;
    view.GetSize(&width, &height);
    EXPECT_EQ(width, 30);
    EXPECT_EQ(height, 20);
    // Unknown names, a factory that makes nothing and a malformed text add nothing.
    EXPECT_EQ(view.AddCustomView("!Unkn[x]", 0, 0, 30, 20), nullptr);
    EXPECT_EQ(view.AddCustomView("!None[x]", 0, 0, 30, 20), nullptr);
    EXPECT_EQ(view.AddCustomView("Test", 0, 0, 30, 20), nullptr);
    // Its rectangle is the position plus the size: right 5 + 30 = 35, bottom 7 + 20 = 27.
    CCustomView* made = view.AddCustomView("!Test[('NoID')]", 5, 7, 30, 20);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetRect().left, 5);
    EXPECT_EQ(made->GetRect().top, 7);
    EXPECT_EQ(made->GetRect().right, 35);
    EXPECT_EQ(made->GetRect().bottom, 27);
    gDrawn = 0;
    view.Draw();
    // Exactly one draw, so the refused additions above left no view behind.
    EXPECT_EQ(gDrawn, 1);
    // A state set on the view reaches its custom views.
    view.SetState(1);
    EXPECT_EQ(made->GetState(), 1);
    view.SetState(0);
    EXPECT_EQ(made->GetState(), 0);
    // Unregistered again: no more views of that name.
    RegisterCustomViewFactory(FourCC('T', 'e', 's', 't'), nullptr);
    EXPECT_EQ(view.AddCustomView("!Test[('NoID')]", 0, 0, 30, 20), nullptr);
}
