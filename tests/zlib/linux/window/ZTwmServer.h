#pragma once

// twm on a test's own X server, for behaviour that depends on a window manager (iconify, the
// focus a manager gives on pointer crossings). Windows are placed where they ask or at random
// (never by the user's click); the process is ended when the object goes.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

extern char** environ;

namespace osmy::test {

class ZTwmServer
{
public:
    explicit ZTwmServer(const std::string& display)
    {
        char path[] = "/tmp/purlane-twmrc-XXXXXX";
        const int fd = mkstemp(path);
        if (fd < 0)
            return;
        mConfig = path;
        // Xvfb has only its built-in "fixed" font: twm ends without a font it can open.
        std::string config = "RandomPlacement\nUsePPosition \"on\"\nNoGrabServer\n";
        for (const char* font : {"TitleFont", "ResizeFont", "MenuFont", "IconFont", "IconManagerFont"})
            config += std::string(font) + " \"fixed\"\n";
        const bool written = write(fd, config.data(), config.size()) == static_cast<ssize_t>(config.size());
        close(fd);
        if (!written)
            return;
        const std::string env = "DISPLAY=" + display;
        const char* argv[] = {"twm", "-display", display.c_str(), "-f", mConfig.c_str(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&mPid, "twm", &actions, nullptr, const_cast<char**>(argv), environ) != 0)
            mPid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~ZTwmServer()
    {
        if (mPid > 0) {
            // twm may stay in its handler of the signal (it calls Xlib there): it is killed then.
            kill(mPid, SIGTERM);
            for (int i = 0; i < 400 && waitpid(mPid, nullptr, WNOHANG) == 0; ++i)
                usleep(5000);
            if (kill(mPid, SIGKILL) == 0)
                waitpid(mPid, nullptr, 0);
        }
        if (!mConfig.empty())
            std::remove(mConfig.c_str());
    }
    ZTwmServer(const ZTwmServer&) = delete;
    ZTwmServer& operator=(const ZTwmServer&) = delete;

    // The process started (whether it manages windows yet shows in their WM_STATE).
    bool Started() const { return mPid > 0; }

private:
    pid_t mPid = -1;
    std::string mConfig;
};

} // namespace osmy::test
