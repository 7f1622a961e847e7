// purlane_rtas.so's editor held open in purlane-dae-host (`editor --hold`) on an Xvfb server of the
// test's own, as a user sees it: every value field shows its control's value from the first
// painted frame (the same pixels purlane_vst.so's editor paints for the same values), and a pop-up menu
// left open neither keeps the host's idle calls out nor outlives the editor's close.

#include "support/ZFileTestDir.h"
#include "support/ZHostProcess.h"
#include "zlib/linux/window/ZXvfbServer.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

// Xlib last: its macros must not reach the headers above.
#include "zlib/linux/window/ZXTestUser.h"

namespace osmy {
namespace {

using test::ZXTestUser;

constexpr int kEditorWidth = 450, kEditorHeight = 452;
// The tab strip (tabs 1 to 4 from the left) and the broadband page's "T / R" pop-up menu.
constexpr int kTabY = 395;
constexpr int kTabX[] = {0, 90, 185, 280, 375};
constexpr int kMenuX = 213, kMenuY = 225;
constexpr int kBoundMs = 20000;

struct Region {
    int x, y, width, height;
};
// Views with their controls' values: the hum page's value fields and the tab strip's mini views;
// the broadband page's learn button, band sliders and knob column; the noise gate's fields and its
// graph's threshold lines (above and below the centre row, where the live level trace runs).
struct Views {
    int tab;
    Region region;
};
constexpr Views kViews[] = {{1, {12, 186, 426, 172}}, {1, {42, 374, 380, 50}},  {3, {84, 217, 64, 16}},
                            {3, {18, 236, 282, 124}}, {3, {300, 215, 140, 140}}, {4, {318, 300, 122, 56}},
                            {4, {380, 215, 60, 85}},  {4, {56, 217, 270, 41}},   {4, {56, 259, 270, 42}}};

// Pixels as 0xRRGGBB, row by row.
struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
    std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

Picture ReadPng(const std::string& path)
{
    Picture picture;
    cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
        picture.width = cairo_image_surface_get_width(surface);
        picture.height = cairo_image_surface_get_height(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x)
                picture.pixels.push_back(reinterpret_cast<const std::uint32_t*>(data + y * stride)[x] & 0xFFFFFFu);
    }
    cairo_surface_destroy(surface);
    return picture;
}

Picture ReadWindow(Display* display, Window window)
{
    Picture picture;
    XImage* image = XGetImage(display, window, 0, 0, kEditorWidth, kEditorHeight, AllPlanes, ZPixmap);
    if (!image)
        return picture;
    picture.width = kEditorWidth;
    picture.height = kEditorHeight;
    for (int y = 0; y < kEditorHeight; ++y)
        for (int x = 0; x < kEditorWidth; ++x)
            picture.pixels.push_back(static_cast<std::uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFFu);
    XDestroyImage(image);
    return picture;
}

// Pixels of the region that differ.
int Differences(const Picture& a, const Picture& b, const Region& r)
{
    if (a.width < r.x + r.width || b.width < r.x + r.width || a.height < r.y + r.height || b.height < r.y + r.height)
        return r.width * r.height;
    int count = 0;
    for (int y = r.y; y < r.y + r.height; ++y)
        for (int x = r.x; x < r.x + r.width; ++x)
            count += a.At(x, y) != b.At(x, y) ? 1 : 0;
    return count;
}

// The host's editor: the mapped child of a top-level window (the host's window holds only it).
__attribute__((noinline)) Window MappedChildOfATopWindow(ZXTestUser& user)
{
    const std::vector<Window> tops = user.Children(user.Root());
    for (Window top : tops) {
        const std::vector<Window> children = user.Children(top);
        if (children.size() == 1 && user.Viewable(children.front()))
            return children.front();
    }
    return 0;
}

class DaeHostEditorHold : public ::testing::Test
{
protected:
    void SetUp() override
    {
#ifndef PURLANE_EDITOR_BUILT
        GTEST_SKIP() << "purlane_rtas.so is built without its editor";
#endif
        if (mServer.GetDisplay().empty())
            GTEST_SKIP() << "Xvfb did not start";
        mUser = std::make_unique<ZXTestUser>(mServer.GetDisplay());
        ASSERT_NE(mUser->GetDisplay(), nullptr);
    }

    // purlane-dae-host holding the editor open for `seconds`; the editor's X window once mapped.
    Window Hold(int seconds)
    {
        const char* asan = std::getenv("ASAN_OPTIONS");
        mHost = std::make_unique<test::ZHostProcess>(
            std::vector<std::string>{PURLANE_DAE_HOST_EXE, "editor", PURLANE_RTAS_MODULE, "--opens", "1", "--hold",
                                     std::to_string(seconds)},
            std::vector<std::string>{"DISPLAY=" + mServer.GetDisplay(), "HOME=" + mDir.Path(""),
                                     "XDG_CONFIG_HOME=" + mDir.Path("config"),
                                     std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":detect_leaks=0"});
        EXPECT_TRUE(mHost->Started());
        for (std::string line = mHost->ReadLine(kBoundMs); line.rfind("holding", 0) != 0;
             line = mHost->ReadLine(kBoundMs))
            if (line.empty()) {
                ADD_FAILURE() << "the host did not hold its editor open";
                return 0;
            }
        Window editor = 0;
        ZXTestUser::Until(kBoundMs, [&] { return (editor = MappedChildOfATopWindow(*mUser)) != 0; });
        return editor;
    }
    // Clicks there and moves the pointer off the editor (no tip over it), then lets it paint.
    void ClickAt(Window editor, int x, int y)
    {
        mUser->Click(editor, x, y);
        XTestFakeMotionEvent(mUser->GetDisplay(), 0, 620, 470, CurrentTime);
        XSync(mUser->GetDisplay(), False);
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
    }
    // What purlane_vst.so's editor paints off screen for the same (default) values.
    Picture VstEditor(int tab)
    {
        const std::string png = mDir.Path("tab" + std::to_string(tab) + ".png");
        std::string command = PURLANE_HOST_EXE;
        command += " snapshot '";
        command += PURLANE_VST_MODULE;
        command += "' '" + png + "'";
        command += " --tab " + std::to_string(tab);
        command += " > /dev/null 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return ReadPng(png);
    }
    bool IsPopup(Window window)
    {
        XWindowAttributes attributes{};
        return XGetWindowAttributes(mUser->GetDisplay(), window, &attributes) && attributes.override_redirect &&
               attributes.map_state == IsViewable;
    }
    Window FindPopup()
    {
        for (Window window : mUser->Children(mUser->Root()))
            if (IsPopup(window))
                return window;
        return 0;
    }

    test::ZXvfbServer mServer;
    ZFileTestDir mDir;
    std::unique_ptr<ZXTestUser> mUser;
    std::unique_ptr<test::ZHostProcess> mHost;
};

class DaeEditorFirstPaintTest : public DaeHostEditorHold
{
};

TEST_F(DaeEditorFirstPaintTest, EveryViewShowsItsControlsValueFromTheFirstFrame)
{
    const Window editor = Hold(30);
    ASSERT_NE(editor, 0u);
    // Each page is first painted when its tab is clicked, and no control has changed.
    int shown = 0;
    Picture page, vst;
    for (const Views& views : kViews) {
        if (views.tab != shown) {
            ClickAt(editor, kTabX[views.tab], kTabY);
            shown = views.tab;
            page = ReadWindow(mUser->GetDisplay(), editor);
            vst = VstEditor(views.tab);
        }
        EXPECT_EQ(Differences(page, vst, views.region), 0)
            << "tab " << views.tab << ", views at " << views.region.x << "," << views.region.y;
    }
}

class DaeEditorPopupMenuTest : public DaeHostEditorHold
{
};

TEST_F(DaeEditorPopupMenuTest, AnOpenMenuLetsTheIdleCallsThroughAndEndsWithTheEditor)
{
    constexpr int kHoldSeconds = 4;
    const Window editor = Hold(kHoldSeconds);
    ASSERT_NE(editor, 0u);
    ClickAt(editor, kTabX[3], kTabY);
    mUser->Click(editor, kMenuX, kMenuY);
    Window popup = 0;
    ASSERT_TRUE(ZXTestUser::Until(kBoundMs, [&] { return (popup = FindPopup()) != 0; }))
        << "the \"T / R\" menu did not open";
    // The host idles the process every 10 ms while it holds the editor, then closes it: an idle
    // call kept out by the open menu would hold it here.
    const int status = mHost->WaitForExit(kHoldSeconds * 1000 + kBoundMs);
    EXPECT_EQ(status, 0) << (status == -1 ? "the host hung with the menu open" : "the host failed");
    EXPECT_EQ(mHost->ReadLine(1000), "closed 1");
    EXPECT_FALSE(IsPopup(popup)) << "the menu outlived the editor";
}

} // namespace
} // namespace osmy
