#include "ZBroadBandReductionBay.h"

#include "ZBuffer.h"
#include "ZBufferHandover.h"
#include "ZElement.h"
#include "ZException.h"
#include "ZMessage.h"
#include "ZMessageRegistry.h"
#include "ZPublishedBuffer.h"
#include "ZXMLElement.h"

#include <cmath>
#include <cstring>

namespace osmy {

namespace {

unsigned CheckedChannels(const boost::shared_ptr<ZXMLElement>& element)
{
    const int32_t n = element ? element->GetIntAttribute("numchannels") : -1;
    if (n > static_cast<int32_t>(ZBlockProcessingBay::kMaxChannels))
        throw ZException(ZException::kFailed, ZString("Noise Reduction does not support that many channels."),
                         ZString("ZBroadBandReductionBay"), __LINE__);
    return n > 0 ? static_cast<unsigned>(n) : 1u;
}

} // namespace

ZBroadBandReductionBay::ZBroadBandReductionBay(const boost::shared_ptr<ZXMLElement>& element, ZApp* app)
    : ZBlockProcessingBay(element, app), mChannels(CheckedChannels(element))
{
    MakeElements();
}

ZBroadBandReductionBay::ZBroadBandReductionBay(const ZBroadBandReductionBay& other)
    : ZBlockProcessingBay(other), ZBroadBandControls(), mChannels(other.mChannels)
{
    MakeElements();
}

ZBroadBandReductionBay::~ZBroadBandReductionBay()
{
    for (unsigned ch = 0; ch < mChannels; ++ch)
        ZPublishedBuffer::Detach(mThresholds[ch].get());
    ZPublishedBuffer::Detach(mSpectrumPower.get());
    for (auto* element : {&mReductions, &mAttack, &mAttackTilt, &mRelease, &mReleaseTilt, &mPreserveAttacks,
                          &mAnalyze, &mContinuousAnalyze, &mAdaptive, &mAdaptTime, &mFloorOffset})
        DetachElement(*element);
}

bool ZBroadBandReductionBay::IsKindOf(const char* className) const
{
    if (className && std::strcmp(className, "ZBroadBandReductionBayClass") == 0)
        return true;
    return ZBlockProcessingBay::IsKindOf(className);
}

const char* ZBroadBandReductionBay::GetClassName() const
{
    return "ZBroadBandReductionBayClass";
}

boost::shared_ptr<ZBay> ZBroadBandReductionBay::Clone()
{
    return boost::shared_ptr<ZBay>(new ZBroadBandReductionBay(*this));
}

// ---------------------------------------------------------------------------
// Elements

boost::shared_ptr<ZElement> ZBroadBandReductionBay::MakeSwitch(const char* name, const char* off, const char* on,
                                                                bool archivable, const char* full,
                                                                const char* medium, const char* shortLabel)
{
    boost::shared_ptr<ZElement> element(new ZElement(name, ZDISCRETE, GetLooper()));
    element->AddDiscreteValue(ZString(off));
    element->AddDiscreteValue(ZString(on));
    element->SetDiscrete(0, true);
    element->SetDiscreteDefault(0);
    element->SetLabel(ZString(full), kLabelFull);
    element->SetLabel(ZString(medium), kLabelMedium);
    element->SetLabel(ZString(shortLabel), kLabelShort);
    element->SetArchivable(archivable);
    element->SetExposed(true);
    return element;
}

boost::shared_ptr<ZElement> ZBroadBandReductionBay::MakeCurve(const char* name, float minimum, float maximum,
                                                               float value, bool archivable)
{
    boost::shared_ptr<ZElement> element(new ZElement(name, ZBUFFER, GetLooper(), ZBroadBandReducer::kBins));
    element->SetZBufferRange(minimum, maximum);
    element->GetZBuffer()->Fill(value);
    element->SetZBuffer(*element->GetZBuffer(), false);
    element->SetArchivable(archivable);
    element->SetExposed(false);
    return element;
}

void ZBroadBandReductionBay::Handle(boost::shared_ptr<ZElement>& element)
{
    // Host writes reach the reducer in order before the next block, and what the
    // bay writes itself at once: never at a tick, whose time the audio does not set.
    element->AddProcessingHandler(this);
}

void ZBroadBandReductionBay::MakeElements()
{
    const auto working = [](float value) {
        auto curve = std::make_unique<ZBuffer>(ZBroadBandReducer::kBins, "ZBuffer");
        curve->Fill(value);
        return curve;
    };
    for (unsigned ch = 0; ch < mChannels; ++ch) {
        const std::string name = "BroadBandThresholds" + std::to_string(ch);
        mThresholds[ch] = MakeCurve(name.c_str(), -96.0f, 0.0f, ZBroadBandReducer::kEmptyThreshold, true);
        AddElement(mThresholds[ch]);
        mWorkingThresholds[ch] = working(ZBroadBandReducer::kEmptyThreshold);
        mThresholdHandovers[ch].reset(
            new ZBufferHandover(ZBroadBandReducer::kBins, ZBroadBandReducer::kEmptyThreshold));
        mThresholds[ch]->SetBufferHandover(mThresholdHandovers[ch]);
        // The views read what the reducer writes from the handover's published copy.
        ZPublishedBuffer::Attach(mThresholds[ch].get(), mThresholdHandovers[ch]->GetPublished());
    }
    mReductions = MakeCurve("BroadBandReductions", 0.0f, 40.0f, ZBroadBandReducer::kDefaultReduction, true);
    mWorkingReductions = working(ZBroadBandReducer::kDefaultReduction);
    mReductionHandover.reset(new ZBufferHandover(ZBroadBandReducer::kBins, ZBroadBandReducer::kDefaultReduction));
    mReductions->SetBufferHandover(mReductionHandover);
    mAttack = MakeFloat("BroadBandAttack", 5.0f, 150.0f, 20.0f, "Broadband Attack", "BrodbndAtck", "BbAk", kUnitsMilliseconds);
    mAttackTilt = MakeFloat("BBAttackTilt", 1.0f, 4.0f, 1.0f, "Broadband Attack Tilt", "BrodbndAtckTl", "BbAT");
    mRelease = MakeFloat("BroadBandRelease", 5.0f, 150.0f, 50.0f, "Broadband Release", "BrodbndRls", "BbRl", kUnitsMilliseconds);
    mReleaseTilt =
        MakeFloat("BBReleaseTilt", 1.0f, 4.0f, 1.0f, "Broadband Release Tilt", "BrodbndRlsTlt", "BbRT");
    mPreserveAttacks = MakeSwitch("BBPreserveAttacks", "off", "on", true, "Broadband Preserve Attacks",
                                  "BrodbndPsvAtk", "BbPA");
    mMode = MakeSwitch("BroadBandMode", "Bypass", "On", true, "Broadband Mode", "BrodbndMod", "BbMd");
    mAnalyze = MakeSwitch("BroadBandAnalyze", "off", "on", false, "Broadband Analyze", "BrodbndAnlyz", "BbAz");
    mContinuousAnalyze = MakeSwitch("BroadBandContinuousAnalyze", "off", "on", false,
                                    "Broadband Continuous Analyze", "BrodbndContnusAnlyz", "BbCA");
    mSpectrumPower = MakeCurve("BroadBandSpectrumPower", -96.0f, 0.0f, 0.0f, false);
    mPublishedSpectrum.reset(new ZPublishedBuffer(ZBroadBandReducer::kBins, 0.0f));
    ZPublishedBuffer::Attach(mSpectrumPower.get(), mPublishedSpectrum);
    mAdaptive = MakeSwitch("BroadBandAdaptive", "off", "on", false, "Enable Adaptive Broadband", "EnAdapBroad",
                           "EAB");
    mAdaptTime = MakeFloat("BBAdaptTime", 0.1f, 30.0f, 5.0f, "Broadband Adapt Time", "BrodbndAdpTm", "BbTm", kUnitsSeconds);
    mFloorOffset =
        MakeFloat("BBFloorOffset", -6.0f, 6.0f, 0.0f, "Broadband Floor Offset", "BrodbndFlrOfst", "BbFO", kUnitsDecibels);
    mHeartbeat = MakeFloat("BBHeartbeat", 0.0f, 65535.0f, 0.0f, "", "", "");
    mHeartbeat->ClearLabels();
    mHeartbeat->SetArchivable(false);
    mHeartbeat->SetExposed(false);

    for (auto* element : {&mReductions, &mAttack, &mAttackTilt, &mRelease, &mReleaseTilt, &mPreserveAttacks,
                          &mMode, &mAnalyze, &mContinuousAnalyze, &mSpectrumPower, &mAdaptive, &mAdaptTime,
                          &mFloorOffset, &mHeartbeat})
        AddElement(*element);
    for (auto* element : {&mReductions, &mAttack, &mAttackTilt, &mRelease, &mReleaseTilt, &mPreserveAttacks,
                          &mAnalyze, &mContinuousAnalyze, &mAdaptive, &mAdaptTime, &mFloorOffset})
        Handle(*element);
}

float ZBroadBandReductionBay::SafeValue(ZElement& element)
{
    float value = element.GetZFloat();
    if (!std::isfinite(value)) {
        value = element.GetZFloatDefault();
        element.SetZFloat(value, true);
    } else if (value < element.Min() || value > element.Max()) {
        value = value < element.Min() ? element.Min() : element.Max();
        element.SetZFloat(value, true);
    }
    return value;
}

void ZBroadBandReductionBay::LoadWorkingCopies()
{
    mReducer.SetAttack(SafeValue(*mAttack), SafeValue(*mAttackTilt));
    mReducer.SetRelease(SafeValue(*mRelease), SafeValue(*mReleaseTilt));
    mReducer.SetPreserveAttacks(mPreserveAttacks->GetDiscrete() == 1);
    mReducer.SetAdaptTime(SafeValue(*mAdaptTime));
    mReducer.SetFloorOffset(SafeValue(*mFloorOffset));
}

// ---------------------------------------------------------------------------
// Set-up

bool ZBroadBandReductionBay::Prepare()
{
    if (!ZBlockProcessingBay::Prepare())
        return false;
    SetBlockSize(static_cast<int>(ZBroadBandReducer::kBlockSize));
    // The working copies come from the elements, which may hold the user's values.
    LoadWorkingCopies();
    // The first preparation makes the reducer's objects (and their latency).
    if (!mReducer.IsPrepared())
        StateChanged();
    mLatencyAhead = LatencyAhead(GetImport(0));
    mReducer.Prepare(mChannels, GetSampleRate());
    SetLatency(mReducer.GetAlgorithmLatency());
    Reset();
    return true;
}

int ZBroadBandReductionBay::PassAfter() const
{
    return mReducer.GetAlgorithmLatency() + 2 * static_cast<int>(ZBroadBandReducer::kFrameSize);
}

void ZBroadBandReductionBay::Reset()
{
    if (IsPristine())
        return;
    mReducer.Reset();
    // A switch set before the reset is for the first audio after it.
    mReducer.RestartAt(mLatencyAhead);
    // Nothing processed is left in the reducer.
    mBypassedFrames = PassAfter();
    ZBlockProcessingBay::Reset();
}

void ZBroadBandReductionBay::SampleRateChanged()
{
    ZBlockProcessingBay::SampleRateChanged();
    mReducer.SetSampleRate(GetSampleRate());
}

void ZBroadBandReductionBay::SetDefaults() {}

void ZBroadBandReductionBay::Request(int request)
{
    if (mInBlock) {
        mReducer.SetRequest(request);
        return;
    }
    // A switch set between blocks is for the audio sent after it: that reaches this bay once
    // the bays before it have passed it on, and the analysis learns the audio sent while the
    // switch was on, not what those bays still held then.
    const int64_t received = mReducer.GetFramesTaken() + GetFillPosition();
    mReducer.ScheduleRequest(request, received + mLatencyAhead);
}

void ZBroadBandReductionBay::ProcessFixedBlock()
{
    ZBuffer* in[kMaxChannels] = {};
    ZBuffer* out[kMaxChannels] = {};
    for (unsigned ch = 0; ch < mChannels; ++ch) {
        in[ch] = GetInputBlock(ch);
        out[ch] = GetOutputBlock(ch);
    }
    TakeCurveEdits();
    mInBlock = true; // the mode logic's own writes come back through Request
    mReducer.ProcessBlock(in, out);
    mInBlock = false;
    PublishCurves();
    // Bypassed, the overlap-add passes the input only to within rounding: once
    // every processed frame has left it, the input itself goes out, bit-exact.
    if (mReducer.GetMode() == ZBroadBandReducer::kBypass) {
        if (mBypassedFrames >= PassAfter())
            PassInput();
        else
            mBypassedFrames += static_cast<int>(ZBroadBandReducer::kBlockSize);
    } else {
        mBypassedFrames = 0;
    }
}

void ZBroadBandReductionBay::TakeCurveEdits()
{
    // Whole curves, between blocks: a hop never mixes two edits. An edit taken is
    // published back once the block is done, so the application side's readers of
    // the published copy end on a curve this side works on.
    for (unsigned ch = 0; ch < mChannels; ++ch) {
        ZBuffer* curve = mWorkingThresholds[ch].get();
        if (mThresholdHandovers[ch]->TakeEdit(curve->GetData(), curve->GetLength()))
            mThresholdsWritten[ch] = true;
    }
    ZBuffer* reductions = mWorkingReductions.get();
    if (mReductionHandover->TakeEdit(reductions->GetData(), reductions->GetLength())) {
        mReductionsWritten = true;
        mReducer.ReductionsChanged();
    }
}

void ZBroadBandReductionBay::PublishCurves()
{
    // The reducer writes the curves in place, hop by hop: the application side gets them
    // once the block is done, and hears of the change only after the copy is its to read.
    for (unsigned ch = 0; ch < mChannels; ++ch) {
        if (!mThresholdsWritten[ch])
            continue;
        mThresholdsWritten[ch] = false;
        const ZBuffer* curve = mWorkingThresholds[ch].get();
        mThresholdHandovers[ch]->Publish(curve->GetData(), curve->GetLength());
        mThresholds[ch]->Changed();
    }
    if (mReductionsWritten) {
        // Back as the reducer holds it (made safe); no notice: nothing new for the views.
        mReductionsWritten = false;
        mReductionHandover->Publish(mWorkingReductions->GetData(), mWorkingReductions->GetLength());
    }
    if (mSpectrumWritten) {
        mSpectrumWritten = false;
        const ZBuffer* power = mSpectrumPower->GetZBuffer();
        mPublishedSpectrum->Publish(power->GetData(), power->GetLength());
        mSpectrumPower->Changed();
    }
}

// ---------------------------------------------------------------------------
// Element changes

void ZBroadBandReductionBay::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    if (message && message->mCode == ZELEMENTCHANGED) {
        ElementChanged(*message);
        return;
    }
    ZBlockProcessingBay::HandleZMessage(message);
}

void ZBroadBandReductionBay::ElementChanged(const ZMessage& message)
{
    if (mAnalyze->IsNamedBy(message)) {
        if (mAnalyze->GetDiscrete() == 1) {
            Request(ZBroadBandReducer::kOneShotRequest);
            if (mContinuousAnalyze->GetDiscrete() == 1)
                mContinuousAnalyze->ProcessingSetDiscrete(0);
        } else {
            Request(mContinuousAnalyze->GetDiscrete() == 1 ? ZBroadBandReducer::kContinuousRequest
                                                           : ZBroadBandReducer::kNoRequest);
        }
    } else if (mContinuousAnalyze->IsNamedBy(message)) {
        if (mContinuousAnalyze->GetDiscrete() == 1) {
            Request(ZBroadBandReducer::kContinuousRequest);
            if (mAnalyze->GetDiscrete() == 1)
                mAnalyze->ProcessingSetDiscrete(0);
        } else {
            Request(mAnalyze->GetDiscrete() == 1 ? ZBroadBandReducer::kOneShotRequest
                                                 : ZBroadBandReducer::kNoRequest);
        }
    } else if (mAdaptive->IsNamedBy(message)) {
        mAnalyze->ProcessingSetDiscrete(0);
        mContinuousAnalyze->ProcessingSetDiscrete(0);
        // Switching the analyses off is handled at once (each write comes back
        // here before it returns); the views hear of it and of the enabled state
        // at the next tick.
        if (mAdaptive->GetDiscrete() == 1) {
            mThresholds[0]->Disable(true, true);
            mMode->ProcessingSetDiscrete(1);
        } else {
            mThresholds[0]->Enable(true, true);
        }
    } else if (mAdaptTime->IsNamedBy(message)) {
        mReducer.SetAdaptTime(SafeValue(*mAdaptTime));
    } else if (mFloorOffset->IsNamedBy(message)) {
        mReducer.SetFloorOffset(SafeValue(*mFloorOffset));
    } else if (mAttack->IsNamedBy(message) || mAttackTilt->IsNamedBy(message)) {
        mReducer.SetAttack(SafeValue(*mAttack), SafeValue(*mAttackTilt));
    } else if (mRelease->IsNamedBy(message) || mReleaseTilt->IsNamedBy(message)) {
        mReducer.SetRelease(SafeValue(*mRelease), SafeValue(*mReleaseTilt));
    } else if (mPreserveAttacks->IsNamedBy(message)) {
        mReducer.SetPreserveAttacks(mPreserveAttacks->GetDiscrete() == 1);
    }
    // A notice of the reductions brings nothing to do: the edit itself comes through
    // its handover, taken at the start of the next block (TakeCurveEdits).
}

// ---------------------------------------------------------------------------
// What the reducer reads and writes

bool ZBroadBandReductionBay::IsOn()
{
    return mMode->GetDiscrete() == 1;
}

bool ZBroadBandReductionBay::IsAdaptive()
{
    return mAdaptive->GetDiscrete() == 1;
}

ZBuffer* ZBroadBandReductionBay::GetThresholds(int channel)
{
    return mWorkingThresholds[channel].get();
}

ZBuffer* ZBroadBandReductionBay::GetReductions()
{
    return mWorkingReductions.get();
}

void ZBroadBandReductionBay::ThresholdsChanged(int channel)
{
    mThresholdsWritten[channel] = true;
}

void ZBroadBandReductionBay::SetThresholds(int channel, const ZBuffer& profile)
{
    mWorkingThresholds[channel]->Copy(profile);
    mThresholdsWritten[channel] = true;
}

// The mode logic's writes take effect here and now, in the block that made them
// (the bay handles each before the write returns); views hear of them at the tick.

void ZBroadBandReductionBay::SetAnalysis(int value)
{
    mAnalyze->ProcessingSetDiscrete(value);
}

void ZBroadBandReductionBay::SetContinuousAnalysis(int value)
{
    mContinuousAnalyze->ProcessingSetDiscrete(value);
}

void ZBroadBandReductionBay::SetAdaptive(int value, bool enable)
{
    if (enable)
        mAdaptive->Enable(true, true);
    mAdaptive->ProcessingSetDiscrete(value);
}

void ZBroadBandReductionBay::SetModeOn()
{
    mMode->ProcessingSetDiscrete(1);
}

void ZBroadBandReductionBay::PublishSpectrum(const ZBuffer& power)
{
    mSpectrumPower->SetZBuffer(power, true);
    mSpectrumWritten = true;
}

void ZBroadBandReductionBay::PublishHeartbeat(unsigned value)
{
    mHeartbeat->SetZFloat(static_cast<float>(value), false);
}

} // namespace osmy
