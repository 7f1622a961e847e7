// purlane-host's snapshot of purlane_vst.so's editor: painted off screen by the module through its
// vendor-specific call and written as PNG, whatever DISPLAY says.

#include "ZPurlaneHostCommand.h"
#include "support/ZFileTestDir.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace osmy;

namespace {

struct Result
{
    int code;
    std::string out;
    std::string err;
};

Result Host(const std::vector<std::string>& args)
{
    std::ostringstream out, err;
    const int code = ZPurlaneHostCommand::Run(args, out, err);
    return {code, out.str(), err.str()};
}

// Width and height of a PNG file; 0 x 0 when it is none.
std::pair<int, int> PngSize(const std::string& path)
{
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    std::pair<int, int> size{0, 0};
    if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS)
        size = {cairo_image_surface_get_width(s), cairo_image_surface_get_height(s)};
    cairo_surface_destroy(s);
    return size;
}

// Pixels of the box (inclusive) in the PNG brighter than `level` in every channel; -1 when the
// file is no PNG.
int BrightPixels(const std::string& path, int left, int top, int right, int bottom, int level)
{
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    int count = -1;
    if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
        count = 0;
        cairo_surface_flush(s);
        const unsigned char* data = cairo_image_surface_get_data(s);
        const int stride = cairo_image_surface_get_stride(s);
        for (int y = std::max(top, 0); y <= std::min(bottom, cairo_image_surface_get_height(s) - 1); ++y)
            for (int x = std::max(left, 0); x <= std::min(right, cairo_image_surface_get_width(s) - 1); ++x) {
                const std::uint32_t p = reinterpret_cast<const std::uint32_t*>(data + y * stride)[x];
                if (int((p >> 16) & 0xff) > level && int((p >> 8) & 0xff) > level && int(p & 0xff) > level)
                    ++count;
            }
    }
    cairo_surface_destroy(s);
    return count;
}

std::string Contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

TEST(PurlaneHostSnapshotTest, WritesEachTabAndRefusesWhatItCannotDoLeavingFilesAlone)
{
#ifndef PURLANE_EDITOR_BUILT
    const Result none = Host({"snapshot", PURLANE_VST_MODULE, "out.png"});
    EXPECT_EQ(none.code, 1);
    EXPECT_NE(none.err.find("has no editor"), std::string::npos) << none.err;
    GTEST_SKIP() << "purlane_vst.so is built without its editor";
#else
    ZFileTestDir dir;
    const std::string shot = dir.Path("shot.png");
    const Result launch = Host({"snapshot", PURLANE_VST_MODULE, shot});
    ASSERT_EQ(launch.code, 0) << launch.err;
    EXPECT_NE(launch.out.find("wrote " + shot + " (450x452, the tab the editor opens with; tabs 0 to 4)"),
              std::string::npos) << launch.out;
    EXPECT_EQ(PngSize(shot), std::make_pair(450, 452));
    const std::string launchBytes = Contents(shot);

    // Another tab replaces the picture whole.
    const Result click = Host({"snapshot", PURLANE_VST_MODULE, shot, "--tab", "2"});
    ASSERT_EQ(click.code, 0) << click.err;
    EXPECT_NE(click.out.find("tab 2: Click & Crackle Tab"), std::string::npos) << click.out;
    EXPECT_EQ(PngSize(shot), std::make_pair(450, 452));
    const std::string clickBytes = Contents(shot);
    EXPECT_NE(clickBytes, launchBytes);

    struct Case
    {
        std::vector<std::string> args;
        int code;
        std::string message;
    };
    const Case cases[] = {
        {{"snapshot", PURLANE_VST_MODULE, shot, "--tab", "5"}, 2, "--tab takes a tab number from 0 to 4, not '5'"},
        {{"snapshot", PURLANE_VST_MODULE, dir.Path("no/such/folder/shot.png")}, 1,
         "cannot write " + dir.Path("no/such/folder/shot.png")},
    };
    for (const Case& c : cases) {
        const Result r = Host(c.args);
        EXPECT_EQ(r.code, c.code) << c.args[2];
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // Nothing half-written and no temporary (".shot.png.XXXXXX") left behind; the picture that
    // was there is kept.
    EXPECT_EQ(Contents(shot), clickBytes);
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path("")))
        EXPECT_NE(entry.path().filename().string().rfind(".shot.png", 0), 0u) << entry.path();
#endif
}

// The small texts of the layout are set in the user-interface typeface, which only the pixel face
// beside the module gives: without it they stay blank (the boxes are dark panels).
TEST(PurlaneHostSnapshotTest, TextsInTheUserInterfaceTypefaceAreDrawn)
{
#ifndef PURLANE_EDITOR_BUILT
    GTEST_SKIP() << "purlane_vst.so is built without its editor";
#else
    ZFileTestDir dir;
    struct Case
    {
        int tab;
        int left, top, right, bottom;
        const char* text;
    };
    const Case cases[] = {
        {0, 4, 52, 48, 66, "PRESETS:"},
        {0, 44, 378, 52, 421, "the hum mini view's F, Q, R and H:"},
        {1, 28, 96, 60, 106, "the hum spectrogram's 800Hz"},
        {3, 28, 96, 60, 106, "the spectrogram's 17KHz"},
    };
    for (const Case& c : cases) {
        const std::string shot = dir.Path("tab" + std::to_string(c.tab) + ".png");
        if (!std::filesystem::exists(shot)) {
            const Result r = Host({"snapshot", PURLANE_VST_MODULE, shot, "--tab", std::to_string(c.tab)});
            ASSERT_EQ(r.code, 0) << r.err;
        }
        EXPECT_GE(BrightPixels(shot, c.left, c.top, c.right, c.bottom, 150), 10) << c.text << " on tab " << c.tab;
    }
#endif
}
