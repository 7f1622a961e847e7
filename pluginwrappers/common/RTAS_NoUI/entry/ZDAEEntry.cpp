// The exported entries of purlane_rtas.so and the module's detach. Built into the module only.

#include "DAEPlugInEntry.h"
#include "ZDAEModule.h"

namespace {

void Attach() noexcept
{
    try {
        osmy::ZDAEModule::EnsureAttached();
    } catch (...) {
    }
}

osmy::dae::IDAEGroup* GetGroup()
{
    try {
        osmy::ZDAEModule::EnsureAttached();
        return osmy::ZDAEModule::GetGroup();
    } catch (...) {
        return nullptr;
    }
}

// Runs when the host unloads the module (or the process ends).
__attribute__((destructor)) void DetachModule()
{
    osmy::ZDAEModule::ModuleEntry(0);
}

} // namespace

extern "C" __attribute__((visibility("default"))) std::int16_t NewPlugIn(void*)
{
    try {
        osmy::ZDAEModule::EnsureAttached();
        return osmy::ZDAEModule::NewPlugIn();
    } catch (...) {
        return static_cast<std::int16_t>(osmy::dae::kDAEErrGeneric);
    }
}

extern "C" __attribute__((visibility("default"))) std::int16_t WinPlugInOpen(std::int32_t code)
{
    try {
        osmy::ZDAEModule::EnsureAttached();
        return osmy::ZDAEModule::WinPlugInOpen(code);
    } catch (...) {
        return static_cast<std::int16_t>(osmy::dae::kDAEErrGeneric);
    }
}

extern "C" __attribute__((visibility("default"))) std::int16_t WinPlugInClose()
{
    try {
        osmy::ZDAEModule::EnsureAttached();
        return osmy::ZDAEModule::WinPlugInClose();
    } catch (...) {
        return 0;
    }
}

OSMY_DAE_ROUTINE_DESCRIPTOR_WITH_RESOURCES(Attach, GetGroup, &osmy::ZDAEModule::FindResource)
