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
#include "ZPlugin.h"
#include "ZSignalLooper.h"
#include "ZVSTSetParameterFn.h"
#include "ZXMLElement.h"

#include <algorithm>
#include <cstring>
#include <exception>

namespace osmy {

namespace {

// The live effects of the module. Only touched with the framework lock held.
std::vector<ZVSTPlugin*>& Instances()
{
    static std::vector<ZVSTPlugin*> instances;
    return instances;
}

} // namespace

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
    // No editor yet: the has-editor flag stays clear and editor calls answer 0.

    mDocument = boost::dynamic_pointer_cast<ZAudioDocument>(mApp->GetCurrentDocument());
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
    Instances().push_back(this);
}

ZVSTPlugin::~ZVSTPlugin()
{
    ZFrameworkLockGuard lock;
    Unregister();
    setEditor(nullptr);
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
    ZFrameworkLockGuard lock;
    // Framework code run for this call sees this instance's application as the current one.
    ZApp::CurrentScope current(mApp.get());
    return ZHostEntry<VstIntPtr>(0, [&]() -> VstIntPtr {
        if (opcode == effIdle) {
            // Idle time from the host: the tick's work now, so parameter changes a host made
            // between blocks reach the network before its next block even when it renders
            // faster than real time.
            IdleTick(mApp.get());
            mApp->DrainQueue();
            return 1;
        }
        return AudioEffectX::dispatcher(opcode, index, value, ptr, opt);
    });
}

bool ZVSTPlugin::getVendorString(char* text)
{
    VstCopyString(text, kVendor, kTextScratchSize);
    return true;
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
