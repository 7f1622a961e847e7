#pragma once

// The process classes a product derives from: CEffectProcess (controls,
// chunks, host notices, the host interface behind an exception barrier) and
// its real-time and offline forms. The product overrides the protected
// operations; the host reaches them only through IDAEProcess.

#include "CCustomView.h"
#include "CPluginControl.h"
#include "DAETypes.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace osmy::dae {

class CEffectProcess : public IDAEProcess
{
public:
    static constexpr OSType kControlSettingsChunk = FourCC('e', 'l', 'c', 'k');
    static constexpr std::int32_t kDefaultMaxBlock = 32;
    static constexpr std::int32_t kMaxChannels = 48;

    CEffectProcess();
    virtual ~CEffectProcess();
    CEffectProcess(const CEffectProcess&) = delete;
    CEffectProcess& operator=(const CEffectProcess&) = delete;

    void SetStemFormats(std::int32_t input, std::int32_t output);

    // ---- IDAEProcess: every call behind the barrier ----
    void Release() override;
    DAEErr Initialize(IDAEHostProcess* host, std::int32_t maxBlock, double sampleRate) override;
    std::int32_t CountInputs() override { return mInputs; }
    std::int32_t CountOutputs() override { return mOutputs; }
    std::int32_t CountControls() override { return static_cast<std::int32_t>(mControls.size()); }
    std::int32_t GetMasterBypassControl() override { return mBypassControl; }
    DAEErr GetControlInfo(std::int32_t control, DAEControlInfo* info) override;
    DAEErr GetControlName(std::int32_t control, std::int32_t length, char* name) override;
    DAEErr GetControlValue(std::int32_t control, std::int32_t* hostValue) override;
    DAEErr SetControlValue(std::int32_t control, std::int32_t hostValue) override;
    DAEErr SetSampleRate(double rate) override;
    std::int32_t GetLatency() override;
    DAEErr Idle() override;
    std::int32_t CountChunks() override { return static_cast<std::int32_t>(mChunks.size()); }
    DAEErr GetChunkInfo(std::int32_t index, OSType* id, char name[32]) override;
    DAEErr GetChunkSize(OSType id, std::int32_t* size) override;
    DAEErr GetChunk(OSType id, DAEChunkHeader* chunk) override;
    DAEErr SetChunk(OSType id, const DAEChunkHeader* chunk, std::int32_t bytes) override;
    void RenderAudio(float**, float**, std::int32_t) override {}
    std::int32_t GetMeters(std::int32_t*, std::uint8_t*, std::int32_t) override { return 0; }
    void SetOfflineMode(std::int32_t mode) override { mOfflineMode = mode; }
    void SetOfflineBlocks(DAEOfflineBlock* const*, DAEOfflineBlock* const*) override {}
    DAEErr PrepareOffline(bool) override { return kDAENoErr; }
    std::int32_t RenderOffline(bool) override { return 0; }
    DAEErr GetOfflinePosition(std::int32_t, std::int64_t, std::int64_t*) override { return kDAENoErr; }
    std::int32_t GetOfflineMeter(std::int32_t) override { return 0; }
    IDAEView* GetEditorView() override;
    DAEErr GetEditorRect(DAERect* rect) override;
    DAEErr SetEditorPort(void* port) override;
    std::int32_t ForwardEditorEvent(std::int32_t what, std::int32_t detail) override;
    void SetIdleState(bool holds) override { mIdleState.store(holds, std::memory_order_relaxed); }

    // ---- for the product ----
    // Controls are numbered from 1 in order of adding.
    std::int32_t AddControl(std::unique_ptr<CPluginControl> control);
    void SetMasterBypassControl(std::int32_t control) { mBypassControl = control; }
    CPluginControl* GetControl(std::int32_t control) const;
    void AddChunk(OSType id, const std::string& name);
    // Sets a control to a value the plug-in holds already and tells the host (at its next idle
    // call); the value is not applied back to the plug-in.
    void SetControlValueFromPlugIn(std::int32_t control, std::int32_t hostValue);
    void TouchControl(std::int32_t control);
    void ReleaseControl(std::int32_t control);
    // A value the plug-in's editor gives a control: stored, applied to the plug-in as the host
    // applies its own changes, and told to the host (at its next idle call).
    void SetControlValueFromEditor(std::int32_t control, std::int32_t hostValue);
    void* GetPort() const { return mPort; }
    std::int32_t GetMaxRealTimeBlock() const { return mMaxBlock > 0 ? mMaxBlock : kDefaultMaxBlock; }
    double GetSampleRate() const { return mSampleRate; }
    std::int32_t GetOfflineMode() const { return mOfflineMode; }
    bool IsInitialized() const { return mInitialized; }
    // Whether the host holds the process in the SDK's idle state.
    bool InIdleState() const { return mIdleState.load(std::memory_order_relaxed); }
    void SetClipIndicator() { mClipped = true; }
    bool HasClipped() const { return mClipped; }

protected:
    // The effect initialisation of the process's kind. Throws CDAEError to fail.
    virtual void InitEffect() = 0;
    // The host stored a value (already in the control).
    virtual void RecordControlValue(std::int32_t control, std::int32_t hostValue);
    virtual void ApplyHostControlChange(std::int32_t control);
    // Copies the name of a control the SDK does not name itself; false: no name.
    virtual bool CopyControlName(std::int32_t control, std::int32_t length, char* name, std::int16_t* second);
    virtual std::int32_t ReportLatency() { return 0; }
    virtual void ChangeSampleRate(double rate) { mSampleRate = rate; }
    virtual void IdleTime() {}
    virtual DAEErr StateChunkSize(OSType id, std::int32_t* size);
    virtual DAEErr FillStateChunk(OSType id, DAEChunkHeader* chunk);
    virtual DAEErr LoadStateChunk(OSType id, const DAEChunkHeader* chunk, std::int32_t bytes);
    // Editor: the view for the host (owned by the SDK from then on), null for none; the
    // rectangle; the port's arrival (non-null) and departure (null); the host's events.
    virtual CNoResourceView* MakeEditorView() { return nullptr; }
    virtual DAERect ReportEditorRect() { return DAERect(); }
    virtual void AttachToPort(void* port) { mPort = port; }
    virtual std::int32_t ForwardEvent(std::int32_t, std::int32_t) { return 0; }

    std::int32_t mInputs = 1;
    std::int32_t mOutputs = 1;

private:
    struct Notice {
        enum Kind { kValue, kTouch, kRelease } kind;
        std::int32_t control;
        std::int32_t value;
    };
    void Queue(const Notice& notice);
    void Deliver();

    std::vector<std::unique_ptr<CPluginControl>> mControls;
    std::vector<std::pair<OSType, std::string>> mChunks;
    std::int32_t mBypassControl = 0;
    IDAEHostProcess* mHost = nullptr;
    std::int32_t mMaxBlock = 0;
    double mSampleRate = 44100.0;
    std::int32_t mOfflineMode = 0;
    bool mInitialized = false;
    bool mClipped = false;
    std::atomic<bool> mIdleState{false};
    std::mutex mNoticesLock; // never taken on the audio thread
    std::vector<Notice> mNotices;
    std::unique_ptr<CNoResourceView> mView;
    void* mPort = nullptr;
};

class CEffectProcessRTAS : public CEffectProcess
{
public:
    bool IsRealTime() override { return true; }
    void RenderAudio(float** inputs, float** outputs, std::int32_t frames) override;
    std::int32_t GetMeters(std::int32_t* values, std::uint8_t* clips, std::int32_t capacity) override;

protected:
    void InitEffect() override { InitRealTimeEffect(); }
    virtual void InitRealTimeEffect() = 0;
    virtual void RenderRealTimeBlock(float** inputs, float** outputs, std::int32_t frames) = 0;
    virtual std::int32_t ReportChannelMeters(std::int32_t* values, std::uint8_t* clips) = 0;
    // Whether input or output k (from 1) has a host buffer in the block being rendered.
    bool HasInputBuffer(std::int32_t k) const;
    bool HasOutputBuffer(std::int32_t k) const;

private:
    float** mIn = nullptr;
    float** mOut = nullptr;
};

class CEffectProcessAS : public CEffectProcess
{
public:
    bool IsRealTime() override { return false; }
    void SetOfflineBlocks(DAEOfflineBlock* const* inputs, DAEOfflineBlock* const* outputs) override;
    DAEErr PrepareOffline(bool starting) override;
    std::int32_t RenderOffline(bool bypass) override;
    DAEErr GetOfflinePosition(std::int32_t channel, std::int64_t hostPosition, std::int64_t* position) override;
    std::int32_t GetOfflineMeter(std::int32_t channel) override;

protected:
    void InitEffect() override { InitOfflineEffect(); }
    virtual void InitOfflineEffect() = 0;
    virtual void PrepareOfflinePass(bool starting) = 0;
    virtual std::int32_t RenderOfflineBlock(bool bypass) = 0;
    virtual std::int32_t TrackOfflinePosition(std::int32_t k, std::int64_t hostPosition, std::int64_t* position) = 0;
    virtual std::int32_t ReportMeterLevel(std::int32_t channel) = 0;
    // The master bypass changed (the value is in the control).
    virtual void RecordBypassChange(std::int32_t control, std::int32_t hostValue);
    void RecordControlValue(std::int32_t control, std::int32_t hostValue) override;
    // The blocks of input or output k (from 1); null when the host has none. Set during
    // SetOfflineBlocks.
    DAEOfflineBlock* GetInputBlock(std::int32_t k) const;
    DAEOfflineBlock* GetOutputBlock(std::int32_t k) const;

private:
    DAEOfflineBlock* mIn[2] = {};
    DAEOfflineBlock* mOut[2] = {};
};

} // namespace osmy::dae
