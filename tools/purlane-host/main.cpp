#include "ZPurlaneHostCommand.h"

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    // Each line goes out as it is written, even into a pipe: a process that dies later (in a
    // plug-in, or as a module unloads) has still reported how far it came.
    std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    std::vector<std::string> args(argv + 1, argv + argc);
    return osmy::ZPurlaneHostCommand::Run(args, std::cout, std::cerr);
}
