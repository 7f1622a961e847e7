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
    // Files longer than this show a progress bar on the error stream.
    static constexpr double kProgressSeconds = 5.0;

    // args excludes the program name. Results go to out, errors and progress to err.
    static int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
    static std::string Help();

private:
    static int RunCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
};

} // namespace osmy
