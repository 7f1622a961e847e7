// The editor painted off screen, as `purlane-host snapshot` gets it from the module, each tab
// compared with its stored picture (reference/editor-tabN.png). A change to the looks fails here
// and leaves the actual picture and a difference picture in the build folder for review.
// To take the current looks as the references, on purpose: `make references`
// (this suite with PURLANE_UPDATE_REFERENCES=1).

#include "ProductViewsTestSupport.h"

#include "MorvaneCreditsRoll.h"
#include "MorvaneEditorSnapshot.h"
#include "ZDocument.h"
#include "ZSimpleTab.h"
#include "ZTwoPaneView.h"

#include <cairo.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace osmy::test {
namespace {

// The same code draws the same state into the same pixels every time, in any process and build
// (the editor's meters and graphs stand still: no audio runs here). So a picture matches its
// reference only when every pixel is the same: a word of the 5-pixel face changes a few dozen
// pixels, a stroke a handful.

bool UpdatingReferences()
{
    const char* v = std::getenv("PURLANE_UPDATE_REFERENCES");
    return v && *v && std::string(v) != "0";
}

std::filesystem::path ReferencePath(int tab)
{
    return std::filesystem::path(MORVANE_SNAPSHOT_REFERENCES) / ("editor-tab" + std::to_string(tab) + ".png");
}

// Straight 0xAARRGGBB to and from PNG through cairo (premultiplied inside).
void WritePng(const std::filesystem::path& path, const MorvaneEditorImage& image)
{
    std::filesystem::create_directories(path.parent_path());
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image.width, image.height);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const std::uint32_t p = image.pixels[static_cast<size_t>(y) * image.width + x];
            const std::uint32_t a = p >> 24;
            auto pre = [a](std::uint32_t c) { return (c * a + 127) / 255; };
            reinterpret_cast<std::uint32_t*>(data + y * stride)[x] =
                (a << 24) | (pre((p >> 16) & 0xff) << 16) | (pre((p >> 8) & 0xff) << 8) | pre(p & 0xff);
        }
    cairo_surface_mark_dirty(s);
    const std::filesystem::path temp = path.string() + ".part";
    EXPECT_EQ(cairo_surface_write_to_png(s, temp.c_str()), CAIRO_STATUS_SUCCESS) << path;
    cairo_surface_destroy(s);
    std::filesystem::rename(temp, path);
}

bool ReadPng(const std::filesystem::path& path, MorvaneEditorImage& image)
{
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    const bool ok = cairo_surface_status(s) == CAIRO_STATUS_SUCCESS;
    if (ok) {
        cairo_surface_flush(s);
        image.width = cairo_image_surface_get_width(s);
        image.height = cairo_image_surface_get_height(s);
        const unsigned char* data = cairo_image_surface_get_data(s);
        const int stride = cairo_image_surface_get_stride(s);
        image.pixels.resize(static_cast<size_t>(image.width) * image.height);
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) {
                std::uint32_t p = reinterpret_cast<const std::uint32_t*>(data + y * stride)[x];
                const std::uint32_t a = p >> 24;
                if (a != 0 && a != 255) {
                    auto straight = [a](std::uint32_t c) { return std::min<std::uint32_t>(255, (c * 255 + a / 2) / a); };
                    p = (a << 24) | (straight((p >> 16) & 0xff) << 16) | (straight((p >> 8) & 0xff) << 8) |
                        straight(p & 0xff);
                }
                image.pixels[static_cast<size_t>(y) * image.width + x] = p;
            }
    }
    cairo_surface_destroy(s);
    return ok;
}

// A premultiplied 0xAARRGGBB word (what the screen keeps) made straight, as the pictures are.
std::uint32_t Straight(std::uint32_t p)
{
    const std::uint32_t a = p >> 24;
    if (a == 0 || a == 255)
        return p;
    auto straight = [a](std::uint32_t c) { return std::min<std::uint32_t>(255, (c * 255 + a / 2) / a); };
    return (a << 24) | (straight((p >> 16) & 0xff) << 16) | (straight((p >> 8) & 0xff) << 8) | straight(p & 0xff);
}

struct Comparison
{
    bool sameSize = false;
    size_t different = 0;
    ZRect where;             // bounds of the differing pixels
    MorvaneEditorImage diff; // the reference dimmed, differing pixels in magenta
    bool Matches() const { return sameSize && different == 0; }
};

Comparison Compare(const MorvaneEditorImage& actual, const MorvaneEditorImage& expected)
{
    Comparison c;
    c.sameSize = actual.width == expected.width && actual.height == expected.height &&
                 actual.pixels.size() == expected.pixels.size();
    if (!c.sameSize)
        return c;
    c.diff = expected;
    for (size_t i = 0; i < actual.pixels.size(); ++i) {
        const std::uint32_t e = expected.pixels[i];
        if (actual.pixels[i] == e) {
            c.diff.pixels[i] = 0xff000000u | ((e >> 2) & 0x003f3f3fu);
            continue;
        }
        const int x = static_cast<int>(i % static_cast<size_t>(actual.width));
        const int y = static_cast<int>(i / static_cast<size_t>(actual.width));
        c.where = c.different++ == 0 ? ZRect(x, y, x + 1, y + 1)
                                     : ZRect(std::min(c.where.left, x), std::min(c.where.top, y),
                                             std::max(c.where.right, x + 1), std::max(c.where.bottom, y + 1));
        c.diff.pixels[i] = 0xffff00ffu;
    }
    return c;
}

class MorvaneEditorSnapshotTest : public ::testing::Test
{
protected:
    ZWindow& Window()
    {
        window = product.app.GetCurrentWindow();
        if (!window)
            throw std::runtime_error("the editor description made no window");
        return *window;
    }
    ZSimpleTabMgr* TabGroup()
    {
        boost::shared_ptr<ZView> group;
        Window().FindView(MorvaneEditorSnapshot::kTabGroupName, group);
        return dynamic_cast<ZSimpleTabMgr*>(group.get());
    }

    EditorProduct product;
    boost::shared_ptr<ZWindow> window;
};

TEST_F(MorvaneEditorSnapshotTest, EveryTabLooksAsItsReference)
{
    ASSERT_TRUE(product.app.IsBuilt());
    const std::vector<ZString> names = MorvaneEditorSnapshot::TabNames(Window());
    ASSERT_EQ(names.size(), 5u);
    EXPECT_EQ(names[0].ToStdString(), "Launch Area Tab");
    EXPECT_EQ(names[4].ToStdString(), "Noise Gate Tab");
    const std::filesystem::path failures(MORVANE_SNAPSHOT_FAILURES);
    for (int tab = 0; tab < static_cast<int>(names.size()); ++tab) {
        SCOPED_TRACE(names[tab].ToStdString());
        const MorvaneEditorImage actual = MorvaneEditorSnapshot::Render(Window(), tab);
        ASSERT_EQ(actual.width, 450);
        ASSERT_EQ(actual.height, 452);
        const std::filesystem::path reference = ReferencePath(tab);
        if (UpdatingReferences()) {
            WritePng(reference, actual);
            continue;
        }
        MorvaneEditorImage expected;
        ASSERT_TRUE(ReadPng(reference, expected))
            << reference << " cannot be read: make the references with `make references`";
        const Comparison c = Compare(actual, expected);
        if (!c.Matches()) {
            const std::string stem = "editor-tab" + std::to_string(tab);
            WritePng(failures / (stem + "-actual.png"), actual);
            if (c.sameSize)
                WritePng(failures / (stem + "-diff.png"), c.diff);
            ADD_FAILURE() << "tab " << tab << " differs from " << reference << ": "
                          << (c.sameSize ? std::to_string(c.different) + " pixels within x " +
                                               std::to_string(c.where.left) + "-" + std::to_string(c.where.right - 1) +
                                               ", y " + std::to_string(c.where.top) + "-" +
                                               std::to_string(c.where.bottom - 1)
                                         : std::string("size changed"))
                          << ". See " << failures / (stem + "-actual.png")
                          << " and its -diff.png; if the change is meant, run `make references`.";
        }
    }
    EXPECT_EQ(Window().GetNativeWindow(), nullptr);
}

// Users close and open the editor all the time: nothing drawn at one opening may show through at the
// next. Every opening (each Render is one, closed again after) and every tab switch must give exactly
// the pixels of the first: no tolerance, as the same code paints the same state.
TEST_F(MorvaneEditorSnapshotTest, EveryOpeningLooksExactlyAsTheFirst)
{
    const int tabs = static_cast<int>(MorvaneEditorSnapshot::TabNames(Window()).size());
    ASSERT_EQ(tabs, 5);
    std::vector<MorvaneEditorImage> first;
    for (int tab = 0; tab < tabs; ++tab)
        first.push_back(MorvaneEditorSnapshot::Render(Window(), tab));
    // Reopened in order, then in reverse, so each tab follows a different one each time.
    std::vector<int> order;
    for (int tab = 0; tab < tabs; ++tab)
        order.push_back(tab);
    for (int tab = tabs - 1; tab >= 0; --tab)
        order.push_back(tab);
    for (int tab : order) {
        SCOPED_TRACE("tab " + std::to_string(tab));
        const MorvaneEditorImage again = MorvaneEditorSnapshot::Render(Window(), tab);
        ASSERT_EQ(again.pixels.size(), first[tab].pixels.size());
        size_t different = 0;
        size_t firstAt = 0;
        for (size_t i = 0; i < again.pixels.size(); ++i)
            if (again.pixels[i] != first[tab].pixels[i] && different++ == 0)
                firstAt = i;
        EXPECT_EQ(different, 0u) << "first at x=" << firstAt % again.width << " y=" << firstAt / again.width
                                 << ": 0x" << std::hex << first[tab].pixels[firstAt] << " became 0x"
                                 << again.pixels[firstAt];
    }
}

// Inside one opening the user switches tabs back and forth; the editor is opened and closed as the
// VST module does it (invalidate, show / hide, detach, no native window), twice. Each tab shown must be
// exactly the picture of that tab at its own first opening.
TEST_F(MorvaneEditorSnapshotTest, SwitchingTabsBackAndForthShowsEachTabAsAtItsFirstOpening)
{
    const int tabs = static_cast<int>(MorvaneEditorSnapshot::TabNames(Window()).size());
    ASSERT_EQ(tabs, 5);
    std::vector<MorvaneEditorImage> first;
    for (int tab = 0; tab < tabs; ++tab)
        first.push_back(MorvaneEditorSnapshot::Render(Window(), tab));
    ZSimpleTabMgr* group = TabGroup();
    ASSERT_NE(group, nullptr);
    auto tabAt = [group](int index) {
        boost::shared_ptr<ZView> view;
        group->GetSubview(index, view);
        return dynamic_cast<ZSimpleTab*>(view.get());
    };
    auto expectShows = [&](int tab) {
        product.world.backend.PaintPending();
        std::vector<std::uint32_t> pixels = product.world.backend.GetScreenPixels(Window().GetHandle());
        ASSERT_EQ(pixels.size(), first[tab].pixels.size());
        size_t different = 0;
        for (size_t i = 0; i < pixels.size(); ++i)
            different += Straight(pixels[i]) != first[tab].pixels[i];
        EXPECT_EQ(different, 0u) << "tab " << tab;
    };
    int shown = -1;
    ASSERT_TRUE(group->IndexOfSubview(group->GetActiveTab(), shown));
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE("opening " + std::to_string(opening + 1));
        Window().CreateNativeWindow(nullptr, ZWindowHandle{});
        Window().InvalidateAll();
        Window().Show();
        expectShows(shown);
        for (int tab : {2, 0, 4, 1, 3, 2, 0}) {
            group->SelectTab(tabAt(tab));
            expectShows(tab);
        }
        shown = 0;
        // Closed with the pointer over the save button: its hover look must not outlive the opening.
        Window().GetNativeWindow()->OnMotion(ZPoint(84, 62), {});
        product.world.backend.PaintPending();
        EXPECT_NE(product.world.backend.GetScreenPixels(Window().GetHandle())[62 * 450 + 84], first[0].pixels[62 * 450 + 84])
            << "the pointer shows no hover look";
        Window().Hide();
        Window().DetachViews();
        Window().DestroyNativeWindow();
    }
}

// The pointer sweeps over every control of every tab and leaves: each hover look drawn and taken
// back repaints only the control, over a fresh picture of what lies under it, so the tab is then
// exactly as before the sweep (translucent skin edges do not darken).
TEST_F(MorvaneEditorSnapshotTest, HoverSweepOverEveryTabLeavesNoTrace)
{
    const int tabs = static_cast<int>(MorvaneEditorSnapshot::TabNames(Window()).size());
    ASSERT_EQ(tabs, 5);
    ZSimpleTabMgr* group = TabGroup();
    ASSERT_NE(group, nullptr);
    boost::shared_ptr<ZView> view;
    ASSERT_TRUE(Window().FindView("CreditsRoll", view));
    auto* credits = dynamic_cast<MorvaneCreditsRoll*>(view.get());
    ASSERT_NE(credits, nullptr);
    Window().CreateNativeWindow(nullptr, ZWindowHandle{});
    Window().InvalidateAll();
    Window().Show();
    // A second of the clock: the graphs' hover controls fade out (750 ms) and the waveform history
    // fills; the credits' drift, which goes on meanwhile, is put back.
    auto settle = [&] {
        for (int ms = 0; ms < 1000; ms += 11) {
            product.world.clock.Advance(11);
            product.world.backend.PaintPending();
        }
        credits->SetBackgroundOffset(0);
        credits->Invalidate();
        product.world.backend.PaintPending();
        return product.world.backend.GetScreenPixels(Window().GetHandle());
    };
    const int width = 450;
    const int height = 452;
    for (int tab = 0; tab < tabs; ++tab) {
        SCOPED_TRACE("tab " + std::to_string(tab));
        ASSERT_TRUE(group->GetSubview(tab, view));
        group->SelectTab(dynamic_cast<ZSimpleTab*>(view.get()));
        const std::vector<std::uint32_t> before = settle();
        ASSERT_EQ(before.size(), static_cast<size_t>(width * height));
        // Rows close enough to cross every control, swept in turn both ways.
        for (int y = 2; y < height; y += 5) {
            for (int x = 0; x < width; x += 6) {
                const int along = (y / 5) % 2 == 0 ? x : width - 1 - x;
                Window().GetNativeWindow()->OnMotion(ZPoint(along, y), {});
                product.world.backend.PaintPending();
            }
        }
        Window().GetNativeWindow()->OnPointerLeft();
        const std::vector<std::uint32_t> after = settle();
        ASSERT_EQ(after.size(), before.size());
        size_t different = 0;
        size_t at = 0;
        for (size_t i = 0; i < after.size(); ++i)
            if (after[i] != before[i] && different++ == 0)
                at = i;
        EXPECT_EQ(different, 0u) << "first at x=" << at % width << " y=" << at / width;
    }
    Window().Hide();
    Window().DetachViews();
    Window().DestroyNativeWindow();
}

// Within one opening the launch tab animates: the credits' background drifts, and the "see more"
// label moves the gap between credits and help text down and back up. Views repaint themselves alone
// many times; what they draw translucently must land on a fresh background each time, so once the
// animations are back where they began the tab looks exactly as at its first opening.
TEST_F(MorvaneEditorSnapshotTest, AnimationsBackWhereTheyBeganLeaveNoTrace)
{
    const MorvaneEditorImage first = MorvaneEditorSnapshot::Render(Window(), 0);
    boost::shared_ptr<ZView> view;
    ASSERT_TRUE(Window().FindView("CreditsRoll", view));
    auto* credits = dynamic_cast<MorvaneCreditsRoll*>(view.get());
    ASSERT_NE(credits, nullptr);
    ASSERT_TRUE(Window().FindView("LaunchTwoPaneView", view));
    auto* panes = dynamic_cast<ZTwoPaneView*>(view.get());
    ASSERT_NE(panes, nullptr);
    ZSimpleTabMgr* group = TabGroup();
    boost::shared_ptr<ZView> launch;
    ASSERT_TRUE(group->GetSubview(0, launch));
    Window().CreateNativeWindow(nullptr, ZWindowHandle{});
    Window().InvalidateAll();
    Window().Show();
    group->SelectTab(dynamic_cast<ZSimpleTab*>(launch.get()));
    product.world.backend.PaintPending();

    std::uint64_t when = 0;
    auto run = [&](int ms) {
        for (int t = 0; t < ms; t += 11) {
            product.world.clock.Advance(11);
            product.world.backend.PaintPending();
        }
    };
    // The label in window coordinates: the panes' view lies at (14, 102) on the launch tab.
    auto clickLabel = [&] {
        const ZRect label = panes->GetLabelRect();
        const ZPoint at(14 + (label.left + label.right) / 2, 102 + (label.top + label.bottom) / 2);
        Window().GetNativeWindow()->OnButton(1, true, at, {}, when += 1000);
        Window().GetNativeWindow()->OnButton(1, false, at, {}, when += 10);
    };
    run(700);
    clickLabel();
    run(700);
    EXPECT_EQ(panes->GetUpperHeight(), 70) << "the label did not shrink the credits";
    clickLabel();
    run(700);
    EXPECT_EQ(panes->GetUpperHeight(), 163);
    EXPECT_GT(credits->GetBackgroundOffset(), 0) << "the background did not drift";
    credits->SetBackgroundOffset(0);
    credits->Invalidate();
    product.world.backend.PaintPending();

    const std::vector<std::uint32_t> pixels = product.world.backend.GetScreenPixels(Window().GetHandle());
    ASSERT_EQ(pixels.size(), first.pixels.size());
    size_t different = 0;
    size_t at = 0;
    for (size_t i = 0; i < pixels.size(); ++i)
        if (Straight(pixels[i]) != first.pixels[i] && different++ == 0)
            at = i;
    EXPECT_EQ(different, 0u) << "first at x=" << at % 450 << " y=" << at / 450;
    Window().Hide();
    Window().DetachViews();
    Window().DestroyNativeWindow();
}

// The user keeps the settings in memory A, moves the hum tilt and recalls A with the hum tab shown:
// every control the recall changes repaints over its own background, so the window is then exactly a
// fresh picture of the recalled state (a value drawn again over its old picture looks bold).
TEST_F(MorvaneEditorSnapshotTest, RecallingAMemoryLooksExactlyAsAFreshPictureOfTheRecalledState)
{
    ZSimpleTabMgr* group = TabGroup();
    ASSERT_NE(group, nullptr);
    boost::shared_ptr<ZView> hum;
    ASSERT_TRUE(group->GetSubview(1, hum));
    boost::shared_ptr<ZDocument> document = product.app.GetCurrentDocument();
    ASSERT_TRUE(document);
    boost::shared_ptr<ZElement> tilt;
    ASSERT_TRUE(document->FindElement("HumHarmonicsTilt", tilt));
    boost::shared_ptr<ZView> value;
    ASSERT_TRUE(Window().FindView("HumTiltView", value));
    Window().CreateNativeWindow(nullptr, ZWindowHandle{});
    Window().InvalidateAll();
    Window().Show();
    group->SelectTab(dynamic_cast<ZSimpleTab*>(hum.get()));
    product.world.backend.PaintPending();

    std::uint64_t when = 0;
    auto click = [&](const char* name) {
        boost::shared_ptr<ZView> button;
        ASSERT_TRUE(Window().FindView(name, button)) << name;
        const ZRect f = button->GetWindowFrame();
        const ZPoint at((f.left + f.right) / 2, (f.top + f.bottom) / 2);
        Window().GetNativeWindow()->OnButton(1, true, at, {}, when += 1000);
        Window().GetNativeWindow()->OnButton(1, false, at, {}, when += 10);
        product.world.backend.PaintPending();
    };
    click("PresetSaveA");
    const float kept = tilt->GetZFloat();
    tilt->SetZFloat(kept < 0.5f * (tilt->Min() + tilt->Max()) ? tilt->Max() : tilt->Min(), false);
    product.app.DrainQueue(); // the moved value shows
    product.world.backend.PaintPending();
    click("PresetRecallA");
    ASSERT_EQ(tilt->GetZFloat(), kept);
    const std::vector<std::uint32_t> recalled = product.world.backend.GetScreenPixels(Window().GetHandle());
    Window().InvalidateAll();
    product.world.backend.PaintPending();
    const std::vector<std::uint32_t> fresh = product.world.backend.GetScreenPixels(Window().GetHandle());
    ASSERT_EQ(recalled.size(), fresh.size());
    ASSERT_EQ(fresh.size(), 450u * 452u);

    const ZRect field = value->GetWindowFrame();
    size_t inField = 0;
    size_t different = 0;
    size_t at = 0;
    for (size_t i = 0; i < fresh.size(); ++i) {
        if (recalled[i] == fresh[i])
            continue;
        const int x = static_cast<int>(i % 450);
        const int y = static_cast<int>(i / 450);
        inField += field.left <= x && x < field.right && field.top <= y && y < field.bottom;
        if (different++ == 0)
            at = i;
    }
    EXPECT_EQ(inField, 0u) << "the tilt value differs from a fresh picture";
    EXPECT_EQ(different, 0u) << "first at x=" << at % 450 << " y=" << at / 450;
    Window().Hide();
    Window().DetachViews();
    Window().DestroyNativeWindow();
}

TEST_F(MorvaneEditorSnapshotTest, TheComparisonCatchesAChangedWordOrPixel)
{
    const MorvaneEditorImage picture = MorvaneEditorSnapshot::Render(Window(), 3);
    ASSERT_EQ(picture.pixels.size(), 450u * 452u);
    auto at = [](MorvaneEditorImage& image, int x, int y) -> std::uint32_t& {
        return image.pixels[static_cast<size_t>(y) * image.width + x];
    };
    EXPECT_TRUE(Compare(picture, picture).Matches());

    // One channel of one pixel one step off: a changed word or stroke changes more.
    MorvaneEditorImage stray = picture;
    at(stray, 200, 300) ^= 0x00000001u;
    const Comparison p = Compare(stray, picture);
    EXPECT_FALSE(p.Matches());
    EXPECT_EQ(p.different, 1u);
    EXPECT_EQ(p.where, ZRect(200, 300, 201, 301));

    // A 20x20 control three pixels to the right of where it was.
    MorvaneEditorImage before = picture;
    MorvaneEditorImage moved = picture;
    for (int y = 200; y < 220; ++y)
        for (int x = 0; x < 20; ++x) {
            at(before, 200 + x, y) = 0xfff0f0f0u;
            at(moved, 203 + x, y) = 0xfff0f0f0u;
        }
    const Comparison m = Compare(moved, before);
    EXPECT_FALSE(m.Matches()) << m.different;

    MorvaneEditorImage smaller = picture;
    smaller.height = 451;
    smaller.pixels.resize(450u * 451u);
    EXPECT_FALSE(Compare(smaller, picture).Matches());
}

TEST_F(MorvaneEditorSnapshotTest, LeavesTheWindowAsItWasAndRefusesWhatItCannotPaint)
{
    const MorvaneEditorImage shown = MorvaneEditorSnapshot::Render(Window(), -1);
    EXPECT_EQ(shown.pixels.size(), 450u * 452u);
    ZSimpleTabMgr* group = TabGroup();
    ASSERT_NE(group, nullptr);
    ZSimpleTab* active = group->GetActiveTab();
    ASSERT_NE(active, nullptr);

    // Another tab painted: the user's tab is back afterwards and no native window is left.
    const int other = active->GetName() == std::string("Launch Area Tab") ? 2 : 0;
    const MorvaneEditorImage otherTab = MorvaneEditorSnapshot::Render(Window(), other);
    EXPECT_FALSE(Compare(otherTab, shown).Matches());
    EXPECT_EQ(group->GetActiveTab(), active);
    EXPECT_EQ(Window().GetNativeWindow(), nullptr);
    // Painted with no tab asked for, the user's tab shows.
    int activeIndex = -1;
    ASSERT_TRUE(group->IndexOfSubview(active, activeIndex));
    const Comparison again =
        Compare(MorvaneEditorSnapshot::Render(Window(), -1), MorvaneEditorSnapshot::Render(Window(), activeIndex));
    EXPECT_TRUE(again.Matches()) << again.different;

    for (int bad : {-2, 5, 1000}) {
        SCOPED_TRACE(bad);
        try {
            MorvaneEditorSnapshot::Render(Window(), bad);
            ADD_FAILURE() << "painted a tab that does not exist";
        } catch (const ZException& e) {
            EXPECT_NE(e.GetMessage().ToStdString().find("tabs 0 to 4"), std::string::npos)
                << e.GetMessage().ToStdString();
        }
        EXPECT_EQ(Window().GetNativeWindow(), nullptr);
    }

    // An editor open on a screen is left alone.
    Window().CreateNativeWindow(nullptr, ZWindowHandle{});
    Window().Show();
    EXPECT_THROW(MorvaneEditorSnapshot::Render(Window(), 0), ZException);
    EXPECT_NE(Window().GetNativeWindow(), nullptr);
    EXPECT_EQ(group->GetActiveTab(), active);
    Window().Hide();
    Window().DestroyNativeWindow();
}

} // namespace
} // namespace osmy::test
