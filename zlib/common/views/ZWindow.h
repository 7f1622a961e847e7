#pragma once

#include "ZHandler.h"
#include "ZLockedList.h"
#include "ZNativeWindow.h"
#include "ZPoint.h"
#include "ZRect.h"
#include "ZSemaphore.h"
#include "ZString.h"
#include "ZWinDropTarget.h"
#include "ZWindowClassTable.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

typedef struct _cairo cairo_t;

namespace osmy {

class ZDocument;
class ZDocumentMap;
class ZDrawingContext;
class ZLooper;
class ZMDICaption;
class ZMenu;
class ZMenuBarModel;
class ZWindowMenuBar;
class ZRunLoop;
class ZRegion;
class ZToolTipControl;
class ZToolTipWindow;
class ZView;
class ZWindowManager;
class ZXMLElement;

// Receives the messages of one code before the window routes them.
class ZMessageHook
{
public:
    virtual ~ZMessageHook() = default;
    virtual void HandleMessage(boost::shared_ptr<ZMessage> message) = 0;
};

// The off-screen image a double-buffered window paints into, presented to
// the native window. The window owns it; the drawing context only holds a
// reference to its cairo context while attached, never the surface.
class ZBackBuffer
{
public:
    ZBackBuffer(int width, int height);
    ~ZBackBuffer();
    ZBackBuffer(const ZBackBuffer&) = delete;
    ZBackBuffer& operator=(const ZBackBuffer&) = delete;
    cairo_surface_t* GetSurface() const { return mSurface; }
    cairo_t* GetGraphics() const { return mGraphics; }
    int GetWidth() const { return mWidth; }
    int GetHeight() const { return mHeight; }

private:
    int mWidth;
    int mHeight;
    cairo_surface_t* mSurface = nullptr;
    cairo_t* mGraphics = nullptr;
};

// One editor window: its root view "main" with the view tree, the drawing
// context the tree shares, the native window that shows it (through the
// window layer's current backend), and the window's bookkeeping of views
// (focus, tracking, mouse-over, navigable, animated, tooltips), documents,
// nested window managers and timers. Without a native window each native
// step does nothing and the stored state is kept.
class ZWindow : public ZHandler, public ZNativeWindowClient {
    friend class ZWindowMenuBar;

public:
    enum TitleStyle { kTitleTitle = 0, kTitleAppDoc = 1, kTitleDoc = 2, kTitleApp = 3 };
    enum CloseStyle { kCloseApp = 0, kCloseDoc = 1, kCloseHide = 2 };

    ZWindow(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper);
    ~ZWindow() override;

    bool IsKindOf(const char* className) const override;
    const char* GetClassName() const override { return "ZWindowClass"; }
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;
    virtual ZString GetClassNameString() { return ZString("ZWindowClass"); }

    // Class registration, from the module's attach and detach.
    static void RegisterWindowClass();
    static void UnregisterWindowClass();
    static bool UnregisterHelperWindowClass();
    static ZWindowClassRecord GetWindowClass();

    // Native window.
    virtual void CreateNativeWindow(ZWindow* parentWindow, ZWindowHandle parentHandle);
    // Ends a drag in progress, then destroys the native window (and its
    // helper); the window object lives on and may make a new one. Not from
    // inside a message of the native window.
    void DestroyNativeWindow();
    ZNativeWindow* GetNativeWindow() const { return mNative.get(); }
    // 0 without a native window.
    ZWindowHandle GetHandle() const;
    ZWindowHandle GetHelperHandle() const;
    long WindowProc(ZWindowHandle handle, unsigned message, uintptr_t wParam, intptr_t lParam) override;
    virtual long HandleHelperMessage(ZWindowHandle handle, unsigned message, uintptr_t wParam, intptr_t lParam);
    // A view that edits text has the focus: the helper takes the focus, and an embedded
    // window takes the keys from its host until the focus view goes (ReturnKeys).
    void FocusHelperWindow();
    virtual void Show();
    virtual void Hide();
    virtual bool IsVisible() const;
    void Minimize();
    void RestoreFromIcon();
    void ClearTopmost();
    // An MDI frame arranges its children in its client area; another window the top-level
    // windows it owns, over the desktop's work area.
    void Tile(bool horizontal);
    void Cascade();
    void SetNativeTitle(const ZString& title);
    ZRect GetOuterRect() const;
    ZPoint GetScreenOrigin() const;
    void MoveToStoredRect(const ZPoint& position);
    void SetSize(int width, int height);
    // The back buffer (null when unbuffered or without a native window).
    ZBackBuffer* GetBackBuffer() const { return mBackBuffer.get(); }
    void CreateBackBuffer();
    void OnPaint();

    // Tree and context.
    boost::shared_ptr<ZView> GetRootView() const { return mRootView; }
    bool FindView(const char* name, boost::shared_ptr<ZView>& out);
    boost::shared_ptr<ZDrawingContext> GetDrawingContext() const { return mContext; }
    // Gives the tree another context (a back buffer's, a test's off-screen image).
    void SetDrawingContext(const boost::shared_ptr<ZDrawingContext>& context);
    // Sends ZATTACHED to the root view once.
    void AttachViews();
    virtual void DetachViews() {}
    virtual bool IsAttached() const { return mAttached; }
    virtual void OnViewsAttached() {}
    // The native window became the active window or stopped being it (for an embedded
    // window: its host's top-level window did).
    virtual void OnActivate() {}
    virtual void OnDeactivate() {}
    // For a subclass that wants an application's frame and tool windows to look active
    // together: tells the others of the change (message kNCActivate with lParam -1) and answers
    // as the default procedure does. On X those frames are the window manager's to draw, so
    // nothing routes the message here and a told window draws nothing.
    virtual long HandleNCActivate(ZWindowHandle handle, uintptr_t wParam, intptr_t lParam);
    virtual bool ForwardsQuit() { return true; }

    // Document, parent and kind.
    ZDocument* GetDocument() const { return mDocument; }
    void SetDocument(ZDocument* document) { mDocument = document; }
    void SetParentWindow(ZWindow* window) { mParentWindow = window; }
    ZWindow* GetParentWindow() const { return mParentWindow; }
    // A window of its own shown over this one (a message box) leaves the screen with it: hidden
    // when this window is hidden, closed, or taken off the screen by its host. Each forgets the
    // other when it goes.
    void AddBoxOver(ZWindow* box);
    void RemoveBoxOver(ZWindow* box);
    bool IsToolWindow() const { return mTool; }
    bool IsMDIFrame() const { return mMDIFrame; }
    bool IsMDIChild() const { return mMDIChild; }
    bool IsChildWindow() const { return mChild; }
    bool IsDialogWindow() const { return mDialog; }
    bool IsResizable() const { return mResize; }
    bool IsDropTarget() const { return mDropTarget; }
    // The target files dropped on the native window reach; null unless "droptarget".
    ZWinDropTarget* GetDropTarget() const { return mDropTargetObject.get(); }
    bool IsVisibleWhenCreated() const { return mVisibleWhenCreated; }
    bool IsModalDisabled() const { return mModalDisabled; }
    int GetTitleStyle() const { return mTitleStyle; }
    int GetCloseStyle() const { return mCloseStyle; }
    int GetMaxFrameRate() const { return mMaxFrameRate; }
    ZString GetTitle() const { return mTitle; }
    void UpdateTitle(ZDocument* document);
    const ZLockedList<ZDocumentMap*>& GetDocumentChanges() const { return mDocumentChanges; }
    void AddDocumentTypes(const boost::shared_ptr<ZXMLElement>& element);
    void AddWindowManagers(const boost::shared_ptr<ZXMLElement>& element);
    size_t GetWindowManagerCount() const { return mWindowManagers.Size(); }
    ZWindowManager* GetWindowManager(size_t index) const;

    // Geometry.
    ZRect GetLocalBounds() const { return ZRect(0, 0, mWidth, mHeight); }
    ZPoint GetPosition() const { return ZPoint(mLeft, mTop); }
    ZPoint GetNormalSize() const { return ZPoint(mNormalWidth, mNormalHeight); }
    // Screen position of a client point.
    virtual ZPoint ClientToScreen(const ZPoint& client) const;

    // Repainting. Damage is kept as the list of invalidated rectangles (window
    // coordinates); a paint covers their union, never more.
    virtual void InvalidateRect(const ZRect& rect);
    void InvalidateAll();
    virtual void PaintViews(const ZRect& rect);
    void PaintRect(const ZRect& rect);
    // Paints every damaged rectangle and forgets the damage.
    void PaintDamage();
    const std::vector<ZRect>& GetDamage() const { return mDamage; }
    // Repaints the damage at once.
    virtual void UpdateNow();

    // Focus.
    void SetFocusView(ZView* view);
    ZView* GetFocusView() const { return mFocusView; }
    void FocusNextView();
    // Shift+Tab: the focus goes to the navigable view before the focus view.
    void FocusPreviousView();
    void AddNavigableView(ZView* view);
    // Gives the keyboard focus to the native window.
    virtual void SetFocus();
    void SendKeyCommand(int key, bool shift, bool control);

    // Mouse tracking and mouse-over.
    virtual void SetTrackingView(bool begin, ZView* view, bool capture);
    ZView* GetTrackingView() const { return mTrackingView; }
    bool IsCaptureView(const ZView* view) const { return view != nullptr && view == mTrackingView; }
    // True while the mouse-up that ends an interrupted drag (capture lost, window closed or
    // gone) is delivered: no release happened, so a view ends its gesture but runs nothing.
    bool IsEndingInterruptedTracking() const { return mEndingInterruptedTracking; }
    void SetMouseOverView(ZView* view) { mMouseOverView = view; }
    ZView* GetMouseOverView() const { return mMouseOverView; }
    ZPoint GetLastMousePoint() const { return mLastMousePoint; }
    void SetLastMousePoint(const ZPoint& point) { mLastMousePoint = point; }
    // System cursor: 0 arrow, 1 I-beam, 2 wait, 3 cross, 4 hand, 5 up arrow,
    // 6..10 the size cursors; other values the arrow.
    virtual void SetCursor(int kind);
    int GetCursor() const { return mCursor; }

    // Tooltips: one control per window, made by the first view that needs it.
    ZToolTipControl* GetToolTipControl() const { return mToolTips.get(); }
    ZToolTipControl* GetOrCreateToolTipControl();
    // The native window that shows the tip (null until a tip showed). The
    // model hears of mouse moves and the pointer leaving, and of time through
    // a timer of the window's clock; the native window follows it.
    ZToolTipWindow* GetToolTipWindow() const { return mToolTipWindow.get(); }
    void SyncToolTip();
    // The tip's tick; while a drag runs or a tip shows it also asks whether the window is still
    // on the screen: a host may hide the window that holds an editor, or unmap the editor,
    // without closing it, and nothing tells the window so.
    static constexpr int kToolTipTickMs = 100;
    // After the module-wide tooltip switch changed: turned on, the views that
    // attached while it was off get their tools (called at each mouse move).
    void FollowToolTipsSwitch();

    // Animation and timers. Timer periods are microseconds, set in whole milliseconds.
    void AddAnimatedView(ZView* view);
    void RemoveAnimatedView(ZView* view);
    virtual void AnimationTick();
    // Taken over at the next frame tick; rates below 1 count as 1.
    virtual void SetFrameRate(int fps) { mRequestedFrameRate = fps < 1 ? 1 : fps; }
    virtual int GetFrameRate() const { return mFrameRate; }
    int GetRequestedFrameRate() const { return mRequestedFrameRate; }
    int GetFrameTimer() const { return mFrameTimer; }
    virtual int StartTimer(std::int64_t microseconds);
    virtual void StopTimer(int id);
    virtual bool HandleTimer(std::uint32_t) { return false; }
    // The loop that runs window timers: the module's service loop in hosts, a
    // virtual-clock loop in tests. Without one set, timers never fire. Set it
    // while no window timer runs.
    // The window whose native message this thread is handling (a click that opens a
    // dialog: its owner); null outside a message.
    static ZWindow* GetInputWindow();

    static ZRunLoop& GetTimerLoop();
    static void SetTimerLoop(ZRunLoop* loop);
    static bool HasTimerLoop();
    // The period in milliseconds a running timer of this window has; 0 for none.
    static uint32_t GetTimerPeriod(int id);
    // The window a timer id belongs to, or null.
    static ZWindow* FindTimerWindow(int id);

    // Idle views (no window class of the system uses them).
    virtual void AddIdleView(ZView* view);
    virtual void RemoveIdleView(ZView* view);
    virtual bool UsesIdleViews() { return false; }

    // Message hooks.
    virtual void AddMessageHook(unsigned code, const boost::shared_ptr<ZMessageHook>& hook);
    virtual void RemoveMessageHook(unsigned code, const boost::shared_ptr<ZMessageHook>& hook);

    // The menu bar: frame and plain windows of an application with one show it across their
    // top, above the client area. Null for other windows and before the native window.
    ZMenuBarModel* GetMenuBarModel() const;
    // Opens the bar item's submenu through the menu tracker, below the item; a pick goes to the
    // command list (message 49). A top item without a submenu is picked at once.
    void OpenMenuBarItem(int index);
    // The bar has the keyboard (a tap of Alt): its keys move along it and open its items.
    bool MenuBarHasKeys() const;
    void PaintMenuBar();

    // MDI. A frame's children are windows inside its client area, in creation order; the
    // frame's "&Windows" submenu lists them from kFirstMDIChildId.
    static constexpr int kFirstMDIChildId = 55000;
    ZWindow* GetMDIFrame() const { return mFrameWindow; }
    const std::vector<ZWindow*>& GetMDIChildren() const { return mMDIChildren; }
    ZWindow* GetActiveMDIChild() const { return mActiveMDIChild; }
    boost::shared_ptr<ZMenu> GetWindowMenu() const { return mWindowMenu; }
    // Raises the child and tells it it became the active one (its document is selected).
    void ActivateMDIChild(ZWindow* child);
    // An MDI child's caption (null for other windows and before the native window).
    ZMDICaption* GetMDICaption() const { return mCaption.get(); }

    // Forgets a view in every list of the window (focus, tracking, mouse-over,
    // navigable, animated, idle, tooltip tools). Views call it when they are
    // detached or destroyed.
    virtual void RemoveView(ZView* view);

protected:
    // Ends a drag whose mouse-up will not come: the tracking view gets the
    // mouse-up at the last point (marked interrupted, so that it runs no command),
    // and the edit ends even if it ignores it.
    void EndInterruptedTracking();
    // The window leaves the screen (hidden, closed, its native window gone, or the host's
    // window that holds it hidden or gone): a drag ends as an interrupted one, the pointer
    // leaves its views, and no tip shows or stays shown in the model to come back later.
    void LeaveScreen();
    // The pointer left the window (or a drag ended off it): it leaves its view, and no tip of
    // the window stays shown, a view's tracking tip included. Tips come again as it comes back.
    void PointerLeft();
    // Every tip goes; tracking views hear that theirs no longer shows.
    void HideToolTips();
    bool InClientArea(const ZPoint& point) const;
    // A drag runs, a tip or a box over it shows: what must not outlive the window on the screen.
    bool HasTransients() const;
    // The tooltip control's tick (also while a drag runs: it sees the window leave the screen).
    void StartToolTipTick();
    // The focus view went: an embedded window's keys are the host's again.
    void ReturnKeys();
    // Paints the views in the damaged area only (rect is its bounds): views between damaged
    // parts that nobody invalidated keep their pictures.
    void PaintRect(const ZRect& rect, const ZRegion& area);
    void PaintViewsIn(const ZRegion& area);
    void MoveFocus(bool backward);
    unsigned MouseMods(uintptr_t keyState, bool withAlt) const;
    void DestroyNative();
    bool RefusesInput(unsigned message);
    // Places a dialog or tool window over the middle of the window it belongs to.
    void CentreOver(ZWindow& owner);
    void Post(const boost::shared_ptr<ZMessage>& message);
    // Menu bar and MDI.
    ZWindow* MenuBarWindow();
    bool MenuBarKey(unsigned key);
    void LeaveMenuBarKeys();
    void AddMDIChild(ZWindow* child);
    void RemoveMDIChild(ZWindow* child);
    void ForgetMDIChildren();
    void UpdateWindowMenu();
    void Arrange(bool cascade, bool horizontal);
    void PlaceOuter(const ZRect& outer);

    boost::shared_ptr<ZDrawingContext> mContext;
    boost::shared_ptr<ZView> mRootView;
    ZView* mTrackingView = nullptr;
    bool mEndingInterruptedTracking = false;
    ZView* mMouseOverView = nullptr;
    ZView* mFocusView = nullptr;
    bool mAttached = false;
    bool mDoubleBuffered = true;
    int mFrameTimer = -1;
    int mLeft = 0;
    int mTop = 0;
    int mWidth = 0;
    int mHeight = 0;
    int mNormalWidth = 0;
    int mNormalHeight = 0;
    int mMaxFrameRate = 30;
    int mFrameRate = 15;
    int mRequestedFrameRate = 15;
    int mOwnInvalidations = 0;
    int mCursor = 0;
    ZPoint mLastMousePoint{0, 0};
    ZDocument* mDocument = nullptr;
    ZWindow* mParentWindow = nullptr;
    std::vector<ZWindow*> mBoxesOver; // AddBoxOver
    ZWindow* mBoxOwner = nullptr;     // the window this one is a box over
    ZString mTitle;
    int mTitleStyle = kTitleTitle;
    int mCloseStyle = kCloseApp;
    bool mMDIChild = false;
    bool mMDIFrame = false;
    bool mTool = false;
    bool mChild = false;
    bool mDialog = false;
    bool mDropTarget = false;
    bool mVisibleWhenCreated = true;
    bool mResize = true;
    bool mModalDisabled = false;
    bool mSetModal = false;
    bool mWasModal = false; // the application's modal state before this dialog set it
    boost::shared_ptr<ZObject> mMenuBar;
    std::vector<ZRect> mDamage;
    std::unique_ptr<ZToolTipControl> mToolTips;
    std::unique_ptr<ZToolTipWindow> mToolTipWindow;
    int mToolTipTimer = -1;
    unsigned mToolTipsGeneration = 0;
    std::unique_ptr<ZNativeWindow> mNative;
    std::unique_ptr<ZNativeWindow> mDeadNative; // destroyed by the server; kept until the object goes
    std::unique_ptr<ZNativeWindow> mHelper;
    std::unique_ptr<ZNativeWindowClient> mHelperClient;
    std::unique_ptr<ZWinDropTarget> mDropTargetObject;
    std::unique_ptr<ZBackBuffer> mBackBuffer;
    std::multimap<unsigned, boost::shared_ptr<ZMessageHook>> mHooks;
    ZSemaphore mWindowLock{"window lock", 1};
    ZLockedList<ZWindowManager*> mWindowManagers{"window managers"};
    ZLockedList<ZView*> mIdleViews{"idle view list"};
    ZLockedList<ZView*> mNavigableViews{"navigable view list"};
    ZLockedList<ZView*> mAnimatedViews{""};
    ZLockedList<ZDocumentMap*> mDocumentChanges{"docchange list"};
    std::shared_ptr<ZWindowMenuBar> mWindowMenuBar; // shared: it outlives a close while its menu is open
    boost::shared_ptr<ZMenu> mWindowMenu;
    int mWindowMenuBase = -1; // its item count before the children were listed
    std::vector<ZWindow*> mMDIChildren;
    ZWindow* mActiveMDIChild = nullptr;
    ZWindow* mFrameWindow = nullptr; // an MDI child's frame
    std::unique_ptr<ZMDICaption> mCaption;
    std::string mOwnTitle; // an MDI frame's title, which a maximised child's joins

    friend class ZMDICaption;
};

// The native class's window procedure: the window in the handle's user-data slot gets the message.
long ZWindowClassWindowProc(uintptr_t handle, unsigned message, uintptr_t wParam, intptr_t lParam);
// The helper class's procedure.
long HelperWindowProc(uintptr_t handle, unsigned message, uintptr_t wParam, intptr_t lParam);
uint16_t RegisterHelperWindowClass();

// The shared pointer that owns a document, or empty.
boost::shared_ptr<ZDocument> SharedDocument(ZDocument* document);

// The process-wide switch every view reads before it shows a tooltip (on at load).
void SetToolTipsEnabled(bool enabled);
bool GetToolTipsEnabled();

} // namespace osmy
