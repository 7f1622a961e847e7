#pragma once

#include <boost/shared_ptr.hpp>

#include <string>

namespace osmy {

class ZThread;

// Opens a link in the user's browser.
class ZBrowserLauncher
{
public:
    virtual ~ZBrowserLauncher() = default;
    // Called on the "launch browser thread" with an already checked link.
    virtual bool Open(const std::string& url) = 0;
    // Asked on the caller's thread before a thread is made: empty when the link can be
    // opened, else why not (a sentence). Nothing is checked by default.
    virtual std::string WhyNot(const std::string& url);
};

// Runs xdg-open with the link as its only argument (posix_spawnp, no shell)
// and reaps it; true when it exits with status 0.
class ZXdgOpenLauncher : public ZBrowserLauncher
{
public:
    bool Open(const std::string& url) override;
    // Refuses when no xdg-open is on PATH, and a file link whose file does not exist.
    std::string WhyNot(const std::string& url) override;
};

// The local path a file link names ("file:///a%20b" -> "/a b"); empty for other links.
std::string FilePathOfUrl(const std::string& url);

// Why the current launcher cannot open the link (empty when it can, or when the
// link is refused anyway by IsLaunchableUrl).
std::string WhyBrowserCannotOpen(const std::string& url);

// Installs the process-wide launcher and returns the previous one; null restores xdg-open.
boost::shared_ptr<ZBrowserLauncher> SetBrowserLauncher(boost::shared_ptr<ZBrowserLauncher> launcher);

// Only http, https and file links are opened: anything else could make the
// desktop run a program or read an option from the text.
bool IsLaunchableUrl(const std::string& url);

// Opens the link on a new, resumed "launch browser thread" so the caller
// never waits for the desktop. The thread works on its own copy of the link;
// its exit code is 1 when the launcher failed (the caller tells the user).
// Returns the thread (the application keeps the latest one), or null when
// the link is refused.
boost::shared_ptr<ZThread> LaunchBrowser(const std::string& url);

} // namespace osmy
