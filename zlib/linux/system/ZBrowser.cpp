#include "ZBrowser.h"

#include "ZThread.h"

#include <boost/make_shared.hpp>

#include <cerrno>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace osmy {

namespace {

std::mutex gLauncherMutex;

boost::shared_ptr<ZBrowserLauncher>& CurrentLauncher()
{
    static boost::shared_ptr<ZBrowserLauncher> launcher = boost::make_shared<ZXdgOpenLauncher>();
    return launcher;
}

} // namespace

bool ZXdgOpenLauncher::Open(const std::string& url)
{
    std::string program = "xdg-open";
    std::string argument = url;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0)
        return false;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return false; // the host reaps children itself
    }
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
    auto thread = boost::make_shared<ZThread>("launch browser thread", [launcher, url] {
        launcher->Open(url);
        return 0;
    });
    thread->Resume();
    return thread;
}

} // namespace osmy
