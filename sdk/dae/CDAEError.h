#pragma once

#include "DAETypes.h"

#include <stdexcept>

namespace osmy::dae {

// An error with a host error code; thrown inside the module, turned into the
// code at the host interface.
class CDAEError : public std::runtime_error
{
public:
    explicit CDAEError(DAEErr code) : std::runtime_error("DAE error"), mCode(code) {}
    DAEErr GetCode() const { return mCode; }

private:
    DAEErr mCode;
};

} // namespace osmy::dae
