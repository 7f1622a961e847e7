/*
 * Implements the application object. A looper enters a process-wide list of live applications,
 * builds its managers, menu bar, toolbar and start-up commands from an XML description held in the
 * resources, and handles the application-level messages. Init must run before the application is
 * used: it calls BeforeLoad and LoadAppDescription, then releases mBuiltSemaphore so other threads
 * waiting in WaitUntilBuilt can go on. Libraries install optional makers for the window manager,
 * paste data manager and menu bar through atomics, and build reads them. One map shared by all
 * applications, guarded by a mutex, keeps each browser thread's link until its failure is reported
 * on an idle tick.
 */
#include "ZApp.h"

#include "ZAlert.h"
#include "ZBrowser.h"
#include "ZClassRegistry.h"
#include "ZCommand.h"
#include "ZCommandList.h"
#include "ZDocument.h"
#include "ZDocumentManager.h"
#include "ZFile.h"
#include "ZMenu.h"
#include "ZFileDialog.h"
#include "ZFileType.h"
#include "ZLanguage.h"
#include "ZMidiManager.h"
#include "ZMessageRegistry.h"
#include "ZModule.h"
#include "ZPreferenceManager.h"
#include "ZPrivateFonts.h"
#include "ZResourcePack.h"
#include "ZResources.h"
#include "ZSettingsStore.h"
#include "ZSystem.h"
#include "ZThread.h"
#include "ZToolbar.h"
#include "ZTrace.h"
#include "ZXMLDocument.h"
#include "ZXMLElement.h"
#include "ZXMLSignature.h"

#include <boost/make_shared.hpp>

#include <atomic>
#include <climits>
#include <algorithm>
#include <exception>
#include <filesystem>
#include <map>
#include <mutex>
#include <vector>

namespace osmy {

// Every failed start shows this text, whatever the error code: the missing resource, the bad
// header (4) and the bad signature (5) alike.
const char* const ZApp::kResourceFailureText =
    "Failed to load resource. Please reinstall the software. If this error persists, "
    "ask your dealer or the maker's support for help.";

namespace {

// Live applications in construction order, and the one a thread works for.
std::mutex& LiveAppsMutex()
{
    // Function-local statics are built on first use, so an application made during another
    // object's static initialisation still finds the list and its mutex.
    static std::mutex mutex;
    return mutex;
}
std::vector<ZApp*>& LiveApps()
{
    static std::vector<ZApp*> apps;
    return apps;
}
// Set only by CurrentScope. For its thread it takes the place of the newest live application in
// GetCurrentApp.
thread_local ZApp* tScopedApp = nullptr;
// Stored by the Set...Maker calls and loaded when a description is built. A null maker means that
// part is skipped or built by default.
std::atomic<ZApp::ManagerMaker> gWindowManagerMaker{nullptr};
std::atomic<ZApp::ManagerMaker> gPasteDataManagerMaker{nullptr};
std::atomic<ZApp::ObjectMaker> gMenuBarMaker{nullptr};

std::mutex& IdentifierMutex()
{
    static std::mutex mutex;
    return mutex;
}

ZString& Identifier()
{
    static ZString identifier;
    return identifier;
}

const char* const kSource = "ZApp_Common";

// Every failure here leaves as a ZException, with source kSource unless the caller names another.
[[noreturn]] void Fail(int code, const char* text, const char* source = kSource)
{
    throw ZException(code, ZString(text), ZString(source), 0);
}

void CheckTag(const boost::shared_ptr<ZXMLElement>& element, const char* tag, const char* text)
{
    if (!element || !element->IsTag(tag))
        Fail(ZException::kFailed, text);
}

// A relative "file:" link names a file beside the module (an installed guide).
std::string ResolveLink(const std::string& url)
{
    const std::string scheme = "file:";
    if (url.compare(0, scheme.size(), scheme) != 0 || url.size() == scheme.size() || url[scheme.size()] == '/')
        return url;
    std::string folder = ZModule::GetFolder();
    if (folder.empty())
        return url;
    return "file://" + folder + "/" + url.substr(scheme.size());
}

// A guide that is not there is said with where it belongs: never offered to be opened.
std::string GuideNotFoundText(const std::string& url, const std::string& file)
{
    // For url "file:docs/guide.pdf" the text ends "was not found: it belongs beside the module, in
    // docs/." A link with no folder part drops the ", in" clause.
    std::string text = "The user guide cannot be shown here. The file " + file + " was not found";
    const std::string scheme = "file:";
    if (url.compare(0, scheme.size(), scheme) == 0 && url.size() > scheme.size() && url[scheme.size()] != '/') {
        // A relative link names its place beside the module.
        const std::string relative = url.substr(scheme.size());
        const std::size_t slash = relative.rfind('/');
        text += ": it belongs beside the module";
        if (slash != std::string::npos)
            text += ", in " + relative.substr(0, slash + 1);
    }
    return text + ".";
}

// The link each running "launch browser thread" was given, until its end is reported on the
// thread of the windows (each application keeps its latest thread). Allocated only while it
// holds links: no static destructor (a host's exit() runs those before the module's detach).
std::mutex gBrowserLinksMutex;
std::map<const ZThread*, std::string>* gBrowserLinks = nullptr; // under gBrowserLinksMutex

// Frees the map when its last entry goes, so no map is left behind while no link is waiting.
void ForgetBrowserLink(const ZThread* thread) // under gBrowserLinksMutex
{
    if (!gBrowserLinks)
        return;
    gBrowserLinks->erase(thread);
    if (gBrowserLinks->empty()) {
        delete gBrowserLinks;
        gBrowserLinks = nullptr;
    }
}

// Says so when the application's browser thread has ended without opening its link: the
// launcher's thread waits for the desktop's answer, the alert shows here, over the editor.
void ReportBrowserFailure(const boost::shared_ptr<ZThread>& thread)
{
    // A thread still running is left for a later idle tick.
    if (!thread || !thread->HasEnded())
        return;
    std::string link;
    {
        std::lock_guard<std::mutex> lock(gBrowserLinksMutex);
        if (!gBrowserLinks)
            return;
        auto it = gBrowserLinks->find(thread.get());
        if (it == gBrowserLinks->end())
            return; // reported already
        // The link is moved out and its entry erased under the lock, so a second tick finds
        // nothing and each end is reported at most once. The alert is raised after the lock is
        // released.
        link = std::move(it->second);
        ForgetBrowserLink(thread.get());
    }
    // Exit code 0 means the desktop opened the link, so nothing is shown.
    if (thread->GetExitCode() == 0)
        return;
    const std::string file = FilePathOfUrl(link);
    ZAlert(kAlertNotice, false, ZString("Help"),
           ZString(("The user guide cannot be shown here. The desktop could not open it. You can open it yourself: " +
                    (file.empty() ? link : file))
                       .c_str(),
                   kCodePageUTF8));
}

} // namespace

void ZApp::SetWindowManagerMaker(ManagerMaker maker)
{
    gWindowManagerMaker.store(maker);
}

void ZApp::SetPasteDataManagerMaker(ManagerMaker maker)
{
    gPasteDataManagerMaker.store(maker);
}

void ZApp::SetMenuBarMaker(ObjectMaker maker)
{
    gMenuBarMaker.store(maker);
}

ZApp* ZApp::GetCurrentApp()
{
    // The thread's scoped application wins; otherwise the newest live one is returned, and nullptr
    // when none is live.
    if (tScopedApp)
        return tScopedApp;
    std::lock_guard<std::mutex> lock(LiveAppsMutex());
    return LiveApps().empty() ? nullptr : LiveApps().back();
}

// Saves the thread's previous scoped application and restores it on destruction, so nested scopes
// unwind in order.
ZApp::CurrentScope::CurrentScope(ZApp* app) : mPrevious(tScopedApp)
{
    tScopedApp = app;
}

ZApp::CurrentScope::~CurrentScope()
{
    tScopedApp = mPrevious;
}

void ZApp::SetAppIdentifier(const ZString& identifier)
{
    std::lock_guard<std::mutex> lock(IdentifierMutex());
    Identifier() = identifier;
}

ZString ZApp::GetAppIdentifier()
{
    std::lock_guard<std::mutex> lock(IdentifierMutex());
    // Returned by value under the lock, so the caller's copy is unaffected by a later
    // SetAppIdentifier.
    return Identifier();
}

ZApp::ZApp() : ZLooper("app looper", nullptr)
{
    mLanguage = ZLanguage::GetUserUILanguage();
    {
        std::lock_guard<std::mutex> lock(LiveAppsMutex());
        // Listed before the registry is made, so on this thread GetCurrentApp returns this
        // application during RegisterFrameworkClasses unless a CurrentScope names another.
        LiveApps().push_back(this);
    }
    mRegistry = std::make_unique<ZClassRegistry>(this);
    RegisterFrameworkClasses(*mRegistry);
    SetName("ZApp");
}

ZApp::~ZApp()
{
    // Drops this application's pending link, so its browser thread's end is never reported once
    // the application is gone.
    if (mBrowserThread) {
        std::lock_guard<std::mutex> lock(gBrowserLinksMutex);
        ForgetBrowserLink(mBrowserThread.get());
    }
    mAudioManager.reset();
    mRegistry.reset();
    mWindowManager.reset();
    mDocumentManager.reset();
    mCommandList.reset();
    mPasteDataManager.reset();
    mPreferenceManager.reset();
    mMenuBar.reset();
    mToolBar.reset();
    mFonts.reset();
    // Nothing may reach this application as the current one once it is gone;
    // every other application keeps its place.
    {
        // The members are released before the application leaves the list, so GetCurrentApp can
        // still return it while they are torn down.
        std::lock_guard<std::mutex> lock(LiveAppsMutex());
        auto& apps = LiveApps();
        apps.erase(std::remove(apps.begin(), apps.end(), this), apps.end());
    }
    // Only this thread's scope is cleared; a CurrentScope on another thread that names this
    // application is not reached here.
    if (tScopedApp == this)
        tScopedApp = nullptr;
}

void ZApp::Init()
{
    // SetLooper(this) runs first, so everything the description builds finds the application as
    // its looper.
    SetLooper(this);
    try {
        BeforeLoad();
        LoadAppDescription();
    } catch (...) {
        // The start failed and the error goes on to the caller; a waiter is not left hanging.
        mBuiltSemaphore.Release();
        throw;
    }
    // Released on success and on failure alike; mBuilt is true only when the start did not fail.
    mBuilt = !HasStartFailed();
    mBuiltSemaphore.Release();
}

bool ZApp::WaitUntilBuilt()
{
    // Each waiter takes the semaphore and at once gives it back, so every waiter passes in turn
    // once Init has released it.
    mBuiltSemaphore.Acquire();
    mBuiltSemaphore.Release();
    return mBuilt;
}

void ZApp::BeforeLoad() {}

bool ZApp::ReadDescription(const ZString& name, std::string& bytes)
{
    std::span<const unsigned char> found = ZResources::Find("XML", name.ToUTF8String());
    // A missing resource gives false; otherwise the bytes are copied, so bytes owns its data.
    if (found.data() == nullptr)
        return false;
    bytes.assign(reinterpret_cast<const char*>(found.data()), found.size());
    return true;
}

void ZApp::LoadAppDescription()
{
    mStartupThread = std::this_thread::get_id();
    try {
        try {
            std::string text;
            // The size limit holds because ZXMLDocument takes an int length.
            if (!ReadDescription(mResourceName, text) || text.size() > static_cast<std::size_t>(INT_MAX))
                Fail(ZException::kFailed, kResourceFailureText);
            // std::string keeps a zero byte after the text.
            if (!HasXMLHeader(text.data(), text.size()))
                Fail(4, kResourceFailureText);
            if (!VerifyXMLSignature(text.data(), text.size()))
                Fail(5, kResourceFailureText);
            // The header and the signature are checked on the raw bytes before parsing. The text
            // is released right after the document is built, before the walk begins.
            ZXMLDocument document(text.data(), static_cast<int>(text.size()));
            document.ShareWalks();
            std::string().swap(text);
            boost::shared_ptr<ZXMLElement> app = document.FindFirstChild("app");
            if (!app)
                Fail(ZException::kFailed, kResourceFailureText);
            BuildFromDescription(app);
        } catch (const std::exception& error) {
            // Anything else a manager lets out fails the start the same way.
            Fail(ZException::kFailed, error.what());
        }
    } catch (const ZException& error) {
        // The error is kept in mStartError in both branches. With mQuitOnLastWindow clear it goes
        // on to the caller; when it is set, FailStart reports it and the call returns normally.
        mStartError = error;
        ZTRACE("ZApp::LoadAppDescription failed (code %d): %s\n", error.GetCode(),
               error.GetMessage().ToUTF8String().c_str());
        if (!mQuitOnLastWindow)
            throw;
        FailStart(error);
    }
}

void ZApp::FailStart(const ZException&)
{
    // Inside a host, ending the process would end the user's session: report
    // once and let the adapter refuse the instance.
    ShowAlert(kAlertError, "Error", kResourceFailureText);
}

void ZApp::BuildFromDescription(const boost::shared_ptr<ZXMLElement>& app)
{
    const char* title = app->GetAttribute("title");
    // With no title attribute the title is "Untitled App". An identifier attribute sets the one
    // identifier all applications share.
    mTitle = ZString(title ? title : "Untitled App");
    if (const char* identifier = app->GetAttribute("identifier"))
        SetAppIdentifier(ZString(identifier));

    int count = app->CountChildren();
    // Children are handled in document order. Each Add call first drops the manager it replaces,
    // so a repeated tag leaves only the last one. Unknown tags are ignored.
    for (int i = 0; i < count; ++i) {
        boost::shared_ptr<ZXMLElement> child = app->GetChild(i);
        if (!child)
            continue;
        if (child->IsTag("documentmanager"))
            AddDocumentManager(child);
        else if (child->IsTag("windowmanager"))
            AddWindowManager(child);
        else if (child->IsTag("audiomanager"))
            AddAudioManager(child);
        else if (child->IsTag("commandlist"))
            AddCommandList(child);
        else if (child->IsTag("pastedatamanager"))
            AddPasteDataManager(child);
        else if (child->IsTag("preferencemanager"))
            AddPreferenceManager(child);
        else if (child->IsTag("qappreceiver"))
            AddQAPPReceiver(child);
    }
    // The menu bar is built after the loop, because CreateMenuBar needs the command list. Start-up
    // commands run last, once every manager exists.
    if (boost::shared_ptr<ZXMLElement> menubar = app->FindFirstChild("menubar"))
        CreateMenuBar(menubar);
    if (boost::shared_ptr<ZXMLElement> toolbar = app->FindFirstChild("toolbarmanager"))
        mToolBar = boost::shared_ptr<ZToolbar>(new ZToolbar(toolbar, this));
    if (boost::shared_ptr<ZXMLElement> startup = app->FindFirstChild("startup"))
        RunStartup(startup);
}

void ZApp::RunStartup(const boost::shared_ptr<ZXMLElement>& startup)
{
    int count = startup->CountChildren();
    for (int i = 0; i < count; ++i) {
        boost::shared_ptr<ZXMLElement> item = startup->GetChild(i);
        // Items are skipped when no command list exists. A command that is not found is traced,
        // and the remaining items still run.
        if (!item || !item->IsTag("startupitem") || !mCommandList)
            continue;
        boost::shared_ptr<ZCommand> command;
        if (mCommandList->FindCommand(ZString(item->GetAttribute("command")), command))
            command->Dispatch();
        else
            ZTRACE("ZApp: start-up command '%s' not found, skipped\n", item->GetAttribute("command"));
    }
}

void ZApp::CreateMenuBar(const boost::shared_ptr<ZXMLElement>& element)
{
    // Called even when a maker builds the menu bar, so a description with a menu bar but no
    // command list fails the start here.
    ZCommandList* commands = GetCommandManager(); // a menu bar needs the command list
    if (ObjectMaker maker = gMenuBarMaker.load())
        mMenuBar = maker(element, this);
    else
        mMenuBar = boost::make_shared<ZMenu>(element, commands);
}

ZString ZApp::GetTitle()
{
    return mTitle;
}

ZString ZApp::GetVersionText()
{
    return ZString(ZModule::GetVersionText().c_str(), kCodePageUTF8);
}

void ZApp::AddWindowManager(const boost::shared_ptr<ZXMLElement>& element)
{
    CheckTag(element, "windowmanager", "ZApp::AddWindowManager,  XML tag is not a <windowmanager>.");
    mWindowManager.reset();
    // Windows come with the window library; until one is installed the
    // application runs without a window manager ("win" commands find no receiver).
    if (ManagerMaker maker = gWindowManagerMaker.load())
        mWindowManager = maker(element, this);
    else
        ZTRACE("ZApp: no window library in this build; running without a window manager\n");
}

void ZApp::AddDocumentManager(const boost::shared_ptr<ZXMLElement>& element)
{
    CheckTag(element, "documentmanager", "ZApp::AddDocumentManager,  XML tag is not a <documentmanager>.");
    mDocumentManager.reset();
    // Only the class attribute "ZFileDocumentManager" selects the file-based manager; any other
    // value, or none, gives the plain manager.
    if (element->AttributeEquals("class", "ZFileDocumentManager"))
        mDocumentManager.reset(new ZFileDocumentManager(element, this));
    else
        mDocumentManager.reset(new ZDocumentManager(element, this));
}

void ZApp::AddCommandList(const boost::shared_ptr<ZXMLElement>& element)
{
    CheckTag(element, "commandlist", "ZApp::AddCommandList,  XML tag is not a <commandlist>.");
    mCommandList.reset();
    mCommandList.reset(new ZCommandList(element, this));
}

void ZApp::AddPasteDataManager(const boost::shared_ptr<ZXMLElement>& element)
{
    CheckTag(element, "pastedatamanager", "ZApp::AddPasteDataManager, XML tag is not a <pastedatamanager>.");
    mPasteDataManager.reset();
    // The paste data manager comes with the audio data library.
    if (ManagerMaker maker = gPasteDataManagerMaker.load())
        mPasteDataManager = maker(element, this);
    else
        ZTRACE("ZApp: no audio data library in this build; \"pastedatamanager\" skipped\n");
}

void ZApp::AddPreferenceManager(const boost::shared_ptr<ZXMLElement>& element)
{
    CheckTag(element, "preferencemanager", "ZApp::AddPreferenceManager, XML tag is not a <preferencemanager>.");
    mPreferenceManager.reset();
    mPreferenceManager.reset(new ZPreferenceManager(element, this));
}

void ZApp::AddQAPPReceiver(const boost::shared_ptr<ZXMLElement>&) {}

boost::shared_ptr<ZObject> ZApp::GetNullObject()
{
    return {};
}

void ZApp::ShowAbout() {}

ZWindowManagerLink* ZApp::GetWindowManagerLink() const
{
    return dynamic_cast<ZWindowManagerLink*>(mWindowManager.get());
}

ZWindowHandle ZApp::GetMainWindow()
{
    // Throws when there is no window manager. A manager that is not a ZWindowManagerLink gives a
    // zero handle.
    if (!mWindowManager)
        Fail(ZException::kFailed, "Unable to return MainWindow because it doesn't exist.", "ZApp");
    ZWindowManagerLink* link = GetWindowManagerLink();
    return link ? link->GetMainWindowHandle() : ZWindowHandle{0};
}

ZDocumentManager* ZApp::GetDocumentManager() const
{
    if (!mDocumentManager)
        Fail(ZException::kFailed, "Unable to return ZDocumentManager because it doesn't exist.");
    return mDocumentManager.get();
}

ZCommandList* ZApp::GetCommandManager() const
{
    if (!mCommandList)
        Fail(ZException::kFailed, "Unable to return ZCommandManager because it doesn't exist.");
    return mCommandList.get();
}

ZPreferenceManager* ZApp::GetPreferenceManager() const
{
    if (!mPreferenceManager)
        Fail(ZException::kFailed, "Unable to return ZPreferenceManager because it doesn't exist.");
    return mPreferenceManager.get();
}

boost::shared_ptr<ZDocument> ZApp::GetCurrentDocument() const
{
    // Unlike the getters above, these return null instead of throwing when the manager is absent.
    return mDocumentManager ? mDocumentManager->GetCurrentDocument() : nullptr;
}

boost::shared_ptr<ZWindow> ZApp::GetCurrentWindow() const
{
    ZWindowManagerLink* link = GetWindowManagerLink();
    return link ? link->GetCurrentWindow() : nullptr;
}

ZMidiManager* ZApp::GetMidiManager()
{
    // Always throws, so no path through the application object ever returns a MIDI manager.
    Fail(ZException::kFailed, "Unable to return ZMidiManager because it doesn't exist.");
}

void ZApp::SetQuitOnLastWindow(bool quit)
{
    mQuitOnLastWindow = quit;
}

void ZApp::PostQuit(int code)
{
    mQuitCode = code;
    // Passes ZQUIT straight to the looper's handler and not to ZApp::HandleZMessage, so the quit
    // message does not run PrepareToQuit and PostQuit again.
    ZLooper::HandleZMessage(boost::shared_ptr<ZMessage>(new ZMessage(ZQUIT)));
}

bool ZApp::PrepareToQuit()
{
    StopAudio();
    ClearQueue();
    // Documents are closed one at a time until the count reaches 0; the loop relies on every
    // successful close lowering the count. When a close is refused, audio restarts and false is
    // returned, and the documents closed before it stay closed.
    if (mDocumentManager) {
        while (mDocumentManager->GetDocumentCount() > 0) {
            if (!mDocumentManager->TryCloseCurrentDocument()) {
                RestartAudio();
                return false;
            }
        }
    }
    return true;
}

void ZApp::GoToUrl(const ZMessage& message)
{
    boost::shared_ptr<ZString> url;
    // The system's own item first; a missing one falls back to the generic link.
    if (ZSystem::IsWinXP())
        message.FindStringPtr("URL_WinXP", &url);
    else if (ZSystem::IsWinVista())
        message.FindStringPtr("URL_WinVista", &url);
    if (!url)
        message.FindStringPtr("URL", &url);
    if (!url)
        Fail(ZException::kFailed, "Couldn't find URL in message");
    const std::string given = url->ToUTF8String();
    const std::string link = ResolveLink(given);
    // A link the desktop cannot show is said, naming the file, so the user can open it, or
    // where it belongs when it is not there.
    const std::string why = WhyBrowserCannotOpen(link);
    if (!why.empty()) {
        const std::string file = FilePathOfUrl(link);
        std::error_code error;
        // A file link whose file is not a regular file gets the not-found text naming where it
        // belongs. Any other refusal names the reason and the file or link, so the user can open
        // it.
        const bool missing = !file.empty() && !std::filesystem::is_regular_file(file, error);
        const std::string text = missing ? GuideNotFoundText(given, file)
                                         : "The user guide cannot be shown here. " + why +
                                               " You can open it yourself: " + (file.empty() ? link : file);
        ZAlert(kAlertNotice, false, ZString("Help"), ZString(text.c_str(), kCodePageUTF8));
        return;
    }
    if (boost::shared_ptr<ZThread> thread = LaunchBrowser(link)) {
        // The new thread's link is recorded under the lock. A previous browser thread of this
        // application loses its entry, so its end goes unreported.
        std::lock_guard<std::mutex> lock(gBrowserLinksMutex);
        if (mBrowserThread)
            ForgetBrowserLink(mBrowserThread.get()); // replaced: its end goes unreported
        if (!gBrowserLinks)
            gBrowserLinks = new std::map<const ZThread*, std::string>;
        (*gBrowserLinks)[thread.get()] = link;
        mBrowserThread = thread;
    }
}

void ZApp::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    // A null message is ignored.
    if (!message)
        return;
    switch (message->mCode) {
    case ZABOUT:
        ShowAbout();
        break;
    case ZDOCUMENTNEW:
        GetDocumentManager()->HandleZMessage(message);
        break;
    case ZMENUPOPUP_CODE: {
        ZMenuHandle handle{};
        int32_t position = 0;
        // A popup message missing its handle or position throws. The item is updated only when the
        // menu bar is a ZMenu, so a menu bar built by an installed maker may be skipped.
        if (!message->FindHMENU("Handle", &handle))
            Fail(ZException::kFailed, "Couldn't find Menu Handle in Message");
        if (!message->FindInt32("Position", &position))
            Fail(ZException::kFailed, "Couldn't find position in Message");
        if (auto bar = boost::dynamic_pointer_cast<ZMenu>(mMenuBar))
            bar->UpdateItem(handle, position);
        break;
    }
    case ZQUIT:
        if (PrepareToQuit()) {
            int32_t code = 0;
            // A missing QuitInt leaves the exit code at 0.
            message->FindInt32("QuitInt", &code);
            PostQuit(code);
        }
        break;
    case ZWINDOWCLOSED:
        // Closing the last window quits only when mQuitOnLastWindow is set and every document
        // agrees to close.
        if (mQuitOnLastWindow && PrepareToQuit())
            PostQuit(0);
        break;
    case ZSHOWDIALOG:
    case ZSHOWSYSDIALOG:
        if (mWindowManager)
            mWindowManager->HandleZMessage(message);
        break;
    case ZGOTOURL:
        GoToUrl(*message);
        break;
    case ZQUEUECHANGED: // each idle tick, on the windows' thread
        // Checked on every idle tick, which also lets the looper handle the tick as usual.
        ReportBrowserFailure(mBrowserThread);
        ZLooper::HandleZMessage(message);
        break;
    default:
        ZLooper::HandleZMessage(message);
        break;
    }
}

bool ZApp::RunOpenFileDialog(boost::shared_ptr<ZFileBase>& file, const ZString& title, const ZString& description,
                             const std::vector<boost::shared_ptr<ZFileType>>& types, ZWindowHandle)
{
    std::vector<std::string> extensions;
    // Null types are skipped. The chosen title, path and extension are read as UTF-8 and the file
    // is opened before the call returns true.
    for (const auto& type : types)
        if (type)
            extensions.push_back(type->GetWinExt());
    ZDialogChoice choice;
    if (!osmy::RunOpenFileDialog(title.ToUTF8String(), description.ToUTF8String(), extensions, choice))
        return false;
    auto chosen = boost::shared_ptr<ZFile>(new ZFile(ZString(choice.title.c_str(), kCodePageUTF8),
                                                     ZString(choice.path.c_str(), kCodePageUTF8),
                                                     ZString(choice.extension.c_str(), kCodePageUTF8)));
    file = chosen;
    chosen->Open(1, false);
    return true;
}

bool ZApp::RunSaveFileDialog(boost::shared_ptr<ZFileBase>& file, const ZString& title, const ZString&,
                             const std::vector<boost::shared_ptr<ZFileType>>& types,
                             const boost::shared_ptr<ZFileType>& current, ZWindowHandle)
{
    std::vector<ZDialogFileType> dialogTypes;
    // currentIndex stays -1 when current is null or not listed. Indices count only the non-null
    // types, in the same order as dialogTypes.
    int currentIndex = -1;
    for (std::size_t i = 0; i < types.size(); ++i) {
        if (!types[i])
            continue;
        if (types[i] == current)
            currentIndex = static_cast<int>(dialogTypes.size());
        dialogTypes.push_back({types[i]->GetDescription().ToUTF8String(), types[i]->GetWinExt()});
    }
    if (dialogTypes.empty())
        return false;
    ZDialogChoice choice;
    if (!osmy::RunSaveFileDialog(dialogTypes, currentIndex, choice, title.ToUTF8String()))
        return false;
    try {
        // The name as the folder holds it, even when it is no UTF-8.
        auto chosen = boost::shared_ptr<ZFile>(new ZFile(ZFile::FileNameString(choice.title),
                                                         ZFile::FileNameString(choice.path),
                                                         ZFile::FileNameString(choice.extension)));
        int index = 0;
        // typeIndex is mapped back by skipping null types the same way. For types {A, null, B},
        // the dialog offers {A, B}, and a typeIndex of 1 selects B.
        for (const auto& type : types) {
            if (!type)
                continue;
            if (index++ == choice.typeIndex) {
                chosen->SetFileType(type);
                break;
            }
        }
        file = chosen;
        return true;
    } catch (const ZException& error) {
        ZAlert(kAlertNotice, false, ZString("File Error"), error.GetMessage());
        return false;
    }
}

int ZApp::AddPrivateFont(const std::string& path, const std::string& family)
{
    // The font collection is acquired on the first added font. The result is always 0.
    if (!mFonts)
        mFonts = ZPrivateFontCollection::Acquire();
    mFonts->AddFontFile(path, family);
    return 0;
}

bool ZApp::LoadResourceString(int id, ZString& text)
{
    if (id < 0)
        return false;
    // The resource pack for the user's language is looked up in the module folder and loaded on
    // every call. When none is found, an empty pack is passed on.
    ZResourcePack pack;
    std::string path = ZResourcePack::Find(mLanguage, ZModule::GetFolder());
    if (!path.empty())
        pack.Load(path);
    return osmy::LoadResourceString(pack, static_cast<uint32_t>(id), text);
}

void ZApp::SetRegistryInt(const char* name, int value)
{
    if (name == nullptr)
        return;
    // Settings are stored under the current application identifier, and a null name stores
    // nothing.
    ZSettingsStore(GetAppIdentifier().ToUTF8String()).SetDword(name, value);
}

bool ZApp::GetRegistryInt(const char* name, int& value)
{
    if (name == nullptr)
        return false;
    int32_t stored = 0;
    // On a null name or a missing setting, value is left unchanged and false is returned.
    if (!ZSettingsStore(GetAppIdentifier().ToUTF8String()).GetDword(name, stored))
        return false;
    value = stored;
    return true;
}

} // namespace osmy
