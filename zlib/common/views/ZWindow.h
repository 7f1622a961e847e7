#pragma once

#include "ZHandler.h"
#include "ZLockedList.h"
#include "ZPoint.h"
#include "ZRect.h"
#include "ZString.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <memory>
#include <vector>

namespace osmy {

class ZDocument;
class ZDrawingContext;
class ZLooper;
class ZToolTipControl;
class ZView;
class ZXMLElement;

// One editor window: its root view "main" with the view tree, the drawing
// context the tree shares, and the window's bookkeeping of views (focus,
// tracking, mouse-over, navigable, animated, tooltips), damage and timers.
// The native side (surface, input, timers, cursor, capture) lives in
// subclasses; without one, each native step does nothing.
class ZWindow : public ZHandler {
public:
    ZWindow(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper);
    ~ZWindow() override;

    bool IsKindOf(const char* className) const override;
    const char* GetClassName() const override { return "ZWindowClass"; }
    virtual ZString GetClassNameString() { return ZString("ZWindowClass"); }

    // Tree and context.
    boost::shared_ptr<ZView> GetRootView() const { return mRootView; }
    bool FindView(const char* name, boost::shared_ptr<ZView>& out);
    boost::shared_ptr<ZDrawingContext> GetDrawingContext() const { return mContext; }
    // Gives the tree another context (a back buffer's, a test's off-screen image).
    void SetDrawingContext(const boost::shared_ptr<ZDrawingContext>& context);
    // Sends ZATTACHED to the root view once.
    void AttachViews();
    virtual bool IsAttached() const { return mAttached; }
    virtual void OnViewsAttached() {}

    // Document.
    ZDocument* GetDocument() const { return mDocument; }
    void SetDocument(ZDocument* document) { mDocument = document; }

    // Geometry.
    ZRect GetLocalBounds() const { return ZRect(0, 0, mWidth, mHeight); }
    ZPoint GetPosition() const { return ZPoint(mLeft, mTop); }
    // Screen position of a client point (the native layer knows where the client area is).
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
    // Repaints the damage at once (RedrawNow).
    virtual void UpdateNow();

    // Focus.
    void SetFocusView(ZView* view);
    ZView* GetFocusView() const { return mFocusView; }
    void FocusNextView();
    void AddNavigableView(ZView* view);
    // Gives the keyboard focus to the native window.
    virtual void SetFocus() {}

    // Mouse tracking and mouse-over.
    virtual void SetTrackingView(bool begin, ZView* view, bool capture);
    ZView* GetTrackingView() const { return mTrackingView; }
    bool IsCaptureView(const ZView* view) const { return view != nullptr && view == mTrackingView; }
    void SetMouseOverView(ZView* view) { mMouseOverView = view; }
    ZView* GetMouseOverView() const { return mMouseOverView; }
    ZPoint GetLastMousePoint() const { return mLastMousePoint; }
    void SetLastMousePoint(const ZPoint& point) { mLastMousePoint = point; }
    // System cursor: 0 arrow, 1 I-beam, 2 wait, 3 cross, 4 hand, 5 up arrow,
    // 6..10 the size cursors; other values the arrow.
    virtual void SetCursor(int kind) { mCursor = kind; }
    int GetCursor() const { return mCursor; }

    // Tooltips: one control per window, made by the first view that needs it.
    ZToolTipControl* GetToolTipControl() const { return mToolTips.get(); }
    ZToolTipControl* GetOrCreateToolTipControl();

    // Animation and timers. Timer periods are microseconds.
    void AddAnimatedView(ZView* view);
    void RemoveAnimatedView(ZView* view);
    virtual void AnimationTick();
    virtual void SetFrameRate(int fps) { mRequestedFrameRate = fps; }
    virtual int GetFrameRate() const { return mFrameRate; }
    int GetFrameTimer() const { return mFrameTimer; }
    virtual int StartTimer(std::int64_t microseconds);
    virtual void StopTimer(int id);
    virtual bool HandleTimer(std::uint32_t) { return false; }

    // Idle views (no window class of the system uses them).
    virtual void AddIdleView(ZView* view);
    virtual void RemoveIdleView(ZView* view);
    virtual bool UsesIdleViews() { return false; }

    // Forgets a view in every list of the window (focus, tracking, mouse-over,
    // navigable, animated, idle, tooltip tools). Views call it when they are
    // detached or destroyed.
    virtual void RemoveView(ZView* view);

protected:
    boost::shared_ptr<ZDrawingContext> mContext;
    boost::shared_ptr<ZView> mRootView;
    ZView* mTrackingView = nullptr;
    ZView* mMouseOverView = nullptr;
    ZView* mFocusView = nullptr;
    bool mAttached = false;
    int mFrameTimer = -1;
    int mLeft = 0;
    int mTop = 0;
    int mWidth = 0;
    int mHeight = 0;
    int mMaxFrameRate = 30;
    int mFrameRate = 15;
    int mRequestedFrameRate = 15;
    int mOwnInvalidations = 0;
    int mCursor = 0;
    int mNextTimerId = 1;
    ZPoint mLastMousePoint{0, 0};
    ZDocument* mDocument = nullptr;
    ZString mTitle;
    std::vector<ZRect> mDamage;
    std::unique_ptr<ZToolTipControl> mToolTips;
    ZLockedList<ZView*> mIdleViews{"idle view list"};
    ZLockedList<ZView*> mNavigableViews{"navigable view list"};
    ZLockedList<ZView*> mAnimatedViews{""};
};

// The process-wide switch every view reads before it shows a tooltip (on at load).
bool GetToolTipsEnabled();

} // namespace osmy
