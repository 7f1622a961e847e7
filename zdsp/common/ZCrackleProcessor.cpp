/*
 * Runs one channel's crackle repair block by block: each block is copied into the history kDelay
 * frames in, one of three detection paths (plain, SSE2 or AVX2, all giving the same results) turns
 * the prediction errors into scores from 0 to 1, and Repair then replaces each run of positive
 * scores with the smoother's curve. Finish outputs the oldest block of the history and Shift moves
 * the history and the scores down by one block. The coefficients and the error average carry over
 * from block to block. Each block must pass Accepts before its copy, Detect, Repair, output and
 * Shift, in that order.
 */
#include "ZCrackleProcessor.h"

#include "ZBuffer.h"
#include "ZCpuFeatures.h"
#include "ZCrackleGuards.h"
#include "ZCrackleSmoother.h"
#include "ZException.h"
#include "ZGain.h"

#include <emmintrin.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <new>

namespace osmy {

using namespace crackle;

ZCrackleProcessor::ZCrackleProcessor(unsigned blockLength, float sampleRate)
    : mBlockLength(blockLength)
    , mLength(kDelay + blockLength + kBlend)
{
    SetName("ZCrackleProcessor");
    if (blockLength == 0 || blockLength > kMaxBlockLength)
        ZTHROW(-1, "Invalid block length for a ZCrackleProcessor.");
    mHistory.reset(new ZBuffer(mLength, "crackle history"));
    mScore.reset(new ZBuffer(mLength, "crackle score"));
    mStep.reset(new ZBuffer(blockLength, "crackle step"));
    mCoefficients.reset(new ZBuffer(kOrder, "crackle coefficients"));
    mSmoother.reset(new crackle::ZCrackleSmoother());
    mStepLimit.resize(blockLength);
    // PrepareAvx2 writes in groups of eight while j < n + 8, and RunRecursions reads eight entries
    // from index i. For n = 10 that is 24 entries, and (10 + 15) & ~7 = 24.
    mPastLimit.resize((blockLength + 15) & ~7u);
    mSquare.resize((blockLength + 15) & ~7u);
    mAverage.resize(blockLength);
    SetSampleRate(sampleRate);
    Reset();
}

ZCrackleProcessor::~ZCrackleProcessor() = default;

void ZCrackleProcessor::SetThreshold(float decibels)
{
    // The comparison is negated so that a NaN, which fails both tests, also gets the default.
    if (!(decibels >= kMinThresholdDB && decibels <= kMaxThresholdDB))
        decibels = kDefaultThresholdDB;
    // For example, 20 dB gives a factor of 10.
    mThreshold = std::pow(10.0f, decibels / 20.0f);
}

void ZCrackleProcessor::SetSampleRate(float rate)
{
    if (!std::isfinite(rate))
        rate = 44100.0f;
    rate = std::fmin(std::fmax(rate, 8000.0f), 192000.0f);
    mSampleRate = rate;
    // Higher rates predict each sample from a shorter stretch of time, so the
    // predictor adapts more slowly there.
    mStepSize = rate <= 44100.0f ? 0.005f : 0.005f * std::pow(100.0f, -(rate / 44100.0f - 1.0f));
}

const float* ZCrackleProcessor::GetCoefficients() const
{
    return mCoefficients->GetData();
}

void ZCrackleProcessor::Reset()
{
    // Set-up resets many times over; the buffers are cleared only when a
    // block was processed since they last were.
    if (mWritten) {
        mHistory->Clear();
        mScore->Clear();
        mCoefficients->Clear();
        mWritten = false;
    }
    // The error level is history too: a reset processor starts as a new one.
    mErrorAverage = 0.0f;
}

bool ZCrackleProcessor::Accepts(ZBuffer* in, ZBuffer* out, unsigned n)
{
    if (!in || !out)
        return false;
    if (n != mBlockLength || in->GetLength() < n || out->GetLength() < n) {
        // Only min(n, out length) floats are silenced. The history and the scores are left
        // untouched.
        const unsigned room = n < out->GetLength() ? n : out->GetLength();
        std::memset(out->GetData(), 0, room * sizeof(float));
        return false;
    }
    return true;
}

void ZCrackleProcessor::Detect()
{
    // Processor class 1 selects the scalar Detect. Otherwise AVX2 is used when UseAvx2 reports it,
    // with SSE2 as the fallback.
    if (GetProcessorClass() == 1)
        Detect(mStepSize);
    else if (UseAvx2())
        DetectAvx2(mStepSize);
    else
        DetectPacked(mStepSize);
}

bool ZCrackleProcessor::Finish(ZBuffer* out)
{
    // Repair runs before the copy so that a run found near the output end of the history goes out
    // already repaired. Shift must come last.
    const bool repaired = Repair();
    std::memcpy(out->GetData(), mHistory->GetData(), mBlockLength * sizeof(float));
    Shift();
    return repaired;
}

bool ZCrackleProcessor::Process(ZBuffer* in, ZBuffer* out, unsigned n)
{
    if (!Accepts(in, out, n))
        return false;
    mWritten = true;
    std::memcpy(mHistory->GetData() + kDelay, in->GetData(), n * sizeof(float));
    Detect();
    return Finish(out);
}

std::pair<bool, bool> ZCrackleProcessor::ProcessPair(ZCrackleProcessor& a, ZBuffer* inA, ZBuffer* outA,
                                                     ZCrackleProcessor& b, ZBuffer* inB, ZBuffer* outB, unsigned n)
{
    // Interleaving needs two distinct processors with equal block lengths on the AVX2 path.
    // Otherwise each channel runs Process on its own.
    const bool together = &a != &b && a.mBlockLength == b.mBlockLength && GetProcessorClass() != 1 && UseAvx2();
    if (!together)
        return {a.Process(inA, outA, n), b.Process(inB, outB, n)};
    const bool acceptsA = a.Accepts(inA, outA, n);
    const bool acceptsB = b.Accepts(inB, outB, n);
    if (!acceptsA || !acceptsB)
        return {acceptsA && a.Process(inA, outA, n), acceptsB && b.Process(inB, outB, n)};
    a.mWritten = b.mWritten = true;
    std::memcpy(a.mHistory->GetData() + kDelay, inA->GetData(), n * sizeof(float));
    std::memcpy(b.mHistory->GetData() + kDelay, inB->GetData(), n * sizeof(float));
    DetectAvx2Pair(a, b);
    // repairedA is taken first so that a's repair and output always come before b's.
    const bool repairedA = a.Finish(outA);
    return {repairedA, b.Finish(outB)};
}

// This is NLMS: the prediction is the sum of w[k]·x[p−1−k], and each tap moves by
// mu·x·error/(energy + floor). The error average takes in the current magnitude before the score
// uses it. For example, with an average of 0.01 and a threshold factor of 10, the level is 0.1, so
// |error| = 0.15 scores 0.05/0.101 ≈ 0.495.
void ZCrackleProcessor::Detect(float mu)
{
    const float* x = mHistory->GetData();
    float* s = mScore->GetData();
    float* w = mCoefficients->GetData();
    const unsigned end = kDelay + mBlockLength;
    for (unsigned p = kDelay; p < end; ++p) {
        float prediction = 0.0f;
        float energy = 0.0f;
        for (unsigned k = 0; k < kOrder; ++k) {
            const float past = x[p - 1 - k];
            prediction += Product(w[k], past);
            energy += Product(past, past);
        }
        const float error = x[p] - prediction;
        const float magnitude = std::fabs(error);
        // A sample that is not finite (or whose prediction overflowed) teaches
        // nothing; coefficients that overflow start afresh, so one bad block
        // never leaves the predictor or the average stuck.
        if (std::isfinite(error)) {
            const float step = mu / (energy + kEnergyFloor);
            bool finite = true;
            for (unsigned k = 0; k < kOrder; ++k) {
                w[k] += Product(Product(x[p - 1 - k], error), step);
                finite = finite && std::isfinite(w[k]);
            }
            if (!finite)
                std::memset(w, 0, kOrder * sizeof(float));
            const float average = Product(kErrorKeep, mErrorAverage) + Product(kErrorTake, magnitude);
            if (std::isfinite(average))
                mErrorAverage = average;
        }
        const float level = mThreshold * mErrorAverage;
        const float score = (magnitude - level) / (level + kScoreFloor);
        // Every comparison with NaN is false, so a NaN score falls to 0.
        s[p] = score > 0.0f ? (score < 1.0f ? score : 1.0f) : 0.0f; // NaN scores 0
    }
}

void ZCrackleProcessor::DetectPacked(float mu)
{
    static_assert(kOrder == 5 && kDelay >= 5, "four packed taps and one more");
    const float* x = mHistory->GetData();
    float* s = mScore->GetData();
    float* w = mCoefficients->GetData();
    const unsigned end = kDelay + mBlockLength;
    // The step sizes depend only on the samples and not on the coefficients, so they are computed
    // for the whole block before the sample-by-sample loop.
    ComputeSteps(mu);
    const float* steps = mStep->GetData();

    // Lane i holds tap 3 - i, beside x[p - 4 + i]; tap 4 (x[p - 5]) stays scalar.
    __m128 taps = _mm_setr_ps(w[3], w[2], w[1], w[0]);
    float tap4 = w[4];
    alignas(16) float products[4];
    for (unsigned p = kDelay; p < end; ++p) {
        const __m128 past = _mm_loadu_ps(x + p - 4);
        const float past4 = x[p - 5];
        _mm_store_ps(products, Product4(taps, past));
        float prediction = 0.0f;
        // Summing from lane 3 down to lane 0 adds tap 0 first, in Detect's order. Tap 4 is added
        // last, as in Detect.
        for (int lane = 3; lane >= 0; --lane)
            prediction += products[lane];
        prediction += Product(tap4, past4);
        const float error = x[p] - prediction;
        const float magnitude = std::fabs(error);
        if (std::isfinite(error)) {
            const float step = steps[p - kDelay];
            taps = _mm_add_ps(taps, Product4(Product4(past, _mm_set1_ps(error)), _mm_set1_ps(step)));
            tap4 += Product(Product(past4, error), step);
            // taps − taps is 0 only for finite lanes, so any infinity or NaN fails the equality
            // and all five taps restart from zero.
            const __m128 same = _mm_cmpeq_ps(_mm_sub_ps(taps, taps), _mm_setzero_ps());
            if (_mm_movemask_ps(same) != 0xf || !std::isfinite(tap4)) {
                taps = _mm_setzero_ps();
                tap4 = 0.0f;
            }
            const float average = Product(kErrorKeep, mErrorAverage) + Product(kErrorTake, magnitude);
            if (std::isfinite(average))
                mErrorAverage = average;
        }
        const float level = mThreshold * mErrorAverage;
        const float score = (magnitude - level) / (level + kScoreFloor);
        s[p] = score > 0.0f ? (score < 1.0f ? score : 1.0f) : 0.0f;
    }
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, taps);
    // The lanes are stored in reverse order, so they are written back reversed into w[0..3].
    for (unsigned k = 0; k < 4; ++k)
        w[k] = lanes[3 - k];
    w[4] = tap4;
}

void ZCrackleProcessor::ComputeSteps(float mu)
{
    const float* x = mHistory->GetData();
    float* steps = mStep->GetData();
    // Step sizes: lane i of a group is sample p + i, its energy summed from
    // x[p + i - 1] back to x[p + i - 5] as Detect sums it.
    const unsigned groups = mBlockLength & ~3u;
    const __m128 energyFloor = _mm_set1_ps(kEnergyFloor);
    const __m128 muV = _mm_set1_ps(mu);
    for (unsigned i = 0; i < groups; i += 4) {
        const unsigned p = kDelay + i;
        __m128 energy = _mm_setzero_ps();
        for (unsigned k = 0; k < kOrder; ++k) {
            const __m128 past = _mm_loadu_ps(x + p - 1 - k);
            energy = _mm_add_ps(energy, Product4(past, past));
        }
        _mm_storeu_ps(steps + i, _mm_div_ps(muV, _mm_add_ps(energy, energyFloor)));
    }
    for (unsigned i = groups; i < mBlockLength; ++i) {
        const unsigned p = kDelay + i;
        float energy = 0.0f;
        for (unsigned k = 0; k < kOrder; ++k)
            energy += Product(x[p - 1 - k], x[p - 1 - k]);
        steps[i] = mu / (energy + kEnergyFloor);
    }
}

bool ZCrackleProcessor::Repair()
{
    float* s = mScore->GetData();
    bool repaired = false;
    // Starting at kBlend guarantees that kBlend weighted samples stand before any run, because the
    // segment begins at first − kBlend.
    unsigned i = kBlend;
    const unsigned end = kBlend + mBlockLength;
    const __m128 zero = _mm_setzero_ps();
    while (i < end) {
        // Runs are rare: look for a start (a 0 score before a positive one) four samples at a time.
        if (i + 4 <= end) {
            const __m128 starts = _mm_and_ps(_mm_cmpeq_ps(_mm_loadu_ps(s + i), zero),
                                             _mm_cmpgt_ps(_mm_loadu_ps(s + i + 1), zero));
            const int lanes = _mm_movemask_ps(starts);
            if (lanes == 0) {
                i += 4;
                continue;
            }
            // The lowest set lane is the first start in this group of four.
            i += static_cast<unsigned>(__builtin_ctz(static_cast<unsigned>(lanes)));
        } else if (!(s[i] == 0.0f && s[i + 1] > 0.0f)) {
            ++i;
            continue;
        }
        const unsigned first = i + 1;
        const unsigned limit = i + kMaxRun;
        unsigned last = limit;
        bool found = false;
        for (unsigned q = first; q <= limit; ++q) {
            if (s[q] > 0.0f && s[q + 1] == 0.0f) {
                last = q;
                found = true;
                break;
            }
        }
        // When a run finds no end within kMaxRun, it is cut at limit. Zeroing s[limit] makes that
        // sample the start marker of the next piece, because the scan resumes there.
        if (!found)
            s[limit] = 0.0f;
        // For a run that ends, gap is the run's length. For example, starts at i = 20 and ends at
        // last = 23 give a gap of 3.
        const unsigned gap = last - i;
        float* segment = mHistory->GetData() + first - kBlend;
        if (GetProcessorClass() == 1)
            mSmoother->SolvePlain(segment, gap);
        else
            mSmoother->Solve(segment, gap);
        repaired = true;
        // s[last] is positive when the run ended, so it cannot be taken as a new start.
        i = last;
    }
    return repaired;
}

void ZCrackleProcessor::Shift()
{
    const unsigned n = mBlockLength;
    const unsigned keep = mLength - n;
    // Only the history and the scores move. The coefficients and the error average are not
    // shifted. The freed tail is zeroed, ready for the next block.
    for (ZBuffer* b : {mHistory.get(), mScore.get()}) {
        float* d = b->GetData();
        std::memmove(d, d + n, keep * sizeof(float));
        std::memset(d + keep, 0, n * sizeof(float));
    }
}

ZCrackleProcessor* CreateZCrackleProcessor(unsigned blockLength, float sampleRate)
{
    try {
        // std::nothrow covers only the object itself. The member buffers and vectors can still
        // throw bad_alloc, which the catch below turns into code 2. The -1 error from the
        // constructor passes through unchanged.
        ZCrackleProcessor* p = new (std::nothrow) ZCrackleProcessor(blockLength, sampleRate);
        if (!p)
            ZTHROW(2, "Unable to allocate a ZCrackleProcessor.");
        return p;
    } catch (const std::bad_alloc&) {
        ZTHROW(2, "Unable to allocate a ZCrackleProcessor.");
    }
}

} // namespace osmy
