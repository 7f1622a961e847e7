/*
 * Draws the inherited string view and then a two-pixel strip along the bottom of its bounds, in
 * white unless the XML element has an underlinecolor child.
 */
#include "ZMorvaneStringView.h"

#include "MorvaneViewSupport.h"
#include "ZXMLDocument.h"
#include "ZXMLElement.h"

namespace osmy {

ZMorvaneStringView::ZMorvaneStringView(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper)
    : ZStringView(element, looper)
{
    if (element)
        if (boost::shared_ptr<ZXMLElement> colour = element->FindFirstChild("underlinecolor"))
            mUnderlineColor = ZColor(colour);
}

ZMorvaneStringView::~ZMorvaneStringView() = default;

boost::shared_ptr<ZXMLElement> ZMorvaneStringView::ExtractHeader()
{
    ThrowNoExtractHeader();
}

void ZMorvaneStringView::ExtractBody(boost::shared_ptr<ZXMLElement>)
{
    ThrowNoExtractBody();
}

void ZMorvaneStringView::Draw(const ZRect& update)
{
    ZStringView::Draw(update);
    if (!mDrawsUnderline)
        return;
    ZRect bounds = GetBounds();
    // The strip is the last two pixels of the bounds, e.g. bottom 20 gives top 18; the base view
    // draws first so the strip lies over its text and background.
    bounds.top = bounds.bottom - 2;
    SetBrushColor(mUnderlineColor);
    FillRect(bounds.left, bounds.top, bounds.right, bounds.bottom);
}

} // namespace osmy
