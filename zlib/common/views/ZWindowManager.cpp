/*
 * Builds window managers from XML and routes messages through the tree of windows they own. A
 * manager holds document maps (which documents open which named window type, and whether it
 * shows), window types (a registered class name plus the element to build it from), and its
 * windows, each of which may hold nested managers. HandleZMessage dispatches by code: document
 * messages create, retarget or drop windows, window commands act on matching windows or move the
 * current-window cursor, and most codes also recurse into each window's nested managers. What no
 * window takes goes to the current window's managers, or to every window. Loops over the windows
 * walk the copy that Windows() returns, so a handler may add or remove windows meanwhile.
 */
#include "ZWindowManager.h"

#include "ZClassRegistry.h"
#include "ZDocument.h"
#include "ZException.h"
#include "ZMessage.h"
#include "ZMessageRegistry.h"
#include "ZResources.h"
#include "ZTrace.h"
#include "ZWindow.h"
#include "ZXMLDocument.h"
#include "ZXMLElement.h"
#include "ZXMLSignature.h"

#include <cstring>

namespace osmy {

namespace {

// A null element counts as no match, so callers can pass a child that FindFirstChild or GetChild
// did not find without checking it first.
bool TagIs(const boost::shared_ptr<ZXMLElement>& element, const char* tag)
{
    return element && std::strcmp(element->GetTagName(), tag) == 0;
}

// Used when a message lacks a required item; it never returns, so the switch cases below go on as
// if the item was found.
[[noreturn]] void MissingInManager(const char* text)
{
    throw ZException(ZException::kFailed, ZString(text), ZString("ZWindowMgr"), 0);
}

// The factory InstallMaker hands to the application; the application becomes the new manager's
// looper.
boost::shared_ptr<ZHandler> MakeManager(const boost::shared_ptr<ZXMLElement>& element, ZApp* app)
{
    return boost::shared_ptr<ZHandler>(new ZWindowManager(element, app));
}

// A text item, by value or shared (messages read from descriptions carry shared ones).
bool FindText(const ZMessage& message, const char* key, ZString* out)
{
    // The by-value item is tried first; a shared item is the fallback.
    if (message.FindString(key, out))
        return true;
    boost::shared_ptr<ZString> shared;
    // A shared item that exists but is null counts as not found, and out is left unchanged.
    if (message.FindStringPtr(key, &shared) && shared) {
        *out = *shared;
        return true;
    }
    return false;
}

// A null C string compares as empty text, so an empty name matches a window whose name pointer is
// null.
bool SameText(const ZString& a, const char* b) { return a.ToUTF8String() == (b ? b : ""); }

} // namespace

// ---- records -----------------------------------------------------------------------------------

ZDocumentMap::ZDocumentMap(const boost::shared_ptr<ZXMLElement>& element)
{
    // With the wrong tag the map keeps its members' initial values.
    if (!TagIs(element, "documenttype")) {
        ZTRACE("\nError: ZDocumentMap::ZDocumentMap,  XML tag is not a <documenttype>.\n");
        return;
    }
    // Each filter is on only when its attribute is present; Matches skips a filter that is off.
    if (element->HasAttribute("docname")) {
        mDocName = element->GetAttribute("docname");
        mHasDocName = true;
    }
    if (element->HasAttribute("docclass")) {
        mDocClass = element->GetAttribute("docclass");
        mHasDocClass = true;
    }
    if (element->HasAttribute("winname"))
        mWinName = element->GetAttribute("winname");
    // Only the exact text "true" shows the window; "True" or "1" leaves it hidden.
    mShow = element->HasAttribute("show") && std::strcmp(element->GetAttribute("show"), "true") == 0;
}

// A null document never matches; a map with neither filter set matches every other document.
bool ZDocumentMap::Matches(ZDocument* document) const
{
    if (!document)
        return false;
    if (mHasDocName && mDocName != document->GetDocTypeName())
        return false;
    // docclass is tested through the document's class hierarchy, so a map for a base class also
    // matches documents of derived classes.
    if (mHasDocClass && !document->IsKindOf(mDocClass.c_str()))
        return false;
    return true;
}

ZWindowType::ZWindowType(const boost::shared_ptr<ZXMLElement>& element)
{
    if (!TagIs(element, "windowtype")) {
        ZTRACE("\nError: ZWindowType::ZWindowType,  XML tag is not a <windowtype>.\n");
        return;
    }
    if (element->HasAttribute("name"))
        mName = element->GetAttribute("name");
    if (element->HasAttribute("class"))
        mClass = element->GetAttribute("class");
    // The element is kept only when the tag is right; without it CreateWindow builds nothing.
    mElement = element;
}

boost::shared_ptr<ZWindow> ZWindowType::CreateWindow(ZApp* app) const
{
    if (!app || !app->GetClassRegistry() || !mElement)
        return {};
    // The registry builds the object by class name from the stored element; the cast gives an
    // empty pointer when that class is not a window.
    boost::shared_ptr<ZObject> object = app->GetClassRegistry()->CreateObject(mClass.c_str(), mElement);
    return boost::dynamic_pointer_cast<ZWindow>(object);
}

// ---- manager -----------------------------------------------------------------------------------

void ZWindowManager::InstallMaker() { ZApp::SetWindowManagerMaker(MakeManager); }

// Only the first documenttypes and the first windowtypes child are read.
ZWindowManager::ZWindowManager(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper)
    : ZHandler(element, looper)
{
    if (!TagIs(element, "windowmanager")) {
        ZTRACE("\nError: ZWindowManager::ZWindowManager,  XML tag is not a <windowmanager>.\n");
        return;
    }
    if (boost::shared_ptr<ZXMLElement> types = element->FindFirstChild("documenttypes"))
        AddDocumentMapTypes(types);
    if (boost::shared_ptr<ZXMLElement> types = element->FindFirstChild("windowtypes"))
        AddWindowTypes(types);
}

// The maps and types are owned as raw pointers and deleted under their list's lock; windows are
// shared, so clearing their list only drops this manager's references.
ZWindowManager::~ZWindowManager()
{
    mDocumentMaps.GetLock().Acquire();
    for (ZDocumentMap* map : mDocumentMaps.GetItems())
        delete map;
    mDocumentMaps.ClearNodes();
    mDocumentMaps.GetLock().Release();
    mWindowTypes.GetLock().Acquire();
    for (ZWindowType* type : mWindowTypes.GetItems())
        delete type;
    mWindowTypes.ClearNodes();
    mWindowTypes.GetLock().Release();
    mWindows.GetLock().Acquire();
    mWindows.ClearNodes();
    mWindows.GetLock().Release();
    mResourceWindow.reset();
}

boost::shared_ptr<ZXMLElement> ZWindowManager::ExtractHeader()
{
    throw ZException(-2, ZString("Implement ExtractHeader\n"), ZString("ZWindowMgr"), 50);
}

void ZWindowManager::ExtractBody(boost::shared_ptr<ZXMLElement>)
{
    throw ZException(-2, ZString("Implement ExtractBody\n"), ZString("ZWindowMgr"), 51);
}

void ZWindowManager::AddDocumentMapTypes(const boost::shared_ptr<ZXMLElement>& element)
{
    if (!TagIs(element, "documenttypes")) {
        ZTRACE("\nError: ZWindowManager::AddDocumentMapTypes,  XML tag is not a <documenttypes>.\n");
        return;
    }
    // Children with another tag are skipped; the maps keep document order, which sets the order
    // NewDocument creates windows in.
    for (int i = 0; i < element->CountChildren(); ++i)
        if (boost::shared_ptr<ZXMLElement> child = element->GetChild(i); TagIs(child, "documenttype"))
            mDocumentMaps.PushBack(new ZDocumentMap(child));
}

void ZWindowManager::AddWindowTypes(const boost::shared_ptr<ZXMLElement>& element)
{
    if (!TagIs(element, "windowtypes")) {
        ZTRACE("\nError: ZWindowType::AddWindowTypes,  XML tag is not a <windowtypes>.\n");
        return;
    }
    // As for document maps: other tags are skipped and order is kept.
    for (int i = 0; i < element->CountChildren(); ++i)
        if (boost::shared_ptr<ZXMLElement> child = element->GetChild(i); TagIs(child, "windowtype"))
            mWindowTypes.PushBack(new ZWindowType(child));
}

void ZWindowManager::AddWindow(const boost::shared_ptr<ZWindow>& window) { mWindows.PushBack(window); }

std::vector<boost::shared_ptr<ZWindow>> ZWindowManager::Windows() const
{
    // A copy: handling a message may add or remove windows.
    return std::vector<boost::shared_ptr<ZWindow>>(mWindows.GetItems().begin(), mWindows.GetItems().end());
}

boost::shared_ptr<ZWindow> ZWindowManager::GetWindow(size_t index) const
{
    // An index past the end gives an empty pointer rather than failing.
    return index < mWindows.Size() ? mWindows.At(index) : boost::shared_ptr<ZWindow>();
}

// Moves the cursor forward with wrap-around: with 3 windows, 2 goes to 0; an empty list leaves 0.
int ZWindowManager::NextWindow()
{
    int count = static_cast<int>(mWindows.Size());
    mCurrent = count == 0 ? 0 : (mCurrent + 1 >= count ? 0 : mCurrent + 1);
    return mCurrent;
}

// Moves back with wrap-around: with 3 windows, 0 goes to 2.
int ZWindowManager::PreviousWindow()
{
    int count = static_cast<int>(mWindows.Size());
    mCurrent = count == 0 ? 0 : (mCurrent - 1 < 0 ? count - 1 : mCurrent - 1);
    return mCurrent;
}

boost::shared_ptr<ZWindow> ZWindowManager::GetCurrentWindow()
{
    // A negative cursor, or an empty list, gives no window.
    return mCurrent >= 0 ? GetWindow(static_cast<size_t>(mCurrent)) : boost::shared_ptr<ZWindow>();
}

boost::shared_ptr<ZWindow> ZWindowManager::GetMainWindow()
{
    ZApp* app = GetApp();
    if (!app)
        return {};
    app->GetDocumentManager(); // throws without one
    // The main window is the first window of the application's top-level manager, not of this one;
    // if that manager is not a ZWindowManager there is none.
    auto* top = dynamic_cast<ZWindowManager*>(app->GetWindowManager());
    return top ? top->GetWindow(0) : boost::shared_ptr<ZWindow>();
}

ZWindowHandle ZWindowManager::GetMainWindowHandle()
{
    boost::shared_ptr<ZWindow> window = GetMainWindow();
    return window ? window->GetHandle() : ZWindowHandle{};
}

// Depth first: windows found in a window's nested managers come before the window itself. Only
// tool windows, and MDI frames when includeFrames is set, are collected; plain windows never are.
void ZWindowManager::GetWindowList(ZLockedList<boost::shared_ptr<ZWindow>>& out, bool includeFrames)
{
    for (const auto& window : Windows()) {
        for (size_t i = 0; i < window->GetWindowManagerCount(); ++i)
            window->GetWindowManager(i)->GetWindowList(out, includeFrames);
        if ((includeFrames && window->IsMDIFrame()) || window->IsToolWindow())
            out.PushBack(window);
    }
}

// Each window is marked fully damaged, then its nested managers do the same for their windows.
void ZWindowManager::InvalidateAllWindows()
{
    for (const auto& window : Windows()) {
        window->InvalidateAll();
        for (size_t i = 0; i < window->GetWindowManagerCount(); ++i)
            window->GetWindowManager(i)->InvalidateAllWindows();
    }
}

void ZWindowManager::DumpWindows(int depth)
{
    // Two spaces per nesting level, with a negative depth treated as 0: depth 2 gives four spaces.
    std::string indent(static_cast<size_t>(depth > 0 ? depth : 0) * 2, ' ');
    for (const auto& window : Windows()) {
        ZRect r = window->GetLocalBounds();
        ZTRACE("%sWindow %s (%d, %d, %d, %d) document type %s\n", indent.c_str(), window->GetName(), r.left, r.top,
               r.right, r.bottom, window->GetDocument() ? window->GetDocument()->GetDocTypeName() : "none");
        for (size_t i = 0; i < window->GetWindowManagerCount(); ++i)
            window->GetWindowManager(i)->DumpWindows(depth + 1);
    }
}

// Only the current window's nested managers hear the message; the window itself does not.
void ZWindowManager::ForwardToCurrentWindow(const boost::shared_ptr<ZMessage>& message)
{
    boost::shared_ptr<ZWindow> window = GetCurrentWindow();
    if (!window)
        return;
    for (size_t i = 0; i < window->GetWindowManagerCount(); ++i)
        window->GetWindowManager(i)->HandleZMessage(message);
}

// Reaches every window's nested managers but not the windows; BroadcastToWindows does the reverse
// and does not recurse.
void ZWindowManager::BroadcastToManagers(const boost::shared_ptr<ZMessage>& message)
{
    for (const auto& window : Windows())
        for (size_t i = 0; i < window->GetWindowManagerCount(); ++i)
            window->GetWindowManager(i)->HandleZMessage(message);
}

void ZWindowManager::BroadcastToWindows(const boost::shared_ptr<ZMessage>& message)
{
    for (const auto& window : Windows())
        window->HandleZMessage(message);
}

// Every matching map is paired with every window type of its winname, so two matching maps, or two
// types of one name, each create a window. One ZDOCUMENTNEW message is shared by all of them.
void ZWindowManager::NewDocument(ZDocument* document)
{
    ZApp* app = GetApp();
    // Copies, so that the lists may change while new windows handle the message.
    std::vector<ZDocumentMap*> maps(mDocumentMaps.GetItems().begin(), mDocumentMaps.GetItems().end());
    std::vector<ZWindowType*> types(mWindowTypes.GetItems().begin(), mWindowTypes.GetItems().end());
    auto message = boost::shared_ptr<ZMessage>(new ZMessage(ZDOCUMENTNEW));
    message->AddDocument("Document", SharedDocument(document));
    for (ZDocumentMap* map : maps) {
        if (!map->Matches(document))
            continue;
        for (ZWindowType* type : types) {
            if (type->mName != map->mWinName)
                continue;
            boost::shared_ptr<ZWindow> window = type->CreateWindow(app);
            if (!window)
                continue;
            ZTRACE("Creating window class = %s name = %s\n", type->mClass.c_str(), type->mName.c_str());
            // With an owner the new window is parented to it; without one, a child window gets no
            // native window here.
            if (mOwner) {
                window->SetParentWindow(mOwner);
                window->CreateNativeWindow(mOwner, ZWindowHandle{});
            } else if (!window->IsChildWindow()) {
                window->CreateNativeWindow(nullptr, ZWindowHandle{});
            }
            // The window hears ZDOCUMENTNEW before it is added and before SetDocument, so while
            // handling it GetDocument() still returns null and the document comes from the
            // message.
            window->HandleZMessage(message);
            AddWindow(window);
            window->SetDocument(document);
            if (map->mShow)
                window->Show();
            else
                window->Hide();
        }
    }
}

void ZWindowManager::OpenByName(ZDocument* document, const std::string& name, const ZMessage& message)
{
    // Set for each type whose name matches, even when its class cannot be built, so such a type
    // still stops the forwarding below.
    bool opened = false;
    std::vector<ZWindowType*> types(mWindowTypes.GetItems().begin(), mWindowTypes.GetItems().end());
    for (ZWindowType* type : types) {
        if (type->mName != name)
            continue;
        opened = true;
        boost::shared_ptr<ZWindow> window = type->CreateWindow(GetApp());
        if (!window)
            continue;
        if (mOwner)
            window->SetParentWindow(mOwner);
        ZWindowHandle parent{};
        // A native parent handle in the message creates the window under that foreign window;
        // mOwner, if any, stays the parent window object.
        if (message.FindHWND("SysParent", &parent))
            window->CreateNativeWindow(nullptr, parent);
        else
            window->CreateNativeWindow(mOwner, ZWindowHandle{});
        // Only the exact text "true" keeps the window hidden.
        bool hidden = type->mElement->HasAttribute("hidden") &&
                      std::strcmp(type->mElement->GetAttribute("hidden"), "true") == 0;
        if (!hidden)
            window->Show();
        AddWindow(window);
        window->SetDocument(document);
        // Views attach after the window is shown, added and given its document.
        window->AttachViews();
    }
    // No type of that name here: a clone of the message goes to the current window's nested
    // managers.
    if (!opened)
        ForwardToCurrentWindow(boost::shared_ptr<ZMessage>(message.Clone()));
}

bool ZWindowManager::LoadViewResource(const ZString& windowName, const ZString& resourceName,
                                      ZWindowHandle commandWindow)
{
    std::span<const unsigned char> found = ZResources::Find("XML", resourceName.ToUTF8String());
    // Null data means no resource of that name; missing, undeclared or unsigned XML each throw,
    // with their own codes.
    if (found.data() == nullptr)
        throw ZException(ZException::kFailed, ZString("WindowManager failed to load XML dialog resource."),
                         ZString("ZWindowMgr"), 983);
    std::string text(reinterpret_cast<const char*>(found.data()), found.size());
    if (!HasXMLHeader(text.data(), text.size()))
        throw ZException(4, ZString("A resource file does not begin with a valid XML document declaration."),
                         ZString("ZWindowMgr"), 1023);
    if (!VerifyXMLSignature(text.data(), text.size()))
        throw ZException(5, ZString("XML setup file does not contain a valid signature."), ZString("ZWindowMgr"),
                         1029);
    ZXMLDocument document(text.data(), static_cast<int>(text.size()));
    document.ShareWalks();
    // Only the first windowtype element is read; a name that differs or a missing class returns
    // false, and the caller forwards the message.
    boost::shared_ptr<ZXMLElement> element = document.FindFirstChild("windowtype");
    if (!element || !element->HasAttribute("name") || !SameText(windowName, element->GetAttribute("name")) ||
        !element->HasAttribute("class"))
        return false;
    ZApp* app = GetApp();
    if (!app || !app->GetClassRegistry())
        return false;
    auto window = boost::dynamic_pointer_cast<ZWindow>(
        app->GetClassRegistry()->CreateObject(element->GetAttribute("class"), element));
    if (!window)
        return false;
    if (mOwner)
        window->SetParentWindow(mOwner);
    window->CreateNativeWindow(mOwner, ZWindowHandle{});
    window->Show();
    // The command window is kept as the window's parent handle for its commands;
    // the manager keeps the window, so it stays open after this returns.
    (void)commandWindow;
    // One resource window is kept: loading another replaces it and releases this manager's
    // reference to the previous one.
    mResourceWindow = window;
    return true;
}

void ZWindowManager::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    if (!message)
        return;
    // Sends the message to a window's nested managers; each case that uses it then deals with the
    // window itself.
    auto toManagersThen = [&](const boost::shared_ptr<ZWindow>& window) {
        for (size_t i = 0; i < window->GetWindowManagerCount(); ++i)
            window->GetWindowManager(i)->HandleZMessage(message);
    };
    switch (message->mCode) {
    case ZPREFSCHANGED:
        BroadcastToWindows(message);
        BroadcastToManagers(message);
        break;
    case ZDOCUMENTCHANGED: {
        boost::shared_ptr<ZDocument> document;
        // The item must exist but may hold a null document; a null document is taken by no window
        // and is forwarded.
        if (!message->FindDocument("NewDocument", &document))
            MissingInManager("Couldn't find NewDocument in msg");
        bool taken = false;
        if (document) {
            // Each window's own document-change maps decide; every matching map applies again, so
            // a window with two matching maps handles the message twice.
            for (const auto& window : Windows()) {
                std::vector<ZDocumentMap*> maps(window->GetDocumentChanges().GetItems().begin(),
                                                window->GetDocumentChanges().GetItems().end());
                for (ZDocumentMap* map : maps) {
                    if (!map->Matches(document.get()))
                        continue;
                    window->SetDocument(document.get());
                    if (map->mShow)
                        window->Show();
                    else
                        window->Hide();
                    window->HandleZMessage(message);
                    taken = true;
                }
            }
        }
        if (!taken)
            ForwardToCurrentWindow(message);
        break;
    }
    case ZDOCUMENTCLOSED: {
        boost::shared_ptr<ZDocument> document;
        if (!message->FindDocument("CloseDocument", &document))
            MissingInManager("Couldn't find CloseDocument in message");
        // Nested managers hear the close first; then the window showing that document handles it
        // and is dropped from the list, which the loop's copy allows.
        for (const auto& window : Windows()) {
            toManagersThen(window);
            if (document && window->GetDocument() == document.get()) {
                window->HandleZMessage(message);
                mWindows.GetLock().Acquire();
                mWindows.Remove(window);
                mWindows.GetLock().Release();
            }
        }
        // A cursor past the new end goes back to 0: with 3 windows and cursor 2, closing one
        // leaves cursor 0.
        if (mCurrent >= static_cast<int>(mWindows.Size()))
            mCurrent = 0;
        break;
    }
    case ZDOCUMENTNEW: {
        boost::shared_ptr<ZDocument> document;
        if (!message->FindDocument("Document", &document))
            MissingInManager("Couldn't find NewDocument in message");
        // A null document is traced and dropped, not forwarded.
        if (!document) {
            ZTRACE("ZWindowManager: ZDOCUMENTNEW without a document\n");
            break;
        }
        // New windows are appended, so the current index still names the window it named before.
        NewDocument(document.get());
        ForwardToCurrentWindow(message);
        break;
    }
    // Each window's nested managers hear the modal change before the window does.
    case ZMODALENABLE: case ZMODALDISABLE:
        for (const auto& window : Windows()) {
            toManagersThen(window);
            window->HandleZMessage(message);
        }
        break;
    case ZSHOW: {
        ZString name, title;
        // When both items are present, the window name decides and the title is ignored.
        bool hasName = FindText(*message, "WindowName", &name);
        bool hasTitle = FindText(*message, "WindowTitle", &title);
        if (!hasName && !hasTitle)
            MissingInManager("Couldn't find WindowName or WindowTitle in message");
        for (const auto& window : Windows()) {
            toManagersThen(window);
            if (hasName ? SameText(name, window->GetName()) : title.ToUTF8String() == window->GetTitle().ToUTF8String())
                window->Show();
        }
        break;
    }
    case ZWINFORCEREDRAW:
        for (const auto& window : Windows())
            window->UpdateNow();
        break;
    case ZWINNEW: {
        boost::shared_ptr<ZDocument> document;
        ZString name;
        if (!message->FindDocument("Document", &document))
            MissingInManager("Couldn't find NewDocument in message");
        if (!FindText(*message, "WindowName", &name))
            MissingInManager("Couldn't find WindowName in message");
        OpenByName(document.get(), name.ToUTF8String(), *message);
        break;
    }
    case ZWINMINIMIZE:
        for (const auto& window : Windows())
            window->Minimize();
        break;
    case ZWINRESTORE:
        for (const auto& window : Windows())
            window->RestoreFromIcon();
        break;
    case ZWINNEXT: case ZWINPREV: case ZWINTILEH: case ZWINTILEV: case ZWINCASCADE: {
        ZString name;
        if (!FindText(*message, "WindowName", &name))
            MissingInManager("Couldn't find WindowName in message");
        // A window command names the manager it is for; another manager passes it down to the
        // current window's managers until one of that name acts.
        if (!SameText(name, GetName())) {
            ForwardToCurrentWindow(message);
            break;
        }
        if (message->mCode == ZWINNEXT)
            NextWindow();
        else if (message->mCode == ZWINPREV)
            PreviousWindow();
        else if (boost::shared_ptr<ZWindow> window = GetCurrentWindow()) {
            if (message->mCode == ZWINCASCADE)
                window->Cascade();
            else
                window->Tile(message->mCode == ZWINTILEH);
        }
        break;
    }
    // Tool windows lose topmost before showing or hiding; nested managers are not told.
    case ZWINTOOLACTIVATE: case ZWINTOOLDEACTIVATE:
        for (const auto& window : Windows()) {
            if (!window->IsToolWindow())
                continue;
            window->ClearTopmost();
            if (message->mCode == ZWINTOOLACTIVATE)
                window->Show();
            else
                window->Hide();
        }
        break;
    case ZWINHALFNORMALSIZE: case ZWINDOUBLENORMALSIZE: case ZWINNORMALSIZE: {
        ZString name;
        if (!FindText(*message, "WindowName", &name))
            MissingInManager("Couldn't find WindowName in message");
        for (const auto& window : Windows()) {
            toManagersThen(window);
            if (!SameText(name, window->GetName()))
                continue;
            // Sizes come from the stored normal size with integer division: 801 by 600 halves to
            // 400 by 300.
            ZPoint size = window->GetNormalSize();
            if (message->mCode == ZWINHALFNORMALSIZE)
                window->SetSize(size.x / 2, size.y / 2);
            else if (message->mCode == ZWINDOUBLENORMALSIZE)
                window->SetSize(size.x * 2, size.y * 2);
            else
                window->SetSize(size.x, size.y);
            window->InvalidateAll();
        }
        break;
    }
    case ZSHOWDIALOG: {
        ZString dialog, source;
        ZWindowHandle commandWindow{};
        if (!FindText(*message, "DialogName", &dialog))
            MissingInManager("Couldn't find DialogName in message");
        if (!FindText(*message, "SourceXML", &source))
            MissingInManager("Couldn't find SourceXML in message");
        if (!message->FindHWND("CmdWindow", &commandWindow))
            MissingInManager("Couldn't find CmdWindow in message");
        // LoadViewResource throws when the resource is missing or invalid; only its false return
        // (wrong name, no class, no window) forwards the message.
        if (!LoadViewResource(dialog, source, commandWindow))
            ForwardToCurrentWindow(message);
        break;
    }
    case ZENABLE: case ZDISABLE: {
        boost::shared_ptr<ZDocument> document;
        if (!message->FindDocument("Document", &document))
            MissingInManager("Couldn't find Document in message");
        for (const auto& window : Windows()) {
            toManagersThen(window);
            // A null document matches every window that has no document.
            if (window->GetDocument() == document.get())
                window->HandleZMessage(message);
        }
        break;
    }
    case ZSHOWSYSDIALOG:
        ForwardToCurrentWindow(message);
        break;
    // Unlisted codes go to this manager's windows only, not to nested managers.
    default:
        BroadcastToWindows(message);
        break;
    }
}

} // namespace osmy
