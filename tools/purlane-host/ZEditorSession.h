#pragma once

// purlane-host's editor check: the plug-in's editor shown in a window of the host's own on the X
// display, opened and closed as a host's plug-in window is, then the host's window destroyed while
// the editor is open and the effect deleted. Every X error is counted (a host whose default error
// handler ran would have ended), and so is every window left on the display afterwards.

#include "ZVstModule.h"

#include <boost/shared_ptr.hpp>

#include <iosfwd>
#include <string>

namespace osmy
{

struct ZEditorSessionResult
{
    int width = 0;
    int height = 0;
    int cycles = 0;      // open/close cycles that showed one editor window and left none
    int xErrors = 0;     // X errors during the whole session
    int windowsLeft = 0; // windows on the display after the effect was deleted that were not there before
    bool closed = false; // the window manager closed the host's window (the session ended there)
    bool Passed(int wanted) const { return (closed || cycles == wanted) && xErrors == 0 && windowsLeft == 0; }
};

class ZEditorSession
{
public:
    // Runs the session on DISPLAY; progress lines go to out. Throws ZHostError when there is no
    // display, the module makes no effect or the effect has no editor.
    // holdMs: how long the last opening stays on screen, given editor idle time, before the host
    // window goes (for a person to look at it). Closing the host's window through the window
    // manager closes the editor and ends the session there.
    static ZEditorSessionResult Run(const boost::shared_ptr<ZVstModule>& module, int cycles, std::ostream& out,
                                    int holdMs = 0);
};

} // namespace osmy
