#pragma once

// The product's DAE processes: CTemplateProcess (what the real-time and
// offline forms share: host controls built from the parameter list, control
// values both ways, the 'xmlC' state chunk, latency, rate, idle) and the two
// forms, CTemplateProcessRTAS and CTemplateProcessAS. Host control 1 is the
// master bypass; control n stands for parameter n - 2.

#include "CEffectProcess.h"
#include "ITemplateProcess.h"

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace osmy {

class CTemplateNoUIView;
class ITemplateCustomUI;

class CTemplateProcess : public ITemplateProcess
{
public:
    static constexpr dae::OSType kBypassID = dae::FourCC('b', 'y', 'p', 'a');
    static constexpr dae::OSType kStateChunkID = dae::FourCC('x', 'm', 'l', 'C');
    static constexpr const char* kStateChunkName = "Complete Plugins Settings";
    // Asked for by the module tests only, never listed (ZModuleReport.h).
    static constexpr dae::OSType kReportChunkID = dae::FourCC('O', 's', 'm', 'R');
    static constexpr int kMaxChannels = dae::CEffectProcess::kMaxChannels;

    explicit CTemplateProcess(dae::CEffectProcess& sdk);
    ~CTemplateProcess() override;

    int PushControlValue(int control, int hostValue) override;
    void StoreControlValue(int control, int hostValue) override;
    void BeginControlTouch(int control) override;
    void EndControlTouch(int control) override;
    int PullControlValue(int control, float* value) override;
    int PushEditorControlValue(int control, int hostValue) override;
    // The factory name the group registers the editor's SDK view under, and the view asked for.
    static constexpr dae::OSType kCustomViewName = dae::FourCC('Z', 'L', 'i', 'b');
    static constexpr const char* kCustomViewText = "!ZLib[('NoID')]";

    ITemplateCustomUI* GetCustomUI() const { return mCustomUI.get(); }
    // The host's state as the last idle call polled it.
    int GetHostState() const { return mHostState; }

    // Reports the peak of a block written to output channel c, for the meters.
    void NotePeak(int channel, const float* samples, int n);
    // The meter value of a peak: |peak| * 2^31, at most 0x7FFFFFFF.
    static std::int32_t MeterValue(float peak);

protected:
    // The control set-up: the processing application started, the bypass and one control per
    // parameter added, the latency read. Throws dae::CDAEError when the start fails.
    void BuildHostControls();
    void ApplyControlChange(std::int32_t control);
    bool CopyName(std::int32_t control, std::int32_t length, char* name, std::int16_t* second);
    void ChangeRate(double rate);
    void IdleWork();
    // The 'xmlC' chunk: 56 header bytes, then the state text without a terminator.
    dae::DAEErr StateSize(std::int32_t* size);
    dae::DAEErr FillState(dae::DAEChunkHeader* chunk);
    dae::DAEErr LoadState(const dae::DAEChunkHeader* chunk, std::int32_t bytes);
    // The module report's chunk (ZModuleReport.h): 56 header bytes, then the report's text.
    dae::DAEErr ReportSize(std::int32_t* size);
    dae::DAEErr FillReport(dae::DAEChunkHeader* chunk);
    // (Re)makes the zero and discard blocks at the looper's block size. Not on the audio thread.
    void SizeScratchBlocks();
    // Editor (host window thread; each takes the framework lock).
    dae::CNoResourceView* MakeEditor();
    dae::DAERect EditorRect() const { return mViewRect; }
    void AttachPort(void* port);
    std::int32_t ForwardToEditor(std::int32_t what, std::int32_t detail);

    dae::CEffectProcess& mSDK;
    int mLatency = 0;
    // Fed to an unconnected input, and the sink of an unconnected output: separate blocks.
    std::vector<float> mZeroBlock;
    std::vector<float> mDiscardBlock;
    std::array<std::atomic<float>, kMaxChannels> mHeldPeak{};
    std::array<std::atomic<float>, kMaxChannels> mBlockPeak{};
    std::unique_ptr<ITemplateCustomUI> mCustomUI;
    CTemplateNoUIView* mEditorView = nullptr; // owned by the SDK's view
    dae::DAERect mViewRect;
    void* mPort = nullptr;
    int mHostState = 0;
};

// The overrides both forms share, over the SDK process class of the form.
template <class SDKProcess>
class CTemplateProcessOf : public SDKProcess, public CTemplateProcess
{
public:
    CTemplateProcessOf() : CTemplateProcess(static_cast<dae::CEffectProcess&>(*this))
    {
        this->AddChunk(kStateChunkID, kStateChunkName);
    }

protected:
    void ApplyHostControlChange(std::int32_t control) override { ApplyControlChange(control); }
    bool CopyControlName(std::int32_t control, std::int32_t length, char* name, std::int16_t* second) override
    {
        return CopyName(control, length, name, second);
    }
    std::int32_t ReportLatency() override { return GetLatency(); }
    void ChangeSampleRate(double rate) override
    {
        SDKProcess::ChangeSampleRate(rate);
        ChangeRate(rate);
    }
    void IdleTime() override
    {
        SDKProcess::IdleTime();
        IdleWork();
    }
    dae::DAEErr StateChunkSize(dae::OSType id, std::int32_t* size) override
    {
        if (id == kReportChunkID)
            return ReportSize(size);
        return id == kStateChunkID ? StateSize(size) : SDKProcess::StateChunkSize(id, size);
    }
    dae::DAEErr FillStateChunk(dae::OSType id, dae::DAEChunkHeader* chunk) override
    {
        if (id == kReportChunkID)
            return FillReport(chunk);
        return id == kStateChunkID ? FillState(chunk) : SDKProcess::FillStateChunk(id, chunk);
    }
    dae::DAEErr LoadStateChunk(dae::OSType id, const dae::DAEChunkHeader* chunk, std::int32_t bytes) override
    {
        return id == kStateChunkID ? LoadState(chunk, bytes) : SDKProcess::LoadStateChunk(id, chunk, bytes);
    }
    dae::CNoResourceView* MakeEditorView() override { return MakeEditor(); }
    dae::DAERect ReportEditorRect() override { return EditorRect(); }
    void AttachToPort(void* port) override
    {
        SDKProcess::AttachToPort(port);
        AttachPort(port);
    }
    std::int32_t ForwardEvent(std::int32_t what, std::int32_t detail) override
    {
        return ForwardToEditor(what, detail);
    }
};

class CTemplateProcessRTAS final : public CTemplateProcessOf<dae::CEffectProcessRTAS>
{
public:
    CTemplateProcessRTAS();
    ~CTemplateProcessRTAS() override;
    bool IsBypassed() const { return mBypass.load(std::memory_order_relaxed); }

protected:
    void InitRealTimeEffect() override;
    void RenderRealTimeBlock(float** inputs, float** outputs, std::int32_t n) override;
    std::int32_t ReportChannelMeters(std::int32_t* values, std::uint8_t* clips) override;
    void RecordControlValue(std::int32_t control, std::int32_t hostValue) override;

private:
    std::atomic<bool> mBypass{false};
};

class CTemplateProcessAS final : public CTemplateProcessOf<dae::CEffectProcessAS>
{
public:
    CTemplateProcessAS();
    ~CTemplateProcessAS() override;
    std::int64_t GetProducedSamples() const { return mProducedSamples; }

protected:
    void InitOfflineEffect() override
    {
        HostCall call(*this);
        HostReconfiguration reconfiguring(*this);
        BuildHostControls();
    }
    void PrepareOfflinePass(bool starting) override;
    std::int32_t RenderOfflineBlock(bool bypass) override;
    std::int32_t TrackOfflinePosition(std::int32_t k, std::int64_t hostPosition, std::int64_t* position) override;
    std::int32_t ReportMeterLevel(std::int32_t channel) override;
    void RecordBypassChange(std::int32_t control, std::int32_t hostValue) override;

private:
    std::int64_t mProducedSamples = 0;
};

} // namespace osmy
