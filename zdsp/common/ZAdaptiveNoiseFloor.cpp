/*
 * Estimates a per-bin noise floor for each channel from successive spectra. Each Process call
 * turns the bin powers into dB, blends them into a running level, and feeds decaying per-bin
 * histograms. A level histogram's 5 % quantile marks the quiet part of each bin. A noise
 * histogram, fed only by bins judged noise, has a 3 % quantile that sets that bin's threshold.
 * During a learning run a non-decaying histogram tracks the median noise class, which GetFloor
 * reports; Process returns true once it settles. Init must run before Process or Reset.
 */
#include "ZAdaptiveNoiseFloor.h"

#include "ZBuffer.h"
#include "ZCpuFeatures.h"
#include "ZDSPConstants.h"
#include "ZException.h"
#include "ZGain.h"
#include "ZNoiseFloorKernels.h"
#include "ZSpectralSmoother.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace osmy {

namespace {

// new(std::nothrow) yields null instead of throwing, and that failure is reported through ZTHROW
// with code 2.
ZBuffer* MakeBuffer(unsigned n)
{
    ZBuffer* buffer = new (std::nothrow) ZBuffer(n, "ZBuffer");
    if (!buffer)
        ZTHROW(2, "Unable to allocate a ZBuffer");
    return buffer;
}

// trunc(x) clamped to 0..top; also safe for NaN and infinities.
int ClassOf(float x, int top)
{
    // The negated test sends NaN, negatives and zero to class 0. x 37.6 with top 119 gives 37, and
    // 200 gives 119.
    if (!(x > 0.0f))
        return 0;
    if (x >= static_cast<float>(top))
        return top;
    return static_cast<int>(x);
}

} // namespace

// Per-hop values computed once in Process and handed to TrackBinsPacked, so the packed path uses
// the same weights, targets and threshold buffer.
struct ZAdaptiveNoiseFloor::Hop
{
    int ch;
    unsigned len;
    int levelClasses;
    float slow;
    float add;
    float levelAdd;
    float levelTarget;
    int kmax;
    bool warmingUp;
    float* thr;
    unsigned thrLen;
};

ZAdaptiveNoiseFloor::ZAdaptiveNoiseFloor()
{
    SetName("ZAdaptiveNoiseFloor");
}

ZAdaptiveNoiseFloor::~ZAdaptiveNoiseFloor()
{
    for (int ch = 0; ch < kMaxChannels; ++ch) {
        delete mMedianCount[ch];
        delete mLevelMass[ch];
        delete mNoiseMass[ch];
        delete mLevelHistogram[ch];
        delete mLearningHistogram[ch];
        delete mNoiseHistogram[ch];
        delete mLevel[ch];
    }
    delete mScratch;
    delete mSmoother;
    delete mGain;
}

void ZAdaptiveNoiseFloor::Init(float rate, unsigned channels)
{
    if (!(rate > 0.0f))
        ZTHROW(-1, "Sample rate out of range.");
    if (channels < 1 || channels > kMaxChannels)
        ZTHROW(-1, "Unsupported channel count.");
    mSampleRate = rate;
    mChannels = channels;
    mPristine = false;
    mAdaptTime = 5.0f;
    // Per-call factors that shrink a weight to 0.01 over 0.5*rate/256 calls (fast) and 5*rate/256
    // calls (slow). At rate 48000 that is 93.75 and 937.5 calls, with 937 warm-up and 5625 limit
    // hops.
    mFastFactor = std::pow(0.01f, 256.0f / (0.5f * rate));
    mSlowFactor = std::pow(0.01f, 256.0f / (5.0f * rate));
    mWarmUpHops = static_cast<int>(5.0f * rate / 256.0f);
    mLimitHops = static_cast<int>(30.0f * rate / 256.0f);

    const int levelClasses = ZDSPConstants::Get().levelClasses;
    if (!mGain)
        mGain = CreateZGain(false);
    if (!mSmoother)
        mSmoother = CreateZSpectralSmoother(2);
    for (unsigned ch = 0; ch < channels; ++ch) {
        mCountedHops[ch] = 0;
        mLearningHops[ch] = 0;
        mChangeMeasure[ch] = 0.0f;
        // Buffers left from an earlier Init keep their contents. Only a first allocation fills the
        // histograms with uniform weight; class indices, scales and counters are reset on every
        // call.
        if (!mLevel[ch])
            mLevel[ch] = MakeBuffer(kBins);
        if (!mNoiseHistogram[ch]) {
            mNoiseHistogram[ch] = MakeBuffer(kNoiseClasses * kBins);
            mNoiseHistogram[ch]->Fill(1.0f / kNoiseClasses);
        }
        if (!mLearningHistogram[ch])
            mLearningHistogram[ch] = MakeBuffer(kNoiseClasses * kBins);
        if (!mLevelHistogram[ch]) {
            mLevelHistogram[ch] = MakeBuffer(levelClasses * kBins);
            mLevelHistogram[ch]->Fill(1.0f / static_cast<float>(levelClasses));
        }
        if (!mNoiseMass[ch])
            mNoiseMass[ch] = MakeBuffer(kBins);
        if (!mLevelMass[ch])
            mLevelMass[ch] = MakeBuffer(kBins);
        if (!mMedianCount[ch])
            mMedianCount[ch] = MakeBuffer(kBins);
        mNoiseClass[ch].assign(kBins, 0);
        mLevelClass[ch].assign(kBins, 0);
        mMedianClass[ch].assign(kBins, 0);
        mNoiseScale[ch].assign(kBins, 1.0f);
        mLevelScale[ch] = 1.0f;
    }
    if (!mScratch)
        mScratch = MakeBuffer(kBins);
    // Working arrays shared by all channels and used within one TrackBinsPacked call. The walk
    // arrays hold one bit per bin, 64 bins per word.
    mLevelSlot.assign(kBins, 0);
    mNoiseSlot.assign(kBins, 0);
    mLevelCell.assign(kBins, 0);
    mNoiseCell.assign(kBins, 0);
    mNoiseLane.assign(kBins, 0);
    mLevelWalks.assign((kBins + 63) / 64, 0);
    mNoiseWalks.assign((kBins + 63) / 64, 0);
    mNoiseAdd.assign(kBins, 0.0f);
    mNoiseTarget.assign(kBins, 0.0f);
}

void ZAdaptiveNoiseFloor::Reset()
{
    // Nothing has changed since the last Reset; Process and Init clear mPristine.
    if (mPristine)
        return;
    const int levelClasses = ZDSPConstants::Get().levelClasses;
    for (unsigned ch = 0; ch < mChannels; ++ch) {
        mLevel[ch]->Fill(-80.0f);
        mNoiseHistogram[ch]->Fill(1.0f / kNoiseClasses);
        mLevelHistogram[ch]->Fill(1.0f / static_cast<float>(levelClasses));
        mLearningHistogram[ch]->Clear();
        mNoiseMass[ch]->Clear();
        mLevelMass[ch]->Clear();
        mMedianCount[ch]->Clear();
        std::fill(mNoiseClass[ch].begin(), mNoiseClass[ch].end(), 0);
        std::fill(mLevelClass[ch].begin(), mLevelClass[ch].end(), 0);
        std::fill(mMedianClass[ch].begin(), mMedianClass[ch].end(), 0);
        std::fill(mNoiseScale[ch].begin(), mNoiseScale[ch].end(), 1.0f);
        mLevelScale[ch] = 1.0f;
        mCountedHops[ch] = 0;
        mLearningHops[ch] = 0;
        mChangeMeasure[ch] = 0.0f;
    }
    mPristine = true;
}

void ZAdaptiveNoiseFloor::SetSampleRate(float rate)
{
    if (!(rate > 0.0f))
        ZTHROW(-1, "Sample rate out of range.");
    mSampleRate = rate;
    mFastFactor = std::pow(0.01f, 256.0f / (0.5f * rate));
    mSlowFactor = std::pow(0.01f, 256.0f / (mAdaptTime * rate));
    mWarmUpHops = static_cast<int>(mAdaptTime * rate / 256.0f);
    mLimitHops = static_cast<int>(30.0f * rate / 256.0f);
    // Restarting every channel's hop count reruns the warm-up weighting under the new factors; the
    // histograms are kept.
    for (int ch = 0; ch < kMaxChannels; ++ch) {
        mCountedHops[ch] = 0;
        mLearningHops[ch] = 0;
        mChangeMeasure[ch] = 0.0f;
    }
}

void ZAdaptiveNoiseFloor::SetAdaptTime(float seconds)
{
    mAdaptTime = seconds;
    mSlowFactor = std::pow(0.01f, 256.0f / (seconds * mSampleRate));
    mWarmUpHops = static_cast<int>(seconds * mSampleRate / 256.0f);
}

void ZAdaptiveNoiseFloor::SetFloorOffset(float dB)
{
    mFloorOffset = dB;
}

// Expects m to hold the weight of classes 0..i, and the caller to have added g to class j already.
// If j ≤ i the addition lies inside m, so m grows and i steps down while dropping class i still
// leaves at least p. Otherwise m is unchanged and i steps up only while m is short of p, as after
// the target grows. Returns how many classes i moved.
int ZAdaptiveNoiseFloor::TrackAdd(float* h, std::size_t stride, int classes, int& i, float& m, int j, float g,
                                  float p)
{
    // Keeps i the lowest class whose cumulative weight reaches p; the index
    // stays within the histogram whatever the weights.
    const int before = i;
    if (j <= i) {
        m = m + g;
        // Example: after class 0 grows to 0.03 with class 1 and class 2 at 0.02, i 2, m 0.06, g
        // 0.01 and p 0.05. m becomes 0.07 and dropping class 2 leaves 0.05, so i becomes 1.
        // Dropping class 1 would leave 0.03, so the walk stops and 1 is returned.
        while (i > 0 && m - h[static_cast<std::size_t>(i) * stride] >= p) {
            m = m - h[static_cast<std::size_t>(i) * stride];
            i = i - 1;
        }
    } else {
        while (m < p && i < classes - 1) {
            i = i + 1;
            m = m + h[static_cast<std::size_t>(i) * stride];
        }
    }
    return std::abs(i - before);
}

// Cells are stored divided by scale, so shrinking scale decays the whole bin and its mass at once.
// The stored values go to noisefloorkernels::Rescale only when scale falls below kRescaleBelow.
void ZAdaptiveNoiseFloor::Decay(float& scale, float factor, float* hist, std::size_t stride, std::size_t classes,
                                float* mass, std::size_t masses)
{
    scale *= factor;
    if (scale >= noisefloorkernels::kRescaleBelow)
        return;
    noisefloorkernels::Rescale(scale, hist, stride, classes, mass, masses);
}

bool ZAdaptiveNoiseFloor::Process(ZBuffer* power, ZBuffer* thresholds, int ch, bool learning, bool silent)
{
    mPristine = false;
    if (!ValidChannel(ch))
        return false;
    // A silent frame still yields thresholds, the power floored at -144 dB. It leaves the level,
    // histograms and counters as they are.
    if (silent) {
        mGain->PowerToDb(power, -144.0f);
        thresholds->Copy(power);
        return false;
    }

    const int levelClasses = ZDSPConstants::Get().levelClasses;
    const unsigned len = std::min(power->GetLength(), kBins);
    float* pw = power->GetData();

    // 2. Weights of this hop.
    float slow = 1.0f;
    float fast = mFastFactor;
    // Only frames whose first two bins carry power count as hops. For other frames slow stays 1,
    // so add is 0 and nothing decays or grows, while the level still blends at the fast factor.
    if (len >= 2 && pw[0] > 1e-36f && pw[1] > 1e-36f) {
        mCountedHops[ch] += 1;
        // During warm-up the weight is 1 - 1/n for the n-th counted hop. It is 0 for the first, so
        // that hop replaces the history, and 0.75 for the fourth; the lower of this and the
        // configured factor wins.
        const float w = mCountedHops[ch] < mWarmUpHops ? 1.0f - 1.0f / static_cast<float>(mCountedHops[ch]) : 1.0f;
        slow = std::min(w, mSlowFactor);
        fast = std::min(w, mFastFactor);
    }

    // 3. Decay of the level statistics (through their scale).
    Decay(mLevelScale[ch], slow, mLevelHistogram[ch]->GetData(), 1, mLevelHistogram[ch]->GetLength(),
          mLevelMass[ch]->GetData(), mLevelMass[ch]->GetLength());

    // 4. Smoothed level in dB.
    mGain->PowerToDb(power, -144.0f);
    mSmoother->SmoothAboveLowBand(power, mScratch);
    float* level = mLevel[ch]->GetData();
    const float* scratch = mScratch->GetData();
    // The AVX2 kernel returns how many leading bins it blended, and the scalar loop does the rest.
    // fast 0.9 keeps 90 % of the old level.
    const unsigned smoothed =
        GetProcessorClass() != 1 && UseAvx2() ? noisefloorkernels::SmoothLevelAvx2(level, scratch, fast, len) : 0;
    for (unsigned k = smoothed; k < len; ++k)
        level[k] = fast * level[k] + (1.0f - fast) * scratch[k];

    // 5. Learning run.
    float target = 0.0f;
    int largestMove = 0;
    if (learning) {
        mLearningHops[ch] += 1;
        // Every bin adds weight 1 per learning hop, so half the hop count is the median's target.
        target = 0.5f * static_cast<float>(mLearningHops[ch]);
    }

    // 6. Per bin.
    const float add = 1.0f - slow;
    // Additions and quantile targets in the histograms' stored units.
    const float levelAdd = add / mLevelScale[ch];
    const float levelTarget = 0.05f / mLevelScale[ch];
    float* noiseScale = mNoiseScale[ch].data();
    // Bins above kmax count as noise whenever they lie within 64 dB below the quantile line. At
    // rate 48000 with 513 bins kmax is 470; at 44100 no bin lies above it.
    const int kmax = static_cast<int>(static_cast<float>(len - 1) * 44100.0f / mSampleRate);
    const bool warmingUp = mCountedHops[ch] <= mWarmUpHops / 2;
    float* levelHist = mLevelHistogram[ch]->GetData();
    float* levelMass = mLevelMass[ch]->GetData();
    int* levelClass = mLevelClass[ch].data();
    float* noiseHist = mNoiseHistogram[ch]->GetData();
    float* noiseMass = mNoiseMass[ch]->GetData();
    int* noiseClass = mNoiseClass[ch].data();
    float* learnHist = mLearningHistogram[ch]->GetData();
    float* medianCount = mMedianCount[ch]->GetData();
    int* medianClass = mMedianClass[ch].data();
    float* thr = thresholds->GetData();
    const unsigned thrLen = thresholds->GetLength();

    // Without learning, processors other than class 1 take the phased path, which applies the same
    // per-bin rules.
    if (!learning && GetProcessorClass() != 1) {
        TrackBinsPacked(Hop{ch, len, levelClasses, slow, add, levelAdd, levelTarget, kmax, warmingUp, thr, thrLen});
        return false;
    }
    for (unsigned k = 0; k < len; ++k) {
        // a. Level histogram and its 5 % quantile.
        float* lh = levelHist + k;
        // Level classes are 1 dB wide from -120 dB and stored class-major with stride kBins. -57.3
        // dB lands in class 62, and a quantile class of 62 reads back as -58 dB.
        const int j = ClassOf(level[k] + 120.0f, levelClasses - 1);
        lh[static_cast<std::size_t>(j) * kBins] += levelAdd;
        TrackAdd(lh, kBins, levelClasses, levelClass[k], levelMass[k], j, levelAdd, levelTarget);
        const float q = static_cast<float>(levelClass[k]) - 120.0f;

        // b. Noise decision.
        const float d = level[k] - (q + 4.0f);
        // With q -58, every bin qualifies during the first half of warm-up. Otherwise levels from
        // -122 dB to -54 dB qualify, and higher bins above kmax too.
        const bool noise = warmingUp || ((static_cast<int>(k) > kmax || d <= 0.0f) && d >= -64.0f);

        // Each bin's learning counts are contiguous, stride 1, unlike the class-major decaying
        // histograms.
        float* lrn = learnHist + static_cast<std::size_t>(kNoiseClasses) * k;
        if (noise) {
            // c. Noise histogram and its 3 % quantile.
            float* nh = noiseHist + k;
            Decay(noiseScale[k], slow, nh, kBins, kNoiseClasses, &noiseMass[k], 1);
            const float noiseAdd = add / noiseScale[k];
            // Noise classes are half a dB wide from -120 dB, so -57.3 dB gives 125.4, truncated to
            // 125 unless that passes the top class.
            const int j2 = ClassOf((level[k] + 120.0f) * 2.0f, kNoiseClasses - 1);
            nh[static_cast<std::size_t>(j2) * kBins] += noiseAdd;
            TrackAdd(nh, kBins, kNoiseClasses, noiseClass[k], noiseMass[k], j2, noiseAdd, 0.03f / noiseScale[k]);
            if (learning) {
                const int nc = noiseClass[k];
                lrn[nc] += 1.0f;
                largestMove = std::max(
                    largestMove, TrackAdd(lrn, 1, kNoiseClasses, medianClass[k], medianCount[k], nc, 1.0f, target));
            }
            if (k < thrLen)
                thr[k] = static_cast<float>(noiseClass[k]) * 0.5f - 120.0f + mFloorOffset + 7.0f;
        } else if (learning) {
            // d. The learnt median still counts this hop, at the current class.
            const int nc = noiseClass[k];
            lrn[nc] += 1.0f;
            largestMove =
                std::max(largestMove, TrackAdd(lrn, 1, kNoiseClasses, medianClass[k], medianCount[k], nc, 1.0f, target));
        }
    }

    // 7. End of a learning run.
    if (!learning)
        return false;
    // A slow average of the largest median move per hop. Learning ends past warm-up once the
    // average is under 0.2 classes, or past mLimitHops in any case.
    mChangeMeasure[ch] = slow * mChangeMeasure[ch] + (1.0f - slow) * static_cast<float>(largestMove);
    return (mLearningHops[ch] > mWarmUpHops && mChangeMeasure[ch] < 0.2f) || mLearningHops[ch] > mLimitHops;
}

// Applies the non-learning rules of Process in passes over all bins. The passes are cells and walk
// flags, level additions then walks, noise decisions then additions and walks, then thresholds.
// Their order matters, since the noise decision reads the level quantile after its walk. Each
// kernel handles a leading run of bins and returns where the scalar loop takes over.
void ZAdaptiveNoiseFloor::TrackBinsPacked(const Hop& hop)
{
    namespace nfk = noisefloorkernels;
    const int ch = hop.ch;
    const unsigned len = hop.len;
    const int levelClasses = hop.levelClasses;
    const float* level = mLevel[ch]->GetData();
    float* levelHist = mLevelHistogram[ch]->GetData();
    float* levelMass = mLevelMass[ch]->GetData();
    int* levelClass = mLevelClass[ch].data();
    float* noiseHist = mNoiseHistogram[ch]->GetData();
    float* noiseMass = mNoiseMass[ch]->GetData();
    int* noiseClass = mNoiseClass[ch].data();
    float* noiseScale = mNoiseScale[ch].data();
    int* levelCell = mLevelCell.data();
    int* noiseCell = mNoiseCell.data();
    int* noiseLane = mNoiseLane.data();
    float* noiseAdd = mNoiseAdd.data();
    float* noiseTarget = mNoiseTarget.data();
    std::uint64_t* levelWalks = mLevelWalks.data();
    std::uint64_t* noiseWalks = mNoiseWalks.data();
    int* levelSlot = mLevelSlot.data();
    int* noiseSlot = mNoiseSlot.data();
    const int stride = static_cast<int>(kBins);
    const unsigned words = (len + 63) / 64;
    std::fill(levelWalks, levelWalks + words, 0);
    std::fill(noiseWalks, noiseWalks + words, 0);
    const nfk::Bins bins{level,        levelClass,    levelMass,       noiseClass, noiseMass, noiseHist,
                         noiseScale,   levelSlot,     noiseSlot,       levelCell,  noiseCell, noiseLane,
                         noiseAdd,     noiseTarget,   levelWalks,      noiseWalks, stride,    levelClasses,
                         kNoiseClasses, hop.levelTarget, hop.slow,     hop.add,    hop.kmax,  hop.warmingUp};
    const bool wide = UseAvx2();

    // Cells of this hop's level in both histograms (row of the class + bin), and
    // the level bins whose quantile TrackAdd could move. Most hops add above the
    // quantile with its mass on target, where the addition alone is made.
    for (unsigned k = wide ? nfk::CellsAvx2(bins, len) : nfk::CellsSse2(bins, len); k < len; ++k) {
        levelSlot[k] = ClassOf(level[k] + 120.0f, levelClasses - 1);
        noiseSlot[k] = ClassOf((level[k] + 120.0f) * 2.0f, kNoiseClasses - 1);
        levelCell[k] = levelSlot[k] * stride + static_cast<int>(k);
        noiseCell[k] = noiseSlot[k] * stride + static_cast<int>(k);
        // The scalar tail flags every bin, which TrackAdd handles whether or not the quantile
        // moves.
        levelWalks[k / 64] |= std::uint64_t{1} << (k % 64);
    }

    // a. Level histograms and their 5 % quantiles: the additions (one cell per
    // bin, so in any order), then the walks where flagged.
    const float levelAdd = hop.levelAdd;
#pragma GCC unroll 4
    for (unsigned k = 0; k < len; ++k)
        levelHist[levelCell[k]] += levelAdd;
    for (unsigned w = 0; w < words; ++w)
        for (std::uint64_t bits = levelWalks[w]; bits != 0; bits &= bits - 1) {
            // bits &= bits - 1 clears the lowest set bit and ctz gives its position, so word 1
            // holding binary 1010 visits bins 65 then 67.
            const int b = static_cast<int>(w * 64 + static_cast<unsigned>(__builtin_ctzll(bits)));
            TrackAdd(levelHist + b, kBins, levelClasses, levelClass[b], levelMass[b], levelSlot[b], levelAdd,
                     hop.levelTarget);
        }

    // b. Noise decisions; the noise bins' scales decay (rescaled where small).
    // Other bins get an addition of 0, which leaves their cell as it is (cells
    // are never -0: they only take positive additions and non-negative scales).
    for (unsigned k = wide ? nfk::NoiseAvx2(bins, len) : nfk::NoiseSse2(bins, len); k < len; ++k) {
        const float q = static_cast<float>(levelClass[k]) - 120.0f;
        const float d = level[k] - (q + 4.0f);
        const bool noise = hop.warmingUp || ((static_cast<int>(k) > hop.kmax || d <= 0.0f) && d >= -64.0f);
        // A -1 or 0 mask read by the threshold kernels and the loop below, so only noise bins get
        // thresholds.
        noiseLane[k] = noise ? -1 : 0;
        noiseAdd[k] = 0.0f;
        if (!noise)
            continue;
        Decay(noiseScale[k], hop.slow, noiseHist + k, kBins, kNoiseClasses, &noiseMass[k], 1);
        noiseAdd[k] = hop.add / noiseScale[k];
        noiseTarget[k] = 0.03f / noiseScale[k];
        noiseWalks[k / 64] |= std::uint64_t{1} << (k % 64);
    }

    // c. Noise histograms and their 3 % quantiles, as for the levels.
#pragma GCC unroll 4
    for (unsigned k = 0; k < len; ++k)
        noiseHist[noiseCell[k]] += noiseAdd[k];
    for (unsigned w = 0; w < words; ++w)
        for (std::uint64_t bits = noiseWalks[w]; bits != 0; bits &= bits - 1) {
            const int b = static_cast<int>(w * 64 + static_cast<unsigned>(__builtin_ctzll(bits)));
            TrackAdd(noiseHist + b, kBins, kNoiseClasses, noiseClass[b], noiseMass[b], noiseSlot[b], noiseAdd[b],
                     noiseTarget[b]);
        }

    // d. The noise bins' thresholds follow their quantiles.
    const unsigned thrCount = std::min(len, hop.thrLen);
    float* const thr = hop.thr;
    const float offset = mFloorOffset;
    for (unsigned k = wide ? nfk::ThresholdsAvx2(noiseLane, noiseClass, thr, offset, thrCount)
                           : nfk::ThresholdsSse2(noiseLane, noiseClass, thr, offset, thrCount);
         k < thrCount; ++k)
        if (noiseLane[k] != 0)
            thr[k] = static_cast<float>(noiseClass[k]) * 0.5f - 120.0f + offset + 7.0f;
}

// Converts each bin's learnt median class to dB with the thresholds' +7 dB and floor offset. An
// invalid channel writes nothing, and only the first min(length, kBins) entries are set.
void ZAdaptiveNoiseFloor::GetFloor(ZBuffer* destination, int ch)
{
    if (!ValidChannel(ch))
        return;
    const unsigned len = std::min(destination->GetLength(), kBins);
    float* d = destination->GetData();
    const int* medianClass = mMedianClass[ch].data();
    for (unsigned k = 0; k < len; ++k)
        d[k] = static_cast<float>(medianClass[k]) * 0.5f - 120.0f + mFloorOffset + 7.0f;
}

// Deletes the object if Init throws and rethrows, so the caller gets a ready object or an
// exception.
ZAdaptiveNoiseFloor* CreateZAdaptiveNoiseFloor(float rate, unsigned channels)
{
    ZAdaptiveNoiseFloor* floor = new (std::nothrow) ZAdaptiveNoiseFloor();
    if (!floor)
        ZTHROW(2, "Unable to allocate a ZAdaptiveNoiseFloor.");
    try {
        floor->Init(rate, channels);
    } catch (...) {
        delete floor;
        throw;
    }
    return floor;
}

} // namespace osmy
