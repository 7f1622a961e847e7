#pragma once

#include "ZBlockProcessingBay.h"
#include "ZBroadBandReducer.h"

#include <boost/shared_ptr.hpp>

#include <memory>

namespace osmy {

class ZBufferHandover;
class ZElement;
class ZPublishedBuffer;

// Broadband noise reduction by spectral expansion against a per-bin noise
// profile, learned one-shot, continuously or adaptively. Latency 1280 frames
// (the 512-frame block plus the overlap-add's 768). Its parameters are its
// elements; their change notices reach it through its looper and update the
// working copies of the reducer.
//
// The threshold and reduction curves are edited whole on the application side
// (band sliders, host band parameters, presets, states) while the reducer reads
// them every hop and writes the thresholds while it learns. The reducer works on
// the bay's own copies; a ZBufferHandover per curve carries edits in at the start
// of a block and what the reducer wrote out at its end, so the elements stay the
// truth for saved states and neither side ever sees a curve half written.
//
// A learn switched on or off by the host or the editor is for the audio sent after the switch:
// the bay schedules it for the frame where that audio reaches it through the bays before it, so a
// learn takes the audio sent while it was on, however far those bays delay it.
class ZBroadBandReductionBay : public ZBlockProcessingBay, private ZBroadBandControls
{
public:
    // Throws ZException -1 "Noise Reduction does not support that many channels."
    // for more than 2 channels.
    ZBroadBandReductionBay(const boost::shared_ptr<ZXMLElement>& element, ZApp* app);
    ~ZBroadBandReductionBay() override;

    bool IsKindOf(const char* className) const override;
    const char* GetClassName() const override;
    boost::shared_ptr<ZBay> Clone() override;
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;
    void SampleRateChanged() override;
    void SetDefaults() override;
    bool Prepare() override;
    void Reset() override;

    const ZBroadBandReducer& GetReducer() const { return mReducer; }

protected:
    ZBroadBandReductionBay(const ZBroadBandReductionBay& other);
    void ProcessFixedBlock() override;

private:
    void MakeElements();
    boost::shared_ptr<ZElement> MakeSwitch(const char* name, const char* off, const char* on, bool archivable,
                                           const char* full, const char* medium, const char* shortLabel);
    boost::shared_ptr<ZElement> MakeCurve(const char* name, float minimum, float maximum, float value,
                                          bool archivable);
    void Handle(boost::shared_ptr<ZElement>& element);
    // The element's value held to its range; a non-finite value becomes the default.
    static float SafeValue(ZElement& element);
    void LoadWorkingCopies();
    // The newest edits of the curves, at the start of a block.
    void TakeCurveEdits();
    // The curves the block wrote, whole, to the application side; then their change notices.
    void PublishCurves();
    void ElementChanged(const ZMessage& message);
    // The learning request the analysis switches set: a change the block makes itself is in
    // force at once; one set between blocks is scheduled for the audio sent after it.
    void Request(int request);

    // ZBroadBandControls
    bool IsOn() override;
    bool IsAdaptive() override;
    ZBuffer* GetThresholds(int channel) override;
    ZBuffer* GetReductions() override;
    void ThresholdsChanged(int channel) override;
    void SetThresholds(int channel, const ZBuffer& profile) override;
    void SetAnalysis(int value) override;
    void SetContinuousAnalysis(int value) override;
    void SetAdaptive(int value, bool enable) override;
    void SetModeOn() override;
    void PublishSpectrum(const ZBuffer& power) override;
    void PublishHeartbeat(unsigned value) override;

    unsigned mChannels;
    ZBroadBandReducer mReducer{this};
    int PassAfter() const;
    int mBypassedFrames = 0; // how long the reducer has been bypassed
    int64_t mLatencyAhead = 0; // frames the bays feeding this one delay the audio
    bool mInBlock = false;

    boost::shared_ptr<ZElement> mThresholds[kMaxChannels];
    // The processing side's copies of the curves, and their handovers.
    std::unique_ptr<ZBuffer> mWorkingThresholds[kMaxChannels];
    std::unique_ptr<ZBuffer> mWorkingReductions;
    boost::shared_ptr<ZBufferHandover> mThresholdHandovers[kMaxChannels];
    boost::shared_ptr<ZBufferHandover> mReductionHandover;
    boost::shared_ptr<ZPublishedBuffer> mPublishedSpectrum;
    bool mThresholdsWritten[kMaxChannels] = {};
    bool mReductionsWritten = false;
    bool mSpectrumWritten = false;
    boost::shared_ptr<ZElement> mReductions;
    boost::shared_ptr<ZElement> mAttack;
    boost::shared_ptr<ZElement> mAttackTilt;
    boost::shared_ptr<ZElement> mRelease;
    boost::shared_ptr<ZElement> mReleaseTilt;
    boost::shared_ptr<ZElement> mPreserveAttacks;
    boost::shared_ptr<ZElement> mMode;
    boost::shared_ptr<ZElement> mAnalyze;
    boost::shared_ptr<ZElement> mContinuousAnalyze;
    boost::shared_ptr<ZElement> mSpectrumPower;
    boost::shared_ptr<ZElement> mAdaptive;
    boost::shared_ptr<ZElement> mAdaptTime;
    boost::shared_ptr<ZElement> mFloorOffset;
    boost::shared_ptr<ZElement> mHeartbeat;
};

} // namespace osmy
