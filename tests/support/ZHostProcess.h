#pragma once

// A host executable run as a child process, as a user starts one: the test's environment with
// some variables replaced, its stdin and stdout on pipes of the test's, lines sent and read with
// bounded waits, and its end waited for with a bound. A child still running when the object goes
// is killed: a test of a hang must not hang.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace osmy::test {

class ZHostProcess
{
public:
    // `args` starts with the executable's path; `env` holds "NAME=value" entries that replace the
    // test's own of that name or are added.
    ZHostProcess(const std::vector<std::string>& args, const std::vector<std::string>& env)
    {
        std::vector<std::string> environment = env;
        for (char** entry = environ; *entry; ++entry) {
            const char* equals = std::strchr(*entry, '=');
            const size_t name = equals ? static_cast<size_t>(equals - *entry) + 1 : std::strlen(*entry);
            bool replaced = false;
            for (const std::string& own : env)
                replaced = replaced || own.compare(0, name, *entry, name) == 0;
            if (!replaced)
                environment.emplace_back(*entry);
        }
        std::vector<char*> argv, envp;
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        for (const std::string& entry : environment)
            envp.push_back(const_cast<char*>(entry.c_str()));
        envp.push_back(nullptr);

        int in[2], out[2];
        if (args.empty() || pipe2(in, O_CLOEXEC) != 0)
            return;
        if (pipe2(out, O_CLOEXEC) != 0) {
            close(in[0]);
            close(in[1]);
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        if (posix_spawn(&mPid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
            mPid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        mIn = in[1];
        mOut = out[0];
    }
    ~ZHostProcess()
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
    ZHostProcess(const ZHostProcess&) = delete;
    ZHostProcess& operator=(const ZHostProcess&) = delete;

    bool Started() const { return mPid > 0; }
    void Send(const std::string& line)
    {
        const std::string text = line + "\n";
        // A child that already ended must not end the test with SIGPIPE.
        const sighandler_t previous = signal(SIGPIPE, SIG_IGN);
        EXPECT_EQ(write(mIn, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        signal(SIGPIPE, previous);
    }
    // The next line the child writes; empty when none came within the time.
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
        const size_t at = mBuffer.find('\n');
        std::string line = mBuffer.substr(0, at);
        mBuffer.erase(0, at + 1);
        return line;
    }
    // The exit status, 1000 + the signal for a child that a signal ended, or -1 when the child did
    // not end by itself within the time.
    int WaitForExit(int ms)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (mPid > 0 && !mExited) {
            int status = 0;
            if (waitpid(mPid, &status, WNOHANG) == mPid) {
                mExited = true;
                mStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
                break;
            }
            if (std::chrono::steady_clock::now() >= end)
                return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return mStatus;
    }

private:
    pid_t mPid = -1;
    bool mExited = false;
    int mStatus = -1;
    int mIn = -1;
    int mOut = -1;
    std::string mBuffer;
};

} // namespace osmy::test
