#pragma once

#include <functional>

namespace osmy {

class ZWindow;

// Runs a modal window until `done` answers true or the window's native
// window goes: pumps the window timers and the display's events, and lets go
// of the framework lock while it waits, so the host's calls and the audio go
// on. On the headless backend nobody can answer, so it returns at once.
// True when `done` ended it.
bool RunModalLoop(ZWindow& window, const std::function<bool()>& done);

// Any thread: every modal loop running now ends at its next turn, as if
// cancelled (an instance that goes closes its dialogs first).
void CancelModalLoops();
// Any thread: waits, without the framework lock, until no modal loop of
// another thread runs (a loop on the calling thread cannot end while it
// waits); false when one still ran after `limitMs`. A caller that holds
// the framework lock does not wait (the loops need the lock to end).
bool WaitForModalLoops(int limitMs);

} // namespace osmy
