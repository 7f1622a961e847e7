/*
 * Opens links in the desktop browser through one replaceable launcher, held in a static shared
 * pointer guarded by gLauncherMutex. IsLaunchableUrl screens every link first.
 * WhyBrowserCannotOpen then lets the caller ask the launcher, on its own thread, for a reason to
 * refuse. LaunchBrowser copies the launcher and the link into a resumed ZThread whose exit code
 * reports whether Open succeeded. The xdg-open launcher spawns that program without a shell and
 * waits for it to exit.
 */
#include "ZBrowser.h"

#include "ZThread.h"
#include "ZWinDropTarget.h"

#include <boost/make_shared.hpp>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// The process environment, passed unchanged to the spawned program.
extern char** environ;

namespace osmy {

namespace {

std::mutex gLauncherMutex;

boost::shared_ptr<ZBrowserLauncher>& CurrentLauncher()
{
    static boost::shared_ptr<ZBrowserLauncher> launcher = boost::make_shared<ZXdgOpenLauncher>();
    return launcher;
}

// True when PATH holds an executable file of that name (what posix_spawnp would find).
bool OnPath(const std::string& program)
{
    const char* path = std::getenv("PATH");
    // With PATH unset, a fixed default list of folders is searched.
    std::istringstream folders(path ? path : "/usr/local/bin:/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        // An empty entry, as in "a::b" or a trailing colon, means the current directory, following
        // the POSIX PATH rule.
        const std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + program;
        struct stat info{};
        // Only a regular file the process may execute counts; a directory of that name does not.
        if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(candidate.c_str(), X_OK) == 0)
            return true;
    }
    return false;
}

} // namespace

// The base launcher refuses nothing.
std::string ZBrowserLauncher::WhyNot(const std::string&)
{
    return std::string();
}

std::string ZXdgOpenLauncher::WhyNot(const std::string& url)
{
    // Empty for http and https links, so only file links get the existence check.
    const std::string file = FilePathOfUrl(url);
    if (!file.empty()) {
        struct stat info{};
        if (stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            return "The file " + file + " was not found.";
    }
    if (!OnPath("xdg-open"))
        return "No program to open it was found (xdg-open is not installed).";
    return std::string();
}

std::string FilePathOfUrl(const std::string& url)
{
    // A file: URL is read as one line of a dropped URI list: local files only, percent-decoded.
    const std::vector<std::string> paths = ZWinDropTarget::PathsFromUriList(url);
    // A list of more or fewer than one path, or a link that is not a file link, gives empty.
    return paths.size() == 1 ? paths.front() : std::string();
}

std::string WhyBrowserCannotOpen(const std::string& url)
{
    // A link that IsLaunchableUrl refuses gets no reason here, since LaunchBrowser refuses it
    // anyway.
    if (!IsLaunchableUrl(url))
        return std::string();
    boost::shared_ptr<ZBrowserLauncher> launcher;
    {
        std::lock_guard<std::mutex> lock(gLauncherMutex);
        // The launcher is copied under the lock and used outside it, so SetBrowserLauncher can
        // swap meanwhile without ending this copy's life.
        launcher = CurrentLauncher();
    }
    return launcher->WhyNot(url);
}

bool ZXdgOpenLauncher::Open(const std::string& url)
{
    std::string program = "xdg-open";
    std::string argument = url;
    // The strings are local copies because argv needs non-const char pointers.
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0)
        return false;
    int status = 0;
    // Retried only while waitpid is interrupted by a signal.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return false; // the host reaps children itself
    }
    // A child ended by a signal or with any nonzero status counts as failure.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

boost::shared_ptr<ZBrowserLauncher> SetBrowserLauncher(boost::shared_ptr<ZBrowserLauncher> launcher)
{
    if (!launcher)
        launcher = boost::make_shared<ZXdgOpenLauncher>();
    std::lock_guard<std::mutex> lock(gLauncherMutex);
    CurrentLauncher().swap(launcher);
    return launcher;
}

bool IsLaunchableUrl(const std::string& url)
{
    size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0)
        return false;
    std::string scheme;
    for (size_t i = 0; i < colon; ++i) {
        char c = url[i];
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        // Letters may appear anywhere; digits, plus, minus and dot only after the first character,
        // so "1http:" is refused.
        if (!((c >= 'a' && c <= 'z') || (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))))
            return false;
        scheme += c;
    }
    std::string rest = url.substr(colon + 1);
    if (scheme == "http" || scheme == "https")
        return rest.size() > 2 && rest.compare(0, 2, "//") == 0;
    if (scheme == "file")
        return !rest.empty() && rest[0] == '/';
    return false;
}

boost::shared_ptr<ZThread> LaunchBrowser(const std::string& url)
{
    if (!IsLaunchableUrl(url))
        return boost::shared_ptr<ZThread>();
    boost::shared_ptr<ZBrowserLauncher> launcher;
    {
        std::lock_guard<std::mutex> lock(gLauncherMutex);
        launcher = CurrentLauncher();
    }
    // Off the window thread no alert can show: the owner of the thread tells the user of a
    // failure (exit code 1) on its own thread.
    auto thread = boost::make_shared<ZThread>("launch browser thread", [launcher, url] { return launcher->Open(url) ? 0 : 1; });
    thread->Resume();
    return thread;
}

} // namespace osmy
