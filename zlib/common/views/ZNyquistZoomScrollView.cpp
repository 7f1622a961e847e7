/*
 * Provides a scroll view with custom-drawn grey bars and a zoom box in its lower-left corner.
 * Dragging in the box changes a zoom factor for each axis, and the view passes 1/zoom to each bar
 * as its scroll proportion. Each bar converts its proportion back into a zoom against its target
 * view's size and derives its scroll range from that zoom. AttachedToWindow must run before
 * zooming does anything, because it creates both bars and links them to the target. HandleZMessage
 * sends clicks in the zoom box, and the release that ends a zoom drag, to MouseDown and MouseUp;
 * everything else goes to ZScrollView.
 */
#include "ZNyquistZoomScrollView.h"

#include "ZApp.h"
#include "ZBitmap.h"
#include "ZDrawingContext.h"
#include "ZException.h"
#include "ZMessage.h"
#include "ZMessageRegistry.h"
#include "ZPath.h"
#include "ZShading.h"
#include "ZSystem.h"
#include "ZViewXML.h"
#include "ZXMLElement.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <cstring>

namespace osmy {

namespace {

// The modifier bit that MouseUp tests. If it is held when a zoom drag is released, both zooms
// reset to 1.
constexpr std::uint32_t kZoomAltBit = 8;

// Used when a mouse message lacks a field it must carry, so such a message never reaches the
// default handling.
[[noreturn]] void MissingInZoomView(const char* text)
{
    ZTHROW(ZException::kFailed, text);
}

// A bevelled arrow button in (l, t, r, b) with its triangle.
void DrawArrowButton(ZBitmap& image, int l, int t, int r, int b, const ZPoint (&triangle)[3])
{
    // Draws a fill and a dark frame, then lighter top and left edges and darker right and bottom
    // edges, which gives a raised bevel.
    image.SetFillColor(ZColor(141, 141, 141, 255));
    image.FillRect(l, t, r, b);
    image.SetPenColor(ZColor(92, 92, 92, 255));
    image.FrameRect(l, t, r, b);
    image.SetPenColor(ZColor(195, 195, 195, 255));
    image.DrawLine(l + 1, t + 1, r - 1, t + 1);
    image.SetPenColor(ZColor(189, 189, 189, 255));
    image.DrawLine(l + 1, t + 1, l + 1, b - 1);
    image.SetPenColor(ZColor(100, 100, 100, 255));
    image.DrawLine(r - 1, t + 1, r - 1, b - 1);
    image.SetPenColor(ZColor(97, 97, 97, 255));
    image.DrawLine(r - 1, b - 1, l + 1, b - 1);
    // Repeats the first vertex so the line list returns to its start before ClosePath fills the
    // triangle.
    const ZPoint outline[4] = {triangle[0], triangle[1], triangle[2], triangle[0]};
    ZPath path;
    path.AddLines(outline, 4);
    image.SetFillColor(ZColor(51, 51, 51, 255));
    image.ResetPath();
    image.AddPath(path);
    image.ClosePath();
    image.FillPath();
    // Resets the path after filling, so later drawing into the image starts without a leftover
    // path.
    image.ResetPath();
}

} // namespace

// ---------------------------------------------------------------------------
// ZNyquistZoomScrollBar

ZNyquistZoomScrollBar::ZNyquistZoomScrollBar(const char* name, const ZRect& frame, int orientation,
                                             const boost::shared_ptr<ZMessage>& message, ZLooper* looper)
    : ZZoomScrollBar(name, frame, orientation, message, looper)
{
}

ZNyquistZoomScrollBar::~ZNyquistZoomScrollBar()
{
    mTrackImage.reset();
}

bool ZNyquistZoomScrollBar::IsKindOf(const char* className) const
{
    return (className && std::strcmp(className, "ZNyquistZoomScrollBarClass") == 0) ||
           ZZoomScrollBar::IsKindOf(className);
}

boost::shared_ptr<ZXMLElement> ZNyquistZoomScrollBar::ExtractHeader()
{
    ZTHROW(ZException::kNotImplemented, "Implement ExtractHeader\n");
}

void ZNyquistZoomScrollBar::ExtractBody(boost::shared_ptr<ZXMLElement>)
{
    ZTHROW(ZException::kNotImplemented, "Implement ExtractBody\n");
}

int ZNyquistZoomScrollBar::GetPartWidth(int part)
{
    // Only the two arrow parts have a fixed size, kArrow; every other part reports 0.
    return (part == kFirstArrow || part == kSecondArrow) ? kArrow : 0;
}

int ZNyquistZoomScrollBar::GetPartHeight(int part)
{
    return (part == kFirstArrow || part == kSecondArrow) ? kArrow : 0;
}

void ZNyquistZoomScrollBar::LoadSkin()
{
    // Resets the thumb to span the bar inset by kArrow at both ends along its axis, taking the
    // size from the old thumb. For example, a horizontal old thumb 200 wide and 14 high becomes
    // kArrow..200-kArrow across and 0..14 high.
    const ZRect old = mThumb;
    if (IsHorizontal())
        mThumb = ZRect(kArrow, 0, (old.right - old.left) - kArrow, old.bottom - old.top);
    else
        mThumb = ZRect(0, kArrow, old.right - old.left, (old.bottom - old.top) - kArrow);
}

float ZNyquistZoomScrollBar::GetZoom()
{
    ZView* target = GetTargetView();
    const int bar = Length();
    // With no target or an empty bar there is nothing to compare against, so the zoom is 1.
    if (target == nullptr || bar <= 0)
        return 1.0f;
    const int extent = IsHorizontal() ? target->GetWidth() - kTargetMargin : target->GetHeight();
    // Computes zoom = bar / (extent × proportion). For example, an extent of 1000, a bar of 250
    // and a proportion of 0.5 give a product of 4 × 0.5 = 2, so the zoom is 0.5. The !(product >
    // 0) test below also catches NaN.
    const double product = static_cast<double>(extent) / static_cast<double>(bar) * static_cast<double>(mProportion);
    // A target no wider than the margin, or no proportion, has nothing to magnify.
    if (!(product > 0.0))
        return 1.0f;
    return static_cast<float>(1.0 / product);
}

void ZNyquistZoomScrollBar::GetScrollRange(int& min, int& max)
{
    ZView* target = GetTargetView();
    if (target == nullptr) {
        ZScrollBar::GetScrollRange(min, max);
        return;
    }
    const float zoom = GetZoom();
    min = 0;
    // A zoom of exactly 1 gives the empty range 0..0.
    if (zoom == 1.0f) {
        max = 0;
        return;
    }
    const int extent = IsHorizontal() ? target->GetWidth() - kTargetMargin : target->GetHeight() - kArrow;
    // The maximum is zoom × extent − bar length, truncated toward zero. For example, 0.5 × 1000 −
    // 250 = 250.
    max = static_cast<int>(static_cast<double>(zoom) * extent - Length());
}

int ZNyquistZoomScrollBar::HitTest(const ZPoint& p)
{
    const ZRect b = GetBounds();
    const int w = b.right - b.left;
    const int h = b.bottom - b.top;
    // Tests are checked in order and the first match wins, so the arrow boxes take precedence over
    // any overlapping track area. The first arrow uses fixed coordinates in both orientations
    // because it is drawn at 0,1..14,15 either way.
    if (p.y >= 1 && p.y <= 15 && p.x >= 0 && p.x <= kArrow)
        return kFirstArrow;
    if (IsHorizontal() ? InRect(p, ZRect(w - kArrow, 0, w, kArrow)) : InRect(p, ZRect(0, h - kArrow, kArrow, h)))
        return kSecondArrow;
    const ZRect& r = mThumb;
    if (IsHorizontal() ? InRect(p, ZRect(0, 0, r.left, h)) : InRect(p, ZRect(0, 0, w, r.top)))
        return kTrackBefore;
    if (IsHorizontal() ? InRect(p, ZRect(r.right, 0, w, h)) : InRect(p, ZRect(0, r.bottom, w, h)))
        return kTrackAfter;
    if (InRect(p, r))
        return kThumb;
    return kNone;
}

void ZNyquistZoomScrollBar::BuildTrackImage()
{
    const ZRect b = GetBounds();
    const int W = b.right - b.left;
    const int H = b.bottom - b.top;
    // Empty bounds leave mTrackImage null, so DrawTrack tries again on its next call.
    if (W <= 0 || H <= 0)
        return;
    mTrackImage = boost::shared_ptr<ZBitmap>(new ZBitmap(W, H, GetDrawingContext(), 0, false));
    ZBitmap& image = *mTrackImage;
    const ZPoint middle = IsHorizontal() ? ZPoint(W / 2, 0) : ZPoint(0, H / 2);
    const ZPoint end = IsHorizontal() ? ZPoint(W, 0) : ZPoint(0, H);
    // Two gradient passes cover the whole image. The first runs from the origin to the midpoint of
    // the bar's axis, the second from the midpoint to the end.
    image.ShadeRect(ZShader(ZShadingFunction::CreateLinearGradient(ZColor(175, 175, 175, 0), ZColor(199, 199, 199, 255),
                                                                   0.5f, 0.68f),
                            ZPoint(0, 0), middle),
                    ZRect(0, 0, W, H));
    image.ShadeRect(ZShader(ZShadingFunction::CreateLinearGradient(ZColor(186, 186, 186, 0), ZColor(199, 199, 199, 255),
                                                                   0.5f, 0.5f),
                            middle, end),
                    ZRect(0, 0, W, H));
    image.SetAntialias(false);
    image.SetPenWidth(1.0f);
    if (IsHorizontal()) {
        // Horizontal arrows have their tip at x 5 and base at x 8, mirrored from W for the second.
        // Vertical ones point up at y 6, and the second is mirrored from H.
        DrawArrowButton(image, 0, 1, 14, 15, {ZPoint(5, 7), ZPoint(8, 4), ZPoint(8, 10)});
        DrawArrowButton(image, W - 14, 1, W, 15, {ZPoint(W - 5, 7), ZPoint(W - 8, 4), ZPoint(W - 8, 10)});
    } else {
        DrawArrowButton(image, 0, 1, 14, 15, {ZPoint(7, 6), ZPoint(4, 9), ZPoint(10, 9)});
        DrawArrowButton(image, 0, H - 14, 14, H, {ZPoint(7, H - 5), ZPoint(4, H - 8), ZPoint(10, H - 8)});
    }
    image.SetPenColor(ZColor(102, 102, 102, 255));
    if (IsHorizontal())
        image.FrameRect(0, 1, W, H);
    else
        image.FrameRect(0, 0, W - 1, H);
}

void ZNyquistZoomScrollBar::DrawTrack()
{
    // Built once: it keeps the bar's size at its first draw.
    if (!mTrackImage)
        BuildTrackImage();
    // Skips drawing when BuildTrackImage produced no image because the bounds were empty.
    if (mTrackImage)
        DrawBitmapAt(mTrackImage.get(), 0, 0);
}

void ZNyquistZoomScrollBar::DrawThumb()
{
    boost::shared_ptr<ZDrawingContext> context = GetDrawingContext();
    // Saves the state only when a context exists and restores it at the end, so the antialias and
    // pen changes here do not carry over to later drawing.
    ZDrawingContext::ZSavedGraphicsState* saved = context ? context->SaveState(0) : nullptr;
    SetAntialias(false);
    SetPenWidth(1);
    ZRect r = mThumb;
    if (IsHorizontal()) {
        if (ZSystem::IsWinXP() || ZSystem::IsWinVista()) {
            r.top += 1;
            r.bottom -= 1;
        }
    } else {
        r.right -= 1;
    }
    SetBrushColor(ZColor(141, 141, 141, 255));
    FillRect(r.left, r.top, r.right, r.bottom);
    SetPenColor(ZColor(98, 98, 98, 255));
    FrameRect(r.left, r.top, r.right, r.bottom);
    SetPenColor(ZColor(189, 189, 189, 255));
    DrawLine(r.left + 1, r.top + 2, r.left + 1, r.bottom - 2);
    SetPenColor(ZColor(195, 195, 195, 255));
    DrawLine(r.left + 1, r.top + 2, r.right - 2, r.top + 2);
    // Draws three grip ridges, each a light line with a dark line one pixel after it, 3 pixels
    // apart and starting 4 before the thumb's centre. For a thumb spanning 40..100, the ridges
    // fall at x 66, 69 and 72.
    for (int ridge = 0; ridge < 3; ++ridge) {
        if (IsHorizontal()) {
            const int x = r.left + (r.right - r.left) / 2 - 4 + ridge * 3;
            SetPenColor(ZColor(191, 191, 191, 255));
            DrawLine(x, 3, x, 11);
            SetPenColor(ZColor(115, 115, 115, 255));
            DrawLine(x + 1, 3, x + 1, 11);
        } else {
            const int y = r.top + (r.bottom - r.top) / 2 - 4 + ridge * 3;
            SetPenColor(ZColor(191, 191, 191, 255));
            DrawLine(2, y, 10, y);
            SetPenColor(ZColor(115, 115, 115, 255));
            DrawLine(2, y + 1, 10, y + 1);
        }
    }
    if (context && saved)
        context->RestoreState(saved);
}

// ---------------------------------------------------------------------------
// ZNyquistZoomScrollView

ZNyquistZoomScrollView::ZNyquistZoomScrollView(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper)
    : ZScrollView(element, looper)
{
    ZApp* app = GetApp();
    // Any child bitmap of type scalearrows is loaded by its id, and a later match replaces an
    // earlier one.
    viewxml::ForEachChild(element, [&](const boost::shared_ptr<ZXMLElement>& child) {
        if (child->IsTag("bitmap") && child->AttributeEquals("type", "scalearrows"))
            mScaleArrows = boost::make_shared<ZBitmap>(child->GetStringAttribute("id"), app);
    });
}

ZNyquistZoomScrollView::~ZNyquistZoomScrollView()
{
    mScaleArrows.reset();
}

bool ZNyquistZoomScrollView::IsKindOf(const char* className) const
{
    return (className && std::strcmp(className, "ZNyquistZoomScrollViewClass") == 0) ||
           ZScrollView::IsKindOf(className);
}

boost::shared_ptr<ZXMLElement> ZNyquistZoomScrollView::ExtractHeader()
{
    ZTHROW(ZException::kNotImplemented, "Implement ExtractHeader\n");
}

void ZNyquistZoomScrollView::ExtractBody(boost::shared_ptr<ZXMLElement>)
{
    ZTHROW(ZException::kNotImplemented, "Implement ExtractBody\n");
}

ZRect ZNyquistZoomScrollView::ZoomBoxRect() const
{
    const ZRect b = GetBounds();
    const int h = b.bottom - b.top;
    // A 31 × 25 box one pixel from the left and three from the bottom. For h = 300 it is (1, 272,
    // 32, 297).
    return ZRect(1, h - 28, 32, h - 3);
}

bool ZNyquistZoomScrollView::InZoomBox(const ZPoint& p) const
{
    return ZoomBoxRect().Contains(p);
}

void ZNyquistZoomScrollView::AttachedToWindow()
{
    const ZRect b = GetBounds();
    auto message = boost::shared_ptr<ZMessage>(new ZMessage(0));
    // Both bars are 14 thick and share one message. The horizontal bar starts at x 31, to the
    // right of the zoom box, and both stop 14 short of the far corner, so they do not overlap.
    const ZRect hFrame(b.left + 31, b.bottom - 14, b.right - 14, b.bottom);
    auto hbar = boost::shared_ptr<ZNyquistZoomScrollBar>(
        new ZNyquistZoomScrollBar("horizbar", hFrame, 1, message, GetLooper()));
    hbar->SetResizeFlags(11);
    // Sets the small step to 1 and the large step to the bar length minus the two 14-pixel arrow
    // buttons.
    hbar->SetSteps(1, (hFrame.right - hFrame.left) - 28);
    mHorizontalBar = hbar;
    // Last in the list is topmost here: the bars lie over the (larger) target.
    AddSubview(mHorizontalBar);

    const ZRect vFrame(b.right - 14, b.top, b.right, b.bottom - 14);
    auto vbar = boost::shared_ptr<ZNyquistZoomScrollBar>(
        new ZNyquistZoomScrollBar("vertbar", vFrame, 0, message, GetLooper()));
    vbar->SetResizeFlags(14);
    vbar->SetSteps(1, (vFrame.bottom - vFrame.top) - 28);
    mVerticalBar = vbar;
    AddSubview(mVerticalBar);

    // Without a target the bars stay unlinked and SizeChanged is not called, but both values are
    // still reset to 0 below.
    if (mTarget) {
        hbar->SetTargetView(mTarget.get());
        vbar->SetTargetView(mTarget.get());
        SizeChanged();
    }
    hbar->SetValue(0.0f);
    vbar->SetValue(0.0f);
}

void ZNyquistZoomScrollView::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    if (message && message->GetCode() == ZMOUSEDOWN) {
        ZPoint point;
        std::uint32_t mods = 0;
        // A missing field throws even when the click is outside the zoom box. A click inside the
        // box is handled here and never reaches ZScrollView.
        if (!message->FindPoint("ClickPoint", &point))
            MissingInZoomView("Couldn't find ClickPoint in Message");
        if (!message->FindUInt32("MouseMods", &mods))
            MissingInZoomView("Couldn't find MouseMods in Message");
        if (InZoomBox(point)) {
            MouseDown(point, mods);
            return;
        }
    } else if (message && message->GetCode() == ZMOUSEUP) {
        ZPoint point;
        std::uint32_t mods = 0;
        if (!message->FindPoint("UpPoint", &point))
            MissingInZoomView("Couldn't find UpPoint in Message");
        if (!message->FindUInt32("MouseMods", &mods))
            MissingInZoomView("Couldn't find MouseMods in Message");
        // A release is kept from ZScrollView only while a zoom drag is active.
        if (mZooming) {
            MouseUp(point, mods);
            return;
        }
    }
    ZScrollView::HandleZMessage(message);
}

void ZNyquistZoomScrollView::MouseDown(const ZPoint& point, std::uint32_t)
{
    if (!InZoomBox(point))
        return;
    // Turns tracking on and records the anchor, so MouseMoved can measure each move from the
    // previous point.
    SetTracking(true, true);
    mLastX = point.x;
    mLastY = point.y;
    mZooming = true;
}

void ZNyquistZoomScrollView::MouseMoved(const ZPoint& point, std::uint32_t)
{
    if (!mZooming)
        return;
    const int dx = point.x - mLastX;
    const int dy = mLastY - point.y; // upward is positive
    mLastX = point.x;
    mLastY = point.y;
    // Each axis adds its pixel delta divided by kPixelsPerZoom and clamps the result to
    // kMinZoom..kMaxZoom. Dragging right by kPixelsPerZoom pixels raises the zoom by 1, for
    // example from 1 to 2, and the bar's proportion becomes 0.5.
    mHorizontalZoom = std::clamp(static_cast<float>(mHorizontalZoom + dx / kPixelsPerZoom), kMinZoom, kMaxZoom);
    mVerticalZoom = std::clamp(static_cast<float>(mVerticalZoom + dy / kPixelsPerZoom), kMinZoom, kMaxZoom);
    if (ZScrollBar* bar = GetHorizontalBar())
        bar->SetScrollProportion(1.0f / mHorizontalZoom);
    if (ZScrollBar* bar = GetVerticalBar())
        bar->SetScrollProportion(1.0f / mVerticalZoom);
}

void ZNyquistZoomScrollView::MouseUp(const ZPoint&, std::uint32_t modifiers)
{
    // The drag always ends on release. The zoom is reset only when kZoomAltBit is held.
    mZooming = false;
    SetTracking(false, true);
    if ((modifiers & kZoomAltBit) == 0)
        return;
    mHorizontalZoom = 1.0f;
    mVerticalZoom = 1.0f;
    // Each existing bar goes back to value 0 with a full proportion; a null bar is skipped.
    for (ZScrollBar* bar : {GetHorizontalBar(), GetVerticalBar()}) {
        if (bar) {
            bar->SetValue(0.0f);
            bar->SetScrollProportion(1.0f);
        }
    }
}

void ZNyquistZoomScrollView::DrawOverSubviews(const ZRect&)
{
    if (!mScaleArrows)
        return;
    const int h = GetBounds().bottom - GetBounds().top;
    const int w = mScaleArrows->GetWidth();
    const int ih = mScaleArrows->GetHeight();
    // Centres the bitmap in the zoom box, drawn after the subviews so it lies over them. For a 20
    // × 10 bitmap and h = 300: x = 1 + 15 − 10 = 6 and y = 272 + 12 − 5 = 279.
    DrawBitmap(mScaleArrows.get(), ZPoint(1 + 31 / 2 - w / 2, (h - 28) + 25 / 2 - ih / 2));
}

} // namespace osmy
