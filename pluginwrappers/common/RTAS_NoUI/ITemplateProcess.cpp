/*
 * Builds an effect instance's two framework applications, the processing application and the
 * editor application, and turns the host's flat calls into framework work on them. The constructor
 * makes both applications but loads nothing. StartProcessingApp then loads the processing
 * description, routes the looper's input into the output network, fills mParameters and installs
 * the host callback. StartViewApp later builds the editor, whose proxies follow mParameters in the
 * same order. Most configuration and state calls run inside ZHostEntry, while the audio calls and
 * parameter setters only touch the looper, elements and atomics. Teardown closes dialogs, unhooks
 * callbacks and releases the editor before the processing side.
 */
#include "ITemplateProcess.h"

#include "MorvaneProduct.h"
#include "MorvaneViewsLink.h"
#include "DAEHostCalls.h"
#include "ZAlert.h"
#include "ZAudioDocument.h"
#include "ZBay.h"
#include "ZElement.h"
#include "ZException.h"
#include "ZFrameworkLock.h"
#include "DAE_PluginWindow.h"
#include "ZClassRegistry.h"
#include "ZDAEViewDocument.h"
#include "ZDAEViewElement.h"
#include "ZHostEntry.h"
#include "ZPluginDAEView.h"
#include "ZResources.h"
#include "ZModuleEditorServices.h"
#include "ZWindow.h"
#include "ZInputBay.h"
#include "ZMessage.h"
#include "ZMessageRegistry.h"
#include "ZPlugin.h"
#include "ZRTASSetParameterFn.h"
#include "ZSignalBay.h"
#include "ZSignalLooper.h"
#include "ZVersion.h"
#include "ZXMLDocument.h"
#include "ZXMLElement.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace osmy {

namespace {
// The name of the element that holds the state text's "preset".
constexpr const char* kStateHolder = "state";
// The editor application's description.
constexpr const char* kViewXMLName = "morvane_rtas_view.xml";

// True when the text is one whole "preset" element (white space around it aside): a cut state
// would parse as far as it goes and be half applied.
bool IsWholePreset(std::string_view text)
{
    const auto isSpace = [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; };
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    // A NUL byte is dropped only at the end, such as a terminator counted in the length. White
    // space is trimmed from both ends.
    while (!text.empty() && (isSpace(text.back()) || text.back() == '\0'))
        text.remove_suffix(1);
    const std::string_view open = "<preset", close = "</preset>";
    // The size test needs more than 16 bytes, since "<preset" is 7 and "</preset>" is 9, so
    // text[open.size()] is in range. The character after "<preset" must be a space or '>', so a
    // longer element name such as "<presets" is not taken.
    return text.size() > open.size() + close.size() && text.substr(0, open.size()) == open &&
           (text[open.size()] == ' ' || text[open.size()] == '>') &&
           text.substr(text.size() - close.size()) == close;
}

// Read at each application's construction. Null means no hook.
std::atomic<ITemplateProcess::CreationHook> gCreationHook{nullptr};

void RunCreationHook(const char* application)
{
    // The pointer is loaded once, so a hook cleared meanwhile is either run whole or skipped.
    if (ITemplateProcess::CreationHook hook = gCreationHook.load())
        hook(application);
}
} // namespace

void ITemplateProcess::SetCreationHookForTest(CreationHook hook)
{
    gCreationHook.store(hook);
}

ITemplateProcess::ITemplateProcess()
{
    CreatePlugInApps();
}

ITemplateProcess::~ITemplateProcess()
{
    // DestroyPlugInApps releases the editor before the processing application.
    DestroyPlugInApps();
}

void ITemplateProcess::CreatePlugInApps()
{
    // The lock covers the whole construction, including the editor application made at the end of
    // this function.
    ZFrameworkLockGuard lock;
    try {
        ZApp::SetAppIdentifier(ZString(GetApplicationIdentifier()));
        RunCreationHook("processing");
        // Held in a unique_ptr until fully set up, so a throw below frees it and leaves
        // mProcessingApp null. The group's CreateProcess turns that null into a refused instance.
        std::unique_ptr<ZPlugin> app(new ZPlugin());
        app->SetName(GetPluginName());
        RegisterMorvaneClasses(app.get());
        app->SetAppResourceName(ZString(GetAppXMLName()));
        // The application's own hook is replaced by the module's: it also collects what the
        // audio thread handed back.
        ZLooper::SetIdleHook(&ITemplateProcess::IdleTick);
        mProcessingApp = std::move(app);
    } catch (const ZException& error) {
        error.Report();
    } catch (const std::exception& error) {
        ZReportUnexpected(error.what());
    }
    // The editor is made only over a processing application, because its document creator is given
    // mProcessingApp's pointer.
    if (mProcessingApp)
        CreateViewApp();
}

void ITemplateProcess::CreateViewApp()
{
    // A failure gives no editor application, without a report (the instance is refused).
    try {
        // A hook that throws lands in the catch-all below, like any other construction failure.
        RunCreationHook("editor");
        std::unique_ptr<ZPluginDAEView> app(new ZPluginDAEView());
        app->SetName(GetPluginName());
        ZModuleEditorServices::RegisterViewClasses(app.get());
        ZClassRegistry* registry = app->GetClassRegistry();
        // Registered under the same name DAE_PluginWindow's GetClassName returns.
        registry->RegisterStandard<DAE_PluginWindow>("DAE_PluginWindowClass");
        // The editor's view documents are created with the processing application, so their
        // proxies can reach the processing elements.
        registry->RegisterClass(MorvaneDAEViewDocument::kClassName,
                                NewMorvaneDAEViewDocumentCreator(app.get(), mProcessingApp.get()));
        app->SetAppResourceName(ZString(kViewXMLName));
        mViewApp = std::move(app);
    } catch (...) {
        // On any failure mViewApp stays null, so GetViewApp() shows it and StartViewApp returns at
        // once.
        mViewApp.reset();
    }
}

void ITemplateProcess::StartViewApp()
{
    // Starting runs once. A second call, or one without an editor application, does nothing.
    if (!mViewApp || mViewStarted)
        return;
    // A module built without an editor description has no editor: nothing to report.
    if (!ZResources::FindEntry("XML", kViewXMLName))
        return;
    try {
        ZPluginDAEView& app = *mViewApp;
        // ZLOOPERSTART is posted and the queue drained on this thread, so the description has been
        // loaded before the checks below.
        app.PostCode(ZLOOPERSTART);
        app.DrainQueue();
        // Any of the three failures throws. The throw is reported below and mViewStarted stays
        // false, so HasEditor() is false while the processing side runs on.
        if (app.HasStartFailed() || !app.IsBuilt() || !app.GetViewDocument())
            ZTHROW(ZException::kFailed, "The editor description could not be loaded.");
        // The proxies read the host's controls through the callback: installed before the window's
        // views attach, so each shows its control's value from the first paint.
        app.SetParameterCallback(boost::shared_ptr<ZSetParameterFn>(new ZRTASSetParameterFn(this, true)));
        app.CreateLooperWindow();
        ZDAEViewDocument* document = app.GetViewDocument();
        // Rebuilt in proxy order, which MarkProxy indexes with the host's parameter index.
        mProxies.clear();
        for (int i = 0; i < document->CountProxies(); ++i)
            mProxies.push_back(document->GetProxy(i).get());
        // Set only after mProxies is filled, because MarkProxy reads mProxies only when this is
        // true.
        mViewStarted = true;
        document->EditorStarted();
        // Views that read their values while the description was loaded (value fields, tab mini
        // views) read them again now that the proxies reach the host's controls: each shows its
        // control's value from the first paint. Told as the host's own change: nothing goes back.
        for (ZElement* proxy : mProxies)
            proxy->MarkHostChanged(&app);
        // The marked changes are posted, then the queue is drained so they are handled before this
        // call returns.
        document->PostMarkedProxyChanges();
        app.DrainQueue();
    } catch (const ZException& error) {
        error.Report();
    } catch (const std::exception& error) {
        ZReportUnexpected(error.what());
    }
}

boost::shared_ptr<ZWindow> ITemplateProcess::GetViewWindow() const
{
    // Null until StartViewApp has succeeded, even though the editor application exists from
    // construction.
    return mViewApp && mViewStarted ? mViewApp->GetCurrentWindow() : boost::shared_ptr<ZWindow>();
}

ZDAEViewDocument* ITemplateProcess::GetViewDocument() const
{
    return mViewApp && mViewStarted ? mViewApp->GetViewDocument() : nullptr;
}

// mLock is declared before mCurrent. The lock is therefore taken before this instance becomes the
// current application, and released only after that scope ends.
ITemplateProcess::HostCall::HostCall(const ITemplateProcess& process) : mCurrent(process.GetProcessingApp()) {}

ITemplateProcess::HostReconfiguration::HostReconfiguration(ITemplateProcess& process) : mProcess(process)
{
    // Records, per parameter, whether a change was already pending before the reconfiguration.
    // Such a change is the user's and is left to the tick.
    for (const boost::shared_ptr<ZElement>& element : process.mParameters)
        mPending.push_back(element && element->IsChanged() ? 1 : 0);
}

ITemplateProcess::HostReconfiguration::~HostReconfiguration()
{
    try {
        for (std::size_t i = 0; i < mProcess.mParameters.size(); ++i) {
            const boost::shared_ptr<ZElement>& element = mProcess.mParameters[i];
            // Only changes that appeared during the reconfiguration are handled. A null element,
            // an unchanged one or one pending at the start is skipped, and the size check covers a
            // list longer than the snapshot.
            if (!element || !element->IsChanged() || (i < mPending.size() && mPending[i]))
                continue;
            // Marked with the processing application as the source, so the tick does not send it
            // back through that application's host callback. The control takes the value directly
            // below instead.
            element->MarkHostChanged(mProcess.mProcessingApp.get());
            const float value = element->GetType() == ZDISCRETE ? static_cast<float>(element->GetDiscrete())
                                                                 : element->GetZFloat();
            // Control numbers are the parameter index plus 2, so parameter 0 is control 2. A
            // discrete choice goes as its index in float, such as choice 3 as 3.0f, before
            // conversion to the host's value.
            mProcess.StoreControlValue(static_cast<int>(i) + 2, ZRTASSetParameterFn::ToHostValue(*element, value));
        }
    } catch (const ZException& error) {
        // The failure is reported instead of leaving the destructor, and parameters after the
        // failing one are not stored.
        error.Report();
    }
}

void ITemplateProcess::StopHostCallbacks()
{
    // The host call holds the framework lock and makes this instance current while both callbacks
    // are replaced by empty pointers.
    HostCall call(*this);
    if (mViewApp)
        mViewApp->SetParameterCallback(boost::shared_ptr<ZSetParameterFn>());
    if (mProcessingApp)
        mProcessingApp->SetParameterCallback(boost::shared_ptr<ZSetParameterFn>());
}

void ITemplateProcess::DestroyPlugInApps()
{
    // CancelBeforeClose(true) is paired with AllowDialogsAfterClose. The local object's destructor
    // runs that on every way out of this function, a throw included.
    ZModuleEditorServices::CancelBeforeClose(true);
    struct AllowDialogs
    {
        ~AllowDialogs() { ZModuleEditorServices::AllowDialogsAfterClose(); }
    } allow;
    HostCall call(*this);
    ZHostEntry(0, [&] {
        // Dialogs are closed while both applications still exist.
        ZModuleEditorServices::CloseDialogsOf(mViewApp.get());
        ZModuleEditorServices::CloseDialogsOf(mProcessingApp.get());
        if (mViewApp)
            mViewApp->SetParameterCallback(boost::shared_ptr<ZSetParameterFn>());
        if (mProcessingApp)
            mProcessingApp->SetParameterCallback(boost::shared_ptr<ZSetParameterFn>());
        // The editor's proxies hold the processing elements: the editor goes first.
        mViewStarted = false;
        mProxies.clear();
        mViewApp.reset();
        // The parameter list, resident views, looper and document were all taken from the
        // processing application, so they are dropped before it.
        mParameters.clear();
        mResidentViews.reset();
        mLooper.reset();
        mDocument.reset();
        mProcessingApp.reset();
        return 0;
    });
}

// One hook for every application of the module, so the kind of application is told apart at run
// time. Every application gets its current document's changes posted. An editor application also
// posts its proxies' marked changes. A ZPlugin with a signal looper also releases what the looper
// handed back.
void ITemplateProcess::IdleTick(ZApp* app)
{
    ZPlugin::PostCurrentDocumentChanges(app);
    if (auto* view = dynamic_cast<ZPluginDAEView*>(app))
        if (ZDAEViewDocument* document = view->GetViewDocument())
            document->PostMarkedProxyChanges();
    if (auto* plugin = dynamic_cast<ZPlugin*>(app))
        if (boost::shared_ptr<ZSignalLooper> looper = plugin->GetSignalLooper())
            looper->CollectGarbage();
}

void ITemplateProcess::StartProcessingApp()
{
    if (!mProcessingApp)
        ZTHROW(ZException::kFailed, "No processing application.");
    ZPlugin& app = *mProcessingApp;
    app.PostCode(ZLOOPERSTART);
    app.DrainQueue();
    if (app.HasStartFailed() || !app.IsBuilt())
        ZTHROW(ZException::kFailed, "The processing description could not be loaded.");
    app.CreateLooperWindow();

    // The current document must be a ZAudioDocument with an output network, and the application
    // must have a signal looper. Any of these missing throws.
    mDocument = boost::dynamic_pointer_cast<ZAudioDocument>(app.GetCurrentDocument());
    mLooper = app.GetSignalLooper();
    if (!mDocument || !mLooper || !mDocument->GetOutputNetwork())
        ZTHROW(ZException::kFailed, "The description made no audio document with an output network.");
    {
        // The routes are added inside the looper's reconfiguration scope, which ends at the
        // closing brace before the reset is broadcast.
        ZSignalLooper::Reconfiguration reconfiguring(*mLooper);
        boost::shared_ptr<ZBay> network = mDocument->GetOutputNetwork();
        ZInputBay* input = mLooper->GetInputBay();
        // At most two channels are routed, input channel c to import c. A network with one import
        // gets only channel 0.
        for (int c = 0; c < 2 && c < network->CountImports(); ++c)
            network->AddRoute(c, input, c);
    }
    mLooper->BroadcastReset();
    mLooper->DrainQueue();
    // Exposed elements are collected before the list is copied, so mParameters matches
    // GetParameterCount at this point.
    app.CollectExposedElements(mDocument);
    // The host's band controls reach the broadband curves through the slider group, editor open or not.
    // Made directly: which link the editor uses is the module's choice, not the process's.
    mResidentViews = MorvaneViewsLink().MakeResidentViews(&app, mDocument);
    // Filled before the host callback is installed and not refilled afterwards, because the
    // real-time setters index it.
    mParameters.clear();
    for (int i = 0; i < app.GetParameterCount(); ++i)
        mParameters.push_back(app.GetParameter(i));
    app.SetParameterCallback(boost::shared_ptr<ZSetParameterFn>(new ZRTASSetParameterFn(this)));
}

int ITemplateProcess::CollectParameters()
{
    // Collects the exposed elements again and returns the application's count. mParameters keeps
    // the list made at start, and 0 is returned when there is no document.
    return ZHostEntry(0, [&] {
        if (!mProcessingApp || !mProcessingApp->GetCurrentDocument())
            return 0;
        mProcessingApp->CollectExposedElements(mProcessingApp->GetCurrentDocument());
        return mProcessingApp->GetParameterCount();
    });
}

// ---------------------------------------------------------------------------
// Audio: no report and no allocation here; failures are flagged.

bool ITemplateProcess::WriteInput(int n, int channel, const float* samples)
{
    // Blocks above GetBlockCapacity are refused. The capacity is 0 until SetMaxBlockSize has run,
    // so every write fails before that.
    if (!mLooper || !samples || n <= 0 || n > GetBlockCapacity())
        return false;
    try {
        // Too little input space refuses the whole block rather than writing part of it.
        if (mLooper->GetInputSpace(channel) < n)
            return false;
        mLooper->WriteInput(samples, n, channel);
        return true;
    } catch (...) {
        // Only a flag is set here. ReportAudioFailure reports it later on a host thread.
        mAudioFailed.store(true);
        return false;
    }
}

int ITemplateProcess::ReadOutput(int n, int channel, float* destination)
{
    if (!mLooper || !destination || n <= 0)
        return 0;
    try {
        // With fewer than n frames ready, nothing is read and the ready count is returned. For
        // example, 64 ready for a request of 128 returns 64 with the destination untouched.
        const int available = mLooper->GetOutputAvailable(channel);
        if (available < n)
            return available;
        return mLooper->ReadOutput(destination, n, channel);
    } catch (...) {
        mAudioFailed.store(true);
        return 0;
    }
}

int ITemplateProcess::ProcessSamples(int n)
{
    if (!mLooper || n <= 0)
        return 0;
    try {
        mLooper->DrainQueue();
        // Channel 0's output decides for all channels. If it already holds n frames, nothing is
        // processed and n is returned; otherwise the looper processes n frames and its own count
        // is returned.
        if (mLooper->GetOutputAvailable(0) < n)
            return static_cast<int>(mLooper->ProcessSamples(static_cast<uint32_t>(n)));
        return n;
    } catch (...) {
        mAudioFailed.store(true);
        return 0;
    }
}

void ITemplateProcess::ReportAudioFailure()
{
    // Reports at most once per instance, and only once the audio thread has set the flag. The flag
    // is not cleared, so HasAudioFailed stays true.
    if (mFailureReported || !mAudioFailed.load())
        return;
    mFailureReported = true;
    ZAlert(kAlertError, false, ZString("An exception has occurred"),
           ZString("Processing failed; the affected audio was not written."));
}

// ---------------------------------------------------------------------------
// Configuration

bool ITemplateProcess::Reset(bool flag)
{
    return ZHostEntry(false, [&] {
        // A false flag, or no processing application, does nothing and returns false.
        if (!flag || !mProcessingApp)
            return false;
        // The looper is reset and drained inside its reconfiguration scope. The document receives
        // ZRESET after that scope has ended.
        if (mLooper) {
            ZSignalLooper::Reconfiguration reconfiguring(*mLooper);
            mLooper->BroadcastReset();
            mLooper->DrainQueue();
        }
        if (mDocument)
            mDocument->HandleZMessage(boost::shared_ptr<ZMessage>(new ZMessage(ZRESET)));
        return true;
    });
}

bool ITemplateProcess::SetMaxBlockSize(int n)
{
    return ZHostEntry(false, [&] {
        if (!mLooper || !mDocument || n <= 0)
            return false;
        {
            ZSignalLooper::Reconfiguration reconfiguring(*mLooper);
            // The block size is set, Configure resizes the bays, and the stored capacity is read
            // back from the looper rather than taken from n. The audio calls use that stored
            // capacity as their limit.
            mLooper->SetBlockSize(static_cast<uint32_t>(n));
            mLooper->Configure();
            mLooper->DrainQueue();
            // Only an output network that is a ZSignalBay gets the new maximum buffer.
            if (auto network = boost::dynamic_pointer_cast<ZSignalBay>(mDocument->GetOutputNetwork()))
                network->SetMaxBuffer(n);
            mBlockCapacity.store(static_cast<int>(mLooper->GetBlockSize()));
        }
        return true;
    });
}

void ITemplateProcess::SetSampleRate(int rate)
{
    ZHostEntry(0, [&] {
        // An equal rate is skipped, so setting 48000 twice configures only once.
        if (!mLooper || rate <= 0 || static_cast<float>(rate) == mLooper->GetSampleRate())
            return 0;
        ZSignalLooper::Reconfiguration reconfiguring(*mLooper);
        // The network hears of the new rate while the looper still holds the old one.
        if (mDocument) {
            boost::shared_ptr<ZMessage> message(new ZMessage(ZSAMPLERATECHANGED));
            message->AddFloat("rate", static_cast<float>(rate));
            if (boost::shared_ptr<ZBay> network = mDocument->GetOutputNetwork())
                network->HandleZMessage(message);
        }
        mLooper->SetSampleRate(static_cast<float>(rate));
        // Every bay sized for the new rate (filters, block converters), on this thread.
        mLooper->Configure();
        return 0;
    });
}

int ITemplateProcess::GetLatency()
{
    // 0 before start, while mDocument is null.
    return ZHostEntry(0, [&] { return mDocument ? mDocument->GetNetworkLatency() : 0; });
}

int ITemplateProcess::PollHostState()
{
    return dae::DAEGetHostState();
}

// ---------------------------------------------------------------------------
// State

std::string ITemplateProcess::BuildStateText()
{
    // Empty text before the processing application has started.
    if (!mDocument)
        return std::string();
    boost::shared_ptr<ZXMLElement> holder(new ZXMLElement(kStateHolder));
    // The document writes its preset under a "state" holder, and the holder's text is returned. A
    // negative text length gives an empty string.
    mDocument->WritePreset(holder);
    return std::string(holder->GetText(), static_cast<std::size_t>(std::max(0, holder->GetTextLength())));
}

int ITemplateProcess::GetStateSize()
{
    return ZHostEntry(0, [&] {
        // The text is kept so that the GetState that follows copies exactly the bytes whose size
        // the host was given.
        mStateText = BuildStateText();
        mStateKept = true;
        return static_cast<int>(mStateText.size());
    });
}

int ITemplateProcess::GetState(char** buffer, int capacity)
{
    return ZHostEntry(0, [&] {
        // Kept text is swapped out and the flag cleared, so each GetStateSize serves one GetState.
        // A GetState without a kept text builds fresh text.
        if (!mStateKept)
            mStateText = BuildStateText();
        std::string text;
        text.swap(mStateText);
        mStateKept = false;
        const int length = static_cast<int>(text.size());
        // Copies min(length, capacity) bytes with no terminator, but returns the full length. A
        // 300-byte state into a 256-byte buffer copies 256 bytes and returns 300.
        if (buffer && *buffer && capacity > 0)
            std::memcpy(*buffer, text.data(), static_cast<std::size_t>(std::min(length, capacity)));
        return length;
    });
}

bool ITemplateProcess::SetState(const char* text, int length)
{
    return ZHostEntry(false, [&] {
        // Checked before parsing, so an empty, cut or non-preset text is refused without touching
        // the document.
        if (!mDocument || !text || length <= 0 || !IsWholePreset(std::string_view(text, static_cast<std::size_t>(length))))
            return false;
        boost::shared_ptr<ZXMLDocument> document(new ZXMLDocument(text, length));
        boost::shared_ptr<ZXMLElement> preset = document->FindFirstChild("preset");
        if (!preset)
            return false;
        // Only this product's state, of a version it reads: anything else is refused whole.
        if (!preset->HasAttribute("name") || std::strcmp(preset->GetAttribute("name"), mDocument->GetName()) != 0)
            return false;
        // A preset without a version counts as 1.0. The version must lie between
        // GetMinPresetVersion and GetPresetVersion, both ends included.
        const ZVersion version =
            preset->HasAttribute("version") ? ZVersion::Parse(preset->GetAttribute("version")) : ZVersion(1, 0);
        if (version < mDocument->GetMinPresetVersion() || version > mDocument->GetPresetVersion())
            return false;
        // The whole parsed document is passed, not only the preset element.
        mDocument->LoadPreset(document);
        return true;
    });
}

// ---------------------------------------------------------------------------
// Parameters

ZElement* ITemplateProcess::Parameter(int i, int type) const
{
    // An index out of range, a null element or a type mismatch gives null. Type 0 accepts any
    // element type.
    if (i < 0 || static_cast<std::size_t>(i) >= mParameters.size())
        return nullptr;
    ZElement* element = mParameters[static_cast<std::size_t>(i)].get();
    return element && (type == 0 || element->GetType() == type) ? element : nullptr;
}

int ITemplateProcess::GetParameterCount()
{
    return static_cast<int>(mParameters.size());
}

int ITemplateProcess::GetParameterType(int i)
{
    ZElement* element = Parameter(i, 0);
    if (!element)
        return 0;
    // Host type codes are 1 for float and 2 for discrete. Any other type or an unknown index gives
    // 0.
    return element->GetType() == ZFLOAT ? 1 : element->GetType() == ZDISCRETE ? 2 : 0;
}

int ITemplateProcess::GetParameterName(int i, char* destination, int max)
{
    return ZHostEntry(0, [&] {
        if (!destination)
            return 0;
        // The destination is cleared before the checks that can fail, so a bad index leaves an
        // empty string.
        destination[0] = '\0';
        ZElement* element = Parameter(i, 0);
        if (!element || max < 0)
            return 0;
        const std::string label =
            (max == 0 ? element->GetLabel(kLabelFull) : element->GetFittingLabel(max)).ToUTF8String();
        // Max 0 cuts the full label to kMaxNameLength. Otherwise the fitting label is still cut to
        // max bytes, and the terminator goes at n. With max 8, a 10-byte label copies 8 bytes,
        // writes destination[8] = '\0' and returns 8.
        const std::size_t n = std::min(label.size(), static_cast<std::size_t>(max == 0 ? kMaxNameLength : max));
        std::memcpy(destination, label.data(), n);
        destination[n] = '\0';
        return static_cast<int>(n);
    });
}

float ITemplateProcess::GetParameterMin(int i)
{
    ZElement* element = Parameter(i, ZFLOAT);
    // A non-float index gives 0 here and 1 from GetParameterMax, a range of 0 to 1.
    return element ? element->Min() : 0.0f;
}

float ITemplateProcess::GetParameterMax(int i)
{
    ZElement* element = Parameter(i, ZFLOAT);
    return element ? element->Max() : 1.0f;
}

// Discrete choices are numbered from 0.
int ITemplateProcess::GetDiscreteMin(int)
{
    return 0;
}

int ITemplateProcess::GetDiscreteMax(int i)
{
    ZElement* element = Parameter(i, ZDISCRETE);
    // The count minus one, so four choices give a range of 0 to 3. A non-discrete index gives 1.
    return element ? element->CountDiscreteValues() - 1 : 1;
}

float ITemplateProcess::GetParameterStep(int)
{
    return 0.1f;
}

float ITemplateProcess::GetParameterDefault(int i)
{
    ZElement* element = Parameter(i, ZFLOAT);
    return element ? element->GetZFloatDefault() : 0.0f;
}

int ITemplateProcess::GetDiscreteDefault(int i)
{
    ZElement* element = Parameter(i, ZDISCRETE);
    return element ? element->GetDiscreteDefault() : 0;
}

float ITemplateProcess::GetParameterValue(int i)
{
    ZElement* element = Parameter(i, 0);
    if (!element)
        return 0.0f;
    return element->GetType() == ZDISCRETE ? static_cast<float>(element->GetDiscrete())
           : element->GetType() == ZFLOAT  ? element->GetZFloat()
                                           : 0.0f;
}

// Host writes: real-time safe (the element is set and marked; the tick tells
// every handler but the processing application, so nothing echoes to the host).
int ITemplateProcess::SetDiscreteParameter(int i, int value)
{
    ZElement* element = Parameter(i, ZDISCRETE);
    if (!mProcessingApp || !mViewApp || !element)
        return 0;
    // A value equal to the element's only marks the editor's proxy, while a different one goes
    // through the processing application. Both paths return 1; 0 comes only from a missing
    // application or a non-discrete index.
    if (value != element->GetDiscrete())
        mProcessingApp->SetParameterValue(mParameters[static_cast<std::size_t>(i)], static_cast<float>(value));
    else
        MarkProxy(i);
    return 1;
}

int ITemplateProcess::SetFloatParameter(int i, float value)
{
    ZElement* element = Parameter(i, ZFLOAT);
    if (!mProcessingApp || !mViewApp || !element)
        return 0;
    // An exact float comparison, so any difference, however small, goes to the processing
    // application.
    if (value != element->GetZFloat())
        mProcessingApp->SetParameterValue(mParameters[static_cast<std::size_t>(i)], value);
    else
        MarkProxy(i);
    return 1;
}

// An equal host value tells the element's handlers nothing, but the editor still redraws what
// the host holds: only the proxy is marked (one atomic store), and the editor's tick posts it
// to its handlers but the editor application. A changed value reaches the proxy through its
// target's notice.
void ITemplateProcess::MarkProxy(int i)
{
    // Nothing is marked before the editor has started or for an index beyond the proxies.
    if (mViewStarted && i >= 0 && static_cast<std::size_t>(i) < mProxies.size())
        mProxies[static_cast<std::size_t>(i)]->MarkHostChanged(mViewApp.get());
}

} // namespace osmy
