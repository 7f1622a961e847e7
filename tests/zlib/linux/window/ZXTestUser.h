#pragma once

// A user at an X display, on a connection of its own: finds top-level windows by title, reads
// their properties, and clicks and types through XTest, as a person would. Every wait is bounded.
// Include it after the framework's headers: Xlib's macros must not reach them.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace osmy::test {

class ZXTestUser
{
public:
    explicit ZXTestUser(const std::string& display) : mDisplay(XOpenDisplay(display.c_str()))
    {
        IgnoreErrorsOf(mDisplay);
    }
    ~ZXTestUser()
    {
        if (mDisplay) {
            IgnoreErrorsOf(nullptr);
            XCloseDisplay(mDisplay);
        }
    }
    ZXTestUser(const ZXTestUser&) = delete;
    ZXTestUser& operator=(const ZXTestUser&) = delete;

    Display* GetDisplay() const { return mDisplay; }
    Window Root() const { return DefaultRootWindow(mDisplay); }

    // The root's children whose WM_NAME is `title`, mapped or not.
    std::vector<Window> WindowsTitled(const std::string& title)
    {
        std::vector<Window> found;
        for (Window window : Children(Root()))
            if (Title(window) == title)
                found.push_back(window);
        return found;
    }
    // The first viewable top-level window titled so within `ms`; 0 when none came.
    Window WaitForWindow(const std::string& title, int ms = 5000)
    {
        Window found = 0;
        Until(ms, [&] {
            for (Window window : WindowsTitled(title))
                if (Viewable(window))
                    found = window;
            return found != 0;
        });
        return found;
    }
    // True when no viewable window titled so is left within `ms`.
    bool WaitUntilNone(const std::string& title, int ms = 5000)
    {
        return Until(ms, [&] {
            for (Window window : WindowsTitled(title))
                if (Viewable(window))
                    return false;
            return true;
        });
    }
    bool Viewable(Window window)
    {
        XWindowAttributes attributes{};
        return XGetWindowAttributes(mDisplay, window, &attributes) && attributes.map_state == IsViewable;
    }

    std::vector<Window> Children(Window window)
    {
        std::vector<Window> result;
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (XQueryTree(mDisplay, window, &root, &parent, &children, &count) != 0) {
            result.assign(children, children + count);
            if (children)
                XFree(children);
        }
        return result;
    }
    std::string Title(Window window)
    {
        char* name = nullptr;
        std::string title;
        if (XFetchName(mDisplay, window, &name) && name) {
            title = name;
            XFree(name);
        }
        return title;
    }
    // A text property (UTF8_STRING, STRING) as bytes.
    std::string TextProperty(Window window, const char* property)
    {
        std::string text;
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(mDisplay, window, XInternAtom(mDisplay, property, False), 0, 1024, False,
                               AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
            data) {
            if (format == 8)
                text.assign(reinterpret_cast<char*>(data), count);
            XFree(data);
        }
        return text;
    }
    // The names of an atom-list property (_NET_WM_WINDOW_TYPE, _NET_WM_STATE).
    std::vector<std::string> AtomProperty(Window window, const char* property)
    {
        std::vector<std::string> names;
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(mDisplay, window, XInternAtom(mDisplay, property, False), 0, 64, False, XA_ATOM,
                               &type, &format, &count, &after, &data) == Success &&
            data) {
            const auto* atoms = reinterpret_cast<const unsigned long*>(data);
            for (unsigned long i = 0; i < count; ++i) {
                char* name = XGetAtomName(mDisplay, atoms[i]);
                if (name) {
                    names.emplace_back(name);
                    XFree(name);
                }
            }
            XFree(data);
        }
        return names;
    }
    Window TransientFor(Window window)
    {
        Window owner = 0;
        return XGetTransientForHint(mDisplay, window, &owner) ? owner : 0;
    }
    // The window's rectangle on the screen: x, y, width, height.
    std::vector<int> ScreenRect(Window window)
    {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(mDisplay, window, &attributes))
            return {};
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(mDisplay, window, Root(), 0, 0, &x, &y, &child);
        return {x, y, attributes.width, attributes.height};
    }

    // Pointer and keys. Points are in the window's own coordinates.
    void MoveTo(Window window, int x, int y)
    {
        int rootX = 0, rootY = 0;
        Window child = 0;
        XTranslateCoordinates(mDisplay, window, Root(), x, y, &rootX, &rootY, &child);
        XTestFakeMotionEvent(mDisplay, 0, rootX, rootY, CurrentTime);
        XSync(mDisplay, False);
    }
    void Press(Window window, int x, int y)
    {
        MoveTo(window, x, y);
        XTestFakeButtonEvent(mDisplay, 1, True, CurrentTime);
        XSync(mDisplay, False);
    }
    void Release()
    {
        XTestFakeButtonEvent(mDisplay, 1, False, CurrentTime);
        XSync(mDisplay, False);
    }
    void Click(Window window, int x, int y)
    {
        Press(window, x, y);
        Release();
    }
    Window FocusWindow()
    {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(mDisplay, &focus, &revert);
        return focus;
    }
    void Focus(Window window)
    {
        XSetInputFocus(mDisplay, window, RevertToParent, CurrentTime);
        XSync(mDisplay, False);
    }
    void Key(KeySym sym, bool shift = false) { PressKey(XKeysymToKeycode(mDisplay, sym), shift); }
    void PressKey(KeyCode code, bool shift)
    {
        const KeyCode shiftCode = XKeysymToKeycode(mDisplay, XK_Shift_L);
        if (shift)
            XTestFakeKeyEvent(mDisplay, shiftCode, True, CurrentTime);
        XTestFakeKeyEvent(mDisplay, code, True, CurrentTime);
        XTestFakeKeyEvent(mDisplay, code, False, CurrentTime);
        if (shift)
            XTestFakeKeyEvent(mDisplay, shiftCode, False, CurrentTime);
        XSync(mDisplay, False);
    }
    // Letters, digits and the path characters . / _ - of a US keyboard.
    void Type(const std::string& text)
    {
        for (char c : text) {
            switch (c) {
            case '.': Key(XK_period); break;
            case '/': Key(XK_slash); break;
            case '-': Key(XK_minus); break;
            case '_': Key(XK_underscore, true); break;
            default:
                if (c >= 'A' && c <= 'Z')
                    Key(static_cast<KeySym>(c - 'A' + 'a'), true);
                else
                    Key(static_cast<KeySym>(static_cast<unsigned char>(c)));
                break;
            }
        }
    }

    // Characters a US keyboard has no key for, typed as on a layout that has them: each keysym
    // (a legacy one such as Cyrillic_zhe, or a Unicode one, 0x01000000 + U) gets a keycode of
    // its own that had none, and that key is pressed. The keycodes keep their keysyms, so keys
    // still queued for a client read the same characters.
    void TypeKeysyms(const std::vector<KeySym>& keysyms)
    {
        int first = 0, last = 0;
        XDisplayKeycodes(mDisplay, &first, &last);
        for (KeySym sym : keysyms) {
            KeyCode code = XKeysymToKeycode(mDisplay, sym);
            if (!code) {
                int perCode = 0;
                KeySym* map = XGetKeyboardMapping(mDisplay, static_cast<KeyCode>(first), last - first + 1, &perCode);
                for (int c = last; map && c >= first && !code; --c) {
                    bool unused = true;
                    for (int k = 0; k < perCode; ++k)
                        unused = unused && map[(c - first) * perCode + k] == NoSymbol;
                    if (unused)
                        code = static_cast<KeyCode>(c);
                }
                if (map)
                    XFree(map);
                if (!code)
                    return; // no free key left: the text stays short, and the test says so
                KeySym mapped[1] = {sym};
                XChangeKeyboardMapping(mDisplay, code, 1, mapped, 1);
                XSync(mDisplay, False);
            }
            // A key with one keysym has its letter's two cases: a capital takes Shift.
            KeySym lower = 0, upper = 0;
            XConvertCase(sym, &lower, &upper);
            PressKey(code, sym == upper && lower != upper);
        }
    }

    template <typename Condition> static bool Until(int ms, Condition condition)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            if (condition())
                return true;
            if (std::chrono::steady_clock::now() >= end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

private:
    // A window listed by XQueryTree may be gone before the next request about it: such errors on
    // this connection are expected, and Xlib's default handler would end the test. Errors of other
    // connections (the module's) go on to the handler that was there before.
    static void IgnoreErrorsOf(Display* display)
    {
        static XErrorHandler previous = nullptr;
        static bool installed = false;
        Ignored() = display;
        if (!installed && display) {
            installed = true;
            previous = XSetErrorHandler([](Display* d, XErrorEvent* e) -> int {
                if (d == Ignored())
                    return 0;
                return previous ? previous(d, e) : 0;
            });
        }
    }
    static Display*& Ignored()
    {
        static Display* display = nullptr;
        return display;
    }

    Display* mDisplay;
};

} // namespace osmy::test
