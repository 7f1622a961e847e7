/*
 * Splits a stream into windowed frames and joins processed frames back into hops by overlap-add.
 * Analyze writes each hop into a two-frame delay and reads the newest frame through the analysis
 * window. Synthesize applies the synthesis window, adds the frame to a running sum of older
 * frames' tails, and scales each output position by a correction computed in Init, so a constant
 * input comes back as itself. Pass moves hops through the same delay without synthesis and marks
 * the sum stale; the next Synthesize or Flush then rebuilds it from the delay. Init must run
 * before any other call.
 */
#include "ZFastWindowedOverlapAdd.h"

#include "ZBuffer.h"
#include "ZException.h"
#include "ZDelayBuffer.h"
#include "ZGain.h"
#include "ZSignalWindow.h"
#include "ZSpectrumKernels.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace osmy {

ZFastWindowedOverlapAdd::ZFastWindowedOverlapAdd()
{
    SetName("ZFastWindowedOverlapAdd");
}

ZFastWindowedOverlapAdd::~ZFastWindowedOverlapAdd()
{
    Release();
}

// Frees every owned object and nulls the pointers, so it can run more than once: at the start of
// Init and from the destructor.
void ZFastWindowedOverlapAdd::Release()
{
    delete mCorrectionBuffer;
    mCorrectionBuffer = nullptr;
    delete mMixBuffer;
    mMixBuffer = nullptr;
    delete mOldWindowedSum;
    mOldWindowedSum = nullptr;
    delete mDelay;
    mDelay = nullptr;
    delete mSynthesisWindow;
    mSynthesisWindow = nullptr;
    delete mAnalysisWindow;
    mAnalysisWindow = nullptr;
    delete mGain;
    mGain = nullptr;
}

void ZFastWindowedOverlapAdd::Init(unsigned frameSize, unsigned overlapCount, int windowType,
                                   float windowParameter)
{
    // Both checks come before Release, so a rejected call leaves the object as it was.
    if (windowType != ZSignalWindow::kHamming && windowType != ZSignalWindow::kKaiser)
        ZTHROW(-1, "Unsupported overlap-add window type.");
    // The hop must be a whole, non-empty part of the frame, and the running
    // sum must be non-empty.
    if (overlapCount < 2 || frameSize < overlapCount || frameSize % overlapCount != 0 || frameSize > 0x1000000u)
        ZTHROW(-1, "Unsupported overlap-add frame size or overlap.");
    Release();

    mFrameSize = frameSize;
    mOverlapCount = overlapCount;
    // Computes the running sum length as frame size times (overlap - 1) / overlap. Frame 1024 and
    // overlap 4 give 768, with a hop of 256.
    mOverlapLength = static_cast<int>(static_cast<float>(frameSize) * static_cast<float>(overlapCount - 1) /
                                      static_cast<float>(overlapCount));

    mGain = CreateZGain(false);
    const float attenuation = windowType == ZSignalWindow::kKaiser ? windowParameter : 0.0f;
    mAnalysisWindow = CreateZSignalWindow(frameSize, windowType, attenuation);
    mSynthesisWindow = CreateZSignalWindow(frameSize, windowType, attenuation);
    mDelay = CreateZDelayBuffer(2 * frameSize);
    mDelay->Clear();

    const unsigned hopSize = GetHopSize();
    mOldWindowedSum = new (std::nothrow) ZBuffer(static_cast<unsigned>(mOverlapLength), "mOldWindowedSum");
    if (!mOldWindowedSum)
        ZTHROW(2, "Unable to allocate a ZBuffer");
    mOldWindowedSum->Clear();
    mMixBuffer = new (std::nothrow) ZBuffer(frameSize, "mMixBuffer");
    if (!mMixBuffer)
        ZTHROW(2, "Unable to allocate a ZBuffer");
    mCorrectionBuffer = new (std::nothrow) ZBuffer(hopSize, "mCorrectionBuffer");
    if (!mCorrectionBuffer)
        ZTHROW(2, "Unable to allocate a ZBuffer");
    // Filling with ones lets the calibration passes below run without any correction.
    mCorrectionBuffer->Fill(1.0f);

    // Run a constant 1.0 through analysis and synthesis until the running sum
    // is full; the next hop shows the summed window products per position.
    std::unique_ptr<ZBuffer> frame(new ZBuffer(frameSize, "ZBuffer"));
    std::unique_ptr<ZBuffer> hop(new ZBuffer(hopSize, "ZBuffer"));
    for (unsigned m = 0; m < overlapCount; ++m) {
        hop->Fill(1.0f);
        Analyze(hop.get(), frame.get());
        Synthesize(frame.get(), hop.get());
    }
    hop->Fill(1.0f);
    Analyze(hop.get(), frame.get());
    Synthesize(frame.get(), hop.get());
    mCorrectionBuffer->Copy(hop.get());
    // Storing reciprocals lets Synthesize multiply instead of divide, and makes the calibrated 1.0
    // input come out as 1.0.
    float* c = mCorrectionBuffer->GetData();
    for (unsigned j = 0; j < hopSize; ++j)
        c[j] = 1.0f / c[j];

    // The calibration left samples in the delay and the sum; clearing them makes real processing
    // start from silence.
    Reset();
}

unsigned ZFastWindowedOverlapAdd::GetOverlapCount()
{
    return mOverlapCount;
}

unsigned ZFastWindowedOverlapAdd::GetFrameSize()
{
    return mFrameSize;
}

unsigned ZFastWindowedOverlapAdd::GetHopSize()
{
    // Returns zero before Init, which avoids a division by zero.
    return mOverlapCount ? mFrameSize / mOverlapCount : 0;
}

int ZFastWindowedOverlapAdd::GetOverlapLength()
{
    return mOverlapLength;
}

namespace {

// The window's products, as the window's own ApplyInPlace makes them (no peak
// is tracked).
void MultiplyInPlace(float* x, const ZBuffer* window, unsigned length)
{
    spectrumkernels::Window(x, window->GetData(), std::min(length, window->GetLength()));
}

} // namespace

void ZFastWindowedOverlapAdd::Analyze(ZBuffer* hop, ZBuffer* frame)
{
    mDelay->Write(hop);
    const ZBuffer* window = mAnalysisWindow->GetWindow();
    // Offset 0 reads the frame that ends with the hop just written, applying the window as it
    // copies.
    mDelay->ReadWindowed(frame, 0, window->GetData(), std::min(frame->GetLength(), window->GetLength()));
}

void ZFastWindowedOverlapAdd::Synthesize(ZBuffer* frame, ZBuffer* hop)
{
    const unsigned n = mFrameSize;
    const unsigned h = GetHopSize();
    const unsigned l = static_cast<unsigned>(mOverlapLength);

    MultiplyInPlace(frame->GetData(), mSynthesisWindow->GetWindow(), frame->GetLength());
    // One pass instead of mix = old sum + frame, hop = mix * correction, old
    // sum = mix shifted by a hop; the sums and products are the same.
    const float* f = frame->GetData();
    const unsigned first = std::min({h, hop->GetLength(), mCorrectionBuffer->GetLength()});
    const unsigned summed = std::min(first, l);
    // After Pass, the sum no longer matches the delay. The rebuild uses nearest 1 because this
    // synthesis's own Analyze has already written the newest hop.
    if (mSumStale)
        RebuildSum(1);
    spectrumkernels::Synthesis(hop->GetData(), mOldWindowedSum->GetData(), f, mCorrectionBuffer->GetData(), summed,
                               first);
    (void)n;
    Carry(f);
}

void ZFastWindowedOverlapAdd::Carry(const float* frame)
{
    const unsigned n = mFrameSize;
    const unsigned h = GetHopSize();
    const unsigned l = static_cast<unsigned>(mOverlapLength);
    // With frame 1024, hop 256 and sum 768, keep is 768 and carried is 512. Under the scheme
    // described in Synthesize, the first 512 positions take the old sum shifted by a hop plus the
    // frame from sample 256 on, and the last 256 start from the frame alone.
    const unsigned keep = (n - h) < l ? (n - h) : l;
    const unsigned carried = l > h ? std::min(keep, l - h) : 0;
    spectrumkernels::Carry(mOldWindowedSum->GetData(), frame + h, h, carried, keep);
}

void ZFastWindowedOverlapAdd::Pass(ZBuffer* hop, ZBuffer* out)
{
    // Reads with the overlap length as delay, so output timing stays the same when calls switch
    // between Pass and Synthesize.
    mDelay->Write(hop);
    mDelay->Read(out, static_cast<unsigned>(mOverlapLength));
    mSumStale = true;
}

void ZFastWindowedOverlapAdd::RebuildSum(unsigned nearest)
{
    // The overlap - 1 frames that end `nearest`, nearest + 1, ... hops before
    // the newest sample (1 before a synthesis: its analysis wrote the newest
    // hop), oldest first, with the same products and sums as their own synthesis.
    const unsigned h = GetHopSize();
    mOldWindowedSum->Clear();
    // Visits k from nearest + overlap - 2 down to nearest, oldest first. Overlap 4 and nearest 1
    // read the frames 3, 2 and 1 hops back, and each is carried into the sum as its own synthesis
    // would have carried it.
    for (unsigned k = nearest + mOverlapCount - 1; k-- > nearest;) {
        mDelay->Read(mMixBuffer, k * h);
        float* x = mMixBuffer->GetData();
        MultiplyInPlace(x, mAnalysisWindow->GetWindow(), mMixBuffer->GetLength());
        MultiplyInPlace(x, mSynthesisWindow->GetWindow(), mMixBuffer->GetLength());
        Carry(x);
    }
    mSumStale = false;
}

int ZFastWindowedOverlapAdd::Flush(ZBuffer* out)
{
    // Uses nearest 0 because no analysis has written a new hop since the last output.
    if (mSumStale)
        RebuildSum(0);
    // The sum holds the tails of frames not yet output. Positions past the overlap length are
    // zeroed and the object is reset, so the next block starts from silence, and the returned
    // count says how many samples are valid.
    out->Copy(mOldWindowedSum);
    const unsigned len = out->GetLength();
    const unsigned l = static_cast<unsigned>(mOverlapLength);
    if (len > l)
        std::memset(out->GetData() + l, 0, (len - l) * sizeof(float));
    Reset();
    return mOverlapLength;
}

void ZFastWindowedOverlapAdd::Reset()
{
    mDelay->Clear();
    mOldWindowedSum->Clear();
    mSumStale = false;
}

ZFastWindowedOverlapAdd* CreateZFastWindowedOverlapAdd(unsigned frameSize, unsigned overlapCount, int windowType,
                                                       float windowParameter)
{
    ZFastWindowedOverlapAdd* ola = new (std::nothrow) ZFastWindowedOverlapAdd();
    if (!ola)
        ZTHROW(2, "Unable to allocate a ZFastWindowedOverlapAdd.");
    // If Init throws, the half-built object is deleted before the exception goes on, so the caller
    // gets either a ready object or the exception.
    try {
        ola->Init(frameSize, overlapCount, windowType, windowParameter);
    } catch (...) {
        delete ola;
        throw;
    }
    return ola;
}

} // namespace osmy
