#pragma once

#include "ZDSPObject.h"

namespace osmy {

class ZBuffer;
class ZDelayBuffer;
class ZGain;
class ZSignalWindow;

// Cuts a stream of hops into overlapping windowed frames and adds processed
// frames back together. A per-position correction makes analysis followed
// directly by synthesis reproduce the input, delayed by the overlap length.
class ZFastWindowedOverlapAdd : public ZDSPObject {
public:
    ZFastWindowedOverlapAdd();
    ~ZFastWindowedOverlapAdd() override;

    // windowType 0 (Hamming) or 2 (Kaiser, parameter = attenuation in dB);
    // anything else is refused (ZException code -1).
    virtual void Init(unsigned frameSize, unsigned overlapCount, int windowType, float windowParameter);
    virtual unsigned GetOverlapCount();
    virtual unsigned GetFrameSize();
    virtual unsigned GetHopSize();
    virtual int GetOverlapLength();
    // hop: GetHopSize() samples in; frame: GetFrameSize() windowed samples out.
    virtual void Analyze(ZBuffer* hop, ZBuffer* frame);
    // frame: processed frame (windowed again in place); hop: samples out.
    virtual void Synthesize(ZBuffer* frame, ZBuffer* hop);
    // What Analyze followed by Synthesize of the unchanged frame gives, to
    // within rounding, for the cost of a delay line: hop in, the input delayed
    // by the overlap length out (hop and out may be one buffer). The running
    // sum is rebuilt from the analysis line when synthesis resumes, exactly as
    // the frames passed by would have left it.
    virtual void Pass(ZBuffer* hop, ZBuffer* out);
    // Writes what is left of the running sum and resets; returns the overlap length.
    virtual int Flush(ZBuffer* out);
    virtual void Reset();

private:
    void Release();
    // The running sum after the synthesis of a frame whose window products are `frame`.
    void Carry(const float* frame);
    // The running sum as the overlap - 1 frames of the analysis line ending
    // `nearest` hops and more before its newest sample leave it.
    void RebuildSum(unsigned nearest);

    unsigned mFrameSize = 0;
    unsigned mOverlapCount = 0;
    int mOverlapLength = 0;
    ZGain* mGain = nullptr;
    ZSignalWindow* mAnalysisWindow = nullptr;
    ZSignalWindow* mSynthesisWindow = nullptr;
    ZDelayBuffer* mDelay = nullptr;
    ZBuffer* mOldWindowedSum = nullptr;
    ZBuffer* mMixBuffer = nullptr;
    ZBuffer* mCorrectionBuffer = nullptr;
    bool mSumStale = false;
};

// Throws ZException code 2 "Unable to allocate a ZFastWindowedOverlapAdd."
// when the object cannot be made.
ZFastWindowedOverlapAdd* CreateZFastWindowedOverlapAdd(unsigned frameSize, unsigned overlapCount, int windowType,
                                                       float windowParameter);

} // namespace osmy
