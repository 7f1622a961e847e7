/*
 * Tests how locale names map to language identifiers and how the user's UI language is chosen from
 * LC_ALL, LC_MESSAGES and LANG. It also tests how per-language resource packs are found in
 * numbered folders and read. The two helpers keep the tests apart: one clears the locale variables
 * and restores them afterwards, and the other makes a private temporary folder that is removed at
 * the end.
 */
#include "ZLanguage.h"
#include "ZResourcePack.h"
#include "ZString.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace osmy;
namespace fs = std::filesystem;

namespace {

// Saves and restores the three locale variables around a test.
class LocaleEnvironment
{
public:
    // Each variable is unset so that the language lookup starts with no locale at all. The first
    // expectation of 1033 relies on this.
    LocaleEnvironment()
    {
        for (int i = 0; i < 3; ++i) {
            const char* v = std::getenv(kNames[i]);
            mHad[i] = v != nullptr;
            if (v)
                mValues[i] = v;
            unsetenv(kNames[i]);
        }
    }
    // Variables that were set before are restored, and ones that were not stay unset, so later
    // tests see the same environment as earlier ones.
    ~LocaleEnvironment()
    {
        for (int i = 0; i < 3; ++i) {
            if (mHad[i])
                setenv(kNames[i], mValues[i].c_str(), 1);
            else
                unsetenv(kNames[i]);
        }
    }

private:
    static constexpr const char* kNames[3] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    // The flags are kept apart from the values because a variable set to an empty string must be
    // told apart from an unset one, and both leave an empty value.
    bool mHad[3] = {};
    std::string mValues[3];
};

class TempFolder
{
public:
    // mkdtemp replaces the X characters in the buffer and creates the directory. If it fails,
    // mPath stays empty.
    TempFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "zlang-XXXXXX").string();
        if (mkdtemp(pattern.data()))
            mPath = pattern;
    }
    ~TempFolder() { fs::remove_all(mPath); }
    const fs::path& Path() const { return mPath; }
    // Parent folders are created first so that a nested path such as "7/Satellite.pack" takes one
    // call. Binary mode writes bytes such as "\r\n" exactly as given.
    void Write(const fs::path& relative, const std::string& text) const
    {
        fs::create_directories((mPath / relative).parent_path());
        std::ofstream(mPath / relative, std::ios::binary) << text;
    }

private:
    fs::path mPath;
};

} // namespace

TEST(ZLanguageTest, LocaleNamesMapToLanguageIdentifiers)
{
    struct Case { const char* locale; uint16_t id; };
    // Codeset and modifier suffixes are ignored ("de_AT.UTF-8@euro" gives 3079), and so is letter
    // case ("DE_de" gives 1031). An unknown region falls back to the language ("de_LI" gives
    // 1031). "C", "POSIX", unknown names and the empty string give 0.
    const Case cases[] = {
        {"de_DE.UTF-8", 1031}, {"de_AT.UTF-8@euro", 3079}, {"de_LI", 1031}, {"de", 1031},
        {"en_GB.ISO-8859-1", 2057}, {"en_US", 1033}, {"fr_CA.utf8", 3084}, {"ja_JP.UTF-8", 1041},
        {"pt_BR", 1046}, {"zh_TW.UTF-8", 1028}, {"DE_de", 1031}, {"C", 0}, {"POSIX", 0},
        {"C.UTF-8", 0}, {"xx_YY", 0}, {"", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZLanguage::FromLocaleName(c.locale), c.id) << c.locale;
    // German variants with different identifiers, 1031 and 3079, share primary language 7.
    EXPECT_EQ(ZLanguage::PrimaryLanguage(1031), 7);
    EXPECT_EQ(ZLanguage::PrimaryLanguage(3079), 7);
}

// The order of precedence is LC_ALL, then LC_MESSAGES, then LANG. With none of them set, the
// result is 1033.
TEST(ZLanguageTest, FirstSetVariableDecidesAndUnknownGivesEnglish)
{
    LocaleEnvironment saved;
    EXPECT_EQ(ZLanguage::GetUserUILanguage(), 1033);
    setenv("LANG", "fr_FR.UTF-8", 1);
    EXPECT_EQ(ZLanguage::GetUserUILanguage(), 1036);
    setenv("LC_MESSAGES", "de_CH.UTF-8", 1);
    EXPECT_EQ(ZLanguage::GetUserUILanguage(), 2055);
    setenv("LC_ALL", "it_IT", 1);
    EXPECT_EQ(ZLanguage::GetUserUILanguage(), 1040);
    setenv("LC_ALL", "C", 1); // set, so it wins, and it names no language
    EXPECT_EQ(ZLanguage::GetUserUILanguage(), 1033);
    setenv("LC_ALL", "", 1); // empty counts as unset
    EXPECT_EQ(ZLanguage::GetUserUILanguage(), 2055);
}

// The exact identifier folder is tried first, then the primary language folder (7 for 1031). An
// empty string means neither holds a pack file.
TEST(ZResourcePackTest, FoundByLanguageThenByPrimaryLanguage)
{
    TempFolder folder;
    EXPECT_EQ(ZResourcePack::Find(1031, folder.Path().string()), "");
    folder.Write("7/Satellite.pack", "");
    EXPECT_EQ(ZResourcePack::Find(1031, folder.Path().string()),
              (folder.Path() / "7/Satellite.pack").string());
    folder.Write("1031/Satellite.pack", "");
    EXPECT_EQ(ZResourcePack::Find(1031, folder.Path().string()),
              (folder.Path() / "1031/Satellite.pack").string());
    // A folder named like the pack is not a pack.
    fs::create_directories(folder.Path() / "12/Satellite.pack");
    EXPECT_EQ(ZResourcePack::Find(12, folder.Path().string()), "");
    // An empty base folder finds nothing.
    EXPECT_EQ(ZResourcePack::Find(1031, ""), "");
}

TEST(ZResourcePackTest, ReadsStringsAndSkipsDamagedLines)
{
    TempFolder folder;
    folder.Write("7/Satellite.pack",
                 "# German\n"
                 "101 Datei \xC3\xB6" "ffnen\r\n"
                 "102 Zeile eins\\nZeile zwei\\\\\n"
                 "abc not a number\n"
                 "103 bad \\q escape\n"
                 "104\n"
                 "105 \n");
    ZResourcePack pack;
    ASSERT_TRUE(pack.Load((folder.Path() / "7/Satellite.pack").string()));
    std::string text = "untouched";
    ASSERT_TRUE(pack.GetString(101, text));
    EXPECT_EQ(text, "Datei \xC3\xB6" "ffnen");
    ASSERT_TRUE(pack.GetString(102, text));
    EXPECT_EQ(text, "Zeile eins\nZeile zwei\\");
    ASSERT_TRUE(pack.GetString(105, text));
    EXPECT_EQ(text, "");
    // A failed lookup must leave the output string as it was.
    text = "untouched";
    EXPECT_FALSE(pack.GetString(103, text));
    EXPECT_FALSE(pack.GetString(104, text));
    EXPECT_FALSE(pack.GetString(999, text));
    EXPECT_EQ(text, "untouched");

    ZResourcePack missing;
    // A missing file makes Load fail and leaves the pack unloaded.
    EXPECT_FALSE(missing.Load((folder.Path() / "nothing.pack").string()));
    EXPECT_FALSE(missing.IsLoaded());
}

TEST(ZResourcePackTest, LoadResourceStringPrefersThePack)
{
    TempFolder folder;
    // The 1500-character text checks that loading into a ZString cuts the result to 1023
    // characters.
    std::string longText(1500, 'x');
    folder.Write("7/Satellite.pack", "101 \xC3\x96" "ffnen\n102 " + longText + "\n");
    ZResourcePack pack;
    ASSERT_TRUE(pack.Load((folder.Path() / "7/Satellite.pack").string()));
    ZString text;
    ASSERT_TRUE(LoadResourceString(pack, 101, text));
    EXPECT_EQ(text.ToUTF8String(), "\xC3\x96" "ffnen");
    ASSERT_TRUE(LoadResourceString(pack, 102, text));
    EXPECT_EQ(text.Length(), 1023);

    ZString untouched("keep");
    // Unknown identifiers fail, both in a loaded pack and in a default-constructed one, and the
    // ZString keeps "keep".
    EXPECT_FALSE(LoadResourceString(pack, 4000000000u, untouched));
    EXPECT_FALSE(LoadResourceString(ZResourcePack(), 987654, untouched));
    EXPECT_EQ(untouched.ToStdString(), "keep");
}
