/*
 * Shows a non-framework exception as an error alert, swallowing whatever the alert throws.
 */
#include "ZHostEntry.h"

#include "ZAlert.h"

namespace osmy {

void ZReportUnexpected(const char* what)
{
    try {
        ZAlert(kAlertError, false, ZString("An exception has occurred"), ZString(what ? what : ""));
    } catch (...) {
    }
}

} // namespace osmy
