/*
 * Routes every alert through one process-wide sink, held in a function-local static and guarded by
 * a mutex. SetAlertSink swaps the sink and GetAlertSink copies the shared pointer under the lock.
 * ShowAlert takes that copy and calls the sink unlocked, so a sink replaced meanwhile stays alive
 * until the call ends. ZAlert picks the caption from its two texts and forwards to ShowAlert. For
 * a fatal alert it also sets a process-wide flag and answers false, whatever the sink said.
 */
#include "ZAlert.h"

#include <boost/make_shared.hpp>

#include <atomic>
#include <cstdio>
#include <mutex>

namespace osmy
{

namespace
{

// Function-local statics are built on first use, so the mutex and the default sink exist before
// any caller needs them, whatever the initialisation order.
std::mutex& SinkMutex()
{
    static std::mutex mutex;
    return mutex;
}

boost::shared_ptr<ZAlertSink>& CurrentSink()
{
    static boost::shared_ptr<ZAlertSink> sink = boost::make_shared<ZStderrAlertSink>();
    return sink;
}

// ZAlertIcon::Error and any value outside the enum both fall through to "error".
const char* IconName(ZAlertIcon icon)
{
    switch (icon)
    {
    case ZAlertIcon::Information:
        return "information";
    case ZAlertIcon::Warning:
        return "warning";
    case ZAlertIcon::Error:
        break;
    }
    return "error";
}

} // namespace

// Example: kind 2 (kAlertNotice) gives Information, 1 gives Warning, and 3 or -1 give Error.
ZAlertIcon AlertIconForKind(int kind)
{
    if (kind == kAlertInformation || kind == kAlertNotice)
        return ZAlertIcon::Information;
    if (kind == kAlertWarning)
        return ZAlertIcon::Warning;
    return ZAlertIcon::Error;
}

bool ZStderrAlertSink::Show(const std::string& caption, const std::string& text, int kind)
{
    // One call, so lines from concurrent alerts do not interleave.
    std::fprintf(stderr, "[%s] %s: %s\n", IconName(AlertIconForKind(kind)), caption.c_str(), text.c_str());
    return true;
}

boost::shared_ptr<ZAlertSink> SetAlertSink(boost::shared_ptr<ZAlertSink> sink)
{
    if (!sink)
        sink = boost::make_shared<ZStderrAlertSink>();
    std::lock_guard<std::mutex> lock(SinkMutex());
    // The swap leaves the old sink in the parameter, which becomes the return value.
    CurrentSink().swap(sink);
    return sink;
}

boost::shared_ptr<ZAlertSink> GetAlertSink()
{
    std::lock_guard<std::mutex> lock(SinkMutex());
    return CurrentSink();
}

bool ShowAlert(int kind, const std::string& caption, const std::string& text)
{
    // The sink is called outside the lock, so a sink may itself raise an alert or swap sinks.
    const boost::shared_ptr<ZAlertSink> sink = GetAlertSink();
    return sink->Show(caption, text, kind);
}

namespace
{
std::atomic<bool> gFatalRaised{false};
}

bool ZAlert(int kind, bool fatal, const ZString& first, const ZString& second)
{
    // Example: ZAlert(1, false, "Disk full", "") shows caption "Error" with text "Disk full"; with
    // second "Details" the caption is "Disk full" and the text "Details".
    bool confirmed = second.IsEmpty() ? ShowAlert(kind, kDefaultAlertCaption, first.ToUTF8String())
                                      : ShowAlert(kind, first.ToUTF8String(), second.ToUTF8String());
    // The sink is still shown first; a fatal alert only discards its answer.
    if (fatal)
    {
        // Where the original ended the process, the plug-in fails instead.
        gFatalRaised.store(true);
        return false;
    }
    return confirmed;
}

bool IsFatalAlertRaised()
{
    return gFatalRaised.load();
}

void ClearFatalAlertForTest()
{
    gFatalRaised.store(false);
}

} // namespace osmy
