/*
 * Wraps a spectrogram picture in a zoom-scroll view that adds a frequency scale, a colour key and
 * hover buttons to clear the picture and to pause or resume it. The view binds to the document's
 * "SpectrogramPlaying" element. Clicking play flips that element's discrete value, and
 * ElementChanged passes the new state to the data subview. Hovering shows the controls at full
 * strength. Leaving starts a fade timer whose ticks only repaint, while CurrentAlpha works out the
 * opacity from the clock at each draw. A custom bar class draws the horizontal zoom bar that is
 * added at attach time.
 */
#include "MorvaneSpectroGramView.h"

#include "MorvaneViewSupport.h"
#include "ZApp.h"
#include "ZBitmap.h"
#include "ZClassRegistry.h"
#include "ZDrawingContext.h"
#include "ZElement.h"
#include "ZException.h"
#include "ZMessage.h"
#include "ZMessageRegistry.h"
#include "ZSpectrogramDataView.h"
#include "ZWindow.h"
#include "ZXMLDocument.h"
#include "ZXMLElement.h"

#include <cmath>

namespace osmy {

namespace {

// The test is inclusive on all four edges, so a point on the right or bottom border counts as
// inside.
bool Within(const ZPoint& p, int l, int t, int r, int b)
{
    return p.x >= l && p.x <= r && p.y >= t && p.y <= b;
}

} // namespace

MorvaneSpectroGramView::MorvaneSpectroGramView(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper)
    : ZZoomScrollView(element, looper)
{
    LoadTypedBitmaps(element, looper,
                     {{"key", &mKey},
                      {"clearfaint", &mClearFaint},
                      {"clearsolid", &mClearSolid},
                      {"pausefaint", &mPauseFaint},
                      {"pausesolid", &mPauseSolid},
                      {"playfaint", &mPlayFaint},
                      {"playsolid", &mPlaySolid}});
    if (!element)
        return;
    const float maximum = element->GetFloatAttribute("maxdisplayfrequency");
    // A missing, non-finite or non-positive attribute leaves 0. ScaleLabels reads 0 as a request
    // to derive the scale in kHz from the sample rate.
    mMaximumFrequency = std::isfinite(maximum) && maximum > 0.0f ? maximum : 0.0f;
}

MorvaneSpectroGramView::~MorvaneSpectroGramView()
{
    // The fade timer lives in the window and the element holds this view as a handler, so both are
    // released here.
    StopFade();
    DetachFromElement(mPlaying);
}

boost::shared_ptr<ZXMLElement> MorvaneSpectroGramView::ExtractHeader()
{
    ThrowNoExtractHeader();
}

void MorvaneSpectroGramView::ExtractBody(boost::shared_ptr<ZXMLElement>)
{
    ThrowNoExtractBody();
}

ZSpectrogramDataView* MorvaneSpectroGramView::GetDataView()
{
    boost::shared_ptr<ZView> found;
    // The picture is the subview named "SpectroGramImage". If it is missing or has another type,
    // clearing and play-state updates do nothing.
    if (!FindSubview("SpectroGramImage", found))
        return nullptr;
    return dynamic_cast<ZSpectrogramDataView*>(found.get());
}

// ---------------------------------------------------------------------------
// Elements

void MorvaneSpectroGramView::DocumentChanged()
{
    // With no document the old binding is kept. Otherwise the old element's handler is removed
    // first, so the view is never registered twice.
    if (!GetDocument())
        return;
    DetachFromElement(mPlaying);
    mPlaying = FindDocumentElement(this, "SpectrogramPlaying");
    if (mPlaying)
        mPlaying->AddHandler(this);
}

void MorvaneSpectroGramView::DetachElements()
{
    ZView::DetachElements();
    DetachFromElement(mPlaying);
}

void MorvaneSpectroGramView::ElementChanged(ZElement* element)
{
    if (!element || element != mPlaying.get())
        return;
    // A discrete value of 1 means playing; any other value stops the picture.
    if (ZSpectrogramDataView* data = GetDataView())
        data->SetPlaying(element->GetDiscrete() == 1);
    Invalidate();
}

// ---------------------------------------------------------------------------
// Pointer

bool MorvaneSpectroGramView::OverClear(const ZPoint& p)
{
    // This rectangle, like the play rectangle, matches where DrawOverSubviews places the button
    // bitmaps: (55,49) and (107,49).
    return Within(p, 55, 49, 97, 69);
}

bool MorvaneSpectroGramView::OverPlay(const ZPoint& p)
{
    return Within(p, 107, 49, 149, 69);
}

float MorvaneSpectroGramView::FadeAlpha(std::int64_t elapsed)
{
    const float c = static_cast<float>(elapsed) / static_cast<float>(kFadeMicroseconds);
    // Example: when elapsed is half of kFadeMicroseconds, the alpha is 0.5. At exactly the full
    // length it is 0, and anything longer also gives 0.
    return c > 1.0f ? 0.0f : 1.0f - c;
}

bool MorvaneSpectroGramView::FindViewAt(const ZPoint& point, ZView*& found)
{
    // Moves and clicks over the picture come here, not to the data view.
    if (point.x < 0 || point.y < 0 || point.x >= GetWidth() || point.y >= GetHeight())
        return false;
    // Claiming every point inside its own bounds keeps hovers and clicks on this view, so the
    // buttons work over the data subview.
    found = this;
    return true;
}

void MorvaneSpectroGramView::InvalidateTarget()
{
    if (mTarget)
        mTarget->Invalidate();
    Invalidate();
}

void MorvaneSpectroGramView::StopFade()
{
    if (mFadeTimer != 0 && GetWindow())
        GetWindow()->StopTimer(mFadeTimer);
    mFadeTimer = 0;
}

void MorvaneSpectroGramView::MouseMoved(const ZPoint& p, std::uint32_t)
{
    const ZRect b = GetBounds();
    // Only moves above the scroll-bar strip reveal the controls. mShown is never cleared here; it
    // is cleared only when a fade runs out or when the pointer leaves while there is no window.
    if (Within(p, b.left, b.top, b.right, b.bottom - kScrollBarThickness))
        mShown = true;
    mOverClear = OverClear(p);
    mOverPlay = OverPlay(p);
    InvalidateTarget();
}

void MorvaneSpectroGramView::MouseEntered(const ZPoint&)
{
    // Re-entering mid-fade cancels the fade, and with no fade timer CurrentAlpha gives full
    // opacity.
    StopFade();
    SetTracking(true, false);
    InvalidateTarget();
}

void MorvaneSpectroGramView::MouseLeft()
{
    if (ZWindow* window = GetWindow()) {
        StopFade();
        // The timer only schedules repaints. The opacity comes from mFadeStart and the clock, so
        // slow or missed ticks do not lengthen the fade.
        mFadeTimer = window->StartTimer(kFadeTickMicroseconds);
        mFadeStart = NowMicroseconds();
    } else {
        // Without a window no timer can run, so the controls disappear at once.
        mShown = mOverClear = mOverPlay = false;
    }
    SetTracking(false, false);
    InvalidateTarget();
}

bool MorvaneSpectroGramView::HandleTimer(std::uint32_t id)
{
    if (mFadeTimer == 0 || id != static_cast<std::uint32_t>(mFadeTimer))
        return false;
    InvalidateTarget();
    return true;
}

void MorvaneSpectroGramView::AttachedToWindow()
{
    // One horizontal zoom bar along the bottom edge; the picture never scrolls vertically.
    const ZRect b = GetBounds();
    // The bar covers the bottom kScrollBarThickness rows and, through its resize flags, stays on
    // that edge when the view resizes.
    auto bar = boost::shared_ptr<MorvaneSpectroGramScrollBar>(new MorvaneSpectroGramScrollBar(
        "horizbar", ZRect(b.left, b.bottom - kScrollBarThickness, b.right, b.bottom), 1,
        boost::shared_ptr<ZMessage>(new ZMessage(0)), GetLooper()));
    mHorizontalBar = bar;
    bar->SetResizeFlags(kResizeLeft | kResizeRight | kResizeBottom);
    AddSubview(mHorizontalBar);
    // The bar is linked to the target only when a target exists; SizeChanged then runs with the
    // bar in place.
    if (mTarget) {
        bar->SetTargetView(mTarget.get());
        SizeChanged();
    }
    bar->SetValue(0.0f);
}

void MorvaneSpectroGramView::DetachedFromWindow()
{
    // The fade timer belongs to the window, so it is stopped before the base class detaches.
    StopFade();
    ZScrollView::DetachedFromWindow();
}

void MorvaneSpectroGramView::MouseDown(const ZPoint& p, std::uint32_t)
{
    if (OverClear(p)) {
        if (ZSpectrogramDataView* data = GetDataView())
            data->Clear();
    } else if (OverPlay(p) && mPlaying) {
        // Zero becomes 1 and any other value becomes 0. ElementChanged then carries the new state
        // to the data view.
        mPlaying->SetDiscrete(mPlaying->GetDiscrete() == 0 ? 1 : 0, false);
    }
}

void MorvaneSpectroGramView::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    if (!message || message->GetCode() != ZMOUSEDOWN) {
        ZScrollView::HandleZMessage(message); // the wheel scrolls
        return;
    }
    ZPoint p;
    std::uint32_t mods = 0;
    if (!message->FindPoint("ClickPoint", &p))
        ZTHROW(-1, "Couldn't find ClickPoint in Message");
    if (!message->FindUInt32("MouseMods", &mods))
        ZTHROW(-1, "Couldn't find MouseMods in Message");
    // The buttons take precedence over any subview lying beneath them.
    if (OverClear(p) || OverPlay(p)) {
        MouseDown(p, mods);
        return;
    }
    if (ZView* sub = FindVisibleSubviewAt(p)) {
        boost::shared_ptr<ZMessage> down(new ZMessage(ZMOUSEDOWN));
        // The click point is moved into the subview's own coordinates. For example, a click at
        // (120,200) on a subview whose frame starts at (0,190) arrives as (120,10).
        down->AddPoint("ClickPoint", ZPoint{p.x - sub->GetFrame().left, p.y - sub->GetFrame().top});
        down->AddUInt32("MouseMods", mods);
        sub->HandleZMessage(down);
        return;
    }
    // A click that hits neither a button nor a subview still reaches MouseDown, which acts only
    // inside the button rectangles.
    MouseDown(p, mods);
}

// ---------------------------------------------------------------------------
// Drawing

std::vector<MorvaneSpectroGramView::ScaleLabel> MorvaneSpectroGramView::ScaleLabels(float maximumFrequency,
                                                                                   float sampleRate, int boundsHeight)
{
    int top, step, divisor;
    const char* unit;
    // Example: with maxdisplayfrequency 1000 the labels read 800Hz, 600Hz, 400Hz and 200Hz. With
    // no maximum at a 44100 Hz sample rate, top is 22050 and step 4410; integer division by 1000
    // then gives 17KHz, 13KHz, 8KHz and 4KHz.
    if (maximumFrequency > 0.0f) {
        top = static_cast<int>(maximumFrequency);
        step = static_cast<int>(maximumFrequency / 5.0f);
        divisor = 1;
        unit = "Hz";
    } else {
        top = static_cast<int>(sampleRate * 0.5f);
        step = top / 5;
        divisor = 1000;
        unit = "KHz";
    }
    // The height above the scroll-bar strip is split into five rows, and only the four inner row
    // lines get labels.
    const int rowStep = (boundsHeight - kScrollBarThickness) / 5;
    std::vector<ScaleLabel> labels;
    for (int k = 1; k <= 4; ++k) {
        ScaleLabel label;
        label.y = k * rowStep;
        // Each text box runs from 4 px above its line to 11 px below it, between x 5 and 40.
        label.textRect = ZRect(5, k * rowStep - 4, 40, k * rowStep + 11);
        label.text = std::to_string((top - k * step) / divisor) + unit;
        labels.push_back(label);
    }
    return labels;
}

float MorvaneSpectroGramView::CurrentAlpha()
{
    if (!mShown)
        return 0.0f;
    if (mFadeTimer == 0)
        return 1.0f;
    const float alpha = FadeAlpha(NowMicroseconds() - mFadeStart);
    // Drawing is what ends a fade: once the opacity reaches 0, the controls are hidden and the
    // timer is stopped.
    if (alpha <= 0.0f) {
        mShown = mOverClear = mOverPlay = false;
        StopFade();
    }
    return alpha;
}

void MorvaneSpectroGramView::DrawOverSubviews(const ZRect&)
{
    ZDrawingContext* context = GetDrawingContext().get();
    if (!context)
        return;
    // The scale lines span the target's frame when there is a target, otherwise this view's
    // bounds.
    const ZRect target = mTarget ? mTarget->GetFrame() : GetBounds();
    SetAntialias(false);
    for (const ScaleLabel& label :
         ScaleLabels(mMaximumFrequency, ProcessingSampleRate(GetLooper()), GetBounds().bottom - GetBounds().top)) {
        SetPenWidth(1);
        SetPenColor(ZColor(255, 255, 255, 51));
        DrawLine(target.left, target.top + label.y, target.right - 1, target.top + label.y);
        SetPenColor(ZColor(255, 255, 255, 179));
        DrawString(ZString(label.text.c_str()), label.textRect, 0, 2, 0);
    }
    SetAntialias(true);
    const float alpha = CurrentAlpha();
    // This check comes after CurrentAlpha because that call may have just hidden the controls at
    // the end of a fade.
    if (!mShown)
        return;
    if (mKey)
        context->DrawBitmap(*mKey, ZPoint{345, 15}, alpha);
    // A hovered button draws its solid image at full opacity; otherwise its faint image follows
    // the fade.
    if (mOverClear) {
        if (mClearSolid)
            context->DrawBitmap(*mClearSolid, ZPoint{55, 49}, 1.0f);
    } else if (mClearFaint) {
        context->DrawBitmap(*mClearFaint, ZPoint{55, 49}, alpha);
    }
    if (!mPlaying)
        return; // without the element there is no button to offer
    const bool stopped = mPlaying->GetDiscrete() == 0;
    if (mOverPlay) {
        // A stopped picture offers play and a running one offers pause. If the play image is
        // missing, the pause image is used instead.
        const boost::shared_ptr<ZBitmap>& solid = stopped && mPlaySolid ? mPlaySolid : mPauseSolid;
        if (solid)
            context->DrawBitmap(*solid, ZPoint{107, 49}, 1.0f);
    } else {
        const boost::shared_ptr<ZBitmap>& faint = stopped && mPlayFaint ? mPlayFaint : mPauseFaint;
        if (faint)
            context->DrawBitmap(*faint, ZPoint{107, 49}, alpha);
    }
}

// ---------------------------------------------------------------------------
// Scroll bar

MorvaneSpectroGramScrollBar::MorvaneSpectroGramScrollBar(const char* name, const ZRect& frame, int orientation,
                                                         const boost::shared_ptr<ZMessage>& message, ZLooper* looper)
    : ZZoomScrollBar(name, frame, orientation, message, looper)
{
}

MorvaneSpectroGramScrollBar::~MorvaneSpectroGramScrollBar() = default;

boost::shared_ptr<ZXMLElement> MorvaneSpectroGramScrollBar::ExtractHeader()
{
    ThrowNoExtractHeader();
}

void MorvaneSpectroGramScrollBar::ExtractBody(boost::shared_ptr<ZXMLElement>)
{
    ThrowNoExtractBody();
}

void MorvaneSpectroGramScrollBar::DrawTrack()
{
    const int w = GetWidth();
    SetAntialias(false);
    SetPenWidth(2);
    SetPenColor(ZColor(0, 0, 0, 255));
    // The track is a 2 px dark line with a 1 px light line two rows below it, each inset 8 px from
    // the ends.
    DrawLine(8, 9, w - 8, 9);
    SetPenWidth(1);
    SetPenColor(ZColor(255, 255, 255, 128));
    DrawLine(8, 11, w - 9, 11);
    SetAntialias(true);
}

void MorvaneSpectroGramScrollBar::DrawThumb()
{
    if (!IsHorizontal())
        return;
    const ZRect r = GetThumbRect();
    // The flat thumb body lies between the two end caps; the cap bitmaps are drawn over its ends
    // afterwards.
    const int x1 = r.left + FirstEndLength();
    const int x2 = r.right - SecondEndLength();
    SetAntialias(false);
    SetPenWidth(1);
    SetPenColor(ZColor(199, 199, 199, 255));
    DrawLine(x1, r.top + 2, x2, r.top + 2);
    SetPenColor(ZColor(175, 175, 175, 255));
    SetBrushColor(ZColor(175, 175, 175, 255));
    FillRect(x1, r.top + 3, x2, r.bottom - 4);
    FrameRect(x1, r.top + 3, x2, r.bottom - 4);
    const struct {
        int dy;
        ZColor colour;
    } shadow[] = {{3, ZColor(132, 132, 132, 255)},
                  {2, ZColor(9, 9, 9, 255)},
                  {1, ZColor(0, 0, 0, 91)},
                  {0, ZColor(0, 0, 0, 79)}};
    // The four shadow lines run from three rows above the thumb's bottom edge down to the edge
    // itself.
    for (const auto& line : shadow) {
        SetPenColor(line.colour);
        DrawLine(x1, r.bottom - line.dy, x2, r.bottom - line.dy);
    }
    SetAntialias(true);
    if (mFirstEnd)
        DrawBitmapAt(mFirstEnd.get(), r.left, r.top);
    if (mSecondEnd)
        DrawBitmapAt(mSecondEnd.get(), x2, r.top);
    if (mThumbGripper)
        DrawBitmapAt(mThumbGripper.get(), GripperLeft(x1, x2, mThumbGripper->GetWidth()), 0);
}

} // namespace osmy
