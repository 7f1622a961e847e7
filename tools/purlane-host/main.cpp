/*
 * Runs the purlane-host command on the arguments after the program name, with standard output
 * buffered until Finish yields the exit status.
 */
#include "ZPurlaneHostCommand.h"
#include "ZStandardOutput.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    osmy::ZStandardOutput::GuardDescriptors();
    osmy::ZStandardOutput buffer;
    std::ostream out(&buffer);
    std::vector<std::string> args(argv + 1, argv + argc);
    const int code = osmy::ZPurlaneHostCommand::Run(args, out, std::cerr);
    return buffer.Finish(code, "purlane-host", std::cerr);
}
