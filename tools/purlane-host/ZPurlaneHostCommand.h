#pragma once

// The purlane-host command line: `params`, `render`, `state`, `demo`, `editor` and `--help`.

#include <iosfwd>
#include <string>
#include <vector>

namespace osmy
{

class ZPurlaneHostCommand
{
public:
    enum ExitCode
    {
        kOk = 0,
        kFailed = 1, // the command could not be done (missing file, not a plug-in, bad value, ...)
        kUsage = 2   // the command line is malformed
    };

    // Name of the parameter that --learn switches on for the learn stretch.
    static constexpr const char* kLearnParameter = "BroadBandContinuousAnalyze";
    // With this switch on the learn stretch is an adaptive analysis, which needs at least the
    // adapt time to learn a profile.
    static constexpr const char* kAdaptiveParameter = "Enable Adaptive Broadband";
    static constexpr const char* kAdaptTimeParameter = "Broadband Adapt Time";
    // A module with this switch has the broadband tool, whose analysis the learn stretch drives: it
    // learns only frames of kLearnFrame samples that lie whole within the stretch, frames on a grid
    // of kLearnHop samples; the module's latency counts kLearnLatencyBehind samples behind that
    // grid (the tool's block and overlap; nothing after it delays), a whole number of hops, and the
    // rest ahead of it.
    static constexpr const char* kBroadbandModeParameter = "Broadband Mode";
    static constexpr int kLearnFrame = 1024;
    static constexpr int kLearnHop = 256;
    static constexpr int kLearnLatencyBehind = 1280;
    // Files longer than this show a progress bar on the error stream.
    static constexpr double kProgressSeconds = 5.0;

    // args excludes the program name. Results go to out, errors and progress to err.
    static int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
    static std::string Help();

private:
    static int RunCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
};

} // namespace osmy
