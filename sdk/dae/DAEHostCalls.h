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

} // namespace osmy::dae

extern "C" {
typedef std::int32_t (*DAEOpenResourceFileProc)(const char* path, DAESwapResourceProc swap); // 6562
typedef std::int32_t (*DAECloseResourceFileProc)(const char* path);                          // 6563
typedef std::int32_t (*DAEGetHostStateProc)();                                                 // 521
}
