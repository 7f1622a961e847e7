#pragma once

#include <functional>

namespace osmy {

class ZApp;
class ZWindow;

// Runs a modal window until `done` answers true, the window's native window
// goes, the window it belongs to (the last of its owners: the editor) leaves
// the screen after it was seen there (a host hid its plug-in window), or the
// loop is cancelled, on whichever thread opened it (the host's
// window thread, or the module's service thread when a click there opened
// it): pumps the window timers and the display's events itself (the dialog's
// input, the paint of every window; windows of the dialog's application take
// no input meanwhile), and lets go of the framework lock while it waits, so
// the host's calls and the audio go on. On the headless backend nobody can
// answer, so it returns at once. True when `done` ended it.
// A loop asked for on a thread that runs one of another application (two editors' dialogs,
// the second clicked while the first is open: the module's one service thread reads both)
// does not run: the open dialog is raised and the call returns at once, as if cancelled.
bool RunModalLoop(ZWindow& window, const std::function<bool()>& done);

// Before a dialog of `app` is shown: true when this thread runs a modal loop of another
// application, whose window is then raised; the dialog should not open (its loop would not run).
bool YieldToOpenModalLoop(ZApp* app);

// Any thread: every modal loop running now ends at its next turn, as if
// cancelled.
void CancelModalLoops();
// Any thread, before an editor closes or an instance goes: the modal loops
// of the application end as cancelled, and until AllowModalLoops(app) every
// new one of it ends at once (a click still queued cannot open a dialog over
// an editor being closed). Null: every application.
void CancelModalLoops(ZApp* app);
void AllowModalLoops(ZApp* app);
// Any thread: waits, without the framework lock, until no modal loop of
// another thread runs (of `app` only, when given); a loop on the calling
// thread cannot end while it waits. False when one still ran after
// `limitMs`. A caller that holds the framework lock does not wait (the
// loops need the lock to end).
bool WaitForModalLoops(int limitMs, ZApp* app = nullptr);

} // namespace osmy
