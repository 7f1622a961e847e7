// The X server goes away while a host shows the editor: the host (a child process, on an Xvfb
// of the test's own) keeps processing audio, and when asked closes the editor, unloads the
// module and exits by itself with its own status. Before, Xlib's handler ended the host from
// inside the module, and the unload then waited for the service thread forever.

#include "zlib/linux/window/ZXvfbServer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

namespace {

// The host process, its stdin and stdout on pipes of the test's.
class LossHost
{
public:
    LossHost(const std::string& display, const char* module)
    {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const std::string displayVar = "DISPLAY=" + display;
        // A sanitizer build's suppressions reach the host too.
        const char* tsan = std::getenv("TSAN_OPTIONS");
        const std::string tsanVar = std::string("TSAN_OPTIONS=") + (tsan ? tsan : "");
        char* envp[] = {const_cast<char*>(displayVar.c_str()), const_cast<char*>("ASAN_OPTIONS=detect_leaks=0"),
                        const_cast<char*>(tsanVar.c_str()), nullptr};
        char* argv[] = {const_cast<char*>(X_SERVER_LOSS_HOST_EXE), const_cast<char*>(module), nullptr};
        if (posix_spawn(&mPid, X_SERVER_LOSS_HOST_EXE, &actions, nullptr, argv, envp) != 0)
            mPid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        mIn = in[1];
        mOut = out[0];
    }
    ~LossHost()
    {
        if (mPid > 0 && !mExited) {
            kill(mPid, SIGKILL);
            waitpid(mPid, nullptr, 0);
        }
        if (mIn >= 0)
            close(mIn);
        if (mOut >= 0)
            close(mOut);
    }

    bool Started() const { return mPid > 0; }
    void Send(const std::string& line)
    {
        const std::string text = line + "\n";
        EXPECT_EQ(write(mIn, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    // The next line the host writes; empty when none came within the time.
    std::string ReadLine(int ms)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (mBuffer.find('\n') == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return "";
            pollfd ready{mOut, POLLIN, 0};
            if (poll(&ready, 1, static_cast<int>(left.count())) <= 0)
                continue;
            char chunk[256];
            const ssize_t n = read(mOut, chunk, sizeof chunk);
            if (n <= 0)
                return "";
            mBuffer.append(chunk, static_cast<size_t>(n));
        }
        const size_t end_ = mBuffer.find('\n');
        std::string line = mBuffer.substr(0, end_);
        mBuffer.erase(0, end_ + 1);
        return line;
    }
    long Blocks()
    {
        Send("blocks");
        const std::string line = ReadLine(10000);
        return line.rfind("blocks ", 0) == 0 ? std::stol(line.substr(7)) : -1;
    }
    // The exit status, or -1 when the host did not end by itself within the time.
    int WaitForExit(int ms)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            int status = 0;
            if (waitpid(mPid, &status, WNOHANG) == mPid) {
                mExited = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }

private:
    pid_t mPid = -1;
    bool mExited = false;
    int mIn = -1;
    int mOut = -1;
    std::string mBuffer;
};

} // namespace

TEST(VstEditorServerLossTest, TheHostKeepsProcessingAndExitsByItselfWhenTheServerGoes)
{
    auto server = std::make_unique<osmy::test::ZXvfbServer>();
    if (server->GetDisplay().empty())
        GTEST_SKIP() << "Xvfb did not start";
    LossHost host(server->GetDisplay(), VST_EDITOR_FIXTURE);
    ASSERT_TRUE(host.Started());
    ASSERT_EQ(host.ReadLine(30000), "ready");
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // the editor pumps and paints

    server.reset(); // the X server ends under the open editor
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const long before = host.Blocks();
    ASSERT_GE(before, 0) << "the host stopped answering";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_GT(host.Blocks(), before) << "the audio stopped";

    host.Send("quit");
    const int status = host.WaitForExit(30000);
    EXPECT_EQ(status, 42) << (status == -1 ? "the host hung" : "the host was ended");
    EXPECT_EQ(host.ReadLine(1000), "unloaded; host I/O errors: 1")
        << "the host's own connection's loss went to the host's handler, once";
}
