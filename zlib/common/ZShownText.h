#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace osmy {

// Text as it may be shown to a person: a control character in a file name (a line break that
// would hide the rest, an escape sequence a terminal would obey) appears as its escape. Header
// only: the command-line hosts use it without linking the framework.
class ZShownText
{
public:
    static std::string Of(std::string_view text)
    {
        std::string shown;
        shown.reserve(text.size());
        for (const char c : text) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte >= 0x20 && byte != 0x7F) {
                shown += c;
                continue;
            }
            switch (c) {
            case '\n': shown += "\\n"; break;
            case '\t': shown += "\\t"; break;
            case '\r': shown += "\\r"; break;
            default: {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\x%02X", byte);
                shown += escape;
            }
            }
        }
        return shown;
    }
};

} // namespace osmy
