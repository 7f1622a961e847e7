#include "ZClickProcessor.h"

#include "ZBuffer.h"
#include "ZClickKernels.h"
#include "ZCpuFeatures.h"
#include "ZGain.h"
#include "ZException.h"

#include <emmintrin.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

namespace osmy {

namespace {

constexpr unsigned kMaxRun = 512;
constexpr unsigned kHistoryLead = 644; // output position: the repairs' source reaches back this far
constexpr float kFlag = 1.0f;

} // namespace

ZClickProcessor::ZClickProcessor(unsigned blockLength, float sampleRate)
    : mBlockLength(blockLength)
{
    SetName("ZClickProcessor");
    if (blockLength == 0 || blockLength > kMaxBlockLength)
        ZTHROW(-1, "Invalid block length for a ZClickProcessor.");
    mRepairOffset = kHistoryLead;
    mDetectOffset = kHistoryLead + kMargin;                   // 1420
    mInputOffset = mDetectOffset + kCentrePeak * blockLength; // 6·n + 1420
    mLength = GetLatency() + blockLength + kMargin;           // 7·n + 1552
    // Room for the window to move on block by block: the kept part is moved
    // back only when the window reaches the end, not on every block.
    mCapacity = 2 * mLength;
    mHistory.reset(new ZBuffer(mCapacity, "click history"));
    mFlags.reset(new ZBuffer(mCapacity, "click flags"));
    SetSampleRate(sampleRate);
    Reset();
}

ZClickProcessor::~ZClickProcessor() = default;

void ZClickProcessor::SetThreshold(float decibels)
{
    if (!(decibels >= kMinThresholdDB && decibels <= kMaxThresholdDB))
        decibels = kDefaultThresholdDB;
    mThreshold = std::pow(10.0f, decibels / 20.0f);
}

void ZClickProcessor::SetSampleRate(float rate)
{
    if (!std::isfinite(rate))
        rate = 44100.0f;
    rate = std::fmin(std::fmax(rate, 8000.0f), 192000.0f);
    mSampleRate = rate;
    int m = static_cast<int>(rate * 6.0f / 96000.0f + 0.5f);
    m = m < 1 ? 1 : (m > static_cast<int>(kMaxMedianWidth) ? static_cast<int>(kMaxMedianWidth) : m);
    mMedianWidth = static_cast<unsigned>(m);
    mHoldFrames = static_cast<unsigned>(0.1f * rate);
}

void ZClickProcessor::Reset()
{
    // Set-up resets many times over; the buffers are cleared only when a
    // block was processed since they last were.
    if (mWritten) {
        mHistory->Clear();
        mFlags->Clear();
        mWritten = false;
    }
    mBase = 0;
    mNewestFlag = -1;
    mPeaks.fill(0.0f);
    mClickHeld = false;
    mHoldCounter = 0;
}

float ZClickProcessor::BlockPeak(const float* x) const
{
    if (GetProcessorClass() == 1)
        return clickkernels::BlockPeakPlain(x, mBlockLength);
    if (UseAvx2())
        return clickkernels::BlockPeakAvx2(x, mBlockLength);
    return clickkernels::BlockPeakPacked(x, mBlockLength);
}

float ZClickProcessor::MedianPeak()
{
    const unsigned m = mMedianWidth;
    const unsigned count = 2 * m + 1;
    for (unsigned k = 0; k < count; ++k)
        mSorted[k] = mPeaks[kCentrePeak - m + k];
    bool exchanged = true;
    while (exchanged) {
        exchanged = false;
        for (unsigned k = 0; k + 1 < count; ++k) {
            if (mSorted[k] > mSorted[k + 1]) {
                const float t = mSorted[k];
                mSorted[k] = mSorted[k + 1];
                mSorted[k + 1] = t;
                exchanged = true;
            }
        }
    }
    return mSorted[m];
}

bool ZClickProcessor::Process(ZBuffer* in, ZBuffer* out, unsigned n)
{
    if (!in || !out)
        return false;
    if (n != mBlockLength || in->GetLength() < n || out->GetLength() < n) {
        const unsigned room = n < out->GetLength() ? n : out->GetLength();
        std::memset(out->GetData(), 0, room * sizeof(float));
        return false;
    }
    mWritten = true;
    float* x = mHistory->GetData() + mBase;
    float* f = mFlags->GetData() + mBase;
    std::memcpy(x + mInputOffset, in->GetData(), n * sizeof(float));
    mPeaks[kPeakCount - 1] = BlockPeak(x + mInputOffset);

    const float level = mThreshold * MedianPeak();
    const bool plain = GetProcessorClass() == 1;
    bool flagged = true;
    if (plain) {
        for (unsigned p = mDetectOffset; p < mDetectOffset + n; ++p)
            f[p] = std::fabs(x[p]) > level ? kFlag : 0.0f;
    } else {
        flagged = clickkernels::FlagPacked(x + mDetectOffset, f + mDetectOffset, n, level, kFlag);
    }
    if (flagged)
        mNewestFlag = static_cast<int>(mDetectOffset + n - 1);

    // A run starts with a flag past the first sample Repair looks at: without
    // one there (flags only move down the window) the scan finds nothing.
    const bool repaired = (plain || mNewestFlag > static_cast<int>(mRepairOffset + kFade)) && Repair();
    std::memcpy(out->GetData(), x + mRepairOffset, n * sizeof(float));

    // Both windows move on by n. Only what a later block reads before it is
    // written again is kept: the history below the next input block, the
    // flags below the next detection. The frames that come into the windows
    // are written (input, detection) before anything reads them, so they are
    // not cleared; the plain form (processor class 1) clears them and moves
    // the whole windows, which gives the same output.
    mNewestFlag = mNewestFlag - static_cast<int>(n) < -1 ? -1 : mNewestFlag - static_cast<int>(n);
    const unsigned keep = mLength - n;
    if (mBase + n + mLength <= mCapacity) {
        mBase += n;
        if (plain) {
            std::memset(x + mLength, 0, n * sizeof(float));
            std::memset(f + mLength, 0, n * sizeof(float));
        }
    } else if (plain) {
        std::memmove(mHistory->GetData(), x + n, keep * sizeof(float));
        std::memset(mHistory->GetData() + keep, 0, n * sizeof(float));
        std::memmove(mFlags->GetData(), f + n, keep * sizeof(float));
        std::memset(mFlags->GetData() + keep, 0, n * sizeof(float));
        mBase = 0;
    } else {
        std::memmove(mHistory->GetData(), x + n, mInputOffset * sizeof(float));
        std::memmove(mFlags->GetData(), f + n, mDetectOffset * sizeof(float));
        mBase = 0;
    }
    for (unsigned k = 0; k + 1 < kPeakCount; ++k)
        mPeaks[k] = mPeaks[k + 1];
    mPeaks[kPeakCount - 1] = 0.0f;

    if (repaired) {
        mHoldCounter = 0;
        mClickHeld = true;
    } else if (mClickHeld) {
        mHoldCounter += n;
        if (mHoldCounter > mHoldFrames)
            mClickHeld = false;
    }
    return mClickHeld;
}

// Scans the block that is kFade samples past the output position; a run found
// there may reach up to kMaxRun + kFade samples further, which the detection
// of six blocks ago has already flagged.
bool ZClickProcessor::Repair()
{
    float* f = mFlags->GetData() + mBase;
    bool repaired = false;
    unsigned i = mRepairOffset + kFade;
    const unsigned end = i + mBlockLength;
    const __m128 zero = _mm_setzero_ps();
    const __m128 flag = _mm_set1_ps(kFlag);
    while (i < end) {
        // Runs are rare: look for a start (an unflagged sample before a flagged one) four samples at a time.
        if (i + 4 <= end) {
            const __m128 starts = _mm_and_ps(_mm_cmpeq_ps(_mm_loadu_ps(f + i), zero),
                                             _mm_cmpeq_ps(_mm_loadu_ps(f + i + 1), flag));
            const int lanes = _mm_movemask_ps(starts);
            if (lanes == 0) {
                i += 4;
                continue;
            }
            i += static_cast<unsigned>(__builtin_ctz(static_cast<unsigned>(lanes)));
        } else if (!(f[i] == 0.0f && f[i + 1] == kFlag)) {
            ++i;
            continue;
        }
        const unsigned limit = i + kMaxRun;
        unsigned last = limit;
        bool found = false;
        for (unsigned q = i + 1; q <= limit; ++q) {
            if (f[q] == kFlag && f[q + 1] == 0.0f) {
                last = q;
                found = true;
                break;
            }
        }
        if (!found)
            f[limit] = 0.0f;
        RepairRun(i, last);
        repaired = true;
        i = last;
    }
    return repaired;
}

// Fills x[i+1 .. last] with the signal read backwards from x[i], crossfading
// over the kFade samples on each side. Works in place: the source reads every
// position as it stands, including samples this crossfade already rewrote.
void ZClickProcessor::RepairRun(unsigned i, unsigned last)
{
    float* x = mHistory->GetData() + mBase;
    const float fade = static_cast<float>(kFade);
    unsigned source = i;
    for (unsigned j = 0; j < kFade; ++j) {
        const unsigned t = i - (kFade - 1) + j;
        const float g = static_cast<float>(j) / fade;
        x[t] = (1.0f - g) * x[t] + g * x[source--];
    }
    for (unsigned pos = i + 1; pos <= last; ++pos)
        x[pos] = x[source--];
    for (unsigned k = 1; k <= kFade; ++k) {
        const float g = static_cast<float>(kFade + 1 - k) / fade;
        x[last + k] = (1.0f - g) * x[last + k] + g * x[source--];
    }
}

ZClickProcessor* CreateZClickProcessor(unsigned blockLength, float sampleRate)
{
    try {
        ZClickProcessor* p = new (std::nothrow) ZClickProcessor(blockLength, sampleRate);
        if (!p)
            ZTHROW(2, "Unable to allocate a ZClickProcessor.");
        return p;
    } catch (const std::bad_alloc&) {
        ZTHROW(2, "Unable to allocate a ZClickProcessor.");
    }
}

} // namespace osmy
