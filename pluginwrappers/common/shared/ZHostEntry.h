#pragma once

// The exception barrier at a module's host entry points: nothing thrown
// inside ever reaches the host. A framework error is reported in the
// framework's message box (the alert sink: it logs and never blocks); any
// other exception is reported as unexpected. The entry then gives its failure
// value. Not for the audio thread, which must not report: catch there and
// flag the failure for the next idle call instead.

#include "ZException.h"

#include <exception>
#include <utility>

namespace osmy {

// Reports an exception that is no ZException ("An exception has occurred").
void ZReportUnexpected(const char* what);

template <class Result, class Body>
Result ZHostEntry(Result failure, Body&& body) noexcept
{
    try {
        return std::forward<Body>(body)();
    } catch (const ZException& error) {
        try {
            error.Report();
        } catch (...) {
        }
    } catch (const std::exception& error) {
        ZReportUnexpected(error.what());
    } catch (...) {
        ZReportUnexpected("Unknown error at a host entry.");
    }
    return failure;
}

} // namespace osmy
