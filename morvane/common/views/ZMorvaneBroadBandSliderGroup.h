#pragma once

#include "ZView.h"

#include <boost/shared_ptr.hpp>

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace osmy {

class ZBitmap;
class ZBuffer;
class ZElement;
class ZMorvaneRotatingSlider;
class ZPublishedBuffer;

// The twelve-band editor of the broadband reducer. It maps slider moves onto
// every bin of a band (and of the bands locked with it) of the 513-bin
// threshold and reduction curves, mirrors each band's mean into the band
// elements "ThresholdSliderValues"n / "ReductionSliderValues"n, applies host
// changes of those back to the curves, keeps the lock arrays and drives the
// power bars. It works without a window: the band mapping needs only a document.
class ZMorvaneBroadBandSliderGroup : public ZView
{
public:
    static constexpr int kBands = 12;
    using BandRange = std::pair<int, int>; // first bin, end bin (exclusive)

    ZMorvaneBroadBandSliderGroup(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper);
    // In code, bound to the names the shipped layout gives (no skin images).
    ZMorvaneBroadBandSliderGroup(const char* name, ZLooper* looper);
    ~ZMorvaneBroadBandSliderGroup() override;

    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;
    void DetachElements() override;
    void DocumentChanged() override;
    void AnimationTick() override;

    virtual void SetReductionBand(float x, int band, bool absolute);
    virtual void ReductionBandValueChanged(float value, int band);
    virtual void SetThresholdBand(float x, int band, bool absolute);
    virtual void ThresholdBandValueChanged(float value, int band);
    virtual void SetReductionLocked(bool locked, int band);
    virtual void SetThresholdLocked(bool locked, int band);
    virtual void ShowPowerLevels(bool blank);
    virtual void UpdateThresholdBandValues();
    virtual void UpdateReductionBandValues();
    virtual void UpdatePowerLevels();
    virtual void ThresholdLocksChanged();
    virtual void ReductionLocksChanged();

    // Slider support.
    bool AnySliderDraggingReduction() const;
    bool AnySliderDraggingThreshold() const;
    // Tracking of the sliders locked with `band` (not the band's own slider).
    void SetLockedTracking(bool threshold, int band, bool on);
    bool IsThresholdBandLocked(int band) const;
    bool IsReductionBandLocked(int band) const;
    // The band's edges in Hz at the processing side's rate; false before binding.
    bool GetBandFrequencyRange(int band, float& low, float& high);
    ZMorvaneRotatingSlider* GetSlider(int band) const;
    BandRange GetBandRange(int band) const { return mRanges[static_cast<std::size_t>(band)]; }
    boost::shared_ptr<ZElement> GetThresholdLocks() const { return mThresholdLocks; }
    boost::shared_ptr<ZElement> GetReductionLocks() const { return mReductionLocks; }
    boost::shared_ptr<ZElement> GetPowerLevels() const { return mPowerLevels; }

    // The band edges for a curve of `length` bins: each edge 1/1.5 of the one above.
    static std::array<BandRange, kBands> ComputeBandRanges(int length);
    // Mean of the bins in [first, end) of the buffer, summed in bin order; 0 when empty.
    static float BandMean(const ZBuffer* buffer, const BandRange& range);

    // Process-wide switches shared by every group and slider of the module.
    static bool IsSliderHelpOn();
    static bool AreThresholdSlidersDisabled();
    static void SetSliderHelpOn(bool on);
    static void SetThresholdSlidersDisabled(bool disabled);

private:
    void MakeOwnElementsAndSliders();
    void AdoptOwnElement(boost::shared_ptr<ZElement>& own);
    void Handle(const boost::shared_ptr<ZElement>& element);
    BandRange ClampedRange(int band, const ZBuffer* buffer) const;
    BandRange ClampedRange(int band, uint32_t length) const;
    static float MeanOf(const float* data, const BandRange& range);
    // A curve the processing side writes in place, read whole: its published copy when
    // one came since this group last looked (or always once there is one, for a curve
    // only the processing side writes), else the element when a writer on this side
    // (presets, state) wrote it since, or while nothing was ever published. Null for a
    // missing or non-buffer element, and for a notice that brings nothing new.
    static const float* ObservedCurve(const boost::shared_ptr<ZElement>& curve, ZPublishedBuffer* published,
                                      uint64_t& seen, uint64_t& seenWrites, bool onlyProcessingWrites,
                                      uint32_t& length);

    boost::shared_ptr<ZBitmap> mSliderBase, mSliderHighlight, mReductionPositions, mThresholdPositions,
        mDisabledThresholdPositions;
    std::string mThresholdNames[2];
    std::string mReductionName;
    std::string mHelpName;
    std::string mHeartbeatName;
    boost::shared_ptr<ZElement> mThresholdCurves[2];
    boost::shared_ptr<ZElement> mReductionCurve;
    boost::shared_ptr<ZElement> mSpectrumPower;
    boost::shared_ptr<ZElement> mThresholdLocks;
    boost::shared_ptr<ZElement> mReductionLocks;
    boost::shared_ptr<ZElement> mThresholdBandValues[kBands];
    boost::shared_ptr<ZElement> mReductionBandValues[kBands];
    boost::shared_ptr<ZElement> mPowerLevels;
    boost::shared_ptr<ZPublishedBuffer> mPublishedThresholds[2];
    boost::shared_ptr<ZPublishedBuffer> mPublishedPower;
    uint64_t mSeenThresholds[2] = {};
    uint64_t mSeenPower = 0;
    uint64_t mSeenWrites[2] = {};
    std::vector<float> mObservedThresholds[2];
    uint64_t mSeenPowerWrites = 0;
    boost::shared_ptr<ZElement> mHelpElement;
    boost::shared_ptr<ZElement> mHeartbeat;
    float mLastHeartbeat = 0.0f;
    int mUnchangedFrames = 0;
    std::array<BandRange, kBands> mRanges{};
    // Band element values as this group last handled or wrote them.
    float mKnownThreshold[kBands] = {};
    float mKnownReduction[kBands] = {};
    std::vector<boost::shared_ptr<ZElement>> mHandled; // kept alive until let go
};

} // namespace osmy
