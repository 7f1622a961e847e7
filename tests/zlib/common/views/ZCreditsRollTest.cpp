/*
 * These tests cover ZCreditsRoll, a view that paints its credit lines into one tall roll image and
 * scrolls through it on a timer. RollXML builds the view with a black background, a white pen and
 * a 10-pixel font, so any non-black pixel is ink. Show makes a fresh 200 by 100 window for each
 * call and attaches the roll. The cases check roll height (14 pixels per line plus two lines),
 * line attributes and spacing, image centring, the start delay and wrap of scrolling, drawing at
 * an offset, and that writing back throws.
 */
#include "WindowTestSupport.h"

#include "ZBitmap.h"
#include "ZCreditsRoll.h"
#include "ZException.h"

#include <gtest/gtest.h>

namespace osmy {
namespace {

using namespace test;

// The default extra elements give black on white-pen contrast; FirstInkedRow depends on the
// background being pure black.
std::string RollXML(const std::string& lines, int width = 100, int height = 40,
                    const std::string& extra = "<backgrndcolor red=\"0\" green=\"0\" blue=\"0\" alpha=\"255\"/>"
                                               "<pencolor red=\"255\" green=\"255\" blue=\"255\" alpha=\"255\"/>"
                                               "<font typeface=\"Arial\" height=\"10\"/>")
{
    return "<view name=\"roll\" class=\"ZCreditsRollClass\"><rect name=\"bounds\" left=\"0\" top=\"0\" width=\"" +
           std::to_string(width) + "\" height=\"" + std::to_string(height) + "\"/>" + extra + "<creditslist>" + lines +
           "</creditslist></view>";
}

// First row of the roll image with any lit (non-black) pixel, or -1.
int FirstInkedRow(ZBitmap& image)
{
    // The mask drops the top byte of each pixel. The break leaves the row scan, and found >= 0
    // stops the outer loop.
    image.LockPixels(true);
    int found = -1;
    for (int y = 0; y < image.GetHeight() && found < 0; ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            if ((image.GetPixel(x, y) & 0x00FFFFFFu) != 0) {
                found = y;
                break;
            }
    image.UnlockPixels();
    return found;
}

class ZCreditsRollTest : public ::testing::Test
{
protected:
    ZWindowWorld world;
    ZWindowTestApp app;
    boost::shared_ptr<ZWindow> window;
    // The raw pointer is kept for calls, and held keeps the roll alive after it is removed from
    // the window.
    ZCreditsRoll* roll = nullptr;
    boost::shared_ptr<ZCreditsRoll> held;

    void Show(const std::string& xml)
    {
        // A new window and roll replace the old ones on every Show, so each loop case starts from
        // a fresh roll.
        window.reset(new ZWindow(ParseWindowElement(WindowTypeXML("", "", 200, 100)), &app));
        auto view = boost::shared_ptr<ZCreditsRoll>(new ZCreditsRoll(ParseWindowElement(xml), &app));
        roll = view.get();
        held = view;
        window->GetRootView()->AddSubview(view);
        window->CreateNativeWindow(nullptr, ZWindowHandle{});
        window->Show();
    }
};

TEST_F(ZCreditsRollTest, RollHeightAllowsFourteenPixelsPerLinePlusTwo)
{
    // Expected heights: 0 lines give 28, 1 line gives 42, 45 lines give 658. The image must match
    // the height and the 100-pixel view width.
    for (int count : {0, 1, 45}) {
        std::string lines;
        for (int i = 0; i < count; ++i)
            lines += "<credittext text=\"x\"/>";
        lines += "<other />"; // adds no line
        Show(RollXML(lines));
        EXPECT_EQ(roll->CountLines(), static_cast<std::size_t>(count));
        EXPECT_EQ(roll->GetRollHeight(), 14 * (count + 2)) << count;
        ASSERT_TRUE(roll->GetRollImage());
        EXPECT_EQ(roll->GetRollImage()->GetHeight(), roll->GetRollHeight());
        EXPECT_EQ(roll->GetRollImage()->GetWidth(), 100);
    }
}

TEST_F(ZCreditsRollTest, TextLinesReadTheirAttributes)
{
    Show(RollXML("<credittext text=\"A\" style=\"bold\" align=\"center\" fontheight=\"16\"/>"
                 "<credittext text=\"B\" style=\"Bold\" align=\"right\"/><credittext />"));
    ASSERT_EQ(roll->CountLines(), 3u);
    struct Expected
    {
        const char* text;
        bool bold;
        int align, height;
    };
    // "bold" sets bold, but "Bold" does not. Center maps to 0, and right maps to 1, as does a
    // missing align. A missing fontheight reads -1, and every text line has type 1.
    const Expected expected[] = {{"A", true, 0, 16}, {"B", false, 1, -1}, {"", false, 1, -1}};
    // The list is private to the roll; read the lines back through a fresh roll of the same XML.
    ZCreditsTextLine a(ParseWindowElement("<credittext text=\"A\" style=\"bold\" align=\"center\" fontheight=\"16\"/>"),
                       &app);
    ZCreditsTextLine b(ParseWindowElement("<credittext text=\"B\" style=\"Bold\" align=\"right\"/>"), &app);
    ZCreditsTextLine c(ParseWindowElement("<credittext />"), &app);
    const ZCreditsTextLine* lines[] = {&a, &b, &c};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(lines[i]->GetType(), 1);
        EXPECT_EQ(lines[i]->GetText().ToUTF8String(), expected[i].text);
        EXPECT_EQ(lines[i]->IsBold(), expected[i].bold) << i;
        EXPECT_EQ(lines[i]->GetAlignment(), expected[i].align) << i;
        EXPECT_EQ(lines[i]->GetFontHeight(), expected[i].height) << i;
    }
}

TEST_F(ZCreditsRollTest, LinesAdvanceByTheirFontHeightPlusTwo)
{
    struct Case
    {
        std::string first;
        int advance;
    };
    // The second line's ink must start between advance and advance + 10: 16 + 2 = 18, the roll
    // font's 10 + 2 = 12, and an image line with no bitmap adds 0.
    const Case cases[] = {
        {"<credittext text=\"\" fontheight=\"16\"/>", 18}, // an empty text still takes its height
        {"<credittext text=\"\"/>", 12},                   // the roll's own 10-pixel font
        {"<creditimage />", 0},                             // no image: nothing, no advance
    };
    for (const Case& c : cases) {
        Show(RollXML(c.first + "<credittext text=\"HHHH\"/>"));
        const int row = FirstInkedRow(*roll->GetRollImage());
        EXPECT_GE(row, c.advance) << c.first;
        EXPECT_LT(row, c.advance + 10) << c.first;
    }
}

TEST_F(ZCreditsRollTest, ImageLinesAreCentredWithTruncation)
{
    Show(RollXML("<creditimage bitmap=\"TestBackground.png\"/>", 23)); // 8 x 6 image
    ZBitmap& image = *roll->GetRollImage();
    image.LockPixels(true);
    // The 8-pixel image fills columns 7..14, so columns 6 and 15 stay black.
    EXPECT_EQ(image.GetPixel(6, 0) & 0x00FFFFFFu, 0u);
    EXPECT_NE(image.GetPixel(7, 0) & 0x00FFFFFFu, 0u);  // (23 - 8) / 2 = 7
    EXPECT_NE(image.GetPixel(14, 0) & 0x00FFFFFFu, 0u);
    EXPECT_EQ(image.GetPixel(15, 0) & 0x00FFFFFFu, 0u);
    image.UnlockPixels();
}

TEST_F(ZCreditsRollTest, WaitsSeventyFiveTicksThenScrollsAndWraps)
{
    // One line gives 14 * (1 + 2) = 42.
    Show(RollXML("<credittext text=\"x\"/>", 100, 10)); // roll height 42
    const int timer = roll->GetRollTimer();
    ASSERT_NE(timer, 0);
    EXPECT_EQ(ZWindow::GetTimerPeriod(timer), 66u);
    // For 75 ticks of 66 ms the offset stays 0; the 76th tick moves it to 1.
    world.loop.Advance(66 * 75);
    EXPECT_EQ(roll->GetScrollOffset(), 0);
    world.loop.Advance(66);
    EXPECT_EQ(roll->GetScrollOffset(), 1);
    // 41 more ticks reach 42, the roll height, and the next tick wraps to 0.
    world.loop.Advance(66 * 41);
    EXPECT_EQ(roll->GetScrollOffset(), 42); // the roll's height: shown as the top again
    world.loop.Advance(66);
    EXPECT_EQ(roll->GetScrollOffset(), 0);
    // An unknown timer id is not handled and returns false.
    EXPECT_FALSE(roll->HandleTimer(static_cast<std::uint32_t>(timer) + 1000));

    // Detaching stops the timer; the spent delay is not spent again.
    window->GetRootView()->RemoveSubview(held);
    EXPECT_EQ(roll->GetRollTimer(), 0);
    EXPECT_EQ(roll->GetStartDelay(), 0);
}

TEST_F(ZCreditsRollTest, DrawsTheBandAtTheOffsetAndWrapsToTheTop)
{
    // Black roll, white text only in the first line: find where the text shows in the view.
    Show(RollXML("<credittext text=\"HHHH\"/><credittext text=\"\"/><credittext text=\"\"/>", 100, 20));
    // Three lines give a roll height of 14 * 5 = 70.
    const int inked = FirstInkedRow(*roll->GetRollImage()); // roll height 70
    // A 100 by 20 bitmap stands in as the drawing context. The no-op deleter leaves its lifetime
    // to this scope.
    ZBitmap view(100, 20, window->GetDrawingContext(), 1, false);
    auto context = boost::shared_ptr<ZDrawingContext>(&view, [](ZDrawingContext*) {});
    const struct
    {
        int offset, expectedRow;
    } cases[] = {{0, inked}, {inked, 0}, {60, 10 + inked}, {70, inked}};
    for (const auto& c : cases) {
        // Clearing to black before each draw keeps ink left by an earlier case from being found.
        view.LockPixels(false);
        view.FillPixels(ZColor(0, 0, 0, 255));
        view.UnlockPixels();
        roll->SetDrawingContext(context);
        roll->SetScrollOffset(c.offset);
        roll->Draw(ZRect(0, 0, 100, 20));
        EXPECT_EQ(FirstInkedRow(view), c.expectedRow) << c.offset;
    }
    // The window's context is restored so the roll is not left holding the local bitmap after the
    // test.
    roll->SetDrawingContext(window->GetDrawingContext());
}

TEST_F(ZCreditsRollTest, CannotBeWrittenBack)
{
    Show(RollXML(""));
    try {
        roll->ExtractHeader();
        // Reaching this line means ExtractHeader returned instead of throwing.
        FAIL();
    } catch (const ZException& e) {
        EXPECT_EQ(e.GetCode(), -2);
        EXPECT_EQ(e.GetMessage().ToUTF8String(), "Implement ExtractHeader\n");
    }
    EXPECT_THROW(roll->ExtractBody(ParseWindowElement("<v/>")), ZException);
}

} // namespace
} // namespace osmy
