#pragma once

// The editor of a hosted effect painted off screen by the module itself (Osmy's vendor-specific
// snapshot call, ZVstSnapshotRequest.h): no display is needed and nothing is shown.

#include "ZHostedEffect.h"
#include "ZPngFile.h"

#include <string>

namespace osmy
{

struct ZEditorPicture
{
    ZPicture picture;
    int tabCount = 0;
    std::string tabName; // empty for the tab the editor shows (-1)
};

class ZEditorSnapshot
{
public:
    // How many tabs the editor's tab strip has. Throws ZHostError for a module without an editor or
    // one that does not answer the call.
    static int TabCount(ZHostedEffect& effect);
    // The editor with tab `tab` (0-based, strip order; -1: the one it shows). Throws ZHostError with
    // the module's reason (a tab that does not exist, no editor).
    static ZEditorPicture Take(ZHostedEffect& effect, int tab);
};

} // namespace osmy
