#include "ZDaeHostCommand.h"

#include <csignal>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    // A reader of standard output or error that goes away is a failed write, not the end of a
    // render that can still finish (and leave its output whole).
    std::signal(SIGPIPE, SIG_IGN);
    std::vector<std::string> args(argv + 1, argv + argc);
    return osmy::ZDaeHostCommand::Run(args, std::cout, std::cerr);
}
