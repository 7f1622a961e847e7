/*
 * Turns each 512-frame block per channel into 256-frame hops, runs them through windowed
 * overlap-add and a forward transform, and either passes them delayed, reduces noise with a
 * per-bin expander, or learns thresholds from their power. ProcessBlock fixes the order: take due
 * scheduled requests, map the request and controls to a mode, clamp thresholds and reductions,
 * then run each channel. StartRuns, run once per block from channel 0, closes learning runs that
 * ended and opens new ones. The hop, frame, spectrum and power buffers are scratch shared by all
 * channels in turn, and mSpectrumSum gathers every channel's power for publishing. Prepare must
 * have made the objects first.
 */
#include "ZBroadBandReducer.h"

#include "ZAdaptiveNoiseFloor.h"
#include "ZBufferSizeConverter.h"
#include "ZCpuFeatures.h"
#include "ZFastWindowedOverlapAdd.h"
#include "ZFourierTransform.h"
#include "ZGain.h"
#include "ZSpectralAverageNoiseFloor.h"
#include "ZSpectralExpander.h"
#include "ZSpectrumKernels.h"

#include <cmath>

#include <immintrin.h>

namespace osmy {

namespace {

// With the 1024-frame frame this gives hops of 256 frames, and an overlap latency of 1024 - 1024 /
// 4 = 768 frames.
constexpr unsigned kOverlapCount = 4;
constexpr int kKaiserWindow = 2;
constexpr float kKaiserAttenuation = 120.0f;
// MarkSilence treats a sample below this magnitude as digital silence; kEmptyPower tests channel
// 1's lowest power bins the same way.
constexpr float kSilence = 1e-16f;
constexpr float kEmptyPower = 1e-36f;

// The modes whose learning accumulates power into mAverageFloor, as opposed to the adaptive floor.
bool IsAveraging(int mode)
{
    return mode == ZBroadBandReducer::kOneShotAnalysis || mode == ZBroadBandReducer::kContinuousAnalysis;
}

bool IsAdaptiveLearning(int mode)
{
    return mode == ZBroadBandReducer::kContinuousAdaptiveAnalysis ||
           mode == ZBroadBandReducer::kOneShotAdaptiveAnalysis;
}

// NaN, infinite, zero and negative rates fall back to 44100, so the expanders and adaptive floor
// never see an unusable rate.
float SafeRate(float rate)
{
    return std::isfinite(rate) && rate > 0.0f ? rate : 44100.0f;
}

// The tilt divides the time, so it is held at 1 or more: 20 ms with tilt 4 gives a second time of
// 5 ms, while NaN or 0.5 gives tilt 1.
float SafeTilt(float tilt)
{
    return std::isfinite(tilt) && tilt >= 1.0f ? tilt : 1.0f;
}

} // namespace

ZBroadBandReducer::ZBroadBandReducer(ZBroadBandControls* controls) : mControls(controls) {}

ZBroadBandReducer::~ZBroadBandReducer() = default;

// Before Prepare there is no overlap-add to ask, so the constants give the same 768 frames.
int ZBroadBandReducer::GetAlgorithmLatency() const
{
    return mOverlapAdd[0] ? mOverlapAdd[0]->GetOverlapLength()
                          : static_cast<int>(kFrameSize - kFrameSize / kOverlapCount);
}

// Makes only what is missing, so a second call keeps the channel count and every object, and only
// refreshes the rate and parameters.
void ZBroadBandReducer::Prepare(unsigned channels, float sampleRate)
{
    // Fresh objects must be cleared by the Reset at the end, which returns at once while pristine.
    if (!IsPrepared()) {
        mPristine = false;
    }
    if (mChannels == 0) {
        // 0 channels becomes 1 and anything above kMaxChannels becomes 2.
        mChannels = channels < 1 ? 1 : (channels > kMaxChannels ? kMaxChannels : channels);
    }
    mSampleRate = SafeRate(sampleRate);

    if (!mGain) {
        mGain.reset(CreateZGain(false));
    }
    if (!mForward) {
        mForward.reset(CreateZFourierTransform(10, 0, 1));
    }
    if (!mInverse) {
        mInverse.reset(CreateZFourierTransform(10, 1, 1));
    }
    if (!mAverageFloor) {
        mAverageFloor.reset(CreateZSpectralAverageNoiseFloor(static_cast<int>(mChannels), kFrameSize));
    }
    if (!mAdaptiveFloor) {
        mAdaptiveFloor.reset(CreateZAdaptiveNoiseFloor(mSampleRate, mChannels));
    }
    for (unsigned ch = 0; ch < mChannels; ++ch) {
        if (!mOverlapAdd[ch]) {
            mOverlapAdd[ch].reset(CreateZFastWindowedOverlapAdd(kFrameSize, kOverlapCount, kKaiserWindow,
                                                                kKaiserAttenuation));
        }
        if (!mExpander[ch]) {
            mExpander[ch].reset(CreateZSpectralExpander(kBins, mSampleRate));
        }
        // The input converter cuts 512-frame blocks into hops; the output converter joins hops
        // back into 512-frame blocks.
        const unsigned hop = mOverlapAdd[ch]->GetHopSize();
        if (!mInputConverter[ch]) {
            mInputConverter[ch].reset(CreateZBufferSizeConverter(kBlockSize, hop));
        }
        if (!mOutputConverter[ch]) {
            mOutputConverter[ch].reset(CreateZBufferSizeConverter(hop, kBlockSize));
        }
    }
    // One set of scratch buffers serves every channel, since ProcessChannel handles the channels
    // one after another.
    if (!mHop) {
        mHop = std::make_unique<ZBuffer>(mOverlapAdd[0]->GetHopSize(), "ZBuffer");
        mFrame = std::make_unique<ZBuffer>(kFrameSize, "ZBuffer");
        mReal = std::make_unique<ZBuffer>(kBins, "ZBuffer");
        mImaginary = std::make_unique<ZBuffer>(kBins, "ZBuffer");
        mSpectrumSum = std::make_unique<ZBuffer>(kBins, "ZBuffer");
        mPower = std::make_unique<ZBuffer>(kBins, "ZBuffer");
    }
    // The working copies, not constants: the elements may hold the user's values.
    SetSampleRate(mSampleRate);
    ApplyParameters();
    Reset();
}

// Pushes the stored working values into the objects; unprepared, the values wait for Prepare.
void ZBroadBandReducer::ApplyParameters()
{
    if (!IsPrepared()) {
        return;
    }
    mAdaptiveFloor->SetAdaptTime(mAdaptTime);
    mAdaptiveFloor->SetFloorOffset(mFloorOffset);
    for (unsigned ch = 0; ch < mChannels; ++ch) {
        mExpander[ch]->SetAttack(mAttackMs, mAttackMs / mAttackTilt);
        mExpander[ch]->SetRelease(mReleaseMs, mReleaseMs / mReleaseTilt);
        mExpander[ch]->SetPreserveAttacks(mPreserveAttacks);
    }
    ReductionsChanged();
}

// Thresholds and scheduled requests are kept; mFramesTaken returns to 0, so later scheduled frames
// count from this Reset.
void ZBroadBandReducer::Reset()
{
    if (!IsPrepared() || mPristine) {
        return;
    }
    mHop->Clear();
    mFrame->Clear();
    mReal->Clear();
    mImaginary->Clear();
    mSpectrumSum->Clear();
    for (unsigned ch = 0; ch < mChannels; ++ch) {
        mSilent[ch] = true;
        mLearningHops[ch] = 0;
        mHeard[ch] = mFinished[ch] = false;
        mOverlapAdd[ch]->Reset();
        mExpander[ch]->Reset();
        mInputConverter[ch]->Reset();
        mOutputConverter[ch]->Reset();
    }
    mAdaptiveFloor->Reset();
    mFramesTaken = 0;
    mPristine = true;
}

void ZBroadBandReducer::SetSampleRate(float sampleRate)
{
    mSampleRate = SafeRate(sampleRate);
    if (!IsPrepared()) {
        return;
    }
    for (unsigned ch = 0; ch < mChannels; ++ch) {
        mExpander[ch]->SetSampleRate(mSampleRate);
    }
    mAdaptiveFloor->SetSampleRate(mSampleRate);
}

// The expander gets the time and the time divided by the tilt.
void ZBroadBandReducer::SetAttack(float ms, float tilt)
{
    mAttackMs = ms;
    mAttackTilt = SafeTilt(tilt);
    if (IsPrepared()) {
        for (unsigned ch = 0; ch < mChannels; ++ch) {
            mExpander[ch]->SetAttack(mAttackMs, mAttackMs / mAttackTilt);
        }
    }
}

void ZBroadBandReducer::SetRelease(float ms, float tilt)
{
    mReleaseMs = ms;
    mReleaseTilt = SafeTilt(tilt);
    if (IsPrepared()) {
        for (unsigned ch = 0; ch < mChannels; ++ch) {
            mExpander[ch]->SetRelease(mReleaseMs, mReleaseMs / mReleaseTilt);
        }
    }
}

void ZBroadBandReducer::SetPreserveAttacks(bool preserve)
{
    mPreserveAttacks = preserve;
    if (IsPrepared()) {
        for (unsigned ch = 0; ch < mChannels; ++ch) {
            mExpander[ch]->SetPreserveAttacks(preserve);
        }
    }
}

// Only the adaptive floor uses this, so it applies as soon as that object exists.
void ZBroadBandReducer::SetAdaptTime(float seconds)
{
    mAdaptTime = seconds;
    if (mAdaptiveFloor) {
        mAdaptiveFloor->SetAdaptTime(seconds);
    }
}

void ZBroadBandReducer::SetFloorOffset(float dB)
{
    mFloorOffset = dB;
    if (mAdaptiveFloor) {
        mAdaptiveFloor->SetFloorOffset(dB);
    }
}

// The controls' buffer is clamped in place, then every channel's expander takes the same buffer.
void ZBroadBandReducer::ReductionsChanged()
{
    ZBuffer* reductions = mControls->GetReductions();
    if (!IsPrepared() || !reductions) {
        return;
    }
    MakeReductionsSafe(reductions);
    for (unsigned ch = 0; ch < mChannels; ++ch) {
        mExpander[ch]->SetReductions(reductions);
    }
}

// A new learning request opens its stretch at the earliest frame, so it learns every hop until a
// pending change ends it.
void ZBroadBandReducer::SetRequest(int request)
{
    if (request != kNoRequest && request != mRequest) {
        mLearnFrom = INT64_MIN;
    }
    mRequest = request;
    FindLearnEnd();
}

void ZBroadBandReducer::ScheduleRequest(int request, int64_t at)
{
    // A full queue keeps the last entry's time and only swaps its request.
    if (mPendingCount == kMaxPendingRequests) {
        mPending[mPendingCount - 1].request = request;
        FindLearnEnd();
        return;
    }
    // In order: a change is never due before the one set ahead of it.
    if (mPendingCount > 0 && at < mPending[mPendingCount - 1].at) {
        // Example: with a change queued at 4096, one asked for 2048 is stored at 4096.
        at = mPending[mPendingCount - 1].at;
    }
    mPending[mPendingCount++] = {request, at};
    FindLearnEnd();
}

// Only the newest pending change survives, moved to `at`; the older ones are dropped.
void ZBroadBandReducer::RestartAt(int64_t at)
{
    if (mRequest != kNoRequest) {
        mLearnFrom = at;
    }
    if (mPendingCount > 0) {
        mPending[0] = {mPending[mPendingCount - 1].request, at};
        mPendingCount = 1;
    }
    FindLearnEnd();
}

int ZBroadBandReducer::GetRequest() const
{
    return mPendingCount > 0 ? mPending[mPendingCount - 1].request : mRequest;
}

// Runs at the start of each block, before UpdateMode, with mFramesTaken as the block's first
// stream frame.
void ZBroadBandReducer::TakeDueRequests()
{
    const int64_t block = mFramesTaken;
    int taken = 0;
    for (; taken < mPendingCount; ++taken) {
        const ScheduledRequest& next = mPending[taken];
        // A run ends with the first block none of whose hops can end by the change; one
        // starts with the block the change falls in, whose later hops may lie after it.
        const int64_t reach = block + (mRequest != kNoRequest ? kHopSize : kBlockSize);
        if (reach <= next.at) {
            break;
        }
        // The run starts where its change lies, so IsLearnt skips hops whose frame began before
        // it.
        if (next.request != kNoRequest && next.request != mRequest) {
            mLearnFrom = next.at;
        }
        mRequest = next.request;
    }
    // Shifts the untaken changes to the front, keeping their order.
    if (taken > 0) {
        for (int k = taken; k < mPendingCount; ++k) {
            mPending[k - taken] = mPending[k];
        }
        mPendingCount -= taken;
    }
    FindLearnEnd();
}

// The first pending change to a different request ends the stretch; repeats of the request in
// force do not.
void ZBroadBandReducer::FindLearnEnd()
{
    mLearnTo = INT64_MAX;
    for (int k = 0; k < mPendingCount; ++k) {
        if (mPending[k].request != mRequest) {
            mLearnTo = mPending[k].at;
            break;
        }
    }
}

namespace {

// True when a value is NaN or outside lo..hi: a read-only pass the compiler
// vectorises, so the common in-range case costs little every block.
__attribute__((target("avx2"))) bool AnyOutsideAvx2(const float* v, uint32_t n, float lo, float hi)
{
    // Sixteen at a time; "not >= lo" (unordered) also catches NaN.
    const __m256 low = _mm256_set1_ps(lo);
    const __m256 high = _mm256_set1_ps(hi);
    __m256 bad = _mm256_setzero_ps();
    uint32_t k = 0;
    // Lanes flagged by either comparison stay set in `bad`, and movemask turns any flagged lane
    // into a nonzero bit; the scalar loop covers the tail.
    for (; k + 16 <= n; k += 16) {
        const __m256 a = _mm256_loadu_ps(v + k);
        const __m256 b = _mm256_loadu_ps(v + k + 8);
        bad = _mm256_or_ps(bad, _mm256_or_ps(_mm256_cmp_ps(a, low, _CMP_NGE_UQ), _mm256_cmp_ps(a, high, _CMP_GT_OQ)));
        bad = _mm256_or_ps(bad, _mm256_or_ps(_mm256_cmp_ps(b, low, _CMP_NGE_UQ), _mm256_cmp_ps(b, high, _CMP_GT_OQ)));
    }
    int outside = _mm256_movemask_ps(bad);
    for (; k < n; ++k)
        outside |= !(v[k] >= lo) | (v[k] > hi);
    return outside != 0;
}

bool AnyOutside(const float* v, uint32_t n, float lo, float hi)
{
    // The AVX2 path is chosen at run time; otherwise SSE2 when compiled in, then the scalar loop.
    if (UseAvx2())
        return AnyOutsideAvx2(v, n, lo, hi);
    uint32_t k = 0;
    int outside = 0;
#ifdef __SSE2__
    // Eight at a time: "not >= lo" also catches NaN, as in the loop below.
    const __m128 low = _mm_set1_ps(lo);
    const __m128 high = _mm_set1_ps(hi);
    __m128 bad = _mm_setzero_ps();
    for (; k + 8 <= n; k += 8) {
        const __m128 a = _mm_loadu_ps(v + k);
        const __m128 b = _mm_loadu_ps(v + k + 4);
        bad = _mm_or_ps(bad, _mm_or_ps(_mm_cmpnge_ps(a, low), _mm_cmpgt_ps(a, high)));
        bad = _mm_or_ps(bad, _mm_or_ps(_mm_cmpnge_ps(b, low), _mm_cmpgt_ps(b, high)));
    }
    outside = _mm_movemask_ps(bad);
#endif
    for (; k < n; ++k)
        outside |= !(v[k] >= lo) | (v[k] > hi);
    return outside != 0;
}

} // namespace

// The scan alone runs while every value is in range; only otherwise is each value fixed: -200
// becomes -144, 3 becomes 0, NaN becomes -96.
void ZBroadBandReducer::MakeThresholdsSafe(ZBuffer* thresholds)
{
    float* t = thresholds->GetData();
    if (!AnyOutside(t, thresholds->GetLength(), kFloorDb, 0.0f))
        return;
    for (uint32_t k = 0, n = thresholds->GetLength(); k < n; ++k) {
        if (std::isnan(t[k])) {
            t[k] = kEmptyThreshold;
        } else if (t[k] < kFloorDb) {
            t[k] = kFloorDb;
        } else if (t[k] > 0.0f) {
            t[k] = 0.0f;
        }
    }
}

// Same pattern: -5 becomes 0, 55 becomes 40, NaN becomes 15.
void ZBroadBandReducer::MakeReductionsSafe(ZBuffer* reductions)
{
    float* r = reductions->GetData();
    if (!AnyOutside(r, reductions->GetLength(), 0.0f, kMaxReduction))
        return;
    for (uint32_t k = 0, n = reductions->GetLength(); k < n; ++k) {
        if (std::isnan(r[k])) {
            r[k] = kDefaultReduction;
        } else if (r[k] < 0.0f) {
            r[k] = 0.0f;
        } else if (r[k] > kMaxReduction) {
            r[k] = kMaxReduction;
        }
    }
}

// Maps the request and the On and Adaptive controls to a mode, then handles the mode being left.
void ZBroadBandReducer::UpdateMode()
{
    const int previous = mMode;
    mPreviousMode = previous;
    const bool on = mControls->IsOn();
    const bool adaptive = mControls->IsAdaptive();

    int mode;
    switch (mRequest) {
    case kOneShotRequest:
        mode = adaptive ? kOneShotAdaptiveAnalysis : kOneShotAnalysis;
        break;
    case kContinuousRequest:
        mode = adaptive ? kContinuousAdaptiveAnalysis : kContinuousAnalysis;
        break;
    default:
        mode = !on ? kBypass : (adaptive ? kReduceAdaptive : kReduce);
        break;
    }

    if (mode != previous) {
        // Switching straight between averaging and adaptive learning starts neither: both analyses
        // are cancelled and the bay reduces.
        if (IsAveraging(previous) && IsAdaptiveLearning(mode)) {
            mode = kReduceAdaptive;
            CancelAnalysis();
        } else if (IsAdaptiveLearning(previous) && IsAveraging(mode)) {
            mode = kReduce;
            CancelAnalysis();
        } else if (IsAdaptiveLearning(previous) && mode == kReduceAdaptive) {
            mode = kReduce;
        }
    }

    // An ended run is only flagged here; StartRuns copies its result into the thresholds.
    if (IsAdaptiveLearning(previous) && mode != previous) {
        mAdaptiveEnded = true;
        mControls->SetAdaptive(0, true);
        mControls->SetModeOn();
    } else if (previous == kContinuousAnalysis && mode != previous) {
        mAveragingEnded = true;
        mControls->SetModeOn();
    } else if (previous == kOneShotAnalysis && !IsAveraging(mode)) {
        // A one-shot run left before its end is cancelled: its sums are dropped
        // by the next run and the stored thresholds stay as they were.
        mArmed = true;
    }
    mMode = mode;
}

void ZBroadBandReducer::CancelAnalysis()
{
    mControls->SetAnalysis(0);
    mControls->SetContinuousAnalysis(0);
    // Switches already off (their change scheduled for later audio) write nothing back.
    SetRequest(kNoRequest);
}

// Finish with a count of 1 is used only for its clearing of the sums.
void ZBroadBandReducer::EmptyAverages()
{
    // Finish clears a channel's sum; the floor it makes is not used.
    for (unsigned ch = 0; ch < mChannels; ++ch) {
        mAverageFloor->Finish(static_cast<int>(ch), 1);
    }
}

// The order matters: an adaptive run starts by emptying the floor and filling the thresholds with
// -96 dB, ended runs then write their thresholds and re-arm, and only then can an averaging run
// start.
void ZBroadBandReducer::StartRuns()
{
    if (IsAdaptiveLearning(mMode) && mArmed) {
        mAdaptiveFloor->Reset();
        for (unsigned j = 0; j < mChannels; ++j) {
            mLearningHops[j] = 0;
            mHeard[j] = mFinished[j] = false;
            mControls->GetThresholds(static_cast<int>(j))->Fill(kEmptyThreshold);
            mControls->ThresholdsChanged(static_cast<int>(j));
        }
        mArmed = false;
    }
    if (mAdaptiveEnded || mAveragingEnded) {
        for (unsigned j = 0; j < mChannels; ++j) {
            const int ch = static_cast<int>(j);
            if (mAdaptiveEnded) {
                // The adaptive floor writes straight into the channel's thresholds, while
                // averaging copies its finished floor through SetThresholds.
                mAdaptiveFloor->GetFloor(mControls->GetThresholds(ch), ch);
                mControls->ThresholdsChanged(ch);
            }
            if (mAveragingEnded) {
                mAverageFloor->Finish(ch, mLearningHops[j]);
                mControls->SetThresholds(ch, *mAverageFloor->GetFloor(ch));
            }
            // The count belongs to the run that just ended.
            mLearningHops[j] = 0;
        }
        mAdaptiveEnded = false;
        mAveragingEnded = false;
        mArmed = true;
    }
    // After the end of a run, so that a run started in the same block (Learn
    // pressed during continuous learning) starts from empty sums and zero counts.
    // The thresholds change only when the run completes.
    if (IsAveraging(mMode) && mArmed) {
        for (unsigned j = 0; j < mChannels; ++j) {
            mLearningHops[j] = 0;
        }
        EmptyAverages();
        mArmed = false;
    }
}

// Power writes this frame's power into mPower and also feeds mSpectrumSum, which ProcessBlock
// scales once every channel has been added.
void ZBroadBandReducer::Spectrum()
{
    mForward->TransformReal(mFrame.get(), mReal.get(), mImaginary.get());
    spectrumkernels::Power(mReal->GetData(), mImaginary->GetData(), mPower->GetData(), mSpectrumSum->GetData(), kBins);
}

void ZBroadBandReducer::MarkSilence(int channel)
{
    const float* f = mFrame->GetData();
    if (mSilent[channel]) {
        // f[0..2] are the frame's oldest samples; f[509..511] lie at the middle of the 1024-frame
        // frame, so silence is marked as soon as it reaches the middle but cleared only once sound
        // fills the whole frame.
        if (std::fabs(f[0]) > kSilence && std::fabs(f[1]) > kSilence && std::fabs(f[2]) > kSilence) {
            mSilent[channel] = false;
        }
    } else if (std::fabs(f[kBlockSize - 1]) < kSilence && std::fabs(f[kBlockSize - 2]) < kSilence &&
               std::fabs(f[kBlockSize - 3]) < kSilence) {
        mSilent[channel] = true;
    }
}

// Adaptive learning runs the floor and may end the run; averaging only accumulates. Either way the
// channel's hop count rises.
void ZBroadBandReducer::LearnHop(int channel, ZBuffer* thresholds, bool* done)
{
    if (IsAdaptiveLearning(mMode)) {
        // Frames still filling from silence (a render's start, an edit's gap) are not the noise:
        // their low levels held the learnt median down for a number of hops fixed by the frame
        // size, so for most of a short learn at a low rate.
        MarkSilence(channel);
        bool finished = mAdaptiveFloor->Process(mPower.get(), thresholds, channel, true, mSilent[channel]);
        if (!mSilent[channel]) {
            mHeard[channel] = true;
            mFinished[channel] = finished;
        } else {
            // A channel silent all along (a dead side of a stereo track) ends as it
            // did when silence was learnt: once the adapt time has passed.
            finished = mFinished[channel] || (!mHeard[channel] && static_cast<int>(mLearningHops[channel]) >=
                                                                      mAdaptiveFloor->GetWarmUpHops());
        }
        done[channel] = finished;
        // Only the last channel checks, once every channel's done flag is set in this block;
        // Adaptive is set off without enabling, and the next UpdateMode sees the run left and
        // copies the floor.
        if (mMode == kOneShotAdaptiveAnalysis && channel == static_cast<int>(mChannels) - 1 && finished) {
            bool all = true;
            for (unsigned j = 0; j < mChannels; ++j) {
                all = all && done[j];
            }
            if (all) {
                mControls->SetAnalysis(0);
                mControls->SetAdaptive(0, false);
                SetRequest(kNoRequest);
            }
        }
        mControls->ThresholdsChanged(channel);
    } else {
        mAverageFloor->Accumulate(mPower.get(), channel);
    }
    ++mLearningHops[channel];
}

void ZBroadBandReducer::ProcessChannel(int channel, ZBuffer* in, ZBuffer* out, bool& channel1Empty, bool* done)
{
    ZBufferSizeConverter* input = mInputConverter[channel].get();
    ZBufferSizeConverter* output = mOutputConverter[channel].get();
    ZFastWindowedOverlapAdd* overlapAdd = mOverlapAdd[channel].get();
    ZBuffer* thresholds = mControls->GetThresholds(channel);

    // One 512-frame block yields as many hops as the converter has whole; StartRuns waits until
    // channel 0's input is written.
    input->WriteSamples(in, kBlockSize);
    if (channel == 0) {
        StartRuns();
    }

    // The hops of a block end kHopSize frames apart in the stream, the last at the block's end.
    int64_t hopEnd = mFramesTaken;
    while (input->Read(mHop.get())) {
        hopEnd += kHopSize;
        if (mMode == kBypass) {
            // The windows alone give the input back delayed: a delay line does
            // it for a fraction of the cost, and leaving bypass is seamless.
            overlapAdd->Pass(mHop.get(), mHop.get());
            output->Write(mHop.get());
            continue;
        }
        overlapAdd->Analyze(mHop.get(), mFrame.get());
        switch (mMode) {
        case kBypass:
            break;
        case kReduce:
        case kReduceAdaptive: {
            MarkSilence(channel);
            Spectrum();
            // Channel 1 counts as empty when its three lowest bins are below 1e-36, which changes
            // the spectrum scale in ProcessBlock.
            if (channel == 1) {
                const float* p = mPower->GetData();
                if (p[0] < kEmptyPower && p[1] < kEmptyPower && p[2] < kEmptyPower) {
                    channel1Empty = true;
                }
            }
            // Adaptive mode rewrites the thresholds from this power on every hop; the fixed path
            // turns power into dB floored at -144 for the expander.
            if (mControls->IsAdaptive()) {
                mAdaptiveFloor->Process(mPower.get(), thresholds, channel, false, mSilent[channel]);
                mControls->ThresholdsChanged(channel);
            } else {
                mGain->PowerToDb(mPower.get(), kFloorDb);
            }
            // The expander writes the changed spectrum over its input, and the inverse transform
            // rebuilds the frame for synthesis.
            mExpander[channel]->Process(mReal.get(), mImaginary.get(), mReal.get(), mImaginary.get(), mPower.get(),
                                        thresholds, mControls->GetReductions());
            mInverse->TransformReal(mFrame.get(), mReal.get(), mImaginary.get());
            break;
        }
        default: // the learning modes pass the windowed input
            Spectrum();
            // A one-shot run learns its hops and no more, though it ends only with its block.
            if (IsLearnt(hopEnd) && !(mMode == kOneShotAnalysis && mLearningHops[channel] >= kOneShotHops)) {
                LearnHop(channel, thresholds, done);
            } else if (IsAdaptiveLearning(mMode)) {
                MarkSilence(channel); // the mark follows every frame, learnt or not
            }
            break;
        }
        overlapAdd->Synthesize(mFrame.get(), mHop.get());
        output->Write(mHop.get());
    }
    // When the output converter cannot give a whole block yet, the output is silence instead.
    if (!output->ReadSamples(out, kBlockSize)) {
        out->Clear();
    }
}

void ZBroadBandReducer::ProcessBlock(ZBuffer* const* in, ZBuffer* const* out)
{
    mPristine = false;
    // Unprepared, outputs are cleared up to the first null pointer and nothing else runs.
    if (!IsPrepared()) {
        for (unsigned ch = 0; ch < kMaxChannels && out[ch]; ++ch) {
            out[ch]->Clear();
        }
        return;
    }
    TakeDueRequests();
    UpdateMode();

    // Values that came from presets or host state may be out of range.
    for (unsigned ch = 0; ch < mChannels; ++ch) {
        MakeThresholdsSafe(mControls->GetThresholds(static_cast<int>(ch)));
    }
    MakeReductionsSafe(mControls->GetReductions());

    mSpectrumSum->Clear();
    bool channel1Empty = false;
    bool done[kMaxChannels] = {false, false};
    for (unsigned ch = 0; ch < mChannels; ++ch) {
        ProcessChannel(static_cast<int>(ch), in[ch], out[ch], channel1Empty, done);
    }

    // Channel 0's count decides: 64 hops of 256 frames are 16384 frames, after which every
    // channel's average becomes its thresholds and the mode becomes kReduce at once.
    if (mMode == kOneShotAnalysis && mLearningHops[0] >= kOneShotHops) {
        mControls->SetAnalysis(0);
        SetRequest(kNoRequest);
        for (unsigned j = 0; j < mChannels; ++j) {
            const int ch = static_cast<int>(j);
            mAverageFloor->Finish(ch, mLearningHops[j]);
            mControls->SetThresholds(ch, *mAverageFloor->GetFloor(ch));
            mLearningHops[j] = 0;
        }
        mControls->SetModeOn();
        mArmed = true;
        mMode = kReduce;
    }

    // In bypass nothing was added: the zero spectrum needs no scaling.
    if (mMode != kBypass) {
        // Example: stereo with sound gives 0.5 / 2 = 0.25; channel 1 empty gives 1 / 2 = 0.5; mono
        // gives 0.5.
        const float scale = (channel1Empty ? 1.0f : 0.5f) / static_cast<float>(mChannels);
        float* sum = mSpectrumSum->GetData();
        for (unsigned k = 0; k < kBins; ++k) {
            sum[k] *= scale;
        }
    }
    mControls->PublishSpectrum(*mSpectrumSum);

    // The heartbeat is 16 bits, so it wraps to 0 after 65535.
    ++mHeartbeat;
    mControls->PublishHeartbeat(mHeartbeat);
    // Advanced last, so the next TakeDueRequests sees the next block's first frame.
    mFramesTaken += kBlockSize;
}

} // namespace osmy
