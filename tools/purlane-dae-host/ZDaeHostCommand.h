#pragma once

// The purlane-dae-host command line: `types`, `controls`, `render`, `chunk` and `--help`.

#include <iosfwd>
#include <string>
#include <vector>

namespace osmy
{

class ZDaeHostCommand
{
public:
    enum ExitCode
    {
        kOk = 0,
        kFailed = 1, // missing module, no DAE entry, refused instance or chunk, unreadable audio
        kUsage = 2   // the command line is malformed, or a value is outside its control's range
    };

    // args excludes the program name. Results go to out, errors to err.
    static int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
    static std::string Help();

private:
    static int RunCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
};

} // namespace osmy
