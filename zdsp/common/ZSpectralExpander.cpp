/*
 * Computes one gain per spectrum bin by comparing a tracked level with per-bin thresholds and
 * reductions, then multiplies the real and imaginary parts by it into the output buffers. Process
 * runs the transient detector and the expander kernels, ProcessLinear works on power with a
 * per-bin hysteresis, and ProcessComplement passes what lies below threshold. mOutDelay carries
 * state between frames: a running average in the first two modes and the previous gains in the
 * third, so it carries over between modes unless Reset clears it. Init must run first;
 * CreateZSpectralExpander runs it.
 */
#include "ZSpectralExpander.h"

#include "ZExpanderKernels.h"

#include "ZBuffer.h"
#include "ZDSPConstants.h"
#include "ZException.h"
#include "ZGain.h"
#include "ZSpectralSmoother.h"
#include "ZSpectrumKernels.h"

#include <algorithm>

#include <cfloat>
#include <cmath>
#include <new>

namespace osmy {

namespace {

ZBuffer* MakeBuffer(unsigned n, const char* name, float value)
{
    ZBuffer* buffer = new (std::nothrow) ZBuffer(n, name);
    if (!buffer)
        ZTHROW(2, "Unable to allocate a ZBuffer");
    buffer->Fill(value);
    return buffer;
}

float Clamp01(float x)
{
    if (x < 0.0f)
        return 0.0f;
    if (x > 1.0f)
        return 1.0f;
    return x;
}

// Zero and subnormal values read as exactly 0.
float FlushTiny(float x)
{
    return std::fabs(x) < FLT_MIN ? 0.0f : x;
}

} // namespace

ZSpectralExpander::ZSpectralExpander()
{
    SetName("ZSpectralExpander");
}

ZSpectralExpander::~ZSpectralExpander()
{
    for (ZBuffer* b : {mSmoothCoeff, mPreviousSpectralGain, mSpectralGain, mSmoothSpectralDiff, mSpectralDiff,
                       mSpectralPower, mRelease, mAttack, mSmoothSpectrumDB, mOutDelayDB, mOutDelay, mGainTable})
        delete b;
    delete mSmoother;
    delete mGain;
}

// Bins outside 3..0x100000 and a rate not above zero, NaN included, are refused. mBins,
// mSampleRate and the ramp buffers are set up before SetAttack and SetRelease fill those buffers
// from the stored ms values.
void ZSpectralExpander::Init(unsigned bins, float rate)
{
    if (bins < 3 || bins > 0x100000u)
        ZTHROW(-1, "Unsupported spectrum size.");
    if (!(rate > 0.0f))
        ZTHROW(-1, "Sample rate out of range.");
    mBins = bins;
    mSampleRate = rate;
    mGain = CreateZGain(false);
    SetSmootherWidth(2.0f);

    mAttack = MakeBuffer(bins, "Attack", 0.0f);
    mRelease = MakeBuffer(bins, "Release", 0.0f);
    SetAttack(mAttackLow, mAttackHigh);
    SetRelease(mReleaseLow, mReleaseHigh);

    mOutDelay = MakeBuffer(bins, "mOutDelay", 0.0f);
    mOutDelayDB = MakeBuffer(bins, "mOutDelayDB", -80.0f);
    mSmoothSpectrumDB = MakeBuffer(bins, "mSmoothSpectrumDB", -80.0f);
    mSpectralPower = MakeBuffer(bins, "mSpectralPower", 0.0f);
    mSpectralDiff = MakeBuffer(bins, "mSpectralDiff", 0.0f);
    mSmoothSpectralDiff = MakeBuffer(bins, "mSmoothSpectralDiff", 0.0f);
    mSpectralGain = MakeBuffer(bins, "mSpectralGain", 0.0f);
    mPreviousSpectralGain = MakeBuffer(bins, "mPreviousSpectralGain", 0.0f);
    mSmoothCoeff = MakeBuffer(bins, "SmoothCoeff", 0.0f);

    // Reduction factors start at 0, and every bin starts in the raised hysteresis state until
    // SetReductions sets it to 1.
    BuildGainTable(90);
    mReductionFactors.assign(bins, 0.0f);
    SetPreserveAttacks(false);
    mHysteresisPower.assign(bins, ZDSPConstants::Get().pow10_015);
    mHysteresisDB.assign(bins, 1.5f);
}

// Gives the per-step factor that leaves a quarter of a change after ms milliseconds, taking
// (mBins-1)/2 samples per step. With 513 bins, 48000 Hz and 10 ms: hop 256, 480 samples, 1 -
// 0.25^0.533, about 0.52.
float ZSpectralExpander::Factor(float ms) const
{
    const float hop = static_cast<float>((mBins - 1) / 2);
    return 1.0f - std::pow(0.25f, hop / (ms * 0.001f * mSampleRate));
}

// Ramps linearly from the low-ms factor at bin 0 to the high-ms factor at the last bin. The fixed
// 90 ms slow and 5 ms fast factors are recomputed here so that they follow the rate.
void ZSpectralExpander::FillRamp(ZBuffer* target, float low, float high)
{
    const float a0 = Factor(low);
    const float a1 = Factor(high);
    float* t = target->GetData();
    const float last = static_cast<float>(mBins - 1);
    for (unsigned k = 0; k < mBins; ++k)
        t[k] = a0 + static_cast<float>(k) * (a1 - a0) / last;
    const float hop = static_cast<float>((mBins - 1) / 2);
    mSlowFactor = 1.0f - std::pow(0.25f, hop / (0.09f * mSampleRate));
    mFastFactor = 1.0f - std::pow(0.25f, hop / (0.005f * mSampleRate));
}

void ZSpectralExpander::SetAttack(float lowMs, float highMs)
{
    mAttackLow = lowMs;
    mAttackHigh = highMs;
    FillRamp(mAttack, lowMs, highMs);
}

void ZSpectralExpander::SetRelease(float lowMs, float highMs)
{
    mReleaseLow = lowMs;
    mReleaseHigh = highMs;
    FillRamp(mRelease, lowMs, highMs);
}

void ZSpectralExpander::SetSampleRate(float rate)
{
    if (!(rate > 0.0f))
        ZTHROW(-1, "Sample rate out of range.");
    mSampleRate = rate;
    SetAttack(mAttackLow, mAttackHigh);
    SetRelease(mReleaseLow, mReleaseHigh);
}

// Entry i is the gain for an i dB cut, 10^(-i/20); 90 entries cover 0 to 89 dB, and entry 20 is
// 0.1. The new table is built before the old one is deleted.
void ZSpectralExpander::BuildGainTable(unsigned size)
{
    if (size < 1)
        ZTHROW(-1, "The gain table needs at least one entry.");
    ZBuffer* table = MakeBuffer(size, "ZBuffer", 0.0f);
    float* t = table->GetData();
    for (unsigned i = 0; i < size; ++i)
        t[i] = std::pow(10.0f, -static_cast<float>(i) / 20.0f);
    delete mGainTable;
    mGainTable = table;
}

// The width is truncated, and below 1, from 4096 up, or NaN it becomes 1; the new smoother is made
// before the old one is deleted.
void ZSpectralExpander::SetSmootherWidth(float width)
{
    const unsigned n = width >= 1.0f && width < 4096.0f ? static_cast<unsigned>(width) : 1u;
    ZSpectralSmoother* smoother = CreateZSpectralSmoother(n);
    delete mSmoother;
    mSmoother = smoother;
}

void ZSpectralExpander::SetPreserveAttacks(bool preserve)
{
    mPreserveAttacks = preserve;
}

// Turns each reduction in dB into a linear factor, 20 dB into 10, for the first min(length, mBins)
// bins; the other bins keep theirs. Each linear hysteresis is reset to 1, while mHysteresisDB is
// left as it is.
void ZSpectralExpander::SetReductions(ZBuffer* reductions)
{
    const unsigned n = reductions->GetLength() < mBins ? reductions->GetLength() : mBins;
    const float* r = reductions->GetData();
    for (unsigned k = 0; k < n; ++k)
        mReductionFactors[k] = std::pow(10.0f, r[k] / 20.0f);
    for (float& h : mHysteresisPower)
        h = 1.0f;
}

void ZSpectralExpander::Reset()
{
    mOutDelay->Clear();
    mOutDelayDB->Fill(-80.0f);
}

// Table entry for a reduction in dB; the index stays inside the table.
float ZSpectralExpander::TableGain(float reduction) const
{
    const unsigned size = mGainTable->GetLength();
    unsigned i = 0;
    if (reduction >= static_cast<float>(size - 1))
        i = size - 1;
    else if (reduction > 0.0f)
        i = static_cast<unsigned>(reduction);
    return mGainTable->GetData()[i];
}

void ZSpectralExpander::ApplyGains(ZBuffer* re, ZBuffer* im, ZBuffer* reOut, ZBuffer* imOut)
{
    // One pass over both halves (the products MultiplyTo makes). Nothing reads
    // the previous gains: they are not copied.
    const unsigned n = std::min({mBins, re->GetLength(), im->GetLength(), reOut->GetLength(), imOut->GetLength()});
    spectrumkernels::Gains(mSpectralGain->GetData(), re->GetData(), im->GetData(), reOut->GetData(), imOut->GetData(),
                           n);
}

void ZSpectralExpander::Process(ZBuffer* re, ZBuffer* im, ZBuffer* reOut, ZBuffer* imOut, ZBuffer* power,
                                ZBuffer* thresholds, ZBuffer* reductions)
{
    const ZDSPConstants& kc = ZDSPConstants::Get();
    const unsigned B = mBins;
    float* P = power->GetData();
    const float* T = thresholds->GetData();
    const float* R = reductions->GetData();
    float* smooth = mSmoothSpectrumDB->GetData();
    float* level = mOutDelayDB->GetData();
    float* coeff = mSmoothCoeff->GetData();
    float* gain = mSpectralGain->GetData();
    const float* attack = mAttack->GetData();
    const float* release = mRelease->GetData();

    // 1. Spectrum smoothed across bins.
    mSmoother->Smooth(power, mSmoothSpectrumDB);

    // 2. Short-term average and its smoothed difference for the transient detector.
    float* avg = mOutDelay->GetData();
    float* diff = mSpectralDiff->GetData();
    float* s = mSmoothSpectralDiff->GetData();
    if (mPreserveAttacks) {
        for (unsigned k = 0; k < B; ++k)
            avg[k] = 0.8f * avg[k] + 0.19999999f * P[k];
        for (unsigned k = 0; k < B; ++k)
            diff[k] = P[k] - avg[k];
        const float w = 0.10000002f;
        // Smooths the difference across bins with a one-pole filter of pole 0.9, first forward,
        // then backward from bin B-2 with zero starting state. Each bin averages the two runs so
        // the result leans toward neither end; the last bin averages its forward value with its
        // own difference.
        s[0] = diff[0];
        for (unsigned k = 1; k < B; ++k)
            s[k] = w * diff[k] + 0.9f * s[k - 1];
        s[B - 1] = (diff[B - 1] + s[B - 1]) * 0.5f;
        float b = 0.0f;
        for (unsigned k = B - 1; k-- > 0;) {
            b = w * diff[k] + 0.9f * b;
            s[k] = (s[k] + b) * 0.5f;
        }
    }

    // 3. Per bin: tracking factor, level, gain.
    const expanderkernels::Constants constants{mSlowFactor,       mSampleRate,        mPreserveAttacks,
                                               kc.lnAttack,       kc.lnNoAttack,      kc.lnNoisePeak,
                                               kc.noiseVarianceTwice, kc.lnNoisePrior, kc.lnAttackPrior,
                                               mGainTable->GetData(), mGainTable->GetLength()};
    const expanderkernels::Bins bins{B,     P,     smooth, T,    R,    attack, release,
                                     s,     level, coeff,  gain, mHysteresisDB.data()};
    expanderkernels::Step(constants, bins, GetProcessorClass());

    // 4. Apply.
    ApplyGains(re, im, reOut, imOut);
}

void ZSpectralExpander::ProcessLinear(ZBuffer* re, ZBuffer* im, ZBuffer* reOut, ZBuffer* imOut,
                                      ZBuffer* thresholds, ZBuffer* reductions)
{
    const ZDSPConstants& kc = ZDSPConstants::Get();
    const unsigned B = mBins;
    const float* rd = re->GetData();
    const float* id = im->GetData();
    const float* T = thresholds->GetData();
    const float* W = reductions->GetData();
    float* power = mSpectralPower->GetData();
    float* avg = mOutDelay->GetData();
    float* coeff = mSmoothCoeff->GetData();
    float* gain = mSpectralGain->GetData();
    const float* attack = mAttack->GetData();
    const float* release = mRelease->GetData();
    const float hysteresis = kc.pow10_015;
    const float span = kc.pow10_12 - kc.pow10_03;

    for (unsigned k = 0; k < B; ++k)
        power[k] = rd[k] * rd[k] + id[k] * id[k];

    for (unsigned k = 0; k < B; ++k) {
        power[k] = FlushTiny(power[k]);
        float m;
        float c;
        // When power rises above the average it is tracked with the attack factor; otherwise the
        // old average is kept as m and the release factor is used.
        if (power[k] > avg[k]) {
            m = power[k];
            c = attack[k];
        } else {
            m = avg[k];
            c = release[k];
        }
        // x is 0 with m at or below T*pow10_03, 1 from T*pow10_12 up, and linear between. The
        // coefficient then blends from mSlowFactor to the attack or release factor, so levels well
        // under threshold move slowly.
        const float x = Clamp01((m - T[k] * kc.pow10_03) / (T[k] * span));
        coeff[k] = (1.0f - x) * mSlowFactor + x * c;
        avg[k] += coeff[k] * (power[k] - avg[k]);

        const float A = avg[k];
        const float C = mHysteresisPower[k] * T[k];
        const float D = C * mReductionFactors[k];
        // C is the threshold raised by the hysteresis and D is C times the reduction factor. At or
        // above D, or with no reduction, the gain is 1; between C and D it is A/D; below C it is
        // the table gain for W dB. With T 1, hysteresis 1 and a factor of 10, A 5 gives 0.5 and A
        // 0.5 gives 0.1; falling below C raises the hysteresis until A reaches D again.
        if (A >= D || W[k] <= 0.0f) {
            gain[k] = 1.0f;
            if (mHysteresisPower[k] == hysteresis)
                mHysteresisPower[k] = 1.0f;
        } else if (A > C) {
            gain[k] = A / D;
        } else {
            gain[k] = TableGain(W[k]);
            if (mHysteresisPower[k] == 1.0f)
                mHysteresisPower[k] = hysteresis;
        }
    }

    ApplyGains(re, im, reOut, imOut);
}

void ZSpectralExpander::ProcessComplement(ZBuffer* re, ZBuffer* im, ZBuffer* reOut, ZBuffer* imOut,
                                          ZBuffer* thresholds)
{
    const unsigned B = mBins;
    const float* rd = re->GetData();
    const float* id = im->GetData();
    const float* T = thresholds->GetData();
    float* power = mSpectralPower->GetData();
    float* previous = mOutDelay->GetData();
    float* gain = mSpectralGain->GetData();
    const float* attack = mAttack->GetData();
    const float* release = mRelease->GetData();

    for (unsigned k = 0; k < B; ++k)
        power[k] = rd[k] * rd[k] + id[k] * id[k];
    for (unsigned k = 0; k < B; ++k) {
        // The target is 1 below threshold and 0 at or above it. The gain moves toward it from the
        // previous gain, by the attack factor when rising and the release factor when falling:
        // previous 0, target 1 and attack 0.5 give 0.5, then 0.75.
        const float target = power[k] < T[k] ? 1.0f : 0.0f;
        const float b = previous[k];
        const float c = b < target ? attack[k] : release[k];
        gain[k] = b + c * (target - b);
    }
    // Kept as the previous gains for the next frame.
    mOutDelay->Copy(mSpectralGain);
    ApplyGains(re, im, reOut, imOut);
}

ZSpectralExpander* CreateZSpectralExpander(unsigned bins, float rate)
{
    ZSpectralExpander* expander = new (std::nothrow) ZSpectralExpander();
    if (!expander)
        ZTHROW(2, "Unable to allocate a ZSpectralExpander.");
    try {
        expander->Init(bins, rate);
    } catch (...) {
        delete expander;
        throw;
    }
    return expander;
}

} // namespace osmy
