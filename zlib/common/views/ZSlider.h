#pragma once

#include "ZControl.h"

#include <boost/shared_ptr.hpp>

namespace osmy {

class ZBitmap;

// A linear slider: a thumb along a horizontal or vertical track showing the
// bound float element, with an optional skin, scale marks and, when vertical,
// a coloured trail below the thumb. It follows the bound element's enabled
// state, not the control's own flag.
class ZSlider : public ZControl {
public:
    ZSlider(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper);
    ~ZSlider() override;

    bool IsKindOf(const char* className) const override;
    const char* GetClassName() const override { return "ZSliderClass"; }
    ZString GetClassNameString() override { return ZString("ZSliderClass"); }
    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;

    void ElementChanged(ZElement* element) override;
    void ElementAttached() override;
    void Draw(const ZRect& update) override;
    void MouseDown(const ZPoint& point, std::uint32_t modifiers) override;
    void MouseUp(const ZPoint& point, std::uint32_t modifiers) override;
    void MouseMoved(const ZPoint& point, std::uint32_t modifiers) override;
    void MouseWheel(const ZPoint& point, std::uint32_t modifiers, std::uint16_t axis, std::int32_t delta) override;
    void SizeChanged() override;

    virtual void TrackTo(const ZPoint& point, std::uint32_t modifiers);
    virtual float GetRange() { return mMax - mMin; }
    virtual void UpdateRange();
    virtual void UpdateTrackLength();
    virtual int GetGrabOffset() { return mGrabOffset; }
    virtual ZRect GetThumbRect();
    virtual void SetThumbSize(int size) { mThumbSize = size; }
    virtual void SetThumbHeight(int height) { mThumbHeight = height; }
    virtual void SetThumbBitmap(const boost::shared_ptr<ZBitmap>& bitmap) { mThumb = bitmap; }
    virtual void SetScaleMarkCount(int count) { mScaleMarks = count; }
    virtual void DrawTrack(const ZRect& update);
    virtual void DrawThumb();
    virtual void DrawScaleMarks();

    int GetTrackLength() const { return mTrackLength; }
    bool IsVertical() const { return mVertical; }
    // A bound element that is enabled.
    bool ElementEnabled();
    // The thumb's position 0..1 along the track; 0 when it gives no number.
    float Position();

protected:
    // Writes a tracked value; refuses what is not a number.
    void WriteValue(float value);

    int mTrackLength = 0;
    int mThumbRange = -1;
    boost::shared_ptr<ZBitmap> mBackground;
    boost::shared_ptr<ZBitmap> mThumb;
    boost::shared_ptr<ZBitmap> mDisabledThumb;
    bool mVertical = false;
    float mMin = 0.0f;
    float mMax = 1.0f;
    int mThumbSize = -1;
    int mThumbHeight = -1;
    int mScaleMarks = -1;
    bool mDrawScaleText = false;
    bool mHasTrail = false;
    boost::shared_ptr<ZColor> mEnabledTrail;
    boost::shared_ptr<ZColor> mDisabledTrail;
    int mGrabOffset = 0;
};

// A slider over a discrete element: its value is the choice index, the thumb
// snaps to whole steps, and a horizontal one names every choice under its track.
class ZDiscreteSlider : public ZSlider {
public:
    ZDiscreteSlider(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper);
    ~ZDiscreteSlider() override;

    bool IsKindOf(const char* className) const override;
    const char* GetClassName() const override { return "ZDiscreteSliderClass"; }
    ZString GetClassNameString() override { return ZString("ZDiscreteSliderClass"); }
    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;
    void ElementAttached() override;
    void MouseUp(const ZPoint& point, std::uint32_t modifiers) override;
    void MouseWheel(const ZPoint& point, std::uint32_t modifiers, std::uint16_t axis, std::int32_t delta) override;
    float GetValue() override;
    void SetValue(float value) override;
    void TrackTo(const ZPoint& point, std::uint32_t modifiers) override;
    void UpdateRange() override;
    void DrawTrack(const ZRect& update) override;

private:
    void WriteIndex(float value);

    int mTrackLineHeight = -1;
    ZColor mLightColor{255, 255, 255, 255};
    ZColor mDarkColor{0, 0, 0, 255};
};

} // namespace osmy
