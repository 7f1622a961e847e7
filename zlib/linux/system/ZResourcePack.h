#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace osmy {

class ZString;

// Translated resources for one user-interface language, kept beside the
// module in a folder named by the decimal language identifier:
//   <module folder>/<language id>/Satellite.pack
// A pack is data only (never code): UTF-8 lines of "<string id> <text>",
// where the text uses \n, \t, \r and \\ for those characters; lines starting
// with '#' are comments. Unreadable lines are skipped.
class ZResourcePack
{
public:
    static constexpr const char* kFileName = "Satellite.pack";

    // The pack file for the language: first "<folder>/<id>/Satellite.pack",
    // then the same with the primary language (low 10 bits). Empty when neither exists.
    static std::string Find(uint16_t languageId, const std::string& moduleFolder);

    // Reads a pack; false when the file cannot be read (the pack stays empty).
    bool Load(const std::string& path);

    bool IsLoaded() const { return mLoaded; }
    const std::string& GetPath() const { return mPath; }

    // The string with that identifier, as UTF-8; false when the pack lacks it.
    bool GetString(uint32_t id, std::string& text) const;

private:
    bool mLoaded = false;
    std::string mPath;
    std::map<uint32_t, std::string> mStrings;
};

// The string resource `id`: from the language's pack when it has it, else
// from the module's embedded string table. Texts are cut to 1023 UTF-16
// units, as the resource string buffer holds 1024 with the terminator.
// False (and `text` untouched) when neither has the string.
bool LoadResourceString(const ZResourcePack& pack, uint32_t id, ZString& text);

} // namespace osmy
