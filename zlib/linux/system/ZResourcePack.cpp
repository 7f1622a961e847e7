/*
 * Finds and parses per-language text packs and resolves string identifiers. Find probes the module
 * folder for a pack, Load fills the identifier-to-text map, and LoadResourceString asks the pack
 * through GetString. When the pack lacks the string, LoadResourceString falls back to
 * ZResources::FindString, then converts the text to a UTF-16 ZString.
 */
#include "ZResourcePack.h"

#include "ZResources.h"
#include "ZString.h"

#include <charconv>
#include <cstdint>
#include <fstream>
#include <sys/stat.h>

namespace osmy {

namespace {

bool IsRegularFile(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Returns false on a trailing backslash or an unknown escape; for example, "a\qb" fails, so Load
// drops that whole line.
bool Unescape(const std::string& text, std::string& out)
{
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i == text.size())
            return false;
        switch (text[i]) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case '\\': out += '\\'; break;
        default: return false;
        }
    }
    return true;
}

} // namespace

std::string ZResourcePack::Find(uint16_t languageId, const std::string& moduleFolder)
{
    if (moduleFolder.empty())
        return std::string();
    // For example, languageId 0x0c0c (3084) tries folder "3084" first and then 0x0c0c & 0x3ff =
    // 12.
    for (unsigned id : {unsigned(languageId), unsigned(languageId & 0x3ff)}) {
        std::string path = moduleFolder + "/" + std::to_string(id) + "/" + kFileName;
        if (IsRegularFile(path))
            return path;
    }
    return std::string();
}

bool ZResourcePack::Load(const std::string& path)
{
    // The state is reset before opening the file, so a failed load leaves the pack empty and not
    // loaded.
    mStrings.clear();
    mLoaded = false;
    mPath.clear();
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    std::string line;
    while (std::getline(file, line)) {
        // Strips the carriage return of CRLF files.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        size_t space = line.find(' ');
        if (space == std::string::npos)
            continue;
        uint32_t id = 0;
        // The identifier must be digits right up to the space: "12x hello" is rejected because end
        // stops before the space. A later line with the same identifier overwrites an earlier one.
        auto [end, ec] = std::from_chars(line.data(), line.data() + space, id);
        std::string text;
        if (ec != std::errc() || end != line.data() + space || !Unescape(line.substr(space + 1), text))
            continue;
        mStrings[id] = text;
    }
    mLoaded = true;
    mPath = path;
    return true;
}

bool ZResourcePack::GetString(uint32_t id, std::string& text) const
{
    auto it = mStrings.find(id);
    if (it == mStrings.end())
        return false;
    text = it->second;
    return true;
}

bool LoadResourceString(const ZResourcePack& pack, uint32_t id, ZString& text)
{
    std::string utf8;
    if (!pack.GetString(id, utf8)) {
        std::string_view embedded;
        // The embedded table takes int identifiers, so identifiers above INT32_MAX can only come
        // from a pack.
        if (id > uint32_t(INT32_MAX) || !ZResources::FindString(int(id), embedded))
            return false;
        utf8.assign(embedded);
    }
    std::u16string wide = NarrowToUTF16(utf8, kCodePageUTF8);
    if (wide.size() > 1023)
        wide.resize(1023);
    text = ZString(std::u16string_view(wide));
    return true;
}

} // namespace osmy
