#pragma once

#include "ZView.h"

#include <boost/shared_ptr.hpp>

#include <string>
#include <vector>

namespace osmy {

// One tick of a label scale: its y and its label.
struct ZScaleMark {
    int y;
    std::string label;
    bool operator==(const ZScaleMark&) const = default;
};

// A column of value labels for the range of a float element, between two
// rows of engraved tick marks.
class LeftRightSpanScale : public ZView {
public:
    LeftRightSpanScale(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper);
    ~LeftRightSpanScale() override;

    void DocumentChanged() override;
    void Draw(const ZRect& update) override;

    // The ticks as the next draw places them; none without a range element or
    // with fewer than two ticks.
    std::vector<ZScaleMark> Marks() const;
    boost::shared_ptr<ZElement> GetRangeElement() const { return mRangeElement; }

protected:
    // Which sides carry ticks.
    virtual bool TicksLeft() const { return true; }
    virtual bool TicksRight() const { return true; }

    int mTickCount = 4;
    int mTickLength = 4;
    std::string mRangeElementName;
    boost::shared_ptr<ZElement> mRangeElement;
};

// The label scale with ticks on one side only ("tickposition" "right", else left).
class VertScale : public LeftRightSpanScale {
public:
    VertScale(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper);
    ~VertScale() override;

    bool GetTicksOnLeft() const { return mTicksLeft; }

protected:
    bool TicksLeft() const override { return mTicksLeft; }
    bool TicksRight() const override { return !mTicksLeft; }

private:
    bool mTicksLeft = true;
};

// Engraved horizontal rules across the view at equal spacing.
class HorizTicks : public ZView {
public:
    HorizTicks(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper);
    ~HorizTicks() override;

    void Draw(const ZRect& update) override;
    // The y of each rule; none with fewer than two ticks.
    std::vector<int> Rules() const;

private:
    int mTickCount = 3;
    ZColor mDark{0, 0, 0, 117};
    ZColor mLight{255, 255, 255, 28};
};

// A container that paints itself and its subviews magnified by the view's
// horizontal and vertical scale factors.
class ZScaleView : public ZView {
public:
    ZScaleView(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper);
    ~ZScaleView() override;

    bool IsKindOf(const char* className) const override;
    const char* GetClassName() const override { return "ZScaleViewClass"; }
    ZString GetClassNameString() override { return ZString("ZScaleViewClass"); }
    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;
    void Paint(const ZRect& update) override;

    // The clip, in unscaled content coordinates, of a paint of `update`
    // (parent coordinates); false when nothing is painted.
    bool ContentClip(const ZRect& update, ZRect& clip) const;
};

} // namespace osmy
