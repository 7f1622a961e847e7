#pragma once

#include "ZMeter.h"

#include <boost/shared_ptr.hpp>

namespace osmy {

class ZBitmap;
class ZElement;

// The hum meter of the hum and rumble tab: a red bar for "HumBandPower"
// (-50..0 dB) between a background, a fade and a highlight image. It keeps
// the framework meter's construction and messages but binds and draws itself.
class ZMorvaneMeter : public ZMeter
{
public:
    ZMorvaneMeter(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper);
    ~ZMorvaneMeter() override;

    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;
    void ElementChanged(ZElement* element) override;
    void DocumentChanged() override;
    void DetachElements() override;
    void Draw(const ZRect& update) override;

    // The bar's right edge for a value in dB in a view of that width (left edge 5).
    static int BarRight(float decibels, int width);
    float GetShownValue() const { return mShown; }

private:
    boost::shared_ptr<ZBitmap> mBackground, mHighlight, mFade;
    boost::shared_ptr<ZElement> mElement;
    float mShown = -50.0f; // an empty bar until the element is read
};

} // namespace osmy
