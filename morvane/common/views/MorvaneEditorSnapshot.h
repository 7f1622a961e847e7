#pragma once

// A picture of the editor window for people to look at: the window painted off screen, on an
// in-memory window backend, with one tab of its tab strip chosen. No display is needed and nothing
// appears on a screen. purlane_vst.so answers its snapshot call with it; tests render through it.
//
// Tabs are numbered from 0 in the strip's order ("The Tab Group"'s subviews): 0 the launch area,
// 1 hum & rumble, 2 click & crackle, 3 broadband, 4 noise gate in the product's layout.
//
// With the framework lock held, on the thread that owns the window. The window must not be open on
// a screen at the time; afterwards it has no native window again and its tab is the one it had.

#include "ZString.h"

#include <cstdint>
#include <vector>

namespace osmy {

class ZWindow;

struct MorvaneEditorImage
{
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels; // 0xAARRGGBB, rows of `width`
};

class MorvaneEditorSnapshot
{
public:
    static constexpr const char* kTabGroupName = "The Tab Group";

    // The tabs' names in strip order; empty when the window has no tab strip.
    static std::vector<ZString> TabNames(ZWindow& window);
    // The window painted with tab `tab` chosen (-1: the tab it shows). Throws ZException for a tab
    // that does not exist and for a window that is open on a screen.
    static MorvaneEditorImage Render(ZWindow& window, int tab);
};

} // namespace osmy
