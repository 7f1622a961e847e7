#pragma once

// The test host's plug-in window on an X server: a top-level window that a
// process's editor goes into, and what the host can see of its children. The
// host builds without X: libX11 is loaded when a window is first wanted.

#include <cstdint>
#include <string>
#include <vector>

namespace osmy
{

class ZDaeHostWindow
{
public:
    struct Child
    {
        std::uintptr_t window = 0;
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        bool mapped = false;
    };

    // Opens the display named by DISPLAY and makes a window of that size, titled
    // "purlane-dae-host editor", which takes the window manager's close (WM_DELETE_WINDOW).
    // Throws ZHostError when libX11 or the display cannot be opened.
    ZDaeHostWindow(int width, int height);
    ~ZDaeHostWindow();
    ZDaeHostWindow(const ZDaeHostWindow&) = delete;
    ZDaeHostWindow& operator=(const ZDaeHostWindow&) = delete;

    std::uintptr_t Window() const { return mWindow; }
    void Resize(int width, int height);
    // A round trip to the server, then the window's children as it sees them.
    std::vector<Child> Children();
    // Reads the window's events; true once the window manager asked to close it.
    bool CloseRequested();

private:
    struct Api;
    Api* mApi = nullptr;
    void* mLibrary = nullptr;
    void* mDisplay = nullptr;
    std::uintptr_t mWindow = 0;
    unsigned long mDeleteAtom = 0;
    bool mCloseRequested = false;
};

} // namespace osmy
