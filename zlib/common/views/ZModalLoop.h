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

} // namespace osmy
