/*
 * Draws and runs a skinned scroll bar that scrolls a target view by moving the target's bounds
 * origin. It also has a zoom variant whose thumb has draggable end caps that set the target's
 * magnification. LoadSkin, called from AttachedToWindow, loads the arrow, track and thumb bitmaps,
 * and their sizes fix the arrow lengths from which all track and thumb geometry is computed. Mouse
 * handlers record the part that HitTest finds, step the value at once, and use the window's delay
 * and repeat timers to keep stepping while the button is held. Value changes go through SetValue
 * into ApplyToTarget, which moves the target and invalidates the bar so Draw repaints it.
 */
#include "ZScrollBar.h"

#include "ZBitmap.h"
#include "ZException.h"
#include "ZMessage.h"
#include "ZMessageRegistry.h"
#include "ZWindow.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace osmy {

namespace {

// File names of the seven skin bitmaps for one orientation; the last two are the end caps, which
// only the zoom bar loads.
struct SkinNames
{
    const char* first;
    const char* second;
    const char* track;
    const char* body;
    const char* gripper;
    const char* firstEnd;
    const char* secondEnd;
};

constexpr SkinNames kHorizontalSkin{"ScrollBarLeftArrow.png", "ScrollBarRightArrow.png", "ScrollBarHorizTrack.png",
                                    "ThumbHorizBody.png",     "ThumbHorizGripper.png",   "ThumbLeftEnd.png",
                                    "ThumbRightEnd.png"};
constexpr SkinNames kVerticalSkin{"ScrollBarUpArrow.png", "ScrollBarDownArrow.png", "ScrollBarVertTrack.png",
                                  "ThumbVertBody.png",    "ThumbVertGripper.png",   "ThumbTopEnd.png",
                                  "ThumbBottomEnd.png"};

// Orientation 1 picks the horizontal skin and 0 the vertical one. Any other value yields null,
// which leaves the bar with no skin, an empty thumb and no hit parts.
const SkinNames* SkinFor(int orientation)
{
    if (orientation == 1)
        return &kHorizontalSkin;
    if (orientation == 0)
        return &kVerticalSkin;
    return nullptr;
}

// A file that gives no image yields an empty pointer rather than a blank bitmap, so the size
// helpers report 0 and the draw code skips that part.
boost::shared_ptr<ZBitmap> LoadPart(const char* name, ZApp* app)
{
    auto bitmap = boost::shared_ptr<ZBitmap>(new ZBitmap(ZString(name), app));
    if (!bitmap->HasImage())
        bitmap.reset();
    return bitmap;
}

// A missing part measures 0, so a bar without arrow bitmaps has a track that runs its whole
// length.
int WidthOf(const boost::shared_ptr<ZBitmap>& b) { return b ? b->GetWidth() : 0; }
int HeightOf(const boost::shared_ptr<ZBitmap>& b) { return b ? b->GetHeight() : 0; }

} // namespace

ZScrollBar::ZScrollBar(const char* name, const ZRect& frame, int orientation, const boost::shared_ptr<ZMessage>& message,
                       ZLooper* looper)
    : ZControl(name, frame, message, looper), mOrientation(orientation)
{
}

ZScrollBar::~ZScrollBar()
{
    StopTimers();
    mFirstArrow.reset();
    mSecondArrow.reset();
    mTrack.reset();
    mThumbBody.reset();
    mThumbGripper.reset();
}

bool ZScrollBar::IsKindOf(const char* className) const
{
    return (className && std::strcmp(className, "ZScrollBarClass") == 0) || ZControl::IsKindOf(className);
}

boost::shared_ptr<ZXMLElement> ZScrollBar::ExtractHeader()
{
    throw ZException(-2, ZString("Implement ExtractHeader\n"), ZString("ZScrollBar"), __LINE__);
}

void ZScrollBar::ExtractBody(boost::shared_ptr<ZXMLElement>)
{
    throw ZException(-2, ZString("Implement ExtractBody\n"), ZString("ZScrollBar"), __LINE__);
}

// Extent along the bar's axis, e.g. 200 for a horizontal bar with bounds 0..200 by 0..16, while
// Across gives 16 for the same bar.
int ZScrollBar::Length() const
{
    const ZRect b = GetBounds();
    return IsHorizontal() ? b.right - b.left : b.bottom - b.top;
}

int ZScrollBar::Across() const
{
    const ZRect b = GetBounds();
    return IsHorizontal() ? b.bottom - b.top : b.right - b.left;
}

int ZScrollBar::FirstArrowLength() { return IsHorizontal() ? GetPartWidth(kFirstArrow) : GetPartHeight(kFirstArrow); }
int ZScrollBar::SecondArrowLength() { return IsHorizontal() ? GetPartWidth(kSecondArrow) : GetPartHeight(kSecondArrow); }
// The track is what remains between the arrows, e.g. 200 − 16 − 16 = 168 with 16-pixel arrows.
int ZScrollBar::TrackLength() { return Length() - FirstArrowLength() - SecondArrowLength(); }

// Both edges count as inside, so a point on a shared border belongs to whichever rect the caller
// tests first.
bool ZScrollBar::InRect(const ZPoint& p, const ZRect& r) const
{
    return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom;
}

// Stores the value unclamped; callers that need the range enforced go through ClampAndSet.
void ZScrollBar::SetValue(float value)
{
    mValue = value;
    ApplyToTarget();
}

// The lower bound is always stored as 0; only the maximum argument is kept.
void ZScrollBar::SetScrollRange(int, int max)
{
    mRangeMin = 0;
    mRangeMax = max;
}

void ZScrollBar::GetScrollRange(int& min, int& max)
{
    min = mRangeMin;
    max = mRangeMax;
}

// The thumb share is never set below the minimum computed at attachment, e.g. 0.05 is raised to 12
// / 168 ≈ 0.071 on a 168-pixel track.
void ZScrollBar::SetScrollProportion(float proportion) { mProportion = std::max(proportion, mMinimumProportion); }

void ZScrollBar::SetSteps(int line, int page)
{
    mLineStep = line;
    mPageStep = page;
}

// Either pointer may be null to skip that output.
void ZScrollBar::GetSteps(int* line, int* page)
{
    if (line)
        *line = mLineStep;
    if (page)
        *page = mPageStep;
}

// The target is moved and redrawn at once only when the value differs from the target's origin on
// this bar's axis; the origin is then set to the value truncated to an int. The bar itself is
// invalidated in every case so the thumb follows the new value.
void ZScrollBar::ApplyToTarget()
{
    if (ZView* target = GetTargetView()) {
        const ZPoint origin = target->GetBoundsOrigin();
        const int v = static_cast<int>(mValue);
        if (IsHorizontal() && mValue != static_cast<float>(origin.x)) {
            target->SetBoundsOrigin(v, origin.y);
            target->RedrawNow();
        } else if (mOrientation == 0 && mValue != static_cast<float>(origin.y)) {
            target->SetBoundsOrigin(origin.x, v);
            target->RedrawNow();
        }
    }
    Invalidate();
}

// Replaces every part pointer, so calling it again reloads the skin; an unknown orientation leaves
// the parts as they were.
void ZScrollBar::LoadSkin()
{
    const SkinNames* names = SkinFor(mOrientation);
    if (!names)
        return;
    ZApp* app = GetApp();
    mFirstArrow = LoadPart(names->first, app);
    mSecondArrow = LoadPart(names->second, app);
    mTrack = LoadPart(names->track, app);
    mThumbBody = LoadPart(names->body, app);
    mThumbGripper = LoadPart(names->gripper, app);
}

// The skin must be loaded before the minimum share is computed, because the track length depends
// on the arrow bitmaps' sizes; e.g. 12 / 168 gives about 0.071.
void ZScrollBar::AttachedToWindow()
{
    LoadSkin();
    const int track = TrackLength();
    // A bar without room for a track keeps no minimum (no division by zero).
    mMinimumProportion = track > 0 ? static_cast<float>(kMinimumThumb) / static_cast<float>(track) : 0.0f;
}

// Timers belong to the window, so they are stopped before the bar leaves it.
void ZScrollBar::DetachedFromWindow() { StopTimers(); }

// Only the arrows have a size here; the track, the thumb and unknown parts report 0, and overrides
// add the end caps.
int ZScrollBar::GetPartWidth(int part)
{
    if (part == kFirstArrow)
        return WidthOf(mFirstArrow);
    if (part == kSecondArrow)
        return WidthOf(mSecondArrow);
    return 0;
}

int ZScrollBar::GetPartHeight(int part)
{
    if (part == kFirstArrow)
        return HeightOf(mFirstArrow);
    if (part == kSecondArrow)
        return HeightOf(mSecondArrow);
    return 0;
}

// Thumb length is the track length times the proportion. Its start moves from the end of the first
// arrow across the track's free room as the value goes from 0 to the range maximum. Example: track
// 168 and proportion 0.25 give length 42; value 50 of 100 gives start 16 + 0.5 × 126 = 79, so the
// thumb spans 79..121 and the bar's full thickness across.
ZRect ZScrollBar::GetThumbRect()
{
    if (!SkinFor(mOrientation))
        return ZRect(0, 0, 0, 0);
    const int a1 = FirstArrowLength();
    const int track = TrackLength();
    int start = a1;
    int length = static_cast<int>(static_cast<float>(track) * mProportion);
    // With a zero or negative maximum, the thumb stays right after the first arrow.
    if (mRangeMax > 0) {
        // The geometry uses the value as limited to the range; the value itself is
        // left alone, so painting never moves or redraws the target.
        const float value = std::min(mValue, static_cast<float>(mRangeMax));
        start += static_cast<int>(value / static_cast<float>(mRangeMax) * static_cast<float>(track - length));
    }
    length = std::max(length, kMinimumThumb);
    const int across = Across();
    return IsHorizontal() ? ZRect(start, 0, start + length, across) : ZRect(0, start, across, start + length);
}

// Parts are tested in a fixed order: first arrow at the bar's origin, second arrow at the far end,
// then the thumb, then the track on either side of it. The track rects start at 0 and so overlap
// the arrows, and the earlier tests win there. Returns kNone outside the bar or when the bar has
// no skin.
int ZScrollBar::HitTest(const ZPoint& p)
{
    if (!SkinFor(mOrientation))
        return kNone;
    const ZRect b = GetBounds();
    const int w = b.right - b.left;
    const int h = b.bottom - b.top;
    if (InRect(p, ZRect(0, 0, GetPartWidth(kFirstArrow), GetPartHeight(kFirstArrow))))
        return kFirstArrow;
    const ZRect second = IsHorizontal() ? ZRect(w - GetPartWidth(kSecondArrow), 0, w, GetPartHeight(kSecondArrow))
                                        : ZRect(0, h - GetPartHeight(kSecondArrow), GetPartWidth(kSecondArrow), h);
    if (InRect(p, second))
        return kSecondArrow;
    const ZRect thumb = GetThumbRect();
    if (InRect(p, thumb))
        return kThumb;
    const ZRect before = IsHorizontal() ? ZRect(0, 0, thumb.left, h) : ZRect(0, 0, w, thumb.top);
    if (InRect(p, before))
        return kTrackBefore;
    const ZRect after = IsHorizontal() ? ZRect(thumb.right, 0, w, h) : ZRect(0, thumb.bottom, w, h);
    if (InRect(p, after))
        return kTrackAfter;
    return kNone;
}

// Starts at most one repeat timer, and only while the bar is in a window; the id is kept so
// HandleTimer can recognise it.
void ZScrollBar::StartRepeat()
{
    if (mRepeatTimer == 0 && GetWindow())
        mRepeatTimer = GetWindow()->StartTimer(kRepeatMicroseconds);
}

// A held track press waits out this half-second timer before repeating, so a single click pages
// only once.
void ZScrollBar::StartDelay()
{
    if (mDelayTimer == 0 && GetWindow())
        mDelayTimer = GetWindow()->StartTimer(kDelayMicroseconds);
}

// Ids are cleared even without a window, so later Start calls are not blocked by stale ids.
void ZScrollBar::StopTimers()
{
    // Timers belong to the window; without one there is nothing left to stop.
    if (ZWindow* window = GetWindow()) {
        if (mRepeatTimer != 0)
            window->StopTimer(mRepeatTimer);
        if (mDelayTimer != 0)
            window->StopTimer(mDelayTimer);
    }
    mRepeatTimer = 0;
    mDelayTimer = 0;
}

// The upper limit is raised to the minimum when the range is inverted, so std::clamp never gets hi
// below lo; e.g. a range of 0..−5 pins every value to 0.
void ZScrollBar::ClampAndSet(float value)
{
    value = std::clamp(value, static_cast<float>(mRangeMin), static_cast<float>(std::max(mRangeMin, mRangeMax)));
    SetValue(value);
}

// Arrows move by one line step, and the track beside the thumb moves by one page step; the thumb
// and other parts do nothing. The value is truncated before the step is added, e.g. 7.8 with line
// step 1 on the first arrow gives 6.
void ZScrollBar::Step(int part)
{
    int step = 0;
    switch (part) {
    case kFirstArrow: step = -mLineStep; break;
    case kSecondArrow: step = mLineStep; break;
    case kTrackBefore: step = -mPageStep; break;
    case kTrackAfter: step = mPageStep; break;
    default: return;
    }
    ClampAndSet(static_cast<float>(static_cast<int>(mValue) + step));
}

// A press steps once at once. Arrows then start repeating every 50 ms straight away, while the
// track waits for the delay timer first. Timers from any earlier press are stopped first. For the
// thumb, the method records where inside the thumb the pointer grabbed it, so a drag keeps that
// point under the pointer.
void ZScrollBar::MouseDown(const ZPoint& point, std::uint32_t)
{
    mPressedPart = HitTest(point);
    mMouseX = point.x;
    mMouseY = point.y;
    StopTimers();
    if (mPressedPart == kFirstArrow || mPressedPart == kSecondArrow)
        StartRepeat();
    else if (mPressedPart == kTrackBefore || mPressedPart == kTrackAfter)
        StartDelay();
    BeginTracking();
    if (mPressedPart == kThumb) {
        const ZRect thumb = GetThumbRect();
        mGrabX = point.x - thumb.left;
        mGrabY = point.y - thumb.top;
    }
    Step(mPressedPart);
}

// Returns true for this bar's own timers and false for any other id, so the caller can pass that
// id on. The repeat timer steps the pressed part again.
bool ZScrollBar::HandleTimer(std::uint32_t id)
{
    if (mRepeatTimer != 0 && id == static_cast<std::uint32_t>(mRepeatTimer)) {
        const ZPoint mouse(mMouseX, mMouseY);
        if ((mPressedPart == kTrackBefore || mPressedPart == kTrackAfter) && InRect(mouse, GetThumbRect()))
            return true; // the thumb has reached the mouse
        Step(mPressedPart);
        return true;
    }
    // When the delay ends with the pointer still over the pressed part, the delay timer is stopped
    // and the repeat timer takes over; otherwise the delay timer is left as it is.
    if (mDelayTimer != 0 && id == static_cast<std::uint32_t>(mDelayTimer)) {
        if (HitTest(ZPoint(mMouseX, mMouseY)) == mPressedPart) {
            if (GetWindow())
                GetWindow()->StopTimer(mDelayTimer);
            mDelayTimer = 0;
            StartRepeat();
        }
        return true;
    }
    return false;
}

// For arrows and track, leaving the pressed part stops repeating, and coming back over it restarts
// repeating unless the delay is still pending. For the thumb, the new value comes from where the
// thumb would start with the grab point under the pointer.
void ZScrollBar::MouseMoved(const ZPoint& point, std::uint32_t)
{
    mMouseX = point.x;
    mMouseY = point.y;
    // Relies on the enum order: kFirstArrow through kTrackAfter are exactly the four repeating
    // parts.
    if (mPressedPart >= kFirstArrow && mPressedPart <= kTrackAfter) {
        if (HitTest(point) != mPressedPart) {
            if (mRepeatTimer != 0 && GetWindow())
                GetWindow()->StopTimer(mRepeatTimer);
            mRepeatTimer = 0;
            return;
        }
        if (mRepeatTimer == 0 && mDelayTimer == 0)
            StartRepeat();
        return;
    }
    if (mPressedPart != kThumb)
        return;
    const ZRect thumb = GetThumbRect();
    const int thumbStart = IsHorizontal() ? thumb.left : thumb.top;
    const int thumbLength = IsHorizontal() ? thumb.right - thumb.left : thumb.bottom - thumb.top;
    // m is how far the pointer has moved from the grab point along the axis; it is negative toward
    // the first arrow.
    const int m = Along(point) - thumbStart - (IsHorizontal() ? mGrabX : mGrabY);
    const bool overThumb = InRect(point, thumb);
    // At an end of the range, a pull back toward the other end is ignored until the pointer is
    // over the thumb again.
    if (mValue >= static_cast<float>(mRangeMax) && m < 0 && !overThumb)
        return;
    if (mValue <= static_cast<float>(mRangeMin) && m > 0 && !overThumb)
        return;
    if (m == 0)
        return;
    const int room = TrackLength() - thumbLength;
    if (room <= 0)
        return; // nowhere to move the thumb to
    float value = mValue;
    // The new thumb start is thumbStart + m, and its offset past the first arrow, as a share of
    // the free room, scales to the range. Example: first arrow 16, room 126, max 100, thumb at 79,
    // grab 5 and pointer at 100 give m = 16, start 95 and value (95 − 16) / 126 × 100 ≈ 62.7.
    if (mRangeMax != 0)
        value = static_cast<float>(m + thumbStart - FirstArrowLength()) / static_cast<float>(room) *
                static_cast<float>(mRangeMax);
    if (value == mValue)
        return;
    // Clamped as in ClampAndSet, then set only if it changed, so a drag held at an end does not
    // move the target again.
    value = std::clamp(value, static_cast<float>(mRangeMin), static_cast<float>(std::max(mRangeMin, mRangeMax)));
    if (value != mValue)
        SetValue(value);
}

// Clearing the pressed part means later MouseMoved calls neither repeat nor drag.
void ZScrollBar::MouseUp(const ZPoint&, std::uint32_t)
{
    StopTimers();
    EndTracking();
    mPressedPart = kNone;
}

// One wheel unit moves 5 pixels, so delta 3 gives 15. A horizontal bar subtracts on axis 0 and
// adds on axis 1. A vertical bar subtracts on axis 1 and ignores other axes. The result is clamped
// to the range.
void ZScrollBar::MouseWheel(const ZPoint&, std::uint32_t, std::uint16_t axis, std::int32_t delta)
{
    float v = mValue;
    const float change = static_cast<float>(kWheelPixels * delta);
    if (IsHorizontal())
        v = axis == 0 ? v - change : (axis == 1 ? v + change : v);
    else if (axis == 1)
        v -= change;
    ClampAndSet(v);
}

// Painted back to front: track first, then the arrows over the track's ends, then the thumb on
// top.
void ZScrollBar::Draw(const ZRect&)
{
    DrawTrack();
    DrawArrows();
    DrawThumb();
}

// The whole track bitmap is stretched over the bar's bounds.
void ZScrollBar::DrawTrack()
{
    if (!mTrack)
        return;
    const ZRect b = GetBounds();
    DrawBitmapRect(mTrack.get(), 0, 0, mTrack->GetWidth(), mTrack->GetHeight(), b.left, b.top, b.right, b.bottom);
}

// With a usable body bitmap, the thumb is stretched from that bitmap. Otherwise it is three nested
// fills: a dark outer rect, a light one inset by one pixel, and a mid-grey one inset two pixels at
// top and left, which leaves a light edge there. The gripper is centred, e.g. a 6-wide gripper in
// a thumb spanning 79..121 is drawn at 79 + (42 − 6) / 2 = 97.
void ZScrollBar::DrawThumb()
{
    const ZRect r = GetThumbRect();
    if (mThumbBody && mThumbBody->GetWidth() > 0) {
        DrawBitmapRect(mThumbBody.get(), 0, 0, mThumbBody->GetWidth(), mThumbBody->GetHeight(), r.left, r.top, r.right,
                       r.bottom);
    } else {
        SetBrushColor(ZColor(95, 95, 95, 255));
        FillRect(r.left, r.top, r.right, r.bottom);
        SetBrushColor(ZColor(214, 214, 214, 255));
        FillRect(r.left + 1, r.top + 1, r.right - 1, r.bottom - 1);
        SetBrushColor(ZColor(141, 141, 141, 255));
        FillRect(r.left + 2, r.top + 2, r.right - 1, r.bottom - 1);
    }
    if (mThumbGripper)
        DrawBitmapAt(mThumbGripper.get(), r.left + (r.right - mThumbGripper->GetWidth() - r.left) / 2,
                     r.top + (r.bottom - mThumbGripper->GetHeight() - r.top) / 2);
}

// The first arrow sits at the bar's origin; the second sits flush with the far end, at the bar's
// length minus its own size on the axis.
void ZScrollBar::DrawArrows()
{
    const ZRect b = GetBounds();
    if (mFirstArrow)
        DrawBitmapAt(mFirstArrow.get(), 0, 0);
    if (mSecondArrow) {
        if (IsHorizontal())
            DrawBitmapAt(mSecondArrow.get(), (b.right - b.left) - mSecondArrow->GetWidth(), 0);
        else
            DrawBitmapAt(mSecondArrow.get(), 0, (b.bottom - b.top) - mSecondArrow->GetHeight());
    }
}

// ---------------------------------------------------------------------------

ZZoomScrollBar::ZZoomScrollBar(const char* name, const ZRect& frame, int orientation,
                               const boost::shared_ptr<ZMessage>& message, ZLooper* looper)
    : ZScrollBar(name, frame, orientation, message, looper), mThumb(GetBounds())
{
}

ZZoomScrollBar::~ZZoomScrollBar()
{
    mFirstEnd.reset();
    mSecondEnd.reset();
}

bool ZZoomScrollBar::IsKindOf(const char* className) const
{
    return (className && std::strcmp(className, "ZZoomScrollBarClass") == 0) || ZScrollBar::IsKindOf(className);
}

// End caps are measured here; every other part falls back to the base sizes.
int ZZoomScrollBar::GetPartWidth(int part)
{
    if (part == kFirstEnd)
        return WidthOf(mFirstEnd);
    if (part == kSecondEnd)
        return WidthOf(mSecondEnd);
    return ZScrollBar::GetPartWidth(part);
}

int ZZoomScrollBar::GetPartHeight(int part)
{
    if (part == kFirstEnd)
        return HeightOf(mFirstEnd);
    if (part == kSecondEnd)
        return HeightOf(mSecondEnd);
    return ZScrollBar::GetPartHeight(part);
}

int ZZoomScrollBar::FirstEndLength() { return IsHorizontal() ? GetPartWidth(kFirstEnd) : GetPartHeight(kFirstEnd); }
int ZZoomScrollBar::SecondEndLength() { return IsHorizontal() ? GetPartWidth(kSecondEnd) : GetPartHeight(kSecondEnd); }

// After loading the base parts and the two end caps, the thumb is reset to fill the whole track,
// from the end of the first arrow to the start of the second, across the full thickness. The size
// is taken from the previous thumb rect, which the constructor set to the bounds. Example: a 200 ×
// 16 horizontal bar with 16-pixel arrows gets a thumb of 16..184 by 0..16.
void ZZoomScrollBar::LoadSkin()
{
    ZScrollBar::LoadSkin();
    const SkinNames* names = SkinFor(mOrientation);
    if (!names)
        return;
    mFirstEnd = LoadPart(names->firstEnd, GetApp());
    mSecondEnd = LoadPart(names->secondEnd, GetApp());
    const ZRect old = mThumb;
    if (IsHorizontal())
        mThumb = ZRect(FirstArrowLength(), 0, (old.right - old.left) - SecondArrowLength(), old.bottom - old.top);
    else
        mThumb = ZRect(0, FirstArrowLength(), old.right - old.left, (old.bottom - old.top) - SecondArrowLength());
}

// Zoom is bar length / (target extent × proportion). Example: bar 200, target width 800 and
// proportion 0.5 give 1 / (4 × 0.5) = 0.5. Returns 1 when there is no target, or when the bar
// length, proportion or target extent is not positive.
float ZZoomScrollBar::GetZoom()
{
    ZView* target = GetTargetView();
    const int bar = Length();
    if (!target || bar <= 0 || mProportion <= 0.0f)
        return 1.0f;
    const int extent = IsHorizontal() ? target->GetWidth() : target->GetHeight();
    const double quotient = static_cast<double>(extent) / static_cast<double>(bar);
    if (quotient <= 0.0)
        return 1.0f;
    return static_cast<float>(1.0 / (quotient * static_cast<double>(mProportion)));
}

// With a target, the range is the zoomed target extent minus the bar's length, e.g. 0.5 × 800 −
// 200 = 200; it is negative when the zoomed target is shorter than the bar. Without a target, the
// stored range is used.
void ZZoomScrollBar::GetScrollRange(int& min, int& max)
{
    ZView* target = GetTargetView();
    if (!target) {
        ZScrollBar::GetScrollRange(min, max);
        return;
    }
    const int extent = IsHorizontal() ? target->GetWidth() : target->GetHeight();
    min = 0;
    max = static_cast<int>(GetZoom() * static_cast<float>(extent) - static_cast<float>(Length()));
}

// Uses the same arrow tests as the base, then tests against the stored thumb rect: the track on
// either side, then the body between the end caps, then each end cap. An end cap's hit area across
// the bar is only as large as its bitmap.
int ZZoomScrollBar::HitTest(const ZPoint& p)
{
    if (!SkinFor(mOrientation))
        return kNone;
    const ZRect b = GetBounds();
    const int w = b.right - b.left;
    const int h = b.bottom - b.top;
    if (InRect(p, ZRect(0, 0, GetPartWidth(kFirstArrow), GetPartHeight(kFirstArrow))))
        return kFirstArrow;
    const ZRect second = IsHorizontal() ? ZRect(w - GetPartWidth(kSecondArrow), 0, w, GetPartHeight(kSecondArrow))
                                        : ZRect(0, h - GetPartHeight(kSecondArrow), GetPartWidth(kSecondArrow), h);
    if (InRect(p, second))
        return kSecondArrow;
    const ZRect& r = mThumb;
    const int e1 = FirstEndLength();
    const int e2 = SecondEndLength();
    if (IsHorizontal()) {
        if (InRect(p, ZRect(0, 0, r.left, h)))
            return kTrackBefore;
        if (InRect(p, ZRect(r.right, 0, w, h)))
            return kTrackAfter;
        if (InRect(p, ZRect(r.left + e1, r.top, r.right - e2, r.bottom)))
            return kThumb;
        if (InRect(p, ZRect(r.left, r.top, r.left + e1, r.top + GetPartHeight(kFirstEnd))))
            return kFirstEnd;
        if (InRect(p, ZRect(r.right - e2, r.top, r.right, r.top + GetPartHeight(kSecondEnd))))
            return kSecondEnd;
    } else {
        if (InRect(p, ZRect(0, 0, w, r.top)))
            return kTrackBefore;
        if (InRect(p, ZRect(0, r.bottom, w, h)))
            return kTrackAfter;
        if (InRect(p, ZRect(r.left, r.top + e1, r.right, r.bottom - e2)))
            return kThumb;
        if (InRect(p, ZRect(r.left, r.top, r.left + GetPartWidth(kFirstEnd), r.top + e1)))
            return kFirstEnd;
        if (InRect(p, ZRect(r.left, r.bottom - e2, r.left + GetPartWidth(kSecondEnd), r.bottom)))
            return kSecondEnd;
    }
    return kNone;
}

// A press on an end cap only records the part and the pointer; it neither steps nor starts timers.
// Presses on other parts behave as in the base bar.
void ZZoomScrollBar::MouseDown(const ZPoint& point, std::uint32_t modifiers)
{
    const int part = HitTest(point);
    if (part != kFirstEnd && part != kSecondEnd) {
        ZScrollBar::MouseDown(point, modifiers);
        return;
    }
    StopTimers();
    mPressedPart = part;
    mMouseX = point.x;
    mMouseY = point.y;
    BeginTracking();
}

// Dragging an end cap resizes the thumb by how far the pointer moved along the axis since the last
// event. The second cap moves the far edge, capped at the bar's length. The first cap moves the
// near edge, kept between 0 and 64 pixels short of the second arrow, and recomputes the value. The
// length is then held between both caps plus 10 and the track length, and its share of the track
// becomes the new proportion.
void ZZoomScrollBar::MouseMoved(const ZPoint& point, std::uint32_t modifiers)
{
    if (mPressedPart != kFirstEnd && mPressedPart != kSecondEnd) {
        ZScrollBar::MouseMoved(point, modifiers);
        return;
    }
    const int d = Along(point) - (IsHorizontal() ? mMouseX : mMouseY);
    if (d == 0)
        return;
    const int length = Length();
    const int a1 = FirstArrowLength();
    const int a2 = SecondArrowLength();
    const int track = TrackLength();
    ZRect copy = mThumb;
    if (mPressedPart == kSecondEnd) {
        Far(copy) = std::min(Far(copy) + d, length);
    } else {
        const int oldNear = Near(mThumb);
        const int oldLength = Far(mThumb) - Near(mThumb);
        Near(copy) = std::max(0, std::min(Near(copy) + d, length - a2 - kFirstEndReserve));
        int min = 0;
        int max = 0;
        GetScrollRange(min, max);
        float value = mValue;
        // The value maps the moved near edge across the free room. Example: old near edge 50, d
        // 10, first arrow 16, track 168, old length 84 and max 200 give (50 + 10 − 16) / 84 × 200
        // ≈ 104.8.
        if (max != 0 && track != oldLength)
            value = static_cast<float>(oldNear + d - a1) / static_cast<float>(track - oldLength) *
                    static_cast<float>(max);
        if (value != mValue)
            SetValue(std::clamp(value, static_cast<float>(min), static_cast<float>(std::max(min, max))));
    }
    const int shortest = FirstEndLength() + SecondEndLength() + kMinimumHandleGap;
    if (Far(copy) - Near(copy) < shortest)
        Far(copy) = Near(copy) + shortest;
    if (Far(copy) - Near(copy) > track)
        Far(copy) = Near(copy) + track;
    mThumb = copy;
    // Storing the pointer here makes the next d relative to this event rather than to the press.
    mMouseX = point.x;
    mMouseY = point.y;
    // SetScrollProportion then rebuilds the thumb from this share, keeps it inside the arrows and
    // rescales the target.
    if (track > 0)
        SetScrollProportion(static_cast<float>(Far(mThumb) - Near(mThumb)) / static_cast<float>(track));
}

void ZZoomScrollBar::MouseUp(const ZPoint& point, std::uint32_t modifiers)
{
    ZScrollBar::MouseUp(point, modifiers);
    mPressedPart = kNone;
}

// Unlike the base, no minimum share applies. The thumb is resized about its centre and slid back
// inside the arrows. The target then gets a scale message with the new zoom, and its origin is set
// to the thumb's offset from the first arrow, while mValue holds that offset times the zoom.
// Example: thumb 16..184 with p 0.5 on a 168 track moves near by (168 − 84) / 2 = 42 to 58, and
// far becomes 142.
void ZZoomScrollBar::SetScrollProportion(float p)
{
    mProportion = p;
    const int a1 = FirstArrowLength();
    const int a2 = SecondArrowLength();
    const int length = Length();
    const float track = static_cast<float>(TrackLength());
    const float newLength = track * p;
    const int oldLength = Far(mThumb) - Near(mThumb);
    // Both orientations grow and shrink about the thumb's centre.
    if (p != 1.0f)
        Near(mThumb) += static_cast<int>((static_cast<float>(oldLength) - newLength) / 2.0f);
    Far(mThumb) = Near(mThumb) + static_cast<int>(newLength);
    // Any overshoot past the second arrow is shifted back first, then any shortfall before the
    // first arrow is shifted forward.
    if (Far(mThumb) > length - a2) {
        const int excess = Far(mThumb) - (length - a2);
        Near(mThumb) -= excess;
        Far(mThumb) -= excess;
    }
    if (Near(mThumb) < a1) {
        const int shortfall = a1 - Near(mThumb);
        Near(mThumb) += shortfall;
        Far(mThumb) += shortfall;
    }
    ZView* target = GetTargetView();
    if (target) {
        // Without a target there is nothing to magnify: only the thumb changes.
        const float zoom = GetZoom();
        auto scale = boost::shared_ptr<ZMessage>(new ZMessage(IsHorizontal() ? ZSCALEHORIZONTAL : ZSCALEVERTICAL));
        scale->AddFloat("Scale", zoom);
        target->HandleZMessage(scale);
        mValue = static_cast<float>(Near(mThumb) - a1) * zoom;
        const ZPoint origin = target->GetBoundsOrigin();
        if (IsHorizontal())
            target->SetBoundsOrigin(Near(mThumb) - a1, origin.y);
        else
            target->SetBoundsOrigin(origin.x, Near(mThumb) - a1);
        target->Invalidate();
    }
    Invalidate();
}

// When the target's origin on this axis differs from the value, the origin becomes value / zoom.
// The thumb then keeps its length and is placed at the first arrow plus value / max of the free
// room, and its edges across the bar are reset to start at 0. Example: track 168, thumb 84, value
// 100 of max 200 give a near edge of 16 + 42 = 58.
void ZZoomScrollBar::ApplyToTarget()
{
    const float zoom = GetZoom();
    if (ZView* target = GetTargetView()) {
        const ZPoint origin = target->GetBoundsOrigin();
        const int along = IsHorizontal() ? origin.x : origin.y;
        if (static_cast<float>(along) != mValue && zoom != 0.0f) {
            const int scrolled = static_cast<int>(mValue / zoom);
            if (IsHorizontal())
                target->SetBoundsOrigin(scrolled, origin.y);
            else
                target->SetBoundsOrigin(origin.x, scrolled);
            target->Invalidate();
        }
    }
    int min = 0;
    int max = 0;
    GetScrollRange(min, max);
    const int thumbLength = Far(mThumb) - Near(mThumb);
    float offset = 0.0f;
    if (max > 0)
        offset = static_cast<float>(TrackLength() - thumbLength) * mValue / static_cast<float>(max);
    Near(mThumb) = FirstArrowLength() + static_cast<int>(offset);
    Far(mThumb) = Near(mThumb) + thumbLength;
    const ZRect old = mThumb;
    if (IsHorizontal()) {
        mThumb.top = 0;
        mThumb.bottom = old.bottom - old.top;
    } else {
        mThumb.left = 0;
        mThumb.right = old.right - old.left;
    }
    Invalidate();
}

// End caps are drawn at their bitmap sizes at the thumb's two ends. The body is stretched between
// them, and the gripper is centred in the body along the axis, at 0 across.
void ZZoomScrollBar::DrawThumb()
{
    const ZRect& r = mThumb;
    const int e1 = FirstEndLength();
    const int e2 = SecondEndLength();
    if (mFirstEnd)
        DrawBitmapAt(mFirstEnd.get(), r.left, r.top);
    if (IsHorizontal()) {
        if (mSecondEnd)
            DrawBitmapAt(mSecondEnd.get(), r.right - e2, r.top);
        const int c = r.left + e1;
        const int w = r.right - e2;
        if (mThumbBody)
            DrawBitmapRect(mThumbBody.get(), 0, 0, mThumbBody->GetWidth(), mThumbBody->GetHeight(), c, r.top, w,
                           r.bottom);
        if (mThumbGripper)
            DrawBitmapAt(mThumbGripper.get(), c + (w - mThumbGripper->GetWidth() - c) / 2, 0);
    } else {
        if (mSecondEnd)
            DrawBitmapAt(mSecondEnd.get(), r.left, r.bottom - e2);
        const int c = r.top + e1;
        const int w = r.bottom - e2;
        if (mThumbBody)
            DrawBitmapRect(mThumbBody.get(), 0, 0, mThumbBody->GetWidth(), mThumbBody->GetHeight(), r.left, c,
                           r.right, w);
        if (mThumbGripper)
            DrawBitmapAt(mThumbGripper.get(), 0, c + (w - mThumbGripper->GetHeight() - c) / 2);
    }
}

} // namespace osmy
