/*
 * Maps POSIX locale names to Windows language identifiers through a fixed table. FromLocaleName
 * normalises the case of the name, then tries the language with territory before the bare
 * language. GetUserUILanguage applies it to the first non-empty locale variable.
 */
#include "ZLanguage.h"

#include <cstdlib>
#include <cstring>

namespace osmy {

namespace {

struct LocaleId
{
    const char* name; // language, or language_TERRITORY
    uint16_t id;
};

// Territory-specific identifiers first; the bare language gives its default.
const LocaleId kLocales[] = {
    {"en_US", 1033}, {"en_GB", 2057}, {"en_AU", 3081}, {"en_CA", 4105}, {"en_NZ", 5129},
    {"en_IE", 6153}, {"en", 1033},
    {"de_DE", 1031}, {"de_CH", 2055}, {"de_AT", 3079}, {"de_LU", 4103}, {"de", 1031},
    {"fr_FR", 1036}, {"fr_BE", 2060}, {"fr_CA", 3084}, {"fr_CH", 4108}, {"fr", 1036},
    {"es_ES", 3082}, {"es_MX", 2058}, {"es_AR", 11274}, {"es", 3082},
    {"it_IT", 1040}, {"it_CH", 2064}, {"it", 1040},
    {"pt_BR", 1046}, {"pt_PT", 2070}, {"pt", 2070},
    {"nl_NL", 1043}, {"nl_BE", 2067}, {"nl", 1043},
    {"zh_CN", 2052}, {"zh_SG", 4100}, {"zh_TW", 1028}, {"zh_HK", 3076}, {"zh", 2052},
    {"ja", 1041}, {"ko", 1042}, {"ru", 1049}, {"uk", 1058}, {"pl", 1045}, {"cs", 1029},
    {"sk", 1051}, {"hu", 1038}, {"ro", 1048}, {"bg", 1026}, {"hr", 1050}, {"sl", 1060},
    {"sv_FI", 2077}, {"sv", 1053}, {"da", 1030}, {"nb", 1044}, {"no", 1044}, {"nn", 2068},
    {"fi", 1035}, {"is", 1039}, {"et", 1061}, {"lv", 1062}, {"lt", 1063},
    {"el", 1032}, {"tr", 1055}, {"he", 1037}, {"ar", 1025}, {"th", 1054}, {"vi", 1066},
    {"id", 1057}, {"hi", 1081}, {"ca", 1027}, {"eu", 1069}, {"gl", 1110},
};

// A linear scan that returns the first match. Zero means not found, which works because no table
// entry has id 0.
uint16_t Lookup(const std::string& name)
{
    for (const LocaleId& entry : kLocales)
        if (name == entry.name)
            return entry.id;
    return 0;
}

} // namespace

uint16_t ZLanguage::FromLocaleName(const std::string& locale)
{
    // language[_territory][.codeset][@modifier]
    std::string name = locale.substr(0, locale.find_first_of(".@"));
    // Without an underscore, npos makes substr take the whole name as the language.
    size_t underscore = name.find('_');
    std::string language = name.substr(0, underscore);
    // Only ASCII letters are folded: "EN_us" becomes "en" and "US". "C" becomes "c" and "POSIX"
    // becomes "posix", and neither is in the table, so both yield 0.
    for (char& c : language)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    // Names such as ".UTF-8" or "_US" have no language part and give 0.
    if (language.empty())
        return 0;
    if (underscore != std::string::npos) {
        std::string territory = name.substr(underscore + 1);
        for (char& c : territory)
            if (c >= 'a' && c <= 'z')
                c = char(c - 'a' + 'A');
        // "de_LI.UTF-8" finds no "de_LI" entry and falls through to "de", giving 1031.
        if (uint16_t id = Lookup(language + "_" + territory))
            return id;
    }
    return Lookup(language);
}

uint16_t ZLanguage::GetUserUILanguage()
{
    // A set variable that is unknown does not defer to the next one: LC_ALL=C gives kDefault even
    // when LANG names another language.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (!value || !value[0])
            continue;
        // The first variable that is set decides, as for setlocale.
        uint16_t id = FromLocaleName(value);
        return id != 0 ? id : kDefault;
    }
    return kDefault;
}

} // namespace osmy
