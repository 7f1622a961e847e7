/*
 * Runs zenity or kdialog as a child process and reads the chosen path from its standard output.
 * FindProgram picks the program, and MakeArguments turns a ZFileDialogRequest into that program's
 * argument syntax, with the chosen filter listed first. Run spawns the program with stdout on a
 * pipe and stderr on /dev/null, and releases the framework lock while it waits. It accepts only a
 * single absolute path, and only from a child that exits with status 0.
 */
#include "ZDesktopFileChooser.h"

#include "ZFrameworkLock.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sstream>

extern char** environ;

namespace osmy {

namespace {

// Output is stored until it reaches this size; later reads are drained and dropped, and a first
// line this long or longer is refused.
constexpr std::size_t kMaxAnswer = 64 * 1024;

bool IsExecutable(const std::string& path)
{
    struct stat info{};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Only the last path component matters when telling kdialog from zenity.
std::string BaseName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// "*.xml;*.txt" -> {"*.xml", "*.txt"}
std::vector<std::string> SplitPatterns(const std::string& patterns)
{
    std::vector<std::string> out;
    std::stringstream in(patterns);
    std::string item;
    while (std::getline(in, item, ';'))
        if (!item.empty())
            out.push_back(item);
    return out;
}

// Puts the separator only between items; an empty list gives an empty string.
std::string Join(const std::vector<std::string>& items, const char* separator)
{
    std::string out;
    for (const std::string& item : items) {
        if (!out.empty())
            out += separator;
        out += item;
    }
    return out;
}

} // namespace

bool HasDisplay()
{
    const char* display = std::getenv("DISPLAY");
    // An empty DISPLAY counts as no display.
    return display != nullptr && display[0] != '\0';
}

std::string ZDesktopFileChooser::FindProgram()
{
    const char* path = std::getenv("PATH");
    // With PATH unset no chooser is found; no default folder list is tried.
    if (!path)
        return {};
    // zenity is preferred: every PATH folder is searched for it before kdialog is looked for.
    for (const char* name : {"zenity", "kdialog"}) {
        std::stringstream dirs(path);
        std::string dir;
        while (std::getline(dirs, dir, ':')) {
            // Empty PATH entries are skipped, so the current directory is never searched.
            if (dir.empty())
                continue;
            const std::string candidate = dir + "/" + name;
            if (IsExecutable(candidate))
                return candidate;
        }
    }
    return {};
}

std::vector<std::string> ZDesktopFileChooser::MakeArguments(const std::string& program,
                                                            const ZFileDialogRequest& request)
{
    const bool save = request.kind == ZFileDialogRequest::Kind::Save;
    std::vector<std::string> args{program};
    // filterIndex is 1-based; 0, a negative value or one past the end selects the first filter.
    // Example: with three filters and filterIndex 2, chosen is 1 and the order is 1, 2, 0.
    const std::size_t chosen =
        request.filterIndex >= 1 && static_cast<std::size_t>(request.filterIndex) <= request.filters.size()
            ? static_cast<std::size_t>(request.filterIndex - 1)
            : 0;
    if (BaseName(program) == "kdialog") {
        args.push_back("--title");
        args.push_back(request.title);
        args.push_back(save ? "--getsavefilename" : "--getopenfilename");
        // The start folder is the current directory.
        args.push_back(".");
        std::vector<std::string> lines;
        for (std::size_t i = 0; i < request.filters.size(); ++i) {
            // The rotation puts the chosen filter first and keeps the others in order; on an empty
            // list the loop does not run, so the modulo never divides by zero.
            const std::size_t at = (i + chosen) % request.filters.size(); // the chosen one first
            const ZFileDialogFilter& filter = request.filters[at];
            // Each kdialog filter line reads like "*.xml *.txt|XML files", and all lines go into
            // one argument, separated by newlines.
            lines.push_back(Join(SplitPatterns(filter.patterns), " ") + "|" + filter.display);
        }
        if (!lines.empty())
            args.push_back(Join(lines, "\n"));
        return args;
    }
    // zenity takes one --file-filter per filter, written as "name | *.xml *.txt".
    args.push_back("--file-selection");
    args.push_back("--title=" + request.title);
    if (save) {
        args.push_back("--save");
        // Save mode asks zenity to confirm before replacing an existing file.
        args.push_back("--confirm-overwrite");
    }
    for (std::size_t i = 0; i < request.filters.size(); ++i) {
        const std::size_t at = (i + chosen) % request.filters.size();
        const ZFileDialogFilter& filter = request.filters[at];
        args.push_back("--file-filter=" + filter.display + " | " + Join(SplitPatterns(filter.patterns), " "));
    }
    return args;
}

bool ZDesktopFileChooser::Run(const ZFileDialogRequest& request, ZFileDialogAnswer& answer)
{
    if (mProgram.empty())
        return false;
    const std::vector<std::string> args = MakeArguments(mProgram, request);
    std::vector<char*> argv;
    // The pointers refer into args, which outlives the spawn call.
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    int pipeFds[2];
    // O_CLOEXEC keeps both pipe ends out of the child, except the write end that dup2 places on
    // its stdout.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = ::posix_spawn(&child, mProgram.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawned != 0) {
        ::close(pipeFds[0]);
        return false;
    }
    std::string output;
    int status = 0;
    {
        // The chooser may stay open for long: the host's calls must not wait for it.
        ZFrameworkLockRelease release;
        char buffer[4096];
        for (;;) {
            const ssize_t got = ::read(pipeFds[0], buffer, sizeof buffer);
            if (got > 0) {
                // Past the limit the output is still read, so the child never blocks on a full
                // pipe, but the bytes are dropped.
                if (output.size() < kMaxAnswer)
                    output.append(buffer, static_cast<std::size_t>(got));
                continue;
            }
            if (got < 0 && errno == EINTR)
                continue;
            // End of file or a read error ends the loop.
            break;
        }
        ::close(pipeFds[0]);
        // The child is reaped even after a read error, retrying only on interruption.
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }
    // Any exit other than a normal status 0 counts as cancelled.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    // Only the first line is the answer; the trailing newline is cut off.
    const std::size_t end = output.find('\n');
    if (end != std::string::npos)
        output.resize(end);
    // Refused: nothing chosen, an answer at or over the limit, or a path that is not absolute.
    if (output.empty() || output.size() >= kMaxAnswer || output[0] != '/')
        return false;
    // An open answer must name an existing regular file; a save answer may name a new one.
    if (request.kind == ZFileDialogRequest::Kind::Open && !std::filesystem::is_regular_file(output))
        return false;
    answer.path = output;
    // The request's filter index is handed back as is, since the output carries no filter choice.
    answer.filterIndex = request.filterIndex;
    return true;
}

} // namespace osmy
