/*
 * Tests ZView geometry and painting: window origins under scrolling, resize masks, fill views,
 * resize messages, paint order against damage, invalidation, opaque cover, and background colour,
 * image and frame drawing. Windows are built from XML with MakeWindow. Standalone background views
 * are bound to a RecordingContext that stores each drawing request instead of drawing it. ViewLog
 * is shared by every view and cleared in SetUp. Most tests call AttachViews before acting or
 * checking, because attaching is when fill sizing and window coordinates take effect.
 */
#include "ViewTestSupport.h"

#include "ZRegion.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace osmy;
using namespace osmy::test;

namespace {

// Records the drawing a view asks for, without a surface.
class RecordingContext : public ZDrawingContext {
public:
    // Only the destination rectangle is kept, so tests check where an image lands, not which part
    // of it was used.
    void DrawBitmapRect(ZBitmap&, int, int, int, int, int dl, int dt, int dr, int db, float) override
    {
        images.push_back(ZRect(dl, dt, dr, db));
    }
    // Stores the image at its natural size from (x, y), so it compares directly with
    // DrawBitmapRect entries.
    void DrawBitmapAt(ZBitmap& bitmap, int x, int y, float) override
    {
        images.push_back(ZRect(x, y, x + bitmap.GetWidth(), y + bitmap.GetHeight()));
    }
    void PathArc(const ZPoint& centre, int radius, float start, float) override
    {
        arcs.push_back({centre, radius, start});
    }
    void SetClipRect(const ZRect& rect) override { clips.push_back(rect); }
    // The fill colour is read at call time, so a test can check the colour used even after the
    // view puts its brush back.
    void FillRect(int l, int t, int r, int b) override
    {
        fills.push_back(ZRect(l, t, r, b));
        fillColors.push_back(GetFillColor());
    }

    struct Arc {
        ZPoint centre;
        int radius;
        float start;
    };
    // Each vector keeps calls in order and only grows, so tests clear them between steps.
    std::vector<ZRect> images;
    std::vector<Arc> arcs;
    std::vector<ZRect> fills;
    std::vector<ZColor> fillColors;
    std::vector<ZRect> clips;
};

// A view that covers its whole frame.
class OpaqueView : public RecordingView {
public:
    using RecordingView::RecordingView;
    // Covers its whole local bounds, so whatever lies under it counts as hidden.
    ZRegion GetOpaqueRegion() override { return ZRegion(ZRect(0, 0, GetWidth(), GetHeight())); }
};

class LoggingHook : public ZDrawHook {
public:
    // Writes "<name> hook" into the same log as draws, so tests can check whether a hook ran after
    // its view drew.
    void DrawOver(ZView* view, const ZRect&) override { ViewLog().push_back(std::string(view->GetName()) + " hook"); }
};

class CountingBitmap : public ZBitmap {
public:
    // The counter is owned by the test and bumped when the bitmap is destroyed, so the test counts
    // frees.
    CountingBitmap(int* deleted) : ZBitmap(4, 4, static_cast<ZDrawingContext*>(nullptr), 1, false), mDeleted(deleted) {}
    ~CountingBitmap() override { ++*mDeleted; }

private:
    int* mDeleted;
};

class ZViewGeometryTest : public ::testing::Test {
protected:
    void SetUp() override { ViewLog().clear(); }

    // Defaults to a 100 x 100 window.
    boost::shared_ptr<FakeWindow> MakeWindow(const std::string& subviews, int w = 100, int h = 100)
    {
        return boost::shared_ptr<FakeWindow>(new FakeWindow(ParseXML(WindowXML(w, h, subviews)), &app));
    }

    // The inner XML goes after the bounds rect, and the view gets the shared recording context, so
    // DrawBackground calls land in its vectors.
    boost::shared_ptr<ZView> Background(const std::string& inner, int w, int h)
    {
        auto view = boost::shared_ptr<ZView>(new ZView(
            ParseXML("<view name=\"bg\"><rect name=\"bounds\" left=\"0\" top=\"0\" width=\"" + std::to_string(w) +
                     "\" height=\"" + std::to_string(h) + "\"/>" + inner + "</view>"),
            &app));
        view->SetDrawingContext(context);
        return view;
    }

    ViewTestApp app;
    // Shared by every Background view in a test, so recorded calls accumulate across views.
    boost::shared_ptr<RecordingContext> context{new RecordingContext()};
};

TEST_F(ZViewGeometryTest, WindowOriginAddsParentFrameAndScroll)
{
    auto window = MakeWindow(ViewXML("parent", 100, 100, 60, 60, "<subviews>" + ViewXML("child", 10, 10, 20, 20) + "</subviews>"),
                             300, 300);
    ZView* child = Find(*window, "child");
    child->SetBoundsOrigin(0, 5);
    window->AttachViews();
    // Window origin = parent frame + own frame − own bounds origin: x = 100 + 10 − 0 = 110, y =
    // 100 + 10 − 5 = 105.
    EXPECT_EQ(child->GetWindowOrigin(), ZPoint(110, 105));
    EXPECT_EQ(child->GetWindowFrame(), ZRect(110, 105, 130, 125));

    // Scrolling an attached view moves its window origin and its subviews' at once.
    Find(*window, "parent")->SetBoundsOrigin(3, 0);
    // The parent's bounds origin x of 3 is subtracted: 110 − 3 = 107.
    EXPECT_EQ(child->GetWindowOrigin(), ZPoint(107, 105));
}

TEST_F(ZViewGeometryTest, ResizeMaskFollowsTheParent)
{
    // The child sits at (40, 20, 90, 60) in a 100 x 100 root: right margin 10, bottom margin 40.
    const std::pair<int, ZRect> cases[] = {
        {0, ZRect(40, 20, 90, 60)},  {1, ZRect(40, 20, 90, 60)},  {4, ZRect(40, 20, 90, 60)},
        {2, ZRect(90, 20, 140, 60)}, {3, ZRect(40, 20, 140, 60)}, {8, ZRect(40, 50, 90, 90)},
        {12, ZRect(40, 20, 90, 90)}, {10, ZRect(90, 50, 140, 90)}, {15, ZRect(40, 20, 140, 90)},
    };
    // Each case builds a fresh window, so no mask sees a frame already moved by an earlier case.
    for (const auto& [mask, expected] : cases) {
        SCOPED_TRACE(mask);
        auto window = MakeWindow(ViewXML("child", 40, 20, 50, 40));
        ZView* child = Find(*window, "child");
        child->SetResizeFlags(mask);
        window->AttachViews();
        // The root grows by 50 across and 30 down, so each expected frame is the start frame
        // shifted or stretched by those amounts; for example, (90, 20, 140, 60) is the frame moved
        // 50 to the right.
        window->GetRootView()->SetSize(150, 130);
        EXPECT_EQ(child->GetFrame(), expected);
    }
}

TEST_F(ZViewGeometryTest, FillViewTakesTheParentSizeWhenAttached)
{
    // The 5 x 5 frame in the XML is replaced by the parent's size on attach, and it follows later
    // parent resizes.
    auto window = MakeWindow(ViewXML("filled", 0, 0, 5, 5, "", "RecordingViewClass", "fill=\"true\""), 80, 60);
    window->AttachViews();
    EXPECT_EQ(Find(*window, "filled")->GetFrame(), ZRect(0, 0, 80, 60));
    window->GetRootView()->SetSize(100, 70);
    EXPECT_EQ(Find(*window, "filled")->GetFrame(), ZRect(0, 0, 100, 70));
}

TEST_F(ZViewGeometryTest, SetSizeSendsOneResizeToEachDirectSubview)
{
    auto parent = boost::make_shared<RecordingView>("p", ZRect(0, 0, 10, 10), &app);
    auto a = boost::make_shared<RecordingView>("a", ZRect(0, 0, 5, 5), &app);
    auto b = boost::make_shared<RecordingView>("b", ZRect(0, 0, 5, 5), &app);
    a->AddSubview(boost::make_shared<RecordingView>("grandchild", ZRect(0, 0, 2, 2), &app));
    parent->AddSubview(a);
    parent->AddSubview(b);
    // Each direct subview logs one resize carrying the parent's new bounds, the grandchild logs
    // none, and the parent's "sized" comes last.
    parent->SetSize(20, 30);
    EXPECT_EQ(ViewLog(), (std::vector<std::string>{"a resize 0,0,20,30", "b resize 0,0,20,30", "p sized"}));
    EXPECT_EQ(parent->GetBounds(), ZRect(0, 0, 20, 30));
}

TEST_F(ZViewGeometryTest, PaintsInOrderClippedToTheDamage)
{
    auto window = MakeWindow(ViewXML("a", 5, 5, 5, 5) + ViewXML("b", 50, 50, 10, 10) + ViewXML("hidden", 0, 0, 100, 100));
    window->AttachViews();
    Find(*window, "a")->AddDrawHook(boost::make_shared<LoggingHook>());
    Find(*window, "hidden")->Hide();
    ViewLog().clear();
    // Touching edges overlap: (0, 0, 5, 5) reaches a's corner, so a is painted (its hooks run)
    // though nothing of it needs drawing; b lies outside; hidden views are skipped.
    window->PaintViews(ZRect(0, 0, 5, 5));
    EXPECT_EQ(ViewLog(), std::vector<std::string>{"a hook"});

    ViewLog().clear();
    window->PaintViews(ZRect(0, 0, 100, 100));
    // Each view draws once, in order; a's hook runs after it draws (and for each part of the
    // damage that touches a).
    std::vector<std::string> draws;
    for (const std::string& entry : ViewLog())
        if (entry.ends_with(" draw"))
            draws.push_back(entry);
    EXPECT_EQ(draws, (std::vector<std::string>{"a draw", "b draw"}));
    // The hook is searched for only after a's draw, which proves the order, not just that both
    // happened.
    const auto aDrawn = std::find(ViewLog().begin(), ViewLog().end(), "a draw");
    EXPECT_NE(std::find(aDrawn, ViewLog().end(), "a hook"), ViewLog().end());
    // Only a view that needs redraw draws again.
    ViewLog().clear();
    window->PaintViews(ZRect(0, 0, 100, 100));
    // Hooks still run on a repaint even when their view does not draw.
    EXPECT_EQ(ViewLog(), std::vector<std::string>{"a hook"});
}

TEST_F(ZViewGeometryTest, InvalidateDamagesOnlyTheViewsRectangle)
{
    auto window = MakeWindow(ViewXML("parent", 10, 10, 50, 50,
                                     "<subviews>" + ViewXML("a", 5, 5, 10, 10) + ViewXML("wide", 40, 0, 30, 10) +
                                         "</subviews>") +
                             ViewXML("other", 70, 70, 10, 10));
    window->AttachViews();
    // Settles the first paint and empties the recorded and pending damage, so only the calls below
    // show up.
    window->PaintViews(window->GetLocalBounds());
    window->invalidated.clear();
    window->PaintDamage();
    ViewLog().clear();

    Find(*window, "a")->Invalidate();
    Find(*window, "wide")->Invalidate(); // reaches past its parent: cut to the parent's frame
    Find(*window, "a")->InvalidateRect(ZRect(1, 1, 3, 3));
    // a at (5, 5) in a parent at (10, 10) gives (15, 15, 25, 25). wide reaches x 80 but is cut at
    // the parent's right edge, 60. (1, 1, 3, 3) in a's coordinates gives (16, 16, 18, 18).
    EXPECT_EQ(window->invalidated,
              (std::vector<ZRect>{ZRect(15, 15, 25, 25), ZRect(50, 10, 60, 20), ZRect(16, 16, 18, 18)}));

    // A frame repaints those rectangles and redraws those views, each once, with what lies under
    // them (they are not opaque: drawn alone they would land on their previous picture).
    window->PaintDamage();
    EXPECT_EQ(ViewLog(), (std::vector<std::string>{"parent draw", "a draw", "parent draw", "wide draw"}));
    // Damage is consumed by PaintDamage.
    EXPECT_TRUE(window->GetDamage().empty());

    // Hidden views do not invalidate.
    window->invalidated.clear();
    Find(*window, "other")->Hide();
    Find(*window, "other")->Invalidate();
    // Hiding the view first stops its Invalidate from reaching the window.
    EXPECT_TRUE(window->invalidated.empty());
}

TEST_F(ZViewGeometryTest, ViewUnderAnOpaqueSubviewKeepsNeedsRedraw)
{
    auto window = MakeWindow(ViewXML("parent", 0, 0, 50, 50));
    auto cover = boost::make_shared<OpaqueView>("cover", ZRect(0, 0, 50, 50), &app);
    ZView* parent = Find(*window, "parent");
    parent->AddSubview(cover);
    window->AttachViews();
    window->PaintViews(window->GetLocalBounds());
    // The opaque cover hides the whole parent, so the parent does not draw and keeps its redraw
    // flag, while cover draws and clears its own.
    EXPECT_TRUE(parent->NeedsRedraw());
    EXPECT_FALSE(cover->NeedsRedraw());
    EXPECT_EQ(ViewLog(), std::vector<std::string>{"cover draw"});
}

TEST_F(ZViewGeometryTest, PaintsBackgroundsIntoTheWindowImage)
{
    const std::string red = R"(<bgcolor red="255" green="0" blue="0"/>)";
    const std::string blue = R"(<bgcolor red="0" green="0" blue="255"/>)";
    // The child reaches past its parent; what lies outside the parent stays unpainted.
    auto window = MakeWindow(ViewXML("parent", 10, 10, 30, 30,
                                     red + "<subviews>" + ViewXML("child", 20, 20, 40, 40, blue, "ZViewClass") +
                                         "</subviews>",
                                     "ZViewClass"));
    window->AttachViews();
    window->PaintViews(window->GetLocalBounds());
    // Unpainted pixels stay white. (15, 15) is inside the parent (10–40), so it is red. The child
    // spans 30–70 in the window, so (35, 35) is blue. (45, 45) is in the child but outside the
    // parent, so it stays unpainted.
    EXPECT_EQ(window->Pixel(5, 5), 0xFFFFFFFFu);
    EXPECT_EQ(window->Pixel(15, 15), 0xFFFF0000u);
    EXPECT_EQ(window->Pixel(35, 35), 0xFF0000FFu);
    EXPECT_EQ(window->Pixel(45, 45), 0xFFFFFFFFu);
}

TEST_F(ZViewGeometryTest, BackgroundImagePlacement)
{
    // The test image is 8 x 6.
    auto centre = Background(R"(<bgbitmap resource="TestBackground.png" style="center"/>)", 40, 20);
    centre->DrawBackground(ZRect(0, 0, 40, 20));
    // Centred: ((40 − 8) / 2, (20 − 6) / 2) = (16, 7), and the image keeps its 8 x 6 size.
    EXPECT_EQ(context->images, std::vector<ZRect>{ZRect(16, 7, 24, 13)});

    context->images.clear();
    auto tiled = Background(R"(<bgbitmap resource="TestBackground.png" style="tile"/>)", 40, 20);
    tiled->DrawBackground(ZRect(0, 0, 40, 20));
    // Columns 0..5 and rows 0..3, row by row; the last ones are cut by the clip.
    ASSERT_EQ(context->images.size(), 24u);
    EXPECT_EQ(context->images.front(), ZRect(0, 0, 8, 6));
    EXPECT_EQ(context->images[1], ZRect(8, 0, 16, 6));
    EXPECT_EQ(context->images.back(), ZRect(40, 18, 48, 24));
    EXPECT_TRUE(context->fills.empty()); // an image replaces the colour

    context->images.clear();
    auto stretched = Background(R"(<bgbitmap resource="TestBackground.png" style="stretchwidth"/>)", 40, 20);
    stretched->DrawBackground(ZRect(0, 0, 40, 20));
    // Stretches the width to the view's 40 and keeps the image height of 6.
    EXPECT_EQ(context->images, std::vector<ZRect>{ZRect(0, 0, 40, 6)});
}

TEST_F(ZViewGeometryTest, OriginImageIsRestoredOnlyUnderSubviewsThatRedraw)
{
    auto parent = Background(R"(<bgbitmap resource="TestBackground.png"/>)", 40, 40);
    auto redraws = boost::make_shared<ZView>("redraws", ZRect(5, 5, 15, 15), &app, 0);
    auto clean = boost::make_shared<ZView>("clean", ZRect(20, 20, 30, 30), &app, 0);
    auto holder = boost::make_shared<ZView>("holder", ZRect(0, 20, 20, 40), &app, 0);
    auto inner = boost::make_shared<ZView>("inner", ZRect(2, 3, 6, 7), &app, 0);
    // clean and holder are marked as not needing redraw, so only redraws and holder's inner
    // subview are expected to trigger a restore.
    clean->SetNeedsRedraw(false);
    holder->SetNeedsRedraw(false);
    holder->SetDrawsBackground(true);
    holder->AddSubview(inner);
    parent->AddSubview(redraws);
    parent->AddSubview(clean);
    parent->AddSubview(holder);

    parent->DrawBackground(ZRect(0, 0, 40, 40)); // needs redraw: the whole image
    // Without a style the image is drawn once, at its natural size, from the origin.
    EXPECT_EQ(context->images, std::vector<ZRect>{ZRect(0, 0, 8, 6)});
    EXPECT_TRUE(context->clips.empty());

    context->images.clear();
    parent->SetNeedsRedraw(false);
    parent->DrawBackground(ZRect(0, 0, 40, 40));
    // Under "redraws" and under "inner" (moved by its parent's frame), not under "clean".
    EXPECT_EQ(context->clips, (std::vector<ZRect>{ZRect(5, 5, 15, 15), ZRect(2, 23, 6, 27)}));
    // One image is drawn per clip rectangle.
    EXPECT_EQ(context->images.size(), 2u);
}

TEST_F(ZViewGeometryTest, RoundedFrameRadiusIsClampedToTheView)
{
    auto view = Background(R"(<frame style="rounded" radius="10" width="3"/>)", 12, 40);
    view->DrawBackground(ZRect(0, 0, 12, 40));
    // h = 1, radius (12 - 2) / 2 = 5; the outline is filled and then stroked.
    ASSERT_EQ(context->arcs.size(), 8u);
    for (const auto& arc : context->arcs)
        EXPECT_EQ(arc.radius, 5);
    // The radius 10 is clamped to 5 by the 12-wide view; the centre sits at 1 + 5 = 6 on both
    // axes.
    EXPECT_EQ(context->arcs[0].centre, ZPoint(6, 6));
    // The bottom corner centre is at 40 − 1 − 5 = 34.
    EXPECT_EQ(context->arcs[2].centre, ZPoint(6, 34));
    EXPECT_EQ(view->GetPenColor(), view->GetStrokeColor()); // the frame's pen stays for Draw
    EXPECT_EQ(view->GetPenWidth(), 3);
}

TEST_F(ZViewGeometryTest, BackgroundColourFillsWithTheBrushPutBack)
{
    auto view = Background(R"(<bgcolor red="1" green="2" blue="3"/><brushcolor red="9" green="9" blue="9"/>)", 10, 10);
    view->DrawBackground(ZRect(2, 2, 8, 8));
    // Only the requested rectangle is filled, not the whole view.
    EXPECT_EQ(context->fills, std::vector<ZRect>{ZRect(2, 2, 8, 8)});
    EXPECT_EQ(context->fillColors, std::vector<ZColor>{ZColor(1, 2, 3, 255)});
    // The brush colour from the XML is put back after filling with the background colour.
    EXPECT_EQ(view->GetBrushColor(), ZColor(9, 9, 9, 255));
}

TEST_F(ZViewGeometryTest, SetBackgroundBitmapFreesTheImageItReplaces)
{
    int deleted = 0;
    {
        ZView view("v", &app, 0);
        view.SetBackgroundBitmap(new CountingBitmap(&deleted));
        view.SetBackgroundBitmap(new CountingBitmap(&deleted));
        // Setting a second bitmap frees the first.
        EXPECT_EQ(deleted, 1);
    }
    // Destroying the view frees the bitmap it still holds.
    EXPECT_EQ(deleted, 2);
}

} // namespace
