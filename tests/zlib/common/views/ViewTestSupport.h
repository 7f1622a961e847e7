/*
 * Test scaffolding for view code: builds view trees from XML text, runs them in an application and
 * a window that have no native side, and records what the views are asked to do. WindowXML and
 * ViewXML produce the markup, and ParseXML turns it into an element. ViewTestApp's class registry
 * lets that markup name RecordingViewClass, ZViewClass and ZElementClass. RecordingView appends
 * one line per hook to the shared ViewLog, so a test can check the order of events across several
 * views. FakeWindow keeps lists of invalidated rects, cursor kinds, timer periods and stopped
 * timer ids, and paints into an in-memory bitmap that Pixel reads back.
 */
#pragma once

#include "ZApp.h"
#include "ZBitmap.h"
#include "ZClassRegistry.h"
#include "ZDrawingContext.h"
#include "ZElement.h"
#include "ZMessage.h"
#include "ZMessageRegistry.h"
#include "ZView.h"
#include "ZWindow.h"
#include "ZXMLDocument.h"
#include "ZXMLElement.h"

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include <functional>
#include <string>
#include <vector>

namespace osmy::test {

// Returns only the first top-level element of text, so any sibling elements after it are dropped.
// The length is cast to int, so the text must fit in an int.
inline boost::shared_ptr<ZXMLElement> ParseXML(const std::string& text)
{
    ZXMLDocument document(text.data(), static_cast<int>(text.size()));
    return document.GetChild(0);
}

// What the recording views did, in order ("C down 3,4", "B up 1,2", ...).
inline std::vector<std::string>& ViewLog()
{
    // A function-local static gives one log for the whole process, shared by every RecordingView.
    // Nothing here clears it, so entries from earlier tests stay until a test clears the log
    // itself.
    static std::vector<std::string> log;
    return log;
}

// A view that logs its hooks; "claims" = "true" makes it claim every mouse-down.
class RecordingView : public ZView {
public:
    RecordingView(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper) : ZView(element, looper)
    {
        // A null element leaves claims false instead of being dereferenced; otherwise the
        // element's boolean "claims" attribute decides.
        claims = element && element->GetBoolAttribute("claims");
    }
    // A view built in code rather than from XML starts with claims false until a test sets the
    // field.
    RecordingView(const char* name, const ZRect& frame, ZLooper* looper, int options = 0)
        : ZView(name, frame, looper, options)
    {
    }
    // Matches the key registered in ViewTestApp, so a view made from markup reports the same class
    // name it was created under.
    ZString GetClassNameString() override { return ZString("RecordingViewClass"); }

    void MouseDown(const ZPoint& p, std::uint32_t m) override { Log("down", p, m); }
    void MouseUp(const ZPoint& p, std::uint32_t m) override { Log("up", p, m); }
    void MouseMoved(const ZPoint& p, std::uint32_t m) override { Log("moved", p, m); }
    // Double-click and enter carry no modifier word, so they pass 0 and never get the " m" suffix.
    void MouseDoubleClick(const ZPoint& p) override { Log("double", p, 0); }
    void MouseWheel(const ZPoint& p, std::uint32_t m, std::uint16_t, std::int32_t) override { Log("wheel", p, m); }
    void MouseEntered(const ZPoint& p) override { Log("entered", p, 0); }
    void MouseLeft() override { ViewLog().push_back(std::string(GetName()) + " left"); }
    // The point is ignored; the claims flag alone decides whether the view takes every mouse-down.
    bool ClaimsMouseDown(const ZPoint&) override { return claims; }
    bool HandleTimer(std::uint32_t id) override
    {
        ViewLog().push_back(std::string(GetName()) + " timer " + std::to_string(id));
        // Returning false reports the timer as not handled, after the id has been logged.
        return false;
    }
    void AnimationTick() override
    {
        ++ticks;
        // onTick lets a test act from inside a tick, after the count has already been raised.
        if (onTick)
            onTick(this);
    }
    void Draw(const ZRect&) override
    {
        ++draws;
        ViewLog().push_back(std::string(GetName()) + " draw");
    }
    void SizeChanged() override { ViewLog().push_back(std::string(GetName()) + " sized"); }
    void SetFocus(bool focus) override
    {
        // The base runs first, so onFocus sees the view after ZView's own focus handling. The
        // callback fires only on gaining focus.
        ZView::SetFocus(focus);
        if (focus && onFocus)
            onFocus(this);
    }
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override
    {
        if (message && message->GetCode() == ZRESIZE) {
            ZRect r;
            // If the message has no "ResizeRect", r keeps its default-constructed value and that
            // value is logged.
            message->FindRect("ResizeRect", &r);
            ViewLog().push_back(std::string(GetName()) + " resize " + std::to_string(r.left) + "," +
                                std::to_string(r.top) + "," + std::to_string(r.right) + "," +
                                std::to_string(r.bottom));
        }
        // Every message, logged or not, still goes on to ZView.
        ZView::HandleZMessage(message);
    }

    // Public so tests can set claims and the callbacks, and read the counters directly.
    bool claims = false;
    int ticks = 0;
    int draws = 0;
    std::function<void(RecordingView*)> onTick;
    std::function<void(RecordingView*)> onFocus;

private:
    void Log(const char* what, const ZPoint& p, std::uint32_t m)
    {
        // For example, view "C" pressed at (3,4) with modifiers 1 logs "C down 3,4 m1". With
        // modifiers 0 it logs just "C down 3,4".
        ViewLog().push_back(std::string(GetName()) + " " + what + " " + std::to_string(p.x) + "," +
                            std::to_string(p.y) + (m ? " m" + std::to_string(m) : ""));
    }
};

// A headless application whose registry knows the views and one non-view class.
class ViewTestApp : public ZApp {
public:
    ViewTestApp()
    {
        GetClassRegistry()->RegisterStandard<ZView>("ZViewClass");
        GetClassRegistry()->RegisterStandard<RecordingView>("RecordingViewClass");
        // ZElementClass is the one non-view class, so markup can name a class that is not a view.
        GetClassRegistry()->RegisterStandard<ZElement>("ZElementClass");
    }
    ~ViewTestApp() override = default;
    // Overridden as a no-op, so no audio set-up happens in tests.
    void AddAudioManager(const boost::shared_ptr<ZXMLElement>&) override {}
};

// A window without a native side: it records what views ask of it and
// paints into an off-screen image.
class FakeWindow : public ZWindow {
public:
    FakeWindow(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper) : ZWindow(element, looper)
    {
        // The size is clamped to at least 1x1, so a window of zero or negative size still gets a
        // bitmap.
        canvas = boost::shared_ptr<ZBitmap>(
            new ZBitmap(mWidth > 0 ? mWidth : 1, mHeight > 0 ? mHeight : 1, static_cast<ZDrawingContext*>(nullptr), 1,
                        false));
        canvas->SetFillColor(ZColor(255, 255, 255, 255));
        canvas->FillRect(-1, -1, mWidth, mHeight);
        // The white-filled bitmap becomes the window's drawing context, so pixels no view paints
        // read as white.
        SetDrawingContext(canvas);
    }

    void InvalidateRect(const ZRect& rect) override
    {
        invalidated.push_back(rect);
        // Each override records first and then defers to ZWindow, so the window behaves as before
        // apart from the recording.
        ZWindow::InvalidateRect(rect);
    }
    void SetCursor(int kind) override
    {
        cursors.push_back(kind);
        ZWindow::SetCursor(kind);
    }
    int StartTimer(std::int64_t us) override
    {
        periods.push_back(us);
        return ZWindow::StartTimer(us);
    }
    // Only records the id; unlike the overrides above, it does not call ZWindow.
    void StopTimer(int id) override { stopped.push_back(id); }

    // The straight ARGB word of the canvas at (x, y).
    std::uint32_t Pixel(int x, int y)
    {
        // Locks a single-pixel rectangle at (x, y), so GetPixel(0, 0) addresses that pixel
        // relative to the lock. A failed lock yields 0.
        if (!canvas->LockPixelRect(x, y, x + 1, y + 1, true))
            return 0;
        std::uint32_t word = canvas->GetPixel(0, 0);
        canvas->UnlockPixels();
        return word;
    }

    boost::shared_ptr<ZBitmap> canvas;
    std::vector<ZRect> invalidated;
    std::vector<int> cursors;
    std::vector<std::int64_t> periods;
    std::vector<int> stopped;
};

// A window description of the given size holding the given subviews text.
inline std::string WindowXML(int width, int height, const std::string& subviews)
{
    // The window frame always starts at the origin; subviews is inserted as-is inside the subviews
    // element.
    return "<windowtype name=\"w\"><rect left=\"0\" top=\"0\" width=\"" + std::to_string(width) +
           "\" height=\"" + std::to_string(height) + "\"/><subviews>" + subviews + "</subviews></windowtype>";
}

// A view element: name, class, frame.
inline std::string ViewXML(const std::string& name, int l, int t, int w, int h, const std::string& inner = "",
                           const std::string& cls = "RecordingViewClass", const std::string& attrs = "")
{
    // attrs goes into the opening tag unescaped, and inner follows the bounds rect, so nested
    // views pass ViewXML text as inner. For example, ViewXML("B", 1, 2, 3, 4) gives a
    // RecordingViewClass view named B, left 1, top 2, width 3, height 4.
    return "<view name=\"" + name + "\" class=\"" + cls + "\" " + attrs + "><rect name=\"bounds\" left=\"" +
           std::to_string(l) + "\" top=\"" + std::to_string(t) + "\" width=\"" + std::to_string(w) +
           "\" height=\"" + std::to_string(h) + "\"/>" + inner + "</view>";
}

inline boost::shared_ptr<ZMessage> MouseMessage(int code, const char* pointName, ZPoint p, std::uint32_t mods = 1)
{
    auto message = boost::make_shared<ZMessage>(code);
    // The point is stored under a key the caller chooses, and modifiers default to 1 under
    // "MouseMods".
    message->AddPoint(pointName, p);
    message->AddUInt32("MouseMods", mods);
    return message;
}

template <class T = ZView>
T* Find(ZWindow& window, const char* name)
{
    boost::shared_ptr<ZView> view;
    window.FindView(name, view);
    // Yields null both when no view has that name and when the view is not a T. The raw pointer is
    // valid only while something else keeps the view alive.
    return dynamic_cast<T*>(view.get());
}

} // namespace osmy::test
