/*
 * Owns one DAE process instance created from an effect type. It is also the host object handed to
 * the instance's Initialize, so control changes and touches come back into an event list guarded
 * by a mutex. Controls are addressed by index starting at 1 and take host values; HostValueOf maps
 * a plain value according to the control's kind. Chunks move as whole byte vectors with the header
 * included. The constructor throws when creation or start-up fails.
 */
#include "ZHostedDaeProcess.h"

#include "CPluginControl.h"
#include "ZHostError.h"

#include <cctype>
#include <cmath>
#include <cstring>

namespace osmy
{

namespace
{
std::string Folded(const std::string& text)
{
    std::string folded;
    for (char c : text)
        if (std::isalnum(static_cast<unsigned char>(c)))
            folded += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return folded;
}
} // namespace

ZHostedDaeProcess::ZHostedDaeProcess(dae::IDAEEffectType& type, std::int32_t maxBlock, double sampleRate)
{
    const dae::DAEErr created = type.CreateProcess(&mProcess);
    if (created != dae::kDAENoErr || !mProcess)
        throw ZHostError("the effect type " + FourCCText(type.GetTypeID()) + " refused the instance (error " +
                         std::to_string(created) + ")");
    // Passing this makes the process report control changes and touches back through the callbacks
    // at the end of the file.
    const dae::DAEErr initialised = mProcess->Initialize(this, maxBlock, sampleRate);
    if (initialised != dae::kDAENoErr)
    {
        // The instance is released here because a destructor does not run for a constructor that
        // throws.
        mProcess->Release();
        mProcess = nullptr;
        throw ZHostError("the instance of " + FourCCText(type.GetTypeID()) + " could not start (error " +
                         std::to_string(initialised) + ")");
    }
}

ZHostedDaeProcess::~ZHostedDaeProcess()
{
    if (mProcess)
        mProcess->Release();
}

dae::DAEControlInfo ZHostedDaeProcess::Info(std::int32_t control) const
{
    dae::DAEControlInfo info;
    if (mProcess->GetControlInfo(control, &info) != dae::kDAENoErr)
        throw ZHostError("no control " + std::to_string(control));
    return info;
}

std::string ZHostedDaeProcess::Name(std::int32_t control, std::int32_t length) const
{
    // One extra byte keeps the name NUL-terminated even when the process fills all length
    // characters.
    std::vector<char> name(static_cast<std::size_t>(std::max(length, 0)) + 1, '\0');
    if (mProcess->GetControlName(control, length, name.data()) != dae::kDAENoErr)
        return std::string();
    return std::string(name.data());
}

std::int32_t ZHostedDaeProcess::FindControl(const std::string& name) const
{
    const std::string wanted = Folded(name);
    // Only the first line of each control's names is compared, and the first match wins; 0 means
    // no control matched.
    for (std::int32_t c = 1; c <= CountControls(); ++c)
    {
        const std::string names = Info(c).names;
        if (Folded(names.substr(0, names.find('\n'))) == wanted)
            return c;
    }
    return 0;
}

std::int32_t ZHostedDaeProcess::GetValue(std::int32_t control) const
{
    std::int32_t value = 0;
    if (mProcess->GetControlValue(control, &value) != dae::kDAENoErr)
        throw ZHostError("no control " + std::to_string(control));
    return value;
}

dae::DAEErr ZHostedDaeProcess::SetValue(std::int32_t control, std::int32_t hostValue)
{
    return mProcess->SetControlValue(control, hostValue);
}

std::int32_t ZHostedDaeProcess::HostValueOf(std::int32_t control, double value) const
{
    const dae::DAEControlInfo info = Info(control);
    switch (info.kind)
    {
    case dae::kControlContinuous:
        return dae::DAEHostRange::FromContinuous(value, info.minimum, info.maximum);
    case dae::kControlDiscrete:
        // Example: with minimum 1, a value of 3.4 becomes step lround(2.4) = 2.
        return dae::DAEHostRange::FromDiscrete(static_cast<int>(std::lround(value - info.minimum)), info.steps);
    default:
        // Any other kind is treated as on or off, with 0.5 as the threshold.
        return value > 0.5 ? dae::kHostValueMax : dae::kHostValueMin;
    }
}

void ZHostedDaeProcess::SetBypass(bool on)
{
    SetValue(mProcess->GetMasterBypassControl(), on ? dae::kHostValueMax : dae::kHostValueMin);
}

bool ZHostedDaeProcess::IsBypassed() const
{
    const std::int32_t control = mProcess->GetMasterBypassControl();
    // A bypass control index of zero or less means the process has none, and it is reported as not
    // bypassed.
    return control > 0 && GetValue(control) > 0;
}

void ZHostedDaeProcess::Idle()
{
    mProcess->Idle();
}

std::vector<std::int32_t> ZHostedDaeProcess::Meters(std::vector<std::uint8_t>* clips)
{
    std::vector<std::int32_t> values(dae::kMaxMeterChannels, 0);
    std::vector<std::uint8_t> flags(dae::kMaxMeterChannels, 0);
    std::int32_t n = 0;
    // Real-time processes fill values and clip flags in one call that returns a count. Offline
    // ones are asked once per output and set no flags, so their flags stay zero.
    if (mProcess->IsRealTime())
        n = mProcess->GetMeters(values.data(), flags.data(), static_cast<std::int32_t>(values.size()));
    else
        for (; n < mProcess->CountOutputs(); ++n)
            values[static_cast<std::size_t>(n)] = mProcess->GetOfflineMeter(n);
    // A negative count from the process leaves both vectors empty.
    values.resize(static_cast<std::size_t>(std::max(n, 0)));
    flags.resize(values.size());
    if (clips)
        *clips = flags;
    return values;
}

std::vector<unsigned char> ZHostedDaeProcess::GetChunk(dae::OSType id, dae::DAEErr* error)
{
    std::int32_t size = 0;
    dae::DAEErr result = mProcess->GetChunkSize(id, &size);
    std::vector<unsigned char> chunk;
    // A reported size below the header's counts as no chunk; the vector stays empty and the error
    // is still passed back.
    if (result == dae::kDAENoErr && size >= dae::kChunkHeaderSize)
    {
        chunk.assign(static_cast<std::size_t>(size), 0);
        auto* header = reinterpret_cast<dae::DAEChunkHeader*>(chunk.data());
        header->fSize = size;
        header->fChunkID = id;
        result = mProcess->GetChunk(id, header);
        // The process may fill less than it announced, so the chunk is cut to the fSize it wrote.
        // An fSize out of range clears the chunk.
        if (result == dae::kDAENoErr && header->fSize >= dae::kChunkHeaderSize && header->fSize <= size)
            chunk.resize(static_cast<std::size_t>(header->fSize));
        else
            chunk.clear();
    }
    if (error)
        *error = result;
    return chunk;
}

dae::DAEErr ZHostedDaeProcess::SetChunk(dae::OSType id, const std::vector<unsigned char>& chunk)
{
    if (chunk.size() < static_cast<std::size_t>(dae::kChunkHeaderSize))
        return mProcess->SetChunk(id, nullptr, static_cast<std::int32_t>(chunk.size()));
    // Aligned copy: the header is read as 32-bit fields.
    std::vector<dae::DAEChunkHeader> aligned((chunk.size() + sizeof(dae::DAEChunkHeader) - 1) /
                                             sizeof(dae::DAEChunkHeader));
    std::memcpy(aligned.data(), chunk.data(), chunk.size());
    return mProcess->SetChunk(id, aligned.data(), static_cast<std::int32_t>(chunk.size()));
}

std::vector<ZDaeHostEvent> ZHostedDaeProcess::Events() const
{
    std::lock_guard<std::mutex> lock(mLock);
    // A copy is returned under the lock that the callbacks below also take.
    return mEvents;
}

void ZHostedDaeProcess::ClearEvents()
{
    std::lock_guard<std::mutex> lock(mLock);
    mEvents.clear();
}

void ZHostedDaeProcess::ControlValueChanged(std::int32_t control, std::int32_t hostValue)
{
    std::lock_guard<std::mutex> lock(mLock);
    mEvents.push_back({ZDaeHostEvent::kValue, control, hostValue});
}

void ZHostedDaeProcess::TouchBegan(std::int32_t control)
{
    std::lock_guard<std::mutex> lock(mLock);
    mEvents.push_back({ZDaeHostEvent::kTouch, control, 0});
}

void ZHostedDaeProcess::TouchEnded(std::int32_t control)
{
    std::lock_guard<std::mutex> lock(mLock);
    mEvents.push_back({ZDaeHostEvent::kRelease, control, 0});
}

} // namespace osmy
