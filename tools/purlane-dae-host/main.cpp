#include "ZDaeHostCommand.h"
#include "ZStandardOutput.h"

#include <csignal>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    // A reader of standard output or error that goes away is a failed write, not the end of a
    // render that can still finish (and leave its output whole).
    std::signal(SIGPIPE, SIG_IGN);
    // A file-size limit (ulimit -f) is a failed write (EFBIG) to report, with the temporary file
    // removed and the old output kept, not the end of the process.
    std::signal(SIGXFSZ, SIG_IGN);
    osmy::ZStandardOutput::GuardDescriptors();
    osmy::ZStandardOutput buffer;
    std::ostream out(&buffer);
    std::vector<std::string> args(argv + 1, argv + argc);
    const int code = osmy::ZDaeHostCommand::Run(args, out, std::cerr);
    return buffer.Finish(code, "purlane-dae-host", std::cerr);
}
