// skingen as the build runs it: images at their inventory sizes, the same
// bytes on every run, and clear failures for a bad inventory.

#include "support/ZFileTestDir.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace osmy::test {
namespace {

// Reads the whole file as bytes. A file that cannot be opened gives an empty string, which PngSize
// reports as {-1, -1}.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Write(const std::string& path, const std::string& text)
{
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before skingen reads it.
    std::ofstream(path, std::ios::binary) << text;
}

int RunSkingen(const std::string& inventory, const std::string& outdir, const std::string& sheet = "")
{
    // SKINGEN_EXE is a string literal joined at compile time. Each path is wrapped in single
    // quotes, so the shell passes names such as Lock(Down).png and temporary paths through
    // unchanged.
    std::string command = "'" SKINGEN_EXE "' '" + inventory + "' '" + outdir + "'";
    if (!sheet.empty())
        command += " --sheet '" + sheet + "'";
    // stderr is discarded so that the expected failures stay quiet. std::system returns a wait
    // status, not an exit code.
    int status = std::system((command + " 2>/dev/null").c_str());
    // The exit code is used only when the process exited normally. A run ended by a signal gives
    // -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Width and height from the PNG header chunk.
std::pair<int, int> PngSize(const std::string& png)
{
    // Reads a big-endian 32-bit value at offset at. Each byte goes through unsigned char first, so
    // a byte of 128 or more is not sign-extended.
    auto be32 = [&](size_t at) {
        auto b = [&](size_t i) { return int(static_cast<unsigned char>(png[at + i])); };
        return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
    };
    // The PNG signature holds "PNG" at bytes 1..3, the IHDR chunk type sits at byte 12, and width
    // and height follow at 16 and 20. Input shorter than 24 bytes gives {-1, -1}, which never
    // matches a real size.
    if (png.size() < 24 || png.compare(1, 3, "PNG") != 0 || png.compare(12, 4, "IHDR") != 0)
        return {-1, -1};
    return {be32(16), be32(20)};
}

// Each line holds a name, a width, a height and a kind, then key=value parameters. The line
// starting with # must be skipped without error.
const char* const kInventory = "# a comment\n"
                               "Knob.png 32 32 knob\n"
                               "Lock(Down).png 22 20 lock locked=1 state=press accent=reduction\n"
                               "Tab.png 97 75 tab active=1 accent=gate text=NOISE_GATE\n"
                               "Title.png 101 11 title text=Hum_&_Rumble accent=hum\n";

TEST(SkinGeneratorTest, DrawsEveryImageAtItsSizeTheSameOnEveryRun)
{
    ZFileTestDir dir;
    std::string inventory = dir.Path("images.txt");
    Write(inventory, kInventory);
    std::filesystem::create_directories(dir.Path("a"));
    std::filesystem::create_directories(dir.Path("b"));
    // Two runs into separate directories, the first also writing the sheet. Comparing their files
    // byte for byte checks that the output does not vary between runs, with or without --sheet.
    ASSERT_EQ(RunSkingen(inventory, dir.Path("a"), dir.Path("sheet.png")), 0);
    ASSERT_EQ(RunSkingen(inventory, dir.Path("b")), 0);
    struct Case
    {
        const char* file;
        int width, height;
    };
    for (const Case& c : {Case{"Knob.png", 32, 32}, Case{"Lock(Down).png", 22, 20}, Case{"Tab.png", 97, 75},
                          Case{"Title.png", 101, 11}}) {
        std::string png = ReadAll(dir.Path("a") + "/" + c.file);
        EXPECT_EQ(PngSize(png), std::make_pair(c.width, c.height)) << c.file;
        EXPECT_EQ(png, ReadAll(dir.Path("b") + "/" + c.file)) << c.file << " differs between runs";
    }
    // The sheet is only checked to be a readable PNG with a positive width.
    EXPECT_GT(PngSize(ReadAll(dir.Path("sheet.png"))).first, 0);
}

// The rows of a PNG, left of column `right`, that hold ink: runs of [first, last] rows.
std::vector<std::pair<int, int>> InkRows(const std::string& path, int right)
{
    std::vector<std::pair<int, int>> runs;
    // cairo loads the image as 32-bit pixels with alpha in the top byte. If loading fails, the
    // status check skips the scan and the result is no runs.
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
        const unsigned char* data = cairo_image_surface_get_data(s);
        const int stride = cairo_image_surface_get_stride(s);
        bool inRun = false;
        for (int y = 0; y < cairo_image_surface_get_height(s); ++y) {
            bool ink = false;
            for (int x = 0; x < right; ++x)
                ink |= (reinterpret_cast<const std::uint32_t*>(data + y * stride)[x] >> 24) >= 128;
            // A new run starts on an inked row that follows a blank one. Every inked row extends
            // the last run, so consecutive inked rows become one [first, last] pair.
            if (ink && !inRun)
                runs.push_back({y, y});
            if (ink)
                runs.back().second = y;
            inRun = ink;
        }
    }
    cairo_surface_destroy(s);
    return runs;
}

// The gate's level scale: five marks, the end ones as whole as the middle one, inside the image.
TEST(SkinGeneratorTest, GateScaleShowsItsEndMarksWhole)
{
    ZFileTestDir dir;
    Write(dir.Path("images.txt"), "Scale.png 28 82 wavescale\n");
    std::filesystem::create_directories(dir.Path("out"));
    ASSERT_EQ(RunSkingen(dir.Path("images.txt"), dir.Path("out")), 0);
    const auto runs = InkRows(dir.Path("out/Scale.png"), 28 - 5); // left of the ticks
    ASSERT_EQ(runs.size(), 5u);
    // The middle mark sets the reference height. An end mark clipped at the edge of the image
    // would come out shorter and fail the loop below.
    const int height = runs[2].second - runs[2].first + 1;
    EXPECT_GE(height, 5);
    for (const auto& run : runs)
        EXPECT_EQ(run.second - run.first + 1, height) << "mark at rows " << run.first << ".." << run.second;
    EXPECT_GT(runs.front().first, 0) << "the top mark touches the edge";
    // The image is 82 rows high, so row 81 is its last row.
    EXPECT_LT(runs.back().second, 81) << "the bottom mark touches the edge";
}

TEST(SkinGeneratorTest, RejectsABadInventoryAndWritesNothing)
{
    // Each case must fail and leave the output directory empty. In the second case the good line
    // comes first, so the whole inventory must be checked before any image is written. A.png and
    // A.PNG count as the same name.
    const std::pair<const char*, const char*> cases[] = {
        {"unknown kind", "A.png 10 10 sparkle\n"},
        {"unknown kind after a good image", "A.png 10 10 knob\nB.png 10 10 sparkle\n"},
        {"zero size", "A.png 0 10 knob\n"},
        {"missing size", "A.png knob\n"},
        {"same name twice", "A.png 10 10 knob\nA.PNG 10 10 knob\n"},
        {"parameter without a value", "A.png 10 10 button bold\n"},
        {"unknown accent", "A.png 10 10 lamp accent=teal\n"},
    };
    for (const auto& [what, text] : cases) {
        // A fresh directory for each case, so files left by one case cannot affect another.
        ZFileTestDir dir;
        std::string inventory = dir.Path("images.txt");
        Write(inventory, text);
        std::filesystem::create_directories(dir.Path("out"));
        EXPECT_NE(RunSkingen(inventory, dir.Path("out")), 0) << what;
        EXPECT_TRUE(std::filesystem::is_empty(dir.Path("out"))) << what;
    }
    ZFileTestDir dir;
    // The inventory file does not exist, and the output goes to the directory itself.
    EXPECT_NE(RunSkingen(dir.Path("missing.txt"), dir.Path(".")), 0);
}

} // namespace
} // namespace osmy::test
