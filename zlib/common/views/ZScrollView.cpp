/*
 * Holds one target subview and two scroll bars. The target's bounds are sized to the area the
 * visible bars leave free, and each bar is given the matching proportion, range and steps. A bar
 * is hidden when its whole axis fits and shown otherwise, and wheel messages are routed to a bar.
 * Bars are created on attachment through the virtual MakeBar and dropped on detachment, so
 * SetTarget can come before or after attachment. The zoom view differs only in making zoom bars.
 */
#include "ZScrollView.h"

#include "ZClassRegistry.h"
#include "ZException.h"
#include "ZMessage.h"
#include "ZMessageRegistry.h"
#include "ZScrollBar.h"
#include "ZXMLElement.h"

#include <algorithm>
#include <cstring>

namespace osmy {

namespace {

// Used when a wheel message lacks a field; throws a failure exception carrying the text.
[[noreturn]] void MissingInScrollView(const char* text)
{
    ZTHROW(ZException::kFailed, text);
}

} // namespace

// Steps come from the horz and vert attributes of a scrollsteps child. The target is built from
// targetview/view through the app's class registry, using that element's class attribute. A
// missing element, a missing registry, or an object that is not a ZView leaves the view without a
// target.
ZScrollView::ZScrollView(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper) : ZView(element, looper)
{
    if (!element)
        return;
    if (auto steps = element->FindFirstChild("scrollsteps")) {
        mHorizontalStep = steps->GetIntAttribute("horz");
        mVerticalStep = steps->GetIntAttribute("vert");
    }
    auto targetView = element->FindFirstChild("targetview");
    auto description = targetView ? targetView->FindFirstChild("view") : boost::shared_ptr<ZXMLElement>();
    if (!description)
        return;
    ZClassRegistry* registry = ZClassRegistry::ForApp(GetApp());
    if (registry == nullptr)
        return;
    const char* className = description->GetAttribute("class");
    boost::shared_ptr<ZObject> object = registry->CreateObject(className ? className : "", description);
    if (auto view = boost::dynamic_pointer_cast<ZView>(object))
        SetTarget(view);
}

ZScrollView::ZScrollView(const char* name, const ZRect& frame, ZLooper* looper) : ZView(name, frame, looper, 0) {}

ZScrollView::~ZScrollView()
{
    mTarget.reset();
    mHorizontalBar.reset();
    mVerticalBar.reset();
}

bool ZScrollView::IsKindOf(const char* className) const
{
    return (className && std::strcmp(className, "ZScrollViewClass") == 0) || ZView::IsKindOf(className);
}

boost::shared_ptr<ZXMLElement> ZScrollView::ExtractHeader()
{
    throw ZException(-2, ZString("Implement ExtractHeader\n"), ZString("ZScrollView"), __LINE__);
}

void ZScrollView::ExtractBody(boost::shared_ptr<ZXMLElement>)
{
    throw ZException(-2, ZString("Implement ExtractBody\n"), ZString("ZScrollView"), __LINE__);
}

// Null when no bar exists, as before attachment or after detachment, or when the stored view is
// not a ZScrollBar.
ZScrollBar* ZScrollView::GetHorizontalBar() const { return dynamic_cast<ZScrollBar*>(mHorizontalBar.get()); }
ZScrollBar* ZScrollView::GetVerticalBar() const { return dynamic_cast<ZScrollBar*>(mVerticalBar.get()); }

// AttachedToWindow calls this factory for both bars, so a subclass picks the bar type by
// overriding it.
boost::shared_ptr<ZView> ZScrollView::MakeBar(const char* name, const ZRect& frame, int orientation,
                                              const boost::shared_ptr<ZMessage>& message)
{
    return boost::shared_ptr<ZView>(new ZScrollBar(name, frame, orientation, message, GetLooper()));
}

// The old target is removed and its bounds reset to start at 0, 0, which drops any scroll offset.
// Bars get a raw pointer to the new target, which mTarget keeps alive, and SizeChanged then
// recomputes the bounds and the bars.
void ZScrollView::SetTarget(const boost::shared_ptr<ZView>& target)
{
    if (mTarget) {
        RemoveSubview(mTarget);
        mTarget->SetBounds(ZRect(0, 0, mTarget->GetWidth(), mTarget->GetHeight()));
    }
    mTarget = target;
    if (mTarget)
        AddSubview(mTarget);
    for (ZScrollBar* bar : {GetHorizontalBar(), GetVerticalBar()})
        if (bar)
            bar->SetTargetView(mTarget.get());
    SizeChanged();
}

// Bars are made afresh on each attachment. The horizontal one runs along the bottom and stops
// short of the right-hand corner; the vertical one runs along the right edge and stops above the
// horizontal bar. Example: bounds 0,0,300,200 give 0,184,286,200 and 286,0,300,184. A target set
// earlier is connected here.
void ZScrollView::AttachedToWindow()
{
    const ZRect b = GetBounds();
    auto message = boost::shared_ptr<ZMessage>(new ZMessage(0));
    const int thick = ZScrollBar::GetThickness();
    const int vthick = ZScrollBar::GetVerticalThickness();
    mHorizontalBar = MakeBar("horizbar", ZRect(b.left, b.bottom - thick, b.right - vthick, b.bottom), 1, message);
    AddSubview(mHorizontalBar);
    mVerticalBar = MakeBar("vertbar", ZRect(b.right - vthick, b.top, b.right, b.bottom - thick), 0, message);
    AddSubview(mVerticalBar);
    if (mTarget) {
        for (ZScrollBar* bar : {GetHorizontalBar(), GetVerticalBar()})
            if (bar)
                bar->SetTargetView(mTarget.get());
        SizeChanged();
    }
}

void ZScrollView::DetachedFromWindow()
{
    // The bars are made again at the next attachment.
    if (mHorizontalBar)
        RemoveSubview(mHorizontalBar);
    if (mVerticalBar)
        RemoveSubview(mVerticalBar);
    mHorizontalBar.reset();
    mVerticalBar.reset();
}

// Only wheel messages are handled here, and each of the four fields is required, so a missing one
// throws; all other messages go to ZView.
void ZScrollView::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    if (!message || message->mCode != ZMOUSEWHEEL_CODE) {
        ZView::HandleZMessage(message);
        return;
    }
    ZPoint point;
    std::uint32_t mods = 0;
    std::uint16_t axis = 0;
    std::int32_t delta = 0;
    if (!message->FindPoint("WheelPoint", &point))
        MissingInScrollView("Couldn't find WheelPoint in Message");
    if (!message->FindUInt32("MouseMods", &mods))
        MissingInScrollView("Couldn't find MouseMods in Message");
    if (!message->FindUInt16("WheelAxis", &axis))
        MissingInScrollView("Couldn't find WheelAxis in Message");
    if (!message->FindInt32("WheelDelta", &delta))
        MissingInScrollView("Couldn't find WheelDelta in Message");
    MouseWheel(point, mods, axis, delta);
}

// Axis 1 goes to the vertical bar, or to the horizontal bar when there is no vertical one; any
// other axis goes to the horizontal bar. A hidden bar still receives the wheel.
void ZScrollView::MouseWheel(const ZPoint& point, std::uint32_t modifiers, std::uint16_t axis, std::int32_t delta)
{
    ZScrollBar* bar = nullptr;
    if (axis == 1)
        bar = GetVerticalBar() ? GetVerticalBar() : GetHorizontalBar();
    else
        bar = GetHorizontalBar();
    if (bar)
        bar->MouseWheel(point, modifiers, axis, delta);
}

// Example: 300 visible of 1200 gives proportion 0.25, range 0..900, the given line step and a page
// step of 300. Empty content counts as fully visible, which hides the bar.
void ZScrollView::ApplyProportion(ZScrollBar* bar, int visible, int content, int step)
{
    const float p = content > 0 ? static_cast<float>(visible) / static_cast<float>(content) : 1.0f;
    bar->SetScrollProportion(p);
    // The last offset shows the content's last row at the view's edge.
    bar->SetScrollRange(0, std::max(content - visible, 0));
    bar->SetSteps(step, visible);
}

// The target's bounds keep their origin and take the view's size minus the visible bars. If the
// target's frame ends sooner, the bounds are pulled back to end there, but not before 0. Example:
// left 500 and width 300 give right 800, and a frame right of 700 turns them into 400..700. Each
// bar then gets its proportion, range and steps.
void ZScrollView::SizeChanged()
{
    const ZRect own = GetBounds();
    const int w = own.right - own.left;
    const int h = own.bottom - own.top;
    ZScrollBar* hbar = GetHorizontalBar();
    ZScrollBar* vbar = GetVerticalBar();
    const int hb = (hbar && hbar->IsVisible()) ? hbar->GetHeight() : 0;
    const int vb = (vbar && vbar->IsVisible()) ? vbar->GetWidth() : 0;
    if (!mTarget)
        return;
    ZRect b = mTarget->GetBounds();
    b.right = b.left + w - vb;
    b.bottom = b.top + h - hb;
    const ZRect f = mTarget->GetFrame();
    if (f.right < b.right) {
        b.left = std::max(b.left + f.right - b.right, 0);
        b.right = f.right;
    }
    if (f.bottom < b.bottom) {
        b.top = std::max(b.top + f.bottom - b.bottom, 0);
        b.bottom = f.bottom;
    }
    mTarget->SetBounds(b);
    mTarget->SetBoundsOrigin(b.left, b.top);
    mTarget->Invalidate();

    if (hbar) {
        const ZRect tb = mTarget->GetBounds();
        ApplyProportion(hbar, tb.right - tb.left, mTarget->GetWidth(), mHorizontalStep);
        if (IsVisible()) {
            // Show and Hide call SizeChanged again but act only when visibility changes, so the
            // repeat pass ends there.
            if (hbar->GetProportion() >= 1.0f)
                HideScrollBar(1);
            else
                ShowScrollBar(1);
        }
    }
    if (vbar) {
        const ZRect tb = mTarget->GetBounds();
        ApplyProportion(vbar, tb.bottom - tb.top, mTarget->GetHeight(), mVerticalStep);
        if (IsVisible()) {
            if (vbar->GetProportion() >= 1.0f)
                HideScrollBar(0);
            else
                ShowScrollBar(0);
        }
    }
}

// 1 means the horizontal bar and 0 the vertical one; showing one bar shrinks the other to leave
// the corner free.
void ZScrollView::ShowScrollBar(int which)
{
    const ZRect own = GetBounds();
    const int w = own.right - own.left;
    const int h = own.bottom - own.top;
    if (which == 1 && mHorizontalBar && !mHorizontalBar->IsVisible()) {
        mHorizontalBar->Show();
        if (mVerticalBar)
            mVerticalBar->SetSize(mVerticalBar->GetWidth(), h - mHorizontalBar->GetHeight());
        SizeChanged();
    } else if (which == 0 && mVerticalBar && !mVerticalBar->IsVisible()) {
        mVerticalBar->Show();
        if (mHorizontalBar)
            mHorizontalBar->SetSize(w - mVerticalBar->GetWidth(), mHorizontalBar->GetHeight());
        SizeChanged();
    }
}

// Hiding one bar lets the other bar span the freed corner.
void ZScrollView::HideScrollBar(int which)
{
    const ZRect own = GetBounds();
    const int w = own.right - own.left;
    const int h = own.bottom - own.top;
    if (which == 1 && mHorizontalBar && mHorizontalBar->IsVisible()) {
        mHorizontalBar->Hide();
        if (mVerticalBar)
            mVerticalBar->SetSize(mVerticalBar->GetWidth(), h);
        SizeChanged();
    } else if (which == 0 && mVerticalBar && mVerticalBar->IsVisible()) {
        mVerticalBar->Hide();
        SizeChanged();
        if (mHorizontalBar)
            mHorizontalBar->SetSize(w, mHorizontalBar->GetHeight());
    }
}

// ---------------------------------------------------------------------------

ZZoomScrollView::ZZoomScrollView(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper)
    : ZScrollView(element, looper)
{
}

ZZoomScrollView::ZZoomScrollView(const char* name, const ZRect& frame, ZLooper* looper)
    : ZScrollView(name, frame, looper)
{
}

ZZoomScrollView::~ZZoomScrollView() = default;

bool ZZoomScrollView::IsKindOf(const char* className) const
{
    return (className && std::strcmp(className, "ZZoomScrollViewClass") == 0) || ZScrollView::IsKindOf(className);
}

// Gives a zoom view bars of the zoom type.
boost::shared_ptr<ZView> ZZoomScrollView::MakeBar(const char* name, const ZRect& frame, int orientation,
                                                  const boost::shared_ptr<ZMessage>& message)
{
    return boost::shared_ptr<ZView>(new ZZoomScrollBar(name, frame, orientation, message, GetLooper()));
}

} // namespace osmy
