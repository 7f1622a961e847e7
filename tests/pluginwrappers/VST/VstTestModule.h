#pragma once

// What the VST module's own tests share: the module as a host keeps it, and
// the host settings that turn every module on.

#include "ZVstModule.h"

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

namespace osmy::test {

// Loaded once for the whole run and never unloaded: the module's process-wide
// tables stay mapped (and visible to the leak checker) until the process ends,
// as in a host.
inline boost::shared_ptr<ZVstModule> LoadedModule()
{
    static auto* module = new boost::shared_ptr<ZVstModule>(boost::make_shared<ZVstModule>(PURLANE_VST_MODULE));
    return *module;
}

struct HostSetting
{
    const char* label;
    float value; // normalised
};

// Adaptive broadband, nine hum harmonics, rumble, click and crackle at their
// most sensitive, gate.
inline constexpr HostSetting kEverythingOn[] = {
    {"Broadband Mode", 1.0f},    {"Enable Adaptive Broadband", 1.0f}, {"Hum Mode", 1.0f},
    {"Hum Harmonics", 1.0f},     {"Rumble Mode", 1.0f},               {"Click and Crackle Mode", 1.0f},
    {"Crackle Threshold", 0.0f}, {"Click Threshold", 0.15f},          {"Noise Gate Mode", 1.0f}};

} // namespace osmy::test
