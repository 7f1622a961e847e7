#include "ZAdaptiveNoiseFloor.h"

#include "ZBuffer.h"
#include "ZDSPConstants.h"
#include "ZException.h"
#include "ZGain.h"
#include "ZSpectralSmoother.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace osmy {

namespace {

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
    if (!(x > 0.0f))
        return 0;
    if (x >= static_cast<float>(top))
        return top;
    return static_cast<int>(x);
}

// ClassOf on four lanes.
inline __m128i ClassOf4(__m128 x, int top)
{
    const __m128 topF = _mm_set1_ps(static_cast<float>(top));
    const __m128i truncated = _mm_cvttps_epi32(x);
    const __m128i positive = _mm_castps_si128(_mm_cmpgt_ps(x, _mm_setzero_ps()));
    const __m128i atTop = _mm_castps_si128(_mm_cmpge_ps(x, topF));
    const __m128i below = _mm_andnot_si128(atTop, _mm_and_si128(positive, truncated));
    return _mm_or_si128(below, _mm_and_si128(atTop, _mm_set1_epi32(top)));
}

// Below this the stored values would grow past what a float holds well; a
// factor of 0 (the first counted hop) empties the histogram at the rescale exactly.
constexpr float kRescaleBelow = 1e-6f;

// Lanes where TrackAdd could move the quantile: a class at or below it, or the
// mass below the target (NaN compares as TrackAdd's loop condition does).
inline int WalkLanes(__m128i j, const int* classes, __m128 mass, __m128 target)
{
    const __m128i i = _mm_loadu_si128(reinterpret_cast<const __m128i*>(classes));
    const __m128 above = _mm_castsi128_ps(_mm_cmpgt_epi32(j, i));
    const __m128 still = _mm_andnot_ps(_mm_cmplt_ps(mass, target), above);
    return ~_mm_movemask_ps(still) & 0xf;
}

} // namespace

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

int ZAdaptiveNoiseFloor::TrackAdd(float* h, int classes, int& i, float& m, int j, float g, float p)
{
    // Keeps i the lowest class whose cumulative weight reaches p; the index
    // stays within the histogram whatever the weights.
    const int before = i;
    if (j <= i) {
        m = m + g;
        while (i > 0 && m - h[i] >= p) {
            m = m - h[i];
            i = i - 1;
        }
    } else {
        while (m < p && i < classes - 1) {
            i = i + 1;
            m = m + h[i];
        }
    }
    return std::abs(i - before);
}

void ZAdaptiveNoiseFloor::Decay(float& scale, float factor, float* hist, std::size_t classes, float* mass,
                                std::size_t masses)
{
    scale *= factor;
    if (scale >= kRescaleBelow)
        return;
    Rescale(scale, hist, classes, mass, masses);
}

void ZAdaptiveNoiseFloor::Rescale(float& scale, float* hist, std::size_t classes, float* mass, std::size_t masses)
{
    for (std::size_t c = 0; c < classes; ++c)
        hist[c] *= scale;
    for (std::size_t k = 0; k < masses; ++k)
        mass[k] *= scale;
    scale = 1.0f;
}

bool ZAdaptiveNoiseFloor::Process(ZBuffer* power, ZBuffer* thresholds, int ch, bool learning, bool silent)
{
    mPristine = false;
    if (!ValidChannel(ch))
        return false;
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
    if (len >= 2 && pw[0] > 1e-36f && pw[1] > 1e-36f) {
        mCountedHops[ch] += 1;
        const float w = mCountedHops[ch] < mWarmUpHops ? 1.0f - 1.0f / static_cast<float>(mCountedHops[ch]) : 1.0f;
        slow = std::min(w, mSlowFactor);
        fast = std::min(w, mFastFactor);
    }

    // 3. Decay of the level statistics (through their scale).
    Decay(mLevelScale[ch], slow, mLevelHistogram[ch]->GetData(), mLevelHistogram[ch]->GetLength(),
          mLevelMass[ch]->GetData(), mLevelMass[ch]->GetLength());

    // 4. Smoothed level in dB.
    mGain->PowerToDb(power, -144.0f);
    mSmoother->SmoothAboveLowBand(power, mScratch);
    float* level = mLevel[ch]->GetData();
    const float* scratch = mScratch->GetData();
    for (unsigned k = 0; k < len; ++k)
        level[k] = fast * level[k] + (1.0f - fast) * scratch[k];

    // 5. Learning run.
    float target = 0.0f;
    int largestMove = 0;
    if (learning) {
        mLearningHops[ch] += 1;
        target = 0.5f * static_cast<float>(mLearningHops[ch]);
    }

    // 6. Per bin.
    const float add = 1.0f - slow;
    // Additions and quantile targets in the histograms' stored units.
    const float levelAdd = add / mLevelScale[ch];
    const float levelTarget = 0.05f / mLevelScale[ch];
    float* noiseScale = mNoiseScale[ch].data();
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

    if (!learning && GetProcessorClass() != 1) {
        TrackBinsPacked(Hop{ch, len, levelClasses, slow, add, levelAdd, levelTarget, kmax, warmingUp, thr, thrLen});
        return false;
    }
    for (unsigned k = 0; k < len; ++k) {
        // a. Level histogram and its 5 % quantile.
        float* lh = levelHist + static_cast<std::size_t>(levelClasses) * k;
        const int j = ClassOf(level[k] + 120.0f, levelClasses - 1);
        lh[j] += levelAdd;
        TrackAdd(lh, levelClasses, levelClass[k], levelMass[k], j, levelAdd, levelTarget);
        const float q = static_cast<float>(levelClass[k]) - 120.0f;

        // b. Noise decision.
        const float d = level[k] - (q + 4.0f);
        const bool noise = warmingUp || ((static_cast<int>(k) > kmax || d <= 0.0f) && d >= -64.0f);

        float* lrn = learnHist + static_cast<std::size_t>(kNoiseClasses) * k;
        if (noise) {
            // c. Noise histogram and its 3 % quantile.
            float* nh = noiseHist + static_cast<std::size_t>(kNoiseClasses) * k;
            Decay(noiseScale[k], slow, nh, kNoiseClasses, &noiseMass[k], 1);
            const float noiseAdd = add / noiseScale[k];
            const int j2 = ClassOf((level[k] + 120.0f) * 2.0f, kNoiseClasses - 1);
            nh[j2] += noiseAdd;
            TrackAdd(nh, kNoiseClasses, noiseClass[k], noiseMass[k], j2, noiseAdd, 0.03f / noiseScale[k]);
            if (learning) {
                const int nc = noiseClass[k];
                lrn[nc] += 1.0f;
                largestMove = std::max(
                    largestMove, TrackAdd(lrn, kNoiseClasses, medianClass[k], medianCount[k], nc, 1.0f, target));
            }
            if (k < thrLen)
                thr[k] = static_cast<float>(noiseClass[k]) * 0.5f - 120.0f + mFloorOffset + 7.0f;
        } else if (learning) {
            // d. The learnt median still counts this hop, at the current class.
            const int nc = noiseClass[k];
            lrn[nc] += 1.0f;
            largestMove =
                std::max(largestMove, TrackAdd(lrn, kNoiseClasses, medianClass[k], medianCount[k], nc, 1.0f, target));
        }
    }

    // 7. End of a learning run.
    if (!learning)
        return false;
    mChangeMeasure[ch] = slow * mChangeMeasure[ch] + (1.0f - slow) * static_cast<float>(largestMove);
    return (mLearningHops[ch] > mWarmUpHops && mChangeMeasure[ch] < 0.2f) || mLearningHops[ch] > mLimitHops;
}

void ZAdaptiveNoiseFloor::TrackBinsPacked(const Hop& hop)
{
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
    const int levelRow = levelClasses;
    const int noiseRow = kNoiseClasses;
    const unsigned groups = len & ~3u;
    const unsigned words = (len + 63) / 64;
    std::fill(levelWalks, levelWalks + words, 0);
    std::fill(noiseWalks, noiseWalks + words, 0);

    // Cells of this hop's level in both histograms (row of the bin + class), and
    // the level bins whose quantile TrackAdd could move: a class at or below
    // it, or the mass below the target. Most hops add above the quantile with
    // its mass on target, where the addition alone is made.
    const __m128 offset = _mm_set1_ps(120.0f);
    const __m128 levelTarget = _mm_set1_ps(hop.levelTarget);
    __m128i levelBase = _mm_setr_epi32(0, levelRow, 2 * levelRow, 3 * levelRow);
    __m128i noiseBase = _mm_setr_epi32(0, noiseRow, 2 * noiseRow, 3 * noiseRow);
    const __m128i levelStep = _mm_set1_epi32(4 * levelRow);
    const __m128i noiseStep = _mm_set1_epi32(4 * noiseRow);
    for (unsigned k = 0; k < groups; k += 4) {
        const __m128 shifted = _mm_add_ps(_mm_loadu_ps(level + k), offset);
        const __m128i j = ClassOf4(shifted, levelClasses - 1);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(levelCell + k), _mm_add_epi32(levelBase, j));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(noiseCell + k),
                         _mm_add_epi32(noiseBase, ClassOf4(_mm_mul_ps(shifted, _mm_set1_ps(2.0f)), kNoiseClasses - 1)));
        const int walks = WalkLanes(j, levelClass + k, _mm_loadu_ps(levelMass + k), levelTarget);
        levelWalks[k / 64] |= static_cast<std::uint64_t>(walks) << (k % 64);
        levelBase = _mm_add_epi32(levelBase, levelStep);
        noiseBase = _mm_add_epi32(noiseBase, noiseStep);
    }
    for (unsigned k = groups; k < len; ++k) {
        levelCell[k] = levelRow * static_cast<int>(k) + ClassOf(level[k] + 120.0f, levelClasses - 1);
        noiseCell[k] = noiseRow * static_cast<int>(k) + ClassOf((level[k] + 120.0f) * 2.0f, kNoiseClasses - 1);
        levelWalks[k / 64] |= std::uint64_t{1} << (k % 64);
    }

    // a. Level histograms and their 5 % quantiles: the additions (one cell per
    // bin, so in any order), then the walks where flagged.
    const float levelAdd = hop.levelAdd;
    for (unsigned k = 0; k < len; ++k)
        levelHist[levelCell[k]] += levelAdd;
    for (unsigned w = 0; w < words; ++w)
        for (std::uint64_t bits = levelWalks[w]; bits != 0; bits &= bits - 1) {
            const int b = static_cast<int>(w * 64 + static_cast<unsigned>(__builtin_ctzll(bits)));
            const int row = levelRow * b;
            TrackAdd(levelHist + row, levelClasses, levelClass[b], levelMass[b], levelCell[b] - row, levelAdd,
                     hop.levelTarget);
        }

    // b. Noise decisions; the noise bins' scales decay (rescaled where small).
    // Other bins get an addition of 0, which leaves their cell as it is.
    const __m128 four = _mm_set1_ps(4.0f);
    const __m128 floorD = _mm_set1_ps(-64.0f);
    const __m128 slow = _mm_set1_ps(hop.slow);
    const __m128 rescaleBelow = _mm_set1_ps(kRescaleBelow);
    const __m128 add = _mm_set1_ps(hop.add);
    const __m128 share = _mm_set1_ps(0.03f);
    const __m128 all = _mm_castsi128_ps(_mm_set1_epi32(-1));
    const __m128i kmax = _mm_set1_epi32(hop.kmax);
    noiseBase = _mm_setr_epi32(0, noiseRow, 2 * noiseRow, 3 * noiseRow);
    for (unsigned k = 0; k < groups; k += 4) {
        __m128 noise = all;
        if (!hop.warmingUp) {
            const __m128 q = _mm_sub_ps(
                _mm_cvtepi32_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(levelClass + k))), offset);
            const __m128 d = _mm_sub_ps(_mm_loadu_ps(level + k), _mm_add_ps(q, four));
            const __m128i bins = _mm_add_epi32(_mm_set1_epi32(static_cast<int>(k)), _mm_setr_epi32(0, 1, 2, 3));
            const __m128 high = _mm_castsi128_ps(_mm_cmpgt_epi32(bins, kmax));
            noise = _mm_and_ps(_mm_or_ps(high, _mm_cmple_ps(d, _mm_setzero_ps())), _mm_cmpge_ps(d, floorD));
        }
        _mm_storeu_ps(reinterpret_cast<float*>(noiseLane + k), noise);
        const int lanes = _mm_movemask_ps(noise);
        if (lanes == 0) {
            _mm_storeu_ps(noiseAdd + k, _mm_setzero_ps());
            noiseBase = _mm_add_epi32(noiseBase, noiseStep);
            continue;
        }
        __m128 scale = _mm_loadu_ps(noiseScale + k);
        scale = _mm_or_ps(_mm_and_ps(noise, _mm_mul_ps(scale, slow)), _mm_andnot_ps(noise, scale));
        const int small = _mm_movemask_ps(_mm_and_ps(noise, _mm_cmplt_ps(scale, rescaleBelow)));
        _mm_storeu_ps(noiseScale + k, scale);
        if (small != 0) {
            for (unsigned lane = 0; lane < 4; ++lane)
                if (small & (1 << lane)) {
                    const unsigned b = k + lane;
                    Rescale(noiseScale[b], noiseHist + static_cast<std::size_t>(noiseRow) * b, kNoiseClasses,
                            &noiseMass[b], 1);
                }
            scale = _mm_loadu_ps(noiseScale + k);
        }
        const __m128 target = _mm_div_ps(share, scale);
        _mm_storeu_ps(noiseAdd + k, _mm_and_ps(noise, _mm_div_ps(add, scale)));
        _mm_storeu_ps(noiseTarget + k, target);
        const __m128i j2 = _mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(noiseCell + k)), noiseBase);
        const int walks = lanes & WalkLanes(j2, noiseClass + k, _mm_loadu_ps(noiseMass + k), target);
        noiseWalks[k / 64] |= static_cast<std::uint64_t>(walks) << (k % 64);
        noiseBase = _mm_add_epi32(noiseBase, noiseStep);
    }
    for (unsigned k = groups; k < len; ++k) {
        const float q = static_cast<float>(levelClass[k]) - 120.0f;
        const float d = level[k] - (q + 4.0f);
        const bool noise = hop.warmingUp || ((static_cast<int>(k) > hop.kmax || d <= 0.0f) && d >= -64.0f);
        noiseLane[k] = noise ? -1 : 0;
        noiseAdd[k] = 0.0f;
        if (!noise)
            continue;
        Decay(noiseScale[k], hop.slow, noiseHist + static_cast<std::size_t>(noiseRow) * k, kNoiseClasses,
              &noiseMass[k], 1);
        noiseAdd[k] = hop.add / noiseScale[k];
        noiseTarget[k] = 0.03f / noiseScale[k];
        noiseWalks[k / 64] |= std::uint64_t{1} << (k % 64);
    }

    // c. Noise histograms and their 3 % quantiles, as for the levels.
    for (unsigned k = 0; k < len; ++k)
        noiseHist[noiseCell[k]] += noiseAdd[k];
    for (unsigned w = 0; w < words; ++w)
        for (std::uint64_t bits = noiseWalks[w]; bits != 0; bits &= bits - 1) {
            const int b = static_cast<int>(w * 64 + static_cast<unsigned>(__builtin_ctzll(bits)));
            const int row = noiseRow * b;
            TrackAdd(noiseHist + row, kNoiseClasses, noiseClass[b], noiseMass[b], noiseCell[b] - row, noiseAdd[b],
                     noiseTarget[b]);
        }

    // d. The noise bins' thresholds follow their quantiles.
    const unsigned thrCount = std::min(len, hop.thrLen);
    const unsigned thrGroups = thrCount & ~3u;
    float* const thr = hop.thr;
    const float thresholdBase = mFloorOffset;
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 base = _mm_set1_ps(thresholdBase);
    const __m128 seven = _mm_set1_ps(7.0f);
    for (unsigned k = 0; k < thrGroups; k += 4) {
        const __m128 noise = _mm_loadu_ps(reinterpret_cast<const float*>(noiseLane + k));
        const __m128 c = _mm_cvtepi32_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(noiseClass + k)));
        const __m128 t = _mm_add_ps(_mm_add_ps(_mm_sub_ps(_mm_mul_ps(c, half), offset), base), seven);
        _mm_storeu_ps(thr + k, _mm_or_ps(_mm_and_ps(noise, t), _mm_andnot_ps(noise, _mm_loadu_ps(thr + k))));
    }
    for (unsigned k = thrGroups; k < thrCount; ++k)
        if (noiseLane[k] != 0)
            thr[k] = static_cast<float>(noiseClass[k]) * 0.5f - 120.0f + thresholdBase + 7.0f;
}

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
