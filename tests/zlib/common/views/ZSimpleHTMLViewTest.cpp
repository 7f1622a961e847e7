/*
 * Checks that a simple HTML view turns an HTML resource into one rendered bitmap laid out in the
 * view's own coordinates. The fixture opens a 300 by 300 window. Make parses a 200 by 140 view
 * with a height-12 Arial font, a grey background and the named resource. Rendered then adds that
 * view to the root view, which is where the tests expect the image to exist. Pixels and InkedRows
 * read the bitmap back, so renders of different resources or positions can be compared and the
 * heading's vertical place measured.
 */
#include "WindowTestSupport.h"

#include "ZBitmap.h"
#include "ZException.h"
#include "ZFont.h"
#include "ZSimpleHTMLView.h"

#include <gtest/gtest.h>

namespace osmy {
namespace {

using namespace test;

// Copies every pixel row by row, so two whole renders compare with one vector equality; every
// GetPixel sits between LockPixels and UnlockPixels.
std::vector<std::uint32_t> Pixels(ZBitmap& image)
{
    std::vector<std::uint32_t> pixels;
    image.LockPixels(true);
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            pixels.push_back(image.GetPixel(x, y));
    image.UnlockPixels();
    return pixels;
}

// First and last rows holding any ink (non-transparent pixels).
std::pair<int, int> InkedRows(ZBitmap& image)
{
    // Both stay -1 when no pixel has a non-zero top byte, so a blank image gives {-1, -1}.
    int first = -1, last = -1;
    image.LockPixels(true);
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            if ((image.GetPixel(x, y) >> 24) != 0) {
                if (first < 0)
                    first = y;
                last = y;
                // One inked pixel settles the row, so the scan moves on to the next row; last is
                // overwritten on each inked row and ends on the lowest one.
                break;
            }
    image.UnlockPixels();
    return {first, last};
}

class ZSimpleHTMLViewTest : public ::testing::Test
{
protected:
    ZWindowWorld world;
    ZWindowTestApp app;
    boost::shared_ptr<ZWindow> window;

    void SetUp() override
    {
        window.reset(new ZWindow(ParseWindowElement(WindowTypeXML("", "", 300, 300)), &app));
        window->CreateNativeWindow(nullptr, ZWindowHandle{});
        window->AttachViews();
    }
    // Only constructs the view without attaching it, which lets
    // MissingResourceFailsTheConstruction see a throw from the constructor alone.
    boost::shared_ptr<ZSimpleHTMLView> Make(const std::string& resource, int left = 0, int top = 0)
    {
        return boost::shared_ptr<ZSimpleHTMLView>(new ZSimpleHTMLView(
            ParseWindowElement("<view name=\"help\" class=\"ZSimpleHTMLViewClass\"><rect name=\"bounds\" left=\"" +
                               std::to_string(left) + "\" top=\"" + std::to_string(top) +
                               "\" width=\"200\" height=\"140\"/><font typeface=\"Arial\" height=\"12\"/>"
                               "<backgrndcolor red=\"200\" green=\"200\" blue=\"200\" alpha=\"255\"/><html resource=\"" +
                               resource + "\"/></view>"),
            &app));
    }
    boost::shared_ptr<ZSimpleHTMLView> Rendered(const std::string& resource, int left = 0, int top = 0)
    {
        auto view = Make(resource, left, top);
        window->GetRootView()->AddSubview(view);
        // A non-fatal check, so the view is still returned and the caller's own checks run even
        // when no image was made.
        EXPECT_TRUE(view->GetRenderedImage());
        return view;
    }
};

TEST_F(ZSimpleHTMLViewTest, OnlyTopLevelHeadingsAndParagraphsTakeSpace)
{
    auto full = Rendered("help_full.html");
    auto plain = Rendered("help_plain.html");
    // Identical pixel vectors mean both resources render to the very same image.
    EXPECT_EQ(Pixels(*full->GetRenderedImage()), Pixels(*plain->GetRenderedImage()));
}

TEST_F(ZSimpleHTMLViewTest, HeadingStartsTwentyPixelsDownAndLineBreaksPushTheNextBlock)
{
    auto plain = Rendered("help_plain.html");
    auto oneLine = Rendered("help_oneline.html");
    const auto [first, last] = InkedRows(*plain->GetRenderedImage());
    // The first inked row must fall in 20..33, no more than 14 rows below the 20 pixel offset.
    EXPECT_GE(first, 20);
    EXPECT_LT(first, 20 + 14);
    const auto [first1, last1] = InkedRows(*oneLine->GetRenderedImage());
    // Both resources start their heading on the same row; only where the ink ends differs.
    EXPECT_EQ(first1, first);
    EXPECT_GE(last - last1, 10); // the second line of the paragraph moved the last block down a line
    // The heading's size was borrowed from the view's own font and given back.
    EXPECT_EQ(plain->GetFont()->GetHeight(), 12);
    EXPECT_FALSE(plain->GetFont()->IsBold());
}

TEST_F(ZSimpleHTMLViewTest, LaidOutInItsOwnCoordinatesAndRenderedOnce)
{
    auto atOrigin = Rendered("help_plain.html");
    // Placed at (30, 40) instead of the origin yet pixel-identical, so the layout does not depend
    // on the view's position.
    auto shifted = Rendered("help_plain.html", 30, 40);
    EXPECT_EQ(Pixels(*atOrigin->GetRenderedImage()), Pixels(*shifted->GetRenderedImage()));

    // The raw pointer is kept only to compare identity after the view is detached, shrunk to 50 by
    // 50 and attached again: the same bitmap, still 200 wide, means no second render.
    const ZBitmap* image = shifted->GetRenderedImage().get();
    window->GetRootView()->RemoveSubview(shifted);
    shifted->SetSize(50, 50);
    window->GetRootView()->AddSubview(shifted);
    EXPECT_EQ(shifted->GetRenderedImage().get(), image);
    EXPECT_EQ(image->GetWidth(), 200);
}

TEST_F(ZSimpleHTMLViewTest, MissingResourceFailsTheConstruction)
{
    try {
        Make("nothere.html");
        // Reached only if the construction did not throw.
        FAIL();
    } catch (const ZException& e) {
        EXPECT_EQ(e.GetCode(), -1);
        EXPECT_EQ(e.GetMessage().ToUTF8String(), "Application failed to load HTML resource.");
    }
    // An element with no bounds, font or html still constructs without throwing.
    auto none = boost::shared_ptr<ZSimpleHTMLView>(
        new ZSimpleHTMLView(ParseWindowElement("<view name=\"h\"/>"), &app));
    window->GetRootView()->AddSubview(none); // no text: attaches and draws its background only
    EXPECT_FALSE(none->GetDocumentText());
}

} // namespace
} // namespace osmy
