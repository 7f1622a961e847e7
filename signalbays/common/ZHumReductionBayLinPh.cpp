/*
 * Removes hum from each channel in fixed blocks. For each harmonic of the working frequency it
 * makes sine and cosine references, correlates the block with them, and averages correlations and
 * energies over recent blocks. It then subtracts the least-squares estimate, scaled by the depth
 * and tilt gain, along a ramp. An optional rumble high-pass follows by spectrum multiplication
 * with a linear-phase kernel; without it the block is only delayed by kDelay, so both paths share
 * one latency. The result is overlap-added into a per-channel tail whose first kBlock samples are
 * output. A new rumble design goes into the idle response slot and is swapped in at the next
 * block; until Prepare sets mPrepared, blocks go to the base class.
 */
#include "ZHumReductionBayLinPh.h"
#include "ZHumKernels.h"
#include "ZCpuFeatures.h"

#include "ZBuffer.h"
#include "ZElement.h"
#include "ZException.h"
#include "ZFourierTransform.h"
#include "ZGain.h"
#include "ZMessage.h"
#include "ZMessageRegistry.h"
#include "ZXMLElement.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace osmy {

namespace {

constexpr float kTwoPi = 6.2831855f;
// Added to a sine phase to start its cosine reference a quarter turn ahead.
constexpr float kHalfPi = 1.5707964f;

// Ranges and defaults the working parameters are held to, whatever a preset
// or the host wrote into the elements (or into their ranges).
constexpr float kFrequencyMin = 20.0f, kFrequencyMax = 196.0f, kFrequencyDefault = 60.0f;
constexpr float kQMin = 2.0f, kQMax = 50.0f, kQDefault = 20.0f;
constexpr float kDepthMin = 0.0f, kDepthMax = 120.0f, kDepthDefault = 20.0f;
constexpr float kTiltMin = 0.0f, kTiltMax = 1.0f, kTiltDefault = 0.0f;
constexpr float kCutoffMin = 20.0f, kCutoffMax = 500.0f, kCutoffDefault = 20.0f;
// SafeHarmonics turns this index into three harmonics.
constexpr int kHarmonicsDefaultIndex = 2;
// Also the lower end of the band power element's range, reported when there is no level.
constexpr float kBandPowerFloor = -50.0f;

// A missing element reads as −1 and, like zero or a negative count, gives no channels. More than
// kMaxChannels throws.
unsigned HumCheckedChannels(const boost::shared_ptr<ZXMLElement>& element)
{
    const int32_t n = element ? element->GetIntAttribute("numchannels") : -1;
    if (n > static_cast<int32_t>(ZBlockProcessingBay::kMaxChannels))
        throw ZException(ZException::kFailed, ZString("Hum Reduction does not support that many channels."),
                         ZString("ZHumReductionBayLinPh"), __LINE__);
    return n > 0 ? static_cast<unsigned>(n) : 0u;
}

// Modified Bessel function of the first kind, order 0 (the Kaiser window), by
// its power series; beta stays below 10 here, so 30 terms are plenty.
double BesselI0(double x)
{
    // Each term is the previous one times (x / 2k)², giving (x/2)^(2k) / (k!)²; at x = 0 the sum
    // is 1.
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 30; ++k) {
        const double half = x / (2.0 * k);
        term *= half * half;
        sum += term;
    }
    return sum;
}

// Allocates only into an empty slot, so a later Prepare keeps the buffer and its contents.
void MakeBuffer(std::unique_ptr<ZBuffer>& slot, uint32_t length, const char* name)
{
    if (!slot)
        slot = std::make_unique<ZBuffer>(length, name);
}

// One sine period in kTableSize steps, read-only and the same for every bay:
// made once per process (thread-safe static), not once per bay and instance.
const float* SharedSineTable()
{
    // Entry i is sin(2π·i / kTableSize), so table index i stands for i/kTableSize of a turn.
    static const std::vector<float> table = [] {
        std::vector<float> t(ZHumReductionBayLinPh::kTableSize);
        for (unsigned i = 0; i < ZHumReductionBayLinPh::kTableSize; ++i)
            t[i] = static_cast<float>(std::sin(2.0 * M_PI * i / ZHumReductionBayLinPh::kTableSize));
        return t;
    }();
    return table.data();
}

} // namespace

// The channel count is checked before MakeElements runs, so too many channels fail before any
// element is added.
ZHumReductionBayLinPh::ZHumReductionBayLinPh(const boost::shared_ptr<ZXMLElement>& element, ZApp* app)
    : ZBlockProcessingBay(element, app), mChannels(HumCheckedChannels(element))
{
    MakeElements();
}

// The copy gets elements of its own, made as the first constructor makes them. Prepare makes its
// buffers.
ZHumReductionBayLinPh::ZHumReductionBayLinPh(const ZHumReductionBayLinPh& other)
    : ZBlockProcessingBay(other), mChannels(other.mChannels)
{
    MakeElements();
}

// Detaches the six elements that MakeElements gave this bay as processing handler.
ZHumReductionBayLinPh::~ZHumReductionBayLinPh()
{
    for (auto* element : {&mFrequency, &mQElement, &mDepthElement, &mRumbleFrequency, &mHarmonicsElement,
                          &mTiltElement})
        DetachElement(*element);
}

bool ZHumReductionBayLinPh::IsKindOf(const char* className) const
{
    if (className && std::strcmp(className, "ZHumReductionBayLinPhClass") == 0)
        return true;
    return ZBlockProcessingBay::IsKindOf(className);
}

const char* ZHumReductionBayLinPh::GetClassName() const
{
    return "ZHumReductionBayLinPhClass";
}

boost::shared_ptr<ZBay> ZHumReductionBayLinPh::Clone()
{
    return boost::shared_ptr<ZBay>(new ZHumReductionBayLinPh(*this));
}

// ---------------------------------------------------------------------------
// Elements

boost::shared_ptr<ZElement> ZHumReductionBayLinPh::MakeDiscrete(const char* name, const char* const* values,
                                                                 int count, int value, const char* full,
                                                                 const char* medium, const char* shortLabel)
{
    boost::shared_ptr<ZElement> element(new ZElement(name, ZDISCRETE, GetLooper()));
    for (int i = 0; i < count; ++i)
        element->AddDiscreteValue(ZString(values[i]));
    // The starting index is also the default that SafeHarmonics falls back to.
    element->SetDiscrete(value, true);
    element->SetDiscreteDefault(value);
    element->SetLabel(ZString(full), kLabelFull);
    element->SetLabel(ZString(medium), kLabelMedium);
    element->SetLabel(ZString(shortLabel), kLabelShort);
    element->SetArchivable(true);
    element->SetExposed(true);
    return element;
}

void ZHumReductionBayLinPh::MakeElements()
{
    static const char* const kBypassOn[] = {"Bypass", "On"};
    static const char* const kOffOn[] = {"Off", "On"};
    static const char* const kCounts[] = {"1\n", "2\n", "3\n", "4\n", "5\n", "6\n", "7\n", "8\n", "9\n"};

    mFrequency = MakeFloat("HumFrequency", kFrequencyMin, kFrequencyMax, kFrequencyDefault, "Hum Frequency",
                           "HumFreq", "HumF", kUnitsHertz);
    mQElement = MakeFloat("HumQ", kQMin, kQMax, kQDefault, "Hum Q", nullptr, "HumQ");
    mDepthElement = MakeFloat("HumDepth", kDepthMin, kDepthMax, kDepthDefault, "Hum Depth", "HumDpt", "HumD",
                                 kUnitsDecibels);
    mRumbleFrequency = MakeFloat("RumbleFrequency", kCutoffMin, kCutoffMax, kCutoffDefault, "Rumble Frequency",
                                 "RmblFreq", "RblF", kUnitsHertz);
    mMode = MakeDiscrete("HumMode", kBypassOn, 2, 0, "Hum Mode", "HumMod", "HumM");
    mHarmonicsElement =
        MakeDiscrete("HumHarmonics", kCounts, 9, kHarmonicsDefaultIndex, "Hum Harmonics", "HumHrmnic", "HumH");
    // An output for the editor: no default, not stored, not exposed.
    mBandPower.reset(new ZElement("HumBandPower", ZFLOAT, GetLooper()));
    mBandPower->SetRange(kBandPowerFloor, 0.0f, true);
    mBandPower->SetZFloat(kBandPowerFloor, true);
    mBandPower->SetArchivable(false);
    mBandPower->SetExposed(false);
    mTiltElement = MakeFloat("HumHarmonicsTilt", kTiltMin, kTiltMax, kTiltDefault, "Hum Harmonics Tilt",
                             "HumHrmoicTlt", "HumT");
    mRumbleMode = MakeDiscrete("RumbleMode", kOffOn, 2, 0, "Rumble Mode", "RmblMod", "RblM");

    for (auto* element : {&mFrequency, &mQElement, &mDepthElement, &mRumbleFrequency, &mMode, &mHarmonicsElement,
                          &mBandPower, &mTiltElement, &mRumbleMode})
        AddElement(*element);
    // Mode, rumble mode and band power get no handler: the modes are read afresh in each block,
    // and band power is only written.
    for (auto* element : {&mFrequency, &mQElement, &mDepthElement, &mRumbleFrequency, &mHarmonicsElement,
                          &mTiltElement})
        (*element)->AddProcessingHandler(this); // host writes in order, before the next block
}

// A finite value is clamped. A non-finite one takes the element's default when that is finite and
// in range, else fallback. The element is written back only on a change, and !(safe == value) is
// true for a NaN value too. A Q of 80 becomes 50; a NaN frequency with default 60 becomes 60.
float ZHumReductionBayLinPh::SafeValue(ZElement& element, float minimum, float maximum, float fallback)
{
    const float value = element.GetZFloat();
    float safe = value;
    if (!std::isfinite(value)) {
        const float preset = element.GetZFloatDefault();
        safe = std::isfinite(preset) && preset >= minimum && preset <= maximum ? preset : fallback;
    } else {
        safe = std::clamp(value, minimum, maximum);
    }
    if (!(safe == value))
        element.SetZFloat(safe, true);
    return safe;
}

// Indexes 0..8 mean one to nine harmonics. An index outside that range is replaced by the
// element's default, or by kHarmonicsDefaultIndex if that is outside too, and written back.
int ZHumReductionBayLinPh::SafeHarmonics(ZElement& element)
{
    int index = element.GetDiscrete();
    if (index < 0 || index > 8) {
        index = element.GetDiscreteDefault();
        if (index < 0 || index > 8)
            index = kHarmonicsDefaultIndex;
        element.SetDiscrete(index, true);
    }
    return index + 1;
}

// Reads all six working values. ElementChanged keeps each one current afterwards.
void ZHumReductionBayLinPh::LoadWorkingParameters()
{
    mF0 = SafeValue(*mFrequency, kFrequencyMin, kFrequencyMax, kFrequencyDefault);
    mQ = SafeValue(*mQElement, kQMin, kQMax, kQDefault);
    mDepth = SafeValue(*mDepthElement, kDepthMin, kDepthMax, kDepthDefault);
    mTilt = SafeValue(*mTiltElement, kTiltMin, kTiltMax, kTiltDefault);
    mHarmonics = SafeHarmonics(*mHarmonicsElement);
    mCutoff = SafeValue(*mRumbleFrequency, kCutoffMin, kCutoffMax, kCutoffDefault);
}

// ---------------------------------------------------------------------------
// Tables

int ZHumReductionBayLinPh::AveragedBlocks(float rate, float q)
{
    // Blocks to average: rate·q/44100 + 0.9, truncated and capped at kHistory. At 44100 Hz and Q
    // 20 that is 20.9, so 20 blocks; at 48000 Hz and Q 2 it is 3.08, so 3. A NaN or a value below
    // 1 gives 1.
    const float f = rate * q / 44100.0f + 0.9f;
    if (!(f >= 1.0f))
        return 1;
    return std::min(static_cast<int>(f), static_cast<int>(kHistory));
}

int ZHumReductionBayLinPh::HistoryBlocks(float rate)
{
    // This is AveragedBlocks' formula at Q 50, the largest mQ allowed, so it is never below
    // AveragedBlocks(rate, mQ). Averaging therefore reads only entries the shift keeps. At 44100
    // Hz, 50.9 gives 50 before the cap.
    const float h = rate * 50.0f / 44100.0f + 0.9f;
    if (!(h >= 1.0f))
        return 1;
    return std::min(static_cast<int>(h), static_cast<int>(kHistory));
}

double ZHumReductionBayLinPh::RumbleWindowShape(float cutoff)
{
    // Low cutoffs lie inside the window's main lobe: a narrower lobe (small
    // beta) is the steepest slope there. Higher up the slope fits and the
    // stop band gets deeper instead.
    const double c = std::isfinite(cutoff) ? cutoff : kCutoffDefault;
    // beta rises linearly from 3 at 20 Hz to 6 at 200 Hz and stays there; 110 Hz gives 4.5.
    return 3.0 + 3.0 * std::clamp((c - 20.0) / 180.0, 0.0, 1.0);
}

void ZHumReductionBayLinPh::DesignRumbleKernel(float cutoff, float rate, float* taps)
{
    // Kaiser-windowed sinc low-pass at the exact cutoff over taps 1..511,
    // symmetric about tap 256 (tap 0 stays 0), normalised to unit gain at DC;
    // the high-pass is the 256-frame delay minus it, so DC is removed exactly
    // at every cutoff.
    const double beta = RumbleWindowShape(cutoff);
    // The cutoff is held between 1 Hz and 0.45 of the rate, below Nyquist.
    const double fc = std::clamp(static_cast<double>(std::isfinite(cutoff) ? cutoff : kCutoffDefault), 1.0,
                                 0.45 * static_cast<double>(rate));
    const double w = 2.0 * M_PI * fc / static_cast<double>(rate);
    // r is −1 at tap 1 and +1 at tap 2·kDelay − 1, where the window ends.
    const double half = static_cast<double>(kDelay) - 1.0;
    const double norm = BesselI0(beta);
    double sum = 0.0;
    taps[0] = 0.0f;
    double lowpass[kBlock];
    for (unsigned n = 1; n < kBlock; ++n) {
        const double x = static_cast<double>(n) - static_cast<double>(kDelay);
        const double r = x / half;
        const double window = BesselI0(beta * std::sqrt(std::max(0.0, 1.0 - r * r))) / norm;
        // At the centre tap the sinc takes its limit, w/π.
        const double sinc = x == 0.0 ? w / M_PI : std::sin(w * x) / (M_PI * x);
        lowpass[n] = sinc * window;
        // sum is the low-pass's DC gain, divided out below.
        sum += lowpass[n];
    }
    for (unsigned n = 1; n < kBlock; ++n)
        taps[n] = static_cast<float>((n == kDelay ? 1.0 : 0.0) - lowpass[n] / sum);
}

// Gain in dB is tilt·slot·depth/harmonics − depth, turned into a factor as 10^(dB/20). Depth 20
// and tilt 0 give −20 dB, 0.1. With tilt 1 and slot 2 of 3 harmonics it is −6.67 dB, about 0.46.
float ZHumReductionBayLinPh::HarmonicGain(int slot, int harmonics, float depth, float tilt)
{
    const float k = static_cast<float>(std::max(harmonics, 1));
    return std::pow(10.0f, ((tilt * static_cast<float>(slot) * depth) / k - depth) * 0.05f);
}

// ---------------------------------------------------------------------------
// Set-up

float ZHumReductionBayLinPh::Rate() const
{
    const float rate = GetSampleRate();
    // A missing or damaged rate falls back to 44100 Hz, the rate the block-count formulas are
    // scaled to.
    return std::isfinite(rate) && rate > 0.0f ? rate : 44100.0f;
}

bool ZHumReductionBayLinPh::Prepare()
{
    // If the base refuses, nothing is set up and mPrepared is left as it was.
    if (!ZBlockProcessingBay::Prepare())
        return false;
    SetBlockSize(static_cast<int>(kBlock));

    if (!mGain)
        mGain.reset(CreateZGain(false));
    if (!mForward)
        mForward.reset(CreateZFourierTransform(10, ZFourierTransform::kForward, 1));
    if (!mInverse)
        mInverse.reset(CreateZFourierTransform(10, ZFourierTransform::kInverse, 1));
    for (unsigned ch = 0; ch < kMaxChannels; ++ch)
        MakeBuffer(mTail[ch], kFrame, "HumTail");
    MakeBuffer(mFrame, kFrame, "HumFrame");
    MakeBuffer(mImpulse, kFrame, "HumImpulse");
    MakeBuffer(mSpectrumRe, kBins, "HumSpectrumRe");
    MakeBuffer(mSpectrumIm, kBins, "HumSpectrumIm");
    MakeBuffer(mProduct, kBlock, "HumProduct");
    for (int pair = 0; pair < 2; ++pair) {
        MakeBuffer(mResponseRe[pair], kBins, "RumbleResponseRe");
        MakeBuffer(mResponseIm[pair], kBins, "RumbleResponseIm");
    }
    for (unsigned h = 0; h < kSlots; ++h) {
        MakeBuffer(mSine[h], kBlock, "HumSine");
        MakeBuffer(mCosine[h], kBlock, "HumCosine");
    }
    // Four histories per channel and slot: sine and cosine correlation and energy. They are zeroed
    // and reported through StateChanged only when the size differs.
    const size_t histories = static_cast<size_t>(kMaxChannels) * kSlots * 4 * kHistory;
    if (mHistories.size() != histories) {
        mHistories.assign(histories, 0.0f);
        StateChanged();
    }
    // Only the plain class reads the table; the others rotate phasors.
    if (!mSineTable && GetProcessorClass() == 1)
        mSineTable = SharedSineTable();

    // Both paths delay by kDelay: the kernel is centred there, and the unfiltered path shifts by
    // it.
    SetLatency(static_cast<int>(kDelay));
    // The first block follows the mode as it is: no crossfade.
    const bool on = mMode->GetDiscrete() == 1;
    for (bool& wasOn : mWasOn)
        wasOn = on;
    // The user's values, also after a change of the host's block size.
    LoadWorkingParameters();
    // Set before the design, so element and rate changes from now on redesign the rumble filter
    // too.
    mPrepared = true;
    DesignRumbleFilter(mCutoff);
    Reset();
    return true;
}

void ZHumReductionBayLinPh::Reset()
{
    if (IsPristine())
        return;
    for (auto& tail : mTail)
        if (tail)
            tail->Clear();
    std::fill(mHistories.begin(), mHistories.end(), 0.0f);
    // With the last amplitudes at zero, the first block's ramps start from no subtraction.
    std::memset(mLastA, 0, sizeof(mLastA));
    std::memset(mLastB, 0, sizeof(mLastB));
    std::fill(std::begin(mPhase), std::end(mPhase), 0.0f);
    ZBlockProcessingBay::Reset();
}

void ZHumReductionBayLinPh::SampleRateChanged()
{
    // The stop band is a number of bins: at a new rate it covers other frequencies.
    if (mPrepared)
        DesignRumbleFilter(mCutoff);
    ZBlockProcessingBay::SampleRateChanged();
}

void ZHumReductionBayLinPh::SetDefaults() {}

// ---------------------------------------------------------------------------
// Element changes

void ZHumReductionBayLinPh::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    if (message && message->mCode == ZELEMENTCHANGED) {
        ElementChanged(*message);
        return;
    }
    ZBlockProcessingBay::HandleZMessage(message);
}

// Only the named element's working value is refreshed. A frequency change keeps the running
// phases, so the references go on without a jump in phase.
void ZHumReductionBayLinPh::ElementChanged(const ZMessage& message)
{
    if (mFrequency->IsNamedBy(message)) {
        mF0 = SafeValue(*mFrequency, kFrequencyMin, kFrequencyMax, kFrequencyDefault);
    } else if (mQElement->IsNamedBy(message)) {
        mQ = SafeValue(*mQElement, kQMin, kQMax, kQDefault);
    } else if (mDepthElement->IsNamedBy(message)) {
        mDepth = SafeValue(*mDepthElement, kDepthMin, kDepthMax, kDepthDefault);
    } else if (mRumbleFrequency->IsNamedBy(message)) {
        mCutoff = SafeValue(*mRumbleFrequency, kCutoffMin, kCutoffMax, kCutoffDefault);
        // Before Prepare the design is left to Prepare, which reads the value again.
        if (mPrepared)
            DesignRumbleFilter(mCutoff);
    } else if (mHarmonicsElement->IsNamedBy(message)) {
        mHarmonics = SafeHarmonics(*mHarmonicsElement);
    } else if (mTiltElement->IsNamedBy(message)) {
        mTilt = SafeValue(*mTiltElement, kTiltMin, kTiltMax, kTiltDefault);
    }
}

// ---------------------------------------------------------------------------
// Processing

float ZHumReductionBayLinPh::GenerateSine(float frequency, float startPhase, float rate, unsigned n,
                                          float* out) const
{
    // step is in radians per sample. The returned phase is start + n·step as a fraction of a turn,
    // where the last sample read. The next block's first sample reads one step on, so the sine
    // runs on without a jump. With n = 0 it returns 0.
    const float step = kTwoPi * frequency / rate;
    float fraction = 0.0f;
    // x is finite and far below 2^31 turns here, so the integer conversion
    // truncates exactly as std::trunc does.
    humkernels::TableSinePlain(mSineTable, kTableSize, startPhase, step, kTwoPi, n, out);
    if (n > 0) {
        const float x = (startPhase + static_cast<float>(n) * step) / kTwoPi;
        fraction = x - std::trunc(x);
    }
    return kTwoPi * fraction;
}

float ZHumReductionBayLinPh::AdvancePhase(float frequency, float startPhase, float rate, unsigned n)
{
    // The phase GenerateSine would return, computed the same way.
    const float step = kTwoPi * frequency / rate;
    const float x = (startPhase + static_cast<float>(n) * step) / kTwoPi;
    return kTwoPi * (x - std::trunc(x));
}

void ZHumReductionBayLinPh::MakeReferences(float rate)
{
    // The table is set only for processor class 1, so other classes always rotate phasors.
    const bool plain = GetProcessorClass() == 1 && mSineTable;
    for (int h = 1; h <= mHarmonics; ++h) {
        const unsigned slot = static_cast<unsigned>(h - 1);
        const float frequency = static_cast<float>(h) * mF0;
        const float start = mPhase[slot];
        float* sine = mSine[slot]->GetData();
        float* cosine = mCosine[slot]->GetData();
        float energies[2];
        if (plain) {
            mPhase[slot] = GenerateSine(frequency, start, rate, kBlock, sine);
            // The cosine is the same table read a quarter turn ahead; its returned phase is not
            // needed.
            GenerateSine(frequency, start + kHalfPi, rate, kBlock, cosine);
            humkernels::EnergySumsPlain(sine, cosine, kBlock, energies);
        } else {
            // The table oscillator's samples without its table (within its own
            // float phase rounding): at hum steps every read of the 400 KB table
            // misses the cache.
            const float step = kTwoPi * frequency / rate;
            if (UseAvx2()) {
                humkernels::RotatedReferencesAvx2(kTableSize, start, start + kHalfPi, step, kTwoPi, kBlock, sine,
                                                  cosine, energies);
            } else {
                humkernels::RotatedReferencesPacked(kTableSize, start, start + kHalfPi, step, kTwoPi, kBlock, sine,
                                                    cosine);
                // The packed rotor gives no energies, so they are summed afterwards, in the order
                // RotatedReferencesAvx2 reproduces.
                humkernels::EnergySumsPacked(sine, cosine, kBlock, energies);
            }
            // The phase is advanced by the table form's own formula, so each path carries the same
            // phase into the next block.
            mPhase[slot] = AdvancePhase(frequency, start, rate, kBlock);
        }
        // The references serve every channel, so one energy per slot does too.
        mSineEnergy[slot] = energies[0];
        mCosineEnergy[slot] = energies[1];
    }
}

float* ZHumReductionBayLinPh::History(unsigned channel, unsigned slot, unsigned which)
{
    // Layout [channel][slot][which][kHistory]. Which 0 and 2 are the sine and cosine correlations,
    // 1 and 3 their energies, and entry 0 is the newest block.
    return mHistories.data() + ((static_cast<size_t>(channel) * kSlots + slot) * 4 + which) * kHistory;
}

void ZHumReductionBayLinPh::SubtractHum(unsigned channel, float rate)
{
    float* x = mFrame->GetData();
    const int averaged = AveragedBlocks(rate, mQ);
    const int kept = HistoryBlocks(rate);
    // Processor class 1 takes the plain sums; the packed and wide sums differ from them only by
    // rounding.
    const bool packed = GetProcessorClass() != 1;
    const bool wide = packed && UseAvx2();
    // The wide form takes the next harmonic's correlations in the same pass
    // as this one's subtraction.
    float next[2] = {0.0f, 0.0f};
    for (int h = 0; h < mHarmonics; ++h) {
        const unsigned slot = static_cast<unsigned>(h);
        const float* s = mSine[slot]->GetData();
        const float* c = mCosine[slot]->GetData();
        float correlations[2];
        // next holds this slot's correlations from the previous harmonic's fused pass. They were
        // taken on x with the lower harmonics already subtracted, as a call here would see it.
        if (wide && h > 0) {
            correlations[0] = next[0];
            correlations[1] = next[1];
        } else if (wide) {
            humkernels::CorrelationSumsAvx2(s, c, x, kBlock, correlations);
        } else if (packed) {
            humkernels::CorrelationSumsPacked(s, c, x, kBlock, correlations);
        } else {
            humkernels::CorrelationSumsPlain(s, c, x, kBlock, correlations);
        }
        const float sums[4] = {correlations[0], mSineEnergy[slot], correlations[1], mCosineEnergy[slot]};
        float totals[4];
        for (unsigned which = 0; which < 4; ++which) {
            float* history = History(channel, slot, which);
            // The newest value goes in at 0 and the newest averaged entries are summed. All but
            // the oldest kept entry then move up one place for the next block. With averaged 20,
            // the estimate rests on this block and the 19 before it.
            history[0] = sums[which];
            float total = 0.0f;
            for (int i = 0; i < averaged; ++i)
                total += history[i];
            totals[which] = total;
            if (kept > 1)
                std::memmove(history + 1, history, static_cast<size_t>(kept - 1) * sizeof(float));
        }
        // u is minus the part to remove: a gain of 0.1 gives u = −0.9, leaving a tenth of the
        // estimated hum.
        const float u = -(1.0f - HarmonicGain(h, mHarmonics, mDepth, mTilt));
        // Least-squares amplitudes over the averaged blocks are correlation over energy; no energy
        // gives 0.
        const float a = totals[1] > 0.0f ? totals[0] / totals[1] : 0.0f;
        const float b = totals[3] > 0.0f ? totals[2] / totals[3] : 0.0f;
        // The amplitude moves along a ramp over the block: no steps in the output.
        const float step = 1.0f / static_cast<float>(kBlock - 1);
        // The ramp runs from the previous block's estimate at sample 0 to this one at the last
        // sample (t = 1), so the next block starts where this one ends. mLastA and mLastB keep the
        // estimates before u is applied.
        const float a0 = u * mLastA[channel][slot], a1 = u * a;
        const float b0 = u * mLastB[channel][slot], b1 = u * b;
        // While another harmonic follows, the wide form subtracts and takes that harmonic's
        // correlations in one pass.
        if (wide && h + 1 < mHarmonics)
            humkernels::RampSubtractCorrelateAvx2(x, s, c, kBlock, a0, a1, b0, b1, step, mSine[slot + 1]->GetData(),
                                                  mCosine[slot + 1]->GetData(), next);
        else if (wide)
            humkernels::RampSubtractAvx2(x, s, c, kBlock, a0, a1, b0, b1, step);
        else
            humkernels::RampSubtractPlain(x, s, c, kBlock, a0, a1, b0, b1, step);
        mLastA[channel][slot] = a;
        mLastB[channel][slot] = b;
    }
}

void ZHumReductionBayLinPh::DesignRumbleFilter(float cutoff)
{
    const float rate = Rate();
    // Set-up asks again on every notice of block size and rate: the newest
    // design, pending or in use, already answers the same cutoff and rate.
    // (While nothing is pending the audio thread leaves mInUse alone; a swap
    // after the check only puts the newest design in use.)
    const bool pending = mNextReady.load(std::memory_order_acquire);
    const int effective = pending ? 1 - mInUse : mInUse;
    if (mDesignedSlot == effective && cutoff == mDesignedCutoff && rate == mDesignedRate)
        return;
    // Always writes the slot not in use. A design still pending there is replaced, and mNextReady
    // stays set.
    const int next = 1 - mInUse;
    float* impulse = mImpulse->GetData();
    DesignRumbleKernel(cutoff, rate, impulse);
    // The forward transform divides by its length and the inverse does not:
    // the response carries that factor back.
    for (unsigned k = 0; k < kBlock; ++k)
        impulse[k] *= static_cast<float>(kFrame);
    // Zero padding makes the spectrum product a linear convolution as long as block and kernel
    // together fit in kFrame.
    std::fill(impulse + kBlock, impulse + kFrame, 0.0f);
    mForward->TransformReal(mImpulse.get(), mResponseRe[next].get(), mResponseIm[next].get());
    mDesignedSlot = next;
    mDesignedCutoff = cutoff;
    mDesignedRate = rate;
    // Released after the response is written, so the audio thread's acquire sees the whole design
    // before it swaps.
    mNextReady.store(true, std::memory_order_release);
}

void ZHumReductionBayLinPh::ApplyRumbleFilter()
{
    float* frame = mFrame->GetData();
    // Clears what the previous channel or block left past the block.
    std::fill(frame + kBlock, frame + kFrame, 0.0f);
    mForward->TransformReal(mFrame.get(), mSpectrumRe.get(), mSpectrumIm.get());
    float* re = mSpectrumRe->GetData();
    float* im = mSpectrumIm->GetData();
    const float* hr = mResponseRe[mInUse]->GetData();
    const float* hi = mResponseIm[mInUse]->GetData();
    for (unsigned k = 0; k < kBins; ++k) {
        // Complex product of the block's spectrum and the response in use.
        const float r = re[k] * hr[k] - im[k] * hi[k];
        const float i = re[k] * hi[k] + im[k] * hr[k];
        re[k] = r;
        im[k] = i;
    }
    mInverse->TransformReal(mFrame.get(), mSpectrumRe.get(), mSpectrumIm.get());
}

void ZHumReductionBayLinPh::ProcessChannel(unsigned channel, ZBuffer* in, bool rumble, float rate)
{
    float* frame = mFrame->GetData();
    // One frame is shared by all channels, which are processed one at a time.
    std::memcpy(frame, in->GetData(), kBlock * sizeof(float));
    SubtractHum(channel, rate);
    if (rumble) {
        ApplyRumbleFilter();
    } else {
        // Without the filter the block is only delayed by the filter's latency, and the rest of
        // the frame is zeroed, so both paths overlap-add alike.
        std::memmove(frame + kDelay, frame, kBlock * sizeof(float));
        std::fill(frame, frame + kDelay, 0.0f);
        std::fill(frame + kDelay + kBlock, frame + kFrame, 0.0f);
    }
}

void ZHumReductionBayLinPh::ProcessFixedBlock()
{
    const unsigned channels = std::min(mChannels, kMaxChannels);
    if (!mPrepared) {
        ZBlockProcessingBay::ProcessFixedBlock();
        return;
    }
    // A design published by DesignRumbleFilter is taken only here, at a block boundary, so no
    // block mixes two responses.
    if (mNextReady.load(std::memory_order_acquire)) {
        mInUse = 1 - mInUse;
        mNextReady.store(false, std::memory_order_relaxed);
    }
    const float rate = Rate();
    // Anything but 1 is off: a damaged value never leaves the bay processing.
    const bool on = mMode->GetDiscrete() == 1;
    const bool rumble = mRumbleMode->GetDiscrete() == 1;
    bool fadingOut = false;
    // References are needed while any channel still fades out.
    for (unsigned ch = 0; ch < channels; ++ch)
        fadingOut = fadingOut || (!on && mWasOn[ch]);
    if (on || fadingOut) {
        MakeReferences(rate);
    } else {
        // The oscillators keep running, so the estimates kept from before a
        // bypass still match the references when processing resumes.
        for (int h = 1; h <= mHarmonics; ++h)
            mPhase[h - 1] = AdvancePhase(static_cast<float>(h) * mF0, mPhase[h - 1], rate, kBlock);
    }

    // r runs from 0 at the first sample to 1 at the last.
    const float rampStep = 1.0f / static_cast<float>(kBlock - 1);
    float accumulated = 0.0f;
    for (unsigned ch = 0; ch < channels; ++ch) {
        ZBuffer* in = GetInputBlock(ch);
        const float* input = in->GetData();
        float* tail = mTail[ch]->GetData();
        float* frame = mFrame->GetData();
        if (!on) {
            if (mWasOn[ch]) {
                // Switching off: the processed output (with what the previous
                // block left in the tail) fades out against the input fading in.
                ProcessChannel(ch, in, rumble, rate);
                for (unsigned k = 0; k < kBlock; ++k) {
                    const float r = static_cast<float>(k) * rampStep;
                    // After the GainAdd below, position kDelay + k holds tail + (1 − r)·processed
                    // + r·(input − tail), which is (1 − r)·(tail + processed) + r·input. The
                    // processed output fades into the input delayed by kDelay.
                    frame[kDelay + k] = (1.0f - r) * frame[kDelay + k] + r * (input[k] - tail[kDelay + k]);
                }
                // No processed output is left for the blocks after the fade, which bypass.
                std::fill(frame + kDelay + kBlock, frame + kFrame, 0.0f);
                mGain->GainAdd(mFrame.get(), 1.0f, mTail[ch].get());
                mWasOn[ch] = false;
            } else {
                // Bypassed input goes into the tail kDelay late, so the latency holds while
                // bypassed.
                std::memcpy(tail + kDelay, input, kBlock * sizeof(float));
            }
        } else {
            ProcessChannel(ch, in, rumble, rate);
            if (!mWasOn[ch]) {
                for (unsigned k = 0; k < kBlock; ++k) {
                    const float r = static_cast<float>(k) * rampStep;
                    frame[kDelay + k] = r * frame[kDelay + k] + (1.0f - r) * input[k];
                }
                // Dropping the processed block's first kDelay samples keeps them out of the
                // bypassed input the tail still holds there.
                std::fill(frame, frame + kDelay, 0.0f);
            }
            mGain->GainAdd(mFrame.get(), 1.0f, mTail[ch].get());
            const float a = mLastA[ch][0], b = mLastB[ch][0];
            // The band level comes from the fundamental's amplitude √(a² + b²) times kBlock/2,
            // before depth and tilt.
            accumulated += static_cast<float>(kBlock) * 0.5f * std::sqrt(a * a + b * b);
            mWasOn[ch] = true;
        }
        std::memcpy(GetOutputBlock(ch)->GetData(), tail, kBlock * sizeof(float));
        // The tail moves on one block, and its end is cleared for the next overlap-add.
        std::memmove(tail, tail + kBlock, kBlock * sizeof(float));
        std::fill(tail + kBlock, tail + kFrame, 0.0f);
    }
    const float mean = channels > 0 ? accumulated / static_cast<float>(channels) : 0.0f;
    // The level is 20·log10(mean) − 50 dB. A mean of 1 gives −50, the floor, and about 316 gives
    // 0; no level or a damaged one gives the floor.
    const float level = mean > 0.0f && std::isfinite(mean) ? 20.0f * std::log10(mean) - 50.0f : kBandPowerFloor;
    mBandPower->SetZFloat(level, false);
}

} // namespace osmy
