// The X server goes away while a host shows the editor: the host (a child process, on an Xvfb
// of the test's own) keeps processing audio, and when asked closes the editor, unloads the
// module and exits by itself with its own status. Before, Xlib's handler ended the host from
// inside the module, and the unload then waited for the service thread forever.

#include "support/ZHostProcess.h"
#include "zlib/linux/window/ZXvfbServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

namespace {

// The host's count of processed blocks; -1 when it stopped answering.
long Blocks(osmy::test::ZHostProcess& host)
{
    host.Send("blocks");
    const std::string line = host.ReadLine(10000);
    return line.rfind("blocks ", 0) == 0 ? std::stol(line.substr(7)) : -1;
}

} // namespace

TEST(VstEditorServerLossTest, TheHostKeepsProcessingAndExitsByItselfWhenTheServerGoes)
{
    auto server = std::make_unique<osmy::test::ZXvfbServer>();
    if (server->GetDisplay().empty())
        GTEST_SKIP() << "Xvfb did not start";
    // The test's environment (a sanitizer build's suppressions) reaches the host too.
    osmy::test::ZHostProcess host({X_SERVER_LOSS_HOST_EXE, VST_EDITOR_FIXTURE},
                                  {"DISPLAY=" + server->GetDisplay(), "ASAN_OPTIONS=detect_leaks=0"});
    ASSERT_TRUE(host.Started());
    ASSERT_EQ(host.ReadLine(30000), "ready");
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // the editor pumps and paints

    server.reset(); // the X server ends under the open editor
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const long before = Blocks(host);
    ASSERT_GE(before, 0) << "the host stopped answering";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_GT(Blocks(host), before) << "the audio stopped";

    host.Send("quit");
    const int status = host.WaitForExit(30000);
    EXPECT_EQ(status, 42) << (status == -1 ? "the host hung" : "the host was ended");
    EXPECT_EQ(host.ReadLine(1000), "unloaded; host I/O errors: 1")
        << "the host's own connection's loss went to the host's handler, once";
}
