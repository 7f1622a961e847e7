/*
 * Draws a rotary knob from layout XML: a shadow and a highlight drawn upright around the centre,
 * the knob bitmap rotated to the value, and two indicator arcs. The constructor reads the
 * indicator radius, width and four colours, keeping the defaults for colours not given. Draw
 * paints in a fixed order (knob, indicator, scale), so each layer lies over the one before.
 * Disabled drawing swaps in the disabled bitmaps and colours wherever they exist.
 */
#include "ZArcKnob.h"

#include "ZBitmap.h"
#include "ZClassRegistry.h"
#include "ZDrawingContext.h"
#include "ZException.h"
#include "ZXMLElement.h"

#include <cstring>

namespace osmy {

ZArcKnob::ZArcKnob(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper) : ZKnob(element, looper)
{
    if (!element)
        return;
    mIndicatorRadius = element->GetIntAttribute("indicatorradius");
    mIndicatorWidth = element->GetIntAttribute("indicatorwidth");
    // Each colour is replaced only when its child element is present; otherwise the default set in
    // the class stays.
    if (auto c = element->FindFirstChild("indicatoroncolor"))
        mOnColor = ZColor(c);
    if (auto c = element->FindFirstChild("indicatoroffcolor"))
        mOffColor = ZColor(c);
    if (auto c = element->FindFirstChild("disabled_indicatoroncolor"))
        mDisabledOnColor = ZColor(c);
    if (auto c = element->FindFirstChild("disabled_indicatoroffcolor"))
        mDisabledOffColor = ZColor(c);
}

ZArcKnob::~ZArcKnob() = default;

bool ZArcKnob::IsKindOf(const char* className) const
{
    if (className && std::strcmp(className, "ZArcKnobClass") == 0)
        return true;
    return ZKnob::IsKindOf(className);
}

boost::shared_ptr<ZXMLElement> ZArcKnob::ExtractHeader()
{
    ZTHROW(-2, "Implement ExtractHeader\n");
}

void ZArcKnob::ExtractBody(boost::shared_ptr<ZXMLElement>)
{
    ZTHROW(-2, "Implement ExtractBody\n");
}

void ZArcKnob::Draw(const ZRect&)
{
    DrawKnob();
    DrawIndicator();
    DrawScale();
}

void ZArcKnob::DrawKnob()
{
    boost::shared_ptr<ZDrawingContext> context = GetDrawingContext();
    if (!context)
        return;
    const bool enabled = DrawsEnabled();
    const float angle = ValueToAngle();
    context->SetCompositing(true);
    // The disabled shadow is used only when drawing disabled and it exists; it is placed by the
    // normal shadow's size, and nothing is drawn without a normal shadow.
    ZBitmap* shadow = (!enabled && mDisabledShadow) ? mDisabledShadow.get() : mShadow.get();
    if (shadow && mShadow)
        context->DrawBitmapAt(*shadow, mCentreX - mShadow->GetWidth() / 2, mCentreY - mShadow->GetHeight() / 2, 1.0f);
    ZBitmap* knob = (!enabled && mDisabledKnob) ? mDisabledKnob.get() : mKnob.get();
    if (knob) {
        // The scope ends the translation and rotation with this block, so the highlight below is
        // drawn unrotated.
        ZGraphicsStateScope state(context, 0);
        context->Translate(mCentreX, mCentreY);
        // Translating to the centre first makes the bitmap, drawn centred on the origin, turn
        // about the knob's centre; an angle of 180 draws it unrotated.
        context->Rotate(0, 0, angle - 180.0f);
        context->DrawBitmapAt(*knob, knob->GetWidth() / -2, knob->GetHeight() / -2, 1.0f);
    }
    if (mHighlight)
        context->DrawBitmapAt(*mHighlight, mCentreX - mHighlight->GetWidth() / 2,
                              mCentreY - mHighlight->GetHeight() / 2, 1.0f);
}

int ZArcKnob::ValueSweep()
{
    // The angle is truncated before the subtraction: an angle of 225.7 with a start angle of 45
    // gives a sweep of 180.
    return static_cast<int>(ValueToAngle()) - mStartAngle;
}

void ZArcKnob::DrawIndicator()
{
    boost::shared_ptr<ZDrawingContext> context = GetDrawingContext();
    if (!context)
        return;
    const bool enabled = DrawsEnabled();
    const ZPoint centre(mCentreX, mCentreY);
    ZGraphicsStateScope state(context, 0);
    context->SetAntialias(true);
    context->ResetPath();
    context->SetPenCaps(true, true);
    context->SetPenWidth(static_cast<float>(mIndicatorWidth));
    // Both arcs begin at the start angle plus 90, so the value arc starts where the full-range arc
    // does; the full range is stroked first in the off colour.
    context->PathArc(centre, mIndicatorRadius, static_cast<float>(mStartAngle + 90),
                     static_cast<float>(mEndAngle - mStartAngle));
    context->SetPenColor(enabled ? mOffColor : mDisabledOffColor);
    context->StrokePath();
    context->ResetPath();
    // The value arc is stroked last, over the full-range arc, in the on colour.
    context->PathArc(centre, mIndicatorRadius, static_cast<float>(mStartAngle + 90), static_cast<float>(ValueSweep()));
    context->SetPenColor(enabled ? mOnColor : mDisabledOnColor);
    context->StrokePath();
    context->SetPenCaps(false, false);
    context->ResetPath();
}

} // namespace osmy
