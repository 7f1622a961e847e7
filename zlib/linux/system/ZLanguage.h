#pragma once

#include <cstdint>
#include <string>

namespace osmy {

// The user-interface language as a Windows language identifier: the primary
// language in the low 10 bits, the sub-language above. It comes from the
// locale variables in POSIX order of precedence (LC_ALL, LC_MESSAGES, LANG).
class ZLanguage
{
public:
    static constexpr uint16_t kDefault = 1033; // English (United States)

    // The language of the environment; kDefault for "C", "POSIX", unset or unknown locales.
    static uint16_t GetUserUILanguage();

    // "de_DE.UTF-8@euro" -> 1031; a known language in an unknown territory
    // gives that language's default identifier; 0 when the language is unknown.
    static uint16_t FromLocaleName(const std::string& locale);

    static uint16_t PrimaryLanguage(uint16_t id) { return uint16_t(id & 0x3ff); }
};

} // namespace osmy
