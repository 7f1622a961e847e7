/*
 * Declares the two-pane view. The constructor reads the pane bounds, gap size and label bitmaps
 * from the element. The animation state (upper height, target, direction and timer) changes
 * through MouseDown, HandleTimer and detaching from the window.
 */
#pragma once

#include "ZView.h"

#include <boost/shared_ptr.hpp>

namespace osmy {

class ZBitmap;

// Two panes stacked with a fixed gap; a "see more" label against the gap
// animates the boundary between the upper pane's minimum and maximum height.
class ZTwoPaneView : public ZView
{
public:
    static constexpr int kStep = 8;
    // One tick is about a thirtieth of a second; with kStep 8, moving from 50 to 250 takes 25
    // ticks, about 0.83 seconds.
    static constexpr std::int64_t kTickMicroseconds = 33333;

    ZTwoPaneView(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper);
    ~ZTwoPaneView() override;

    bool IsKindOf(const char* className) const override;
    const char* GetClassName() const override { return "ZTwoPaneViewClass"; }
    ZString GetClassNameString() override { return ZString("ZTwoPaneViewClass"); }
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;
    void AttachedToWindow() override;
    void DetachedFromWindow() override;
    void DrawOverSubviews(const ZRect& update) override;
    void MouseDown(const ZPoint& point, std::uint32_t modifiers) override;
    bool HandleTimer(std::uint32_t id) override;

    ZRect GetLabelRect() const;
    void LayoutPanes();
    int GetUpperHeight() const { return mUpperHeight; }
    int GetDirection() const { return mDirection; }
    int GetTimer() const { return mTimer; }

private:
    void StopTimer();

    int mUpperMax;
    int mUpperMin;
    int mSeparator;
    int mUpperHeight;
    int mTargetHeight = 0;
    int mStep = kStep;
    // 0 at rest, 1 while growing toward the maximum, 2 while shrinking toward the minimum.
    int mDirection = 0;
    boost::shared_ptr<ZBitmap> mLowerLabel;
    boost::shared_ptr<ZBitmap> mUpperLabel;
    // The window timer's id, 0 when no timer runs.
    int mTimer = 0;
};

} // namespace osmy
