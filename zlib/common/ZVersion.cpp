/*
 * Parses and prints major.minor version pairs.
 */
#include "ZVersion.h"

#include <climits>
#include <cstring>

namespace osmy {

namespace {

int LeadingDigits(const char* text, const char* end)
{
    long long value = 0;
    // Reads digits up to the end or the first non-digit and clamps at INT_MAX; "2.10" gives 2 and
    // 10, "3.x" gives 3 and 0, "1.2.3" gives 1 and 2.
    for (const char* p = text; p < end && *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        if (value > INT_MAX)
            return INT_MAX;
    }
    return static_cast<int>(value);
}

} // namespace

ZVersion ZVersion::Parse(const char* text)
{
    if (!text)
        return ZVersion();
    const char* dot = std::strchr(text, '.');
    if (!dot)
        return ZVersion();
    return ZVersion(LeadingDigits(text, dot), LeadingDigits(dot + 1, dot + 1 + std::strlen(dot + 1)));
}

std::string ZVersion::ToString() const
{
    return std::to_string(major) + "." + std::to_string(minor);
}

} // namespace osmy
