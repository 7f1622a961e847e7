/*
 * Captures a module's standard-error output for the life of the object or until Take. The
 * constructor points descriptor 2 at an unnamed temporary file and keeps a duplicate of the old
 * descriptor. Take restores it and reads back about 1 MiB at most, and the destructor passes any
 * text not yet taken on to the restored standard error. Said turns the captured alerts into one
 * line.
 */
#include "ZModuleMessages.h"
#include "ZOutputFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace osmy
{

ZModuleMessages::ZModuleMessages()
{
    // Flushed before the swap, so buffered text written earlier reaches the old standard error
    // rather than the capture.
    std::fflush(stderr);
    mFile = ZOutputFile::UnnamedTemporary();
    if (mFile < 0)
        return; // nothing caught: the module's text goes to standard error as before
    // The saved copy gets the lowest free descriptor of 3 or above, so it never takes 0, 1 or 2,
    // and it is closed on exec.
    mSaved = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (mSaved < 0 || ::dup2(mFile, STDERR_FILENO) < 0)
    {
        if (mSaved >= 0)
            ::close(mSaved);
        ::close(mFile);
        mSaved = mFile = -1;
    }
}

ZModuleMessages::~ZModuleMessages()
{
    const std::string text = Take();
    if (!text.empty())
        std::fwrite(text.data(), 1, text.size(), stderr);
}

std::string ZModuleMessages::Take()
{
    if (mSaved < 0)
        return {};
    std::fflush(stderr);
    ::dup2(mSaved, STDERR_FILENO);
    ::close(mSaved);
    mSaved = -1;
    std::string text;
    char buffer[4096];
    // Reading stops once 1 MiB (1,048,576 bytes) is held; the last 4096-byte read can take it
    // slightly past that.
    for (off_t at = 0; text.size() < (1u << 20);)
    {
        // pread reads from offset 0 onward, wherever the module's writes left the shared file
        // position.
        const ssize_t n = ::pread(mFile, buffer, sizeof buffer, at);
        if (n <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
        at += n;
    }
    ::close(mFile);
    mFile = -1;
    return text;
}

std::string ZModuleMessages::Said(const std::string& caught)
{
    std::string said;
    std::string_view rest(caught);
    while (!rest.empty())
    {
        // Each alert is a line "[kind] caption: text", its text possibly running over lines.
        std::size_t end = rest.find("\n[");
        std::string_view alert = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        if (!alert.empty() && alert.front() == '[')
            if (const std::size_t close = alert.find("] "); close != std::string_view::npos)
                alert.remove_prefix(close + 2);
        for (const std::string_view caption : {"An exception has occurred: ", "Error: ", "Information: "})
            if (alert.substr(0, caption.size()) == caption)
                alert.remove_prefix(caption.size());
        // The advice for a DAW's user ("Code -1. You should close the plugin...") is left out.
        if (const std::size_t code = alert.find("\n\rCode "); code != std::string_view::npos)
            alert = alert.substr(0, code);
        // Trailing newlines, carriage returns and spaces are dropped, and an alert left empty adds
        // nothing, not even a separator.
        while (!alert.empty() && (alert.back() == '\n' || alert.back() == '\r' || alert.back() == ' '))
            alert.remove_suffix(1);
        if (alert.empty())
            continue;
        if (!said.empty())
            said += "; ";
        said += alert;
    }
    return said;
}

} // namespace osmy
