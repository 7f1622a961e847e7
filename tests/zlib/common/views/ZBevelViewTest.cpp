/*
 * Tests for the bevel and panel views ZBevelView, DrawImage, ZWorkAreaBackground and
 * ZGraphAreaBackground, built from XML with FromXML and drawn into the ControlTest window. Rect
 * and Colour build the named rectangles and colour elements the views read, and Bevel wraps them
 * in a ZBevelViewClass element. Most checks read single canvas pixels as ARGB words after Add,
 * where 0xffffffff means nothing was painted there. Each expected word fixes where a view painted
 * and in which colour.
 */
#include "ControlTestSupport.h"

#include "ZBevelView.h"
#include "ZException.h"
#include "ZRegion.h"

#include <gtest/gtest.h>

namespace osmy {
namespace {

using namespace test;

std::string Rect(int l, int t, int w, int h, const char* name = "bounds")
{
    return std::string("<rect name=\"") + name + "\" left=\"" + std::to_string(l) + "\" top=\"" + std::to_string(t) +
           "\" width=\"" + std::to_string(w) + "\" height=\"" + std::to_string(h) + "\"/>";
}

std::string Colour(const char* name, int r, int g, int b)
{
    return std::string("<color name=\"") + name + "\" red=\"" + std::to_string(r) + "\" green=\"" + std::to_string(g) +
           "\" blue=\"" + std::to_string(b) + "\" alpha=\"255\"/>";
}

class ZBevelViewTest : public ControlTest
{
protected:
    boost::shared_ptr<ZBevelView> Bevel(const std::string& attrs, const std::string& inner, int l, int t, int w, int h)
    {
        return FromXML<ZBevelView>("<view name=\"bevel\" class=\"ZBevelViewClass\" " + attrs + ">" +
                                   Rect(l, t, w, h) + inner + "</view>");
    }
};

TEST_F(ZBevelViewTest, RoundedRadiusRules)
{
    struct Case
    {
        ZRect bounds;
        int radius;
    } const cases[] = {
        {ZRect(0, 0, 40, 20), 5}, {ZRect(0, 0, 40, 8), 4}, {ZRect(0, 0, 6, 30), 3}, {ZRect(0, 0, 40, 9), 4},
        {ZRect(0, 0, 0, 0), 0},
    };
    // The cases fit a radius of at most 5 that is also at most half the smaller side, rounded
    // down. For example, 40x9 gives 9 / 2 = 4, 6x30 gives 3, and an empty rect gives 0.
    for (const Case& c : cases)
        EXPECT_EQ(RoundedOutlineRadius(c.bounds), c.radius) << c.bounds.right << "x" << c.bounds.bottom;
}

TEST_F(ZBevelViewTest, SquareBevelStepsFromTheHighlightToTheBase)
{
    const ZColor base(169, 169, 169, 255), high(105, 105, 105, 255);
    EXPECT_EQ(ZBevelView::StepColor(base, high, 2, 2, true), high);
    // Step 1 of 2 is midway: (169 + 105) / 2 = 137, or 0x89. Towards the lowlight it is (169 +
    // 201) / 2 = 185, or 0xb9. Step 2 of 2 is the colour itself.
    EXPECT_EQ(ZBevelView::StepColor(base, high, 2, 1, true), ZColor(137, 137, 137, 255));
    EXPECT_EQ(ZBevelView::StepColor(base, ZColor(201, 201, 201, 255), 2, 1, false), ZColor(185, 185, 185, 255));

    auto bevel = Bevel("bevelsize=\"2\"",
                       Colour("bevelbase", 169, 169, 169) + Colour("bevelhighlight", 105, 105, 105) +
                           Colour("bevellowlight", 201, 201, 201),
                       10, 10, 40, 30);
    Add(bevel);
    // The bevel starts at (10,10), so row 10 is its outermost top line, in highlight 105 = 0x69.
    EXPECT_EQ(Pixel(30, 10), 0xff696969u); // outer top line: the highlight
    EXPECT_EQ(Pixel(30, 11), 0xff898989u); // inner one: a step towards the base
    EXPECT_EQ(Pixel(10, 25), 0xff696969u); // outer left line
    EXPECT_EQ(Pixel(49, 25), 0xffb9b9b9u); // inner right line, one step from the base towards the lowlight
    // ZBevelView refuses to serialise its header and body; both throw ZException.
    EXPECT_THROW(bevel->ExtractHeader(), ZException);
    EXPECT_THROW(bevel->ExtractBody(boost::make_shared<ZXMLElement>("view")), ZException);
}

TEST_F(ZBevelViewTest, SquareBevelOfSizeZeroDrawsNothing)
{
    Add(Bevel("", Colour("bevelbase", 0, 0, 0) + Colour("bevelhighlight", 0, 0, 0), 10, 10, 40, 30));
    // With bevelsize absent, the black colours never reach the canvas, so the top edge stays
    // white.
    for (int x : {10, 11, 30, 49})
        EXPECT_EQ(Pixel(x, 10), 0xffffffffu) << x;
}

TEST_F(ZBevelViewTest, RoundedWellIgnoresTheColours)
{
    Add(Bevel("radius=\"5\"", "", 0, 0, 50, 30));
    Add(Bevel("radius=\"5\"", Colour("bevelbase", 255, 0, 0) + Colour("bevelhighlight", 0, 0, 255), 60, 0, 50, 30));
    bool shaded = false;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 50; ++x) {
            // Two rounded wells 60 apart, one with colours and one without, must match pixel for
            // pixel. shaded then proves they drew at all.
            ASSERT_EQ(Pixel(x, y), Pixel(x + 60, y)) << x << "," << y;
            shaded = shaded || Pixel(x, y) != 0xffffffffu;
        }
    EXPECT_TRUE(shaded);
}

TEST_F(ZBevelViewTest, DrawImageShowsItsResource)
{
    auto view = FromXML<ZView>("<view name=\"img\" class=\"DrawImageClass\" imagefile=\"TestButton_On.png\">" +
                               Rect(20, 20, 10, 10) + "</view>");
    auto image = boost::dynamic_pointer_cast<DrawImage>(view);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->GetImageName().ToStdString(), "TestButton_On.png");
    Add(view);
    ZBitmap resource(ZString("TestButton_On.png"), &app);
    resource.LockPixels(true);
    // The resource's alpha is forced to opaque because canvas words are compared opaque. The view
    // sits at (20,20), so canvas (21,21) shows image pixel (1,1).
    const std::uint32_t word = resource.GetPixel(1, 1) | 0xff000000u;
    resource.UnlockPixels();
    EXPECT_EQ(Pixel(21, 21), word);
    EXPECT_EQ(Pixel(26, 26), 0xffffffffu); // the image is 4 x 4
}

TEST_F(ZBevelViewTest, WorkAreaTilesItsBackgroundInsideTheRoundedOutline)
{
    // Columns come from ceil(434 / 100) = 5 and rows from ceil(290 / 100) = 3, returned as rows
    // first. A zero tile size gives no grid.
    EXPECT_EQ(ZWorkAreaBackground::TileGrid(434, 290, 100, 100), (std::pair<int, int>(3, 5)));
    EXPECT_EQ(ZWorkAreaBackground::TileGrid(434, 290, 0, 100), (std::pair<int, int>(0, 0)));

    auto area = FromXML<ZWorkAreaBackground>("<view name=\"work\" class=\"ZWorkAreaBackgroundClass\">" +
                                             Rect(0, 0, 40, 30) + Rect(1, 2, 10, 5, "titleframe") + "</view>");
    ASSERT_TRUE(area);
    // The title rect's width and height become right and bottom: 1 + 10 = 11 and 2 + 5 = 7.
    EXPECT_EQ(area->GetTitleFrame(), ZRect(1, 2, 11, 7));
    // The opaque region is the 40x30 bounds inset by 2 on every side.
    EXPECT_EQ(area->GetOpaqueRegion().GetBounds(window->GetDrawingContext()), ZRect(2, 2, 38, 28));
    area->SetBackgroundBitmap(new ZBitmap(8, 8, static_cast<ZDrawingContext*>(nullptr), 0, false));
    area->GetBackgroundBitmap()->LockPixels(false);
    area->GetBackgroundBitmap()->FillPixels(ZColor(0, 0, 200, 255));
    area->GetBackgroundBitmap()->UnlockPixels();
    area->SetDrawsBackground(true);
    Add(area);
    // 0xc8 is the 200 blue of the 8x8 tile.
    EXPECT_EQ(Pixel(20, 15), 0xff0000c8u);
    EXPECT_EQ(Pixel(35, 25), 0xff0000c8u); // tiles reach the far corner
    EXPECT_EQ(Pixel(0, 0), 0xffffffffu);   // outside the rounded corner

    // Without a background image nothing is tiled.
    auto bare = FromXML<ZWorkAreaBackground>("<view name=\"bare\" class=\"ZWorkAreaBackgroundClass\">" +
                                             Rect(50, 0, 40, 30) + "</view>");
    bare->SetDrawsBackground(true);
    Add(bare);
    window->UpdateNow();
    // Even with no background image to tile, the view still ends up with a cached image after an
    // immediate update.
    EXPECT_TRUE(bare->HasCachedImage());
}

TEST_F(ZBevelViewTest, GraphAreaPanelWithAndWithoutTitle)
{
    auto titled = FromXML<ZGraphAreaBackground>(
        "<view name=\"g\" class=\"ZGraphAreaBackgroundClass\">" + Rect(0, 0, 100, 60) +
        Rect(0, 0, 100, 20, "titleframe") + "<label text=\"Gate\" align=\"center\"/></view>");
    auto plain = FromXML<ZGraphAreaBackground>("<view name=\"p\" class=\"ZGraphAreaBackgroundClass\">" +
                                               Rect(100, 0, 100, 60) + "<label text=\"Ignored\"/></view>");
    ASSERT_TRUE(titled && plain);
    EXPECT_EQ(titled->GetTitle().ToStdString(), "Gate");
    // The title and its alignment come from the label; "center" maps to 0. Without a title frame
    // the label is ignored and the alignment is 1.
    EXPECT_EQ(titled->GetTitleAlignment(), 0);
    EXPECT_EQ(plain->GetTitleAlignment(), 1);
    EXPECT_TRUE(titled->GetDrawsBackground());
    Add(titled);
    Add(plain);
    // 0xaf is the panel fill. The titled panel draws two lines at the bottom of its title frame,
    // 0x83 at y 20 and 0x98 at y 19, while the plain panel keeps its fill on those rows.
    EXPECT_EQ(Pixel(50, 40), 0xffafafafu);
    EXPECT_EQ(Pixel(80, 20), 0xff838383u); // the title line
    EXPECT_EQ(Pixel(80, 19), 0xff989898u); // and the one above it
    EXPECT_EQ(Pixel(180, 20), 0xffafafafu);
    EXPECT_EQ(Pixel(180, 19), 0xffafafafu);
}

} // namespace
} // namespace osmy
