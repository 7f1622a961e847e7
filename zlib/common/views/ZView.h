#pragma once

#include "ZColor.h"
#include "ZHandler.h"
#include "ZPoint.h"
#include "ZRect.h"
#include "ZSemaphore.h"
#include "ZString.h"

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace osmy {

class ZBitmap;
class ZDocument;
class ZDrawingContext;
class ZElement;
class ZFont;
class ZLooper;
class ZRegion;
class ZView;
class ZWindow;
class ZXMLElement;

// Called by a view after its subviews are painted.
class ZDrawHook {
public:
    virtual ~ZDrawHook() = default;
    virtual void DrawOver(ZView* view, const ZRect& update) = 0;
};

// A node of the editor's view tree, and the base of every control. A view owns
// its subviews; its parent, window and document are plain pointers the tree
// keeps valid. Window thread only.
class ZView : public ZHandler {
public:
    enum Options { kNavigable = 1 };
    enum Align { kAlignCentre = 0, kAlignBegin = 1, kAlignEnd = 2, kAlignStretch = 3 };
    enum ResizeMask { kResizeLeft = 1, kResizeRight = 2, kResizeTop = 4, kResizeBottom = 8, kResizeAll = 15 };
    enum BackgroundStyle { kBgOrigin = 0, kBgCentre, kBgStretch, kBgStretchWidth, kBgStretchHeight, kBgTile };
    enum FrameStyle { kFrameOff = 0, kFrameRect, kFrameRounded, kFrameDebug, kFrameOutline };

    ZView(const char* name, ZLooper* looper, int options);
    ZView(const char* name, const ZRect& frame, ZLooper* looper, int options);
    ZView(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper);
    ~ZView() override;

    // ZObject / ZHandler
    bool IsKindOf(const char* className) const override;
    const char* GetClassName() const override { return "ZViewClass"; }
    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;

    // Hooks and overridable operations.
    virtual ZString GetClassNameString();
    virtual void ElementChanged(ZElement* element);
    virtual void Paint(const ZRect& update);
    virtual void DetachElements();
    virtual void AttachedToWindow() {}
    virtual void DetachedFromWindow() {}
    virtual void DocumentChanged() {}
    virtual void DocumentClosed() {}
    virtual void ElementAttached() {}
    virtual void ViewShown() {}
    virtual void ViewHidden() {}
    virtual void Draw(const ZRect&) {}
    virtual void DrawOverSubviews(const ZRect&) {}
    virtual void MouseDoubleClick(const ZPoint&) {}
    virtual void MouseDown(const ZPoint&, std::uint32_t) {}
    virtual void MouseUp(const ZPoint&, std::uint32_t) {}
    virtual void MouseMoved(const ZPoint&, std::uint32_t) {}
    virtual void MouseEntered(const ZPoint&) {}
    virtual void MouseLeft() {}
    virtual void MouseWheel(const ZPoint&, std::uint32_t, std::uint16_t, std::int32_t) {}
    virtual bool HandleTimer(std::uint32_t) { return false; }
    virtual void SizeChanged() {}
    virtual void WindowOriginChanged() {}
    virtual void ChildResized() {}
    virtual void AnimationTick() {}
    virtual void SetFrameRate(float fps);
    virtual float GetTextWidth(const ZString& text);
    virtual float GetTextHeight(const ZString& text);
    virtual void DrawBackground(const ZRect& rect);
    virtual ZString GetShaderName() { return mShaderName; }
    virtual bool ClaimsMouseDown(const ZPoint&) { return false; }
    virtual bool FindViewAt(const ZPoint& point, ZView*& found);
    virtual boost::shared_ptr<ZElement> GetElement() { return mElement; }
    virtual void InvalidateRect(const ZRect& rect);
    virtual void Invalidate();
    virtual void SetBoundsOrigin(int x, int y);
    virtual ZPoint GetBoundsOrigin() const { return mBounds.TopLeft(); }
    virtual void SetFocus(bool focus);
    // Takes the focus as Tab gives it (a text field then selects its text, so typing replaces it).
    virtual void FocusByKey() { SetFocus(true); }
    virtual ZString GetToolTipText(const ZPoint& point, int unused);
    virtual ZRect GetToolTipRect() { return mBounds; }
    virtual ZRegion GetOpaqueRegion();
    virtual int GetMinWidth() const { return mMinWidth; }
    virtual int GetMaxWidth() const { return mMaxWidth; }
    virtual int GetMinHeight() const { return mMinHeight; }
    virtual int GetMaxHeight() const { return mMaxHeight; }
    virtual void SetMinWidth(int v) { mMinWidth = v; }
    virtual void SetMinHeight(int v) { mMinHeight = v; }
    virtual void SetMaxWidth(int v) { mMaxWidth = v; }
    virtual void SetMaxHeight(int v) { mMaxHeight = v; }
    virtual int GetFrameStyle() const { return mFrameStyle; }
    virtual void SetFrameStyle(int style) { mFrameStyle = style; }
    virtual void SetFrameRadius(int radius) { mFrameRadius = radius; }
    virtual void SetFrameWidth(int width) { mFrameWidth = width; }
    virtual void SetStrokeColor(const ZColor& c) { mStrokeColor = c; }
    virtual void SetFrameFillColor(const ZColor& c) { mFrameFillColor = c; }
    virtual int GetFrameRadius() const { return mFrameRadius; }
    virtual int GetFrameWidth() const { return mFrameWidth; }
    virtual ZColor GetStrokeColor() const { return mStrokeColor; }
    virtual ZColor GetFrameFillColor() const { return mFrameFillColor; }
    virtual void SetHorizontalScale(float scale);
    virtual void SetVerticalScale(float scale);
    virtual float GetHorizontalScale() const { return mHScale; }
    virtual float GetVerticalScale() const { return mVScale; }
    virtual void SetAlign(int align) { mAlign = align; }
    virtual void AddDrawHook(const boost::shared_ptr<ZDrawHook>& hook);
    virtual void RemoveDrawHook(const boost::shared_ptr<ZDrawHook>& hook);
    virtual bool ShowsToolTip() const;

    // Tree.
    void AddSubview(const boost::shared_ptr<ZView>& child, bool atFront = false);
    void AddSubviews(const boost::shared_ptr<ZXMLElement>& subviews);
    void RemoveSubview(const boost::shared_ptr<ZView>& child);
    bool GetSubview(int index, boost::shared_ptr<ZView>& out) const;
    int CountSubviews() const { return static_cast<int>(mSubviews.size()); }
    bool IndexOfSubview(const ZView* view, int& index) const;
    bool FindSubview(const char* name, boost::shared_ptr<ZView>& out);
    void SendToSubviews(const boost::shared_ptr<ZMessage>& message);
    void BroadcastCode(int code);
    void SetDrawingContext(const boost::shared_ptr<ZDrawingContext>& context);
    boost::shared_ptr<ZDrawingContext> GetDrawingContext() const { return mContext; }
    ZView* GetParent() const { return mParent; }
    ZWindow* GetWindow() const { return mWindow; }
    bool IsAttached() const { return mWindow != nullptr; }
    // The document the view shows; null once a shared document is gone.
    ZDocument* GetDocument() const { return LiveDocument(); }

    // Element binding.
    void SetElement(const boost::shared_ptr<ZElement>& element);
    void DetachFromElement(const boost::shared_ptr<ZElement>& element);
    const std::string& GetElementTarget() const { return mElementTarget; }
    void SetElementTarget(const std::string& target) { mElementTarget = target; }

    // Geometry.
    ZRect GetFrame() const { return mFrame; }
    ZRect GetBounds() const { return mBounds; }
    void SetBounds(const ZRect& bounds) { mBounds = bounds; }
    ZPoint GetFrameOrigin() const { return mFrame.TopLeft(); }
    int GetWidth() const { return mFrame.right - mFrame.left; }
    int GetHeight() const { return mFrame.bottom - mFrame.top; }
    ZPoint GetWindowOrigin() const { return mWindowOrigin; }
    ZRect GetWindowFrame() const;
    void UpdateWindowOrigin();
    void SetSize(int width, int height);
    void SetSizeQuietly(int width, int height);
    void SetWidth(int width);
    void SetHeight(int height);
    void SetFrameOrigin(const ZPoint& origin);
    int GetFlex() const { return mFlex; }
    void SetFlex(int flex) { mFlex = flex; }
    int GetAlign() const { return mAlign; }
    int GetResizeFlags() const { return mResizeMask; }
    void SetResizeFlags(int mask) { mResizeMask = mask; }
    bool GetFill() const { return mFill; }
    ZRect GetMargins() const { return mMargins; } // left, top, right, bottom distances
    int GetOptions() const { return mOptions; }
    void SetOptions(int options) { mOptions = options; }

    // Painting.
    void RestoreBackgroundUnder(ZView* view, int dx, int dy, ZBitmap* image);
    // True when the opaque region covers the whole bounds.
    bool IsOpaque();
    // Window rectangles within `update` (window coordinates) where a view that draws
    // again is not opaque and nothing above it in the tree draws again beneath it:
    // there it would be drawn over its own previous picture.
    void CollectTranslucentRedraws(const ZRect& update, std::vector<ZRect>& out);
    // Paints everything under `rect` (window coordinates) again, as a first paint
    // would: each view there draws, clipped to `rect`. Redraw marks stay as they were.
    void RepaintAllIn(const ZRect& rect);
    // Paints each rectangle (window coordinates) as Paint does, with the redraw marks as they
    // stand now: a view that needs redraw draws in every rectangle it lies in, not only in the
    // first; its mark goes once it drew.
    void PaintEach(const std::vector<ZRect>& rects);
    void RedrawNow();
    void MarkSubtreeForRedraw();
    bool NeedsRedraw() const { return mNeedsRedraw; }
    void SetNeedsRedraw(bool needs) { mNeedsRedraw = needs; }

    // Drawing helpers: each sets this view's own pen, brush or font first.
    void DrawLine(int x1, int y1, int x2, int y2);
    void DrawLine(const ZPoint& from, const ZPoint& to);
    void FrameRect(int l, int t, int r, int b);
    void FillRect(int l, int t, int r, int b);
    void InvertRect(int l, int t, int r, int b);
    void DrawString(const ZString& text, const ZRect& rect, int unused1, int alignment, int unused2);
    void DrawBitmap(ZBitmap* bitmap, const ZPoint& point);
    void DrawBitmap(const boost::shared_ptr<ZBitmap>& bitmap, const ZPoint& point);
    void DrawBitmapAt(ZBitmap* bitmap, int x, int y);
    void DrawBitmapRect(ZBitmap* bitmap, int sl, int st, int sr, int sb, int dl, int dt, int dr, int db);
    void StrokePath();
    void FillPath();
    void PathMoveTo(const ZPoint& point);
    void PathLineTo(const ZPoint& from, const ZPoint& to);
    void PathArc(const ZPoint& centre, int radius, float start, float sweep);
    void ClosePath();
    void ResetPath();
    void SetCompositing(bool on);
    void SetAntialias(bool on);
    void SetPenCaps(bool roundStart, bool roundEnd);
    void SetTextNoWrap(bool noWrap);
    void TranslateContext(int dx, int dy);
    void RotateContext(const ZPoint& centre, float degrees);

    // Settings.
    ZColor GetPenColor() const { return mPenColor; }
    void SetPenColor(const ZColor& c) { mPenColor = c; }
    ZColor GetBrushColor() const { return mBrushColor; }
    void SetBrushColor(const ZColor& c) { mBrushColor = c; }
    int GetPenWidth() const { return mPenWidth; }
    void SetPenWidth(int width) { mPenWidth = width; }
    boost::shared_ptr<ZFont> GetFont() const { return mFont; }
    void SetFont(const boost::shared_ptr<ZFont>& font) { mFont = font; }
    bool GetDrawsBackground() const { return mDrawsBackground; }
    void SetDrawsBackground(bool on) { mDrawsBackground = on; }
    ZColor GetBackgroundColor() const { return mBackgroundColor; }
    void SetBackgroundColor(const ZColor& c) { mBackgroundColor = c; }
    ZBitmap* GetBackgroundBitmap() const { return mBackgroundImage.get(); }
    // Takes ownership; the image it replaces is freed.
    void SetBackgroundBitmap(ZBitmap* bitmap);
    int GetBackgroundBitmapStyle() const { return mBackgroundStyle; }
    void SetBackgroundBitmapStyle(int style) { mBackgroundStyle = style; }
    bool GetAnimated() const { return mAnimated; }
    bool GetDefaultDraw() const { return mDefaultDraw; }

    // Input.
    ZView* FindClaimingView(const ZPoint& point);
    ZView* FindVisibleSubviewAt(const ZPoint& point);
    void SetTracking(bool on, bool capture);
    bool IsTracking() const { return mTracking; }
    bool HasFocus() const;
    void SetCursor(int kind);
    void Show();
    void Hide();
    bool IsVisible() const { return mVisible; }
    void SetToolTip(const ZString& text);
    ZString GetToolTip() const { return mToolTipText; }
    bool HasToolTip() const { return mHasToolTip; }
    void SetToolTipTrackMode(bool on) { mToolTipTrackMode = on; }
    bool GetToolTipTrackMode() const { return mToolTipTrackMode; }
    bool IsToolTipShown() const { return mToolTipShown; }
    void UpdateToolTip(const ZPoint& point);
    void ShowTrackingToolTip(bool on);
    // Adds this view's tool to its window's tooltip control when it shows a
    // tip and has none yet (attach time, or the switch turned on later);
    // AddToolTipTools does so for the whole subtree.
    void AddToolTipTool();
    void AddToolTipTools();
    void SetAnimated(bool animated);
    void SetIdleInterval(std::int64_t microseconds) { mIdleInterval = microseconds; }
    std::int64_t GetIdleInterval() const { return mIdleInterval; }
    ZPoint GetLastMousePoint() const { return mLastMousePoint; }

    // Adds "ZViewClass" to the framework class set (once per process).
    static void AddFrameworkClasses();

    // Makes the stand-in for a registered class that is not a view. The controls
    // library installs a string view maker; the default draws the class name.
    using PlaceholderMaker = boost::shared_ptr<ZView> (*)(const boost::shared_ptr<ZXMLElement>& element,
                                                         ZLooper* looper, const char* className);
    static void SetPlaceholderMaker(PlaceholderMaker maker);

protected:
    // Detaches this subtree from its window: every window list forgets it.
    void ForgetWindow();

private:
    friend class ZWindow; // a dying window lets go of its tree with ForgetWindow

    void InitDefaults();
    void ReadDescription(const boost::shared_ptr<ZXMLElement>& element);
    void Attach(ZWindow* window);
    void Detach();
    void TakeDocument(ZDocument* document);
    void DropDocument();
    void FollowParentResize(const ZRect& parentFrame);
    void RecordMargins();
    void InvalidateWindowRect(const ZRect& windowRect);
    void DrawFrameLines();
    void AddRoundedFrame();
    void DispatchMouseDown(const ZMessage& message, int code);
    std::vector<boost::shared_ptr<ZView>> SnapshotSubviews() const;
    void MarkForRepaintIn(const ZRect& rect, std::vector<ZView*>& marked);
    void CollectMarked(std::vector<ZView*>& marked);

    ZRect mFrame{0, 0, 1, 1};
    ZRect mBounds{0, 0, 1, 1};
    ZPoint mWindowOrigin{0, 0};
    int mOptions = 0;
    int mFlex = 0;
    int mMinWidth = 1;
    int mMinHeight = 1;
    int mMaxWidth = 10000;
    int mMaxHeight = 10000;
    int mAlign = 0;
    bool mFill = false;
    int mResizeMask = 0;
    ZRect mMargins{0, 0, 0, 0};
    bool mVisible = true;
    std::vector<boost::shared_ptr<ZView>> mSubviews;
    mutable ZSemaphore mChildLock{"childviewlock", 1};
    ZView* mParent = nullptr;
    ZWindow* mWindow = nullptr;
    ZDocument* mDocument = nullptr;
    // The document's owner, when it is shared: a document that dies before the
    // view is then never touched again (no unregistering from freed memory).
    boost::weak_ptr<ZObject> mDocumentOwner;
    bool mDocumentShared = false;
    ZDocument* LiveDocument() const { return mDocumentShared && mDocumentOwner.expired() ? nullptr : mDocument; }
    std::string mElementTarget;
    boost::shared_ptr<ZDrawingContext> mContext;
    ZColor mPenColor{0, 0, 0, 255};
    ZColor mBrushColor{0, 0, 0, 255};
    boost::shared_ptr<ZFont> mFont;
    int mPenWidth = 1;
    bool mTracking = false;
    bool mDrawsBackground = false;
    ZColor mBackgroundColor{255, 255, 255, 255};
    std::unique_ptr<ZBitmap> mBackgroundImage;
    int mBackgroundStyle = 0;
    ZString mShaderName;
    int mFrameStyle = 0;
    int mFrameRadius = 10;
    int mFrameWidth = 1;
    ZColor mStrokeColor{0, 255, 0, 255};
    ZColor mFrameFillColor{0, 255, 0, 255};
    float mHScale = 1.0f;
    float mVScale = 1.0f;
    std::vector<boost::shared_ptr<ZDrawHook>> mDrawHooks;
    bool mToolTipTrackMode = false;
    ZString mToolTipText;
    bool mToolTipShown = false;
    std::int64_t mIdleInterval = 1000000;
    ZPoint mLastMousePoint{0, 0};
    bool mHasToolControl = false; // a tool was added to the window's tooltip control
    bool mAnimated = false;
    bool mHasToolTip = false;
    boost::shared_ptr<ZElement> mElement;
    bool mDefaultDraw = false;
    bool mNeedsRedraw = true;
};

} // namespace osmy
