#pragma once

// Defines a module's two exported entries, "VSTPluginMain" and the older "main", over one factory
// `AEffect* factory(audioMasterCallback)`. A C++ function cannot be called main and return a
// pointer, so the old entry is a function of another name exported under the assembler label
// "main". Use once per module, at namespace scope, in a module linked with VstExports.map (the
// purlane_vst_module CMake helper does that), so that these two are its only exported symbols.

#include "AEffect.h"

#define OSMY_VST_PLUGIN_ENTRY(factory)                                                                       \
    extern "C" __attribute__((visibility("default"))) ::osmy::AEffect* VSTPluginMain(                     \
        ::osmy::audioMasterCallback host)                                                                  \
    {                                                                                                      \
        return factory(host);                                                                              \
    }                                                                                                      \
    extern "C" __attribute__((visibility("default"))) ::osmy::AEffect* osmyVstLegacyMain(                 \
        ::osmy::audioMasterCallback host) __asm__("main");                                                 \
    extern "C" ::osmy::AEffect* osmyVstLegacyMain(::osmy::audioMasterCallback host)                        \
    {                                                                                                      \
        return factory(host);                                                                              \
    }
