#pragma once

#include <string>

namespace osmy {

// A (major, minor) version pair, written as major "." minor.
struct ZVersion
{
    int major = -1;
    int minor = -1;

    ZVersion() = default;
    ZVersion(int majorPart, int minorPart) : major(majorPart), minor(minorPart) {}

    // The parts before and after the first "." as leading decimal digits (none
    // gives 0); a text without "." (or null) gives (-1, -1).
    static ZVersion Parse(const char* text);
    std::string ToString() const;

    friend bool operator==(const ZVersion& a, const ZVersion& b) { return a.major == b.major && a.minor == b.minor; }
    friend bool operator!=(const ZVersion& a, const ZVersion& b) { return !(a == b); }
    friend bool operator<(const ZVersion& a, const ZVersion& b)
    {
        return a.major != b.major ? a.major < b.major : a.minor < b.minor;
    }
    friend bool operator>(const ZVersion& a, const ZVersion& b) { return b < a; }
};

} // namespace osmy
