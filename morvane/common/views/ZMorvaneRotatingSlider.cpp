/*
 * One band's vertical slider in a broadband group, with a reduction thumb and a threshold thumb
 * over a decaying power bar. The values live in the band's document elements, which
 * DocumentChanged finds by name. A drag or a wheel turn becomes a 0..1 value that is handed to the
 * parent ZMorvaneBroadBandSliderGroup, which sets the band; ElementChanged sends element changes
 * back through the same normalized setters. The ThresholdVsReduction element picks one of three
 * layouts, 0 to 2, which sets each thumb's width, lock box and sprite strip. Locking and tracking
 * also go through the group, and SetPowerLevel with RefreshFrame drives the per-frame repaints.
 */
#include "ZMorvaneRotatingSlider.h"

#include "MorvaneViewSupport.h"
#include "ZBitmap.h"
#include "ZElement.h"
#include "ZMessage.h"
#include "ZMessageRegistry.h"
#include "ZMorvaneBroadBandSliderGroup.h"
#include "ZSystem.h"
#include "ZToolTipControl.h"
#include "ZWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iomanip>
#include <sstream>
#include <string>

namespace osmy {

namespace {

// The kAlt modifier bit. A press with it set starts no tracking, and on release the value is reset
// to its default.
constexpr std::uint32_t kAlt = 8;

float Clamp01(float v)
{
    // NaN fails v == v, so it maps to 0 instead of being passed to std::clamp.
    if (!(v == v))
        return 0.0f;
    return std::clamp(v, 0.0f, 1.0f);
}

boost::shared_ptr<ZMessage> SliderMessage()
{
    return boost::shared_ptr<ZMessage>(new ZMessage(ZSLIDER));
}

void AppendFrequency(std::ostringstream& out, float hz, const char* hzTail, const char* khzTail)
{
    // Above 1000 Hz the value is shown in kHz to one decimal place, otherwise in whole Hz: 2500
    // gives 2.5 kHz, and 1000 gives 1000 Hz.
    if (hz > 1000.0f)
        out << std::fixed << std::setprecision(1) << hz / 1000.0f << khzTail;
    else
        out << std::fixed << std::setprecision(0) << hz << hzTail;
}

} // namespace

ZMorvaneRotatingSlider::ZMorvaneRotatingSlider(const char* name, const ZRect& frame, ZLooper* looper)
    : ZControl(name, frame, SliderMessage(), looper)
{
    SetToolTip(ZString(""));
    SetToolTipTrackMode(true);
    SetIdleInterval(10000);
}

ZMorvaneRotatingSlider::ZMorvaneRotatingSlider(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper)
    : ZControl(element, looper)
{
    // Each draw step checks its bitmap for null, so a bitmap that is missing is simply left out of
    // the drawing.
    LoadTypedBitmaps(element, looper,
                     {{"sliderbase", &mBase},
                      {"sliderhighlight", &mHighlight},
                      {"reductionsliders", &mReductionPositions},
                      {"thresholdsliders", &mThresholdPositions},
                      {"disabled_thresholdsliders", &mDisabledThresholdPositions}});
}

ZMorvaneRotatingSlider::~ZMorvaneRotatingSlider()
{
    // A qualified call, so the destructor runs this class's detach, which removes the three
    // element handlers.
    ZMorvaneRotatingSlider::DetachElements();
}

boost::shared_ptr<ZXMLElement> ZMorvaneRotatingSlider::ExtractHeader()
{
    ThrowNoExtractHeader();
}

void ZMorvaneRotatingSlider::ExtractBody(boost::shared_ptr<ZXMLElement>)
{
    ThrowNoExtractBody();
}

ZMorvaneBroadBandSliderGroup* ZMorvaneRotatingSlider::Group() const
{
    // Null when the parent is not a broadband group; every group call below checks for that.
    return dynamic_cast<ZMorvaneBroadBandSliderGroup*>(GetParent());
}

int ZMorvaneRotatingSlider::GetMode()
{
    // No mode element means mode 0, and the clamp keeps the three-entry geometry tables indexed
    // within range.
    return mModeElement ? std::clamp(mModeElement->GetDiscrete(), 0, 2) : 0;
}

// ---------------------------------------------------------------------------
// Elements

void ZMorvaneRotatingSlider::DocumentChanged()
{
    // mBand counts from zero while the element names count from one: band 0 binds
    // ThresholdSliderValues1 and ReductionSliderValues1.
    const std::string n = std::to_string(mBand + 1);
    mModeElement = FindDocumentElement(this, "ThresholdVsReduction");
    mThresholdBand = FindDocumentElement(this, ("ThresholdSliderValues" + n).c_str());
    mReductionBand = FindDocumentElement(this, ("ReductionSliderValues" + n).c_str());
    // Registers for change notices on each element found; ElementChanged tells them apart by
    // pointer.
    for (const auto& element : {mModeElement, mThresholdBand, mReductionBand})
        if (element)
            element->AddHandler(this);
}

void ZMorvaneRotatingSlider::DetachElements()
{
    ZControl::DetachElements();
    // All three it registered with, so no notice reaches a slider that is gone.
    DetachFromElement(mModeElement);
    DetachFromElement(mThresholdBand);
    DetachFromElement(mReductionBand);
}

void ZMorvaneRotatingSlider::ElementChanged(ZElement* element)
{
    if (!element)
        return;
    // A mode change only moves geometry, so a repaint is enough. For the band elements, the
    // setters compare against the element's own normalized value, so these calls write nothing
    // when the value already matches.
    if (element == mModeElement.get())
        Invalidate();
    else if (element == mThresholdBand.get())
        SetThresholdNormalized(element->GetNormalizedValue());
    else if (element == mReductionBand.get())
        SetReductionNormalized(element->GetNormalizedValue());
}

boost::shared_ptr<ZElement> ZMorvaneRotatingSlider::GetElement()
{
    ZMorvaneBroadBandSliderGroup* group = Group();
    // While this slider or any other slider in the group drags a thumb, that kind's band element
    // is the control's element, so tracking and the default reset in MouseUp apply to it.
    if (mDraggingReduction || (group && group->AnySliderDraggingReduction()))
        return mReductionBand;
    if (mDraggingThreshold || (group && group->AnySliderDraggingThreshold()))
        return mThresholdBand;
    return ZControl::GetElement();
}

void ZMorvaneRotatingSlider::SetThresholdNormalized(float v)
{
    v = Clamp01(v);
    // Normalized 0..1 maps to -96..0 dB, so 0.5 gives -48 dB. The write is skipped when the
    // element already holds that normalized value.
    if (mThresholdBand && v != mThresholdBand->GetNormalizedValue())
        mThresholdBand->SetZFloat(-96.0f + 96.0f * v, false);
}

void ZMorvaneRotatingSlider::SetReductionNormalized(float v)
{
    v = Clamp01(v);
    // Normalized 0..1 maps to 0..40 dB, so 0.25 gives 10 dB.
    if (mReductionBand && v != mReductionBand->GetNormalizedValue())
        mReductionBand->SetZFloat(40.0f * v, false);
}

float ZMorvaneRotatingSlider::GetReductionNormalized()
{
    return mReductionBand ? mReductionBand->GetNormalizedValue() : 0.0f;
}

float ZMorvaneRotatingSlider::GetThresholdNormalized()
{
    return mThresholdBand ? mThresholdBand->GetNormalizedValue() : 0.0f;
}

int ZMorvaneRotatingSlider::PositionOfValue(float v)
{
    // Value 1 sits at the top, at y 0, and value 0 sits at y kTravel; this is the inverse of the
    // mapping in DragReductionTo.
    return static_cast<int>((1.0f - v) * static_cast<float>(kTravel));
}

void ZMorvaneRotatingSlider::SetReductionLockedFlag(bool locked)
{
    mReductionLocked = locked;
    Invalidate();
}

void ZMorvaneRotatingSlider::SetThresholdLockedFlag(bool locked)
{
    mThresholdLocked = locked;
    Invalidate();
}

void ZMorvaneRotatingSlider::ReductionMoved(float v)
{
    // The slider does not write its own element; the group applies the value to this band, and
    // with no group the move is dropped.
    if (ZMorvaneBroadBandSliderGroup* group = Group())
        group->SetReductionBand(v, mBand, false);
}

void ZMorvaneRotatingSlider::ThresholdMoved(float v)
{
    if (ZMorvaneBroadBandSliderGroup* group = Group())
        group->SetThresholdBand(v, mBand, false);
}

void ZMorvaneRotatingSlider::ToggleReductionLock(bool locked)
{
    if (ZMorvaneBroadBandSliderGroup* group = Group())
        group->SetReductionLocked(locked, mBand);
}

void ZMorvaneRotatingSlider::ToggleThresholdLock(bool locked)
{
    if (ZMorvaneBroadBandSliderGroup* group = Group())
        group->SetThresholdLocked(locked, mBand);
}

// ---------------------------------------------------------------------------
// Geometry

bool ZMorvaneRotatingSlider::HitInclusive(const ZRect& r, const ZPoint& p)
{
    // Edges count as inside, so a zero-width thumb rect still matches its single column.
    return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom;
}

ZRect ZMorvaneRotatingSlider::GetReductionThumbRect()
{
    const int y = PositionOfValue(GetReductionNormalized());
    // The mode picks where the thumbs split the 22-pixel width. In mode 0 the reduction rect
    // shrinks to column 22 and the threshold rect takes 0..22; in mode 1 the two share column 11;
    // in mode 2 the reduction rect takes it all. Each rect is 9 pixels tall from the thumb's y.
    static const int kLeft[] = {22, 11, 0};
    return ZRect(kLeft[GetMode()], y, 22, y + 9);
}

ZRect ZMorvaneRotatingSlider::GetThresholdThumbRect()
{
    const int y = PositionOfValue(GetThresholdNormalized());
    static const int kRight[] = {22, 11, 0};
    return ZRect(0, y, kRight[GetMode()], y + 9);
}

ZRect ZMorvaneRotatingSlider::GetReductionLockRect()
{
    // Mode 0 has no reduction lock and mode 2 has no threshold lock. Their all-zero rects would
    // still match point (0, 0), which the mode checks in MouseUp and GetToolTipText exclude.
    static const ZRect kRects[] = {ZRect(0, 0, 0, 0), ZRect(10, 96, 18, 108), ZRect(3, 96, 18, 108)};
    return kRects[GetMode()];
}

ZRect ZMorvaneRotatingSlider::GetThresholdLockRect()
{
    static const ZRect kRects[] = {ZRect(3, 96, 18, 108), ZRect(3, 96, 10, 108), ZRect(0, 0, 0, 0)};
    return kRects[GetMode()];
}

// ---------------------------------------------------------------------------
// Mouse

void ZMorvaneRotatingSlider::MouseDown(const ZPoint& point, std::uint32_t modifiers)
{
    // Kept so that MouseUp can tell a click on a lock box, pressed and released inside it, from a
    // drag.
    mPressPoint = point;
    const bool alt = (modifiers & kAlt) != 0;
    ZMorvaneBroadBandSliderGroup* group = Group();
    // The reduction thumb is tested first, so it wins where the two rects touch.
    if (HitInclusive(GetReductionThumbRect(), point)) {
        mDraggingReduction = true;
        // The value at the press, in dB, for the change shown in the drag tooltip.
        mReductionAtPress = GetReductionNormalized() * 40.0f;
        // An Alt press or a disabled slider still marks the thumb as dragged, but no tracking
        // starts.
        if (!alt && IsEnabled()) {
            BeginTracking();
            if (group)
                group->SetLockedTracking(false, mBand, true);
        }
    } else if (HitInclusive(GetThresholdThumbRect(), point)) {
        mDraggingThreshold = true;
        // The threshold at the press in dB: normalized 0.75 gives -24 dB.
        mThresholdAtPress = GetThresholdNormalized() * 96.0f - 96.0f;
        if (!alt && IsEnabled()) {
            BeginTracking();
            if (group)
                group->SetLockedTracking(true, mBand, true);
        }
    }
    // A tip shown before the press (a lock button's, or the value as it was) names the dragged value.
    if (mDraggingReduction || mDraggingThreshold)
        ShowDragToolTip(point);
}

void ZMorvaneRotatingSlider::MouseMoved(const ZPoint& point, std::uint32_t)
{
    // Moves outside a drag change no values and leave the tip alone.
    if (mDraggingReduction)
        DragReductionTo(point);
    else if (mDraggingThreshold)
        DragThresholdTo(point);
    else
        return;
    ShowDragToolTip(point);
}

void ZMorvaneRotatingSlider::ShowDragToolTip(const ZPoint& point)
{
    ZWindow* window = GetWindow();
    // With the help setting off, or with no window, no tip is shown during the drag.
    if (!ShowsToolTip() || !window)
        return;
    if (!IsToolTipShown())
        ShowTrackingToolTip(true);
    // The text follows the value at every move, wherever the pointer went during the drag.
    if (ZToolTipControl* tips = window->GetToolTipControl())
        tips->SetToolText(this, GetToolTipText(point, 0));
    UpdateToolTip(point);
}

void ZMorvaneRotatingSlider::DragReductionTo(const ZPoint& point)
{
    // Absolute, not relative to the press: the thumb follows the pointer's y, clamped to 0..1 past
    // either end.
    ReductionMoved(Clamp01(1.0f - static_cast<float>(point.y) / static_cast<float>(kTravel)));
}

void ZMorvaneRotatingSlider::DragThresholdTo(const ZPoint& point)
{
    // While the group has threshold sliders disabled, a threshold drag changes nothing, though the
    // tooltip still updates.
    if (ZMorvaneBroadBandSliderGroup::AreThresholdSlidersDisabled())
        return;
    ThresholdMoved(Clamp01(1.0f - static_cast<float>(point.y) / static_cast<float>(kTravel)));
}

void ZMorvaneRotatingSlider::MouseUp(const ZPoint& point, std::uint32_t modifiers)
{
    const bool dragged = mDraggingReduction || mDraggingThreshold;
    const bool alt = (modifiers & kAlt) != 0;
    ZMorvaneBroadBandSliderGroup* group = Group();
    // The tracked element's default as a 0..1 position: min -96, range 96 and default -24 give
    // 0.75. It returns -1 when there is no element or the range is zero, and the reset is then
    // skipped.
    auto defaultPosition = [this]() {
        boost::shared_ptr<ZElement> element = GetElement();
        if (!element || element->Range() == 0.0f)
            return -1.0f;
        return (element->GetZFloatDefault() - element->Min()) / element->Range();
    };
    if (mDraggingReduction) {
        // An Alt release resets the band to its default instead of ending a tracked drag.
        if (alt) {
            const float v = defaultPosition();
            if (group && v >= 0.0f)
                group->SetReductionBand(v, mBand, true);
        } else {
            // The gestures end while the band elements are still the tracked ones.
            if (group)
                group->SetLockedTracking(false, mBand, false);
            if (IsTracking())
                EndTracking();
        }
        mDraggingReduction = false;
    } else if (mDraggingThreshold) {
        if (alt) {
            const float v = defaultPosition();
            if (group && v >= 0.0f)
                group->SetThresholdBand(v, mBand, true);
        } else {
            if (group)
                group->SetLockedTracking(true, mBand, false);
            if (IsTracking())
                EndTracking();
        }
        mDraggingThreshold = false;
    }
    // A lock toggles only when both the press and the release fall inside its box, and only in a
    // mode that has that lock.
    if (HitInclusive(GetReductionLockRect(), mPressPoint) && HitInclusive(GetReductionLockRect(), point) &&
        GetMode() != 0)
        ToggleReductionLock(!mReductionLocked);
    if (HitInclusive(GetThresholdLockRect(), mPressPoint) && HitInclusive(GetThresholdLockRect(), point) &&
             GetMode() != 2)
        ToggleThresholdLock(!mThresholdLocked);
    // After a drag, or when a tip is already up, the tip is refreshed to the values now set.
    if (dragged || IsToolTipShown())
        ShowCurrentToolTip(point);
}

void ZMorvaneRotatingSlider::ShowCurrentToolTip(const ZPoint& point)
{
    if (!ShowsToolTip())
        return;
    // The tip is the pointer's: a drag that ends off the slider takes it away.
    if (!HitInclusive(GetBounds(), point)) {
        if (IsToolTipShown())
            ShowTrackingToolTip(false);
        return;
    }
    // Shown afresh, the tip reads the values as they are now.
    ShowTrackingToolTip(false);
    ShowTrackingToolTip(true);
    UpdateToolTip(point);
}

void ZMorvaneRotatingSlider::MouseWheel(const ZPoint& point, std::uint32_t, std::uint16_t axis, std::int32_t delta)
{
    const ZRect reduction = GetReductionThumbRect();
    const ZRect threshold = GetThresholdThumbRect();
    // The thumb is chosen by column only, with reduction first, so the wheel works anywhere down
    // the slider's height.
    const bool onReduction = point.x >= reduction.left && point.x <= reduction.right;
    const bool onThreshold = !onReduction && point.x >= threshold.left && point.x <= threshold.right;
    if (!onReduction && !onThreshold)
        return;
    // Each 50 units of delta move the full range, and the sign depends on the axis: a delta of 10
    // adds 0.2 on a nonzero axis and subtracts 0.2 on axis 0.
    const float step = (axis != 0 ? 1.0f : -1.0f) * static_cast<float>(delta) / 50.0f;
    const float v = Clamp01((onReduction ? GetReductionNormalized() : GetThresholdNormalized()) + step);
    if (onReduction)
        ReductionMoved(v);
    else
        ThresholdMoved(v);
    if (IsToolTipShown())
        ShowCurrentToolTip(point);
}

// ---------------------------------------------------------------------------
// Power bar and frame refresh

bool ZMorvaneRotatingSlider::SetPowerLevel(float x)
{
    // The input is a 0..1 power; the return value says whether it differs from the last call.
    x = Clamp01(x);
    const bool differs = x != mPowerInput;
    mPowerInput = x;
    // Power is shown on a 96 dB scale: 0.001 is -30 dB, so the level is (-30 + 96) / 96 = 0.6875.
    // Zero, or anything below -96 dB, gives 0.
    float level = x == 0.0f ? 0.0f : (10.0f * std::log10(x) + 96.0f) / 96.0f;
    if (level < 0.0f)
        level = 0.0f;
    const std::int64_t now = NowMicroseconds();
    const float before = mDisplayedLevel;
    // A rise is shown at once and restarts the fall from now.
    if (mDisplayedLevel <= level) {
        mDisplayedLevel = level;
        mPeakTime = now;
    } else {
        // The peak time stays: each frame subtracts the whole time since the peak.
        const float fallen =
            mDisplayedLevel - static_cast<float>(now - mPeakTime) / static_cast<float>(mFallTime);
        mDisplayedLevel = fallen < 0.0f ? 0.0f : fallen;
    }
    // Only a change in the shown level marks a redraw; RefreshFrame does the invalidate.
    if (mDisplayedLevel != before)
        mRedraw = true;
    return differs;
}

void ZMorvaneRotatingSlider::RefreshFrame()
{
    // With no element the cached value stands, so only a real change in an element's value marks a
    // redraw.
    const float threshold = mThresholdBand ? mThresholdBand->GetZFloat() : mCachedThreshold;
    const float reduction = mReductionBand ? mReductionBand->GetZFloat() : mCachedReduction;
    if (threshold != mCachedThreshold || reduction != mCachedReduction)
        mRedraw = true;
    mCachedThreshold = threshold;
    mCachedReduction = reduction;
    if (mRedraw)
        Invalidate();
}

// ---------------------------------------------------------------------------
// Drawing

void ZMorvaneRotatingSlider::Draw(const ZRect&)
{
    // On Windows XP a black shape is filled in place of the base bitmap, and the separator and the
    // bar's light edge are left out.
    if (ZSystem::IsWinXP()) {
        SetBrushColor(ZColor(0, 0, 0, 255));
        FillRect(5, 0, 16, 1);
        FillRect(4, 1, 17, 3);
        FillRect(3, 3, 18, 96);
    } else if (mBase) {
        DrawBitmap(mBase, ZPoint{0, 0});
    }
    if (mThresholdLocked)
        DrawThresholdLock();
    if (mReductionLocked)
        DrawReductionLock();
    DrawPowerBar();
    if (!ZSystem::IsWinXP())
        DrawSeparator();
    if (mHighlight)
        DrawBitmap(mHighlight, ZPoint{0, 0});
    // The thumbs go last, over the highlight. In mode 2 the reduction thumb is drawn on top;
    // otherwise the threshold thumb is.
    if (GetMode() == 2) {
        DrawThresholdThumb();
        DrawReductionThumb();
    } else {
        DrawReductionThumb();
        DrawThresholdThumb();
    }
}

void ZMorvaneRotatingSlider::DrawPowerBar()
{
    // The bar runs from the level down to the bottom of a 96-pixel column: level 0.5 puts its top
    // at 48.
    const int top = static_cast<int>((1.0f - mDisplayedLevel) * 96.0f);
    SetAntialias(false);
    SetBrushColor(ZColor(0, 230, 0, 255));
    SetPenColor(ZColor(0, 230, 0, 255));
    SetPenWidth(1);
    FillRect(3, top, 18, 96);
    FrameRect(3, top, 18, 96);
    if (!ZSystem::IsWinXP()) {
        SetPenColor(ZColor(255, 255, 255, 64));
        DrawLine(3, top, 3, 96);
    }
    SetAntialias(true);
}

void ZMorvaneRotatingSlider::DrawSeparator()
{
    // Mode 2 draws a dark line at x 18 from y 3 to 108, with a lighter line beside it; mode 1
    // draws none.
    const int m = GetMode();
    if (m == 1)
        return;
    const ZPoint p1 = m == 2 ? ZPoint{18, 3} : ZPoint{0, 0};
    const ZPoint p2 = m == 2 ? ZPoint{18, 108} : ZPoint{0, 0};
    SetPenWidth(1);
    SetPenColor(ZColor(0, 0, 0, 102));
    DrawLine(p1, p2);
    SetPenColor(ZColor(255, 255, 255, 77));
    DrawLine(ZPoint{p1.x + 1, p1.y}, ZPoint{p2.x, p2.y + 1});
}

void ZMorvaneRotatingSlider::DrawReductionThumb()
{
    if (!mReductionPositions)
        return;
    // Each mode has its own strip in the sprite sheet, 132 pixels apart, and its 22x13 cell is
    // copied to the thumb's y.
    const int b = 132 * GetMode();
    const int y = PositionOfValue(GetReductionNormalized());
    DrawBitmapRect(mReductionPositions.get(), b, 0, b + 22, 13, 0, y, 22, y + 13);
}

void ZMorvaneRotatingSlider::DrawThresholdThumb()
{
    // While the group has threshold sliders disabled, the disabled image replaces the normal one.
    const boost::shared_ptr<ZBitmap>& image =
        ZMorvaneBroadBandSliderGroup::AreThresholdSlidersDisabled() ? mDisabledThresholdPositions : mThresholdPositions;
    if (!image)
        return;
    const int b = 132 * GetMode();
    const int y = PositionOfValue(GetThresholdNormalized());
    DrawBitmapRect(image.get(), b, 0, b + 22, 13, 0, y, 22, y + 13);
}

void ZMorvaneRotatingSlider::DrawReductionLock()
{
    const int m = GetMode();
    if (m == 0)
        return;
    // The red lock fill starts at x 2 in mode 2, where only the reduction lock exists, and at x 10
    // in mode 1.
    const int left = m == 1 ? 10 : 2;
    const ZColor colour(204, 68, 15, 255);
    SetAntialias(false);
    SetPenWidth(1);
    SetBrushColor(colour);
    SetPenColor(colour);
    FillRect(left, 97, 20, 109);
    DrawLine(left, 110, 19, 109);
    if (left == 2)
        DrawLine(3, 111, 18, 110);
    else
        DrawLine(left, 111, 18, 110);
    SetAntialias(true);
}

void ZMorvaneRotatingSlider::DrawThresholdLock()
{
    const int m = GetMode();
    if (m == 2)
        return;
    // The threshold lock reaches x 20 in mode 0, where it is alone, and x 12 in mode 1. It turns
    // green while threshold sliders are disabled.
    const int right = m == 1 ? 12 : 20;
    const ZColor colour = ZMorvaneBroadBandSliderGroup::AreThresholdSlidersDisabled() ? ZColor(70, 185, 70, 255)
                                                                                       : ZColor(64, 125, 158, 255);
    SetAntialias(false);
    SetPenWidth(1);
    SetBrushColor(colour);
    SetPenColor(colour);
    FillRect(2, 97, right, 109);
    DrawLine(2, 110, right - 1, 109);
    if (right == 20)
        DrawLine(3, 111, 18, 110);
    else
        DrawLine(4, 111, right - 1, 110);
    SetAntialias(true);
}

// ---------------------------------------------------------------------------
// Tooltip

bool ZMorvaneRotatingSlider::ShowsToolTip() const
{
    // A tip needs both the group's help switch and a tip set on the control.
    return ZMorvaneBroadBandSliderGroup::IsSliderHelpOn() && HasToolTip();
}

ZString ZMorvaneRotatingSlider::GetToolTipText(const ZPoint& point, int)
{
    std::string text;
    // Lock tips appear only when no tracking is under way, so the value tip stays up during a
    // drag.
    if (HitInclusive(GetReductionLockRect(), point) && GetMode() != 0 && !IsTracking()) {
        text = "Lock/group individual reduction sliders";
    } else if (HitInclusive(GetThresholdLockRect(), point) && GetMode() != 2 && !IsTracking()) {
        text = "Lock/group individual threshold sliders";
    } else {
        std::ostringstream out;
        // The classic locale keeps '.' as the decimal point whatever the user's locale is.
        out.imbue(std::locale::classic());
        const ZRect reduction = GetReductionThumbRect();
        const ZRect threshold = GetThresholdThumbRect();
        const bool idle = !mDraggingReduction && !mDraggingThreshold;
        // During a drag the dragged value is named wherever the pointer is. When idle, the column
        // under the pointer picks the value, and outside both columns only the frequency line is
        // written.
        if (mDraggingReduction || (idle && point.x >= reduction.left && point.x <= reduction.right)) {
            const float value = GetReductionNormalized() * 40.0f;
            out << "Reduction: " << std::fixed << std::setprecision(1) << value << "dB";
            // The bracket shows the change since the press: a drag from 5.0 dB to 10.0 dB adds
            // (+5.0dB).
            if (mDraggingReduction)
                out << " (" << std::showpos << value - mReductionAtPress << std::noshowpos << "dB)";
        } else if (mDraggingThreshold || (idle && point.x >= threshold.left && point.x <= threshold.right)) {
            const float value = GetThresholdNormalized() * 96.0f - 96.0f;
            out << "Threshold: " << std::fixed << std::setprecision(1) << value << "dB";
            if (mDraggingThreshold)
                out << " (" << std::showpos << value - mThresholdAtPress << std::noshowpos << "dB)";
        }
        out << "\n";
        float low = 0.0f, high = 0.0f;
        ZMorvaneBroadBandSliderGroup* group = Group();
        // With no group, or no known range for the band, the line reads 0 Hz - 0 Hz.
        if (!group || !group->GetBandFrequencyRange(mBand, low, high))
            low = high = 0.0f;
        AppendFrequency(out, low, " Hz - ", " kHz - ");
        AppendFrequency(out, high, " Hz", " kHz");
        text = out.str();
    }
    // The text is also stored as the control's tip before it is returned.
    SetToolTip(ZString(text.c_str()));
    return ZString(text.c_str());
}

} // namespace osmy
