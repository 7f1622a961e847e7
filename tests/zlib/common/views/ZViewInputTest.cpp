/*
 * Checks how views in a window route mouse, timer and scale messages, how hiding and showing
 * spread through a subtree, how the window forgets a view once it is destroyed, and how tooltips
 * are made, timed and placed. Each test builds a FakeWindow from XML through MakeWindow, usually
 * attaches its views, then drives messages into the root view, a single view or the tooltip
 * control. It compares the shared ViewLog of recorded calls, or the window's focus, tracking,
 * timer and cursor records, with expected values. SetUp clears the log, and TearDown restores the
 * global tooltip switch and test major version that some tests change.
 */
#include "ViewTestSupport.h"

#include "ZException.h"
#include "ZFrameworkClasses.h"
#include "ZSystem.h"
#include "ZToolTipControl.h"

#include <gtest/gtest.h>

using namespace osmy;
using namespace osmy::test;

namespace {

class ZViewInputTest : public ::testing::Test {
protected:
    // ViewLog is shared by every test, so clearing it here keeps an earlier test's entries out of
    // the comparisons.
    void SetUp() override { ViewLog().clear(); }
    void TearDown() override
    {
        // NoToolWhileToolTipsAreDisabled turns tooltips off and TrackingTipFollowsTheMouse sets a
        // major version, so both are reset here for the tests that follow.
        SetToolTipsEnabled(true);
        ZSystem::SetMajorVersionForTest(0);
    }

    // The window is not attached here; callers call AttachViews when the test needs it.
    boost::shared_ptr<FakeWindow> MakeWindow(const std::string& subviews, int w = 200, int h = 200,
                                             const std::string& position = "left=\"0\" top=\"0\"")
    {
        std::string xml = WindowXML(w, h, subviews);
        // The default position text `left="0" top="0"` is 16 characters long, so replacing 16
        // characters at its offset swaps in the requested position.
        xml.replace(xml.find("left=\"0\" top=\"0\""), 16, position);
        auto window = boost::shared_ptr<FakeWindow>(new FakeWindow(ParseXML(xml), &app));
        return window;
    }

    static std::string Tip(const std::string& text) { return "<tooltip type=\"short\" text=\"" + text + "\"/>"; }

    // Passed as the looper to every window and view the tests make, and lives as long as the
    // fixture.
    ViewTestApp app;
};

// Sizes are width and height, so C's top-left in the window is 10+10+5 = 25 on each axis. C spans
// 25 to 45, and a point at (30,30) is (5,5) in C. Z has Y's frame and lies above it.
std::string Nested()
{
    // A > B > C, overlapping siblings X and Y (later), and Z above both but hidden.
    return ViewXML("A", 10, 10, 100, 100,
                   "<subviews>" + ViewXML("B", 10, 10, 50, 50, "<subviews>" + ViewXML("C", 5, 5, 20, 20) + "</subviews>") +
                       "</subviews>") +
           ViewXML("X", 120, 10, 40, 40) + ViewXML("Y", 140, 10, 40, 40) + ViewXML("Z", 140, 10, 40, 40);
}

TEST_F(ZViewInputTest, MouseMessagesReachTheRightView)
{
    auto window = MakeWindow(Nested());
    window->AttachViews();
    // Z covers Y exactly, so hiding it leaves Y as the topmost view at (150,20).
    Find(*window, "Z")->Hide();
    auto root = window->GetRootView();

    // A wheel message needs a WheelAxis and a WheelDelta as well as its point; without the axis,
    // handling throws.
    auto wheel = MouseMessage(ZMOUSEWHEEL_CODE, "WheelPoint", ZPoint(30, 30));
    wheel->AddUInt16("WheelAxis", 0);
    wheel->AddInt32("WheelDelta", 120);
    struct Case {
        const char* what;
        boost::shared_ptr<ZMessage> message;
        std::vector<std::string> log;
    };
    // X spans 120 to 160 and Y spans 140 to 180, so (150,20) lies in both. The later sibling Y
    // gets it at (150-140, 20-10) = (10,10), while (125,20) lies only in X and becomes (5,10). The
    // mN suffix echoes MouseMessage's optional last argument, which is 1 when left out.
    const Case cases[] = {
        {"later sibling wins the overlap, hidden skipped", MouseMessage(ZMOUSEDOWN, "ClickPoint", ZPoint(150, 20), 3),
         {"Y down 10,10 m3"}},
        {"outside the overlap", MouseMessage(ZMOUSEDOWN, "ClickPoint", ZPoint(125, 20)), {"X down 5,10 m1"}},
        {"nested down goes to the deepest", MouseMessage(ZMOUSEDOWN, "ClickPoint", ZPoint(30, 30)), {"C down 5,5 m1"}},
        {"edges are inclusive", MouseMessage(ZMOUSEDOWN, "ClickPoint", ZPoint(45, 45)), {"C down 20,20 m1"}},
        // Each view on the way gets the point as it was handed to its subview.
        {"mouse-up: C, then B, then A", MouseMessage(ZMOUSEUP, "UpPoint", ZPoint(30, 30)),
         {"C up 5,5 m1", "B up 5,5 m1", "A up 10,10 m1"}},
        {"double click", MouseMessage(ZMOUSEDOUBLECLICK, "ClickPoint", ZPoint(30, 30)), {"C double 5,5"}},
        {"wheel", wheel, {"C wheel 5,5 m1"}},
        {"a move over a view that does not track calls nothing", MouseMessage(ZMOUSEMOVED, "MovePoint", ZPoint(30, 30)),
         {}},
    };
    // Each case starts from an empty log, and the trace names the case that failed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ViewLog().clear();
        root->HandleZMessage(c.message);
        EXPECT_EQ(ViewLog(), c.log);
    }

    ViewLog().clear();
    // Tracking registers C with the window, and only after that does a move at (30,30) reach C's
    // handler.
    Find(*window, "C")->SetTracking(true, true);
    EXPECT_EQ(window->GetTrackingView(), Find(*window, "C"));
    root->HandleZMessage(MouseMessage(ZMOUSEMOVED, "MovePoint", ZPoint(30, 30)));
    EXPECT_EQ(ViewLog(), std::vector<std::string>{"C moved 5,5 m1"});
    // Turning tracking off clears the window's tracking view again.
    Find(*window, "C")->SetTracking(false, true);
    EXPECT_EQ(window->GetTrackingView(), nullptr);
}

TEST_F(ZViewInputTest, ClaimingViewGetsTheMouseDownEvenWhenCoveredOrHidden)
{
    // K and top share one frame, and top is later, so top covers K.
    auto window = MakeWindow(ViewXML("K", 0, 150, 20, 20, "", "RecordingViewClass", "claims=\"true\"") +
                             ViewXML("top", 0, 150, 20, 20));
    window->AttachViews();
    Find(*window, "K")->Hide();
    // K is hidden and covered, yet it gets the click in its own coordinates: (5-0, 155-150) =
    // (5,5).
    window->GetRootView()->HandleZMessage(MouseMessage(ZMOUSEDOWN, "ClickPoint", ZPoint(5, 155)));
    // A point outside every view still goes to the claiming view, here at (100-0, 100-150) =
    // (100,-50).
    window->GetRootView()->HandleZMessage(MouseMessage(ZMOUSEDOWN, "ClickPoint", ZPoint(100, 100)));
    EXPECT_EQ(ViewLog(), (std::vector<std::string>{"K down 5,5 m1", "K down 100,-50 m1"}));
}

TEST_F(ZViewInputTest, MissingItemsThrowWithTheirTexts)
{
    // Builds a message with at most one item; a null name gives a message with no items at all.
    auto only = [](int code, const char* name, auto value) {
        auto m = boost::make_shared<ZMessage>(code);
        if (name != nullptr)
            m->AddItem(name, value);
        return m;
    };
    // The point and mouse modifiers are present, so the axis is the first item found missing.
    auto wheelWithoutAxis = MouseMessage(ZMOUSEWHEEL_CODE, "WheelPoint", ZPoint(1, 1));
    const std::pair<boost::shared_ptr<ZMessage>, const char*> cases[] = {
        {only(ZMOUSEDOWN, "ClickPoint", ZPoint(1, 1)), "Couldn't find MouseMods in Message"},
        {only(ZMOUSEDOWN, "MouseMods", 1u), "Couldn't find ClickPoint in Message"},
        {only(ZMOUSEUP, "MouseMods", 1u), "Couldn't find UpPoint in Message"},
        {only(ZMOUSEMOVED, "MovePoint", ZPoint(1, 1)), "Couldn't find MouseMods in Message"},
        {only(ZMOUSEENTERED, nullptr, 0), "Couldn't find EnteredPoint in Message"},
        {wheelWithoutAxis, "Couldn't find WheelAxis in Message"},
        {only(ZTIMER, "TimerId", 1u), "Couldn't find Timer in Message"},
        {only(ZATTACHED, nullptr, 0), "Couldn't find Window in Message"},
        {only(ZRESIZE, nullptr, 0), "Couldn't find SizedRect in Message"},
        {only(ZDOCUMENTNEW, nullptr, 0), "Couldn't find NewDocument in msg"},
        {only(ZDOCUMENTCHANGED, nullptr, 0), "Couldn't find NewDocument in msg"},
        {only(ZELEMENTCHANGED, nullptr, 0), "Couldn't find elementid in Message"},
        {only(ZSCALEVERTICAL, nullptr, 0), "Couldn't find Scale in Message"},
    };
    // A lone view with no window or parent, so each exception comes from the view's own message
    // handling.
    ZView view("v", ZRect(0, 0, 10, 10), &app, 0);
    for (const auto& [message, text] : cases) {
        SCOPED_TRACE(text);
        try {
            view.HandleZMessage(message);
            // Reached only when handling returned without throwing.
            ADD_FAILURE() << "no exception";
        } catch (const ZException& e) {
            EXPECT_EQ(e.GetMessage().ToStdString(), text);
            // Every missing-item exception carries the code -1.
            EXPECT_EQ(e.GetCode(), -1);
        }
    }
}

// No view handles the timer, so it is passed on to each view in the tree. The expected log shows
// parents before their subviews, then the siblings in order, and it works without AttachViews.
TEST_F(ZViewInputTest, UnhandledTimerReachesEveryView)
{
    auto window = MakeWindow(Nested());
    auto timer = boost::make_shared<ZMessage>(ZTIMER);
    timer->AddUInt32("TimerID", 7);
    window->GetRootView()->HandleZMessage(timer);
    EXPECT_EQ(ViewLog(), (std::vector<std::string>{"A timer 7", "B timer 7", "C timer 7", "X timer 7", "Y timer 7",
                                                   "Z timer 7"}));
}

TEST_F(ZViewInputTest, HideAndShowReachEveryDescendant)
{
    auto window = MakeWindow(Nested());
    // C is hidden on its own before its ancestor A is hidden.
    Find(*window, "C")->Hide();
    Find(*window, "A")->Hide();
    for (const char* name : {"A", "B", "C"})
        EXPECT_FALSE(Find(*window, name)->IsVisible()) << name;
    EXPECT_TRUE(Find(*window, "X")->IsVisible());
    // Showing A makes C visible again, even though C had been hidden on its own.
    Find(*window, "A")->Show();
    for (const char* name : {"A", "B", "C"})
        EXPECT_TRUE(Find(*window, name)->IsVisible()) << name;
}

TEST_F(ZViewInputTest, DestroyedViewLeavesNoEntryInTheWindow)
{
    auto window = MakeWindow(ViewXML("page", 0, 0, 100, 100));
    window->AttachViews();
    auto page = window->GetRootView();
    ZView* pageView = Find(*window, "page");
    // The kNavigable flag puts the view in the window's navigable list, which FocusNextView walks.
    auto victim = boost::make_shared<RecordingView>("victim", ZRect(10, 10, 50, 50), &app, ZView::kNavigable);
    victim->SetToolTip(ZString("tip"));
    victim->SetAnimated(true);
    pageView->AddSubview(victim);
    // Focus, tracking, mouse-over, a tooltip tool and the animation frame timer now all refer to
    // the victim.
    victim->SetFocus(true);
    victim->SetTracking(true, true);
    auto entered = boost::make_shared<ZMessage>(ZMOUSEENTERED);
    entered->AddPoint("EnteredPoint", ZPoint(20, 20));
    victim->HandleZMessage(entered);
    ASSERT_EQ(window->GetFocusView(), victim.get());
    ASSERT_EQ(window->GetTrackingView(), victim.get());
    ASSERT_EQ(window->GetMouseOverView(), victim.get());
    ASSERT_NE(window->GetToolTipControl()->FindTool(victim.get()), nullptr);
    ASSERT_NE(window->GetFrameTimer(), -1);

    // The only reference is moved into removed, so the destruction happens at the reset below,
    // after the view has left the tree.
    boost::shared_ptr<ZView> removed = victim;
    victim.reset();
    pageView->RemoveSubview(removed);
    removed.reset(); // the last reference

    EXPECT_EQ(window->GetFocusView(), nullptr);
    EXPECT_EQ(window->GetTrackingView(), nullptr);
    EXPECT_EQ(window->GetMouseOverView(), nullptr);
    EXPECT_TRUE(window->GetToolTipControl()->GetTools().empty());
    EXPECT_EQ(window->GetFrameTimer(), -1);
    // Each of these calls would reach the victim if any window list still held it.
    window->FocusNextView(); // walks the navigable list: nothing dangling left in it
    window->AnimationTick();
    window->GetToolTipControl()->MouseMoved(ZPoint(20, 20), 0);
    window->GetToolTipControl()->Tick(5000);
    EXPECT_FALSE(window->GetToolTipControl()->IsShowing());
}

TEST_F(ZViewInputTest, DestroyingAParentWhileFocusedReleasesItsSubtree)
{
    auto window = MakeWindow(ViewXML("parent", 0, 0, 100, 100, "<subviews>" + ViewXML("kept", 0, 0, 10, 10) + "</subviews>"));
    window->AttachViews();
    boost::shared_ptr<ZView> kept;
    // The window's own reference to kept keeps the child alive after its parent is destroyed.
    ASSERT_TRUE(window->FindView("kept", kept));
    boost::shared_ptr<ZView> parent;
    window->FindView("parent", parent);
    // The parent holds the focus while its subview holds tracking, so both records must be cleared
    // when the subtree goes.
    parent->SetFocus(true);
    kept->SetTracking(true, true);

    window->GetRootView()->RemoveSubview(parent);
    parent.reset();

    EXPECT_EQ(kept->GetParent(), nullptr);
    EXPECT_EQ(kept->GetWindow(), nullptr);
    EXPECT_EQ(window->GetFocusView(), nullptr);
    EXPECT_EQ(window->GetTrackingView(), nullptr);
    // A view with no window must accept these calls without effect.
    kept->Invalidate(); // no window: nothing happens
    kept->SetTracking(false, true);
}

TEST_F(ZViewInputTest, SubviewsKeptAliveLoseTheirParentWhenItDies)
{
    // The views are not in a window, so only the parent's own destruction can clear the child's
    // parent.
    auto parent = boost::make_shared<ZView>("p", &app, 0);
    auto child = boost::make_shared<ZView>("c", &app, 0);
    parent->AddSubview(child);
    parent.reset();
    EXPECT_EQ(child->GetParent(), nullptr);
}

TEST_F(ZViewInputTest, AnimationTicksRunOverASnapshot)
{
    auto window = MakeWindow(ViewXML("a", 0, 0, 10, 10, "", "RecordingViewClass", "animated=\"true\"") +
                             ViewXML("b", 0, 0, 10, 10, "", "RecordingViewClass", "animated=\"true\"") +
                             ViewXML("c", 0, 0, 10, 10, "", "RecordingViewClass", "animated=\"true\""));
    window->AttachViews();
    // The three animated views share one timer whose period is 1,000,000 / 15 truncated to 66666.
    EXPECT_EQ(window->periods, std::vector<std::int64_t>{66666}); // one frame timer at 15 frames per second
    auto* a = Find<RecordingView>(*window, "a");
    auto* b = Find<RecordingView>(*window, "b");
    boost::shared_ptr<ZView> c;
    window->FindView("c", c);
    // a's tick stops b and removes c from the tree.
    a->onTick = [&](RecordingView*) {
        // After the first tick c is null, so later ticks of a change nothing.
        if (!c)
            return;
        b->SetAnimated(false);
        window->GetRootView()->RemoveSubview(c);
        c.reset();
    };
    // During this tick b stops and c is destroyed mid-walk. b's count stays 0, so a view that is
    // no longer animated is skipped even though it was in the snapshot.
    window->AnimationTick();
    EXPECT_EQ(a->ticks, 1);
    EXPECT_EQ(b->ticks, 0);
    window->AnimationTick();
    EXPECT_EQ(a->ticks, 2);
    // Stopping the last animated view clears the frame timer and records exactly one stop.
    a->SetAnimated(false);
    EXPECT_EQ(window->GetFrameTimer(), -1);
    EXPECT_EQ(window->stopped.size(), 1u);
}

TEST_F(ZViewInputTest, FocusMovesOverASnapshotOfNavigableViews)
{
    auto window = MakeWindow("");
    auto root = window->GetRootView();
    auto first = boost::make_shared<RecordingView>("first", ZRect(0, 0, 10, 10), &app, ZView::kNavigable);
    auto second = boost::make_shared<RecordingView>("second", ZRect(0, 0, 10, 10), &app, ZView::kNavigable);
    // plain lacks kNavigable, so it starts outside the navigable list.
    auto plain = boost::make_shared<RecordingView>("plain", ZRect(0, 0, 10, 10), &app, 0);
    root->AddSubview(first);
    root->AddSubview(plain);
    root->AddSubview(second);
    window->AttachViews();
    // Taking the focus adds a view to the navigable list: no lock is held while it runs.
    second->onFocus = [&](RecordingView*) { window->AddNavigableView(plain.get()); };
    first->SetFocus(true);
    // second's focus handler adds to the navigable list while FocusNextView is still walking it.
    window->FocusNextView();
    EXPECT_EQ(window->GetFocusView(), second.get());
    window->FocusNextView(); // the last one wraps to the first qualifying view
    EXPECT_EQ(window->GetFocusView(), first.get());
    second->Hide();
    window->FocusNextView(); // nothing else qualifies: the focus stays
    EXPECT_EQ(window->GetFocusView(), first.get());
}

TEST_F(ZViewInputTest, CursorKinds)
{
    auto window = MakeWindow(ViewXML("v", 0, 0, 10, 10));
    ZView* view = Find(*window, "v");
    // Before AttachViews no cursor is recorded.
    view->SetCursor(4); // not attached: nothing
    window->AttachViews();
    for (int kind : {1, 10, 11, -1, 0})
        view->SetCursor(kind);
    // Kinds 1 and 10 are recorded as given, while 11, -1 and 0 are all recorded as 0.
    EXPECT_EQ(window->cursors, (std::vector<int>{1, 10, 0, 0, 0}));
}

// ---------------------------------------------------------------------------
// Tooltips

TEST_F(ZViewInputTest, ToolTipControlIsMadeOncePerWindowWithItsDelays)
{
    // Two views carry a tip and one does not, so only two tools are expected.
    auto window = MakeWindow(ViewXML("a", 10, 10, 50, 20, Tip("A")) + ViewXML("b", 10, 40, 50, 20, Tip("B")) +
                             ViewXML("none", 10, 70, 50, 20));
    window->AttachViews();
    ZToolTipControl* control = window->GetToolTipControl();
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->GetInitialDelay(), 800);
    EXPECT_EQ(control->GetAutoPopDelay(), 3000);
    EXPECT_EQ(control->GetReshowDelay(), 500);
    EXPECT_TRUE(control->IsActive());
    ASSERT_EQ(control->GetTools().size(), 2u);
    // The tool's rect is in window coordinates: (10, 10, 10+50, 10+20).
    EXPECT_EQ(control->FindTool(Find(*window, "a"))->rect, ZRect(10, 10, 60, 30));
    EXPECT_EQ(control->FindTool(Find(*window, "none")), nullptr);
}

TEST_F(ZViewInputTest, NoToolWhileToolTipsAreDisabled)
{
    // Turned off before the window is built, so no control or tool is ever made.
    SetToolTipsEnabled(false);
    auto window = MakeWindow(ViewXML("a", 10, 10, 50, 20, Tip("A")));
    window->AttachViews();
    EXPECT_EQ(window->GetToolTipControl(), nullptr);
    EXPECT_FALSE(Find(*window, "a")->ShowsToolTip());
}

TEST_F(ZViewInputTest, RectangleTipShowsAfterItsDelaysAndPops)
{
    auto window = MakeWindow(ViewXML("a", 10, 10, 50, 20, Tip("A")) + ViewXML("b", 10, 40, 50, 20, Tip("B")));
    window->AttachViews();
    ZToolTipControl* control = window->GetToolTipControl();
    // A move over a at time 0 starts the initial delay of 800.
    control->MouseMoved(ZPoint(20, 20), 0);
    control->Tick(799);
    EXPECT_FALSE(control->IsShowing());
    control->Tick(800);
    ASSERT_TRUE(control->IsShowing());
    EXPECT_EQ(control->GetShownText().ToStdString(), "A");
    // The tip shown at 800 pops after the auto-pop delay, at 800+3000 = 3800.
    control->Tick(3799);
    EXPECT_TRUE(control->IsShowing());
    control->Tick(3800);
    EXPECT_FALSE(control->IsShowing());
    // Soon after, the next tool shows after the reshow delay.
    control->MouseMoved(ZPoint(20, 50), 3900);
    control->Tick(4399);
    EXPECT_FALSE(control->IsShowing());
    control->Tick(4400);
    EXPECT_EQ(control->GetShownText().ToStdString(), "B");
}

TEST_F(ZViewInputTest, TipTextComesFromTheTopmostVisibleView)
{
    // Two pages in the same place; the second (on top) is hidden.
    auto page = [](const char* name, const char* tip) {
        // Each page holds a knob at window (10,10) to (40,40), so (20,20) lies in both knobs.
        return ViewXML(name, 0, 0, 100, 100, "<subviews>" + ViewXML(std::string(name) + "Knob", 10, 10, 30, 30, Tip(tip)) + "</subviews>");
    };
    auto window = MakeWindow(page("visible", "Visible knob") + page("hidden", "Hidden knob") +
                             ViewXML("over", 50, 50, 30, 30, Tip("Lower")) + ViewXML("overTop", 60, 60, 30, 30, Tip("Upper")));
    window->AttachViews();
    Find(*window, "hidden")->Hide();
    ZToolTipControl* control = window->GetToolTipControl();

    // The hidden page is later and lies on top, but it is skipped, so the visible page's knob
    // answers.
    control->MouseMoved(ZPoint(20, 20), 0);
    control->Tick(1000);
    EXPECT_EQ(control->GetShownText().ToStdString(), "Visible knob");

    // Leaving the window resets the timing, so the next tip waits the full initial delay:
    // 10000+800 is before 11000.
    control->MouseLeftWindow();
    // (70,70) lies in both over (50 to 80) and overTop (60 to 90); the later overTop wins.
    control->MouseMoved(ZPoint(70, 70), 10000);
    control->Tick(11000);
    EXPECT_EQ(control->GetShownText().ToStdString(), "Upper");

    // With the visible page's knob gone, the hidden page's tool still does not answer.
    control->MouseLeftWindow();
    window->GetRootView()->RemoveSubview([&] {
        boost::shared_ptr<ZView> v;
        window->FindView("visible", v);
        return v;
    }());
    // Only the hidden knob now lies under (20,20), and its tip never shows.
    control->MouseMoved(ZPoint(20, 20), 20000);
    control->Tick(30000);
    EXPECT_FALSE(control->IsShowing());
}

TEST_F(ZViewInputTest, HidingAPageTakesItsTipAway)
{
    auto window = MakeWindow(ViewXML("page", 0, 0, 100, 100, "<subviews>" + ViewXML("knob", 10, 10, 30, 30, Tip("K")) + "</subviews>"));
    window->AttachViews();
    ZToolTipControl* control = window->GetToolTipControl();
    control->MouseMoved(ZPoint(20, 20), 0);
    control->Tick(800);
    ASSERT_TRUE(control->IsShowing());
    Find(*window, "page")->Hide();
    // The tick after the page is hidden finds no visible tool under the mouse and hides the tip.
    control->Tick(900);
    EXPECT_FALSE(control->IsShowing());
}

TEST_F(ZViewInputTest, TrackingTipFollowsTheMouse)
{
    struct Case {
        int major;
        ZPoint position;
        const char* text;
    };
    // The window's client area is at (100, 50) on the screen; the view's window origin is (20, 30).
    const Case cases[] = {
        {6, ZPoint(100 + 20 + 5 + 15, 50 + 30 + 7 + 15), "first"}, // mouse + (15, 15), text as shown
        {5, ZPoint(100 + 20, 50 + 30 + 10 + 2), "second"},         // under the view's left edge, text refreshed
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.major);
        ZSystem::SetMajorVersionForTest(c.major);
        auto window = MakeWindow("", 200, 200, "left=\"100\" top=\"50\"");
        auto view = boost::make_shared<RecordingView>("t", ZRect(20, 30, 60, 40), &app);
        view->SetToolTip(ZString("first"));
        // Track mode makes the view's tool a tracking one, which follows the mouse instead of
        // waiting for the delays.
        view->SetToolTipTrackMode(true);
        window->GetRootView()->AddSubview(view);
        window->AttachViews();
        ZToolTipControl* control = window->GetToolTipControl();
        ASSERT_NE(control, nullptr);
        EXPECT_TRUE(control->FindTool(view.get())->track);

        auto entered = boost::make_shared<ZMessage>(ZMOUSEENTERED);
        entered->AddPoint("EnteredPoint", ZPoint(25, 37));
        // Entering the view shows a tracking tip at once, with no initial delay, and makes the
        // view the window's mouse-over view.
        view->HandleZMessage(entered);
        EXPECT_TRUE(view->IsToolTipShown());
        EXPECT_EQ(control->GetMaxTipWidth(), 250);
        EXPECT_EQ(control->GetShownText().ToStdString(), "first");
        EXPECT_EQ(window->GetMouseOverView(), view.get());

        // The text changes before the move, so the move shows whether the shown text is refreshed.
        view->SetToolTip(ZString("second"));
        view->HandleZMessage(MouseMessage(ZMOUSEMOVED, "MovePoint", ZPoint(5, 7)));
        EXPECT_EQ(control->GetTipPosition(), c.position);
        EXPECT_EQ(control->GetShownText().ToStdString(), c.text);

        // Leaving the view hides its tracking tip.
        view->HandleZMessage(boost::make_shared<ZMessage>(ZMOUSELEFT));
        EXPECT_FALSE(view->IsToolTipShown());
        EXPECT_FALSE(control->IsShowing());
    }
}

TEST_F(ZViewInputTest, ScaleMessagesReachTheSubtree)
{
    auto window = MakeWindow(Nested());
    // A horizontal scale reaches C, three levels down, while the vertical scale keeps its value of
    // 1.0.
    auto scale = boost::make_shared<ZMessage>(ZSCALEHORIZONTAL);
    scale->AddFloat("Scale", 2.5f);
    window->GetRootView()->HandleZMessage(scale);
    EXPECT_EQ(Find(*window, "C")->GetHorizontalScale(), 2.5f);
    EXPECT_EQ(Find(*window, "C")->GetVerticalScale(), 1.0f);
}

} // namespace
