#pragma once

#include "ZSignalBay.h"

#include <boost/shared_ptr.hpp>

#include <memory>

namespace osmy {

class ZBuffer;
class ZBufferSizeConverter;
class ZDelayBuffer;
class ZElement;
class ZFourierTransform;
class ZGain;
class ZSignalWindow;

// Last stage of the chain: delays the untouched input ("input", imports 0..c-1)
// by the latency of the processing chain so it lines up with the processed
// signal ("processedinput", imports c..2c-1), and outputs either the processed
// signal or, with "NoiseOnlyMode" on, what the processing removed. Publishes
// the power spectra of both (1024-point Kaiser frames, 513 bins, a full-scale
// sine at about 1) unless the description sets "computeFFT" to 0, while a
// handler is attached to the spectrum element. Works on the host's block and
// adds no latency.
class ZDiffBay : public ZSignalBay
{
public:
    static constexpr unsigned kMaxChannels = 2;
    static constexpr unsigned kFrame = 1024;
    static constexpr unsigned kBins = kFrame / 2 + 1;
    // Reads "numchannels" (ports for at most 2) and "computeFFT".
    ZDiffBay(const boost::shared_ptr<ZXMLElement>& element, ZApp* app);
    ~ZDiffBay() override;

    bool IsKindOf(const char* className) const override;
    const char* GetClassName() const override;
    // Written as a plain signal bay ("ZSignalBayClass", no channel count), as
    // stored documents and presets have it.
    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    boost::shared_ptr<ZBay> Clone() override;
    void AllocateBuffers() override;
    // "Reset Settings" changes nothing here.
    void SetDefaults() override;
    bool Prepare() override;
    void Reset() override;
    void ProcessBlock(int64_t position, uint64_t count, int exportCount) override;

    // Sum of the latencies of the bays between "processedinput" and the
    // producer of "input", found by walking the routes upstream.
    int FindChainLatency();
    int GetChainLatency() const { return mChainLatency; }
    bool ComputesSpectra() const { return mComputeFFT; }
    unsigned GetChannelCount() const { return mChannelCount; }

protected:
    ZDiffBay(const ZDiffBay& other);

private:
    struct Channel
    {
        Channel();
        ~Channel();
        std::unique_ptr<ZDelayBuffer> delay;
        std::unique_ptr<ZBufferSizeConverter> inputFrames;
        std::unique_ptr<ZBufferSizeConverter> processedFrames;
    };

    void MakePorts();
    void MakeElements();
    void MakeChannelBuffers();
    // Empties the lines unless nothing was written to them since they last were.
    void EmptyLines();
    // Takes at most one frame from the converter into the power accumulator
    // (set for channel 0, added for later ones) when `read`; drops further full frames.
    bool AddFrame(ZBufferSizeConverter& frames, ZBuffer& power, unsigned channel, bool read);

    unsigned mChannelCount;
    bool mComputeFFT;
    int mChainLatency = 0;
    Channel mChannels[kMaxChannels];
    std::unique_ptr<ZGain> mGain;
    std::unique_ptr<ZBuffer> mAligned;
    // The sizes MakeChannelBuffers made its lines for.
    unsigned mMadeBlock = 0;
    unsigned mMadeDelay = 0;
    // The lines hold nothing: made or emptied, nothing processed since.
    bool mLinesEmpty = false;
    std::unique_ptr<ZFourierTransform> mTransform;
    std::unique_ptr<ZSignalWindow> mWindow;
    std::unique_ptr<ZBuffer> mFrame;
    std::unique_ptr<ZBuffer> mRe;
    std::unique_ptr<ZBuffer> mIm;
    std::unique_ptr<ZBuffer> mInputPower;
    std::unique_ptr<ZBuffer> mProcessedPower;
    float mWindowScale = 1.0f;
    boost::shared_ptr<ZElement> mMode;
    boost::shared_ptr<ZElement> mInputSpectrum;
    boost::shared_ptr<ZElement> mProcessedSpectrum;
};

} // namespace osmy
