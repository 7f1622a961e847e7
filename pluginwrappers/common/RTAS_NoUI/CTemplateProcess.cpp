/*
 * Connects the SDK effect process (mSDK) to the framework's processing and editor applications,
 * and is shared by the real-time and offline forms. BuildHostControls starts the processing
 * application, adds the bypass and one host control per parameter, then starts the view
 * application. Control i + 2 stands for parameter i when host changes are applied, names are
 * copied and values are pulled. Host-side calls run under HostCall or ZHostEntry, and the editor
 * methods take the framework lock. State travels as a chunk whose header is followed by the state
 * text, and output peaks are gathered per channel for the meters.
 */
#include "CTemplateProcess.h"

#include "CDAEError.h"
#include "CTemplateCustomUI.h"
#include "DAEHostCalls.h"
#include "ZPluginDAEView.h"
#include "ZModuleEditorServices.h"
#include "ZWindow.h"
#include "ZFrameworkLock.h"
#include "ZHostEntry.h"
#include "ZPlugin.h"
#include "ZSignalLooper.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace osmy {

CTemplateProcess::CTemplateProcess(dae::CEffectProcess& sdk) : mSDK(sdk)
{
    // Every channel's held and block peaks start at zero, so the first meter read reports silence.
    for (int c = 0; c < kMaxChannels; ++c) {
        mHeldPeak[static_cast<std::size_t>(c)].store(0.0f);
        mBlockPeak[static_cast<std::size_t>(c)].store(0.0f);
    }
}

CTemplateProcess::~CTemplateProcess()
{
    // The native child goes before the applications do.
    ZFrameworkLockGuard lock;
    ZHostEntry(0, [&] {
        // The editor view drops its pointer to the custom UI before the UI is destroyed, so the
        // view is never left pointing at a freed UI.
        if (mEditorView)
            mEditorView->SetCustomUI(nullptr);
        mCustomUI.reset();
        return 0;
    });
}

void CTemplateProcess::BuildHostControls()
{
    HostCall call(*this);
    // The lambda yields true only once StartProcessingApp has returned; a false result from
    // ZHostEntry becomes the kDAEErrNotInitialized error below.
    const bool started = ZHostEntry(false, [&] {
        StartProcessingApp();
        return true;
    });
    if (!started)
        throw dae::CDAEError(dae::kDAEErrNotInitialized);

    // The bypass is added before any parameter control, and the loop further down reads parameter
    // i's control back as control i + 2.
    const std::int32_t bypass = mSDK.AddControl(
        std::make_unique<dae::CPluginControl_OnOff>(kBypassID, "Master Bypass\nBypass", false));
    mSDK.SetMasterBypassControl(bypass);
    char name[kMaxNameLength + 1];
    for (int i = 0; i < GetParameterCount(); ++i) {
        GetParameterName(i, name, 0);
        // Type 1 becomes a linear control over the parameter's min, max, step and default, type 2
        // becomes a discrete control, and any other type adds no control.
        switch (GetParameterType(i)) {
        case 1:
            mSDK.AddControl(std::make_unique<dae::CPluginControl_Linear>(
                0, name, GetParameterMin(i), GetParameterMax(i), GetParameterStep(i), GetParameterDefault(i),
                dae::CPluginControl_Linear::DecimalPrefixes()));
            break;
        case 2:
            mSDK.AddControl(std::make_unique<dae::CPluginControl_Discrete>(0, name, GetDiscreteMin(i),
                                                                           GetDiscreteMax(i), GetDiscreteDefault(i)));
            break;
        default:
            break;
        }
    }
    // The controls start at the elements' values (a description may set them apart from their defaults).
    for (int i = 0; i < GetParameterCount(); ++i) {
        // A control that is neither continuous nor discrete keeps the value it was made with.
        dae::CPluginControl* control = mSDK.GetControl(i + 2);
        if (auto* continuous = dynamic_cast<dae::CPluginControl_Continuous*>(control))
            continuous->SetContinuous(GetParameterValue(i));
        else if (auto* discrete = dynamic_cast<dae::CPluginControl_Discrete*>(control))
            discrete->SetDiscrete(static_cast<int>(GetParameterValue(i)));
    }
    // mLatency is the sample count the offline pass trims from the start of its output.
    mLatency = GetLatency();
    // The editor last: its proxies read the host controls made above.
    StartViewApp();
}

void CTemplateProcess::ApplyControlChange(std::int32_t control)
{
    dae::CPluginControl* found = mSDK.GetControl(control);
    // The bypass has no parameter behind it, and an index with no control is ignored.
    if (control == mSDK.GetMasterBypassControl() || !found)
        return;
    // Control 5, for example, is parameter 3.
    const int i = control - 2;
    if (auto* continuous = dynamic_cast<dae::CPluginControl_Continuous*>(found)) {
        // A value is passed on only when the control's kind matches the parameter's type: 1 for a
        // float value, 2 for a discrete one.
        if (GetParameterType(i) == 1)
            SetFloatParameter(i, static_cast<float>(continuous->GetContinuous()));
    } else if (auto* discrete = dynamic_cast<dae::CPluginControl_Discrete*>(found)) {
        if (GetParameterType(i) == 2)
            SetDiscreteParameter(i, discrete->GetDiscrete());
    }
}

bool CTemplateProcess::CopyName(std::int32_t control, std::int32_t length, char* name, std::int16_t* second)
{
    // A negative length, a null buffer or an index with no control copies nothing and returns
    // false.
    if (!mSDK.GetControl(control) || !name || length < 0)
        return false;
    if (second)
        *second = 0;
    HostCall call(*this);
    char label[kMaxNameLength + 1];
    // The name is asked for at no more than kMaxNameLength characters, so it fits label.
    const int n = GetParameterName(control - 2, label, std::min<std::int32_t>(length, kMaxNameLength));
    // The copy is cut to length and then terminated, so name needs length + 1 bytes: a
    // 12-character name with length 8 yields its first 8 characters and a '\0' at name[8].
    std::memcpy(name, label, static_cast<std::size_t>(std::min<int>(n, length)));
    name[std::min<int>(n, length)] = '\0';
    return true;
}

void CTemplateProcess::ChangeRate(double rate)
{
    HostCall call(*this);
    HostReconfiguration reconfiguring(*this);
    // Rates that are not finite or lie outside 1 to 10,000,000 are ignored; the rest are rounded,
    // so 44100.4 becomes 44100.
    if (std::isfinite(rate) && rate >= 1.0 && rate <= 1e7)
        SetSampleRate(static_cast<int>(std::lround(rate)));
}

void CTemplateProcess::IdleWork()
{
    HostCall call(*this);
    // Processing ticks and drains its queue before the view does, then the custom UI idles and any
    // audio failure is reported.
    ZHostEntry(0, [&] {
        if (ZPlugin* app = GetProcessingApp()) {
            ITemplateProcess::IdleTick(app);
            app->DrainQueue();
        }
        if (ZPluginDAEView* view = GetViewApp()) {
            ITemplateProcess::IdleTick(view);
            view->DrainQueue();
        }
        if (mCustomUI)
            mCustomUI->Idle();
        ReportAudioFailure();
        // While the SDK's own idle state holds, the host is not asked.
        if (!mSDK.InIdleState())
            mHostState = PollHostState();
        return 0;
    });
}

// ---------------------------------------------------------------------------
// Controls from the framework

int CTemplateProcess::PushControlValue(int control, int hostValue)
{
    // Returns 0 whatever the SDK does with the value.
    mSDK.SetControlValueFromPlugIn(control, hostValue);
    return 0;
}

void CTemplateProcess::StoreControlValue(int control, int hostValue)
{
    // Sets the control's host value directly instead of passing through the SDK's from-plug-in
    // path.
    if (dae::CPluginControl* found = mSDK.GetControl(control))
        found->SetHostValue(hostValue);
}

int CTemplateProcess::PushEditorControlValue(int control, int hostValue)
{
    mSDK.SetControlValueFromEditor(control, hostValue);
    return 0;
}

void CTemplateProcess::BeginControlTouch(int control)
{
    mSDK.TouchControl(control);
}

void CTemplateProcess::EndControlTouch(int control)
{
    mSDK.ReleaseControl(control);
}

int CTemplateProcess::PullControlValue(int control, float* value)
{
    dae::CPluginControl* found = mSDK.GetControl(control);
    // Returns 0 in every case; with a null value, an unknown control or the bypass, *value is left
    // untouched.
    if (!value || !found || control == mSDK.GetMasterBypassControl())
        return 0;
    // A control of neither kind also leaves *value unchanged.
    if (auto* continuous = dynamic_cast<dae::CPluginControl_Continuous*>(found))
        *value = static_cast<float>(continuous->GetContinuous());
    else if (auto* discrete = dynamic_cast<dae::CPluginControl_Discrete*>(found))
        *value = static_cast<float>(discrete->GetDiscrete());
    return 0;
}

// ---------------------------------------------------------------------------
// Editor

dae::CNoResourceView* CTemplateProcess::MakeEditor()
{
    ZFrameworkLockGuard lock;
    std::unique_ptr<dae::CNoResourceView> view;
    try {
        // No editor, or an editor description that made no window: the host gets no view.
        if (!HasEditor() || !GetViewWindow())
            return nullptr;
        // The custom UI and its rectangle are made once, and every later view reuses them.
        if (!mCustomUI) {
            mCustomUI = std::make_unique<CTemplateCustomUI>(GetViewWindow());
            std::int16_t left = 0, top = 0, right = 0, bottom = 0;
            mCustomUI->GetRect(&left, &top, &right, &bottom);
            mViewRect.top = top;
            mViewRect.left = left;
            mViewRect.bottom = bottom;
            mViewRect.right = right;
        }
        // The SDK view and its custom view are sized from the origin to the UI's right and bottom
        // edges.
        view = std::make_unique<dae::CNoResourceView>(mViewRect.right, mViewRect.bottom);
        mEditorView = dynamic_cast<CTemplateNoUIView*>(
            view->AddCustomView(kCustomViewText, 0, 0, mViewRect.right, mViewRect.bottom));
        if (mEditorView)
            mEditorView->SetCustomUI(mCustomUI.get());
        // The caller receives ownership of the view, and mEditorView lives inside it.
        return view.release();
    } catch (const ZException& error) {
        error.Report();
    } catch (const std::exception& error) {
        ZReportUnexpected(error.what());
    }
    // After any thrown error the unique_ptr frees the partly built view, and the custom UI is
    // dropped so the next call builds it afresh.
    mEditorView = nullptr;
    mCustomUI.reset();
    return nullptr;
}

void CTemplateProcess::AttachPort(void* port)
{
    if (!port)
        ZModuleEditorServices::CancelBeforeClose(false);
    // allow is declared before the lock guard, so its destructor runs after the lock is released;
    // on a close, AllowDialogsAfterClose therefore comes after the UI has closed.
    struct AllowDialogs
    {
        bool closing;
        ~AllowDialogs()
        {
            if (closing)
                ZModuleEditorServices::AllowDialogsAfterClose();
        }
    } allow{port == nullptr};
    ZFrameworkLockGuard lock;
    ZHostEntry(0, [&] {
        mPort = port;
        if (port) {
            if (mCustomUI) {
                std::int16_t top = 0, left = 0;
                // The port's bounds give the UI's offset in the window: top -20 and left -10 open
                // it at x 10, y 20, while a positive top or left sets both offsets to zero.
                dae::DAEGetPortBounds(port, &top, &left);
                const bool inside = left <= 0 && top <= 0;
                // The service thread runs the window's X connection from now on.
                ZModuleEditorServices::AttachBackendPump();
                mCustomUI->Open(static_cast<ZWindowHandle>(dae::DAEGetPortWindow(port)), inside ? -left : 0,
                                inside ? -top : 0);
            }
        } else if (mCustomUI) {
            mCustomUI->Close();
        }
        if (mEditorView)
            mEditorView->SetState(port ? 1 : 0);
        return 0;
    });
}

std::int32_t CTemplateProcess::ForwardToEditor(std::int32_t what, std::int32_t detail)
{
    ZFrameworkLockGuard lock;
    // Without a custom UI every event returns 0.
    return mCustomUI ? mCustomUI->ForwardEvent(what, detail) : 0;
}

// ---------------------------------------------------------------------------
// Blocks and meters

void CTemplateProcess::SizeScratchBlocks()
{
    // Both blocks hold at least one sample, even when the block capacity is zero or negative.
    const std::size_t n = static_cast<std::size_t>(std::max(GetBlockCapacity(), 1));
    mZeroBlock.assign(n, 0.0f);
    mDiscardBlock.assign(n, 0.0f);
}

void CTemplateProcess::NotePeak(int channel, const float* samples, int n)
{
    // Bad channels and null samples are ignored; an n of zero or less yields a peak of 0, which
    // never raises the stored value.
    if (channel < 0 || channel >= kMaxChannels || !samples)
        return;
    float peak = 0.0f;
    for (int k = 0; k < n; ++k)
        peak = std::max(peak, std::fabs(samples[k]));
    std::atomic<float>& block = mBlockPeak[static_cast<std::size_t>(channel)];
    // The stored block peak only grows until a meter read resets it to zero.
    if (peak > block.load(std::memory_order_relaxed))
        block.store(peak, std::memory_order_relaxed);
}

std::int32_t CTemplateProcess::MeterValue(float peak)
{
    // Full scale 1.0 maps to 2^31, one past the int32 maximum, so it, anything louder and NaN all
    // give 0x7FFFFFFF; 0.5 gives 1073741824.
    const double scaled = std::fabs(static_cast<double>(peak)) * 2147483648.0;
    if (!(scaled < 2147483647.0))
        return 0x7FFFFFFF;
    return static_cast<std::int32_t>(scaled);
}

// ---------------------------------------------------------------------------
// The 'xmlC' chunk

dae::DAEErr CTemplateProcess::StateSize(std::int32_t* size)
{
    HostCall call(*this);
    const int length = GetStateSize();
    // With a null size the state is still measured, but nothing is reported.
    if (size)
        *size = dae::kChunkHeaderSize + length;
    return dae::kDAENoErr;
}

dae::DAEErr CTemplateProcess::FillState(dae::DAEChunkHeader* chunk)
{
    if (!chunk)
        return dae::kDAENoErr;
    HostCall call(*this);
    // The text measured for the size the host allocated (fSize) goes in, or nothing does.
    const std::int32_t room = chunk->fSize - dae::kChunkHeaderSize;
    char* text = reinterpret_cast<char*>(chunk) + dae::kChunkHeaderSize;
    const int length = GetState(&text, std::max(room, 0));
    // No text gives kDAEErrEmptyChunk; text longer than room, such as 120 bytes into
    // kChunkHeaderSize + 100, gives kDAEErrBadChunk and leaves fSize unchanged.
    if (length < 1)
        return dae::kDAEErrEmptyChunk;
    if (length > room)
        return dae::kDAEErrBadChunk;
    // fSize shrinks to the bytes actually written.
    chunk->fSize = dae::kChunkHeaderSize + length;
    chunk->fChunkID = kStateChunkID;
    return dae::kDAENoErr;
}

dae::DAEErr CTemplateProcess::LoadState(const dae::DAEChunkHeader* chunk, std::int32_t bytes)
{
    // The chunk must hold at least a header and may claim no more than the bytes the host passed.
    if (!chunk || chunk->fSize < dae::kChunkHeaderSize || chunk->fSize > bytes)
        return dae::kDAEErrBadChunk;
    HostCall call(*this);
    const char* text = reinterpret_cast<const char*>(chunk) + dae::kChunkHeaderSize;
    if (!SetState(text, chunk->fSize - dae::kChunkHeaderSize))
        return dae::kDAEErrBadChunk;
    // The loaded values reach the network and the host's controls now, not at the next tick.
    if (ZPlugin* app = GetProcessingApp()) {
        ITemplateProcess::IdleTick(app);
        app->DrainQueue();
    }
    return dae::kDAENoErr;
}

} // namespace osmy
