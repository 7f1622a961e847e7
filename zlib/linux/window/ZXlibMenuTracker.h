#pragma once

#include "ZMenu.h"

#include <functional>

namespace osmy {

class ZApp;
class ZXlibBackend;

// Pop-up menus of a host: an override-redirect X window over the editor that
// grabs pointer and keyboard while it is open, and one more beside it for each
// open submenu (ZSubmenuTracker decides which, on the steady clock), drawn in
// the screen's visual as the module's windows are. It closes on a pick,
// Escape, a press outside it, the loss of the keyboard focus, or the owner
// window going, moving or hidden (destroyed, unmapped, iconified with the
// window holding it, moved with it, asked to close); CancelAll closes it from
// another thread. While it waits for input it lets go of the framework lock,
// so the host's calls go on. Exposures and new sizes of the module's other
// windows are handled at once (they repaint under and around the menu); their
// other events wait and are handed back afterwards. A close of an editor or
// an instance ends the menus of its application first (BeginClose), so no
// window or view goes while its menu is tracked.
class ZXlibMenuTracker : public ZMenuTracker {
public:
    explicit ZXlibMenuTracker(ZXlibBackend& backend);
    ~ZXlibMenuTracker() override;

    int Track(ZMenu& menu, int screenX, int screenY, ZWindowHandle owner) override;
    int TrackBarMenu(ZMenu& menu, int screenX, int screenY, ZWindowHandle owner, int* barStep) override;

    // Any thread: every open pop-up, of every application, closes without a pick.
    static void CancelAll();
    // Any thread, before an editor or an instance of the application closes (null: of every
    // application): its open pop-ups close without a pick and, until the matching EndClose, none
    // of its opens (a click still queued); those of other applications stay. A pop-up whose
    // owner window belongs to no known application counts as everyone's. Waits up to limitMs,
    // without the framework lock, for those of other threads to be gone (a caller holding the
    // lock does not wait: they need it to end). False when one still was.
    static bool BeginClose(int limitMs, const ZApp* app = nullptr);
    static void EndClose(const ZApp* app = nullptr);
    // True while a pop-up of this tracker is on the screen.
    bool IsOpen() const { return mOpen; }
    // Runs once a pop-up or one of its submenus is mapped and drawn, with its X window id (tests).
    void SetShownHook(std::function<void(unsigned long window)> hook) { mShown = std::move(hook); }
    // Runs while a pop-up watches its owner, between the answer about one of the owner's windows
    // and the select on that window that adds the pop-up's structure events (watching) or takes
    // them away again (tests: the window goes at that very point).
    void SetOwnerWatchHook(std::function<void(unsigned long window, bool watching)> hook)
    {
        mOwnerWatchHook = std::move(hook);
    }

private:
    int TrackLevels(ZMenu& menu, int screenX, int screenY, ZWindowHandle owner, bool fromBar, int* barStep);

    ZXlibBackend& mBackend;
    bool mOpen = false;
    std::function<void(unsigned long)> mShown;
    std::function<void(unsigned long, bool)> mOwnerWatchHook;
};

} // namespace osmy
