// purlane-host's editor check against the module with an editor, on an Xvfb server of the
// test's own: a host window, five open/close cycles, the host window destroyed while the
// editor is open, the effect deleted; no X error and no window left.

#include "zlib/linux/window/ZXvfbServer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace {

struct Outcome
{
    int status = -1;
    std::string output;
};

Outcome RunHost(const std::string& display, const std::string& arguments)
{
    Outcome outcome;
    // The child unloads the module and with it the drawing libraries (cairo, pixman, fontconfig),
    // whose process-long caches a leak checker could only report without a library to name.
    const std::string command =
        "ASAN_OPTIONS=detect_leaks=0 DISPLAY=" + display + " '" PURLANE_HOST_EXE "' " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return outcome;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe))
        outcome.output += buffer;
    const int status = pclose(pipe);
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

} // namespace

TEST(PurlaneHostEditorTest, TheEditorOpensAndClosesInAHostWindowWithoutXErrorsOrLeftWindows)
{
    osmy::test::ZXvfbServer server;
    if (server.GetDisplay().empty())
        GTEST_SKIP() << "Xvfb did not start";

    const Outcome run = RunHost(server.GetDisplay(), std::string("editor '").append(VST_EDITOR_FIXTURE).append("'"));
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("editor 450 x 452\n"), std::string::npos) << run.output;
    for (int cycle = 1; cycle <= 5; ++cycle)
        EXPECT_NE(run.output.find("cycle " + std::to_string(cycle) + ": opened, closed\n"), std::string::npos)
            << run.output;
    EXPECT_NE(run.output.find("X errors: 0, windows left: 0\n"), std::string::npos) << run.output;

#ifndef PURLANE_EDITOR_BUILT
    // The processing-only module says so, and fails cleanly.
    const Outcome none = RunHost(server.GetDisplay(), "editor '" PURLANE_VST_MODULE "'");
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.output.find("has no editor"), std::string::npos) << none.output;
#else
    // The module itself, with the whole layout: the same cycles, parent destroyed, nothing left.
    const Outcome real = RunHost(server.GetDisplay(), "editor '" PURLANE_VST_MODULE "'");
    EXPECT_EQ(real.status, 0) << real.output;
    EXPECT_NE(real.output.find("editor 450 x 452\n"), std::string::npos) << real.output;
    for (int cycle = 1; cycle <= 5; ++cycle)
        EXPECT_NE(real.output.find("cycle " + std::to_string(cycle) + ": opened, closed\n"), std::string::npos)
            << real.output;
    EXPECT_NE(real.output.find("X errors: 0, windows left: 0\n"), std::string::npos) << real.output;
#endif
}
