#pragma once

// The product as a user runs it: `purlane-host render` over the real module
// `purlane_vst.so`, one child process per render (started with an argument
// vector, no shell), files in a private temporary folder that goes with the
// object. Both programs are found beside this binary in the build tree.

#include "support/BenchMaterial.h"

#include <filesystem>
#include <string>
#include <vector>

namespace osmy::bench {

// A host parameter by name (as `purlane-host params` lists it) and its 0..1 position.
struct HostSetting
{
    std::string name;
    float value = 0.0f;
};

class HostRender
{
public:
    // Throws std::runtime_error when purlane-host or the module is missing.
    HostRender();
    ~HostRender();
    HostRender(const HostRender&) = delete;
    HostRender& operator=(const HostRender&) = delete;

    // The input rendered through the module (latency compensated by the host,
    // so the output lines up with the input). learnSeconds > 0: `--learn`.
    // Throws std::runtime_error with the host's messages when it fails.
    std::vector<Signal> Render(const std::vector<Signal>& input, float rate, const std::vector<HostSetting>& settings,
                               double learnSeconds);

    const std::filesystem::path& Host() const { return mHost; }
    const std::filesystem::path& Module() const { return mModule; }

private:
    std::filesystem::path mHost;
    std::filesystem::path mModule;
    std::filesystem::path mFolder;
};

} // namespace osmy::bench
