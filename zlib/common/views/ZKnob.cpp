/*
 * Shows a float element as a skin image rotated about a centre, and turns mouse drags, wheel steps
 * and Alt-clicks into new element values. The constructor reads the angles, the centre, the law
 * and the skin bitmaps from XML. ValueToAngle and SetAngle convert between the element's value and
 * an angle in the header's convention, linearly or by the logarithmic law. The mouse handlers call
 * SetAngle, and Draw rotates the knob by ValueToAngle. A scale of tick marks, with value labels if
 * wanted, is drawn once into the cached bitmap mScale and redrawn only after ElementChanged marks
 * it dirty.
 */
#include "ZKnob.h"

#include "ZBitmap.h"
#include "ZDrawingContext.h"
#include "ZElement.h"
#include "ZException.h"
#include "ZXMLElement.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace osmy {

namespace {

// Tested against the modifier flags: a press with this bit does not start tracking, and a release
// with it resets the element to its default.
constexpr std::uint32_t kAltBit = 8;
constexpr double kDegreesPerRadian = 57.2957763671875; // 180/pi in single precision

} // namespace

ZKnob::ZKnob(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper) : ZControl(element, looper)
{
    if (!element)
        return;
    mDrawScaleText = element->GetBoolAttribute("drawscaletext");
    mScaleMarks = element->GetIntAttribute("numberscalemarks");
    mRangeReversed = element->GetBoolAttribute("rangereversed");
    mDragMode = element->GetBoolAttribute("rotational") ? kRotary : kVertical;
    // Each bitmap child fills the slot its type names. Unknown types are skipped, and a later
    // child of the same type replaces the earlier one.
    const int count = element->CountChildren();
    for (int i = 0; i < count; ++i) {
        boost::shared_ptr<ZXMLElement> child = element->GetChild(i);
        if (!child || !child->IsTag("bitmap"))
            continue;
        const char* type = child->GetAttribute("type");
        const char* id = child->GetAttribute("id");
        if (!type)
            continue;
        boost::shared_ptr<ZBitmap>* slot = nullptr;
        if (std::strcmp(type, "knob") == 0)
            slot = &mKnob;
        else if (std::strcmp(type, "shadow") == 0)
            slot = &mShadow;
        else if (std::strcmp(type, "highlight") == 0)
            slot = &mHighlight;
        else if (std::strcmp(type, "disabled_knob") == 0)
            slot = &mDisabledKnob;
        else if (std::strcmp(type, "disabled_shadow") == 0)
            slot = &mDisabledShadow;
        if (slot)
            *slot = boost::shared_ptr<ZBitmap>(new ZBitmap(ZString(id ? id : ""), GetApp()));
    }
    mStartAngle = element->GetIntAttribute("startangle");
    mEndAngle = element->GetIntAttribute("endangle");
    // This runs after the bitmap loop so that mKnob is loaded. Without a knobcenter child or a
    // knob bitmap, the centre stays at 0,0.
    if (boost::shared_ptr<ZXMLElement> centre = element->FindFirstChild("knobcenter")) {
        ZPoint point(centre);
        mCentreX = point.x;
        mCentreY = point.y;
    } else if (mKnob) {
        mCentreX = mKnob->GetWidth() / 2;
        mCentreY = mKnob->GetHeight() / 2;
    }
    if (element->AttributeEquals("scale", "logarithmic"))
        mLaw = kLogarithmic;
}

ZKnob::~ZKnob() = default;

bool ZKnob::IsKindOf(const char* className) const
{
    if (className && std::strcmp(className, "ZKnobClass") == 0)
        return true;
    return ZControl::IsKindOf(className);
}

boost::shared_ptr<ZXMLElement> ZKnob::ExtractHeader()
{
    ZTHROW(-2, "Implement ExtractHeader\n");
}

void ZKnob::ExtractBody(boost::shared_ptr<ZXMLElement>)
{
    ZTHROW(-2, "Implement ExtractBody\n");
}

bool ZKnob::UsesLogLaw()
{
    if (mLaw != kLogarithmic)
        return false;
    boost::shared_ptr<ZElement> element = GetElement();
    if (!element)
        return false;
    const float min = element->Min();
    const float max = element->Max();
    // Requiring finite values with 0 < min < max keeps both log10 arguments positive and the span
    // above 1, so the divisor in ValueToAngle is never zero.
    return min > 0.0f && max > min && std::isfinite(min) && std::isfinite(max);
}

float ZKnob::ValueToAngle()
{
    const float start = static_cast<float>(mStartAngle);
    const float end = static_cast<float>(mEndAngle);
    boost::shared_ptr<ZElement> element = GetElement();
    float position;
    if (UsesLogLaw()) {
        // Example: with min 20, max 20000 and value 200, the ratio is 10 and the span is 1000, so
        // the position is 1/3. With angles 45..315 this draws at 135.
        const float ratio = GetValue() / element->Min();
        const float span = element->Max() / element->Min();
        const float logRatio = std::log10(ratio);
        const float logSpan = std::log10(span);
        position = logRatio / logSpan;
    } else {
        position = ValueToPosition(GetValue(), mRangeReversed);
    }
    // An empty range or a value below a log law's floor shows the start.
    if (!std::isfinite(position))
        position = 0.0f;
    // Linear example: position 0.5 with angles 45..315 gives 45 + 270 * 0.5 = 180, pointing
    // straight up.
    return start + (end - start) * position;
}

void ZKnob::SetAngle(float angle)
{
    boost::shared_ptr<ZElement> element = GetElement();
    if (!element || mEndAngle == mStartAngle)
        return;
    // x is the fraction of the sweep. Example: angle 180 over 45..315 gives 0.5. Under the log law
    // with min 20 and max 20000, the value is 20 * 10^1.5, about 632.5.
    const float x = (angle - static_cast<float>(mStartAngle)) / static_cast<float>(mEndAngle - mStartAngle);
    float value;
    if (UsesLogLaw())
        value = element->Min() * std::pow(10.0f, x * std::log10(element->Max() / element->Min()));
    else
        value = PositionToValue(x, mRangeReversed);
    if (std::isfinite(value))
        SetValue(value);
}

float ZKnob::MouseAngle(const ZPoint& point) const
{
    // atan2 takes the horizontal offset and the upward offset, so straight up gives 0, which the
    // 180 offset turns into 180. A point to the right gives 270.
    const double radians = std::atan2(static_cast<double>(point.x - mCentreX), static_cast<double>(mCentreY - point.y));
    return static_cast<float>(radians * kDegreesPerRadian + 180.0);
}

bool ZKnob::DrawsEnabled()
{
    boost::shared_ptr<ZElement> element = GetElement();
    return IsEnabled() && (!element || element->IsEnabled());
}

void ZKnob::RotaryTo(const ZPoint& point, bool press)
{
    const float start = static_cast<float>(mStartAngle);
    const float end = static_cast<float>(mEndAngle);
    const float mouse = MouseAngle(point);
    const float current = ValueToAngle();
    // The mouse angle is pinned to the sweep, so a pointer in the gap between the ends maps to the
    // nearer numeric end.
    const float clamped = std::clamp(mouse, std::min(start, end), std::max(start, end));
    if (press) {
        // A press in the gap between the ends never jumps from one end to the other.
        if ((current == end && mouse < start) || (current == start && mouse > end))
            return;
        SetAngle(clamped);
        return;
    }
    // While dragging, the knob follows only within 90 degrees of where it is. Example: at 300, a
    // pointer swinging past the bottom to 10 clamps to 45, which is 255 away, so it is ignored
    // rather than jumping across the gap.
    if (clamped >= current - mRotaryTolerance && clamped <= current + mRotaryTolerance)
        SetAngle(clamped);
}

void ZKnob::MouseDown(const ZPoint& point, std::uint32_t modifiers)
{
    boost::shared_ptr<ZElement> element = GetElement();
    if (!IsEnabled() || !element || !element->IsEnabled() || (modifiers & kAltBit))
        return;
    // Rotary mode jumps to the pressed angle at once. Vertical mode only records the start point
    // and angle that MouseMoved measures against.
    BeginTracking();
    if (mDragMode == kRotary) {
        RotaryTo(point, true);
    } else {
        mDragPoint = point;
        mDragAngle = ValueToAngle();
    }
}

void ZKnob::MouseMoved(const ZPoint& point, std::uint32_t)
{
    if (!IsEnabled() || !IsTracking())
        return;
    if (mDragMode == kRotary) {
        RotaryTo(point, false);
        return;
    }
    const float low = static_cast<float>(std::min(mStartAngle, mEndAngle));
    const float high = static_cast<float>(std::max(mStartAngle, mEndAngle));
    // Each pixel of upward travel adds one degree. Because the clamped angle is stored back,
    // dragging past an end and then reversing responds at once instead of first using up the
    // overshoot.
    const float angle = std::clamp(mDragAngle + static_cast<float>(mDragPoint.y - point.y), low, high);
    SetAngle(angle);
    mDragPoint = point;
    mDragAngle = angle;
}

void ZKnob::MouseUp(const ZPoint&, std::uint32_t modifiers)
{
    if (!IsEnabled())
        return; // the base still ends a gesture begun while enabled
    boost::shared_ptr<ZElement> element = GetElement();
    // An Alt release writes the element's default. The matching Alt press was refused in
    // MouseDown, so no drag ran before this.
    if ((modifiers & kAltBit) && element)
        element->SetZFloat(element->GetZFloatDefault(), false);
    EndTracking();
}

void ZKnob::MouseWheel(const ZPoint& point, std::uint32_t modifiers, std::uint16_t axis, std::int32_t delta)
{
    if (IsEnabled())
        NudgeByWheel(point, modifiers, axis, delta);
}

void ZKnob::ElementChanged(ZElement*)
{
    // Only labels depend on the element's range, so a scale of bare ticks is not rebuilt.
    if (mDrawScaleText)
        mScaleDirty = true;
    Invalidate();
}

void ZKnob::Draw(const ZRect&)
{
    DrawKnob();
    DrawScale();
}

void ZKnob::DrawKnob()
{
    boost::shared_ptr<ZDrawingContext> context = GetDrawingContext();
    if (!context)
        return;
    const float angle = ValueToAngle();
    ZGraphicsStateScope state(context, 0);
    // The image is drawn unrotated at 180, so it is turned by the difference from up.
    context->Rotate(mCentreX, mCentreY, angle - 180.0f);
    if (mKnob)
        context->DrawBitmapAt(*mKnob, 0, 0, 1.0f);
    if (mShadow)
        context->DrawBitmapAt(*mShadow, 0, 0, 1.0f);
    if (!IsEnabled()) {
        SetBrushColor(ZColor(128, 128, 128, 128));
        ZRect bounds = GetBounds();
        FillRect(bounds.left, bounds.top, bounds.right, bounds.bottom);
    }
}

void ZKnob::DrawScale()
{
    boost::shared_ptr<ZDrawingContext> context = GetDrawingContext();
    if (!context || mScaleMarks < 2)
        return;
    if (mScaleDirty || !mScale) {
        mScaleDirty = false;
        mScale.reset(new ZBitmap(GetWidth(), GetHeight(), context, 0, false));
        ZBitmap& image = *mScale;
        // Integer division: 11 marks over 45..315 gives a step of 27. When the sweep does not
        // divide evenly, the last mark falls short of the end angle.
        const int step = (mEndAngle - mStartAngle) / (mScaleMarks - 1);
        int w = mKnob ? mKnob->GetWidth() : 0;
        int h = mKnob ? mKnob->GetHeight() : 0;
        // Knob sizes are rounded up to even, so the tick radii halve exactly.
        w += w % 2;
        h += h % 2;
        boost::shared_ptr<ZElement> element = GetElement();
        const float min = element ? element->Min() : 0.0f;
        const float max = element ? element->Max() : 1.0f;
        const ZColor ink(51, 51, 51, 255);
        for (int i = 0; i < mScaleMarks; ++i) {
            const int angle = mStartAngle + i * step;
            // The knob angle, clockwise from down, is converted to a mathematical angle: 180 gives
            // u = 90, so the cosine is 0 and the sine is 1, placing the tick straight above the
            // centre.
            int u = 270 - angle;
            if (u < 0)
                u += 360;
            const float r = static_cast<float>(u) / 180.0f * 3.1415927f;
            const float c = std::cos(r);
            const float s = std::sin(r);
            // Each tick runs from the knob's edge to 2 pixels outside it.
            const int x1 = mCentreX - static_cast<int>(-0.5f * w * c);
            const int y1 = mCentreY - static_cast<int>(0.5f * h * s);
            const int x2 = mCentreX - static_cast<int>(-0.5f * (w + 4) * c);
            const int y2 = mCentreY - static_cast<int>(0.5f * (h + 4) * s);
            image.SetPenColor(ink);
            image.DrawLine(x1, y1, x2, y2);
            if (!mDrawScaleText)
                continue;
            image.SetFont(GetFont());
            const float part = (max - min) / static_cast<float>(mScaleMarks - 1) * static_cast<float>(i);
            const float value = mRangeReversed ? max - part : min + part;
            // Values above 1000 are shown in thousands, truncated: 2500 becomes "2K", while
            // exactly 1000 stays "1000".
            const std::string text = value > 1000.0f ? std::to_string(static_cast<long long>(value / 1000.0f)) + "K"
                                                     : std::to_string(static_cast<long long>(value));
            const ZString label(text.c_str());
            const int th = static_cast<int>(image.GetTextHeight(label)) + 1;
            const int tw = static_cast<int>(image.GetTextWidth(label)) + 2;
            // Labels sit beside the outer tick end, on the side away from the centre horizontally.
            const int top = y2 > mCentreY ? y2 - th : y2;
            const int left = x2 > mCentreX ? x2 + 2 : x2 - tw - 2;
            image.SetPenColor(ink);
            image.DrawString(label, ZRect(left, top, left + tw, top + th), 0, 2, 0);
        }
    }
    context->DrawBitmapAt(*mScale, 0, 0, 1.0f);
}

} // namespace osmy
