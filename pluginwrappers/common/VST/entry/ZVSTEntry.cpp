// The exported entries of purlane_vst.so ("VSTPluginMain" and "main") and the
// module's detach. Built into the module only.

#include "MorvaneProduct.h"
#include "MorvaneViewsLink.h"
#include "VstPluginEntry.h"
#include "ZFrameworkLock.h"
#include "ZPluginModule.h"
#include "ZServiceThread.h"
#include "ZModuleEditorServices.h"
#include "ZVSTPlugin.h"

#include <cxxabi.h>

#include <atomic>

// This module's handle for exit handlers (set by the C runtime): a handler registered with it
// is dropped when the module is unloaded.
extern "C" __attribute__((visibility("hidden"))) void* __dso_handle;

namespace {

// Trivially destructible: still true when read after the module's statics are gone.
std::atomic<bool> gDetached{false};

// The product's message names and the window layer: window classes, window manager, timers.
void SetUpModule()
{
    osmy::RegisterMorvaneCommands();
    osmy::ZFrameworkLockGuard lock;
    osmy::ZModuleEditorServices::AttachModule();
}

// Runs when the host unloads the module (or the process ends): the service
// thread must not outlive the code it runs. Once.
void Detach()
{
    if (gDetached.exchange(true))
        return;
    // A dialog still open (the host ends with one up) returns first: its loop runs on the service
    // thread, which must end before the window layer goes.
    osmy::ZModuleEditorServices::CancelBeforeClose(true);
    // The service thread ends first (joined, its loop kept until the detach's end): nothing it
    // runs can meet the window layer half torn down.
    osmy::ZServiceThread::Shutdown();
    {
        // The window layer lets go of the service loop before the loop goes.
        osmy::ZFrameworkLockGuard lock;
        osmy::ZModuleEditorServices::DetachModule();
    }
    osmy::ZPluginModule::Detach();
}

// Not atexit(): a sanitizer's atexit keeps the handler past an unload of the module.
void DetachAtExit(void*)
{
    Detach();
}

osmy::AEffect* CreateEffect(osmy::audioMasterCallback master)
{
    try {
        // The first instance sets up the module; there are no static initialisers to order.
        osmy::ZPluginModule::Attach(&SetUpModule);
        osmy::MorvaneViewsLink::InstallOnce();
    } catch (...) {
        return nullptr;
    }
    osmy::AEffect* effect = osmy::ZVSTPlugin::Create(master);
    // A host that calls exit() runs the process's exit handlers, which destroy the module's
    // statics, before any library's destructor: the detach then met a window layer, the
    // instance list and an open dialog's records already gone while the service thread still
    // ran. Registered after the first instance, once the statics the module has made so far
    // exist, the detach runs before they go (at an unload, the destructor below runs first and
    // this one finds nothing left to do).
    static const bool detachAtExit = abi::__cxa_atexit(&DetachAtExit, nullptr, &__dso_handle) == 0;
    (void)detachAtExit;
    return effect;
}

__attribute__((destructor)) void DetachModule()
{
    Detach();
}

} // namespace

OSMY_VST_PLUGIN_ENTRY(CreateEffect)
