#pragma once

// Defines the module's routine-descriptor export over the product's attach
// `void attach() noexcept` (run first, on every call) and group getter
// `osmy::dae::IDAEGroup* getter()`, and with the _WITH_RESOURCES form its
// resource lookup (DAERoutineDescriptor::FindResource). Use once per module,
// at namespace scope, in a module linked with DAEExports.map
// (purlane_dae_module does).

#include "DAETypes.h"

#define OSMY_DAE_ROUTINE_DESCRIPTOR_WITH_RESOURCES(attach, getter, finder)                                  \
    extern "C" __attribute__((visibility("default"))) const ::osmy::dae::DAERoutineDescriptor*            \
    _PI_GetRoutineDescriptor()                                                                             \
    {                                                                                                      \
        attach();                                                                                          \
        static const ::osmy::dae::DAERoutineDescriptor descriptor = {                                      \
            ::osmy::dae::kRoutineDescriptorVersion, &getter, finder};                                      \
        return &descriptor;                                                                                \
    }

#define OSMY_DAE_ROUTINE_DESCRIPTOR(attach, getter) OSMY_DAE_ROUTINE_DESCRIPTOR_WITH_RESOURCES(attach, getter, nullptr)
