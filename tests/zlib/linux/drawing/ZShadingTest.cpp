/*
 * Checks shading by painting through a ZShader whose axis runs between two points and then reading
 * back pixel colours with the drawing support helpers. ShadeStrip and ExpectGrey reduce each case
 * to one probe on row 1 of a strip, so a case only names an x and the grey expected there. The
 * cases cover a black-to-white linear gradient with a movable midpoint, what is painted past the
 * axis end, the named shaders, an unknown shader name, shaders that yield no brush, and FillRegion
 * limited to a region with a hole in it.
 */
#include "DrawingTestSupport.h"

#include "ZException.h"
#include "ZRegion.h"
#include "ZShading.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace osmy;
using namespace osmy::test;

namespace {

// A 101-pixel-wide strip shaded from x = 0 to x = 100.
boost::shared_ptr<ZBitmap> ShadeStrip(const boost::shared_ptr<ZShadingFunction>& function)
{
    // The canvas is 110 pixels wide while the axis ends at x = 100, so x = 100 to 109 show what
    // the shader paints beyond its end point.
    auto canvas = MakeCanvas(110, 4);
    ZShader shader(function, ZPoint(0, 0), ZPoint(100, 0));
    canvas->ShadeRect(shader, ZRect(0, 0, 110, 4));
    return canvas;
}

// Red must be within the tolerance of the expected grey, green must equal red and alpha must be
// opaque; blue is not checked.
void ExpectGrey(ZBitmap& canvas, int x, int grey, int tolerance = 2)
{
    const std::uint32_t pixel = PixelAt(canvas, x, 1);
    EXPECT_NEAR(Red(pixel), grey, tolerance) << "at x = " << x;
    EXPECT_EQ(Red(pixel), Green(pixel));
    EXPECT_EQ(Alpha(pixel), 255);
}

} // namespace

TEST(ZShadingTest, LinearGradientAtStartMidpointAndEnd)
{
    struct Case {
        float midpoint;
        int probeX;
        int expected;
    };
    // With midpoint 0.5 the half-way grey of about 128 sits at x = 50; moving the midpoint to 0.25
    // moves that grey to x = 25, and x = 50 then reaches about 170.
    const Case cases[] = {
        {0.5f, 0, 0},     {0.5f, 50, 128},  {0.5f, 99, 252},
        {0.25f, 25, 128}, {0.25f, 50, 170}, {0.75f, 75, 128},
    };
    for (const Case& c : cases) {
        auto canvas =
            ShadeStrip(ZShadingFunction::CreateLinearGradient(ZColor(0, 0, 0), ZColor(255, 255, 255), c.midpoint, 0.5f));
        ExpectGrey(*canvas, c.probeX, c.expected, 3);
    }
}

TEST(ZShadingTest, GradientTilesBeyondItsEnd)
{
    auto canvas = ShadeStrip(ZShadingFunction::CreateLinearGradient(ZColor(0, 0, 0), ZColor(255, 255, 255), 0.5f, 0));
    ExpectGrey(*canvas, 100, 0, 3); // starts over at the second point
    // Five pixels into the repeated span, 5 / 100 of the way from black to white gives about 0.05
    // * 255 = 13.
    ExpectGrey(*canvas, 105, 13, 3);
}

TEST(ZShadingTest, NyquistShadersProbeValues)
{
    struct Case {
        const char* name;
        int start, middle, end;
    };
    // Each named shader has fixed greys at the start, middle and end of the axis; the tolerance
    // widens along the strip, from 0 at x = 0 to 2 at x = 99.
    const Case cases[] = {{"ZNyquistBkgdShader", 40, 73, 40}, {"ZNyquistTitleShader", 88, 162, 73}};
    for (const Case& c : cases) {
        auto canvas = ShadeStrip(ZShadingFunction::CreateByName(ZString(c.name)));
        ExpectGrey(*canvas, 0, c.start, 0);
        ExpectGrey(*canvas, 50, c.middle, 1);
        ExpectGrey(*canvas, 99, c.end, 2);
    }
}

TEST(ZShadingTest, UnknownNameThrows)
{
    try {
        // The name is not one CreateByName recognises, so it throws; the test pins the exception's
        // code, message, source file and line.
        ZShadingFunction::CreateByName(ZString("ZLinearGradientShader"));
        FAIL() << "no exception";
    } catch (const ZException& e) {
        EXPECT_EQ(e.GetCode(), -1);
        EXPECT_EQ(e.GetMessage().ToStdString(), "Unimplemented Shader Function");
        EXPECT_EQ(e.GetSourceFile().ToStdString(), "ZShading");
        EXPECT_EQ(e.GetLine(), 28);
    }
}

TEST(ZShadingTest, DegenerateOrEmptyBrushFillsNothing)
{
    auto canvas = MakeCanvas(10, 10);
    // Equal start and end points give an axis of zero length, so the shader has no brush; a
    // default-constructed ZShadingFunction gives none either.
    ZShader degenerate(ZShadingFunction::CreateLinearGradient(ZColor(255, 0, 0), ZColor(0, 0, 255), 0.5f, 0),
                       ZPoint(5, 5), ZPoint(5, 5));
    EXPECT_FALSE(degenerate.GetBrush());
    canvas->ShadeRect(degenerate, ZRect(0, 0, 10, 10));
    ZShader none(boost::shared_ptr<ZShadingFunction>(new ZShadingFunction), ZPoint(0, 0), ZPoint(5, 5));
    EXPECT_FALSE(none.GetBrush());
    canvas->ShadeRect(none, ZRect(0, 0, 10, 10));
    canvas->FillRegion(none, ZRegion(ZRect(0, 0, 10, 10)));
    // The pixel is still kWhite, so neither ShadeRect nor FillRegion painted anything with a
    // brushless shader.
    EXPECT_EQ(PixelAt(*canvas, 5, 5), kWhite);
}

TEST(ZShadingTest, FillRegionShadesOnlyTheRegion)
{
    auto canvas = MakeCanvas(110, 10);
    ZShader shader(ZShadingFunction::CreateByName(ZString("ZNyquistBkgdShader")), ZPoint(0, 0), ZPoint(100, 0));
    ZRegion region(ZRect(0, 0, 100, 10));
    // Excluding x = 40 to 59 leaves two separate parts of the region to shade.
    region.Exclude(ZRegion(ZRect(40, 0, 60, 10))); // an opaque subview
    canvas->FillRegion(shader, region);
    ExpectGrey(*canvas, 0, 40, 0);
    EXPECT_EQ(PixelAt(*canvas, 50, 1), kWhite);
    // Outside the hole, the grey follows the shader's axis from x = 0 rather than restarting at
    // the edge of each part of the region.
    ExpectGrey(*canvas, 70, 60, 3);
    // x = 100 lies outside the region, so it stays white.
    EXPECT_EQ(PixelAt(*canvas, 100, 1), kWhite);
}
