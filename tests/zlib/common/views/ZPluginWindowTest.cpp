/*
 * Tests the plugin window's dialog-key answer and how it attaches and detaches its views, the logo
 * view's version text and its timed switch between logo and version, and the background panel's
 * drawing and image cache. The plugin window is created through the class registry by name. Logo
 * and background views are built from layout XML and checked through their state and sampled
 * window pixels.
 */
#include "ControlTestSupport.h"

#include "ZFont.h"
#include "ZNativeMessages.h"
#include "ZPluginWindow.h"
#include "ZRegion.h"

#include <gtest/gtest.h>

namespace osmy {
namespace {

using namespace test;

class ZPluginWindowTest : public ControlTest
{
};

TEST_F(ZPluginWindowTest, KeepsEveryKeyAndDetachesItsViews)
{
    RegisterFrameworkClassesOnce();
    // The object is created by class name and cast down. The cast yields null if the created
    // object is not a ZPluginWindow, which the next assertion catches.
    auto plugin = boost::dynamic_pointer_cast<ZPluginWindow>(app.GetClassRegistry()->CreateObject(
        "ZPluginWindowClass", ParseWindowElement(WindowTypeXML("class=\"ZPluginWindowClass\""))));
    ASSERT_TRUE(plugin);
    for (uintptr_t key : {0u, 9u, 13u, 27u})
        EXPECT_EQ(plugin->WindowProc(ZWindowHandle{}, wm::kGetDialogCode, key, 0), 4) << key;

    auto child = boost::make_shared<ZView>("child", ZRect(0, 0, 10, 10), &app, 0);
    plugin->GetRootView()->AddSubview(child);
    // Attaching sets the child's window to the plugin window, and detaching clears it again.
    plugin->AttachViews();
    ASSERT_EQ(child->GetWindow(), plugin.get());
    plugin->DetachViews();
    EXPECT_FALSE(plugin->IsAttached());
    EXPECT_EQ(child->GetWindow(), nullptr);
}

class ZPluginLogoViewTest : public ControlTest
{
protected:
    boost::shared_ptr<ZPluginLogoView> Make(const std::string& inner)
    {
        return FromXML<ZPluginLogoView>("<view name=\"logo\" class=\"ZPluginLogoViewClass\"><rect name=\"bounds\" "
                                        "left=\"0\" top=\"0\" width=\"120\" height=\"30\"/>" + inner + "</view>");
    }
    // A pixel counts as red when its red byte exceeds 150 and its green byte is under 100. The
    // blue byte is not checked.
    bool AnyRed()
    {
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 120; ++x) {
                std::uint32_t p = Pixel(x, y);
                if (((p >> 16) & 0xff) > 150 && ((p >> 8) & 0xff) < 100)
                    return true;
            }
        return false;
    }
};

TEST_F(ZPluginLogoViewTest, VersionText)
{
    struct Case
    {
        const char* version;
        const char* text;
    } const cases[] = {
        {"<version major=\"2\" minor=\"0\" sub=\"1\" build=\"20754\"/>", "V 2.0.1.20754"},
        {"<version major=\"2\" minor=\"0\" build=\"20754\"/>", "V 2.0.Z.20754"},
        {"<version major=\"3\"/>", "V 3.Y.Z.bbbb"},
        {"", "V X.Y.Z.bbb"},
    };
    for (const Case& c : cases) {
        auto logo = Make(c.version);
        EXPECT_EQ(logo->GetText().ToStdString(), c.text) << c.version;
        EXPECT_TRUE(logo->GetFont()->IsBold());
    }
}

TEST_F(ZPluginLogoViewTest, ClickShowsTheVersionForTenSeconds)
{
    auto logo = Make("<version major=\"2\" minor=\"0\" sub=\"1\" build=\"20754\"/>");
    Add(logo);
    logo->SetTextColor(ZColor(255, 0, 0, 255));
    // A logo view with no logo image draws nothing, so no red shows.
    EXPECT_FALSE(AnyRed()); // no logo image: nothing drawn

    // The first click switches to the version text and starts the timer.
    Click(10, 10);
    EXPECT_TRUE(logo->IsShowingVersion());
    EXPECT_TRUE(AnyRed());
    const int first = logo->GetTimerId();
    world.loop.Advance(9000);
    // A click at 9 s switches back to the logo and starts a new timer with a new id.
    Click(10, 10); // back to the logo, the timer restarted
    EXPECT_FALSE(logo->IsShowingVersion());
    EXPECT_NE(logo->GetTimerId(), first);
    EXPECT_NE(logo->GetTimerId(), -1);
    // This is 11 s after the first timer started, yet the view still holds a live timer, the
    // restarted one.
    world.loop.Advance(2000); // the first timer would have fired here
    EXPECT_NE(logo->GetTimerId(), -1);
    Click(10, 10);
    EXPECT_TRUE(logo->IsShowingVersion());
    // The full 10 s with no click returns the view to the logo and clears the timer id to -1.
    world.loop.Advance(10000);
    EXPECT_FALSE(logo->IsShowingVersion());
    EXPECT_EQ(logo->GetTimerId(), -1);
    EXPECT_FALSE(AnyRed());
}

TEST_F(ZPluginLogoViewTest, DetachingStopsTheTimer)
{
    auto logo = Make("");
    Add(logo);
    Click(10, 10);
    ASSERT_NE(logo->GetTimerId(), -1);
    // Removing the view from the window stops its timer straight away.
    window->GetRootView()->RemoveSubview(logo);
    EXPECT_EQ(logo->GetTimerId(), -1);
    world.loop.Advance(20000); // nothing fires into the window for the detached view
    // With the timer stopped, the advance fires nothing and the view never leaves version mode.
    EXPECT_FALSE(logo->IsShowingVersion());
}

class ZPluginBackgroundTest : public ControlTest
{
};

TEST_F(ZPluginBackgroundTest, DrawsBorderAndTitleTabOnce)
{
    auto panel = FromXML<ZPluginBackground>(
        "<view name=\"bg\" class=\"ZPluginBackgroundClass\"><rect name=\"bounds\" left=\"0\" top=\"0\" width=\"200\" "
        "height=\"100\"/><rect name=\"titleframe\" left=\"20\" top=\"30\" width=\"120\" height=\"15\"/></view>");
    ASSERT_TRUE(panel);
    // The title frame rect at (20, 30), 120 x 15, ends at (140, 45).
    EXPECT_EQ(panel->GetTitleFrame(), ZRect(20, 30, 140, 45));
    EXPECT_STREQ(panel->GetClassName(), "ZPluginBackgroundClass");
    // The whole 200 x 100 panel is reported as opaque.
    EXPECT_EQ(panel->GetOpaqueRegion().GetBounds(window->GetDrawingContext()), ZRect(0, 0, 200, 100));
    Add(panel);
    struct Probe
    {
        int x, y;
        std::uint32_t word;
    } const probes[] = {
        {0, 60, 0xff404040}, {1, 60, 0xff3d3d3d}, {2, 60, 0xff2f2f2f},
        {100, 0, 0xff595959}, {100, 1, 0xff555555}, {100, 2, 0xff3d3d3d},
        {80, 32, 0xff161616},
    };
    for (const Probe& p : probes)
        EXPECT_EQ(Pixel(p.x, p.y), p.word) << p.x << "," << p.y;
    // Inside the tab: the title gradient, not the panel's empty inside.
    EXPECT_NE(Pixel(80, 35), Pixel(80, 60));
    // Painting builds a cached image, and removing the panel from the window drops it.
    EXPECT_TRUE(panel->HasCachedImage());
    window->GetRootView()->RemoveSubview(panel);
    EXPECT_FALSE(panel->HasCachedImage());
}

} // namespace
} // namespace osmy
