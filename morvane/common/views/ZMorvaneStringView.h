#pragma once

#include "ZColor.h"
#include "ZStringView.h"

namespace osmy {

// A text label with a two-pixel underline along its bottom edge.
class ZMorvaneStringView : public ZStringView
{
public:
    ZMorvaneStringView(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper);
    ~ZMorvaneStringView() override;

    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;
    void Draw(const ZRect& update) override;

    ZColor GetUnderlineColor() const { return mUnderlineColor; }

private:
    ZColor mUnderlineColor{255, 255, 255, 255};
    bool mDrawsUnderline = true;
};

} // namespace osmy
