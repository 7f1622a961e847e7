#include "ZPurlaneHostCommand.h"

#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    // A reader of standard output or error that goes away is a failed write, not the end of a
    // render that can still finish (and leave its output whole).
    std::signal(SIGPIPE, SIG_IGN);
    // Each line goes out as it is written, even into a pipe: a process that dies later (in a
    // plug-in, or as a module unloads) has still reported how far it came.
    std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    std::vector<std::string> args(argv + 1, argv + argc);
    return osmy::ZPurlaneHostCommand::Run(args, std::cout, std::cerr);
}
