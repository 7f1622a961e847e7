/*
 * Implements the process classes behind the host interface; most host calls run inside Barrier,
 * which turns exceptions into error codes. Controls are numbered from 1, and their host values
 * form the SDK's own state chunk. Value changes, touches and releases go into a mutex-guarded
 * queue that Idle hands to the host. The real-time class keeps host buffers only while a block
 * renders; the offline class keeps two input and two output blocks.
 */
#include "CEffectProcess.h"

#include "CDAEError.h"
#include "CEffectGroup.h"

#include <algorithm>
#include <cstring>
#include <exception>

namespace osmy::dae {

namespace {

// Nothing escapes: a CDAEError yields its code and anything else yields kDAEErrGeneric, so the
// host sees only return values.
template <class Body>
DAEErr Barrier(Body&& body) noexcept
{
    try {
        return body();
    } catch (const CDAEError& error) {
        return error.GetCode();
    } catch (...) {
        return kDAEErrGeneric;
    }
}

void PutInt(unsigned char* at, std::int32_t value)
{
    std::memcpy(at, &value, sizeof value);
}

std::int32_t GetInt(const unsigned char* at)
{
    std::int32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

} // namespace

CEffectProcess::CEffectProcess()
{
    // Every process lists the control settings chunk first, so CountChunks is at least 1.
    AddChunk(kControlSettingsChunk, "Control Settings");
}

CEffectProcess::~CEffectProcess() = default;

void CEffectProcess::SetStemFormats(std::int32_t input, std::int32_t output)
{
    // A stem format of 1 gives two channels; any other value gives one.
    mInputs = input == 1 ? 2 : 1;
    mOutputs = output == 1 ? 2 : 1;
}

void CEffectProcess::Release()
{
    try {
        // After this returns, the host's pointer is no longer usable. Exceptions from destructors
        // are swallowed so none reaches the host.
        delete this;
    } catch (...) {
    }
}

DAEErr CEffectProcess::Initialize(IDAEHostProcess* host, std::int32_t maxBlock, double sampleRate)
{
    return Barrier([&] {
        if (mInitialized)
            return kDAENoErr;
        mHost = host;
        mMaxBlock = maxBlock;
        if (sampleRate > 0.0)
            mSampleRate = sampleRate;
        InitEffect();
        // Set only after InitEffect returns, so a throwing InitEffect leaves the process
        // uninitialised and a later Initialize tries again. The current rate then goes to
        // ChangeSampleRate.
        mInitialized = true;
        ChangeSampleRate(mSampleRate);
        return kDAENoErr;
    });
}

CPluginControl* CEffectProcess::GetControl(std::int32_t control) const
{
    // Control numbers run from 1; 0 and anything past the count give null.
    return control >= 1 && control <= static_cast<std::int32_t>(mControls.size())
               ? mControls[static_cast<std::size_t>(control - 1)].get()
               : nullptr;
}

std::int32_t CEffectProcess::AddControl(std::unique_ptr<CPluginControl> control)
{
    mControls.push_back(std::move(control));
    return static_cast<std::int32_t>(mControls.size());
}

void CEffectProcess::AddChunk(OSType id, const std::string& name)
{
    mChunks.emplace_back(id, name);
}

DAEErr CEffectProcess::GetControlInfo(std::int32_t control, DAEControlInfo* info)
{
    return Barrier([&] {
        CPluginControl* found = GetControl(control);
        if (!found || !info)
            return kDAEErrBadIndex;
        found->Describe(*info);
        return kDAENoErr;
    });
}

DAEErr CEffectProcess::GetControlName(std::int32_t control, std::int32_t length, char* name)
{
    return Barrier([&] {
        CPluginControl* found = GetControl(control);
        if (!found || !name || length < 0)
            return kDAEErrBadIndex;
        if (control == mBypassControl) {
            // The SDK names the master bypass: the longest of its names that fits.
            std::string names = found->GetNames(), pick;
            // The names are newline-separated; the loop picks the longest non-empty one of at most
            // length characters, and the first one on ties. With "Master Bypass\nBypass\nByp" and
            // length 8 it picks "Bypass". If none fits, an empty name is written.
            for (std::size_t at = 0; at <= names.size();) {
                std::size_t end = names.find('\n', at);
                if (end == std::string::npos)
                    end = names.size();
                const std::string one = names.substr(at, end - at);
                if (!one.empty() && static_cast<std::int32_t>(one.size()) <= length && one.size() > pick.size())
                    pick = one;
                at = end + 1;
            }
            std::memcpy(name, pick.data(), pick.size());
            name[pick.size()] = '\0';
            return kDAENoErr;
        }
        std::int16_t second = 0;
        // Any other control is named by CopyControlName, which the product may override; false
        // becomes a bad-index error.
        return CopyControlName(control, length, name, &second) ? kDAENoErr : kDAEErrBadIndex;
    });
}

DAEErr CEffectProcess::GetControlValue(std::int32_t control, std::int32_t* hostValue)
{
    CPluginControl* found = GetControl(control);
    if (!found || !hostValue)
        return kDAEErrBadIndex;
    *hostValue = found->GetHostValue();
    return kDAENoErr;
}

DAEErr CEffectProcess::SetControlValue(std::int32_t control, std::int32_t hostValue)
{
    return Barrier([&] {
        CPluginControl* found = GetControl(control);
        if (!found)
            return kDAEErrBadIndex;
        // Stored and recorded first, so the value is in the control when ApplyHostControlChange
        // runs. Before Initialize the value is only kept.
        found->SetHostValue(hostValue);
        RecordControlValue(control, hostValue);
        if (mInitialized)
            ApplyHostControlChange(control);
        return kDAENoErr;
    });
}

void CEffectProcess::SetControlValueFromPlugIn(std::int32_t control, std::int32_t hostValue)
{
    CPluginControl* found = GetControl(control);
    if (!found)
        return;
    // Stored and recorded, but not applied back: the plug-in already holds the value, and the
    // trip through the host range would move it.
    found->SetHostValue(hostValue);
    // A recording failure is swallowed so the host is still told of the change.
    try {
        RecordControlValue(control, hostValue);
    } catch (...) {
    }
    Queue({Notice::kValue, control, hostValue});
}

void CEffectProcess::TouchControl(std::int32_t control)
{
    Queue({Notice::kTouch, control, 0});
}

void CEffectProcess::ReleaseControl(std::int32_t control)
{
    Queue({Notice::kRelease, control, 0});
}

void CEffectProcess::SetControlValueFromEditor(std::int32_t control, std::int32_t hostValue)
{
    CPluginControl* found = GetControl(control);
    if (!found)
        return;
    // Same steps as a host change plus a notice, but outside any barrier, so exceptions from
    // recording or applying reach the editor code that called it.
    found->SetHostValue(hostValue);
    RecordControlValue(control, hostValue);
    if (mInitialized)
        ApplyHostControlChange(control);
    Queue({Notice::kValue, control, hostValue});
}

IDAEView* CEffectProcess::GetEditorView()
{
    IDAEView* result = nullptr;
    // Each call asks the product for a fresh view. A new one replaces and destroys the previous
    // view, a null one keeps it, and an exception leaves the result null.
    Barrier([&] {
        std::unique_ptr<CNoResourceView> view(MakeEditorView());
        if (view)
            mView = std::move(view);
        result = mView.get();
        return kDAENoErr;
    });
    return result;
}

DAEErr CEffectProcess::GetEditorRect(DAERect* rect)
{
    return Barrier([&] {
        if (!rect)
            return kDAEErrGeneric;
        *rect = ReportEditorRect();
        return kDAENoErr;
    });
}

DAEErr CEffectProcess::SetEditorPort(void* port)
{
    return Barrier([&] {
        AttachToPort(port);
        return kDAENoErr;
    });
}

std::int32_t CEffectProcess::ForwardEditorEvent(std::int32_t what, std::int32_t detail)
{
    // Stays 0 when the product's handler throws.
    std::int32_t result = 0;
    Barrier([&] {
        result = ForwardEvent(what, detail);
        return kDAENoErr;
    });
    return result;
}

void CEffectProcess::Queue(const Notice& notice)
{
    std::lock_guard<std::mutex> lock(mNoticesLock);
    mNotices.push_back(notice);
}

void CEffectProcess::Deliver()
{
    std::vector<Notice> notices;
    {
        std::lock_guard<std::mutex> lock(mNoticesLock);
        // The queue is swapped out under the lock and delivered without it. Host callbacks
        // therefore never run with the lock held, and notices queued meanwhile wait for the next
        // Idle.
        notices.swap(mNotices);
    }
    // Without a host, the swapped-out notices are dropped.
    if (!mHost)
        return;
    for (const Notice& notice : notices) {
        switch (notice.kind) {
        case Notice::kValue:
            mHost->ControlValueChanged(notice.control, notice.value);
            break;
        case Notice::kTouch:
            mHost->TouchBegan(notice.control);
            break;
        case Notice::kRelease:
            mHost->TouchEnded(notice.control);
            break;
        }
    }
}

// Both defaults do nothing; CEffectProcessAS overrides recording to catch bypass changes.
void CEffectProcess::RecordControlValue(std::int32_t, std::int32_t) {}

void CEffectProcess::ApplyHostControlChange(std::int32_t) {}

bool CEffectProcess::CopyControlName(std::int32_t control, std::int32_t length, char* name, std::int16_t*)
{
    CPluginControl* found = GetControl(control);
    if (!found)
        return false;
    const std::string& names = found->GetNames();
    // Copies the first newline-separated name, cut to length characters. For example, "Gain\nG"
    // with length 2 gives "Ga".
    DAECopyText(name, length + 1, names.substr(0, names.find('\n')));
    return true;
}

DAEErr CEffectProcess::SetSampleRate(double rate)
{
    return Barrier([&] {
        // Written as a negated comparison so that NaN is refused too.
        if (!(rate > 0.0))
            return kDAEErrGeneric;
        ChangeSampleRate(rate);
        return kDAENoErr;
    });
}

std::int32_t CEffectProcess::GetLatency()
{
    try {
        return mInitialized ? ReportLatency() : 0;
    } catch (...) {
        return 0;
    }
}

DAEErr CEffectProcess::Idle()
{
    return Barrier([&] {
        // The product's idle work runs before delivery, so notices it queues now go out in this
        // same call.
        IdleTime();
        Deliver();
        return kDAENoErr;
    });
}

DAEErr CEffectProcess::GetChunkInfo(std::int32_t index, OSType* id, char name[32])
{
    // Chunks are indexed from 0 in the order added; the name is cut to 31 characters plus its
    // terminator.
    if (index < 0 || index >= CountChunks() || !id)
        return kDAEErrBadIndex;
    *id = mChunks[static_cast<std::size_t>(index)].first;
    if (name)
        DAECopyText(name, 32, mChunks[static_cast<std::size_t>(index)].second);
    return kDAENoErr;
}

DAEErr CEffectProcess::GetChunkSize(OSType id, std::int32_t* size)
{
    return Barrier([&] { return StateChunkSize(id, size); });
}

DAEErr CEffectProcess::GetChunk(OSType id, DAEChunkHeader* chunk)
{
    return Barrier([&] { return FillStateChunk(id, chunk); });
}

DAEErr CEffectProcess::SetChunk(OSType id, const DAEChunkHeader* chunk, std::int32_t bytes)
{
    return Barrier([&] {
        if (!chunk || bytes < kChunkHeaderSize)
            return kDAEErrBadChunk;
        return LoadStateChunk(id, chunk, bytes);
    });
}

// The SDK's own chunk: every control's host value.
DAEErr CEffectProcess::StateChunkSize(OSType id, std::int32_t* size)
{
    if (id != kControlSettingsChunk)
        return kDAEErrBadIndex;
    // Header plus 4 bytes per control; for example, three controls give kChunkHeaderSize + 12.
    if (size)
        *size = kChunkHeaderSize + 4 * CountControls();
    return kDAENoErr;
}

DAEErr CEffectProcess::FillStateChunk(OSType id, DAEChunkHeader* chunk)
{
    if (id != kControlSettingsChunk)
        return kDAEErrBadIndex;
    // A null chunk is answered with success and nothing is written.
    if (!chunk)
        return kDAENoErr;
    chunk->fSize = kChunkHeaderSize + 4 * CountControls();
    chunk->fChunkID = id;
    unsigned char* values = reinterpret_cast<unsigned char*>(chunk) + kChunkHeaderSize;
    // Values are written in control order, with control c at offset 4 * (c - 1) after the header.
    for (std::int32_t c = 1; c <= CountControls(); ++c)
        PutInt(values + 4 * (c - 1), GetControl(c)->GetHostValue());
    return kDAENoErr;
}

DAEErr CEffectProcess::LoadStateChunk(OSType id, const DAEChunkHeader* chunk, std::int32_t bytes)
{
    if (id != kControlSettingsChunk)
        return kDAEErrBadIndex;
    const std::int32_t size = kChunkHeaderSize + 4 * CountControls();
    // The stored size must match the current control count exactly, so a chunk saved with a
    // different number of controls is refused.
    if (chunk->fSize != size || bytes < size)
        return kDAEErrBadChunk;
    const unsigned char* values = reinterpret_cast<const unsigned char*>(chunk) + kChunkHeaderSize;
    // Each value goes through SetControlValue, so it is recorded and, once initialised, applied;
    // per-control errors are ignored.
    for (std::int32_t c = 1; c <= CountControls(); ++c)
        SetControlValue(c, GetInt(values + 4 * (c - 1)));
    return kDAENoErr;
}

// ---------------------------------------------------------------------------
// Real time

void CEffectProcessRTAS::RenderAudio(float** inputs, float** outputs, std::int32_t frames)
{
    // Nothing renders before Initialize, or with no buffers or no frames.
    if (!IsInitialized() || !inputs || !outputs || frames <= 0)
        return;
    try {
        // The buffer arrays are kept only for this block, so HasInputBuffer and HasOutputBuffer
        // answer only inside RenderRealTimeBlock. They are cleared afterwards even when it throws.
        mIn = inputs;
        mOut = outputs;
        RenderRealTimeBlock(inputs, outputs, frames);
    } catch (...) {
    }
    mIn = mOut = nullptr;
}

bool CEffectProcessRTAS::HasInputBuffer(std::int32_t k) const
{
    // Only the first two buffers are checked; k outside 1 to 2 gives false.
    return mIn && k >= 1 && k <= 2 && mIn[k - 1] != nullptr;
}

bool CEffectProcessRTAS::HasOutputBuffer(std::int32_t k) const
{
    return mOut && k >= 1 && k <= 2 && mOut[k - 1] != nullptr;
}

std::int32_t CEffectProcessRTAS::GetMeters(std::int32_t* values, std::uint8_t* clips, std::int32_t capacity)
{
    // The caller's arrays must hold at least one entry per output; otherwise, or on a throw, 0
    // meters are reported.
    if (!values || !clips || capacity < CountOutputs())
        return 0;
    try {
        return ReportChannelMeters(values, clips);
    } catch (...) {
        return 0;
    }
}

// ---------------------------------------------------------------------------
// Offline

void CEffectProcessAS::SetOfflineBlocks(DAEOfflineBlock* const* inputs, DAEOfflineBlock* const* outputs)
{
    // Exactly two entries are read from each non-null array; a null array clears that side.
    for (int c = 0; c < 2; ++c) {
        mIn[c] = inputs ? inputs[c] : nullptr;
        mOut[c] = outputs ? outputs[c] : nullptr;
    }
}

DAEOfflineBlock* CEffectProcessAS::GetInputBlock(std::int32_t k) const
{
    return k >= 1 && k <= 2 ? mIn[k - 1] : nullptr;
}

DAEOfflineBlock* CEffectProcessAS::GetOutputBlock(std::int32_t k) const
{
    return k >= 1 && k <= 2 ? mOut[k - 1] : nullptr;
}

DAEErr CEffectProcessAS::PrepareOffline(bool starting)
{
    if (!IsInitialized())
        return kDAEErrNotInitialized;
    return Barrier([&] {
        PrepareOfflinePass(starting);
        return kDAENoErr;
    });
}

std::int32_t CEffectProcessAS::RenderOffline(bool bypass)
{
    if (!IsInitialized())
        return kDAEErrNotInitialized;
    return Barrier([&] { return RenderOfflineBlock(bypass); });
}

DAEErr CEffectProcessAS::GetOfflinePosition(std::int32_t channel, std::int64_t hostPosition, std::int64_t* position)
{
    if (!IsInitialized() || !position)
        return kDAEErrNotInitialized;
    return Barrier([&] { return TrackOfflinePosition(channel, hostPosition, position); });
}

std::int32_t CEffectProcessAS::GetOfflineMeter(std::int32_t channel)
{
    try {
        // Channels here count from 0, unlike the blocks' 1 and 2; out-of-range channels and throws
        // give 0.
        return channel >= 0 && channel < CountOutputs() ? ReportMeterLevel(channel) : 0;
    } catch (...) {
        return 0;
    }
}

void CEffectProcessAS::RecordControlValue(std::int32_t control, std::int32_t hostValue)
{
    // Only master-bypass changes reach RecordBypassChange; other controls record nothing.
    if (control == GetMasterBypassControl())
        RecordBypassChange(control, hostValue);
}

void CEffectProcessAS::RecordBypassChange(std::int32_t, std::int32_t) {}

} // namespace osmy::dae
