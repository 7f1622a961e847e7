/*
 * Declares a skinned scroll bar whose value is a scroll offset into a target view, and a zoom bar
 * that adds end-cap handles and a stored thumb rect so that its proportion acts as magnification.
 * Most behaviour is virtual, so the zoom bar replaces hit testing, thumb geometry, drawing and the
 * target update while reusing the base's timers, steps and fields.
 */
#pragma once

#include "ZControl.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>

namespace osmy {

class ZBitmap;

// The skinned scroll bar: two arrows, a track and a thumb whose length shows
// the visible fraction of a target view. It moves the target by setting the
// target's bounds origin. Orientation 1 is horizontal, 0 vertical.
class ZScrollBar : public ZControl
{
public:
    // Part codes from HitTest. kFirstArrow through kTrackAfter must stay consecutive, because
    // MouseMoved tests that span to find the repeating parts; kFirstEnd and kSecondEnd come only
    // from the zoom bar.
    enum Part { kNone = 0, kFirstArrow, kSecondArrow, kTrackBefore, kTrackAfter, kThumb, kFirstEnd, kSecondEnd };
    // Shortest thumb in pixels; mMinimumProportion is this divided by the track length.
    static constexpr int kMinimumThumb = 12;
    // Timer periods in microseconds: 50 ms between repeated steps, and 500 ms before a held track
    // press starts repeating.
    static constexpr std::int64_t kRepeatMicroseconds = 50000;
    static constexpr std::int64_t kDelayMicroseconds = 500000;
    // Pixels scrolled per unit of wheel delta.
    static constexpr int kWheelPixels = 5;

    ZScrollBar(const char* name, const ZRect& frame, int orientation, const boost::shared_ptr<ZMessage>& message,
               ZLooper* looper);
    ~ZScrollBar() override;

    bool IsKindOf(const char* className) const override;
    const char* GetClassName() const override { return "ZScrollBarClass"; }
    ZString GetClassNameString() override { return ZString("ZScrollBarClass"); }
    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;

    float GetValue() override { return mValue; }
    void SetValue(float value) override;
    void SetScrollRange(int min, int max) override;
    void GetScrollRange(int& min, int& max) override;
    void SetScrollProportion(float proportion) override;

    void AttachedToWindow() override;
    void DetachedFromWindow() override;
    void Draw(const ZRect& update) override;
    void MouseDown(const ZPoint& point, std::uint32_t modifiers) override;
    void MouseUp(const ZPoint& point, std::uint32_t modifiers) override;
    void MouseMoved(const ZPoint& point, std::uint32_t modifiers) override;
    void MouseWheel(const ZPoint& point, std::uint32_t modifiers, std::uint16_t axis, std::int32_t delta) override;
    bool HandleTimer(std::uint32_t id) override;

    virtual void SetSteps(int line, int page);
    virtual void GetSteps(int* line, int* page);
    virtual void ApplyToTarget();
    virtual int HitTest(const ZPoint& point);
    virtual void Step(int part);
    virtual void DrawTrack();
    virtual void DrawThumb();
    virtual void DrawArrows();
    virtual int GetPartWidth(int part);
    virtual int GetPartHeight(int part);
    virtual void LoadSkin();
    virtual ZRect GetThumbRect();

    // Thicknesses used by ZScrollView's layout: 16 for the horizontal bar's height and 14 for the
    // vertical bar's width.
    static int GetThickness() { return 16; }
    static int GetVerticalThickness() { return 14; }

    int GetOrientation() const { return mOrientation; }
    bool IsHorizontal() const { return mOrientation == 1; }
    float GetProportion() const { return mProportion; }
    float GetMinimumProportion() const { return mMinimumProportion; }
    int GetPressedPart() const { return mPressedPart; }
    int GetRepeatTimer() const { return mRepeatTimer; }
    int GetDelayTimer() const { return mDelayTimer; }

protected:
    // Along the bar's axis: x of a horizontal bar, y of a vertical one.
    int Along(const ZPoint& point) const { return IsHorizontal() ? point.x : point.y; }
    int Length() const;
    int Across() const;
    int FirstArrowLength();
    int SecondArrowLength();
    int TrackLength();
    bool InRect(const ZPoint& point, const ZRect& rect) const;
    void StartRepeat();
    void StartDelay();
    void StopTimers();
    void ClampAndSet(float value);

    // Any value other than 0 or 1 leaves the bar without a skin.
    int mOrientation;
    int mLineStep = 1;
    int mPageStep = 5;
    // Scroll offset kept as a float; ClampAndSet keeps it within mRangeMin..mRangeMax, while
    // SetValue stores whatever it is given.
    float mValue = 0.0f;
    // Thumb length as a share of the track, where 1 means the whole track.
    float mProportion = 1.0f;
    int mRangeMin = 0;
    int mRangeMax = 100;
    // Pointer offset inside the thumb when a drag began.
    int mGrabX = 0;
    int mGrabY = 0;
    // Last pointer position, read by the timers to check whether the pointer is still over the
    // pressed part.
    int mMouseX = 0;
    int mMouseY = 0;
    // Window timer ids, 0 when the timer is not running.
    int mRepeatTimer = 0;
    int mDelayTimer = 0;
    boost::shared_ptr<ZBitmap> mFirstArrow;
    boost::shared_ptr<ZBitmap> mSecondArrow;
    boost::shared_ptr<ZBitmap> mTrack;
    boost::shared_ptr<ZBitmap> mThumbBody;
    boost::shared_ptr<ZBitmap> mThumbGripper;
    // Set on attachment to kMinimumThumb over the track length, or 0 when there is no track.
    float mMinimumProportion = 0.0f;
    // Set by MouseDown and cleared by MouseUp.
    int mPressedPart = kNone;
};

// A scroll bar whose thumb has two end handles: the thumb's length is the
// target's magnification, told to it with a scale message.
class ZZoomScrollBar : public ZScrollBar
{
public:
    // Smallest gap in pixels between the two end caps of the zoom thumb.
    static constexpr int kMinimumHandleGap = 10;
    // How far short of the second arrow the first end cap must stop when dragged.
    static constexpr int kFirstEndReserve = 64;

    ZZoomScrollBar(const char* name, const ZRect& frame, int orientation, const boost::shared_ptr<ZMessage>& message,
                   ZLooper* looper);
    ~ZZoomScrollBar() override;

    bool IsKindOf(const char* className) const override;
    const char* GetClassName() const override { return "ZZoomScrollBarClass"; }
    ZString GetClassNameString() override { return ZString("ZZoomScrollBarClass"); }

    void MouseDown(const ZPoint& point, std::uint32_t modifiers) override;
    void MouseUp(const ZPoint& point, std::uint32_t modifiers) override;
    void MouseMoved(const ZPoint& point, std::uint32_t modifiers) override;
    void GetScrollRange(int& min, int& max) override;
    void SetScrollProportion(float proportion) override;
    void ApplyToTarget() override;
    int HitTest(const ZPoint& point) override;
    void DrawThumb() override;
    int GetPartWidth(int part) override;
    int GetPartHeight(int part) override;
    void LoadSkin() override;
    // The zoom bar keeps its thumb as state rather than deriving it from the value.
    ZRect GetThumbRect() override { return mThumb; }
    virtual float GetZoom();

protected:
    int FirstEndLength();
    int SecondEndLength();
    // Thumb edges along the axis.
    int& Near(ZRect& r) const { return IsHorizontal() ? r.left : r.top; }
    int& Far(ZRect& r) const { return IsHorizontal() ? r.right : r.bottom; }

    boost::shared_ptr<ZBitmap> mFirstEnd;
    boost::shared_ptr<ZBitmap> mSecondEnd;
    // Thumb rect in bar coordinates, updated by LoadSkin, end-cap drags, SetScrollProportion and
    // ApplyToTarget.
    ZRect mThumb;
};

} // namespace osmy
