#pragma once

// A failure the host reports to its user as one clear line (missing file, not a plug-in, unknown
// parameter, bad value, unreadable audio).

#include <stdexcept>
#include <string>

namespace osmy
{

class ZHostError : public std::runtime_error
{
public:
    explicit ZHostError(const std::string& message) : std::runtime_error(message) {}
};

} // namespace osmy
