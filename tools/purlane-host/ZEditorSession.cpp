#include "ZEditorSession.h"

#include "ZHostError.h"
#include "ZHostedEffect.h"

#include <X11/Xlib.h>

#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <set>
#include <thread>

namespace osmy
{

namespace
{

// The process's X error handler while the session runs: every connection's errors that no
// plug-in trapped arrive here (Xlib's own handler would end the process).
int gErrors = 0;
int CountError(Display*, XErrorEvent*)
{
    ++gErrors;
    return 0;
}

class ErrorCounter
{
public:
    ErrorCounter() : mPrevious(XSetErrorHandler(&CountError)) { gErrors = 0; }
    ~ErrorCounter() { XSetErrorHandler(mPrevious); }
    ErrorCounter(const ErrorCounter&) = delete;
    ErrorCounter& operator=(const ErrorCounter&) = delete;

private:
    XErrorHandler mPrevious;
};

struct DisplayCloser
{
    void operator()(Display* display) const { XCloseDisplay(display); }
};

std::set<Window> Children(Display* display, Window window)
{
    std::set<Window> result;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count) != 0)
    {
        result.insert(children, children + count);
        if (children)
            XFree(children);
    }
    return result;
}

// The host's window and the window manager's close of it (WM_DELETE_WINDOW, which the window
// takes: without it a manager's close ends the host's connection).
struct HostWindow
{
    Display* display;
    Window window;
    Atom deleteAtom;
    bool closeRequested = false;

    // Reads the host connection's events; true once the window manager asked to close.
    bool CloseRequested()
    {
        while (XPending(display) > 0)
        {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == ClientMessage && event.xclient.window == window &&
                static_cast<Atom>(event.xclient.data.l[0]) == deleteAtom)
                closeRequested = true;
        }
        return closeRequested;
    }
};

// Gives the effect editor idle time (it paints and flushes its own connection) until the
// condition holds or the window manager closes the host's window; the server is asked again
// after each round. False when the condition never held.
bool IdleUntil(ZHostedEffect& effect, HostWindow& host, const std::function<bool()>& condition)
{
    for (int round = 0; round < 400; ++round)
    {
        effect.Dispatch(effEditIdle);
        XSync(host.display, False);
        if (host.CloseRequested())
            return false;
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

} // namespace

ZEditorSessionResult ZEditorSession::Run(const boost::shared_ptr<ZVstModule>& module, int cycles, std::ostream& out,
                                         int holdMs)
{
    std::unique_ptr<Display, DisplayCloser> connection(XOpenDisplay(nullptr));
    if (!connection)
        throw ZHostError("the editor needs an X display: DISPLAY names none that answers");
    Display* display = connection.get();
    ErrorCounter errors;
    ZEditorSessionResult result;
    const Window root = DefaultRootWindow(display);
    const std::set<Window> before = Children(display, root);

    auto effect = std::make_unique<ZHostedEffect>(module);
    if ((effect->Effect()->flags & effFlagsHasEditor) == 0)
        throw ZHostError(module->Path() + " has no editor");
    ERect* rect = nullptr;
    if (effect->Dispatch(effEditGetRect, 0, 0, &rect) == 0 || !rect)
        throw ZHostError(module->Path() + " gives no editor size");
    result.width = rect->right - rect->left;
    result.height = rect->bottom - rect->top;
    out << "editor " << result.width << " x " << result.height << "\n";
    if (result.width <= 0 || result.height <= 0)
        throw ZHostError(module->Path() + " gives an empty editor size");

    // The host's plug-in window.
    const Window host = XCreateSimpleWindow(display, root, 0, 0, static_cast<unsigned>(result.width),
                                            static_cast<unsigned>(result.height), 0, 0, 0);
    XStoreName(display, host, "purlane-host editor");
    HostWindow hostWindow{display, host, XInternAtom(display, "WM_DELETE_WINDOW", False)};
    XSetWMProtocols(display, host, &hostWindow.deleteAtom, 1);
    XMapWindow(display, host);
    XSync(display, False);
    void* parent = reinterpret_cast<void*>(static_cast<uintptr_t>(host));
    Window editor = 0; // the module's editor window, once seen

    for (int cycle = 1; cycle <= cycles && !hostWindow.closeRequested; ++cycle)
    {
        const auto shown = [&] {
            const std::set<Window> children = Children(display, host);
            if (children.size() != 1)
                return false;
            editor = *children.begin();
            return true;
        };
        const bool opened =
            effect->Dispatch(effEditOpen, 0, 0, parent) != 0 && IdleUntil(*effect, hostWindow, shown);
        effect->Dispatch(effEditClose);
        const bool closed = IdleUntil(*effect, hostWindow, [&] { return Children(display, host).empty(); });
        out << "cycle " << cycle << ": " << (opened ? "opened" : "did not open") << ", "
            << (closed ? "closed" : "left a window behind") << "\n";
        if (opened && closed)
            ++result.cycles;
    }

    // A host that destroys its window while the editor is open, and closes it afterwards.
    if (!hostWindow.closeRequested)
    {
        effect->Dispatch(effEditOpen, 0, 0, parent);
        IdleUntil(*effect, hostWindow, [&] { return Children(display, host).size() == 1; });
    }
    for (const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(holdMs);
         !hostWindow.CloseRequested() && std::chrono::steady_clock::now() < end;)
    {
        effect->Dispatch(effEditIdle);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (hostWindow.closeRequested)
    {
        // Closed through the window manager: the editor goes first (its dialogs with it), as a
        // host closes a plug-in's window.
        result.closed = true;
        effect->Dispatch(effEditClose);
        XDestroyWindow(display, host);
        XSync(display, False);
        out << "the window manager closed the host window; editor closed\n";
    }
    else
    {
        XDestroyWindow(display, host);
        XSync(display, False);
        for (int round = 0; round < 10; ++round)
            effect->Dispatch(effEditIdle);
        effect->Dispatch(effEditClose);
        out << "host window destroyed while the editor was open; editor closed\n";
    }
    effect.reset();
    out << "effect deleted\n";

    // A window manager's frames of the windows that went (the host's, a dialog's) go after them:
    // the count may settle for a moment; a window left behind stays. Only this process's windows
    // count (its own connection's and the module's, told by the client bits of their ids): a
    // manager may keep windows of its own for those that went (twm's icons).
    const auto ours = [&](Window window) {
        constexpr Window kClient = ~static_cast<Window>(0xFFFFF);
        return (window & kClient) == (host & kClient) || (editor && (window & kClient) == (editor & kClient));
    };
    for (int round = 0; round < 20; ++round)
    {
        XSync(display, False);
        result.windowsLeft = 0;
        for (Window window : Children(display, root))
            if (!before.count(window) && ours(window))
                ++result.windowsLeft;
        if (result.windowsLeft == 0)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    result.xErrors = gErrors;
    out << "X errors: " << result.xErrors << ", windows left: " << result.windowsLeft << "\n";
    return result;
}

} // namespace osmy
