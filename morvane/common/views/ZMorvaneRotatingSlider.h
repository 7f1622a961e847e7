#pragma once

#include "ZControl.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>

namespace osmy {

class ZBitmap;
class ZElement;
class ZMorvaneBroadBandSliderGroup;

// One band of the broadband slider group: threshold and reduction thumbs over
// an 88-pixel travel, a falling power bar and two lock buttons. It holds no
// curve data: every user action goes to its group (its parent view).
class ZMorvaneRotatingSlider : public ZControl
{
public:
    static constexpr int kTravel = 88;

    ZMorvaneRotatingSlider(const char* name, const ZRect& frame, ZLooper* looper);
    ZMorvaneRotatingSlider(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper);
    ~ZMorvaneRotatingSlider() override;

    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;
    void ElementChanged(ZElement* element) override;
    void DetachElements() override;
    void DocumentChanged() override;
    void Draw(const ZRect& update) override;
    void MouseDown(const ZPoint& point, std::uint32_t modifiers) override;
    void MouseUp(const ZPoint& point, std::uint32_t modifiers) override;
    void MouseMoved(const ZPoint& point, std::uint32_t modifiers) override;
    void MouseWheel(const ZPoint& point, std::uint32_t modifiers, std::uint16_t axis, std::int32_t delta) override;
    boost::shared_ptr<ZElement> GetElement() override;
    ZString GetToolTipText(const ZPoint& point, int unused) override;
    bool ShowsToolTip() const override;

    virtual void DragReductionTo(const ZPoint& point);
    virtual void DragThresholdTo(const ZPoint& point);
    virtual void SetBaseBitmap(const boost::shared_ptr<ZBitmap>& bitmap) { mBase = bitmap; }
    virtual void SetHighlightBitmap(const boost::shared_ptr<ZBitmap>& bitmap) { mHighlight = bitmap; }
    virtual void SetReductionPositionsBitmap(const boost::shared_ptr<ZBitmap>& bitmap) { mReductionPositions = bitmap; }
    virtual void SetThresholdPositionsBitmap(const boost::shared_ptr<ZBitmap>& bitmap) { mThresholdPositions = bitmap; }
    virtual void SetDisabledThresholdPositionsBitmap(const boost::shared_ptr<ZBitmap>& bitmap)
    {
        mDisabledThresholdPositions = bitmap;
    }
    virtual void SetThresholdNormalized(float v);
    virtual void SetReductionNormalized(float v);
    virtual bool SetPowerLevel(float x);
    virtual void SetReductionLockedFlag(bool locked);
    virtual void SetThresholdLockedFlag(bool locked);
    virtual void SetBandIndex(int band) { mBand = band; }
    virtual void DrawSeparator();
    virtual void DrawReductionThumb();
    virtual void DrawThresholdThumb();
    virtual void DrawPowerBar();
    virtual void DrawReductionLock();
    virtual void DrawThresholdLock();
    virtual float GetReductionNormalized();
    virtual void ReductionMoved(float v);
    virtual ZRect GetReductionThumbRect();
    virtual float GetThresholdNormalized();
    virtual void ThresholdMoved(float v);
    virtual ZRect GetThresholdThumbRect();
    virtual ZRect GetReductionLockRect();
    virtual void ToggleReductionLock(bool locked);
    virtual ZRect GetThresholdLockRect();
    virtual void ToggleThresholdLock(bool locked);
    virtual int PositionOfValue(float v);

    // Frame refresh from the group: redraws when the bar or a band value moved.
    void RefreshFrame();
    void ClearRedrawFlag() { mRedraw = false; }
    bool NeedsFrameRedraw() const { return mRedraw; }
    bool IsDraggingReduction() const { return mDraggingReduction; }
    bool IsDraggingThreshold() const { return mDraggingThreshold; }
    bool IsReductionLocked() const { return mReductionLocked; }
    bool IsThresholdLocked() const { return mThresholdLocked; }
    float GetDisplayedLevel() const { return mDisplayedLevel; }
    int GetBandIndex() const { return mBand; }
    int GetMode();

    // Rectangles include their edges when hit-tested.
    static bool HitInclusive(const ZRect& rect, const ZPoint& point);

private:
    void Init();
    // Shows the tip again with the values as they are, when the point is over the slider.
    void ShowCurrentToolTip(const ZPoint& point);
    // During a drag: the tip shows the dragged value and follows the pointer.
    void ShowDragToolTip(const ZPoint& point);
    ZMorvaneBroadBandSliderGroup* Group() const;

    boost::shared_ptr<ZBitmap> mBase, mHighlight, mReductionPositions, mThresholdPositions,
        mDisabledThresholdPositions;
    boost::shared_ptr<ZElement> mModeElement;
    boost::shared_ptr<ZElement> mThresholdBand;
    boost::shared_ptr<ZElement> mReductionBand;
    bool mDraggingReduction = false;
    bool mDraggingThreshold = false;
    float mPowerInput = 0.0f;
    float mCachedThreshold = 0.0f;
    float mCachedReduction = 40.0f;
    bool mReductionLocked = false;
    bool mThresholdLocked = false;
    int mBand = 0;
    std::int64_t mFallTime = 2000000;
    std::int64_t mPeakTime = 0;
    float mDisplayedLevel = 0.0f;
    ZPoint mPressPoint{0, 0};
    float mThresholdAtPress = 0.0f;
    float mReductionAtPress = 0.0f;
    bool mRedraw = false;
};

} // namespace osmy
