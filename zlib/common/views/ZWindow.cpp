#include "ZWindow.h"

#include "ZApp.h"
#include "ZBitmap.h"
#include "ZCommandList.h"
#include "ZDocument.h"
#include "ZDocumentManager.h"
#include "ZDrawingContext.h"
#include "ZElement.h"
#include "ZException.h"
#include "ZMenu.h"
#include "ZMDICaption.h"
#include "ZMenuBarModel.h"
#include "ZMessage.h"
#include "ZMessageRegistry.h"
#include "ZPlugin.h"
#include "ZRegion.h"
#include "ZRunLoop.h"
#include "ZToolTipControl.h"
#include "ZToolTipWindow.h"
#include "ZTrace.h"
#include "ZUnicode.h"
#include "ZView.h"
#include "ZWindowBackend.h"
#include "ZWindowManager.h"
#include "ZWindowMenuBar.h"
#include "ZXMLElement.h"

#include <cairo.h>

#include <algorithm>
#include <utility>
#include <atomic>
#include <cstring>
#include <optional>
#include <vector>

namespace osmy {

namespace {

// The application's file document manager for a drop target; null when there is none.
ZFileDocumentManager* FileDocumentManagerOf(ZApp* app)
{
    if (app == nullptr)
        return nullptr;
    try {
        return dynamic_cast<ZFileDocumentManager*>(app->GetDocumentManager());
    } catch (const ZException&) {
        return nullptr;
    }
}

std::atomic<bool> gToolTipsEnabled{true};
// Counts the switch's changes, so each window sees a change at its next mouse move.
std::atomic<unsigned> gToolTipsGeneration{0};

// The module's window timers: id -> window and the loop that runs it. One
// window thread; the map is not locked.
struct TimerEntry
{
    ZWindow* window;
    ZRunLoop* loop;
    uint32_t periodMs;
};
std::map<uint32_t, TimerEntry> gTimers;
uint32_t gNextTimerId = 1;

class ZWindowTimerDispatch : public ZTimerTarget
{
public:
    void OnTimer(uint32_t id) override
    {
        auto it = gTimers.find(id);
        if (it == gTimers.end())
            return; // stopped, or its window is gone
        auto message = boost::shared_ptr<ZMessage>(new ZMessage(ZTIMER));
        message->AddUInt32("TimerID", id);
        try {
            it->second.window->HandleZMessage(message);
        } catch (const ZException& e) {
            e.Report();
        }
    }
};
ZWindowTimerDispatch gTimerDispatch;
ZRunLoop* gTimerLoop = nullptr;

// The framework class record, kept for the life of the module.
ZWindowClassRecord gClassRecord;

constexpr const char* kWindowClassName = "ZWindowClass";
constexpr const char* kHelperClassName = "ZInvisibleWindow";

bool WindowAttributeIs(const boost::shared_ptr<ZXMLElement>& element, const char* name, const char* value)
{
    return element->HasAttribute(name) && std::strcmp(element->GetAttribute(name), value) == 0;
}

ZPoint WindowPointOf(intptr_t lParam)
{
    return ZPoint(wm::SignedLow(static_cast<uintptr_t>(lParam)), wm::SignedHigh(static_cast<uintptr_t>(lParam)));
}

[[noreturn]] void MissingInWindow(const char* text)
{
    throw ZException(ZException::kFailed, ZString(text), ZString("ZWindow_Common"), 0);
}

// Keys that go to the focused view rather than to the command list.
bool IsViewKey(unsigned key)
{
    switch (key) {
    case vk::kBack: case vk::kTab: case vk::kEnd: case vk::kHome: case vk::kLeft:
    case vk::kUp: case vk::kRight: case vk::kDown: case vk::kDelete:
        return true;
    default:
        return false;
    }
}

// Forwards the helper window's messages to its owner.
class ZHelperClient : public ZNativeWindowClient
{
public:
    explicit ZHelperClient(ZWindow* owner) : mOwner(owner) {}
    long WindowProc(ZWindowHandle handle, unsigned message, uintptr_t wParam, intptr_t lParam) override
    {
        return mOwner->HandleHelperMessage(handle, message, wParam, lParam);
    }

private:
    ZWindow* mOwner;
};

ZPoint MinusPoint(const ZPoint& a, const ZPoint& b) { return ZPoint(a.x - b.x, a.y - b.y); }

// An MDI frame's window menu: the submenu of the bar item whose text is exactly "&Windows";
// of several, the one at the lowest position.
boost::shared_ptr<ZMenu> FindWindowMenu(const ZMenu& bar)
{
    boost::shared_ptr<ZMenu> found;
    const std::vector<ZMenuEntry>& entries = bar.GetEntries();
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        if (it->submenu && it->text.ToStdString() == "&Windows")
            found = it->submenu;
    return found;
}

} // namespace

boost::shared_ptr<ZDocument> SharedDocument(ZDocument* document)
{
    if (!document)
        return {};
    try {
        return boost::dynamic_pointer_cast<ZDocument>(document->shared_from_this());
    } catch (const boost::bad_weak_ptr&) {
        return {};
    }
}

void SetToolTipsEnabled(bool enabled)
{
    gToolTipsEnabled.store(enabled);
    gToolTipsGeneration.fetch_add(1);
}
bool GetToolTipsEnabled() { return gToolTipsEnabled.load(); }

// ---- back buffer -------------------------------------------------------------------------------

ZBackBuffer::ZBackBuffer(int width, int height) : mWidth(std::max(1, width)), mHeight(std::max(1, height))
{
    mSurface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, mWidth, mHeight);
    mGraphics = cairo_create(mSurface);
    // Black, as a fresh buffer is.
    cairo_set_source_rgb(mGraphics, 0, 0, 0);
    cairo_paint(mGraphics);
}

ZBackBuffer::~ZBackBuffer()
{
    cairo_destroy(mGraphics);
    cairo_surface_destroy(mSurface);
}

// ---- class registration ------------------------------------------------------------------------

void ZWindow::RegisterWindowClass()
{
    ZWindowClassRecord record;
    record.size = 48;
    record.style = kClassVRedraw | kClassHRedraw | kClassDoubleClicks;
    record.procedure = ZWindowClassWindowProc;
    record.instance = ZWindowClassTable::GetResourceModule();
    record.icon = ZWindowClassTable::LoadIcon(120);
    record.cursor = ZWindowClassTable::kArrowCursor;
    record.className = kWindowClassName;
    record.smallIcon = ZWindowClassTable::LoadIcon(120);
    gClassRecord = record;
    ZWindowClassTable::Register(record);
}

uint16_t RegisterHelperWindowClass()
{
    ZWindowClassRecord record;
    record.size = 40;
    record.procedure = HelperWindowProc;
    record.instance = ZWindowClassTable::GetResourceModule();
    record.className = kHelperClassName;
    return ZWindowClassTable::Register(record);
}

void ZWindow::UnregisterWindowClass()
{
    ZWindowClassTable::DestroyIcon(gClassRecord.icon);
    ZWindowClassTable::DestroyIcon(gClassRecord.smallIcon);
    ZWindowClassTable::Unregister(kWindowClassName, gClassRecord.instance);
}

bool ZWindow::UnregisterHelperWindowClass()
{
    return ZWindowClassTable::Unregister(kHelperClassName, ZWindowClassTable::GetResourceModule());
}

ZWindowClassRecord ZWindow::GetWindowClass() { return gClassRecord; }

long ZWindowClassWindowProc(uintptr_t handle, unsigned message, uintptr_t wParam, intptr_t lParam)
{
    ZNativeWindow* native = ZWindowBackend::Get().Find(static_cast<ZWindowHandle>(handle));
    return native ? native->Send(message, wParam, lParam) : -1;
}

long HelperWindowProc(uintptr_t handle, unsigned message, uintptr_t wParam, intptr_t lParam)
{
    return ZWindowClassWindowProc(handle, message, wParam, lParam);
}

// ---- construction ------------------------------------------------------------------------------

ZWindow::ZWindow(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper) : ZHandler(element, looper)
{
    boost::shared_ptr<ZXMLElement> rect = element ? element->FindFirstChild("rect") : nullptr;
    if (!rect)
        ZTHROW(ZException::kFailed, "XML Parser error: No bounds information found in Window!\n");
    mLeft = rect->GetIntAttribute("left");
    mTop = rect->GetIntAttribute("top");
    mWidth = mNormalWidth = rect->GetIntAttribute("width");
    mHeight = mNormalHeight = rect->GetIntAttribute("height");
    mMDIChild = WindowAttributeIs(element, "mdichild", "true");
    mMDIFrame = WindowAttributeIs(element, "mdiframe", "true");
    mTool = WindowAttributeIs(element, "tool", "true");
    mChild = WindowAttributeIs(element, "child", "true");
    mDialog = WindowAttributeIs(element, "dialog", "true");
    mDropTarget = WindowAttributeIs(element, "droptarget", "true");
    if (WindowAttributeIs(element, "visiblewhencreated", "false"))
        mVisibleWhenCreated = false;
    if (boost::shared_ptr<ZXMLElement> changes = element->FindFirstChild("documentchange"))
        AddDocumentTypes(changes);
    if (element->HasAttribute("title")) {
        // Dialogs write their titles in UTF-8; a description's title may still be Windows-1252.
        const char* title = element->GetAttribute("title");
        mTitle = ZString(title, title && ZUnicode::IsValidUTF8(title) ? kCodePageUTF8 : kCodePageANSI);
    }
    static constexpr const char* kTitleStyles[] = {"title", "app-doc", "doc", "app"};
    for (int i = 0; i < 4; ++i)
        if (WindowAttributeIs(element, "titlestyle", kTitleStyles[i]))
            mTitleStyle = i;
    mCloseStyle = mTool ? kCloseHide : kCloseApp;
    if (WindowAttributeIs(element, "closestyle", "doc"))
        mCloseStyle = kCloseDoc;
    else if (WindowAttributeIs(element, "closestyle", "app"))
        mCloseStyle = kCloseApp;
    else if (WindowAttributeIs(element, "closestyle", "hide"))
        mCloseStyle = kCloseHide;
    mResize = !WindowAttributeIs(element, "resize", "false");
    int fps = element->HasAttribute("maxfps") ? element->GetIntAttribute("maxfps") : 30;
    mMaxFrameRate = fps < 1 ? 30 : fps;
    if (ZApp* app = GetApp())
        mMenuBar = app->GetMenuBar();

    mRootView = boost::shared_ptr<ZView>(new ZView("main", ZRect(0, 0, 0, 0), GetApp(), 0));
    mRootView->SetName(GetName());
    mRootView->SetResizeFlags(ZView::kResizeAll);
    mRootView->SetSize(mWidth, mHeight);
    mContext = boost::shared_ptr<ZDrawingContext>(new ZDrawingContext());
    mRootView->SetDrawingContext(mContext);
    if (boost::shared_ptr<ZXMLElement> subviews = element->FindFirstChild("subviews"))
        mRootView->AddSubviews(subviews);
    if (boost::shared_ptr<ZXMLElement> managers = element->FindFirstChild("windowmanagers"))
        AddWindowManagers(managers);
    // Timer resolution is a constant here: the run loop works in whole milliseconds.
}

ZWindow::~ZWindow()
{
    if (mBoxOwner)
        mBoxOwner->RemoveBoxOver(this);
    for (ZWindow* box : std::exchange(mBoxesOver, {}))
        box->mBoxOwner = nullptr;
    // A frame's children may outlive it in their managers; they hear nothing more of it.
    ForgetMDIChildren();
    mWindowManagers.GetLock().Acquire();
    for (ZWindowManager* manager : mWindowManagers.GetItems())
        delete manager;
    mWindowManagers.ClearNodes();
    mWindowManagers.GetLock().Release();
    mDocumentChanges.GetLock().Acquire();
    for (ZDocumentMap* map : mDocumentChanges.GetItems())
        delete map;
    mDocumentChanges.ClearNodes();
    mDocumentChanges.GetLock().Release();

    // Nothing reaches this object from the native side from here on.
    if (mNative)
        mNative->SetClient(nullptr);
    // Every timer of the window goes, the views' included: none fires into a freed window.
    for (auto it = gTimers.begin(); it != gTimers.end();) {
        if (it->second.window == this) {
            it->second.loop->StopTimer(&gTimerDispatch, it->first);
            it = gTimers.erase(it);
        } else {
            ++it;
        }
    }
    mFrameTimer = -1;
    // The tree goes first: views that die tell this window, whose lists still
    // exist; a tree kept alive elsewhere forgets this window.
    if (mRootView)
        mRootView->ForgetWindow();
    mRootView.reset();
    if (mContext && mBackBuffer && mContext->GetGraphics() == mBackBuffer->GetGraphics())
        mContext->SetGraphics(nullptr);
    mContext.reset();
    mBackBuffer.reset();
    DestroyNative();
    mDeadNative.reset();
    // A dialog's modal state ends with it (a dialog opened from a dialog leaves the first one's).
    if (mSetModal)
        if (ZApp* app = GetApp())
            app->SetModal(mWasModal);
}

bool ZWindow::RefusesInput(unsigned message)
{
    switch (message) {
    case wm::kLButtonDown: case wm::kRButtonDown: case wm::kMButtonDown:
    case wm::kLButtonDoubleClick: case wm::kRButtonDoubleClick: case wm::kMButtonDoubleClick:
    case wm::kLButtonUp: case wm::kRButtonUp: case wm::kMButtonUp:
    case wm::kMouseMove: case wm::kMouseWheel: case wm::kKeyDown: case wm::kKeyUp: case wm::kChar:
    case wm::kNCLButtonDown:
        break;
    default:
        return false;
    }
    ZApp* app = GetApp();
    return app && app->IsModal() && !mDialog;
}

void ZWindow::CentreOver(ZWindow& owner)
{
    const ZPoint origin = owner.GetScreenOrigin();
    const ZRect bounds = owner.GetLocalBounds();
    int left = origin.x + (bounds.right - bounds.left - mWidth) / 2;
    int top = origin.y + (bounds.bottom - bounds.top - mHeight) / 2;
    // The window manager frames this window as it frames the owner's top-level window, and puts
    // that frame's corner where the window asks to be (ICCCM's north-west gravity).
    const ZRect frame = owner.GetNativeWindow() ? owner.GetNativeWindow()->GetFrameMargins() : ZRect();
    // Frame and all on the work area, every edge, as far as it fits; a window larger than the
    // area keeps its top left corner (its title) on it.
    const ZRect area = ZWindowBackend::Get().GetWorkArea();
    left = std::max(area.left + frame.left, std::min(left, area.right - frame.right - mWidth));
    top = std::max(area.top + frame.top, std::min(top, area.bottom - frame.bottom - mHeight));
    mLeft = left - frame.left;
    mTop = top - frame.top;
}

void ZWindow::DestroyNativeWindow()
{
    LeaveScreen();
    DestroyNative();
    // Not called from inside a message of the native window: one the server destroyed may go too.
    mDeadNative.reset();
}

void ZWindow::DestroyNative()
{
    // A frame's children lie in its window: theirs go first. A child leaves its frame's list.
    mCaption.reset();
    ForgetMDIChildren();
    if (ZWindow* frame = std::exchange(mFrameWindow, nullptr))
        frame->RemoveMDIChild(this);
    mWindowMenuBar.reset();
    if (mToolTipTimer != -1) {
        StopTimer(mToolTipTimer);
        mToolTipTimer = -1;
    }
    mToolTipWindow.reset();
    if (mNative) {
        mNative->SetDropTarget(nullptr);
        mNative->SetClient(nullptr);
        mNative.reset();
    }
    mDropTargetObject.reset();
    if (mHelper) {
        mHelper->SetClient(nullptr);
        mHelper.reset();
    }
}

bool ZWindow::IsKindOf(const char* className) const
{
    if (className != nullptr && std::strcmp(className, "ZWindowClass") == 0)
        return true;
    return ZHandler::IsKindOf(className);
}

void ZWindow::AddDocumentTypes(const boost::shared_ptr<ZXMLElement>& element)
{
    if (!element || std::strcmp(element->GetTagName(), "documentchange") != 0) {
        ZTRACE("\nError: ZWindowType::AddDocumentTypes,  XML tag is not a <documentchange>.\n");
        return;
    }
    for (int i = 0; i < element->CountChildren(); ++i) {
        boost::shared_ptr<ZXMLElement> child = element->GetChild(i);
        if (child && std::strcmp(child->GetTagName(), "documenttype") == 0)
            mDocumentChanges.PushBack(new ZDocumentMap(child));
    }
}

void ZWindow::AddWindowManagers(const boost::shared_ptr<ZXMLElement>& element)
{
    if (!element || std::strcmp(element->GetTagName(), "windowmanagers") != 0) {
        ZTRACE("\nError: ZWindow::AddWindowManagers,  XML tag is not a <windowmanagers>.\n");
        return;
    }
    for (int i = 0; i < element->CountChildren(); ++i) {
        boost::shared_ptr<ZXMLElement> child = element->GetChild(i);
        if (!child || std::strcmp(child->GetTagName(), "windowmanager") != 0)
            continue;
        auto* manager = new ZWindowManager(child, GetApp());
        manager->SetOwnerWindow(this);
        mWindowManagers.PushBack(manager);
    }
}

ZWindowManager* ZWindow::GetWindowManager(size_t index) const
{
    return index < mWindowManagers.Size() ? mWindowManagers.At(index) : nullptr;
}

bool ZWindow::FindView(const char* name, boost::shared_ptr<ZView>& out)
{
    out.reset();
    if (!mRootView || name == nullptr)
        return false;
    if (std::strcmp(mRootView->GetName(), name) == 0) {
        out = mRootView;
        return true;
    }
    return mRootView->FindSubview(name, out);
}

void ZWindow::SetDrawingContext(const boost::shared_ptr<ZDrawingContext>& context)
{
    mContext = context;
    if (mRootView)
        mRootView->SetDrawingContext(context);
}

void ZWindow::AttachViews()
{
    if (mAttached || !mRootView)
        return;
    // The views read the tooltip switch as they attach.
    mToolTipsGeneration = gToolTipsGeneration.load();
    auto message = boost::shared_ptr<ZMessage>(new ZMessage(ZATTACHED));
    message->AddItem<ZWindow*>("AttachedWindow", this);
    mRootView->HandleZMessage(message);
    OnViewsAttached();
    mAttached = true;
    if (boost::shared_ptr<ZDocument> document = SharedDocument(mDocument))
        document->ViewsAttached();
}

void ZWindow::UpdateTitle(ZDocument* document)
{
    ZApp* app = GetApp();
    ZString appTitle = app ? app->GetTitle() : ZString("");
    ZString docName = document ? document->GetDocumentName() : ZString("");
    ZString title = mTitle;
    switch (mTitleStyle) {
    case kTitleAppDoc:
        title = appTitle;
        if (!docName.IsEmpty()) {
            std::string text = appTitle.ToUTF8String() + " - " + docName.ToUTF8String();
            title = ZString(text.c_str(), kCodePageUTF8);
        }
        break;
    case kTitleApp: title = appTitle; break;
    case kTitleDoc: title = docName; break;
    default: break;
    }
    mTitle = title;
    SetNativeTitle(title);
}

// ---- messages ----------------------------------------------------------------------------------

void ZWindow::Post(const boost::shared_ptr<ZMessage>& message)
{
    if (ZApp* app = GetApp())
        app->HandleZMessage(message);
}

void ZWindow::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    if (!message)
        return;
    ZApp* app = GetApp();
    if (app && app->IsModal() && !mDialog && message->mCode != ZDRAW)
        return;
    if (!mHooks.empty()) {
        auto hooks = mHooks;
        auto range = hooks.equal_range(static_cast<unsigned>(message->mCode));
        for (auto it = range.first; it != range.second; ++it)
            it->second->HandleMessage(message);
    }
    auto toRoot = [&] {
        if (mRootView)
            mRootView->HandleZMessage(message);
    };
    switch (message->mCode) {
    case ZPREFSCHANGED: case ZENABLE: case ZDISABLE: case ZMOUSEWHEEL_CODE:
    case ZSAMPLERATECHANGED: case ZQTEVENT: case ZRELEASEMOVIE: case ZDOCUMENTCLOSED:
        toRoot();
        break;
    case ZMODALENABLE:
        mModalDisabled = false;
        toRoot();
        break;
    case ZMODALDISABLE:
        mModalDisabled = true;
        toRoot();
        break;
    case ZCREATE: case ZDRAW:
        break;
    case ZCLOSE:
        if (mCloseStyle == kCloseApp) {
            auto closed = boost::shared_ptr<ZMessage>(new ZMessage(ZWINDOWCLOSED));
            closed->AddItem<ZWindow*>("WindowClosed", this);
            Post(closed);
        } else if (mCloseStyle == kCloseDoc) {
            if (mDocument && app) {
                auto close = boost::shared_ptr<ZMessage>(new ZMessage(ZDOCCLOSE));
                close->AddDocument("Document", SharedDocument(mDocument));
                // The handler may destroy this window: it is released only after the call returns.
                app->GetDocumentManager()->HandleZMessage(close);
            }
        } else {
            Hide();
        }
        break;
    case ZDOCUMENTCHANGED: {
        boost::shared_ptr<ZDocument> document;
        if (!message->FindDocument("NewDocument", &document))
            MissingInWindow("Couldn't find NewDocument in Message");
        UpdateTitle(document.get());
        toRoot();
        break;
    }
    case ZDOCUMENTNEW: {
        boost::shared_ptr<ZDocument> document;
        if (!message->FindDocument("Document", &document))
            MissingInWindow("Couldn't find NewDocument in Message");
        UpdateTitle(document.get());
        toRoot();
        break;
    }
    case ZMOUSEDOWN: case ZMOUSEDOUBLECLICK:
        if (mTrackingView) {
            ZPoint point;
            unsigned mods = 0;
            if (!message->FindPoint("ClickPoint", &point))
                MissingInWindow("Couldn't find ClickPoint in Message");
            if (!message->FindUInt32("MouseMods", &mods))
                MissingInWindow("Couldn't find MouseMods in Message");
            auto relative = boost::shared_ptr<ZMessage>(new ZMessage(message->mCode));
            relative->AddPoint("ClickPoint", MinusPoint(point, mTrackingView->GetWindowOrigin()));
            relative->AddUInt32("MouseMods", mods);
            mTrackingView->HandleZMessage(relative);
        } else {
            SetFocusView(nullptr);
            toRoot();
        }
        break;
    case ZMOUSEUP:
        if (mTrackingView) {
            ZPoint point;
            unsigned mods = 0;
            if (!message->FindPoint("UpPoint", &point))
                MissingInWindow("Couldn't find UpPoint in Message");
            if (!message->FindUInt32("MouseMods", &mods))
                MissingInWindow("Couldn't find MouseMods in Message");
            auto relative = boost::shared_ptr<ZMessage>(new ZMessage(ZMOUSEUP));
            relative->AddPoint("UpPoint", MinusPoint(point, mTrackingView->GetWindowOrigin()));
            relative->AddUInt32("MouseMods", mods);
            mTrackingView->HandleZMessage(relative);
        } else {
            toRoot();
        }
        break;
    case ZMOUSEMOVED: {
        ZPoint point;
        unsigned mods = 0;
        if (!message->FindPoint("MovePoint", &point))
            MissingInWindow("Couldn't find MovePoint in Message");
        if (!message->FindUInt32("MouseMods", &mods))
            MissingInWindow("Couldn't find MouseMods in Message");
        ZView* found = nullptr;
        if (mRootView && mRootView->FindViewAt(point, found) && found && found != mMouseOverView &&
            !mTrackingView) {
            if (mMouseOverView)
                mMouseOverView->HandleZMessage(boost::shared_ptr<ZMessage>(new ZMessage(ZMOUSELEFT)));
            auto entered = boost::shared_ptr<ZMessage>(new ZMessage(ZMOUSEENTERED));
            entered->AddPoint("EnteredPoint", point);
            found->HandleZMessage(entered);
        }
        if (mTrackingView) {
            auto relative = boost::shared_ptr<ZMessage>(new ZMessage(ZMOUSEMOVED));
            relative->AddPoint("MovePoint", MinusPoint(point, mTrackingView->GetWindowOrigin()));
            relative->AddUInt32("MouseMods", mods);
            mTrackingView->HandleZMessage(relative);
        } else {
            toRoot();
        }
        break;
    }
    case ZMOVED: {
        ZPoint point;
        if (message->FindPoint("MovePoint", &point)) {
            mLeft = point.x;
            mTop = point.y;
        }
        break;
    }
    case ZQUIT:
        if (ForwardsQuit() && app)
            app->PrepareToQuit();
        break;
    case ZREADY:
        OnViewsAttached();
        break;
    case ZSIZED: {
        ZRect rect;
        if (!message->FindRect("SizedRect", &rect))
            MissingInWindow("Couldn't find SizedRect in Message");
        mWidth = rect.right - rect.left;
        mHeight = rect.bottom - rect.top;
        if (mRootView && mRootView->GetWindow()) {
            auto resize = boost::shared_ptr<ZMessage>(new ZMessage(ZRESIZE));
            resize->AddRect("ResizeRect", rect);
            mRootView->HandleZMessage(resize);
            InvalidateAll();
        }
        break;
    }
    case ZTIMER: {
        unsigned id = 0;
        if (!message->FindUInt32("TimerID", &id))
            MissingInWindow("Couldn't find TimerID in Message");
        if (mToolTipTimer != -1 && id == static_cast<unsigned>(mToolTipTimer)) {
            // Shown by the module but no longer on the screen: a host hid it from outside.
            if (HasTransients() && mNative && mNative->IsVisible() && !mNative->IsViewable()) {
                LeaveScreen();
                break;
            }
            if (mToolTips)
                mToolTips->Tick(static_cast<std::int64_t>(GetTimerLoop().NowMs()));
            SyncToolTip();
            break;
        }
        if (mFrameTimer != -1 && id == static_cast<unsigned>(mFrameTimer)) {
            if (mFrameRate != mRequestedFrameRate) {
                StopTimer(mFrameTimer);
                mFrameTimer = StartTimer(1000000 / mRequestedFrameRate);
                mFrameRate = mRequestedFrameRate;
                if (mRootView)
                    mRootView->SetFrameRate(static_cast<float>(mFrameRate));
            }
            AnimationTick();
        } else if (!HandleTimer(id) && mRootView) {
            mRootView->HandleZMessage(message);
        }
        break;
    }
    case ZWINMINIMIZE: case ZWINRESTORE:
        if (!mMDIChild && app && app->GetWindowManager())
            app->GetWindowManager()->HandleZMessage(boost::shared_ptr<ZMessage>(new ZMessage(message->mCode)));
        break;
    case ZTEXTINPUT: case ZKEYDOWN:
        if (mFocusView)
            mFocusView->HandleZMessage(message);
        break;
    default:
        Post(message);
        break;
    }
}

void ZWindow::AddMessageHook(unsigned code, const boost::shared_ptr<ZMessageHook>& hook)
{
    mHooks.emplace(code, hook);
}

void ZWindow::RemoveMessageHook(unsigned code, const boost::shared_ptr<ZMessageHook>& hook)
{
    auto range = mHooks.equal_range(code);
    for (auto it = range.first; it != range.second;)
        it = it->second == hook ? mHooks.erase(it) : std::next(it);
}

// ---- repainting --------------------------------------------------------------------------------

ZPoint ZWindow::ClientToScreen(const ZPoint& client) const
{
    if (mNative)
        return mNative->ClientToScreen(client);
    return ZPoint(client.x + mLeft, client.y + mTop);
}

void ZWindow::InvalidateRect(const ZRect& rect)
{
    ++mOwnInvalidations;
    if (mNative)
        mNative->Invalidate(&rect);
    else
        mDamage.push_back(rect);
}

void ZWindow::InvalidateAll()
{
    InvalidateRect(GetLocalBounds());
    if (mRootView)
        mRootView->MarkSubtreeForRedraw();
}

namespace {
long long Area(const ZRect& r)
{
    return static_cast<long long>(std::max(0, r.right - r.left)) * std::max(0, r.bottom - r.top);
}
ZRect Bounding(const ZRect& a, const ZRect& b)
{
    return ZRect(std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                 std::max(a.bottom, b.bottom));
}

void MergeNearbyRects(std::vector<ZRect>& rects)
{
    // Two become their bounding box when it adds at most a quarter to their areas.
    bool merged = true;
    while (merged) {
        merged = false;
        for (size_t i = 0; i < rects.size() && !merged; ++i) {
            for (size_t j = i + 1; j < rects.size(); ++j) {
                const ZRect box = Bounding(rects[i], rects[j]);
                if (4 * Area(box) <= 5 * (Area(rects[i]) + Area(rects[j]))) {
                    rects[i] = box;
                    rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(j));
                    merged = true;
                    break;
                }
            }
        }
    }
}
} // namespace

void ZWindow::PaintViews(const ZRect& rect) { PaintViewsIn(ZRegion(rect)); }

void ZWindow::PaintViewsIn(const ZRegion& area)
{
    if (!mRootView)
        return;
    // A view that is not opaque, drawn again alone, would land on its own previous
    // picture (translucent edges darken each time). Where that happens everything
    // beneath and above it is painted again, clipped to its damaged rectangle.
    // The rest of the damage is painted as usual; each pixel is drawn once.
    const std::vector<ZRect> parts = area.GetRects();
    if (parts.empty())
        return;
    std::vector<ZRect> under;
    if (!mRootView->NeedsRedraw()) {
        ZRect bounds = parts.front();
        for (const ZRect& part : parts)
            bounds = Bounding(bounds, part);
        mRootView->CollectTranslucentRedraws(bounds.Intersect(mRootView->GetFrame()), under);
    }
    if (under.empty()) {
        mRootView->PaintEach(parts);
        return;
    }
    // Each paint walks the tree: rectangles that overlap or lie close together (a row of
    // controls) are painted as one.
    MergeNearbyRects(under);
    ZRegion repainted;
    std::vector<ZRect> once;
    for (const ZRect& r : under) {
        ZRegion fresh(r);
        fresh.Exclude(repainted);
        for (const ZRect& part : fresh.GetRects())
            once.push_back(part);
        repainted.Union(ZRegion(r));
    }
    ZRegion rest(area);
    rest.Exclude(repainted);
    mRootView->PaintEach(rest.GetRects());
    for (const ZRect& r : once)
        mRootView->RepaintAllIn(r);
}

void ZWindow::PaintRect(const ZRect& rect) { PaintRect(rect, ZRegion(rect)); }

void ZWindow::PaintRect(const ZRect& rect, const ZRegion& area)
{
    if (!mRootView)
        return;
    ZRect r = mRootView->GetFrame();
    if (rect.left <= r.left && r.left <= r.right && r.right <= rect.right && rect.top <= r.top &&
        r.top <= r.bottom && r.bottom <= rect.bottom) {
        ++mOwnInvalidations;
        mRootView->MarkSubtreeForRedraw();
    }
    if (mOwnInvalidations == 0)
        mRootView->MarkSubtreeForRedraw();
    mOwnInvalidations = 0;
    PaintViewsIn(area);
}

void ZWindow::PaintDamage()
{
    std::vector<ZRect> damage;
    damage.swap(mDamage);
    ZRegion area;
    for (const ZRect& rect : damage)
        area.Union(ZRegion(rect));
    mOwnInvalidations = 0;
    if (!damage.empty())
        PaintViewsIn(area);
}

void ZWindow::UpdateNow()
{
    if (mNative)
        mNative->UpdateNow();
    else
        PaintDamage();
}

void ZWindow::CreateBackBuffer()
{
    if (mContext && mBackBuffer && mContext->GetGraphics() == mBackBuffer->GetGraphics())
        mContext->SetGraphics(nullptr);
    mBackBuffer.reset();
    if (mWidth <= 0 || mHeight <= 0)
        return;
    mBackBuffer = std::make_unique<ZBackBuffer>(mWidth, mHeight);
    if (mContext)
        mContext->SetGraphics(mBackBuffer->GetGraphics());
}

void ZWindow::OnPaint()
{
    if (!mNative)
        return;
    bool exposed = false;
    std::vector<ZRect> parts;
    ZRect rect = mNative->BeginPaint(&exposed, &parts); // validated whatever happens below
    if (mDoubleBuffered && !mBackBuffer)
        return;
    // Damage from the screen (a tip or a window that uncovered part of this one) is painted
    // from the views even when invalidations of the window's own came with it: the count
    // alone would take the whole frame for their own, and views there not marked would get
    // their backgrounds painted over what they show, without their content.
    if (exposed && mRootView)
        mRootView->MarkSubtreeForRedraw();
    // The frame is the bounds of the damage, but only the damaged parts are painted: between
    // parts far apart lie views nobody invalidated, whose backgrounds would cover their pictures.
    ZRegion area;
    for (const ZRect& part : parts)
        area.Union(ZRegion(part));
    auto paint = [&] { PaintRect(rect, area); };
    if (!mDoubleBuffered) {
        // Unbuffered: paint into a scratch image of the damage and present it.
        ZBackBuffer scratch(mWidth, mHeight);
        if (mContext)
            mContext->SetGraphics(scratch.GetGraphics());
        paint();
        // Only the damaged parts hold a picture.
        for (const ZRect& part : area.GetRects())
            mNative->Present(scratch.GetSurface(), part);
        if (mContext)
            mContext->SetGraphics(nullptr);
        return;
    }
    paint();
    mNative->Present(mBackBuffer->GetSurface(), rect);
}

// ---- native window -----------------------------------------------------------------------------

ZWindowHandle ZWindow::GetHandle() const { return mNative ? mNative->GetHandle() : ZWindowHandle{}; }
ZWindowHandle ZWindow::GetHelperHandle() const { return mHelper ? mHelper->GetHandle() : ZWindowHandle{}; }

ZRect ZWindow::GetOuterRect() const
{
    // Frames are the window manager's on X: the outer rectangle is the client's, with the menu
    // bar the window draws above it.
    const int bar = mNative ? mNative->GetFrameTop() : 0;
    return ZRect(mLeft, mTop, mLeft + mWidth, mTop + mHeight + bar);
}

ZPoint ZWindow::GetScreenOrigin() const
{
    return mNative ? mNative->ClientToScreen(ZPoint(0, 0)) : ZPoint(0, 0);
}

void ZWindow::CreateNativeWindow(ZWindow*, ZWindowHandle parentHandle)
{
    ZWindowClassRecord record = GetWindowClass();
    ZNativeCreateParams params;
    params.className = record.className.empty() ? kWindowClassName : record.className;
    params.instance = record.instance;
    params.title = GetName();
    params.client = this;
    ZNativeWindow* owner = mParentWindow ? mParentWindow->GetNativeWindow() : nullptr;
    if ((mDialog || mTool) && !mChild && !mMDIChild && !mMDIFrame) {
        // What the user reads on a dialog or tool window is its title, not its object name.
        if (!mTitle.IsEmpty())
            params.title = mTitle.ToUTF8String();
        params.modal = mDialog && !mTool;
        if (owner)
            CentreOver(*mParentWindow);
    }
    params.fixedSize = !mResize;
    params.rect = GetOuterRect();
    if (mMDIChild || mMDIFrame) {
        params.kind = mMDIChild ? ZNativeKind::kMDIChild : ZNativeKind::kMDIFrame;
        params.title = mMDIChild ? "[Untitled]" : GetName();
    } else if (mChild) {
        params.kind = ZNativeKind::kChild;
        params.parent = parentHandle;
    } else if (mTool) {
        params.kind = ZNativeKind::kTool;
        params.parent = owner ? owner->GetHandle() : ZWindowHandle{};
    } else if (!mDialog) {
        params.kind = ZNativeKind::kPlain;
    } else {
        params.kind = ZNativeKind::kDialog;
        params.parent = owner ? owner->GetHandle() : ZWindowHandle{};
        params.visible = true;
    }
    // Frame and plain windows of an application with a menu bar show it above the client area.
    boost::shared_ptr<ZMenu> bar = boost::dynamic_pointer_cast<ZMenu>(mMenuBar);
    const bool showsBar = bar && (params.kind == ZNativeKind::kMDIFrame || params.kind == ZNativeKind::kPlain);
    if (showsBar) {
        params.frameTop = ZMenuBarModel::kHeight;
        params.rect.bottom += params.frameTop;
    }
    // An MDI child draws its caption above its client area.
    if (mMDIChild) {
        params.frameTop = ZMDICaption::kHeight;
        params.rect.bottom += params.frameTop;
    }
    if (mMDIFrame)
        mOwnTitle = params.title;
    // An MDI child lies in the client area of the frame whose window manager made it; without
    // one it has nowhere to go and gets no native window.
    ZWindow* frame = nullptr;
    if (mMDIChild) {
        if (mParentWindow && mParentWindow->IsMDIFrame() && mParentWindow->mNative)
            frame = mParentWindow;
        else
            ZTRACE("ZWindow: MDI child %s has no frame\n", GetName());
        params.parent = frame ? frame->GetHandle() : ZWindowHandle{};
    }
    DestroyNative();
    mWindowMenu.reset();
    if (!mMDIChild || frame)
        mNative = ZWindowBackend::Get().CreateNativeWindow(params);
    if (mNative && showsBar) {
        mWindowMenuBar = std::make_shared<ZWindowMenuBar>(*this, bar);
        if (mMDIFrame)
            mWindowMenu = FindWindowMenu(*bar);
    }
    if (mNative)
        WindowProc(mNative->GetHandle(), wm::kCreate, 0, 0);
    if (mNative && mDropTarget) {
        mDropTargetObject = std::make_unique<ZWinDropTarget>(mNative->GetHandle(), FileDocumentManagerOf(GetApp()));
        mNative->SetDropTarget(mDropTargetObject.get());
    }
    if (mNative && mChild) {
        ZNativeCreateParams helper;
        helper.className = kHelperClassName;
        helper.instance = ZWindowClassTable::GetResourceModule();
        helper.kind = ZNativeKind::kHelper;
        helper.rect = ZRect(5, 5, 505, 505);
        helper.title = "InvisibleWindow";
        mHelperClient = std::make_unique<ZHelperClient>(this);
        helper.client = mHelperClient.get();
        mHelper = ZWindowBackend::Get().CreateNativeWindow(helper);
    }
    if (mNative && mTool) {
        mNative->Raise();
        if (!mVisibleWhenCreated)
            mNative->Show(false);
    }
    if (mDialog && !mSetModal) {
        if (ZApp* app = GetApp()) {
            mWasModal = app->IsModal();
            app->SetModal(true);
            mSetModal = true;
        }
    }
    if (mDoubleBuffered)
        CreateBackBuffer();
    if (mNative && frame) {
        mFrameWindow = frame;
        mCaption = std::make_unique<ZMDICaption>(*this);
        frame->AddMDIChild(this);
    }
}

long ZWindow::HandleHelperMessage(ZWindowHandle handle, unsigned message, uintptr_t wParam, intptr_t lParam)
{
    switch (message) {
    case wm::kDestroy:
        return -1;
    case wm::kKeyDown: case wm::kKeyUp: case wm::kChar: case wm::kKillFocus: case wm::kMouseWheel:
        try {
            return WindowProc(handle, message, wParam, lParam);
        } catch (const ZException& e) {
            e.Report();
            return -1;
        }
    default:
        return -1;
    }
}

void ZWindow::FocusHelperWindow()
{
    if (mHelper)
        mHelper->SetFocus();
    // An embedded editor leaves the keys to its host except while a view edits text.
    if (mNative)
        mNative->SetTakesKeys(true);
}

void ZWindow::ReturnKeys()
{
    if (mNative)
        mNative->SetTakesKeys(false);
}

void ZWindow::Show()
{
    if (!mAttached)
        AttachViews();
    if (!mNative)
        return;
    mNative->Move(GetOuterRect(), true);
    mNative->Show(true);
    UpdateNow();
}

void ZWindow::Hide()
{
    LeaveScreen();
    if (mNative)
        mNative->Show(false);
}

void ZWindow::SyncToolTip()
{
    if (!mToolTips || !mNative || !mNative->IsVisible()) {
        if (mToolTipWindow)
            mToolTipWindow->Hide();
        return;
    }
    if (!mToolTipWindow) {
        if (!mToolTips->IsShowing())
            return;
        mToolTipWindow = std::make_unique<ZToolTipWindow>();
    }
    mToolTipWindow->Sync(*mToolTips);
}

bool ZWindow::IsVisible() const { return mNative && mNative->IsVisible(); }

void ZWindow::Minimize()
{
    if (IsVisible())
        mNative->Minimize();
}

void ZWindow::RestoreFromIcon()
{
    if (mNative)
        mNative->RestoreFromIcon();
}

void ZWindow::ClearTopmost()
{
    if (mNative)
        mNative->ClearTopmost();
}
void ZWindow::Tile(bool horizontal) { Arrange(false, horizontal); }
void ZWindow::Cascade() { Arrange(true, false); }

void ZWindow::Arrange(bool cascade, bool horizontal)
{
    std::vector<ZWindow*> windows;
    ZRect area;
    if (mMDIFrame) {
        // Minimised children keep to their strips; maximised ones are arranged as the others.
        for (ZWindow* child : mMDIChildren) {
            if (!child->IsVisible() || (child->mCaption && child->mCaption->GetState() == ZMDICaption::kMinimized))
                continue;
            if (child->mCaption)
                child->mCaption->ForgetMaximized();
            windows.push_back(child);
        }
        area = GetLocalBounds();
    } else {
        // The top-level windows this one owns: those its own window managers made.
        for (size_t i = 0; i < GetWindowManagerCount(); ++i) {
            ZWindowManager* manager = GetWindowManager(i);
            for (size_t j = 0; j < manager->GetWindowCount(); ++j) {
                ZWindow* window = manager->GetWindow(j).get();
                if (window && window != this && !window->mChild && !window->mMDIChild && window->IsVisible())
                    windows.push_back(window);
            }
        }
        area = ZWindowBackend::Get().GetWorkArea();
    }
    const int n = static_cast<int>(windows.size());
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    // Cascaded windows step down and right by a title bar's height, the last reaching the far
    // corner (none smaller than half the area); tiles share the area in rows (horizontal) or
    // columns.
    constexpr int kStep = 24;
    for (int i = 0; i < n; ++i) {
        ZRect r;
        if (cascade) {
            const int w = std::max(width - kStep * (n - 1), width / 2);
            const int h = std::max(height - kStep * (n - 1), height / 2);
            r = ZRect(area.left + kStep * i, area.top + kStep * i, area.left + kStep * i + w, area.top + kStep * i + h);
        } else if (horizontal) {
            r = ZRect(area.left, area.top + height * i / n, area.right, area.top + height * (i + 1) / n);
        } else {
            r = ZRect(area.left + width * i / n, area.top, area.left + width * (i + 1) / n, area.bottom);
        }
        windows[static_cast<size_t>(i)]->PlaceOuter(r);
    }
    if (mMDIFrame && mActiveMDIChild && mActiveMDIChild->mNative)
        mActiveMDIChild->mNative->Raise();
}

void ZWindow::PlaceOuter(const ZRect& outer)
{
    const int bar = mNative ? mNative->GetFrameTop() : 0;
    mLeft = outer.left;
    mTop = outer.top;
    SetSize(std::max(1, outer.right - outer.left), std::max(1, outer.bottom - outer.top - bar));
}

long ZWindow::HandleNCActivate(ZWindowHandle, uintptr_t wParam, intptr_t lParam)
{
    // A notice this operation sent: the default procedure's answer (the change is allowed).
    if (lParam == -1)
        return 1;
    ZLockedList<boost::shared_ptr<ZWindow>> windows("");
    ZApp* app = GetApp();
    if (auto* manager = app ? dynamic_cast<ZWindowManager*>(app->GetWindowManager()) : nullptr)
        manager->GetWindowList(windows, true);
    const auto other = static_cast<ZWindowHandle>(lParam);
    bool active = wParam != 0;
    bool tell = true;
    for (size_t i = 0; i < windows.Size(); ++i) {
        if (other != ZWindowHandle{} && windows.At(i)->GetHandle() == other) {
            // Activation moves between windows of the application: it stays active.
            active = true;
            tell = false;
        }
    }
    for (size_t i = 0; tell && i < windows.Size(); ++i) {
        const boost::shared_ptr<ZWindow> window = windows.At(i);
        if (window.get() != this && window->GetHandle() != other && window->mNative)
            window->mNative->Send(wm::kNCActivate, active ? 1 : 0, -1);
    }
    return 1;
}

void ZWindow::SetNativeTitle(const ZString& title)
{
    if (mMDIFrame) {
        mOwnTitle = title.ToUTF8String();
        ZMDICaption::FrameChanged(*this);
    } else if (mNative) {
        mNative->SetTitle(title.ToUTF8String());
    }
    if (mFrameWindow) {
        mFrameWindow->UpdateWindowMenu();
        ZMDICaption::FrameChanged(*mFrameWindow);
    }
}

// ---- menu bar (ZWindowMenuBar) -----------------------------------------------------------------

ZMenuBarModel* ZWindow::GetMenuBarModel() const { return mWindowMenuBar ? &mWindowMenuBar->GetModel() : nullptr; }
bool ZWindow::MenuBarHasKeys() const { return mWindowMenuBar && mWindowMenuBar->HasKeys(); }

void ZWindow::PaintMenuBar()
{
    if (mWindowMenuBar)
        mWindowMenuBar->Paint();
}

void ZWindow::LeaveMenuBarKeys()
{
    if (mWindowMenuBar)
        mWindowMenuBar->LeaveKeys();
}

void ZWindow::OpenMenuBarItem(int index)
{
    if (mWindowMenuBar)
        mWindowMenuBar->OpenItem(index);
}

ZWindow* ZWindow::MenuBarWindow()
{
    // An MDI child's menu keys are its frame's.
    if (mWindowMenuBar)
        return this;
    return mFrameWindow && mFrameWindow->mWindowMenuBar ? mFrameWindow : nullptr;
}

bool ZWindow::MenuBarKey(unsigned key) { return mWindowMenuBar->KeyDown(key); }

// ---- MDI ---------------------------------------------------------------------------------------

void ZWindow::AddMDIChild(ZWindow* child)
{
    mMDIChildren.push_back(child);
    // A new child becomes the active one.
    ActivateMDIChild(child);
}

void ZWindow::RemoveMDIChild(ZWindow* child)
{
    std::erase(mMDIChildren, child);
    if (mActiveMDIChild == child) {
        mActiveMDIChild = nullptr;
        // The next one up takes over.
        if (!mMDIChildren.empty())
            ActivateMDIChild(mMDIChildren.back());
    }
    UpdateWindowMenu();
    ZMDICaption::FrameChanged(*this);
}

void ZWindow::ForgetMDIChildren()
{
    std::vector<ZWindow*> children;
    children.swap(mMDIChildren);
    mActiveMDIChild = nullptr;
    for (ZWindow* child : children) {
        child->mFrameWindow = nullptr;
        child->DestroyNative();
    }
    if (!children.empty())
        UpdateWindowMenu();
}

void ZWindow::ActivateMDIChild(ZWindow* child)
{
    if (!child || !child->mNative || std::find(mMDIChildren.begin(), mMDIChildren.end(), child) == mMDIChildren.end())
        return;
    child->mNative->Raise();
    if (child == mActiveMDIChild)
        return;
    mActiveMDIChild = child;
    UpdateWindowMenu();
    ZMDICaption::FrameChanged(*this);
    child->mNative->Send(wm::kChildActivate, 0, 0);
}

void ZWindow::UpdateWindowMenu()
{
    if (!mWindowMenu)
        return;
    if (mWindowMenuBase >= 0) {
        while (mWindowMenu->GetItemCount() > mWindowMenuBase)
            mWindowMenu->RemoveAt(mWindowMenu->GetItemCount() - 1);
        mWindowMenuBase = -1;
    }
    if (mMDIChildren.empty())
        return;
    // After the menu's own items and a separator: "&1 title", "&2 title", ... (ids from 55000).
    mWindowMenuBase = mWindowMenu->GetItemCount();
    if (mWindowMenuBase > 0)
        mWindowMenu->InsertSeparator(0);
    for (size_t i = 0; i < mMDIChildren.size(); ++i) {
        ZWindow* child = mMDIChildren[i];
        const std::string title = child->mNative ? child->mNative->GetTitle() : std::string("[Untitled]");
        std::string text = i < 9 ? "&" : "";
        text += std::to_string(i + 1);
        text += ' ';
        text += title;
        // Inserted by code: the native id is the given one plus one.
        const int id = kFirstMDIChildId + static_cast<int>(i) - 1;
        mWindowMenu->InsertItem(ZString(text.c_str(), kCodePageUTF8), id, 0);
        mWindowMenu->CheckItem(id, child == mActiveMDIChild);
    }
}

void ZWindow::MoveToStoredRect(const ZPoint& position)
{
    mLeft = position.x;
    mTop = position.y;
    if (mNative)
        mNative->Move(GetOuterRect(), true);
}

void ZWindow::SetSize(int width, int height)
{
    mWidth = width;
    mHeight = height;
    if (mNative) {
        mNative->Move(GetOuterRect(), true);
        ZRect client = mNative->GetClientRect();
        mWidth = client.right;
        mHeight = client.bottom;
    }
    if (mDoubleBuffered && mNative)
        CreateBackBuffer();
    if (mRootView)
        mRootView->SetSize(mWidth, mHeight);
}

void ZWindow::SetFocus()
{
    if (mNative)
        mNative->SetFocus();
}

void ZWindow::SetCursor(int kind)
{
    mCursor = kind;
    if (!mNative)
        return;
    static constexpr ZCursorKind kKinds[] = {
        ZCursorKind::kArrow, ZCursorKind::kIBeam, ZCursorKind::kWait, ZCursorKind::kCross,
        ZCursorKind::kHand, ZCursorKind::kUpArrow, ZCursorKind::kSizeNWSE, ZCursorKind::kSizeNESW,
        ZCursorKind::kSizeWE, ZCursorKind::kSizeNS, ZCursorKind::kSizeAll};
    mNative->SetCursor(kind >= 0 && kind <= 10 ? kKinds[kind] : ZCursorKind::kArrow);
}

void ZWindow::SendKeyCommand(int key, bool shift, bool control)
{
    ZApp* app = GetApp();
    if (!app)
        return;
    auto message = boost::shared_ptr<ZMessage>(new ZMessage(ZKEYCOMMAND));
    message->AddInt32("hotkey", key);
    message->AddBool("shift", shift);
    message->AddBool("control", control);
    app->GetCommandManager()->HandleZMessage(message);
}

unsigned ZWindow::MouseMods(uintptr_t keyState, bool withAlt) const
{
    unsigned mods = mousemods::kAlways;
    if (keyState & wm::kMkShift)
        mods |= mousemods::kShift;
    if (keyState & wm::kMkControl)
        mods |= mousemods::kControl;
    if (withAlt && ZNativeWindow::IsKeyDown(vk::kMenu))
        mods |= mousemods::kAlt;
    return mods;
}

namespace {
thread_local ZWindow* tInputWindow = nullptr;
} // namespace

ZWindow* ZWindow::GetInputWindow() { return tInputWindow; }

long ZWindow::WindowProc(ZWindowHandle, unsigned message, uintptr_t wParam, intptr_t lParam)
{
    struct InputScope
    {
        explicit InputScope(ZWindow* window) : previous(tInputWindow) { tInputWindow = window; }
        ~InputScope() { tInputWindow = previous; }
        ZWindow* previous;
    } input(this);
    // What the window's messages raise (an alert, a dialog) is its own application's: the one
    // service thread dispatches to every instance's windows.
    std::optional<ZApp::CurrentScope> current;
    if (ZApp* app = GetApp())
        current.emplace(app);
    // While a dialog of the application is open its other windows take no input at all (not
    // even the keyboard focus a click would give them); they still paint.
    if (RefusesInput(message))
        return 0;
    // A handler may let go of this window (a "doc" close closes the document,
    // whose manager drops the window): it is destroyed after the message, not during it.
    boost::shared_ptr<ZObject> self;
    try {
        self = shared_from_this();
    } catch (const boost::bad_weak_ptr&) {
    }
    // An MDI child's caption, and the frame's pointer while a caption holds it.
    if ((mMDIChild || mMDIFrame) && ZMDICaption::Intercept(*this, message, wParam, lParam))
        return 0;
    auto send = [this](boost::shared_ptr<ZMessage> m) { HandleZMessage(m); };
    auto make = [](int code) { return boost::shared_ptr<ZMessage>(new ZMessage(code)); };
    switch (message) {
    case wm::kCreate: {
        auto create = make(ZCREATE);
        create->AddUInt32("Create", static_cast<uint32_t>(wParam));
        send(create);
        return 0;
    }
    case wm::kDestroy: case wm::kQuit:
        // The server destroyed the window (its host parent went): keep the
        // object, but never touch the window again.
        if (mNative)
            mNative->SetClient(nullptr);
        mDeadNative = std::move(mNative);
        mBackBuffer.reset();
        if (mContext)
            mContext->SetGraphics(nullptr);
        if (mHelper) {
            mHelper->SetClient(nullptr);
            mHelper.reset();
        }
        LeaveScreen();
        return 0;
    case wm::kMove: {
        auto moved = make(ZMOVED);
        moved->AddPoint("MovePoint", WindowPointOf(lParam));
        send(moved);
        return 0;
    }
    case wm::kSize: {
        // A frame's size only lays out its client area (its children were refitted on the way
        // here): its views, and the application's other windows, hear nothing of it, nor of an
        // iconify or a restore. It keeps the size, so that showing it again keeps the user's.
        if (mMDIFrame) {
            if (wParam != wm::kSizeMinimized) {
                mWidth = wm::SignedLow(static_cast<uintptr_t>(lParam));
                mHeight = wm::SignedHigh(static_cast<uintptr_t>(lParam));
                PaintMenuBar();
            }
            return 0;
        }
        // Iconified: the size stays what it was; the window manager hears of it.
        if (wParam == wm::kSizeMinimized) {
            send(make(ZWINMINIMIZE));
            return 0;
        }
        send(make(ZWINRESTORE));
        auto sized = make(ZSIZED);
        sized->AddRect("SizedRect", ZRect(0, 0, wm::SignedLow(static_cast<uintptr_t>(lParam)),
                                          wm::SignedHigh(static_cast<uintptr_t>(lParam))));
        send(sized);
        PaintMenuBar();
        return 0;
    }
    case wm::kActivate:
        if (wm::Low(wParam) != 0) {
            OnActivate();
            UpdateNow();
        } else {
            UpdateNow();
            OnDeactivate();
        }
        return 0;
    case wm::kKillFocus:
        if (mFocusView && static_cast<ZWindowHandle>(wParam) != GetHelperHandle()) {
            ZView* view = mFocusView;
            view->SetFocus(false);
            if (!view->GetAnimated())
                view->Invalidate();
            mFocusView = nullptr;
            ReturnKeys();
        }
        LeaveMenuBarKeys();
        return 0;
    case wm::kPaint:
        OnPaint();
        return 0;
    case wm::kNCPaint:
        PaintMenuBar();
        return 0;
    case wm::kNCLButtonDown:
        if (mWindowMenuBar && !mModalDisabled)
            mWindowMenuBar->Press(WindowPointOf(lParam));
        return 0;
    case wm::kChildActivate:
        if (mDocument)
            if (ZApp* app = GetApp()) {
                auto select = make(ZDOCSELECT);
                select->AddDocument("Document", SharedDocument(mDocument));
                app->GetDocumentManager()->HandleZMessage(select);
            }
        return 0;
    case wm::kClose:
        send(make(ZCLOSE));
        return 0;
    case wm::kEraseBackground:
        return 1;
    case wm::kMouseActivate:
        return mModalDisabled ? wm::kNoActivateAndEat : -1;
    case wm::kGetDialogCode:
        return mChild ? wm::kWantAllKeys : -1;
    case wm::kKeyDown: {
        unsigned key = static_cast<unsigned>(wParam);
        // Without a focus view an embedded window takes no keys: the native window leaves them
        // to the host's window (ZNativeWindow::TakesKeys), so none gets here to pass on.
        if (!mFocusView && GetClassNameString().ToUTF8String() == "DAE_PluginWindowClass")
            return 0;
        if (ZWindow* bar = MenuBarWindow(); bar && bar->MenuBarKey(key))
            return 0;
        bool shift = ZNativeWindow::IsKeyDown(vk::kShift);
        bool control = ZNativeWindow::IsKeyDown(vk::kControl);
        if (key == vk::kEscape && mFocusView) {
            // Escape cancels the entry in the focus view (a value field shows its value again).
            auto down = make(ZKEYDOWN);
            down->AddUInt8("Key", static_cast<uint8_t>(key));
            down->AddBool("shift", shift);
            down->AddBool("control", control);
            mFocusView->HandleZMessage(down);
            // It also ends the text edit of an embedded editor, whose keys then go back to the host.
            if (mChild) {
                SetFocusView(nullptr);
                return 0;
            }
        }
        if (IsViewKey(key)) {
            if (mFocusView) {
                auto down = make(ZKEYDOWN);
                down->AddUInt8("Key", static_cast<uint8_t>(key));
                down->AddBool("shift", shift);
                down->AddBool("control", control);
                mFocusView->HandleZMessage(down);
            } else {
                SendKeyCommand(static_cast<int>(key), shift, control);
            }
        } else if (key != vk::kShift && key != vk::kControl) {
            SendKeyCommand(static_cast<int>(key), shift, control);
        }
        return 0;
    }
    case wm::kKeyUp:
        if (ZWindow* bar = MenuBarWindow())
            bar->mWindowMenuBar->KeyUp(static_cast<unsigned>(wParam));
        return 0;
    case wm::kChar: {
        // The character is a Unicode code point: text is never narrowed on its way to a view.
        const char32_t character = static_cast<char32_t>(wParam);
        if (character == 0 || character == 8 || character == 9 || character == 10 || character == 16 ||
            character == 27 || character > 0x10FFFF)
            return 0;
        if (mFocusView) {
            auto input = make(ZTEXTINPUT);
            input->AddString("Text", ZString(ZUnicode::ToUTF16(std::u32string(1, character))));
            mFocusView->HandleZMessage(input);
        }
        return 0;
    }
    case wm::kTimer: {
        auto timer = make(ZTIMER);
        timer->AddUInt32("TimerID", static_cast<uint32_t>(wParam));
        send(timer);
        return 0;
    }
    case wm::kCommand: {
        auto command = make(49);
        command->AddInt32("MenuID", static_cast<int32_t>(wm::Low(wParam)));
        command->AddHWND("CmdWindow", GetHandle());
        if (ZApp* app = GetApp())
            app->GetCommandManager()->HandleZMessage(command);
        // A frame's window menu activates the child it lists.
        const int child = static_cast<int>(wm::Low(wParam)) - kFirstMDIChildId;
        if (mMDIFrame && child >= 0 && child < static_cast<int>(mMDIChildren.size())) {
            ZWindow* chosen = mMDIChildren[static_cast<size_t>(child)];
            ActivateMDIChild(chosen);
            chosen->SetFocus();
        }
        return 0;
    }
    case wm::kInitMenuPopup: {
        auto popup = make(50);
        popup->AddHMENU("Handle", static_cast<ZMenuHandle>(wParam));
        popup->AddInt32("Position", static_cast<int32_t>(wm::Low(static_cast<uintptr_t>(lParam))));
        popup->AddBool("Top", wm::High(static_cast<uintptr_t>(lParam)) != 0);
        Post(popup);
        return 0;
    }
    case wm::kMouseMove: {
        if (mModalDisabled)
            return 0;
        mLastMousePoint = WindowPointOf(lParam);
        // A move off the window that no drag takes (one the pointer's grab held back until the
        // drag's end let it go) is the pointer leaving.
        if (!mTrackingView && !InClientArea(mLastMousePoint)) {
            PointerLeft();
            return 0;
        }
        auto moved = make(ZMOUSEMOVED);
        moved->AddPoint("MovePoint", mLastMousePoint);
        moved->AddUInt32("MouseMods", MouseMods(wParam, false));
        send(moved);
        FollowToolTipsSwitch();
        if (mToolTips) {
            mToolTips->MouseMoved(mLastMousePoint, static_cast<std::int64_t>(GetTimerLoop().NowMs()));
            StartToolTipTick();
            SyncToolTip();
        }
        return 0;
    }
    case wm::kLButtonDown: case wm::kRButtonDown: case wm::kMButtonDown:
    case wm::kLButtonDoubleClick: case wm::kRButtonDoubleClick: case wm::kMButtonDoubleClick: {
        if (mModalDisabled)
            return 0;
        bool isDouble = message == wm::kLButtonDoubleClick || message == wm::kRButtonDoubleClick ||
                        message == wm::kMButtonDoubleClick;
        LeaveMenuBarKeys();
        // A click in an MDI child makes it the active one.
        if (mFrameWindow && mFrameWindow->mActiveMDIChild != this)
            mFrameWindow->ActivateMDIChild(this);
        if (mNative)
            mNative->SetFocus();
        if (mToolTips) {
            mToolTips->MouseButton(static_cast<std::int64_t>(GetTimerLoop().NowMs()));
            SyncToolTip();
        }
        auto down = make(isDouble ? ZMOUSEDOUBLECLICK : ZMOUSEDOWN);
        down->AddPoint("ClickPoint", WindowPointOf(lParam));
        down->AddUInt32("MouseMods", MouseMods(wParam, !isDouble));
        send(down);
        return 0;
    }
    case wm::kLButtonUp: case wm::kRButtonUp: case wm::kMButtonUp: {
        if (mModalDisabled)
            return 0;
        auto up = make(ZMOUSEUP);
        up->AddPoint("UpPoint", WindowPointOf(lParam));
        up->AddUInt32("MouseMods", MouseMods(wParam, true));
        send(up);
        // A drag that ended off the window: the pointer left it (the crossing the grab held back
        // may come late, or not at all).
        if (!mTrackingView && !InClientArea(WindowPointOf(lParam)))
            PointerLeft();
        return 0;
    }
    case wm::kMouseWheel: {
        ZPoint screen = WindowPointOf(lParam);
        ZPoint origin = GetScreenOrigin();
        mLastMousePoint = ZPoint(screen.x - origin.x, screen.y - origin.y);
        auto wheel = make(ZMOUSEWHEEL_CODE);
        wheel->AddPoint("WheelPoint", mLastMousePoint);
        wheel->AddUInt32("MouseMods", MouseMods(wParam, true));
        wheel->AddUInt16("WheelAxis", 1);
        wheel->AddInt32("WheelDelta", wm::SignedHigh(wParam) / wm::kWheelDelta);
        send(wheel);
        return 0;
    }
    case wm::kParentNotify:
        if (wm::Low(wParam) == wm::kDestroy)
            UpdateNow();
        return 0;
    case wm::kCaptureChanged:
        // The host or the system took the pointer away during a drag.
        EndInterruptedTracking();
        return 0;
    case wm::kMouseLeave:
        // The drag first: its end may show the value's tip again.
        if (mTrackingView && !(mNative && mNative->HasCapture()))
            EndInterruptedTracking();
        PointerLeft();
        return 0;
    case wm::kUser + 1:
        send(make(ZQUEUECHANGED));
        return 0;
    default:
        return -1;
    }
}

void ZWindow::EndInterruptedTracking()
{
    ZView* view = mTrackingView;
    if (!view)
        return;
    auto up = boost::shared_ptr<ZMessage>(new ZMessage(ZMOUSEUP));
    up->AddPoint("UpPoint", MinusPoint(mLastMousePoint, view->GetWindowOrigin()));
    up->AddUInt32("MouseMods", mousemods::kAlways);
    const bool outer = mEndingInterruptedTracking;
    mEndingInterruptedTracking = true;
    try {
        view->HandleZMessage(up);
    } catch (const ZException& e) {
        e.Report();
    }
    mEndingInterruptedTracking = outer;
    // A view that ignored the mouse-up still ends its edit.
    if (mTrackingView == view)
        SetTrackingView(false, view, true);
}

void ZWindow::PointerLeft()
{
    if (ZView* view = std::exchange(mMouseOverView, nullptr)) {
        try {
            view->HandleZMessage(boost::shared_ptr<ZMessage>(new ZMessage(ZMOUSELEFT)));
        } catch (const ZException& e) {
            e.Report();
        }
    }
    HideToolTips();
}

bool ZWindow::InClientArea(const ZPoint& point) const
{
    return point.x >= 0 && point.y >= 0 && point.x < mWidth && point.y < mHeight;
}

void ZWindow::LeaveScreen()
{
    // The drag first, while every view is as it was: its end may show the value's tip again.
    EndInterruptedTracking();
    PointerLeft();
    // The boxes over it go with it: a box whose editor is gone could only be left on the screen.
    for (ZWindow* box : std::exchange(mBoxesOver, {})) {
        box->mBoxOwner = nullptr;
        box->Hide();
    }
}

void ZWindow::HideToolTips()
{
    if (mToolTips) {
        // A tracking tip is its view's: the view hears that it no longer shows.
        std::vector<ZView*> tracking;
        for (const ZToolTipControl::Tool& tool : mToolTips->GetTools())
            if (tool.track && tool.view->IsToolTipShown())
                tracking.push_back(tool.view);
        for (ZView* view : tracking)
            view->ShowTrackingToolTip(false);
        mToolTips->HideAll();
    }
    if (mToolTipWindow)
        mToolTipWindow->Hide();
}

void ZWindow::AddBoxOver(ZWindow* box)
{
    if (!box || box == this || box->mBoxOwner == this)
        return;
    if (box->mBoxOwner)
        box->mBoxOwner->RemoveBoxOver(box);
    box->mBoxOwner = this;
    mBoxesOver.push_back(box);
    // The tick sees a host take this window off the screen.
    StartToolTipTick();
}

void ZWindow::RemoveBoxOver(ZWindow* box)
{
    mBoxesOver.erase(std::remove(mBoxesOver.begin(), mBoxesOver.end(), box), mBoxesOver.end());
    if (box && box->mBoxOwner == this)
        box->mBoxOwner = nullptr;
}

bool ZWindow::HasTransients() const
{
    return mTrackingView || !mBoxesOver.empty() || (mToolTips && mToolTips->IsShowing()) ||
           (mToolTipWindow && mToolTipWindow->IsShowing());
}

void ZWindow::StartToolTipTick()
{
    if (mToolTipTimer == -1 && mNative)
        mToolTipTimer = StartTimer(static_cast<std::int64_t>(kToolTipTickMs) * 1000);
}

// ---- focus, tracking, animation ----------------------------------------------------------------

void ZWindow::SetFocusView(ZView* view)
{
    if (mFocusView != nullptr) {
        ZView* old = mFocusView;
        old->SetFocus(false);
        if (!old->GetAnimated())
            old->Invalidate();
    }
    mFocusView = view;
    if (view == nullptr) {
        ReturnKeys();
        SetFocus();
    }
    else if (!view->GetAnimated())
        view->Invalidate();
}

void ZWindow::FocusNextView() { MoveFocus(false); }

void ZWindow::FocusPreviousView() { MoveFocus(true); }

void ZWindow::MoveFocus(bool backward)
{
    // A snapshot: a view's SetFocus may change the list.
    mNavigableViews.GetLock().Acquire();
    std::vector<ZView*> views(mNavigableViews.GetItems().begin(), mNavigableViews.GetItems().end());
    mNavigableViews.GetLock().Release();
    if (backward)
        std::reverse(views.begin(), views.end());

    auto qualifies = [](ZView* v) { return v->IsVisible() && (v->GetOptions() & ZView::kNavigable) != 0; };
    auto at = std::find(views.begin(), views.end(), mFocusView);
    if (at != views.end()) {
        for (auto it = at + 1; it != views.end(); ++it) {
            if (qualifies(*it)) {
                (*it)->FocusByKey();
                return;
            }
        }
    }
    for (auto it = views.begin(); it != at; ++it) {
        if (qualifies(*it)) {
            (*it)->FocusByKey();
            return;
        }
    }
}

void ZWindow::AddNavigableView(ZView* view) { mNavigableViews.PushBack(view); }

void ZWindow::SetTrackingView(bool begin, ZView* view, bool capture)
{
    ZPlugin* plugin = dynamic_cast<ZPlugin*>(GetApp());
    boost::shared_ptr<ZElement> element = view ? view->GetElement() : boost::shared_ptr<ZElement>();
    if (begin) {
        if (capture) {
            if (mNative)
                mNative->SetCapture();
            mTrackingView = view;
            StartToolTipTick();
        }
        if (plugin && element)
            plugin->BeginParameterEdit(element);
    } else {
        if (capture) {
            mTrackingView = nullptr;
            if (mNative)
                mNative->ReleaseCapture();
        }
        if (plugin && element)
            plugin->EndParameterEdit(element);
    }
}

void ZWindow::FollowToolTipsSwitch()
{
    const unsigned generation = gToolTipsGeneration.load();
    if (generation == mToolTipsGeneration)
        return;
    mToolTipsGeneration = generation;
    // Views attached while the switch was off have no tool yet; off, the control hides what
    // shows by itself (it asks each view before it shows a tip).
    if (GetToolTipsEnabled() && mRootView)
        mRootView->AddToolTipTools();
}

ZToolTipControl* ZWindow::GetOrCreateToolTipControl()
{
    if (!mToolTips) {
        mToolTips = std::make_unique<ZToolTipControl>(this);
        mToolTips->SetDelays(ZToolTipControl::kInitialDelay, ZToolTipControl::kAutoPopDelay,
                             ZToolTipControl::kReshowDelay);
    }
    return mToolTips.get();
}

void ZWindow::AddAnimatedView(ZView* view)
{
    if (mFrameTimer == -1 && mFrameRate != 0)
        mFrameTimer = StartTimer(1000000 / mFrameRate);
    mAnimatedViews.PushBack(view);
    view->SetFrameRate(static_cast<float>(mFrameRate));
}

void ZWindow::RemoveAnimatedView(ZView* view)
{
    mAnimatedViews.GetLock().Acquire();
    mAnimatedViews.Remove(view);
    bool empty = mAnimatedViews.IsEmpty();
    mAnimatedViews.GetLock().Release();
    if (empty && mFrameTimer != -1) {
        StopTimer(mFrameTimer);
        mFrameTimer = -1;
    }
}

void ZWindow::AnimationTick()
{
    // Ticks run over a snapshot, without the lock: a view may start or stop
    // animating (or go away) from its own tick.
    mAnimatedViews.GetLock().Acquire();
    std::vector<ZView*> views(mAnimatedViews.GetItems().begin(), mAnimatedViews.GetItems().end());
    mAnimatedViews.GetLock().Release();
    for (ZView* view : views) {
        mAnimatedViews.GetLock().Acquire();
        const auto& items = mAnimatedViews.GetItems();
        bool listed = std::find(items.begin(), items.end(), view) != items.end();
        mAnimatedViews.GetLock().Release();
        if (listed)
            view->AnimationTick();
    }
}

int ZWindow::StartTimer(std::int64_t microseconds)
{
    // The low 32 bits, in whole milliseconds (66666 us -> 66 ms).
    uint32_t periodMs = static_cast<uint32_t>(static_cast<uint64_t>(microseconds) & 0xFFFFFFFFu) / 1000;
    uint32_t id = gNextTimerId++;
    while (id == 0 || id > 0x7FFFFFFF || gTimers.count(id))
        id = gNextTimerId = (id == 0 || id > 0x7FFFFFFF) ? 1 : id + 1;
    ZRunLoop& loop = GetTimerLoop();
    gTimers[id] = TimerEntry{this, &loop, periodMs};
    loop.StartTimer(&gTimerDispatch, id, periodMs);
    return static_cast<int>(id);
}

void ZWindow::StopTimer(int id)
{
    auto it = gTimers.find(static_cast<uint32_t>(id));
    if (it == gTimers.end() || it->second.window != this)
        return;
    it->second.loop->StopTimer(&gTimerDispatch, it->first);
    gTimers.erase(it);
}

ZRunLoop& ZWindow::GetTimerLoop()
{
    // Until a driver is set, timers are kept but nothing runs them.
    static ZRunLoop idle(ZRunLoop::Clock::Virtual);
    return gTimerLoop ? *gTimerLoop : idle;
}

void ZWindow::SetTimerLoop(ZRunLoop* loop) { gTimerLoop = loop; }
bool ZWindow::HasTimerLoop() { return gTimerLoop != nullptr; }

uint32_t ZWindow::GetTimerPeriod(int id)
{
    auto it = gTimers.find(static_cast<uint32_t>(id));
    return it == gTimers.end() ? 0 : it->second.periodMs;
}

ZWindow* ZWindow::FindTimerWindow(int id)
{
    auto it = gTimers.find(static_cast<uint32_t>(id));
    return it == gTimers.end() ? nullptr : it->second.window;
}

void ZWindow::AddIdleView(ZView* view) { mIdleViews.PushBack(view); }

void ZWindow::RemoveIdleView(ZView* view)
{
    mIdleViews.GetLock().Acquire();
    mIdleViews.Remove(view);
    mIdleViews.GetLock().Release();
}

void ZWindow::RemoveView(ZView* view)
{
    if (view == nullptr)
        return;
    if (mFocusView == view) {
        mFocusView = nullptr;
        ReturnKeys();
    }
    if (mTrackingView == view)
        mTrackingView = nullptr;
    if (mMouseOverView == view)
        mMouseOverView = nullptr;
    mNavigableViews.GetLock().Acquire();
    mNavigableViews.Remove(view);
    mNavigableViews.GetLock().Release();
    RemoveIdleView(view);
    RemoveAnimatedView(view);
    if (mToolTips)
        mToolTips->RemoveTool(view);
}

} // namespace osmy
