/*
 * Noise gate on fixed blocks: for each channel an envelope detector follows the input level, a
 * gate kernel turns each envelope sample into a gain from the threshold and ratio, and the gains
 * are applied to the input. Four float elements (threshold, ratio, attack, release) and a
 * Bypass/On mode are created with the bay. The float values are copied into working fields, held
 * to range, in Prepare and on change notices, while the mode is read fresh each block. Prepare
 * must run before processing: it creates the detectors, gain and envelope buffers once and keeps
 * them across later calls.
 */
#include "ZNoiseGateBay.h"
#include "ZGateKernels.h"

#include "ZBuffer.h"
#include "ZCpuFeatures.h"
#include "ZElement.h"
#include "ZEnvelopeDetector.h"
#include "ZGain.h"
#include "ZMessage.h"
#include "ZMessageRegistry.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>

namespace osmy {

ZNoiseGateBay::ZNoiseGateBay(const boost::shared_ptr<ZXMLElement>& element, ZApp* app)
    : ZBlockProcessingBay(element, app), mChannelCount(std::min(GetChannelCount(), kMaxChannels))
{
    MakeElements();
}

ZNoiseGateBay::ZNoiseGateBay(const ZNoiseGateBay& other)
    : ZBlockProcessingBay(other), mChannelCount(other.mChannelCount)
{
    MakeElements();
}

ZNoiseGateBay::~ZNoiseGateBay()
{
    // Only these four are detached because only they get this bay as processing handler in
    // MakeElements.
    for (auto* element : {&mThresholdElement, &mRatioElement, &mAttackElement, &mReleaseElement})
        DetachElement(*element);
}

bool ZNoiseGateBay::IsKindOf(const char* className) const
{
    if (className && std::strcmp(className, "ZNoiseGateBayClass") == 0)
        return true;
    return ZBlockProcessingBay::IsKindOf(className);
}

const char* ZNoiseGateBay::GetClassName() const
{
    return "ZNoiseGateBayClass";
}

boost::shared_ptr<ZBay> ZNoiseGateBay::Clone()
{
    return boost::shared_ptr<ZBay>(new ZNoiseGateBay(*this));
}

ZEnvelopeDetector* ZNoiseGateBay::GetDetector(unsigned channel) const
{
    // Null for a channel past the count, and for any channel before the first Prepare creates its
    // detector.
    return channel < mChannelCount ? mDetectors[channel].get() : nullptr;
}

// ---------------------------------------------------------------------------
// Elements

void ZNoiseGateBay::MakeElements()
{
    // Threshold runs -60 to 0 dB (default -20); ratio runs 1 to 5, attack 10 to 500 ms and release
    // 50 to 1000 ms.
    mThresholdElement =
        MakeFloat("NoiseGateThreshold", -60.0f, 0.0f, -20.0f, "Noise Gate Threshold", "NosGatThrsh", "NsGT", kUnitsDecibels);
    mRatioElement = MakeFloat("NoiseGateReduction", 1.0f, 5.0f, 2.0f, "Noise Gate Ratio", "NosGatRat", "NsGR");
    mAttackElement = MakeFloat("NoiseGateAttack", 10.0f, 500.0f, 30.0f, "Noise Gate Attack", "NosGatAtck", "NsGA", kUnitsMilliseconds);
    mReleaseElement =
        MakeFloat("NoiseGateRelease", 50.0f, 1000.0f, 100.0f, "Noise Gate Release", "NosGatRls", "NsGR", kUnitsMilliseconds);

    mMode.reset(new ZElement("NoiseGateMode", ZDISCRETE, GetLooper()));
    mMode->AddDiscreteValue(ZString("Bypass"));
    mMode->AddDiscreteValue(ZString("On"));
    // Index 0 is Bypass; ProcessFixedBlock treats only index 1 as on.
    mMode->SetDiscrete(0, true);
    mMode->SetDiscreteDefault(0);
    mMode->SetLabel(ZString("Noise Gate Mode"), kLabelFull);
    mMode->SetLabel(ZString("NosGatMod"), kLabelMedium);
    mMode->SetLabel(ZString("NsGM"), kLabelShort);
    mMode->SetArchivable(true);
    mMode->SetExposed(true);

    // Both monitors are always made, whatever the channel count.
    for (int ch = 0; ch < 2; ++ch) {
        const std::string name = "NoiseGateMonitor" + std::to_string(ch);
        mMonitors[ch].reset(new ZElement(name.c_str(), ZFLOAT, GetLooper()));
        mMonitors[ch]->SetRange(-1.0f, 1.0f, true);
        mMonitors[ch]->SetZFloat(0.0f, true);
        mMonitors[ch]->SetArchivable(false);
        mMonitors[ch]->SetExposed(false);
    }

    for (auto* element : {&mThresholdElement, &mRatioElement, &mAttackElement, &mReleaseElement, &mMode,
                          &mMonitors[0], &mMonitors[1]})
        AddElement(*element);
    // Mode and monitors get no processing handler; the mode is polled each block instead.
    for (auto* element : {&mThresholdElement, &mRatioElement, &mAttackElement, &mReleaseElement})
        (*element)->AddProcessingHandler(this); // host writes in order, before the next block
}

float ZNoiseGateBay::SafeValue(ZElement& element)
{
    // A non-finite value falls back to the element's default and an out-of-range one is clamped,
    // and the corrected value is written back, so a stored ratio of 7 becomes 5 in both the
    // element and the working field.
    float value = element.GetZFloat();
    if (!std::isfinite(value)) {
        value = element.GetZFloatDefault();
        element.SetZFloat(value, true);
    } else if (value < element.Min() || value > element.Max()) {
        value = std::clamp(value, element.Min(), element.Max());
        element.SetZFloat(value, true);
    }
    return value;
}

void ZNoiseGateBay::LoadWorkingValues()
{
    mThreshold = SafeValue(*mThresholdElement);
    mRatio = SafeValue(*mRatioElement);
    mAttack = SafeValue(*mAttackElement);
    mRelease = SafeValue(*mReleaseElement);
    // Detectors exist only after Prepare; before then the values wait in the working fields until
    // Prepare's own call.
    for (unsigned ch = 0; ch < mChannelCount; ++ch) {
        if (mDetectors[ch]) {
            mDetectors[ch]->SetAttack(mAttack);
            mDetectors[ch]->SetRelease(mRelease);
        }
    }
}

// ---------------------------------------------------------------------------
// Messages and set-up

void ZNoiseGateBay::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    // Other messages, and changes to elements not handled here (mode, monitors), go to the base
    // class.
    if (!message || message->mCode != ZELEMENTCHANGED) {
        ZBlockProcessingBay::HandleZMessage(message);
        return;
    }
    // Attack and release are pushed to each detector at once; threshold and ratio are only read by
    // ProcessFixedBlock, so storing them is enough.
    if (mAttackElement->IsNamedBy(*message)) {
        mAttack = SafeValue(*mAttackElement);
        for (unsigned ch = 0; ch < mChannelCount; ++ch)
            if (mDetectors[ch])
                mDetectors[ch]->SetAttack(mAttack);
    } else if (mReleaseElement->IsNamedBy(*message)) {
        mRelease = SafeValue(*mReleaseElement);
        for (unsigned ch = 0; ch < mChannelCount; ++ch)
            if (mDetectors[ch])
                mDetectors[ch]->SetRelease(mRelease);
    } else if (mThresholdElement->IsNamedBy(*message)) {
        mThreshold = SafeValue(*mThresholdElement);
    } else if (mRatioElement->IsNamedBy(*message)) {
        mRatio = SafeValue(*mRatioElement);
    } else {
        ZBlockProcessingBay::HandleZMessage(message);
    }
}

void ZNoiseGateBay::SampleRateChanged()
{
    ZBlockProcessingBay::SampleRateChanged();
    // Existing detectors take the new rate; detectors not yet created get it when Prepare makes
    // them.
    for (unsigned ch = 0; ch < mChannelCount; ++ch)
        if (mDetectors[ch])
            mDetectors[ch]->SetSampleRate(GetSampleRate());
}

// Empty, so element values survive a request for defaults.
void ZNoiseGateBay::SetDefaults() {}

bool ZNoiseGateBay::Prepare()
{
    // If the base Prepare fails, nothing here is allocated.
    if (!ZBlockProcessingBay::Prepare())
        return false;
    SetBlockSize(static_cast<int>(kBlock));
    for (unsigned ch = 0; ch < mChannelCount; ++ch) {
        if (!mDetectors[ch]) {
            StateChanged();
            mDetectors[ch].reset(CreateZEnvelopeDetector(false));
            // These starting times are replaced by the elements' values in LoadWorkingValues
            // below.
            mDetectors[ch]->SetAttack(30.0f);
            mDetectors[ch]->SetRelease(100.0f);
            // The gate opens fully at any level above 0 dB: louder input changes
            // nothing but how long the release would take.
            mDetectors[ch]->SetCeiling(1.0f);
        }
        mDetectors[ch]->SetSampleRate(GetSampleRate());
    }
    if (!mGain)
        mGain.reset(CreateZGain(false));
    if (!mEnvelope)
        mEnvelope.reset(new ZBuffer(kBlock, "gate envelope"));
    if (!mSecondEnvelope)
        mSecondEnvelope.reset(new ZBuffer(kBlock, "gate envelope"));
    // Zero latency: the gain is applied to the same block its envelope is taken from.
    SetLatency(0);
    // Prepare runs on every change of the host's block size: the user's
    // settings stay in force.
    LoadWorkingValues();
    // Reset comes after the values are loaded; it does nothing while the bay is pristine.
    Reset();
    return true;
}

void ZNoiseGateBay::Reset()
{
    // A pristine bay has nothing to clear, so detectors and base state are left alone.
    if (IsPristine())
        return;
    for (unsigned ch = 0; ch < mChannelCount; ++ch)
        if (mDetectors[ch])
            mDetectors[ch]->Reset();
    ZBlockProcessingBay::Reset();
}

// ---------------------------------------------------------------------------
// Processing

float ZNoiseGateBay::GateGain(float envelope, float thresholdPower, float ratio)
{
    // Scalar form of the gate kernel that ProcessFixedBlock runs over whole blocks.
    return gatekernels::GateGainPlain(envelope, thresholdPower, ratio);
}

void ZNoiseGateBay::ProcessFixedBlock()
{
    // Threshold from decibels to a power ratio: -20 dB gives 10^-2 = 0.01.
    const float threshold = std::pow(10.0f, mThreshold / 10.0f);
    // Anything but "On" (a preset may carry -1 or a stale index) passes the input.
    const bool on = mMode->GetDiscrete() == 1;
    // A stereo pair's envelopes in one pass: two independent recursions side by side.
    bool pairDone = false;
    // The pair path needs the mode on, at least two channels, every resource present and processor
    // class not 1; channels from 2 on are still handled one at a time below.
    if (on && mChannelCount >= 2 && mDetectors[0] && mDetectors[1] && mGain && mEnvelope && mSecondEnvelope &&
        GetInputBlock(0) && GetInputBlock(1) && GetOutputBlock(0) && GetOutputBlock(1) && GetProcessorClass() != 1) {
        ZEnvelopeDetector::ProcessPair(*mDetectors[0], GetInputBlock(0), mEnvelope.get(), *mDetectors[1],
                                       GetInputBlock(1), mSecondEnvelope.get());
        pairDone = true;
    }
    for (unsigned ch = 0; ch < mChannelCount; ++ch) {
        ZBuffer* in = GetInputBlock(ch);
        ZBuffer* out = GetOutputBlock(ch);
        if (!in || !out)
            continue;
        // The peak is taken before the bypass check, so the monitors follow the input in both
        // modes.
        if (ch < 2)
            mMonitors[ch]->SetZFloat(in->GetPeak(), false);
        // A missing detector, gain or envelope buffer (before Prepare) falls back to a plain copy,
        // as in Bypass.
        if (!on || !mDetectors[ch] || !mGain || !mEnvelope) {
            out->Copy(*in);
            continue;
        }
        // After the pair pass, channel 1's envelope is in the second buffer; every other channel
        // uses the first, refilled for each channel.
        ZBuffer* envelope = pairDone && ch == 1 ? mSecondEnvelope.get() : mEnvelope.get();
        if (!(pairDone && ch < 2))
            mDetectors[ch]->Process(in, envelope);
        const float* env = envelope->GetData();
        // The output buffer first receives the gains, which mGain->Multiply then combines with the
        // input.
        float* gain = out->GetData();
        // Bounded by the shorter buffer so the kernel stays inside both.
        const uint32_t n = std::min(out->GetLength(), envelope->GetLength());
        // Processor class 1 forces the plain kernel, the same class that skips the pair path;
        // otherwise AVX2 where available, else the packed kernel.
        if (GetProcessorClass() == 1)
            gatekernels::GateGainsPlain(env, gain, n, threshold, mRatio);
        else if (UseAvx2())
            gatekernels::GateGainsAvx2(env, gain, n, threshold, mRatio);
        else
            gatekernels::GateGainsPacked(env, gain, n, threshold, mRatio);
        mGain->Multiply(out, in);
    }
}

} // namespace osmy
