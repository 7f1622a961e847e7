/*
 * Passes each input channel's block unchanged to its export while measuring it for meter elements.
 * Construction sets the channel count and meter interval, publishes one import and export pair per
 * channel and creates the elements; Prepare later adds one envelope detector per channel. Each
 * ProcessBlock copies the samples, updates a held peak that expires after the meter interval and
 * publishes it in dB. It also copies the detector's over-event count into the clip count element
 * and advances the heartbeat. Calibration and clip reset changes arrive through HandleZMessage.
 */
#include "ZMeterBay.h"

#include "ZBuffer.h"
#include "ZClassRegistry.h"
#include "ZElement.h"
#include "ZEnvelopeDetector.h"
#include "ZException.h"
#include "ZMessage.h"
#include "ZMessageRegistry.h"
#include "ZPort.h"
#include "ZXMLElement.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace osmy {

namespace {

void CheckChannels(int channels)
{
    // Only the upper bound is checked. A negative count, including the -1 used when there is no
    // XML element, becomes zero channels in MakePorts.
    if (channels > ZMeterBay::kMaxChannels)
        throw ZException(ZException::kFailed, ZString("A meter bay has at most two channels"),
                         ZString("ZMeterBay"), __LINE__);
}

} // namespace

ZMeterBay::ZMeterBay(const char* name, int channels) : ZSignalBay(name)
{
    CheckChannels(channels);
    MakePorts(channels);
    CreateElements();
}

ZMeterBay::ZMeterBay(const boost::shared_ptr<ZXMLElement>& element, ZApp* app) : ZSignalBay(element, app)
{
    const int channels = element ? element->GetIntAttribute("numchannels") : -1;
    CheckChannels(channels);
    MakePorts(channels);
    CreateElements();
}

// Only the channel count is copied. Elements, detectors and peak state start empty and are rebuilt
// by SampleRateChanged, CreateElements and a later Prepare.
ZMeterBay::ZMeterBay(const ZMeterBay& other) : ZSignalBay(other), mChannels(other.mChannels)
{
    SampleRateChanged();
    CreateElements();
}

ZMeterBay::~ZMeterBay()
{
    for (auto* element : {&mCalibration, &mClipReset})
        if (*element)
            (*element)->RemoveHandler(this);
}

void ZMeterBay::MakePorts(int channels)
{
    mChannels = std::max(channels, 0);
    SampleRateChanged();
    for (int i = 0; i < mChannels; ++i) {
        PublishImport(new ZSignalPort("input", ZPort::kAudio));
        PublishExport(new ZSignalPort("output", ZPort::kAudio));
    }
}

bool ZMeterBay::IsKindOf(const char* className) const
{
    if (className && std::strcmp(className, "ZMeterBayClass") == 0)
        return true;
    return ZSignalBay::IsKindOf(className);
}

const char* ZMeterBay::GetClassName() const
{
    return "ZMeterBayClass";
}

boost::shared_ptr<ZXMLElement> ZMeterBay::ExtractHeader()
{
    boost::shared_ptr<ZXMLElement> element = ZSignalBay::ExtractHeader();
    element->SetIntAttribute("numchannels", mChannels);
    return element;
}

boost::shared_ptr<ZBay> ZMeterBay::Clone()
{
    return boost::shared_ptr<ZBay>(new ZMeterBay(*this));
}

// Maps the calibration choice to the meter floor in dB: index 0 gives -48 and index 2 gives -144.
// Index 1, any other index, or no calibration element gives -96, which matches the default choice
// set in CreateElements.
float ZMeterBay::Floor() const
{
    const int index = mCalibration ? mCalibration->GetDiscrete() : 1;
    switch (index) {
    case 0:
        return -48.0f;
    case 2:
        return -144.0f;
    default:
        return -96.0f;
    }
}

// Every element is prefixed with the bay's name and is made neither archivable nor exposed.
void ZMeterBay::CreateElements()
{
    const std::string prefix = GetName();
    auto make = [&](const std::string& name, int type) {
        boost::shared_ptr<ZElement> element(new ZElement(name.c_str(), type, GetLooper()));
        element->SetArchivable(false);
        element->SetExposed(false);
        AddElement(element);
        return element;
    };
    mCalibration = make(prefix + "MeterCalibration", ZDISCRETE);
    for (const char* choice : {"-48 dB", "-96 dB", "-144 dB"})
        mCalibration->AddDiscreteValue(ZString(choice));
    mCalibration->SetDiscrete(1, true);
    mCalibration->SetDiscreteDefault(1);
    mCalibration->AddHandler(this);

    mClipReset = make(prefix + "ClipReset", ZDISCRETE);
    for (const char* choice : {"Reset Me", "Reset Complete"})
        mClipReset->AddDiscreteValue(ZString(choice));
    mClipReset->SetDiscrete(1, true);
    mClipReset->SetDiscreteDefault(1);
    mClipReset->AddHandler(this);

    mHeartbeatElement = make(prefix + "Heartbeat", ZFLOAT);
    mHeartbeatElement->SetRange(0.0f, 65535.0f, true);
    mHeartbeatElement->SetZFloat(0.0f, true);
    mHeartbeatElement->SetZFloatDefault(0.0f);

    // Peak ranges start from the floor of the calibration element, which was just set to index 1,
    // so they run from -96 to 0.
    const float floor = Floor();
    for (int i = 0; i < mChannels; ++i) {
        const std::string number = std::to_string(i);
        mClipCount[i] = make(prefix + "ClipCountChannel" + number, ZFLOAT);
        mClipCount[i]->SetRange(0.0f, 1000.0f, true);
        mClipCount[i]->SetZFloat(0.0f, true);
        mClipCount[i]->SetZFloatDefault(0.0f);
        mPeak[i] = make(prefix + "InstPeakdBChannel" + number, ZFLOAT);
        mPeak[i]->SetRange(floor, 0.0f, true);
        mPeak[i]->SetZFloat(floor, true);
        mPeak[i]->SetZFloatDefault(floor);
    }
}

void ZMeterBay::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    if (message && message->mCode == ZELEMENTCHANGED && message->HasItem("elementid")) {
        if (mCalibration && mCalibration->IsNamedBy(*message)) {
            // Drained on the audio thread: the range is set quietly and the
            // value marked, so the views hear of both at the next tick and
            // nothing is posted (allocated) here.
            const float floor = Floor();
            for (int i = 0; i < mChannels; ++i) {
                if (!mPeak[i])
                    continue;
                mPeak[i]->SetRange(floor, 0.0f, true);
                mPeak[i]->SetZFloat(floor, false);
            }
        } else if (mClipReset && mClipReset->IsNamedBy(*message)) {
            for (int i = 0; i < mChannels; ++i)
                ResetClipCount(i);
        }
        return;
    }
    ZSignalBay::HandleZMessage(message);
}

void ZMeterBay::ResetClipCount(int channel)
{
    // Only the named channel's detector is cleared, yet every channel's clip count element is set
    // to zero. HandleZMessage calls this for each channel, so a clip reset clears all detectors.
    if (channel >= 0 && channel < mChannels && mDetectors[channel])
        mDetectors[channel]->SetOverEvents(0);
    for (int i = 0; i < mChannels; ++i)
        if (mClipCount[i])
            mClipCount[i]->SetZFloat(0.0f, false);
}

void ZMeterBay::SampleRateChanged()
{
    // Ten meter intervals per second, rounded up: 44100 Hz gives 4410 frames, which matches the
    // member default.
    mMeterInterval = std::ceil(GetSampleRate() / 10.0f);
}

bool ZMeterBay::Prepare()
{
    if (!ZSignalBay::Prepare())
        return false;
    for (int i = 0; i < mChannels; ++i) {
        // An existing detector is kept, so a repeated Prepare keeps its over-event count. A
        // throwing or null creation makes Prepare fail, and detectors of earlier channels stay in
        // place.
        if (mDetectors[i])
            continue;
        try {
            mDetectors[i].reset(CreateZEnvelopeDetector(false));
        } catch (const ZException&) {
            return false;
        }
        if (!mDetectors[i])
            return false;
        mDetectors[i]->SetSampleRate(GetSampleRate());
        mDetectors[i]->SetAttack(30.0f);
        mDetectors[i]->SetRelease(3000.0f);
        mDetectors[i]->SetPeakHoldTime(3.0f);
    }
    return true;
}

void ZMeterBay::Reset()
{
    ZSignalBay::Reset();
    for (int i = 0; i < mChannels; ++i) {
        // The held peak is cleared as well, so the first block after a reset sets it afresh.
        if (mPeak[i])
            mPeak[i]->SetZFloat(-144.0f, false);
        mFramesSincePeak[i] = 0;
        mHeldPeak[i] = 0.0f;
    }
}

void ZMeterBay::ProcessBlock(int64_t, uint64_t count, int)
{
    // Channels without a matching published import and export are skipped.
    for (int i = 0; i < mChannels && i < CountImports() && i < CountExports(); ++i) {
        ZSignalPort* in = mImports[static_cast<std::size_t>(i)]->AsSignalPort();
        ZSignalPort* out = mExports[static_cast<std::size_t>(i)]->AsSignalPort();
        if (!in || !out || !in->GetBuffer() || !out->GetBuffer()) {
            if (out)
                out->SetValidCount(0);
            continue;
        }
        const ZBuffer* source = in->GetBuffer();
        ZBuffer* destination = out->GetBuffer();
        const uint32_t n = static_cast<uint32_t>(
            std::min<uint64_t>({count, source->GetLength(), destination->GetLength()}));
        // When the export shares the import's buffer the samples are already in place, so the copy
        // is skipped.
        if (source != destination && n > 0)
            std::memcpy(destination->GetData(), source->GetData(), n * sizeof(float));

        // Only the block's own samples count, not what the buffer held beyond them.
        float peak = 0.0f;
        for (uint32_t k = 0; k < n; ++k)
            peak = std::max(peak, std::fabs(source->GetData()[k]));
        mFramesSincePeak[i] += n;
        // A louder or equal block replaces the held peak at once; a quieter one replaces it only
        // once more than the meter interval of frames has passed. With a 4410-frame interval and
        // 512-frame blocks, a held 0.5 survives eight quieter blocks. The ninth, at 4608 frames,
        // replaces it.
        if (mHeldPeak[i] <= peak || static_cast<float>(mFramesSincePeak[i]) > mMeterInterval) {
            mHeldPeak[i] = peak;
            mFramesSincePeak[i] = 0;
        }
        // A held peak of zero gives minus infinity instead of the log of zero; a held peak of 0.5
        // gives about -6.02 dB.
        const float level = mHeldPeak[i] > 0.0f ? 20.0f * std::log10(mHeldPeak[i])
                                                : -std::numeric_limits<float>::infinity();
        int overs = 0;
        if (mDetectors[i]) {
            mDetectors[i]->MeasureSamples(source->GetData(), n);
            overs = mDetectors[i]->GetOverEvents();
        }
        if (mPeak[i])
            mPeak[i]->SetZFloat(level, false);
        // The clip count is written only when it differs from the detector's count, so it is not
        // re-marked on every block.
        if (mClipCount[i] && mClipCount[i]->GetZFloat() != static_cast<float>(overs))
            mClipCount[i]->SetZFloat(static_cast<float>(overs), false);
        out->SetValidCount(n);
    }
    // The 16-bit heartbeat wraps to 0 after 65535, which is the top of its element's range.
    ++mHeartbeat;
    if (mHeartbeatElement)
        mHeartbeatElement->SetZFloat(static_cast<float>(mHeartbeat), false);
}

ZEnvelopeDetector* ZMeterBay::GetDetector(int channel) const
{
    return channel >= 0 && channel < mChannels ? mDetectors[channel].get() : nullptr;
}

boost::shared_ptr<ZElement> ZMeterBay::GetPeakElement(int channel) const
{
    return channel >= 0 && channel < mChannels ? mPeak[channel] : boost::shared_ptr<ZElement>();
}

boost::shared_ptr<ZElement> ZMeterBay::GetClipCountElement(int channel) const
{
    return channel >= 0 && channel < mChannels ? mClipCount[channel] : boost::shared_ptr<ZElement>();
}

void ZMeterBay::AddFrameworkClasses()
{
    AddFrameworkClass("ZMeterBayClass", &MakeStandardCreator<ZMeterBay>);
}

} // namespace osmy
