#pragma once

// The module's side of the host libraries. The engine library ("libDAE.so")
// and the extension library ("libDigiExt.so") are the host's: a module never
// loads them, it only finds them when the host already has. The extension
// library's calls are known by number; they are exported as "DigiExt<number>"
// and reached here through named functions.

#include "DAETypes.h"

namespace osmy::dae {

inline constexpr const char* kEngineLibrary = "libDAE.so";
inline constexpr const char* kExtensionLibrary = "libDigiExt.so";
inline constexpr const char* kOpenCloseHookName = "SetPlugInOpenAndCloseProcs";

// The engine's hook when the host has loaded its engine library, else null.
DAESetPlugInOpenAndCloseProcsProc FindOpenAndCloseHook();

// Extension call 6562: opens the module's resource file; 0 or an error
// (kDAEErrGeneric when the host has no extension library).
std::int32_t DAEOpenResourceFile(const char* path, DAESwapResourceProc swap);
// 6563: closes it.
std::int32_t DAECloseResourceFile(const char* path);
// 521: the host's state, polled at idle; 0 without the library.
std::int32_t DAEGetHostState();
// 7002: a port's bounds (16-bit top, then left); false without the library.
bool DAEGetPortBounds(void* port, std::int16_t* top, std::int16_t* left);
// 7: the native window of a port (an X window id here); 0 without the library.
std::uintptr_t DAEGetPortWindow(void* port);
// 667 and 868 before a custom view draws, 733 and 456 after (each when the host has it).
void DAEBeginCustomDraw();
void DAEEndCustomDraw();

} // namespace osmy::dae

extern "C" {
typedef std::int32_t (*DAEOpenResourceFileProc)(const char* path, DAESwapResourceProc swap); // 6562
typedef std::int32_t (*DAECloseResourceFileProc)(const char* path);                          // 6563
typedef std::int32_t (*DAEGetHostStateProc)();                                                 // 521
typedef std::int32_t (*DAEGetPortBoundsProc)(void* port, std::int16_t* top, std::int16_t* left); // 7002
typedef std::uintptr_t (*DAEGetPortWindowProc)(void* port);                                     // 7
typedef void (*DAEDrawBracketProc)();                                                           // 667 868 733 456
}
