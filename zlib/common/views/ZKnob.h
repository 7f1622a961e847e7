#pragma once

#include "ZControl.h"

#include <boost/shared_ptr.hpp>

namespace osmy {

class ZBitmap;

// A rotary knob: a skin image turned about a centre to show the bound float
// element, dragged vertically or around its centre, stepped by the wheel,
// reset to the element's default by an Alt-click. Angles are degrees clockwise
// from straight down (180 is up, where the image is drawn unrotated).
class ZKnob : public ZControl {
public:
    enum Law { kLinear = 0, kLogarithmic = 1 };
    enum DragMode { kVertical = 0, kRotary = 1 };

    ZKnob(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper);
    ~ZKnob() override;

    bool IsKindOf(const char* className) const override;
    const char* GetClassName() const override { return "ZKnobClass"; }
    ZString GetClassNameString() override { return ZString("ZKnobClass"); }
    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;

    void ElementChanged(ZElement* element) override;
    void Draw(const ZRect& update) override;
    void MouseDown(const ZPoint& point, std::uint32_t modifiers) override;
    void MouseUp(const ZPoint& point, std::uint32_t modifiers) override;
    void MouseMoved(const ZPoint& point, std::uint32_t modifiers) override;
    void MouseWheel(const ZPoint& point, std::uint32_t modifiers, std::uint16_t axis, std::int32_t delta) override;

    virtual void SetKnobBitmap(const boost::shared_ptr<ZBitmap>& bitmap) { mKnob = bitmap; }
    virtual void SetShadowBitmap(const boost::shared_ptr<ZBitmap>& bitmap) { mShadow = bitmap; }
    virtual void DrawKnob();
    virtual void DrawScale();
    virtual float ValueToAngle();

    // Writes the value an angle stands for (no clamping); nothing when the
    // law gives no number.
    void SetAngle(float angle);
    // The mouse angle about the centre, 0..360 in the knob's convention.
    float MouseAngle(const ZPoint& point) const;
    // The logarithmic law holds only for 0 < Min < Max; otherwise the knob is linear.
    bool UsesLogLaw();

    int GetStartAngle() const { return mStartAngle; }
    int GetEndAngle() const { return mEndAngle; }
    ZPoint GetCentre() const { return ZPoint(mCentreX, mCentreY); }
    int GetLaw() const { return mLaw; }
    int GetDragMode() const { return mDragMode; }
    bool IsRangeReversed() const { return mRangeReversed; }
    static constexpr int kRotaryTolerance = 90;

protected:
    // Enabled, and the bound element (when there is one) enabled.
    bool DrawsEnabled();

    boost::shared_ptr<ZBitmap> mKnob;
    boost::shared_ptr<ZBitmap> mShadow;
    boost::shared_ptr<ZBitmap> mHighlight;
    boost::shared_ptr<ZBitmap> mDisabledKnob;
    boost::shared_ptr<ZBitmap> mDisabledShadow;
    int mCentreX = 0;
    int mCentreY = 0;
    int mStartAngle = 45;
    int mEndAngle = 315;

private:
    void RotaryTo(const ZPoint& point, bool press);

    float mDragAngle = 0.0f;
    ZPoint mDragPoint{0, 0};
    int mLaw = kLinear;
    int mDragMode = kVertical;
    int mScaleMarks = -1;
    bool mDrawScaleText = false;
    bool mRangeReversed = false;
    boost::shared_ptr<ZBitmap> mScale;
    bool mScaleDirty = false;
    int mRotaryTolerance = kRotaryTolerance;
};

} // namespace osmy
