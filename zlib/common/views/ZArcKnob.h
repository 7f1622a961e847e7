#pragma once

#include "ZKnob.h"

namespace osmy {

// The layouts' knob: only the knob image turns (shadow and highlight stay
// upright), with an arc from the start angle to the value over a dimmer arc
// spanning the whole range.
class ZArcKnob : public ZKnob {
public:
    ZArcKnob(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper);
    ~ZArcKnob() override;

    bool IsKindOf(const char* className) const override;
    const char* GetClassName() const override { return "ZArcKnobClass"; }
    ZString GetClassNameString() override { return ZString("ZArcKnobClass"); }
    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;

    void Draw(const ZRect& update) override;
    void DrawKnob() override;
    virtual void DrawIndicator();

    // The value arc's sweep in whole degrees.
    int ValueSweep();

    static void AddFrameworkClasses();

private:
    int mIndicatorRadius = -1;
    int mIndicatorWidth = -1;
    ZColor mOnColor{255, 255, 255, 255};
    ZColor mOffColor{255, 255, 255, 255};
    ZColor mDisabledOnColor{0, 255, 0, 255};
    ZColor mDisabledOffColor{0, 255, 0, 255};
};

} // namespace osmy
