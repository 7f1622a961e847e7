// The exported entries of purlane_rtas.so and the module's detach. Built into the module only.

#include "DAEPlugInEntry.h"
#include "ZDAEModule.h"

#include <cxxabi.h>

#include <atomic>

// This module's handle for exit handlers (set by the C runtime): a handler registered with it
// is dropped when the module is unloaded.
extern "C" __attribute__((visibility("hidden"))) void* __dso_handle;

namespace {

// Trivially destructible: still true when read after the module's statics are gone.
std::atomic<bool> gDetached{false};

// Runs when the host unloads the module (or the process ends). Once.
void Detach()
{
    if (!gDetached.exchange(true))
        osmy::ZDAEModule::ModuleEntry(0);
}

// Not atexit(): a sanitizer's atexit keeps the handler past an unload of the module.
void DetachAtExit(void*)
{
    Detach();
}

void EnsureAttached()
{
    osmy::ZDAEModule::EnsureAttached();
}

// A host that calls exit() runs the process's exit handlers, which destroy the module's statics,
// before any library's destructor: the detach then met a window layer and an open dialog's
// records already gone while the service thread still ran. Registered once the host has the
// group (after the statics the module has made so far: the resource index, the group's), the
// detach runs before they go (at an unload, the destructor below runs first and this one finds
// nothing left to do).
void DetachBeforeStaticsAtExit()
{
    static const bool detachAtExit = abi::__cxa_atexit(&DetachAtExit, nullptr, &__dso_handle) == 0;
    (void)detachAtExit;
}

void Attach() noexcept
{
    try {
        EnsureAttached();
    } catch (...) {
    }
}

osmy::dae::IDAEGroup* GetGroup()
{
    try {
        EnsureAttached();
        osmy::dae::IDAEGroup* group = osmy::ZDAEModule::GetGroup();
        if (group)
            DetachBeforeStaticsAtExit();
        return group;
    } catch (...) {
        return nullptr;
    }
}

__attribute__((destructor)) void DetachModule()
{
    Detach();
}

} // namespace

extern "C" __attribute__((visibility("default"))) std::int16_t NewPlugIn(void*)
{
    try {
        EnsureAttached();
        return osmy::ZDAEModule::NewPlugIn();
    } catch (...) {
        return static_cast<std::int16_t>(osmy::dae::kDAEErrGeneric);
    }
}

extern "C" __attribute__((visibility("default"))) std::int16_t WinPlugInOpen(std::int32_t code)
{
    try {
        EnsureAttached();
        return osmy::ZDAEModule::WinPlugInOpen(code);
    } catch (...) {
        return static_cast<std::int16_t>(osmy::dae::kDAEErrGeneric);
    }
}

extern "C" __attribute__((visibility("default"))) std::int16_t WinPlugInClose()
{
    try {
        EnsureAttached();
        return osmy::ZDAEModule::WinPlugInClose();
    } catch (...) {
        return 0;
    }
}

OSMY_DAE_ROUTINE_DESCRIPTOR_WITH_RESOURCES(Attach, GetGroup, &osmy::ZDAEModule::FindResource)
