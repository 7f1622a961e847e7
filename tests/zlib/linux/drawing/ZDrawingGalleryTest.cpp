/*
 * Draws one sample of each drawing feature onto a 320 by 200 canvas and saves it as a PNG in the
 * build folder, so a person can look at it. Each section first draws a small caption, then changes
 * the pen, fill, font, anti-aliasing or transform it needs. Because the canvas keeps those
 * settings from one call to the next, each section puts back whatever the next one depends on. The
 * only automatic check is that the PNG is written and is larger than 1000 bytes.
 */
#include "DrawingTestSupport.h"

#include "ZRegion.h"
#include "ZShading.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace osmy;
using namespace osmy::test;

// Draws one of each primitive into drawing-gallery.png in the build folder, for people to look at.
TEST(ZDrawingGalleryTest, WritesAGalleryOfPrimitives)
{
    // Loads the private font set so that "Vosk 5pt" can be found; that face never comes from the
    // system fonts, and text in a face that cannot be found draws nothing.
    UserInterfaceFonts();
    auto canvas = MakeCanvas(320, 200);
    boost::shared_ptr<ZFont> label(new ZFont(ZString("Vosk 5pt"), 5));
    // Sets the font and a black pen on every call, because the sections in between change both.
    auto caption = [&](int x, int y, const char* text) {
        canvas->SetFont(label);
        canvas->SetPenColor(ZColor(0, 0, 0, 255));
        canvas->DrawString(ZString(text), ZRect(x, y, x + 70, y + 8), 0, 1, 1);
    };

    // Lines and frames, anti-aliasing off.
    caption(5, 2, "LINES");
    canvas->DrawLine(5, 14, 65, 14);
    // Only the diagonal is red; the pen goes back to black before the cross and the frame.
    canvas->SetPenColor(ZColor(200, 0, 0, 255));
    canvas->DrawLine(5, 16, 65, 40);
    canvas->SetPenColor(ZColor(0, 0, 0, 255));
    canvas->DrawCross(40, 18, 60, 38);
    canvas->FrameRect(5, 44, 65, 60);

    // A rounded frame, filled and stroked with anti-aliasing on.
    caption(80, 2, "ROUNDED");
    canvas->SetAntialias(true);
    canvas->SetFillColor(ZColor(90, 140, 220, 255));
    // Four quarter arcs, each starting where the last one ended, so the joins between them make
    // the straight edges of one closed figure.
    canvas->PathArc(ZPoint(86, 20), 6, 180, 90);
    canvas->PathArc(ZPoint(134, 20), 6, 270, 90);
    canvas->PathArc(ZPoint(134, 54), 6, 0, 90);
    canvas->PathArc(ZPoint(86, 54), 6, 90, 90);
    canvas->ClosePath();
    canvas->FillPath();
    // The same path is filled first and then stroked at width 2, so the outline is drawn over the
    // fill.
    canvas->SetPenWidth(2);
    canvas->StrokePath();
    // Clears the path so the next PathArc starts a new figure; pen width and anti-aliasing also go
    // back to what later sections expect.
    canvas->ResetPath();
    canvas->SetPenWidth(1);
    canvas->SetAntialias(false);

    // Gradients: a linear one and the two Nyquist shaders.
    caption(155, 2, "SHADERS");
    // The shader's two points span x 155 to 225, the same width as the rectangle, so the gradient
    // runs once from left to right across it.
    ZShader linear(ZShadingFunction::CreateLinearGradient(ZColor(255, 160, 0), ZColor(40, 0, 120), 0.3f, 0.5f),
                   ZPoint(155, 0), ZPoint(225, 0));
    canvas->ShadeRect(linear, ZRect(155, 12, 225, 26));
    // These shaders have vertical points that match each rectangle's top and bottom, so they shade
    // from top to bottom.
    ZShader background(ZShadingFunction::CreateByName(ZString("ZNyquistBkgdShader")), ZPoint(0, 28), ZPoint(0, 44));
    canvas->ShadeRect(background, ZRect(155, 28, 225, 44));
    ZShader title(ZShadingFunction::CreateByName(ZString("ZNyquistTitleShader")), ZPoint(0, 46), ZPoint(0, 60));
    canvas->ShadeRect(title, ZRect(155, 46, 225, 60));

    // A region with a hole, shaded.
    caption(240, 2, "REGION");
    ZRegion region(ZRect(240, 12, 310, 60));
    // Cuts the inner rectangle out, leaving a frame-shaped region with a hole.
    region.Exclude(ZRegion(ZRect(260, 24, 290, 48)));
    ZShader across(ZShadingFunction::CreateLinearGradient(ZColor(0, 120, 0), ZColor(200, 255, 200), 0.5f, 0),
                   ZPoint(240, 0), ZPoint(310, 0));
    canvas->FillRegion(across, region);

    // Text: alignment, wrapping, ellipsis.
    caption(5, 68, "TEXT");
    canvas->SetFont(boost::shared_ptr<ZFont>(new ZFont(ZString("Arial"), 12)));
    canvas->FrameRect(5, 78, 105, 130);
    // The alignment codes are 1 for left, 0 for centre and 2 for right.
    canvas->DrawString(ZString("Left"), ZRect(6, 79, 104, 93), 0, 1, 1);
    canvas->DrawString(ZString("Centre"), ZRect(6, 94, 104, 108), 0, 0, 1);
    canvas->DrawString(ZString("Right"), ZRect(6, 109, 104, 123), 0, 2, 1);
    canvas->SetFont(boost::shared_ptr<ZFont>(new ZFont(ZString("Verdana"), 11)));
    canvas->FrameRect(115, 78, 205, 130);
    canvas->DrawString(ZString("Text that wraps inside its box."), ZRect(116, 79, 204, 129), 0, 1, 1);
    canvas->SetFont(boost::shared_ptr<ZFont>(new ZFont(ZString("Trebuchet MS"), 10)));
    canvas->SetTextNoWrap(true);
    canvas->FrameRect(215, 78, 310, 94);
    canvas->DrawString(ZString("A label far too long for it"), ZRect(216, 80, 309, 93), 0, 1, 1);
    canvas->SetTextNoWrap(false);
    canvas->SetFont(label);
    canvas->DrawString(ZString("THRESHOLD -96 DB"), ZRect(215, 100, 310, 110), 0, 1, 1);

    // Images: a skin image at 1:1, scaled, half transparent, and its drop shadow.
    caption(5, 138, "IMAGES");
    ZBitmap skin{ZString("testbackground.png"), nullptr};
    // The shadow is drawn first at the same spot, so the image covers it and only the offset part
    // shows.
    auto shadow = skin.CreateDropShadow(2, 2, 2, ZColor(0, 0, 0, 255));
    canvas->DrawBitmapAt(*shadow, 5, 150, 1.0f);
    canvas->DrawBitmapAt(skin, 5, 150, 1.0f);
    // Takes the 8 by 6 source area and draws it into 40 by 30, five times larger; the copy next to
    // it uses opacity 0.5.
    canvas->DrawBitmapRect(skin, 0, 0, 8, 6, 25, 150, 65, 180, 1.0f);
    canvas->DrawBitmapRect(skin, 0, 0, 8, 6, 75, 150, 115, 180, 0.5f);

    // Transforms: a scaled frame keeps its one-pixel pen, and a rotated square.
    caption(130, 138, "TRANSFORMS");
    {
        ZGraphicsStateScope scope(canvas, 0);
        // The scale is applied after the translation, so the 15 by 12 frame covers about 130 to
        // 175 across and 150 to 174 down.
        canvas->Translate(130, 150);
        canvas->Scale(3, 2);
        canvas->SetPenWidth(1);
        canvas->FrameRect(0, 0, 15, 12);
    }
    canvas->SetPenWidth(1);
    {
        ZGraphicsStateScope scope(canvas, 0);
        canvas->SetAntialias(true);
        // Rotates 30 degrees about (220, 165), the centre of the 208 to 232 by 153 to 177 square,
        // so the square turns in place.
        canvas->Rotate(220, 165, 30);
        canvas->SetFillColor(ZColor(220, 60, 60, 255));
        canvas->FillRect(208, 153, 232, 177);
    }

    const std::string path = BuildPath("drawing-gallery.png");
    ASSERT_TRUE(canvas->WritePNG(path));
    // Only checks that real image data was written; no pixels are compared.
    EXPECT_GT(std::filesystem::file_size(path), 1000u);
}
