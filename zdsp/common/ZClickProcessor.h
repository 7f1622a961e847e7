#pragma once

#include "ZDSPObject.h"

#include <array>
#include <memory>

namespace osmy {

class ZBuffer;

// Finds and repairs clicks on one channel. A sample is flagged when its
// magnitude exceeds the threshold factor times the median of the peaks of the
// blocks around it (six blocks of look-ahead), so loud passages do not trigger
// it; a flagged run is replaced by audio read backwards from just before the
// run, joined by 132-sample crossfades. Delays by 6·n + 776 frames (n = block
// length). Reports whether a click was repaired within the last 0.1 s.
class ZClickProcessor : public ZDSPObject {
public:
    static constexpr unsigned kPeakCount = 13;
    static constexpr unsigned kCentrePeak = 6;
    static constexpr unsigned kFade = 132;
    static constexpr unsigned kMargin = 776;  // fade + longest run + fade
    static constexpr unsigned kMaxMedianWidth = 6;
    static constexpr unsigned kMaxBlockLength = 1u << 20;
    // Thresholds in dB outside this range (or not finite) fall back to the default.
    static constexpr float kMinThresholdDB = 1.0f;
    static constexpr float kMaxThresholdDB = 30.0f;
    static constexpr float kDefaultThresholdDB = 30.0f;

    // blockLength 1 .. kMaxBlockLength (ZException -1 otherwise).
    ZClickProcessor(unsigned blockLength, float sampleRate);
    ~ZClickProcessor() override;

    // Factor 10^(dB/20); out of range or not finite gives 30 dB.
    void SetThreshold(float decibels);
    // Rates outside 8 kHz .. 192 kHz are clamped; a rate that is not finite gives 44.1 kHz.
    void SetSampleRate(float rate);
    unsigned GetLatency() const { return 6 * mBlockLength + kMargin; }
    // Clears history, flags, block peaks and the hold.
    void Reset();
    // Processes n = block length frames; in and out may be the same buffer.
    // Returns "click held": a run was repaired in this call or within the last
    // 0.1 s. A wrong n or a buffer shorter than n leaves the state alone,
    // writes silence where out has room and returns false.
    bool Process(ZBuffer* in, ZBuffer* out, unsigned n);

    float GetThreshold() const { return mThreshold; }
    float GetSampleRate() const { return mSampleRate; }
    // Half-width m of the median over block peaks (2m + 1 blocks) at this rate.
    unsigned GetMedianWidth() const { return mMedianWidth; }
    // Frames without a repair after which "click held" clears (exceeding it).
    unsigned GetHoldFrames() const { return mHoldFrames; }
    unsigned GetBlockLength() const { return mBlockLength; }
    bool IsClickHeld() const { return mClickHeld; }

private:
    float BlockPeak(const float* x) const;
    float MedianPeak();
    bool Repair();
    void RepairRun(unsigned i, unsigned last);

    unsigned mBlockLength;
    unsigned mLength;
    unsigned mCapacity = 0; // of the history and flag buffers: twice the window
    unsigned mBase = 0;     // where the window starts in them
    int mNewestFlag = -1;   // no flag stands above this position of the window (-1: none)
    bool mWritten = true;   // history or flags written since they were last cleared
    unsigned mInputOffset;
    unsigned mDetectOffset;
    unsigned mRepairOffset;
    float mThreshold = 1.0f;
    float mSampleRate = 44100.0f;
    unsigned mMedianWidth = 3;
    unsigned mHoldFrames = 4410;
    bool mClickHeld = false;
    unsigned mHoldCounter = 0;
    std::unique_ptr<ZBuffer> mHistory;
    std::unique_ptr<ZBuffer> mFlags;
    std::array<float, kPeakCount> mPeaks{};
    std::array<float, kPeakCount> mSorted{};
};

// Throws ZException 2 "Unable to allocate a ZClickProcessor." when the object
// cannot be made, -1 for a block length out of range.
ZClickProcessor* CreateZClickProcessor(unsigned blockLength, float sampleRate);

} // namespace osmy
