#pragma once

// Osmy's own vendor-specific call, not part of the VST interface: a module with an editor paints
// it off screen (no display, nothing shown) and hands the picture to the caller. purlane-host's
// `snapshot` uses it. The index and value pair is one no other host sends, so a host that does not
// know the call never trips over it; a module that does not know it answers 0.
//
//   dispatcher(effVendorSpecific, kZVstSnapshotIndex, kZVstSnapshotValue, &request, 0)
//
// With `pixels` null the call only answers: width, height, tabCount and the tab's name (the tab is
// still checked). Otherwise the picture goes into `pixels` (0xAARRGGBB, rows of `width`), which
// must hold width * height words. Answers 1 when done; 0 with `error` set when not (no editor, a
// tab that does not exist, an editor open on a screen, too small a buffer).

#include "AEffect.h"

#include <cstdint>

namespace osmy
{

constexpr VstInt32 kZVstSnapshotIndex = 0x4F736D53; // 'OsmS'
constexpr VstIntPtr kZVstSnapshotValue = 0x536E6170; // 'Snap'

struct ZVstSnapshotRequest
{
    VstInt32 size = sizeof(ZVstSnapshotRequest); // the caller's layout; a module refuses another size
    VstInt32 tab = -1;           // in: 0-based tab of the tab strip; -1 the tab the editor shows
    std::uint32_t* pixels = nullptr; // in: the caller's buffer, or null to only ask
    VstInt32 capacity = 0;       // in: words `pixels` holds
    VstInt32 width = 0;          // out
    VstInt32 height = 0;         // out
    VstInt32 tabCount = 0;       // out
    char tabName[64] = {};       // out: the tab's name (the shown one's for -1)
    char error[256] = {};        // out: why the call failed
};

} // namespace osmy
