/*
 * Tests ZDrawingContext, the drawing state that ZBitmap canvases share. The tests cover default
 * colours, behaviour without a surface, the pixels covered by lines, frames and fills with
 * anti-aliasing off, transforms, saved states and scopes, clipping, compositing, and attachment to
 * cairo contexts the drawing context does not own. Most tests draw on a MakeCanvas bitmap and read
 * pixels back with PixelAt or count ink with InkInRow. A few create raw cairo image surfaces to
 * stand as a window's back buffer and pass them in through SetGraphics. RestoreState takes a
 * saved-state pointer and leaves it null, and the scope classes pair a save with a restore around
 * a block.
 */
#include "DrawingTestSupport.h"

#include "ZDrawingContext.h"
#include "ZRegion.h"
#include "ZShading.h"

#include <gtest/gtest.h>

#include <cairo.h>

using namespace osmy;
using namespace osmy::test;

namespace {

// Counts ink pixels in row y between x0 and x1 inclusive.
int InkInRow(ZBitmap& canvas, int y, int x0, int x1)
{
    // Each pixel is read with its own one-pixel lock through PixelAt. x1 is inclusive, so (0, 14)
    // checks 15 pixels.
    int count = 0;
    for (int x = x0; x <= x1; ++x)
        count += IsInk(PixelAt(canvas, x, y)) ? 1 : 0;
    return count;
}

} // namespace

TEST(ZDrawingContextTest, FreshContextReportsGreyFillButFillsBlack)
{
    ZDrawingContext context;
    // The getter reports grey 100, yet the fill below on a fresh bitmap comes out black.
    EXPECT_EQ(context.GetFillColor(), ZColor(100, 100, 100, 255));
    EXPECT_EQ(context.GetPenColor(), ZColor(0, 0, 0, 255));
    EXPECT_FLOAT_EQ(context.GetPenWidth(), 1.0f);
    // No cairo context is attached, and the rectangle is empty.
    EXPECT_EQ(context.GetGraphics(), nullptr);
    EXPECT_EQ(context.GetRect(), ZRect());

    ZBitmap canvas(8, 8, static_cast<ZDrawingContext*>(nullptr), 1, false);
    EXPECT_EQ(canvas.GetFillColor(), ZColor(100, 100, 100, 255));
    canvas.FillRect(0, 0, 8, 8);
    EXPECT_EQ(PixelAt(canvas, 4, 4), kBlack);
}

TEST(ZDrawingContextTest, OperationsWithoutASurfaceDoNothing)
{
    ZDrawingContext context;
    context.SetFont(boost::shared_ptr<ZFont>(new ZFont));
    context.FillRect(0, 0, 10, 10);
    context.DrawLine(0, 0, 10, 10);
    context.DrawString(ZString("text"), ZRect(0, 0, 50, 20), 0, 1, 1);
    context.SetClipRect(ZRect(0, 0, 5, 5));
    // Text measuring needs a surface and reports 0 without one.
    EXPECT_EQ(context.GetTextWidth(ZString("text")), 0.0f);
    EXPECT_EQ(context.GetTextHeight(ZString("text")), 0.0f);
    auto* state = context.SaveState(0);
    context.RestoreState(state);
    // SaveState without a surface gives null, and RestoreState leaves the pointer null.
    EXPECT_EQ(state, nullptr);
}

TEST(ZDrawingContextTest, OnePixelLinesAreCrisp)
{
    auto canvas = MakeCanvas(20, 20);
    canvas->DrawLine(2, 5, 12, 5);  // horizontal
    canvas->DrawLine(15, 2, 15, 12); // vertical
    for (int x = 2; x < 12; ++x)
        EXPECT_EQ(PixelAt(*canvas, x, 5), kBlack) << x;
    // Rows 4 and 6 stay clean: no half-pixel spread.
    EXPECT_EQ(InkInRow(*canvas, 4, 0, 14), 0);
    EXPECT_EQ(InkInRow(*canvas, 6, 0, 14), 0);
    for (int y = 2; y < 12; ++y) {
        EXPECT_EQ(PixelAt(*canvas, 15, y), kBlack) << y;
        EXPECT_EQ(PixelAt(*canvas, 14, y), kWhite) << y;
        EXPECT_EQ(PixelAt(*canvas, 16, y), kWhite) << y;
    }
}

TEST(ZDrawingContextTest, SubPixelPenDrawsOnePixelWideWithoutAntialiasing)
{
    // Widths below one pixel, including 0, are each expected to draw exactly one pixel wide.
    for (float width : {0.25f, 0.5f, 0.0f}) {
        auto canvas = MakeCanvas(20, 20);
        canvas->SetPenWidth(width);
        canvas->DrawLine(2, 8, 17, 8);
        canvas->DrawLine(2, 2, 17, 17); // diagonal: no gaps
        // Row 8, columns 2..16: 15 ink pixels.
        EXPECT_EQ(InkInRow(*canvas, 8, 2, 16), 15) << width;
        // Rows 7 and 9 get one diagonal pixel each and nothing from the horizontal line, so it is
        // not thickened.
        EXPECT_EQ(InkInRow(*canvas, 7, 0, 19) + InkInRow(*canvas, 9, 0, 19), 2) << width; // only the diagonal
        for (int i = 3; i < 16; ++i)
            EXPECT_TRUE(IsInk(PixelAt(*canvas, i, i))) << width << " at " << i;
    }
}

TEST(ZDrawingContextTest, FramesAndFillsCoverTheGdiPixels)
{
    auto canvas = MakeCanvas(20, 20);
    canvas->FrameRect(2, 3, 10, 8); // columns 2 and 10, rows 3 and 8
    // Row 3 from column 2 to column 10 inclusive is 9 pixels, so FrameRect inks its right and
    // bottom edges, unlike FillRect below.
    EXPECT_EQ(InkInRow(*canvas, 3, 0, 19), 9);
    EXPECT_EQ(InkInRow(*canvas, 8, 0, 19), 9);
    // Between the top and bottom edges, only the two sides are inked.
    EXPECT_EQ(InkInRow(*canvas, 5, 0, 19), 2);
    EXPECT_EQ(PixelAt(*canvas, 2, 5), kBlack);
    EXPECT_EQ(PixelAt(*canvas, 10, 5), kBlack);
    EXPECT_EQ(InkInRow(*canvas, 2, 0, 19) + InkInRow(*canvas, 9, 0, 19), 0);

    canvas->SetFillColor(ZColor(255, 0, 0, 255));
    canvas->FillRect(12, 12, 16, 15); // 4 x 3 pixels from (12, 12)
    EXPECT_EQ(PixelAt(*canvas, 12, 12), 0xFFFF0000u);
    EXPECT_EQ(PixelAt(*canvas, 15, 14), 0xFFFF0000u);
    // The right edge 16 and bottom edge 15 are outside the fill.
    EXPECT_EQ(PixelAt(*canvas, 16, 14), kWhite);
    EXPECT_EQ(PixelAt(*canvas, 15, 15), kWhite);
    EXPECT_EQ(PixelAt(*canvas, 11, 12), kWhite);
    canvas->FillRect(5, 15, 3, 18); // inverted: nothing
    EXPECT_EQ(PixelAt(*canvas, 4, 16), kWhite);
}

TEST(ZDrawingContextTest, CrossDrawsBothDiagonals)
{
    auto canvas = MakeCanvas(12, 12);
    canvas->DrawCross(0, 0, 10, 10);
    for (int i = 1; i < 9; ++i) {
        // Both diagonals are checked for i = 1..8, with (i, i) and (10 - i, i). (5, 1) lies on
        // neither.
        EXPECT_TRUE(IsInk(PixelAt(*canvas, i, i))) << i;
        EXPECT_TRUE(IsInk(PixelAt(*canvas, 10 - i, i))) << i;
    }
    EXPECT_EQ(PixelAt(*canvas, 5, 1), kWhite);
}

TEST(ZDrawingContextTest, InvertRectInvertsColours)
{
    auto canvas = MakeCanvas(10, 10);
    canvas->SetFillColor(ZColor(200, 100, 0, 255));
    canvas->FillRect(0, 0, 5, 10);
    canvas->InvertRect(3, 0, 8, 10);
    EXPECT_EQ(PixelAt(*canvas, 1, 1), 0xFFC86400u);
    // Inversion takes each channel to 255 minus it: 200 -> 55 (0x37), 100 -> 155 (0x9B), 0 -> 255,
    // with alpha kept.
    EXPECT_EQ(PixelAt(*canvas, 3, 1), 0xFF379BFFu);
    EXPECT_EQ(PixelAt(*canvas, 6, 1), kBlack);
    // x = 8 is the excluded right edge of the inverted rectangle.
    EXPECT_EQ(PixelAt(*canvas, 8, 1), kWhite);
}

// Pen width after scaling, and the stored factors, which are replaced, not multiplied.
TEST(ZDrawingContextTest, TransformTable)
{
    // Each case holds one or two Scale calls (sx2 of 0 means only one), the pen width set after
    // them, and the expected stored factors and reported pen width.
    struct Case {
        float sx1, sy1, sx2, sy2, penWidth;
        float expectScaleX, expectScaleY, expectPen;
    };
    // The reported pen is the set width divided by the larger magnitude of the last factors. 2 / 4
    // = 0.5; 6 / 3 = 2, using the replacing 3 and not the accumulated 6; 4 / |-4| = 1; 1 / 0.5 =
    // 2.
    const Case cases[] = {
        {2.0f, 4.0f, 0, 0, 2.0f, 2.0f, 4.0f, 0.5f},
        {2.0f, 2.0f, 3.0f, 3.0f, 6.0f, 3.0f, 3.0f, 2.0f},
        {1.0f, 1.0f, 0, 0, 3.0f, 1.0f, 1.0f, 3.0f},
        {-2.0f, -4.0f, 0, 0, 4.0f, -2.0f, -4.0f, 1.0f}, // mirrored both ways: the larger magnitude
        {0.5f, 0.25f, 0, 0, 1.0f, 0.5f, 0.25f, 2.0f},
    };
    for (const Case& c : cases) {
        auto canvas = MakeCanvas(4, 4);
        canvas->Scale(c.sx1, c.sy1);
        if (c.sx2 != 0)
            canvas->Scale(c.sx2, c.sy2);
        canvas->SetPenWidth(c.penWidth);
        EXPECT_FLOAT_EQ(canvas->GetScaleX(), c.expectScaleX);
        EXPECT_FLOAT_EQ(canvas->GetScaleY(), c.expectScaleY);
        EXPECT_FLOAT_EQ(canvas->GetPenWidth(), c.expectPen);
    }

    // Scale(2, 2) then Scale(3, 3): the transform scales by 6.
    auto canvas = MakeCanvas(20, 20);
    canvas->Scale(2, 2);
    canvas->Scale(3, 3);
    // Two units at a combined scale of 6 give pixels 0..11; pixel 12 is outside.
    canvas->FillRect(0, 0, 2, 2); // 12 x 12 pixels
    EXPECT_EQ(PixelAt(*canvas, 11, 11), kBlack);
    EXPECT_EQ(PixelAt(*canvas, 12, 12), kWhite);
    canvas->ResetTransform();
    EXPECT_FLOAT_EQ(canvas->GetScaleX(), 1.0f);
}

TEST(ZDrawingContextTest, SingularScalesAreRefusedAndTheContextStaysAlive)
{
    auto canvas = MakeCanvas(10, 10);
    canvas->Scale(2, 2);
    // Zero, infinite and NaN factors are each refused. The stored factor stays 2 and cairo keeps a
    // success status.
    canvas->Scale(0, 0);
    canvas->Scale(0, 1);
    canvas->Scale(1, std::numeric_limits<float>::infinity());
    canvas->Scale(std::numeric_limits<float>::quiet_NaN(), 1);
    EXPECT_FLOAT_EQ(canvas->GetScaleX(), 2.0f);
    EXPECT_EQ(cairo_status(canvas->GetGraphics()), CAIRO_STATUS_SUCCESS);
    canvas->ResetTransform();
    // After a reset, ordinary drawing still works.
    canvas->FillRect(1, 1, 3, 3);
    EXPECT_EQ(PixelAt(*canvas, 2, 2), kBlack);
}

TEST(ZDrawingContextTest, TranslateAndRotateMoveLaterDrawing)
{
    auto canvas = MakeCanvas(20, 20);
    canvas->Translate(5, 6);
    canvas->FillRect(0, 0, 2, 2);
    // The 2 x 2 fill moves to start at (5, 6).
    EXPECT_EQ(PixelAt(*canvas, 5, 6), kBlack);
    EXPECT_EQ(PixelAt(*canvas, 0, 0), kWhite);
    canvas->ResetTransform();
    // A quarter turn clockwise about (10, 10) takes (12..14, 10) to (10, 12..14).
    canvas->Rotate(10, 10, 90);
    canvas->FillRect(12, 10, 15, 11);
    canvas->ResetTransform();
    // The fill is one pixel tall, y 10 to 11. After the turn it spans x 9 to 10, so the ink lands
    // in pixel column 9, rows 12..14.
    EXPECT_EQ(PixelAt(*canvas, 9, 13), kBlack);
    EXPECT_EQ(PixelAt(*canvas, 13, 10), kWhite);
}

TEST(ZDrawingContextTest, SavedStatesRestoreTransformClipAndModes)
{
    auto canvas = MakeCanvas(20, 20);
    // Saved before any change, so restoring it later undoes everything below.
    auto* outer = canvas->SaveState(0);
    canvas->Translate(10, 0);
    canvas->SetClipRect(ZRect(0, 0, 5, 5));
    auto* inner = canvas->SaveState(0);
    canvas->SetAntialias(true);
    canvas->Translate(0, 10);
    // Restoring inner undoes the anti-aliasing and the second translate, but keeps the first
    // translate and the clip.
    canvas->RestoreState(inner);
    EXPECT_EQ(inner, nullptr);
    EXPECT_EQ(cairo_get_antialias(canvas->GetGraphics()), CAIRO_ANTIALIAS_NONE);
    EXPECT_FALSE(canvas->GetAntialias()); // the flag follows the mode it describes
    canvas->FillRect(0, 0, 20, 20); // translated by 10 and clipped to 5 x 5
    EXPECT_EQ(PixelAt(*canvas, 10, 0), kBlack);
    EXPECT_EQ(PixelAt(*canvas, 14, 4), kBlack);
    // Column 15 lies past the clip's 5 columns, which start at the translated x = 10.
    EXPECT_EQ(PixelAt(*canvas, 15, 4), kWhite);
    EXPECT_EQ(PixelAt(*canvas, 0, 0), kWhite);

    // Restoring the outer state also drops any state saved after it.
    auto* dropped = canvas->SaveState(0);
    canvas->RestoreState(outer);
    canvas->RestoreState(dropped); // already gone: restores nothing, is deleted
    EXPECT_EQ(dropped, nullptr);
    canvas->SetFillColor(ZColor(255, 0, 0, 255));
    canvas->FillRect(0, 0, 20, 20);
    // The clip and translate are gone, so the red fill now reaches (0, 0).
    EXPECT_EQ(PixelAt(*canvas, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(cairo_status(canvas->GetGraphics()), CAIRO_STATUS_SUCCESS);

    // Restoring a null pointer is harmless and leaves it null.
    ZDrawingContext::ZSavedGraphicsState* none = nullptr;
    canvas->RestoreState(none);
    EXPECT_EQ(none, nullptr);
}

TEST(ZDrawingContextTest, StateScopeRestoresAtItsEnd)
{
    auto canvas = MakeCanvas(10, 10);
    {
        // The scope saves on construction and restores at its closing brace, so the translate no
        // longer applies to the fill below.
        ZGraphicsStateScope scope(canvas, 0);
        canvas->Translate(5, 5);
    }
    canvas->FillRect(0, 0, 1, 1);
    EXPECT_EQ(PixelAt(*canvas, 0, 0), kBlack);
    EXPECT_EQ(PixelAt(*canvas, 5, 5), kWhite);
}

// A window keeps its context while its back buffer is made again at every opening. What a view
// turned on inside its paint scope must not reach the next buffer: a filled rectangle there stays
// crisp, not smeared half a pixel onto its top row and left column. A flag given outside any scope
// persists to the next surface.
TEST(ZDrawingContextTest, AntialiasingFromAScopeDoesNotReachTheNextSurface)
{
    // Makes a cairo context over the surface and paints it opaque white.
    auto surface = [](cairo_surface_t* image) {
        cairo_t* cr = cairo_create(image);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        return cr;
    };
    // Flushes, then reads the raw premultiplied word. For opaque pixels this equals the straight
    // ARGB.
    auto pixel = [](cairo_surface_t* image, int x, int y) {
        cairo_surface_flush(image);
        const unsigned char* row = cairo_image_surface_get_data(image) + y * cairo_image_surface_get_stride(image);
        return reinterpret_cast<const std::uint32_t*>(row)[x];
    };
    auto context = boost::shared_ptr<ZDrawingContext>(new ZDrawingContext);
    cairo_surface_t* first = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 10, 10);
    cairo_t* firstGraphics = surface(first);
    context->SetGraphics(firstGraphics);
    {
        // The outer scope stands for a window's paint, and the inner one for a view inside it.
        ZGraphicsStateScope paint(context, 0);
        {
            ZGraphicsStateScope view(context, 0);
            context->SetAntialias(true);
        }
    }
    // With both scopes closed, the flag is back off.
    EXPECT_FALSE(context->GetAntialias());
    context->SetGraphics(nullptr);

    cairo_surface_t* second = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 10, 10);
    cairo_t* secondGraphics = surface(second);
    context->SetGraphics(secondGraphics);
    // Attaching a new cairo context applies the context's own flag, here off.
    EXPECT_EQ(cairo_get_antialias(secondGraphics), CAIRO_ANTIALIAS_NONE);
    context->FillRect(2, 2, 8, 8);
    EXPECT_EQ(pixel(second, 2, 2), kBlack);
    // The left and top neighbours stay white: no smear from anti-aliasing.
    EXPECT_EQ(pixel(second, 1, 2), kWhite);
    EXPECT_EQ(pixel(second, 2, 1), kWhite);
    context->SetGraphics(nullptr);

    // A flag set with no surface attached is kept, and the next attachment applies it.
    context->SetAntialias(true);
    context->SetGraphics(firstGraphics);
    EXPECT_EQ(cairo_get_antialias(firstGraphics), CAIRO_ANTIALIAS_DEFAULT);
    context->SetGraphics(nullptr);

    // The test owns both cairo contexts and surfaces and releases them itself.
    cairo_destroy(firstGraphics);
    cairo_destroy(secondGraphics);
    cairo_surface_destroy(first);
    cairo_surface_destroy(second);
}

TEST(ZDrawingContextTest, ClipRectsAreWholePixelsAndReplaceEachOther)
{
    auto canvas = MakeCanvas(20, 20);
    canvas->SetClipRect(ZRect(2, 2, 6, 6));
    // The second clip replaces the first, so (3, 3), inside only the first, stays white.
    canvas->SetClipRectToo(ZRect(10, 10, 14, 14));
    canvas->FillRect(0, 0, 20, 20);
    EXPECT_EQ(PixelAt(*canvas, 3, 3), kWhite);
    EXPECT_EQ(PixelAt(*canvas, 10, 10), kBlack);
    EXPECT_EQ(PixelAt(*canvas, 13, 13), kBlack);
    // The right and bottom edges, 14, are excluded.
    EXPECT_EQ(PixelAt(*canvas, 14, 13), kWhite);
    EXPECT_EQ(PixelAt(*canvas, 9, 10), kWhite);
}

// A view narrowing its drawing within a paint stays inside the paint's clip as well, and the
// state it saved gives the paint's clip back.
TEST(ZDrawingContextTest, IntersectedClipRectsNarrowTheClipUntilTheStateIsRestored)
{
    auto canvas = MakeCanvas(20, 20);
    canvas->SetClipRect(ZRect(2, 2, 12, 12));
    {
        ZGraphicsStateScope state(canvas, 0);
        // The intersection of (2, 2)-(12, 12) with (8, 8)-(16, 16) is (8, 8)-(12, 12).
        canvas->IntersectClipRect(ZRect(8, 8, 16, 16));
        canvas->FillRect(0, 0, 20, 20);
    }
    EXPECT_EQ(PixelAt(*canvas, 8, 8), kBlack);
    EXPECT_EQ(PixelAt(*canvas, 11, 11), kBlack);
    EXPECT_EQ(PixelAt(*canvas, 12, 11), kWhite);
    EXPECT_EQ(PixelAt(*canvas, 11, 12), kWhite);
    EXPECT_EQ(PixelAt(*canvas, 7, 8), kWhite);
    EXPECT_EQ(PixelAt(*canvas, 3, 3), kWhite);
    canvas->FillRect(0, 0, 20, 20);
    // With the scope closed, the outer clip returns: (3, 3) fills and (12, 12) lies outside.
    EXPECT_EQ(PixelAt(*canvas, 3, 3), kBlack);
    EXPECT_EQ(PixelAt(*canvas, 12, 12), kWhite);
}

TEST(ZDrawingContextTest, ClipPathUsesTheEvenOddRule)
{
    auto canvas = MakeCanvas(20, 20);
    ZPath ring;
    ring.AddLine(ZPoint(0, 0), ZPoint(20, 0));
    ring.LineTo(ZPoint(20, 20));
    ring.LineTo(ZPoint(0, 20));
    ring.Close();
    // A second sub-path, the inner square, begins here. Under the even-odd rule, points inside
    // both squares are excluded.
    ring.MoveTo(ZPoint(5, 5));
    ring.LineTo(ZPoint(15, 5));
    ring.LineTo(ZPoint(15, 15));
    ring.LineTo(ZPoint(5, 15));
    canvas->SetClipPath(ring);
    // Starts at -1 so the fill covers the whole canvas.
    canvas->FillRect(-1, -1, 20, 20);
    EXPECT_EQ(PixelAt(*canvas, 2, 2), kBlack);
    EXPECT_EQ(PixelAt(*canvas, 10, 10), kWhite); // the hole
    EXPECT_EQ(PixelAt(*canvas, 17, 17), kBlack);
}

TEST(ZDrawingContextTest, NeverOwnsTheAttachedSurface)
{
    // A window's back buffer: its own surface and cairo context.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 10, 10);
    cairo_t* buffer = cairo_create(surface);
    {
        ZDrawingContext context;
        context.SetGraphics(buffer);
        context.FillRect(0, 0, 10, 10);
        // The window lets go of its buffer while the context still holds it.
    }
    // Only the test's own reference remains after the context is gone, so the context took none
    // and dropped none.
    EXPECT_EQ(cairo_get_reference_count(buffer), 1u);
    EXPECT_EQ(cairo_status(buffer), CAIRO_STATUS_SUCCESS);
    {
        ZDrawingContext context;
        context.SetGraphics(buffer);
        context.SetGraphics(buffer); // attaching again takes no second reference
        context.SetGraphics(nullptr);
        EXPECT_EQ(cairo_get_reference_count(buffer), 1u);
    }
    cairo_surface_flush(surface);
    // The fill reached the buffer: its first pixel is black.
    EXPECT_EQ(reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(surface))[0], kBlack);
    cairo_destroy(buffer);
    cairo_surface_destroy(surface);
}

TEST(ZDrawingContextTest, WindowDrawingScopeLendsASurfaceForMeasuring)
{
    // Makes the module's private fonts available before a face is named.
    UserInterfaceFonts();
    auto context = boost::shared_ptr<ZDrawingContext>(new ZDrawingContext);
    context->SetFont(boost::shared_ptr<ZFont>(new ZFont(ZString("DejaVu Sans"), 12)));
    // With no surface, measuring gives 0.
    EXPECT_EQ(context->GetTextWidth(ZString("Wide")), 0.0f);
    {
        ZWindowDrawingScope scope(context, nullptr);
        EXPECT_NE(context->GetGraphics(), nullptr);
        // Inside the scope a surface is lent, and measuring gives a real width.
        EXPECT_GT(context->GetTextWidth(ZString("Wide")), 10.0f);
    }
    EXPECT_EQ(context->GetGraphics(), nullptr);

    // A context that has a surface keeps it.
    auto canvas = MakeCanvas(4, 4);
    cairo_t* own = canvas->GetGraphics();
    {
        // A context with its own surface keeps it during and after the scope.
        ZWindowDrawingScope scope(canvas, nullptr);
        EXPECT_EQ(canvas->GetGraphics(), own);
    }
    EXPECT_EQ(canvas->GetGraphics(), own);
}

TEST(ZDrawingContextTest, CompositingCopyReplacesPixels)
{
    auto canvas = MakeCanvas(4, 4);
    canvas->SetCompositing(false);
    canvas->SetFillColor(ZColor(0, 0, 255, 0));
    canvas->FillRect(0, 0, 2, 2);
    // With compositing off, drawing copies: the transparent fill replaces white with 0.
    EXPECT_EQ(PixelAt(*canvas, 0, 0), 0u);
    canvas->SetCompositing(true);
    canvas->SetFillColor(ZColor(0, 0, 0, 0));
    canvas->FillRect(2, 2, 4, 4);
    // With compositing on, a fully transparent fill over white leaves white.
    EXPECT_EQ(PixelAt(*canvas, 3, 3), kWhite);
}
