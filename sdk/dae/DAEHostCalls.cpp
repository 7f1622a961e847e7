/*
 * Wraps calls that the host exports from its engine and extension libraries. Each wrapper looks
 * its symbol up again on every call through FindInLoaded. When the host has not loaded the library
 * or lacks the symbol, the wrapper returns a fixed fallback instead of calling. No state is kept
 * between calls.
 */
#include "DAEHostCalls.h"

#include <dlfcn.h>

namespace osmy::dae {

namespace {

// A symbol of a host library that is already loaded; the reference taken to
// look is given back at once (the host keeps the library loaded).
void* FindInLoaded(const char* library, const char* symbol)
{
    // RTLD_NOLOAD makes dlopen return null, rather than load the library, when the host has not
    // loaded it.
    void* handle = dlopen(library, RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        return nullptr;
    void* found = dlsym(handle, symbol);
    // Closing drops only the reference this dlopen added, so the library's reference count is left
    // as the host had it.
    dlclose(handle);
    return found;
}

} // namespace

DAESetPlugInOpenAndCloseProcsProc FindOpenAndCloseHook()
{
    return reinterpret_cast<DAESetPlugInOpenAndCloseProcsProc>(FindInLoaded(kEngineLibrary, kOpenCloseHookName));
}

std::int32_t DAEOpenResourceFile(const char* path, DAESwapResourceProc swap)
{
    auto call = reinterpret_cast<DAEOpenResourceFileProc>(FindInLoaded(kExtensionLibrary, "DigiExt6562"));
    // Whatever the host call returns is passed through unchanged.
    return call ? call(path, swap) : kDAEErrGeneric;
}

std::int32_t DAECloseResourceFile(const char* path)
{
    auto call = reinterpret_cast<DAECloseResourceFileProc>(FindInLoaded(kExtensionLibrary, "DigiExt6563"));
    return call ? call(path) : kDAEErrGeneric;
}

std::int32_t DAEGetHostState()
{
    auto call = reinterpret_cast<DAEGetHostStateProc>(FindInLoaded(kExtensionLibrary, "DigiExt521"));
    return call ? call() : 0;
}

bool DAEGetPortBounds(void* port, std::int16_t* top, std::int16_t* left)
{
    auto call = reinterpret_cast<DAEGetPortBoundsProc>(FindInLoaded(kExtensionLibrary, "DigiExt7002"));
    // The results land in locals first, so on failure the caller's outputs stay untouched. A
    // nonzero return from the host counts as failure, and either output pointer may be null.
    std::int16_t t = 0, l = 0;
    if (!call || call(port, &t, &l) != 0)
        return false;
    if (top)
        *top = t;
    if (left)
        *left = l;
    return true;
}

std::uintptr_t DAEGetPortWindow(void* port)
{
    auto call = reinterpret_cast<DAEGetPortWindowProc>(FindInLoaded(kExtensionLibrary, "DigiExt7"));
    return call ? call(port) : 0;
}

namespace {
void CallBracket(const char* name)
{
    // A missing symbol is skipped silently, so one call of a pair can run without the other.
    if (auto call = reinterpret_cast<DAEDrawBracketProc>(FindInLoaded(kExtensionLibrary, name)))
        call();
}
} // namespace

void DAEBeginCustomDraw()
{
    // The two calls run in this fixed order; DAEEndCustomDraw runs its own pair.
    CallBracket("DigiExt667");
    CallBracket("DigiExt868");
}

void DAEEndCustomDraw()
{
    CallBracket("DigiExt733");
    CallBracket("DigiExt456");
}

} // namespace osmy::dae
