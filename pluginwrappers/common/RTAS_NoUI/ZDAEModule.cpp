/*
 * Keeps one module-wide state record and drives it from the host's entry points. Attach registers
 * the module's setup, then either hands OpenProc and CloseProc to the host's open-and-close hook
 * or opens the module at once. Detach closes whatever is still open and tears down the editor
 * services before the plug-in module detaches. Opening is counted: the first open finds the
 * resource file beside the binary, opens it with SwapResourceBytes as its byte-order callback and
 * builds the group through NewPlugIn, and the last close deletes the group and closes the file
 * under the framework lock.
 */
#include "ZDAEModule.h"

#include "CDAEError.h"
#include "DAEHostCalls.h"
#include "MorvaneGroup.h"
#include "MorvaneProduct.h"
#include "MorvaneViewsLink.h"
#include "ZFrameworkLock.h"
#include "ZHostEntry.h"
#include "ZPluginModule.h"
#include "ZResources.h"
#include "ZModuleEditorServices.h"

#include <dlfcn.h>

#include <cstring>
#include <mutex>

namespace osmy {

namespace {

// openedWell records whether the first open built the group, so a close knows whether there is
// anything to tear down; attached keeps a detach without an earlier attach from doing anything.
struct ModuleState {
    int openCount = 0;
    bool openedWell = false;
    dae::CEffectGroup* group = nullptr;
    // Set only when the host offers the hook; the host then drives opens and closes, and attach
    // does not open by itself.
    DAESetPlugInOpenAndCloseProcsProc hostOpenClose = nullptr;
    bool openedByWinPlugInOpen = false;
    bool attached = false;
    std::string resourcePath;
};

// A function-local static is built on first use, so every entry sees the same record whatever the
// order of static initialisation.
ModuleState& State()
{
    static ModuleState state;
    return state;
}

// Adapters with the signature the host's hook expects, forwarding to the counted open and close.
std::int16_t OpenProc()
{
    return ZDAEModule::OpenModule();
}

std::int16_t CloseProc()
{
    return ZDAEModule::CloseModule();
}

// The product's message names and the window layer (window classes, window manager, timers),
// as the VST module sets them up.
void SetUpModule()
{
    RegisterMorvaneCommands();
    // The editor document's rules reach the editor's views (the learn button's face, the tooltip
    // switch) through the views' link; without it they reach no view.
    MorvaneViewsLink::InstallOnce();
    ZFrameworkLockGuard lock;
    ZModuleEditorServices::AttachModule();
}

// The catch keeps a throwing destructor inside the module; the pointer is cleared either way, so a
// later open builds a new group instead of reusing a deleted one.
void DeletePlugInGroup()
{
    try {
        delete State().group;
    } catch (...) {
    }
    State().group = nullptr;
}

// Skipped when ResourceFilePath found no path.
void CloseResourceFile()
{
    if (!State().resourcePath.empty())
        dae::DAECloseResourceFile(State().resourcePath.c_str());
}

// Reverses a run of bytes in place from both ends inward: for 4 bytes, 0 swaps with 3 and 1 with
// 2; an odd middle byte stays put.
void Reverse(unsigned char* at, int bytes)
{
    for (int i = 0; i < bytes / 2; ++i)
        std::swap(at[i], at[bytes - 1 - i]);
}

} // namespace

// dladdr on one of this module's own functions gives the path of the loaded binary holding it, so
// lib.so becomes lib.so.rsr; empty when the lookup fails.
std::string ZDAEModule::ResourceFilePath()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&ZDAEModule::ResourceFilePath), &info) == 0 || !info.dli_fname)
        return std::string();
    return std::string(info.dli_fname) + ".rsr";
}

void ZDAEModule::EnsureAttached()
{
    static std::once_flag once;
    std::call_once(once, [] { ModuleEntry(1); });
}

int ZDAEModule::ModuleEntry(int reason)
{
    ModuleState& state = State();
    try {
        if (reason == 1) {
            ZPluginModule::Attach(&SetUpModule);
            state.attached = true;
            // With the hook, attach succeeds without opening; without it, the module opens now and
            // attach fails if that open fails.
            state.hostOpenClose = dae::FindOpenAndCloseHook();
            if (state.hostOpenClose) {
                state.hostOpenClose(&OpenProc, &CloseProc);
                return 1;
            }
            return OpenModule() == 0 ? 1 : 0;
        }
        if (reason == 0) {
            if (!state.attached)
                return 1;
            state.attached = false;
            // Only without the hook does the module own its opens; the count is forced to 1 so
            // this single CloseModule reaches zero and tears down however many opens were left
            // unbalanced.
            if (!state.hostOpenClose && state.openCount > 0) {
                state.openCount = 1;
                CloseModule();
            }
            // A dialog still open returns first: the service thread that runs it must end.
            ZModuleEditorServices::CancelBeforeClose(true);
            {
                // The window layer lets go of the service loop before the loop goes.
                ZFrameworkLockGuard lock;
                ZModuleEditorServices::DetachModule();
            }
            // The service thread must not outlive the code it runs; without the framework lock.
            ZPluginModule::Detach();
            return 1;
        }
        return 1;
    } catch (...) {
        // Any exception is reported to the loader as a failure instead of escaping the entry.
        return 0;
    }
}

std::int16_t ZDAEModule::OpenModule()
{
    ModuleState& state = State();
    // Post-increment: only the call that finds the count at 0 does the work; nested opens return
    // success at once.
    if (state.openCount++ > 0)
        return 0;
    state.resourcePath = ResourceFilePath();
    dae::DAEOpenResourceFile(state.resourcePath.c_str(), &ZDAEModule::SwapResourceBytes);
    const std::int16_t result = NewPlugIn();
    state.openedWell = result == 0;
    if (!state.openedWell) {
        DeletePlugInGroup();
        CloseResourceFile();
        // Undone: the next open tries again, and no later open reports success without a group.
        state.openCount = 0;
    }
    return result;
}

std::int16_t ZDAEModule::CloseModule()
{
    ModuleState& state = State();
    // Unbalanced closes are ignored, so the count never goes negative.
    if (state.openCount <= 0)
        return 0;
    // A failed first open has already cleaned up, so teardown runs only after a successful one.
    if (--state.openCount == 0 && state.openedWell) {
        state.openedWell = false;
        ZFrameworkLockGuard lock;
        DeletePlugInGroup();
        CloseResourceFile();
    }
    return 0;
}

std::int16_t ZDAEModule::NewPlugIn()
{
    ModuleState& state = State();
    try {
        // The group is built and initialised under the framework lock; an existing group is kept,
        // so a repeated call is a no-op success.
        ZFrameworkLockGuard lock;
        if (state.group)
            return 0;
        state.group = NewMorvaneGroup();
        if (!state.group)
            return dae::kDAEErrNoGroup;
        state.group->Initialize();
        return 0;
    } catch (const dae::CDAEError& error) {
        // A DAE error keeps its own code, narrowed to 16 bits; any other exception becomes the
        // generic error.
        return static_cast<std::int16_t>(error.GetCode());
    } catch (...) {
        return static_cast<std::int16_t>(dae::kDAEErrGeneric);
    }
}

std::int16_t ZDAEModule::WinPlugInOpen(std::int32_t code)
{
    // Reset first, so the flag reflects only the latest call: a wrong code leaves it false and
    // returns -1 without opening.
    State().openedByWinPlugInOpen = false;
    if (code != kWinPlugInOpenCode)
        return -1;
    State().openedByWinPlugInOpen = true;
    return OpenModule();
}

std::int16_t ZDAEModule::WinPlugInClose()
{
    return CloseModule();
}

dae::IDAEGroup* ZDAEModule::GetGroup()
{
    ModuleState& state = State();
    return state.openCount > 0 && state.openedWell ? state.group : nullptr;
}

int ZDAEModule::GetOpenCount()
{
    return State().openCount;
}

bool ZDAEModule::IsOpenedThroughWinPlugInOpen()
{
    return State().openedByWinPlugInOpen;
}

bool ZDAEModule::HasEngineHook()
{
    return State().hostOpenClose != nullptr;
}

std::int32_t ZDAEModule::SwapResourceBytes(dae::OSType type, void* data, std::int32_t length)
{
    unsigned char* bytes = static_cast<unsigned char*>(data);
    if (!bytes)
        return 0;
    // cfrg: only the 4-byte field at offset 32 is swapped, so 36 bytes are needed.
    if (type == dae::FourCC('c', 'f', 'r', 'g')) {
        if (length < 36)
            return 0;
        Reverse(bytes + 32, 4);
        return 1;
    }
    // thng: five 4-byte fields at 0 to 16, then four groups at 20, 26, 32 and 38, each a 4-byte
    // field followed by a 2-byte one; the last ends at 38 + 6 = 44, hence the length check.
    if (type == dae::FourCC('t', 'h', 'n', 'g')) {
        if (length < 44)
            return 0;
        for (int at : {0, 4, 8, 12, 16})
            Reverse(bytes + at, 4);
        for (int at : {20, 26, 32, 38}) {
            Reverse(bytes + at, 4);
            Reverse(bytes + at + 4, 2);
        }
        return 1;
    }
    // Unknown types, null data and short blocks all report 0 (not swapped).
    return 0;
}

std::uint64_t ZDAEModule::Swap64(std::uint64_t value)
{
    return __builtin_bswap64(value);
}

const unsigned char* ZDAEModule::FindResource(const char* type, const char* name, std::int32_t language,
                                              std::int32_t* size)
{
    if (size)
        *size = 0;
    if (!type || !name || (language != dae::kResourceLanguageUS && language != 0))
        return nullptr;
    const ZResourceEntry* entry = ZResources::FindEntry(type, name);
    // A size above INT32_MAX cannot be reported through the 32-bit out value, so the entry is
    // refused; size stays 0 on every failure because it was cleared first.
    if (!entry || entry->size > static_cast<std::size_t>(INT32_MAX))
        return nullptr;
    if (size)
        *size = static_cast<std::int32_t>(entry->size);
    return entry->data;
}

} // namespace osmy
