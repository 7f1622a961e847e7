/*
 * Draws decorative panels: bevelled wells, a single image, and two rounded backgrounds that are
 * rendered once into a cached bitmap. RoundedOutlineRadius and AddRoundedOutline supply the corner
 * radius and outline used by the rounded bevel and by both background renders. Each view reads its
 * settings from its XML element in the constructor and keeps its defaults where an attribute or
 * child is missing. The two backgrounds build their cache on the first DrawBackground call. Draw
 * only copies that cache, so it draws nothing before that call.
 */
#include "ZBevelView.h"

#include "ZApp.h"
#include "ZBitmap.h"
#include "ZDrawingContext.h"
#include "ZException.h"
#include "ZLooper.h"
#include "ZPath.h"
#include "ZRegion.h"
#include "ZStringView.h"
#include "ZViewXML.h"
#include "ZXMLElement.h"

#include <boost/make_shared.hpp>

#include <cstdint>
#include <cstring>

namespace osmy {

int RoundedOutlineRadius(const ZRect& b)
{
    // Example: a rectangle 40 high and 6 wide keeps 5 after the height test, then 6 < 10 gives 3.
    // A rectangle 7 high gets 3 from the height test.
    int d = 5;
    if (b.bottom - b.top <= 9)
        d = (b.bottom - b.top) / 2;
    if (b.right - b.left < 2 * d)
        d = (b.right - b.left) / 2;
    return d;
}

void AddRoundedOutline(ZPath& path, const ZRect& b)
{
    const int d = RoundedOutlineRadius(b);
    // The start angles 180, 270, 0 and 90 put one quarter arc on each corner, in the order
    // top-left, top-right, bottom-right, bottom-left.
    path.AddArc(ZPoint(b.left + d, b.top + d), d, 180, 90);
    path.AddArc(ZPoint(b.right - d, b.top + d), d, 270, 90);
    path.AddArc(ZPoint(b.right - d, b.bottom - d), d, 0, 90);
    path.AddArc(ZPoint(b.left + d, b.bottom - d), d, 90, 90);
    path.Close();
}

namespace {

// Returns the colour of the color child carrying this name, or the fallback when there is none, so
// a missing child keeps the member's current value.
ZColor ColorChild(const boost::shared_ptr<ZXMLElement>& element, const char* name, const ZColor& otherwise)
{
    auto c = viewxml::FindNamedChild(element, "color", name);
    return c ? ZColor(c) : otherwise;
}

ZApp* AppOf(ZLooper* looper)
{
    // A null looper gives a null app, which is then passed on to the bitmap loader.
    return looper != nullptr ? looper->GetApp() : nullptr;
}

} // namespace

// ---------------------------------------------------------------------------

ZBevelView::ZBevelView(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper) : ZView(element, looper)
{
    // Without an element every setting keeps its member initializer: no bevel, no radius and the
    // default colours.
    if (!element)
        return;
    if (element->HasAttribute("bevelsize"))
        mBevelSize = element->GetIntAttribute("bevelsize");
    if (element->HasAttribute("radius"))
        mRadius = element->GetIntAttribute("radius");
    mHighlight = ColorChild(element, "bevelhighlight", mHighlight);
    mLowlight = ColorChild(element, "bevellowlight", mLowlight);
    mBase = ColorChild(element, "bevelbase", mBase);
}

ZBevelView::~ZBevelView() = default;

bool ZBevelView::IsKindOf(const char* className) const
{
    if (className != nullptr && std::strcmp(className, "ZBevelViewClass") == 0)
        return true;
    return ZView::IsKindOf(className);
}

boost::shared_ptr<ZXMLElement> ZBevelView::ExtractHeader()
{
    ZTHROW(ZException::kNotImplemented, "Implement ExtractHeader\n");
}

void ZBevelView::ExtractBody(boost::shared_ptr<ZXMLElement>)
{
    ZTHROW(ZException::kNotImplemented, "Implement ExtractBody\n");
}

void ZBevelView::Draw(const ZRect&)
{
    // Any nonzero radius picks the rounded well. The radius value itself is not used, because the
    // corner radius comes from RoundedOutlineRadius of the bounds.
    if (mRadius != 0)
        DrawRoundedBevel();
    else
        DrawSquareBevel();
}

ZColor ZBevelView::StepColor(const ZColor& base, const ZColor& end, int n, int k, bool light)
{
    // Per channel in byte arithmetic: the step is stored as a byte, so a
    // negative step wraps and adds back to the right value.
    auto channel = [n, k, light](std::uint8_t b, std::uint8_t e) {
        // Worked example, light side: base 100, end 200 and n 4 give step 25, so k 4 gives 200 and
        // k 1 gives 125. A light end below the base, 50 from 100 with n 5, stores step -10 as 246,
        // and k 2 gives (100 + 492) mod 256 = 80. Division truncates, so the outer line reaches
        // the end colour only when n divides the difference. n must not be 0.
        const int step = light ? (int(e) - int(b)) / n : (int(b) - int(e)) / n;
        const auto stepByte = static_cast<std::uint8_t>(step);
        return light ? static_cast<std::uint8_t>(b + k * stepByte) : static_cast<std::uint8_t>(b - k * stepByte);
    };
    return ZColor(channel(base.red, end.red), channel(base.green, end.green), channel(base.blue, end.blue),
                  channel(base.alpha, end.alpha));
}

void ZBevelView::DrawSquareBevel()
{
    // When a background bitmap is set, it is drawn under the bevel lines.
    if (GetBackgroundBitmap() != nullptr)
        DrawBackground(GetBounds());
    const int n = mBevelSize;
    if (n <= 0)
        return; // no steps to shade (and no division by zero)
    boost::shared_ptr<ZDrawingContext> context = GetDrawingContext();
    if (!context)
        return;
    ZGraphicsStateScope state(context, 0);
    SetAntialias(false);
    const ZRect b = GetBounds();
    const int l = b.left, t = b.top, r = b.right, bo = b.bottom;
    // The offset n - k runs from 0 (outermost, k = n, the full end colour) to n - 1 (innermost,
    // nearest the base). Top and left lines take the highlight and run to the right and bottom
    // edges; with n 3 they sit at offsets 0, 1 and 2.
    for (int k = n; k >= 1; --k) {
        SetPenColor(StepColor(mBase, mHighlight, n, k, true));
        DrawLine(l + n - k, t + n - k, r, t + n - k);
        DrawLine(l + n - k, t + n - k, l + n - k, bo);
    }
    // These shadow lines are drawn after the light lines, so on the bottom and right they
    // overwrite the light lines where the two cross, at the top-right and bottom-left ends.
    for (int k = n; k >= 1; --k) {
        SetPenColor(StepColor(mBase, mLowlight, n, k, false));
        DrawLine(l + n - k, bo + k - n, r, bo + k - n);
        DrawLine(r + k - n, t + n - k, r + k - n, bo);
    }
}

void ZBevelView::DrawRoundedBevel()
{
    // Unlike the square bevel, this draws no background bitmap. The strokes, in order: a dark
    // translucent top-left arc and top edge, a grey inner arc one pixel smaller, a second dark top
    // line one row lower, then translucent white arcs down the right side and along the bottom.
    boost::shared_ptr<ZDrawingContext> context = GetDrawingContext();
    if (!context)
        return;
    ZGraphicsStateScope state(context, 0);
    const ZRect b = GetBounds();
    const int l = b.left, t = b.top, r = b.right, bo = b.bottom;
    const int d = RoundedOutlineRadius(b);
    SetAntialias(true);
    SetPenWidth(1);
    auto stroke = [this](const ZColor& colour) {
        SetPenColor(colour);
        StrokePath();
        ResetPath();
    };
    // stroke clears the path after each colour, so every colour group is a fresh path; this first
    // ResetPath drops anything already in the path.
    ResetPath();
    PathMoveTo(ZPoint(l, bo - d));
    // The arc centres use t + d + 1, so the top curves start one row below the top of the bounds.
    PathArc(ZPoint(l + d, t + d + 1), d, 180, 90);
    PathLineTo(ZPoint(l + d, t + 1), ZPoint(r - d, t + 1));
    stroke(ZColor(0, 0, 0, 64));
    PathMoveTo(ZPoint(l + 1, bo - d - 1));
    PathArc(ZPoint(l + d, t + d + 1), d - 1, 180, 90);
    stroke(ZColor(124, 124, 124, 128));
    PathLineTo(ZPoint(l + d, t + 2), ZPoint(r - d, t + 2));
    stroke(ZColor(0, 0, 0, 64));
    PathArc(ZPoint(r - d, t + d + 1), d, 270, 90);
    PathArc(ZPoint(r - d, bo - d), d, 0, 90);
    PathArc(ZPoint(l + d, bo - d), d, 90, 90);
    stroke(ZColor(255, 255, 255, 48));
    PathMoveTo(ZPoint(r - d - 1, t + 2));
    PathArc(ZPoint(r - d, t + d + 1), d - 1, 270, 90);
    PathArc(ZPoint(r - d, bo - d), d - 1, 0, 90);
    stroke(ZColor(255, 255, 255, 48));
    PathMoveTo(ZPoint(r - d, bo));
    PathArc(ZPoint(l + d, bo - d), d - 1, 90, 90);
    stroke(ZColor(255, 255, 255, 117));
}

// ---------------------------------------------------------------------------

DrawImage::DrawImage(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper) : ZView(element, looper)
{
    // Without an imagefile attribute mImage stays empty, and Draw then draws nothing.
    if (element && element->HasAttribute("imagefile")) {
        mImageName = *element->GetStringAttribute("imagefile");
        mImage = std::make_unique<ZBitmap>(mImageName, AppOf(looper));
    }
}

DrawImage::~DrawImage() = default;

void DrawImage::Draw(const ZRect&)
{
    if (mImage)
        DrawBitmap(mImage.get(), ZPoint(0, 0));
}

// ---------------------------------------------------------------------------

ZWorkAreaBackground::ZWorkAreaBackground(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper)
    : ZView(element, looper)
{
    // The title frame is kept only for GetTitleFrame; Render does not use it.
    viewxml::ReadRect(viewxml::FindNamedChild(element, "rect", "titleframe"), mTitleFrame);
}

ZWorkAreaBackground::~ZWorkAreaBackground() = default;

bool ZWorkAreaBackground::IsKindOf(const char* className) const
{
    if (className != nullptr && std::strcmp(className, "ZWorkAreaBackgroundClass") == 0)
        return true;
    return ZView::IsKindOf(className);
}

ZRegion ZWorkAreaBackground::GetOpaqueRegion()
{
    // The bounds are inset by 2 on each side: 0,0,100,50 gives 2,2,98,48.
    ZRect b = GetBounds();
    return ZRegion(ZRect(b.left + 2, b.top + 2, b.right - 2, b.bottom - 2));
}

std::pair<int, int> ZWorkAreaBackground::TileGrid(int width, int height, int tileWidth, int tileHeight)
{
    // Example: a 100 by 50 image with 32 by 32 tiles gives 2 rows and 4 columns, covering 128 by
    // 64. The +1 adds a partial tile for a remainder, and a whole extra tile when the size divides
    // exactly.
    if (tileWidth <= 0 || tileHeight <= 0)
        return {0, 0};
    return {height / tileHeight + 1, width / tileWidth + 1};
}

void ZWorkAreaBackground::Render()
{
    const int W = GetWidth();
    const int H = GetHeight();
    auto image = boost::make_shared<ZBitmap>(W, H, GetDrawingContext(), 0, false);
    image->SetAntialias(true);
    ZPath outline;
    AddRoundedOutline(outline, ZRect(0, 0, W, H));
    // Clipping to the rounded outline trims the tiles that spill past the corners and past the
    // right and bottom edges.
    image->SetClipPath(outline);
    // Without a background image there is nothing to tile.
    if (ZBitmap* tile = GetBackgroundBitmap()) {
        const int tw = tile->GetWidth();
        const int th = tile->GetHeight();
        const auto [rows, columns] = TileGrid(W, H, tw, th);
        for (int j = 0; j < rows; ++j)
            for (int i = 0; i < columns; ++i)
                image->DrawBitmapAt(*tile, i * tw, j * th, 1.0f);
    }
    mCache = image;
}

void ZWorkAreaBackground::DrawBackground(const ZRect&)
{
    // The cache is built on the first background draw and reused after that; nothing in this class
    // rebuilds it.
    if (!mCache)
        Render();
    if (NeedsRedraw())
        DrawBitmap(mCache, ZPoint(0, 0));
    else
        RestoreBackgroundUnder(this, 0, 0, mCache.get());
}

void ZWorkAreaBackground::Draw(const ZRect&)
{
    // Before the first DrawBackground there is no cache, so nothing is drawn.
    if (mCache)
        DrawBitmap(mCache, ZPoint(0, 0));
}

// ---------------------------------------------------------------------------

ZGraphAreaBackground::ZGraphAreaBackground(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper)
    : ZView(element, looper)
{
    viewxml::ReadRect(viewxml::FindNamedChild(element, "rect", "titleframe"), mTitleFrame);
    // The title and its alignment come from an unnamed label child. Without one the title stays
    // empty and the alignment stays 1.
    if (auto label = viewxml::FindNamedChild(element, "label", nullptr)) {
        mTitle = ReadLabelText(label, looper);
        mTitleAlign = viewxml::ReadAlign(label, 1);
    }
    SetDrawsBackground(true);
}

ZGraphAreaBackground::~ZGraphAreaBackground() = default;

bool ZGraphAreaBackground::IsKindOf(const char* className) const
{
    if (className != nullptr && std::strcmp(className, "ZGraphAreaBackgroundClass") == 0)
        return true;
    return ZView::IsKindOf(className);
}

void ZGraphAreaBackground::Render()
{
    const int W = GetWidth();
    const int H = GetHeight();
    auto image = boost::make_shared<ZBitmap>(W, H, GetDrawingContext(), 0, false);
    image->SetAntialias(true);
    ZPath outline;
    AddRoundedOutline(outline, ZRect(0, 0, W, H));
    image->AddPath(outline);
    image->SetFillColor(ZColor(175, 175, 175, 255));
    image->FillPath();
    image->ResetPath();
    // The outline is added again because ResetPath cleared it after the fill.
    image->AddPath(outline);
    image->SetPenColor(ZColor(112, 112, 112, 255));
    image->StrokePath();
    image->ResetPath();
    const ZRect& f = mTitleFrame;
    const int titleHeight = f.bottom - f.top;
    // A zero-height title frame, which is the default when there is no titleframe rect, skips both
    // the title text and the rule under it.
    if (titleHeight > 0) {
        image->SetFont(GetFont());
        image->SetPenColor(ZColor(0, 0, 0, 255));
        const int textHeight = static_cast<int>(image->GetTextHeight(mTitle));
        // This centres the text in the title band: a band of 20 and text of 12 give top 4. The
        // text box starts at x 10 and is as wide as the frame; its top is measured from the image
        // top, not from the frame top.
        const int top = (titleHeight - textHeight) / 2;
        image->DrawString(mTitle, ZRect(10, top, (f.right - f.left) + 10, top + textHeight), 0, mTitleAlign, 0);
        // The rule under the title is two one-pixel lines drawn without antialiasing: grey 131 at
        // f.bottom and grey 152 one row above.
        image->SetAntialias(false);
        image->SetPenWidth(1.0f);
        image->SetPenColor(ZColor(131, 131, 131, 255));
        image->DrawLine(f.left, f.bottom, f.right, f.bottom);
        image->SetPenColor(ZColor(152, 152, 152, 255));
        image->DrawLine(f.left, f.bottom - 1, f.right, f.bottom - 1);
    }
    mCache = image;
}

void ZGraphAreaBackground::DrawBackground(const ZRect&)
{
    if (!mCache)
        Render();
    if (NeedsRedraw())
        DrawBitmap(mCache, ZPoint(0, 0));
    else
        RestoreBackgroundUnder(this, 0, 0, mCache.get());
}

void ZGraphAreaBackground::Draw(const ZRect&)
{
    if (mCache)
        DrawBitmap(mCache, ZPoint(0, 0));
}

} // namespace osmy
