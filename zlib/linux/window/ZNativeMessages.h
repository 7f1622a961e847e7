#pragma once

#include <cstdint>

namespace osmy {

// The native message numbers the window procedure understands. The window
// layer's backends produce them from their own input, so the framework's
// window procedure keeps one shape whatever drives it.
namespace wm {
constexpr unsigned kCreate = 1;
constexpr unsigned kDestroy = 2;
constexpr unsigned kMove = 3;
constexpr unsigned kSize = 5;
constexpr unsigned kActivate = 6;
constexpr unsigned kSetFocus = 7;
constexpr unsigned kKillFocus = 8;
constexpr unsigned kPaint = 15;
constexpr unsigned kClose = 16;
constexpr unsigned kQuit = 18;
constexpr unsigned kEraseBackground = 20;
constexpr unsigned kMouseActivate = 33;
constexpr unsigned kChildActivate = 34;
constexpr unsigned kNotify = 78;
constexpr unsigned kNCPaint = 133;
constexpr unsigned kNCActivate = 134;
constexpr unsigned kGetDialogCode = 135;
constexpr unsigned kNCLButtonDown = 161;
constexpr unsigned kKeyDown = 256;
constexpr unsigned kKeyUp = 257;
constexpr unsigned kChar = 258; // wParam: the typed character, a Unicode code point
constexpr unsigned kCommand = 273;
constexpr unsigned kSysCommand = 274;
constexpr unsigned kTimer = 275;
constexpr unsigned kHScroll = 276;
constexpr unsigned kVScroll = 277;
constexpr unsigned kInitMenuPopup = 279;
constexpr unsigned kMouseMove = 512;
constexpr unsigned kLButtonDown = 513;
constexpr unsigned kLButtonUp = 514;
constexpr unsigned kLButtonDoubleClick = 515;
constexpr unsigned kRButtonDown = 516;
constexpr unsigned kRButtonUp = 517;
constexpr unsigned kRButtonDoubleClick = 518;
constexpr unsigned kMButtonDown = 519;
constexpr unsigned kMButtonUp = 520;
constexpr unsigned kMButtonDoubleClick = 521;
constexpr unsigned kMouseWheel = 522;
constexpr unsigned kParentNotify = 528;
constexpr unsigned kCaptureChanged = 533;
constexpr unsigned kMouseLeave = 675;
constexpr unsigned kUser = 1024;

// Key-state bits of a mouse message's wParam.
constexpr uintptr_t kMkLButton = 1;
constexpr uintptr_t kMkRButton = 2;
constexpr uintptr_t kMkShift = 4;
constexpr uintptr_t kMkControl = 8;
constexpr uintptr_t kMkMButton = 16;

constexpr int kWheelDelta = 120;

// kSize's wParam: the window was sized, or shrank to an icon.
constexpr uintptr_t kSizeRestored = 0;
constexpr uintptr_t kSizeMinimized = 1;

// kSysCommand's wParam (its low four bits are the system's own).
constexpr uintptr_t kScMinimize = 0xF020;
constexpr uintptr_t kScMaximize = 0xF030;
constexpr uintptr_t kScClose = 0xF060;
constexpr uintptr_t kScRestore = 0xF120;

// Mouse activation answer that swallows the click.
constexpr long kNoActivateAndEat = 4;
// Dialog code of a window that wants every key.
constexpr long kWantAllKeys = 4;

constexpr uint32_t MakeLong(int low, int high)
{
    return (static_cast<uint32_t>(static_cast<uint16_t>(low))) |
           (static_cast<uint32_t>(static_cast<uint16_t>(high)) << 16);
}
constexpr int SignedLow(uintptr_t value) { return static_cast<int16_t>(value & 0xFFFF); }
constexpr int SignedHigh(uintptr_t value) { return static_cast<int16_t>((value >> 16) & 0xFFFF); }
constexpr unsigned Low(uintptr_t value) { return static_cast<unsigned>(value & 0xFFFF); }
constexpr unsigned High(uintptr_t value) { return static_cast<unsigned>((value >> 16) & 0xFFFF); }
} // namespace wm

// Virtual-key codes the framework's keyboard handling names.
namespace vk {
constexpr uint8_t kBack = 8;
constexpr uint8_t kTab = 9;
constexpr uint8_t kReturn = 13;
constexpr uint8_t kShift = 16;
constexpr uint8_t kControl = 17;
constexpr uint8_t kMenu = 18; // Alt
constexpr uint8_t kEscape = 27;
constexpr uint8_t kSpace = 32;
constexpr uint8_t kPrior = 33;
constexpr uint8_t kNext = 34;
constexpr uint8_t kEnd = 35;
constexpr uint8_t kHome = 36;
constexpr uint8_t kLeft = 37;
constexpr uint8_t kUp = 38;
constexpr uint8_t kRight = 39;
constexpr uint8_t kDown = 40;
constexpr uint8_t kInsert = 45;
constexpr uint8_t kDelete = 46;
constexpr uint8_t kF1 = 112;
} // namespace vk

// "MouseMods" bits of framework mouse messages.
namespace mousemods {
constexpr unsigned kAlways = 1;
constexpr unsigned kShift = 2;
constexpr unsigned kAlt = 8;
constexpr unsigned kControl = 16;
} // namespace mousemods

} // namespace osmy
