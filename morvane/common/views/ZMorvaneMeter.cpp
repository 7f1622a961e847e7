/*
 * Binds the hum meter to the document's "HumBandPower" element and draws that value as a red bar.
 * DocumentChanged rebinds and reads the current value, and ElementChanged stores later float
 * values, invalidating only when the value actually moved. Draw layers the background, the bar,
 * the fade and the highlight in that order.
 */
#include "ZMorvaneMeter.h"

#include "MorvaneViewSupport.h"
#include "ZBitmap.h"
#include "ZElement.h"

#include <algorithm>
#include <cmath>

namespace osmy {

ZMorvaneMeter::ZMorvaneMeter(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper) : ZMeter(element, looper)
{
    LoadTypedBitmaps(element, looper, {{"background", &mBackground}, {"highlight", &mHighlight}, {"fade", &mFade}});
}

ZMorvaneMeter::~ZMorvaneMeter()
{
    DetachFromElement(mElement);
}

boost::shared_ptr<ZXMLElement> ZMorvaneMeter::ExtractHeader()
{
    ThrowNoExtractHeader();
}

void ZMorvaneMeter::ExtractBody(boost::shared_ptr<ZXMLElement>)
{
    ThrowNoExtractBody();
}

void ZMorvaneMeter::DocumentChanged()
{
    if (!GetDocument())
        return;
    // Drops the previous binding before looking the element up in the current document.
    DetachFromElement(mElement);
    mElement = FindDocumentElement(this, "HumBandPower");
    if (mElement) {
        mElement->AddHandler(this);
        // Only a float element sets the shown value; otherwise the bar keeps its last value, which
        // starts as an empty bar.
        if (mElement->GetType() == ZFLOAT)
            mShown = mElement->GetZFloat();
    }
}

void ZMorvaneMeter::DetachElements()
{
    ZMeter::DetachElements();
    DetachFromElement(mElement);
}

void ZMorvaneMeter::ElementChanged(ZElement* element)
{
    if (!element || element != mElement.get() || element->GetType() != ZFLOAT)
        return;
    const float value = element->GetZFloat();
    if (value != mShown) {
        mShown = value;
        Invalidate();
    }
}

int ZMorvaneMeter::BarRight(float decibels, int width)
{
    // NaN counts as the floor, and values clamp to -50..0 dB and map linearly from x 5 to x width.
    // For width 105 the scale is 2, so -25 dB gives 25 * 2 + 5 = 55.
    const float v = std::isnan(decibels) ? -50.0f : std::clamp(decibels, -50.0f, 0.0f);
    const float scale = static_cast<float>(width - 5) / 50.0f;
    return static_cast<int>((v + 50.0f) * scale) + 5;
}

void ZMorvaneMeter::Draw(const ZRect&)
{
    if (mBackground)
        DrawBitmap(mBackground, ZPoint{0, 0});
    SetBrushColor(ZColor(240, 25, 37, 255));
    FillRect(5, 7, BarRight(mShown, GetWidth()), 19);
    if (mFade)
        DrawBitmap(mFade, ZPoint{0, 0});
    if (mHighlight)
        DrawBitmap(mHighlight, ZPoint{0, 0});
}

} // namespace osmy
