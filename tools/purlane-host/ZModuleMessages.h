#pragma once

// What a module prints on standard error while the host calls it: a module without a window shows
// its alerts there, worded for a user of a DAW ("...remove it from any inserts..."). Caught while
// the call runs, so that the host can tell what happened in its own words.

#include <string>

namespace osmy
{

class ZModuleMessages
{
public:
    // Standard error goes to an unnamed temporary file until Take or the end of this object.
    ZModuleMessages();
    // Without Take, what was caught goes on to standard error as it was.
    ~ZModuleMessages();
    ZModuleMessages(const ZModuleMessages&) = delete;
    ZModuleMessages& operator=(const ZModuleMessages&) = delete;

    // Standard error back as it was; the text caught.
    std::string Take();
    // The module's own words in a caught text, one phrase for each alert ("[error] An exception
    // has occurred: X\n\rCode -1. You should close..." gives "X"), joined with "; ".
    static std::string Said(const std::string& caught);

private:
    int mSaved = -1;
    int mFile = -1;
};

} // namespace osmy
