#pragma once

// Alerts: the stand-in for the system message box. Every alert goes through one process-wide
// sink. The default sink writes the alert to stderr and returns at once: a plug-in never
// blocks or ends its host with a modal box. Tests inject a sink to see what would be shown.

#include <boost/shared_ptr.hpp>

#include <string>

#include "ZString.h"

namespace osmy
{

// Alert kinds: 0 and 2 show the information icon, 1 the warning icon, anything else the error
// icon.
constexpr int kAlertInformation = 0;
constexpr int kAlertWarning = 1;
constexpr int kAlertNotice = 2;
constexpr int kAlertError = 3;

enum class ZAlertIcon
{
    Information,
    Warning,
    Error
};

ZAlertIcon AlertIconForKind(int kind);

class ZAlertSink
{
public:
    virtual ~ZAlertSink() = default;
    // Shows one alert (UTF-8 texts). Returns true when the user confirmed it (OK). Must return
    // promptly: it may be called on any thread but the audio thread.
    virtual bool Show(const std::string& caption, const std::string& text, int kind) = 0;
};

// Writes "[kind] caption: text" to stderr and answers true.
class ZStderrAlertSink : public ZAlertSink
{
public:
    bool Show(const std::string& caption, const std::string& text, int kind) override;
};

// Installs a sink for the whole process and returns the previous one. A null sink restores the
// default stderr sink. Thread-safe; a sink in use by a concurrent ShowAlert stays alive until
// that call returns.
boost::shared_ptr<ZAlertSink> SetAlertSink(boost::shared_ptr<ZAlertSink> sink);
boost::shared_ptr<ZAlertSink> GetAlertSink();

// Shows an alert through the current sink and returns its answer.
bool ShowAlert(int kind, const std::string& caption, const std::string& text);

// The caption of an alert given no caption of its own.
constexpr const char* kDefaultAlertCaption = "Error";

// The framework's message box. With a second text, that text is shown under
// the first as caption; otherwise the first text under the default caption.
// A fatal alert is the framework's "cannot go on": in a plug-in it must never
// end the host process, so it is recorded (IsFatalAlertRaised) and answers
// false, and the caller fails its instance. Otherwise the answer is the sink's.
bool ZAlert(int kind, bool fatal, const ZString& first, const ZString& second);

// True once a fatal alert was shown in this process.
bool IsFatalAlertRaised();
void ClearFatalAlertForTest();

} // namespace osmy
