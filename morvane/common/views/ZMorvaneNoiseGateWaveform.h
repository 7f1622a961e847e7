#pragma once

#include "ZView.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <memory>

namespace osmy {

class ZBitmap;
class ZBuffer;
class ZDelayBuffer;
class ZElement;

// The noise gate's scrolling level display: per channel an envelope of the
// monitored level, redrawn ten times a second, under the threshold drawn as
// a dark band between two white lines that the user drags.
class ZMorvaneNoiseGateWaveform : public ZView
{
public:
    static constexpr std::int64_t kHistoryMicroseconds = 100000;
    static constexpr std::int64_t kFadeTickMicroseconds = 33333;
    static constexpr std::int64_t kFadeMicroseconds = 750000;

    ZMorvaneNoiseGateWaveform(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper);
    ~ZMorvaneNoiseGateWaveform() override;

    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;
    void DetachElements() override;
    void AttachedToWindow() override;
    void DetachedFromWindow() override;
    void DocumentChanged() override;
    void Draw(const ZRect& update) override;
    void MouseDown(const ZPoint& point, std::uint32_t modifiers) override;
    void MouseUp(const ZPoint& point, std::uint32_t modifiers) override;
    void MouseMoved(const ZPoint& point, std::uint32_t modifiers) override;
    void MouseEntered(const ZPoint& point) override;
    void MouseLeft() override;
    bool HandleTimer(std::uint32_t id) override;

    // Half the band's height for a threshold in dB in a view `height` high.
    static int ThresholdHalfHeight(float decibels, int height);
    // The threshold a line dragged `distance` pixels from the middle stands for.
    static float ThresholdForDistance(int distance, int height);
    // The faint button's alpha `elapsed` microseconds into the fade (0 once over).
    static float FadeAlpha(std::int64_t elapsed);

    ZRect GetThresholdBand();
    bool IsPlaying() const { return mPlaying; }
    bool IsShown() const { return mShown; }
    bool IsDragging() const { return mDraggingUpper || mDraggingLower; }
    int GetFadeTimer() const { return mFadeTimer; }
    int GetHistoryTimer() const { return mHistoryTimer; }
    const boost::shared_ptr<ZBitmap>& GetHistoryBitmap(int channel) const { return mHistory[channel]; }

private:
    void StopFade();
    void RedrawHistory();
    bool OverButton(const ZPoint& point) const;

    boost::shared_ptr<ZElement> mThreshold;
    boost::shared_ptr<ZElement> mMonitors[2];
    boost::shared_ptr<ZElement> mChannelView;
    boost::shared_ptr<ZBitmap> mBackground, mHighlight;
    boost::shared_ptr<ZBitmap> mHistory[2];
    int mHistoryTimer = 0;
    int mFadeTimer = 0;
    std::int64_t mFadeStart = 0;
    boost::shared_ptr<ZBitmap> mPauseFaint, mPauseSolid, mPlayFaint, mPlaySolid;
    bool mPlaying = true;
    bool mOverButton = false;
    bool mShown = false;
    bool mDraggingUpper = false;
    bool mDraggingLower = false;
    std::unique_ptr<ZDelayBuffer> mRings[2];
    std::unique_ptr<ZBuffer> mBuffers[2];
};

} // namespace osmy
