#pragma once

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace osmy::test {

// An Xvfb server of the test's own, on a display number the server picks
// (-displayfd), stopped when the object goes. Its screen is 640 x 480 unless told ("800x600")
// at the colour depth asked for (24 bits unless told: 8, 16, 24 or 30).
class ZXvfbServer
{
public:
    // Test: the server is stopped when the object goes. LastClient: it ends by itself
    // once its last client is gone, for a module whose X connection lives as long as the
    // process (stopping the server under it would end the process).
    enum class Lifetime { Test, LastClient };

    explicit ZXvfbServer(Lifetime lifetime = Lifetime::Test, int depth = 24, const std::string& size = "640x480")
        : mLifetime(lifetime)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        std::string fd = std::to_string(fds[1]);
        const std::string screen = size + "x" + std::to_string(depth);
        const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
                              "-ac", lifetime == Lifetime::Test ? "-noreset" : "-terminate", nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        // Neither output is the test's: a server left behind by a dead test
        // must not hold the runner's pipes open.
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&mPid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ) != 0)
            mPid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        // The server writes its display number once it accepts connections;
        // a server that never does is given up on rather than waited for.
        std::string number;
        char c;
        bool complete = false;
        for (int waits = 0; mPid > 0 && !complete && waits < 600;) {
            pollfd ready{fds[0], POLLIN, 0};
            const int n = poll(&ready, 1, 100);
            if (n == 0) {
                ++waits;
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 || read(fds[0], &c, 1) != 1)
                break;
            if (c == '\n')
                complete = true;
            else
                number += c;
        }
        close(fds[0]);
        if (!complete)
            number.clear();
        if (!number.empty())
            mDisplay = ":" + number;
    }
    ~ZXvfbServer()
    {
        if (mPid > 0 && mLifetime == Lifetime::Test) {
            kill(mPid, SIGTERM);
            int status = 0;
            waitpid(mPid, &status, 0);
        }
    }
    ZXvfbServer(const ZXvfbServer&) = delete;
    ZXvfbServer& operator=(const ZXvfbServer&) = delete;

    // ":N", or empty when the server did not start.
    const std::string& GetDisplay() const { return mDisplay; }

private:
    Lifetime mLifetime;
    pid_t mPid = -1;
    std::string mDisplay;
};

} // namespace osmy::test
