#include "ZVSTPlugin.h"

#include "MorvaneEditorLink.h"
#include "MorvaneProduct.h"
#include "ZAlert.h"
#include "ZAudioDocument.h"
#include "ZBay.h"
#include "ZException.h"
#include "ZFrameworkLock.h"
#include "ZHostEntry.h"
#include "ZInputBay.h"
#include "ZMessageRegistry.h"
#include "ZModuleReport.h"
#include "ZPlugin.h"
#include "ZSignalLooper.h"
#include "ZVSTEditor.h"
#include "ZModuleEditorServices.h"
#include "ZVSTSetParameterFn.h"
#include "ZVstSnapshotRequest.h"
#include "ZWindow.h"
#include "ZXMLElement.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <optional>

namespace osmy {

namespace {

// The live effects of the module. Only touched with the framework lock held.
std::vector<ZVSTPlugin*>& Instances()
{
    static std::vector<ZVSTPlugin*> instances;
    return instances;
}

// The effect the host is calling on this thread (the innermost call), or null.
thread_local const ZVSTPlugin* tCalledEffect = nullptr;

} // namespace

// Marks the calling thread as one the host is calling this effect on.
class ZVSTPlugin::HostCallScope
{
public:
    explicit HostCallScope(const ZVSTPlugin* effect) : mOuter(tCalledEffect) { tCalledEffect = effect; }
    ~HostCallScope() { tCalledEffect = mOuter; }
    HostCallScope(const HostCallScope&) = delete;
    HostCallScope& operator=(const HostCallScope&) = delete;

private:
    const ZVSTPlugin* mOuter;
};

// The parameter changes a host command (rate, block size, suspend and resume, state) sets off
// belong to the host's own command: none of them is reported back as automation.
class ZVSTPlugin::HostCommandScope
{
public:
    explicit HostCommandScope(ZVSTPlugin& effect) : mEffect(effect)
    {
        mPending.reserve(effect.mParameters.size());
        for (const boost::shared_ptr<ZElement>& element : effect.mParameters)
            mPending.push_back(element && element->IsChanged() ? 1 : 0);
    }
    ~HostCommandScope() { mEffect.AbsorbChanges(&mPending); }
    HostCommandScope(const HostCommandScope&) = delete;
    HostCommandScope& operator=(const HostCommandScope&) = delete;

private:
    ZVSTPlugin& mEffect;
    std::vector<char> mPending;
};

void ZVSTPlugin::AbsorbChanges(const std::vector<char>* pendingBefore)
{
    for (std::size_t i = 0; i < mParameters.size(); ++i) {
        const boost::shared_ptr<ZElement>& element = mParameters[i];
        if (!element || !element->IsChanged() || (pendingBefore && i < pendingBefore->size() && (*pendingBefore)[i]))
            continue;
        // Posted at the tick to every handler but the application, which reports to the host.
        element->MarkHostChanged(mApp.get());
    }
}

static bool IsHostCommand(VstInt32 opcode)
{
    switch (opcode) {
    case effOpen:
    case effSetSampleRate:
    case effSetBlockSize:
    case effMainsChanged:
    case effSetProgram:
    case effSetChunk:
    case effBeginSetProgram:
    case effEndSetProgram:
    case effSetSpeakerArrangement:
    case effSetProcessPrecision:
    case effSetBypass:
        return true;
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------
// main

AEffect* ZVSTPlugin::Create(audioMasterCallback master)
{
    if (!master)
        return nullptr;
    ZFrameworkLockGuard lock;
    ZVSTPlugin* effect = nullptr;
    try {
        // Version 0: a host that cannot drive a 2.x effect; nothing is made.
        if (master(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0)
            return nullptr;
        // Asked as the interface expects; the answers are not used. Roomy buffers: hosts overrun.
        char text[kTextScratchSize] = {};
        master(nullptr, audioMasterGetVendorString, 0, 0, text, 0.0f);
        std::memset(text, 0, sizeof text);
        master(nullptr, audioMasterGetProductString, 0, 0, text, 0.0f);

        ZApp::SetAppIdentifier(ZString(GetVstApplicationIdentifier()));
        std::unique_ptr<ZPlugin> app(new ZPlugin());
        app->SetName(GetPluginName());
        RegisterMorvaneClasses(app.get());
        ZModuleEditorServices::RegisterViewClasses(app.get());
        app->SetAppResourceName(ZString(GetVstAppXMLName()));
        // Loads the description on this thread: document, network, parameters.
        app->PostCode(ZLOOPERSTART);
        app->DrainQueue();
        if (app->HasStartFailed() || !app->IsBuilt())
            return nullptr; // the loader has reported why
        app->CollectExposedElements(app->GetCurrentDocument());

        effect = new ZVSTPlugin(master, std::move(app));
        effect->mWantsMidi = false;
        effect->mApp->CreateLooperWindow();
        // After the application's own: the effect's tick also reports failed blocks.
        ZLooper::SetIdleHook(&ZVSTPlugin::IdleTick);
        return effect->getAeffect();
    } catch (const ZException& error) {
        error.Report();
    } catch (const std::exception& error) {
        ZReportUnexpected(error.what());
    } catch (...) {
        ZReportUnexpected("Unknown error while making the effect.");
    }
    // The effect owns the application: deleting it deletes both.
    delete effect;
    return nullptr;
}

// ---------------------------------------------------------------------------
// Construction

ZVSTPlugin::ZVSTPlugin(audioMasterCallback master, std::unique_ptr<ZPlugin> app)
    : AudioEffectX(master, 1, app ? app->GetParameterCount() : 0), mApp(std::move(app))
{
    if (!mApp)
        ZTHROW(ZException::kFailed, "No application for the VST effect.");
    setUniqueID(kUniqueID);
    setNumInputs(2);
    setNumOutputs(2);
    canMono();
    canProcessReplacing();
    programsAreChunks();

    mWindow = mApp->GetCurrentWindow();
    mDocument = boost::dynamic_pointer_cast<ZAudioDocument>(mApp->GetCurrentDocument());
    // A description with a window manager has an editor; a processing-only one has none (the
    // has-editor flag stays clear and editor calls answer 0).
    if (mApp->GetWindowManager()) {
        ZVSTEditor* editor = mWindow ? new ZVSTEditor(this, mWindow) : nullptr;
        if (!editor)
            throw ZException(ZException::kFailed, ZString("Could Not Create The VST Editor Layer."),
                             ZString("ZVSTPlugin"), __LINE__);
        setEditor(editor);
    }

    mLooper = mApp->GetSignalLooper();
    if (!mDocument || !mLooper || !mDocument->GetOutputNetwork())
        ZTHROW(ZException::kFailed, "The description made no audio document with an output network.");

    mParameters.reserve(static_cast<std::size_t>(getNumParams()));
    for (VstInt32 i = 0; i < getNumParams(); ++i)
        mParameters.push_back(mApp->GetParameter(i));

    // The host's channels feed the document's output network; a one-channel
    // input feeds both network inputs.
    {
        ZSignalLooper::Reconfiguration reconfiguring(*mLooper);
        ZInputBay* input = mLooper->GetInputBay();
        boost::shared_ptr<ZBay> network = mDocument->GetOutputNetwork();
        const int channels = input->GetChannelCount();
        for (int c = 0; c < 2 && c < network->CountImports(); ++c) {
            if (channels == 1)
                network->AddRoute(c, input, 0);
            else if (channels == 2)
                network->AddRoute(c, input, c);
        }
    }
    setInitialDelay(mDocument->GetNetworkLatency());

    // The broadband band mapping: the host's band parameters reach the curves with no editor open.
    mResidentViews = MorvaneEditorLink::Get()->MakeResidentViews(mApp.get(), mDocument);

    mSetParameterFn.reset(new ZVSTSetParameterFn(this));
    mApp->SetParameterCallback(mSetParameterFn);
    mPrograms.push_back(boost::shared_ptr<ZXMLElement>());

    // Hosts may process before they set a block size: configure now.
    ApplyBlockSize(kDefaultBlockSize);
    // The host reads the new effect's delay and values itself: nothing its start set off is reported.
    AbsorbChanges(nullptr);
    mPendingHostCalls.clear();
    Instances().push_back(this);
}

ZVSTPlugin::~ZVSTPlugin()
{
    ZFrameworkLockGuard lock;
    Unregister();
    ZModuleEditorServices::CloseDialogsOf(mApp.get());
    mWindow.reset();
    try {
        setEditor(nullptr);
    } catch (const ZException& error) {
        error.Report();
    }
    if (mApp)
        mApp->SetParameterCallback(boost::shared_ptr<ZSetParameterFn>());
    mSetParameterFn.reset();
    mResidentViews.reset();
    mParameters.clear();
    mLooper.reset();
    mDocument.reset();
    // The whole application: its document, network and engine.
    mApp.reset();
    mPrograms.clear();
}

void ZVSTPlugin::Unregister()
{
    std::vector<ZVSTPlugin*>& instances = Instances();
    instances.erase(std::remove(instances.begin(), instances.end(), this), instances.end());
}

// ---------------------------------------------------------------------------
// Host calls

VstIntPtr ZVSTPlugin::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    switch (opcode) {
    // Calls hosts make from the audio thread, or that touch nothing of the framework.
    case effProcessEvents:
    case effStartProcess:
    case effStopProcess:
    case effGetVstVersion:
    case effGetTailSize:
    case effGetProgram:
        return AudioEffectX::dispatcher(opcode, index, value, ptr, opt);
    default:
        break;
    }
    // A close ends the instance's dialogs first; dialogs may open again once it is done
    // (after a whole instance went too: another may come at the same address).
    struct AllowDialogs
    {
        ZApp* app;
        bool closing;
        ~AllowDialogs()
        {
            if (closing)
                ZModuleEditorServices::AllowDialogsAfterClose(app);
        }
    } allow{mApp.get(), opcode == effEditClose || opcode == effClose};
    if (allow.closing)
        ZModuleEditorServices::CancelBeforeClose(opcode == effClose, allow.app);
    ZFrameworkLockGuard lock;
    HostCallScope calling(this);
    // Framework code run for this call sees this instance's application as the current one.
    ZApp::CurrentScope current(mApp.get());
    return ZHostEntry<VstIntPtr>(0, [&]() -> VstIntPtr {
        if (opcode == effIdle) {
            HostIdle();
            return 1;
        }
        if (opcode == effEditIdle) {
            // The editor's input and paint on the host's window thread, then the tick.
            AudioEffectX::dispatcher(opcode, index, value, ptr, opt);
            HostIdle();
            return 1;
        }
        // The editor's messages go with it (each also goes with the window it is shown over).
        if (opcode == effEditClose)
            ZModuleEditorServices::CloseDialogsOf(mApp.get());
        std::optional<HostCommandScope> command;
        if (IsHostCommand(opcode))
            command.emplace(*this);
        return AudioEffectX::dispatcher(opcode, index, value, ptr, opt);
    });
}

void ZVSTPlugin::HostIdle()
{
    // Idle time from the host: the tick's work now, so parameter changes a host made
    // between blocks reach the network before its next block even when it renders
    // faster than real time; then whatever the service thread found for the host.
    IdleTick(mApp.get());
    mApp->DrainQueue();
    DeliverHostCalls();
}

bool ZVSTPlugin::getVendorString(char* text)
{
    VstCopyString(text, kVendor, kTextScratchSize);
    return true;
}

bool ZVSTPlugin::getEffectName(char* name)
{
    VstCopyString(name, kProduct, kTextScratchSize);
    return true;
}

bool ZVSTPlugin::getProductString(char* text)
{
    VstCopyString(text, kProduct, kTextScratchSize);
    return true;
}

VstInt32 ZVSTPlugin::VendorVersion(unsigned major, unsigned minor, unsigned patch)
{
    return static_cast<VstInt32>(major * 1000 + minor * 100 + patch);
}

VstInt32 ZVSTPlugin::getVendorVersion()
{
    return VendorVersion(PURLANE_VERSION_MAJOR, PURLANE_VERSION_MINOR, PURLANE_VERSION_PATCH);
}

VstIntPtr ZVSTPlugin::vendorSpecific(VstInt32 index, VstIntPtr value, void* ptr, float /*opt*/)
{
    if (index == ZModuleReport::kVstIndex && value == ZModuleReport::kVstValue)
        return ZModuleReport::Answer(mApp.get(), ptr) ? 1 : 0;
    if (index != kZVstSnapshotIndex || value != kZVstSnapshotValue || !ptr)
        return 0;
    auto* request = static_cast<ZVstSnapshotRequest*>(ptr);
    if (request->size != static_cast<VstInt32>(sizeof(ZVstSnapshotRequest)))
        return 0;
    ZVSTEditor* editor = GetVSTEditor();
    if (!editor) {
        VstCopyString(request->error, "This module has no editor.", sizeof(request->error));
        return 0;
    }
    return editor->Snapshot(*request) ? 1 : 0;
}

ZVSTEditor* ZVSTPlugin::GetVSTEditor() const
{
    return dynamic_cast<ZVSTEditor*>(getEditor());
}

// ---------------------------------------------------------------------------
// Reports to the host

bool ZVSTPlugin::IsInHostCall() const
{
    return tCalledEffect == this;
}

void ZVSTPlugin::ReportParameter(VstInt32 index, float value)
{
    Queue({HostCall::kAutomate, index, value});
}

void ZVSTPlugin::ReportEdit(VstInt32 index, bool begin)
{
    Queue({begin ? HostCall::kBeginEdit : HostCall::kEndEdit, index, 0.0f});
}

void ZVSTPlugin::ReportIOChanged()
{
    Queue({HostCall::kIOChanged, 0, 0.0f});
}

void ZVSTPlugin::Queue(const HostCall& call)
{
    if (IsInHostCall()) {
        // What waits goes first: the host sees every report in the order it arose.
        DeliverHostCalls();
        Send(call);
        return;
    }
    if (call.kind == HostCall::kAutomate) {
        // A newer value of a parameter whose report still waits, within the same gesture, replaces it.
        for (auto it = mPendingHostCalls.rbegin(); it != mPendingHostCalls.rend(); ++it) {
            if (it->index != call.index)
                continue;
            if (it->kind == HostCall::kAutomate) {
                it->value = call.value;
                return;
            }
            if (it->kind != HostCall::kIOChanged)
                break;
        }
    } else if (call.kind == HostCall::kIOChanged) {
        for (const HostCall& waiting : mPendingHostCalls)
            if (waiting.kind == HostCall::kIOChanged)
                return;
    }
    if (mPendingHostCalls.size() >= kMaxPendingHostCalls) {
        ++mDroppedHostCalls;
        return;
    }
    mPendingHostCalls.push_back(call);
}

void ZVSTPlugin::DeliverHostCalls()
{
    if (mPendingHostCalls.empty() || !IsInHostCall())
        return;
    // The host may call back (and report more) while these go out.
    std::vector<HostCall> calls;
    calls.swap(mPendingHostCalls);
    for (const HostCall& call : calls)
        Send(call);
}

void ZVSTPlugin::Send(const HostCall& call)
{
    switch (call.kind) {
    case HostCall::kAutomate:
        setParameterAutomated(call.index, call.value);
        break;
    case HostCall::kBeginEdit:
        beginEdit(call.index);
        break;
    case HostCall::kEndEdit:
        endEdit(call.index);
        break;
    case HostCall::kIOChanged:
        ioChanged();
        break;
    }
}

// ---------------------------------------------------------------------------
// Tick

void ZVSTPlugin::IdleTick(ZApp* app)
{
    ZPlugin::PostCurrentDocumentChanges(app);
    for (ZVSTPlugin* effect : Instances()) {
        if (effect->mApp.get() != app)
            continue;
        effect->ReportProcessingFailure();
        effect->DeliverMidi();
        if (effect->mLooper)
            effect->mLooper->CollectGarbage();
    }
}

void ZVSTPlugin::ReportProcessingFailure()
{
    if (mFailureReported || !mProcessingFailed.load())
        return;
    mFailureReported = true;
    ZAlert(kAlertError, false, ZString("An exception has occurred"),
           ZString("Processing failed; the affected audio was replaced by silence."));
}

} // namespace osmy
