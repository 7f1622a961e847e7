#pragma once

#include "ZPoint.h"
#include "ZRect.h"
#include "ZString.h"

#include <cstdint>
#include <vector>

namespace osmy {

class ZView;
class ZWindow;

// The one tooltip control of a window, as a model the native layer shows. Views
// add tools to it: a rectangle (window client coordinates) the control watches
// by itself, or a tracking tool that its view shows and moves. Times are
// milliseconds of whatever clock the window runs on; nothing here reads a clock.
class ZToolTipControl {
public:
    static constexpr int kInitialDelay = 800;
    static constexpr int kAutoPopDelay = 3000;
    static constexpr int kReshowDelay = 500;
    static constexpr int kTrackMaxWidth = 250;

    explicit ZToolTipControl(ZWindow* window);

    struct Tool {
        ZView* view = nullptr;
        ZRect rect;         // rectangle tools: window client coordinates
        bool track = false; // tracking tool: shown and placed by its view
        bool tracking = false;
    };

    // Delays as set at creation: initial, automatic pop and reshow.
    void SetDelays(int initialMs, int autoPopMs, int reshowMs);
    int GetInitialDelay() const { return mInitial; }
    int GetAutoPopDelay() const { return mAutoPop; }
    int GetReshowDelay() const { return mReshow; }
    void SetMaxTipWidth(int width) { mMaxWidth = width; }
    int GetMaxTipWidth() const { return mMaxWidth; }
    void Activate(bool on) { mActive = on; }
    bool IsActive() const { return mActive; }

    void AddTool(ZView* view, const ZRect& rect, bool track);
    void RemoveTool(ZView* view);
    const Tool* FindTool(const ZView* view) const;
    const std::vector<Tool>& GetTools() const { return mTools; }

    // Tracking tools.
    void TrackActivate(ZView* view, bool on);
    void TrackPosition(const ZPoint& screen);
    void SetToolText(ZView* view, const ZString& text);

    // Rectangle tools: the mouse moved to a client point, or time passed.
    void MouseMoved(const ZPoint& client, std::int64_t nowMs);
    void MouseLeftWindow();
    // A mouse button went down: a rectangle tool's tip goes, and the tool the mouse rested on
    // waits for the next move before its tip may come (what the click started, a menu say, may
    // take the pointer's moves, and the pointer may be elsewhere when it ends).
    void MouseButton(std::int64_t nowMs);
    void Tick(std::int64_t nowMs);
    // The window left the screen: no tip shows, none is about to, no tracking tool is active.
    void HideAll();

    // What shows now.
    bool IsShowing() const { return mShown != nullptr; }
    ZView* GetShownView() const { return mShown; }
    ZString GetShownText() const { return mText; }
    ZPoint GetTipPosition() const { return mPosition; } // screen coordinates

private:
    // The view whose tool answers at the point: the topmost visible view under
    // it, or its nearest ancestor with a tool. Tools of hidden views never answer.
    ZView* ToolViewAt(const ZPoint& client) const;
    void ShowFor(ZView* view, const ZPoint& client, std::int64_t nowMs);
    void HideTip(std::int64_t nowMs);
    // The view's text at a point of its own; an empty one gives the window's name.
    ZString TextOf(ZView* view, const ZPoint& point) const;

    ZWindow* mWindow;
    std::vector<Tool> mTools;
    int mInitial = kInitialDelay;
    int mAutoPop = kAutoPopDelay;
    int mReshow = kReshowDelay;
    int mMaxWidth = -1;
    bool mActive = false;

    ZView* mShown = nullptr;
    ZString mText;
    ZPoint mPosition;
    ZView* mPending = nullptr;      // resting over this view's tool
    ZPoint mPendingPoint;
    std::int64_t mPendingSince = 0;
    std::int64_t mShownAt = 0;
    std::int64_t mHiddenAt = -1;    // when a tip last went away (for the reshow delay)
};

} // namespace osmy
