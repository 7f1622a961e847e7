/*
 * Open and Close only set or clear the open flag and return 0; the running flag is untouched.
 */
#include "ZSignalDriver.h"

namespace osmy {

ZSignalDriver::ZSignalDriver() : ZObject("ZSignalDriver") {}

ZSignalDriver::~ZSignalDriver() = default;

int ZSignalDriver::Open()
{
    mOpened = true;
    return 0;
}

int ZSignalDriver::Close()
{
    mOpened = false;
    return 0;
}

} // namespace osmy
