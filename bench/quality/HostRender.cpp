/*
 * Renders audio through the built plugin by running a separate host program. The constructor finds
 * the host executable and the module beside this program's build folder and makes a private
 * temporary folder. Render writes the input there as a WAV file, runs the host's render command
 * with one --set per setting and an optional --learn, waits for it to exit, and reads the output
 * WAV back. Each call reuses the same in.wav, out.wav and host.log in that folder, so one object
 * renders one thing at a time; the destructor removes the folder.
 */
#include "HostRender.h"

#include "ZWavFile.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Passed to posix_spawn so the host inherits this process's environment.
extern char** environ;

namespace osmy::bench {

namespace {

// <build>/bench/purlane_quality -> <build>
std::filesystem::path BuildFolder()
{
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        throw std::runtime_error("cannot find this program's folder: " + ec.message());
    // The executable sits in <build>/bench, so two parent_path steps reach <build>.
    return self.parent_path().parent_path();
}

std::string Shown(float value)
{
    char text[32];
    // The shortest form that reads back as the same float, so the host parses exactly the value
    // set here; 0.1f becomes "0.1".
    const auto result = std::to_chars(text, text + sizeof text, value); // shortest exact form
    return std::string(text, result.ptr);
}

std::string ReadLog(const std::filesystem::path& path)
{
    std::ifstream in(path);
    // A missing or unreadable log yields an empty string, not an error.
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Runs args[0] with args, stdout and stderr into `log`; returns the exit status (-1: killed by a signal).
int Spawn(const std::vector<std::string>& args, const std::filesystem::path& log)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    if (int rc = posix_spawn_file_actions_init(&actions); rc != 0)
        throw std::runtime_error(std::string("posix_spawn_file_actions_init: ") + std::strerror(rc));
    // The child's stdout opens the log (truncated, mode 0600), and stderr is then duplicated onto
    // it, so both streams land in one file. Each step runs only if the one before succeeded, and
    // the actions are destroyed either way.
    int rc = posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (rc == 0)
        rc = posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = 0;
    if (rc == 0)
        rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        throw std::runtime_error("cannot start " + args[0] + ": " + std::strerror(rc));

    int status = 0;
    // Retried when a signal interrupts the wait, so the child's real status is always collected.
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            throw std::runtime_error(std::string("waitpid: ") + std::strerror(errno));
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

HostRender::HostRender()
{
    const std::filesystem::path build = BuildFolder();
    mHost = build / "tools" / "purlane-host" / "purlane-host";
    mModule = build / "purlane_vst.so";
    std::error_code ec;
    for (const std::filesystem::path& p : {mHost, mModule})
        if (!std::filesystem::is_regular_file(p, ec))
            throw std::runtime_error("missing " + p.string() + " (build the release preset; --headless skips it)");

    std::string folder = (std::filesystem::temp_directory_path() / "purlane-quality-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place inside the string's buffer, which gives the unique
    // folder name.
    if (!mkdtemp(folder.data()))
        throw std::runtime_error("cannot make a temporary folder: " + std::string(std::strerror(errno)));
    mFolder = folder;
}

HostRender::~HostRender()
{
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::filesystem::remove_all(mFolder, ec);
}

std::vector<Signal> HostRender::Render(const std::vector<Signal>& input, float rate,
                                       const std::vector<HostSetting>& settings, double learnSeconds)
{
    const std::filesystem::path in = mFolder / "in.wav";
    const std::filesystem::path out = mFolder / "out.wav";
    const std::filesystem::path log = mFolder / "host.log";
    ZAudioClip clip;
    clip.sampleRate = static_cast<int>(rate);
    clip.format = ZWavFile::WavFormat(-32); // float: the input reaches the module unchanged
    clip.channels = input;
    ZWavFile::Write(in.string(), clip);
    std::error_code ec;
    // Removes the last run's output, so a host that exits 0 without writing makes the Read below
    // fail instead of returning stale audio.
    std::filesystem::remove(out, ec);

    std::vector<std::string> args = {mHost.string(), "render", mModule.string(), in.string(), out.string()};
    for (const HostSetting& s : settings) {
        args.push_back("--set");
        args.push_back(s.name + "=" + Shown(s.value));
    }
    if (learnSeconds > 0.0) {
        args.push_back("--learn");
        char seconds[32];
        const auto result = std::to_chars(seconds, seconds + sizeof seconds, learnSeconds);
        args.emplace_back(seconds, result.ptr);
    }
    // A nonzero status, including -1 for a signal, throws with the host's whole log attached.
    const int status = Spawn(args, log);
    if (status != 0)
        throw std::runtime_error("purlane-host render failed (" +
                                 (status < 0 ? std::string("killed") : "exit " + std::to_string(status)) +
                                 "):\n" + ReadLog(log));
    return ZWavFile::Read(out.string()).channels;
}

} // namespace osmy::bench
