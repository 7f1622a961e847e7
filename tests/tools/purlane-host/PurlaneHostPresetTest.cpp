// purlane-host's --preset with purlane_vst.so: what comes before a preset's first element, a
// preset of another version, and one larger than the module reads.

#include "ZPurlaneHostCommand.h"
#include "ZWavFile.h"

#include "HostTestSupport.h"
#include "support/ZFileTestDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace osmy;
using namespace osmy::hosttest;

namespace
{
class PurlaneHostPresetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const Result r = Host({"state", module, "--set", "Hum Mode=1", "--set", "Hum Frequency=0.5", "--save", state});
        ASSERT_EQ(r.code, 0) << r.err;
        chunk = Bytes(state);
        const std::size_t from = chunk.find("<preset"), to = chunk.find("</preset>");
        ASSERT_TRUE(from != std::string::npos && to != std::string::npos);
        preset = chunk.substr(from, to + 9 - from) + "\n"; // as the editor's SAVE writes it
    }

    // The parameter listing of the state saved after loading path with --preset; its result in r.
    std::string Listing(const std::string& path, Result& r)
    {
        const std::string saved = dir.Path("saved.xml");
        std::filesystem::remove(saved);
        r = Host({"state", module, "--preset", path, "--save", saved});
        if (r.code != 0)
            return {};
        const Result listed = Host({"state", module, "--load", saved});
        EXPECT_EQ(listed.code, 0) << listed.err;
        return listed.out.substr(listed.out.find('\n') + 1);
    }

    ZFileTestDir dir;
    const std::string module = PURLANE_VST_MODULE;
    const std::string state = dir.Path("state.xml");
    std::string chunk, preset;
};
} // namespace

// A byte-order mark, the XML declaration and comments before the first element, as editors
// save them, are taken in an editor's preset and in a state's chunk alike; a comment that is not
// closed is refused with its reason, and one that holds tags is no element.
TEST_F(PurlaneHostPresetTest, ByteOrderMarkAndCommentsBeforeTheFirstElementAreTaken)
{
    Result r{};
    const std::string expected = Listing(state, r);
    ASSERT_EQ(r.code, 0) << r.err;
    ASSERT_NE(expected.find("Hum Mode                      1.000000  On"), std::string::npos) << expected;
    const std::string bom = "\xEF\xBB\xBF";
    const std::vector<std::string> prologs = {
        bom,
        "<!--x-->",
        bom + "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!-- saved by hand -->\n  <!---->\n",
        "<!-- <VST_Chunk><preset version=\"9.0\"></preset></VST_Chunk> -->",
    };
    const std::string path = dir.Path("prolog.xml");
    for (const std::string& body : {preset, chunk})
        for (const std::string& prolog : prologs)
        {
            WriteText(path, prolog + body);
            const std::string listing = Listing(path, r);
            EXPECT_EQ(r.code, 0) << prolog << ": " << r.err;
            EXPECT_EQ(listing, expected) << prolog;
        }

    const struct
    {
        std::string text, reason;
    } refused[] = {
        {"<!-- not closed " + preset, "it is cut short: a comment before its first element is not closed"},
        {bom + bom + preset, "it is not XML text"},
        {"<!--x--><?xml version=\"1.0\"?>" + preset, "its XML declaration is not closed, or comes after a comment"},
    };
    for (const auto& c : refused)
    {
        WriteText(path, c.text);
        r = Host({"state", module, "--preset", path, "--save", dir.Path("refused.xml")});
        EXPECT_EQ(r.code, 1) << c.text.substr(0, 40);
        EXPECT_NE(r.err.find("refused the preset in " + path + ": " + c.reason), std::string::npos) << r.err;
    }
}

// An editor's preset of a version the plug-in does not write is applied in full, as its editor
// applies it; the command line says so, not that it could not be loaded. A state of such a
// version is still refused whole.
TEST_F(PurlaneHostPresetTest, APresetOfAnotherVersionIsSaidToBeApplied)
{
    Result r{};
    const std::string expected = Listing(state, r);
    std::string other = preset;
    const std::size_t version = other.find("version=\"");
    ASSERT_NE(version, std::string::npos);
    other.replace(version, other.find('"', version + 9) + 1 - version, "version=\"9.5\"");
    const std::string path = dir.Path("other-version.xml"), in = dir.Path("in.wav");
    WriteText(path, other);
    ZWavFile::Write(in, Noise(44100, 0.1, 2, ZWavFile::WavFormat(16)));
    EXPECT_EQ(Listing(path, r), expected);
    EXPECT_EQ(r.code, 0) << r.err;
    // The note goes to the process's standard error.
    std::string output;
    EXPECT_EQ(Shell("'" + std::string(PURLANE_HOST_EXE) + "' render '" + module + "' '" + in + "' '" +
                        dir.Path("out.wav") + "' --preset '" + path + "'",
                    output),
              0)
        << output;
    EXPECT_NE(output.find("purlane-host: note: the preset in " + path +
                          " was applied in full, though its version (\"9.5\") is not one this plug-in writes"),
              std::string::npos)
        << output;
    EXPECT_EQ(output.find("Could not load"), std::string::npos) << output;
    EXPECT_EQ(output.find("Incorrect Preset version"), std::string::npos) << output;

    // A state's chunk of that version is refused whole, with the plug-in's reason.
    std::string otherState = chunk;
    const std::size_t at = otherState.find("version=\"", otherState.find("<preset"));
    otherState.replace(at, otherState.find('"', at + 9) + 1 - at, "version=\"9.5\"");
    WriteText(path, otherState);
    r = Host({"state", module, "--preset", path, "--save", dir.Path("refused.xml")});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("(the plug-in says: Could not load preset: Incorrect Preset version.)"), std::string::npos)
        << r.err;
}

// An editor's preset larger than the 16 MiB the module reads of one is refused for that reason,
// not as incomplete XML; a state's chunk of that size is taken.
TEST_F(PurlaneHostPresetTest, APresetOverTheModulesLimitIsSaidToBe)
{
    const std::string large = dir.Path("large.xml"), largeState = dir.Path("large-state.xml");
    const std::string padding(20u << 20, ' ');
    WriteText(large, preset + padding);
    WriteText(largeState, chunk + padding);
    Result r = Host({"state", module, "--preset", large, "--save", dir.Path("saved.xml")});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("refused the preset in " + large + ": it is " + std::to_string(preset.size() + padding.size()) +
                         " bytes, more than the 16 MiB (16777216 bytes) the plug-in reads of a preset the editor saved"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("not complete XML"), std::string::npos) << r.err;
    r = Host({"state", module, "--preset", largeState, "--save", dir.Path("saved.xml")});
    EXPECT_EQ(r.code, 0) << r.err;
}
