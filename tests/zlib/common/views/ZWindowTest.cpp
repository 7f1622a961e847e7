/*
 * Tests ZWindow on its own: how it reads its XML description, builds titles, runs frame and view
 * timers, and routes native input to its views. It also covers sizing, painting into its back
 * buffer, the modal flag and window class registration. The fixture builds windows from a
 * window-type XML string. Most tests then add a recording view, create the native window and show
 * it, in that order. Input is driven through the test backend's native window: button, key, motion
 * and wheel callbacks go in, and the recording view and the test app show what came out. Time
 * moves only when world.loop.Advance is called, so timer ticks can be counted exactly.
 */
#include "WindowTestSupport.h"

#include "ZDrawingContext.h"
#include "ZException.h"

#include <gtest/gtest.h>

#include <functional>

namespace osmy {
namespace {

using namespace test;

class ZWindowTest : public ::testing::Test
{
protected:
    ZWindowWorld world;
    ZWindowTestApp app;

    // Each call builds a new window from the type XML with the given attributes, inner elements
    // and size. The default size is 200x100.
    boost::shared_ptr<ZWindow> Make(const std::string& attributes, const std::string& inner = "", int width = 200,
                                     int height = 100)
    {
        return boost::shared_ptr<ZWindow>(new ZWindow(ParseWindowElement(WindowTypeXML(attributes, inner, width, height)), &app));
    }
    // A shown window with one recording view covering (10, 10)-(60, 40).
    boost::shared_ptr<ZWindow> ShownWithView(ZRecordingWindowView*& view, int options = 0)
    {
        // The view is added before the native window is created, so it is already in the tree when
        // the window is shown.
        auto window = Make("");
        auto child = boost::shared_ptr<ZRecordingWindowView>(
            new ZRecordingWindowView("child", ZRect(10, 10, 60, 40), &app, options));
        // A raw pointer into the view tree. It stays valid only while the returned window keeps
        // the view.
        view = child.get();
        window->GetRootView()->AddSubview(child);
        window->CreateNativeWindow(nullptr, ZWindowHandle{});
        window->Show();
        return window;
    }
};

TEST_F(ZWindowTest, ConstructionReadsTheDescription)
{
    struct Case
    {
        std::string attributes;
        int titleStyle, closeStyle, maxfps;
        bool resize;
    };
    // The expected values come from each attribute set: an unknown titlestyle gives 0, and
    // maxfps="0" gives the same 30 as no maxfps. A tool window's close style is 2 only with
    // titlestyle="app" in these cases.
    const Case cases[] = {
        {"", 0, 0, 30, true},
        {"maxfps=\"0\"", 0, 0, 30, true},
        {"maxfps=\"60\" resize=\"false\"", 0, 0, 60, false},
        {"titlestyle=\"foo\"", 0, 0, 30, true},
        {"titlestyle=\"app-doc\" closestyle=\"doc\"", 1, 1, 30, true},
        {"titlestyle=\"app\" tool=\"true\"", 3, 2, 30, true},          // a tool window hides by default
        {"tool=\"true\" closestyle=\"app\"", 0, 0, 30, true},
    };
    for (const Case& c : cases) {
        auto window = Make(c.attributes);
        EXPECT_EQ(window->GetTitleStyle(), c.titleStyle) << c.attributes;
        EXPECT_EQ(window->GetCloseStyle(), c.closeStyle) << c.attributes;
        EXPECT_EQ(window->GetMaxFrameRate(), c.maxfps) << c.attributes;
        EXPECT_EQ(window->IsResizable(), c.resize) << c.attributes;
        EXPECT_EQ(window->GetFrameRate(), 15) << c.attributes; // maxfps sets no rate
    }
    auto window = Make("");
    // The position and size come from the rect that WindowTypeXML writes.
    EXPECT_EQ(window->GetPosition(), ZPoint(10, 20));
    EXPECT_EQ(window->GetLocalBounds(), ZRect(0, 0, 200, 100));
    EXPECT_STREQ(window->GetRootView()->GetName(), "w");

    try {
        // Having no rect at all is an error.
        ZWindow noRect(ParseWindowElement("<windowtype name=\"w\"/>"), &app);
        FAIL() << "a window without bounds was built";
    } catch (const ZException& e) {
        EXPECT_EQ(e.GetMessage().ToUTF8String(), "XML Parser error: No bounds information found in Window!\n");
    }
    // A rect without a width is accepted; the right edge it yields is checked below.
    ZWindow noWidth(ParseWindowElement("<windowtype name=\"w\"><rect left=\"0\" top=\"0\" height=\"5\"/></windowtype>"), &app);
    EXPECT_EQ(noWidth.GetLocalBounds().right, -1);
}

TEST_F(ZWindowTest, TitleStyles)
{
    auto named = MakeDocument(&app, "Media File", "Take 1");
    auto unnamed = MakeDocument(&app, "Media File", "");
    struct Case
    {
        const char* style;
        ZDocument* document;
        const char* expected;
    };
    // For "app-doc", a document with an empty name gives just "App", with no separator.
    const Case cases[] = {
        {"title", named.get(), "Window Title"}, {"app-doc", named.get(), "App - Take 1"},
        {"app-doc", unnamed.get(), "App"},      {"doc", named.get(), "Take 1"},
        {"app", named.get(), "App"},
    };
    for (const Case& c : cases) {
        auto window = Make(std::string("title=\"Window Title\" titlestyle=\"") + c.style + "\"");
        window->CreateNativeWindow(nullptr, ZWindowHandle{});
        // Builds the title from the given document. Both the window's copy and the native window's
        // title are checked.
        window->UpdateTitle(c.document);
        EXPECT_EQ(window->GetTitle().ToUTF8String(), c.expected) << c.style;
        EXPECT_EQ(window->GetNativeWindow()->GetTitle(), c.expected) << c.style;
    }
}

// A title in UTF-8 (what the dialogs write) is read as such; a description's Windows-1252 byte still
// reads as its character.
TEST_F(ZWindowTest, TitlesAreReadAsUTF8OrWindows1252)
{
    const std::pair<std::string, std::string> cases[] = {
        {"Жук λ 日 łő – é", "Жук λ 日 łő – é"},
        {"Caf\xe9 \x80", "Café €"},
    };
    for (const auto& [attribute, expected] : cases) {
        auto window = Make("title=\"" + attribute + "\" titlestyle=\"title\"");
        window->CreateNativeWindow(nullptr, ZWindowHandle{});
        // Style "title" ignores the document, so null is enough.
        window->UpdateTitle(nullptr);
        EXPECT_EQ(window->GetTitle().ToUTF8String(), expected);
        EXPECT_EQ(window->GetNativeWindow()->GetTitle(), expected);
    }
}

TEST_F(ZWindowTest, CloseStyles)
{
    auto plain = Make("");
    // A plain window handles ZCLOSE by sending the app a single ZWINDOWCLOSED.
    plain->HandleZMessage(boost::shared_ptr<ZMessage>(new ZMessage(ZCLOSE)));
    EXPECT_EQ(app.codes, std::vector<int>{ZWINDOWCLOSED});

    auto tool = Make("tool=\"true\"");
    tool->CreateNativeWindow(nullptr, ZWindowHandle{});
    tool->Show();
    ASSERT_TRUE(tool->IsVisible());
    // A tool window handles ZCLOSE by hiding, and sends the app nothing else.
    tool->HandleZMessage(boost::shared_ptr<ZMessage>(new ZMessage(ZCLOSE)));
    EXPECT_FALSE(tool->IsVisible());
    EXPECT_EQ(app.codes.size(), 1u);
}

TEST_F(ZWindowTest, FrameTimerFollowsAnimatedViewsAndRateChanges)
{
    ZRecordingWindowView* view = nullptr;
    auto window = ShownWithView(view);
    window->AddAnimatedView(view);
    // The first animated view starts the frame timer at the default 15 fps and tells the view that
    // rate.
    int timer = window->GetFrameTimer();
    ASSERT_NE(timer, -1);
    // 1000000/15 is 66666 us, which is 66 whole milliseconds.
    EXPECT_EQ(ZWindow::GetTimerPeriod(timer), 66u); // 66666 us in whole milliseconds
    EXPECT_EQ(view->rates, std::vector<float>{15.0f});

    // Only stored as requested here; the running rate changes at the next tick.
    window->SetFrameRate(25);
    EXPECT_EQ(window->GetFrameRate(), 15); // taken over at the next tick only
    // The first tick at 66 ms switches to 25 fps: 1000000/25 is 40000 us, so the timer is
    // restarted at 40 ms.
    world.loop.Advance(66);
    EXPECT_EQ(window->GetFrameRate(), 25);
    EXPECT_EQ(ZWindow::GetTimerPeriod(window->GetFrameTimer()), 40u);
    EXPECT_EQ(view->rates.back(), 25.0f);
    EXPECT_EQ(view->ticks, 1);
    // Two ticks of 40 ms fit in 80 ms, which brings the count from 1 to 3.
    world.loop.Advance(80);
    EXPECT_EQ(view->ticks, 3);

    window->SetFrameRate(0); // clamped: no division by zero at the tick
    EXPECT_EQ(window->GetRequestedFrameRate(), 1);

    // With no animated views left, the frame timer is stopped and its id no longer maps to any
    // window.
    window->RemoveAnimatedView(view);
    EXPECT_EQ(window->GetFrameTimer(), -1);
    EXPECT_EQ(ZWindow::FindTimerWindow(timer), nullptr);
    window->AddAnimatedView(view);
    EXPECT_NE(window->GetFrameTimer(), -1);
}

TEST_F(ZWindowTest, DestroyedWindowKillsEveryTimer)
{
    ZRecordingWindowView* view = nullptr;
    auto window = ShownWithView(view);
    window->AddAnimatedView(view);
    // 10000 us becomes a 10 ms timer in the window's table, next to the frame timer.
    int viewTimer = window->StartTimer(10000);
    int frameTimer = window->GetFrameTimer();
    // This shared_ptr is the only reference shown here, so the reset destroys the window. The
    // window must remove both timers from the loop.
    window.reset();
    EXPECT_EQ(ZWindow::FindTimerWindow(viewTimer), nullptr);
    EXPECT_EQ(ZWindow::FindTimerWindow(frameTimer), nullptr);
    EXPECT_EQ(world.loop.GetTimerCount(), 0u);
    // With no timers left in the loop, this only shows that nothing fires.
    world.loop.Advance(200); // nothing fires into the freed window
}

TEST_F(ZWindowTest, DeclinedTimersGoToTheRootView)
{
    ZRecordingWindowView* view = nullptr;
    auto window = ShownWithView(view);
    // 33333 us becomes a 33 ms period.
    int id = window->StartTimer(33333);
    EXPECT_EQ(ZWindow::GetTimerPeriod(id), 33u);
    world.loop.Advance(33);
    // The window does not handle the timer itself; the child view records the id when it fires.
    EXPECT_EQ(view->timers, std::vector<std::uint32_t>{static_cast<std::uint32_t>(id)});
}

TEST_F(ZWindowTest, ClicksAndFocus)
{
    ZRecordingWindowView* view = nullptr;
    auto window = ShownWithView(view, ZView::kNavigable);
    ZNativeWindow* native = window->GetNativeWindow();
    view->SetFocus(true);
    ASSERT_EQ(window->GetFocusView(), view);

    // A mouse-down without a tracking view clears the focus before any view sees it.
    native->OnButton(3, true, ZPoint(20, 15), {.shift = true, .alt = true}, 100);
    EXPECT_EQ(window->GetFocusView(), nullptr);
    ASSERT_TRUE(view->last);
    EXPECT_EQ(view->last->mCode, ZMOUSEDOWN);
    std::uint32_t mods = 0;
    view->last->FindUInt32("MouseMods", &mods);
    // The shift and alt flags reach the view as bits in "MouseMods"; the expected mask is fixed by
    // the test.
    EXPECT_EQ(mods, 1u | 2u | 8u);

    // Keys and characters reach the focus view.
    view->SetFocus(true);
    view->codes.clear();
    native->OnKey(0xff09, 9, true, {});  // Tab: the view's key, the character is dropped
    native->OnKey('a', U'a', true, {});
    native->OnKey(0xff1b, 27, true, {}); // Escape types nothing
    native->OnKey('A' , 0, false, {});
    // Of these keys, only 'a' produces a ZTEXTINPUT. The key-up of 'A' carries no character.
    ASSERT_GE(view->codes.size(), 1u);
    EXPECT_EQ(view->codes[0], ZKEYDOWN);
    EXPECT_EQ(std::count(view->codes.begin(), view->codes.end(), ZTEXTINPUT), 1);

    // The wheel: one notch each way.
    view->codes.clear();
    native->OnWheel(ZPoint(20, 15), -1, {});
    ASSERT_TRUE(view->last);
    std::int32_t delta = 0;
    view->last->FindInt32("WheelDelta", &delta);
    EXPECT_EQ(delta, -1);
}

// Without a focus view a key is the application's: its command list gets it as a hot key.
TEST_F(ZWindowTest, KeysWithoutAFocusViewReachTheCommandListAsHotKeys)
{
    // Two commands share the hotkey key value 9; the shift flag tells them apart.
    app.AddCommandList(ParseWindowElement(
        "<commandlist>"
        "<command name=\"Next\" target=\"app\"><hotkey key=\"9\"/><message id=\"ZPLAY\"/></command>"
        "<command name=\"Back\" target=\"app\"><hotkey key=\"9\" shift=\"true\"/><message id=\"ZSTOP\"/></command>"
        "<command name=\"Save\" target=\"app\"><hotkey key=\"83\" control=\"true\"/><message id=\"ZSAVE\"/></command>"
        "</commandlist>"));
    ZRecordingWindowView* view = nullptr;
    auto window = ShownWithView(view, ZView::kNavigable);
    // A navigable view does not take the focus by itself, so keys go to the command list.
    ASSERT_EQ(window->GetFocusView(), nullptr);
    struct Case
    {
        const char* name;
        uint32_t keysym;
        char32_t character;
        ZNativeModifiers mods;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"Tab", 0xff09, 9, {}, {ZPLAY}},
        {"Shift+Tab", 0xfe20, 9, {.shift = true}, {ZSTOP}},
        {"Control+S", 's', U's', {.control = true}, {ZSAVE}},
        {"Left, bound to nothing", 0xff51, 0, {}, {}},
    };
    for (const Case& c : cases) {
        app.codes.clear();
        window->GetNativeWindow()->OnKey(c.keysym, c.character, true, c.mods);
        EXPECT_EQ(app.codes, c.expected) << c.name;
    }
    // Keys that become hot keys never reach the view.
    EXPECT_EQ(std::count(view->codes.begin(), view->codes.end(), ZKEYDOWN), 0);

    // With a focus view Tab is the view's.
    view->SetFocus(true);
    app.codes.clear();
    window->GetNativeWindow()->OnKey(0xff09, 9, true, {});
    EXPECT_TRUE(app.codes.empty());
    EXPECT_EQ(std::count(view->codes.begin(), view->codes.end(), ZKEYDOWN), 1);
}

// During a drag the tracking view gets every pointer message in its own coordinates, wherever the
// pointer is (the view lies at (10, 10)).
TEST_F(ZWindowTest, DuringADragTheTrackingViewGetsItsOwnPoints)
{
    ZRecordingWindowView* view = nullptr;
    auto window = ShownWithView(view);
    // The view asks to track, so the mouse-down below makes it the tracking view.
    view->tracks = true;
    ZNativeWindow* native = window->GetNativeWindow();
    native->OnButton(1, true, ZPoint(20, 20), {}, 0);
    ASSERT_EQ(window->GetTrackingView(), view);
    struct Case
    {
        const char* name;
        std::function<void()> input;
        int code;
        const char* item;
        ZPoint expected;
    };
    // View-local points are the window point minus the view origin (10, 10): (70,50) becomes
    // (60,40), (5,3) becomes (-5,-7) and (100,90) becomes (90,80).
    const Case cases[] = {
        {"a move outside the view", [&] { native->OnMotion(ZPoint(70, 50), {}); }, ZMOUSEMOVED, "MovePoint",
         ZPoint(60, 40)},
        {"a click of another button", [&] { native->OnButton(3, true, ZPoint(5, 3), {}, 1000); }, ZMOUSEDOWN,
         "ClickPoint", ZPoint(-5, -7)},
        {"a double click", [&] { native->OnButton(3, true, ZPoint(5, 3), {}, 1100); }, ZMOUSEDOUBLECLICK,
         "ClickPoint", ZPoint(-5, -7)},
        {"the release that ends it", [&] { native->OnButton(1, false, ZPoint(100, 90), {}, 1200); }, ZMOUSEUP,
         "UpPoint", ZPoint(90, 80)},
    };
    for (const Case& c : cases) {
        view->last.reset();
        c.input();
        ASSERT_TRUE(view->last) << c.name;
        EXPECT_EQ(view->last->mCode, c.code) << c.name;
        ZPoint point;
        EXPECT_TRUE(view->last->FindPoint(c.item, &point)) << c.name;
        EXPECT_EQ(point, c.expected) << c.name;
    }
    // Releasing the button that started the drag ends the tracking.
    EXPECT_EQ(window->GetTrackingView(), nullptr);
}

// A window a dialog of the application disables: the pointer does nothing there and a click
// neither gives it the focus nor is passed on; the wheel still works. Enabled again, it takes clicks.
TEST_F(ZWindowTest, AModalDisabledWindowTakesNoPointerInputButTheWheel)
{
    ZRecordingWindowView* view = nullptr;
    auto window = ShownWithView(view);
    ZNativeWindow* native = window->GetNativeWindow();
    // A second window takes the native focus, so the disabled window can be checked for not taking
    // it back.
    auto other = Make("");
    other->CreateNativeWindow(nullptr, ZWindowHandle{});
    other->Show();
    other->GetNativeWindow()->SetFocus();
    window->HandleZMessage(boost::shared_ptr<ZMessage>(new ZMessage(ZMODALDISABLE)));
    // Keeps only the pointer codes the view received and clears the log, so each check sees only
    // the input sent since the last call.
    auto pointerCodes = [&] {
        std::vector<int> codes;
        for (int code : view->codes)
            if (code == ZMOUSEMOVED || code == ZMOUSEENTERED || code == ZMOUSEDOWN || code == ZMOUSEUP ||
                code == ZMOUSEDOUBLECLICK || code == ZMOUSEWHEEL_CODE)
                codes.push_back(code);
        view->codes.clear();
        return codes;
    };
    view->codes.clear();

    // As the user does it: a move, a click, a second click close enough to be a double one.
    native->OnMotion(ZPoint(20, 20), {});
    native->OnButton(1, true, ZPoint(20, 20), {}, 0);
    native->OnButton(1, false, ZPoint(20, 20), {}, 10);
    // The second press is 100 ms after the first, close enough to be a double click.
    native->OnButton(1, true, ZPoint(20, 20), {}, 100);
    native->OnButton(1, false, ZPoint(20, 20), {}, 110);
    EXPECT_EQ(pointerCodes(), std::vector<int>{});
    EXPECT_FALSE(native->HasFocus());
    // While disabled, mouse activation answers that the window is not activated and the click is
    // eaten.
    EXPECT_EQ(native->Send(wm::kMouseActivate, 0, 0), wm::kNoActivateAndEat);
    // Every pointer message the window may be sent, each on its own.
    for (unsigned message : {wm::kMouseMove, wm::kLButtonDown, wm::kRButtonDown, wm::kMButtonDown, wm::kLButtonUp,
                             wm::kRButtonUp, wm::kMButtonUp, wm::kLButtonDoubleClick, wm::kRButtonDoubleClick,
                             wm::kMButtonDoubleClick}) {
        // The point is packed as 20, 20, the same point the view covers.
        EXPECT_EQ(native->Send(message, 0, static_cast<intptr_t>(wm::MakeLong(20, 20))), 0) << message;
        EXPECT_EQ(pointerCodes(), std::vector<int>{}) << message;
    }
    EXPECT_FALSE(native->HasFocus());
    native->OnWheel(ZPoint(20, 20), 1, {});
    EXPECT_EQ(pointerCodes(), std::vector<int>{ZMOUSEWHEEL_CODE});

    window->HandleZMessage(boost::shared_ptr<ZMessage>(new ZMessage(ZMODALENABLE)));
    // Once enabled, mouse activation returns -1 and no longer refuses.
    EXPECT_EQ(native->Send(wm::kMouseActivate, 0, 0), -1);
    // At 5000 ms this press is far from the earlier clicks, so it arrives as a plain ZMOUSEDOWN.
    native->OnButton(1, true, ZPoint(20, 20), {}, 5000);
    EXPECT_EQ(pointerCodes(), std::vector<int>{ZMOUSEDOWN});
    EXPECT_TRUE(native->HasFocus());
}

// Sized from outside (the user or the host), the window and its view tree take the new size; the
// off-screen buffer keeps its own until the window itself is sized.
TEST_F(ZWindowTest, SizingFromOutsideResizesTheViewTreeButNotTheBuffer)
{
    ZRecordingWindowView* view = nullptr;
    auto window = ShownWithView(view);
    ZNativeWindow* native = window->GetNativeWindow();
    // Clears the damage from the first show, so the damage checked below comes from the resize.
    world.backend.PaintPending();
    const ZRect at = native->GetWindowRect();
    // Keeps the top-left corner and changes only the size to 300x150.
    native->OnConfigure(ZRect(at.left, at.top, at.left + 300, at.top + 150));
    EXPECT_EQ(window->GetLocalBounds(), ZRect(0, 0, 300, 150));
    EXPECT_EQ(window->GetRootView()->GetFrame(), ZRect(0, 0, 300, 150));
    EXPECT_TRUE(native->HasDamage()) << "the new size is painted";
    ASSERT_NE(window->GetBackBuffer(), nullptr);
    // The buffer is still 200 wide after the outside resize.
    EXPECT_EQ(window->GetBackBuffer()->GetWidth(), 200);
    // Sizing through the window itself is what makes the back buffer follow.
    window->SetSize(300, 150);
    EXPECT_EQ(window->GetBackBuffer()->GetWidth(), 300);
    EXPECT_EQ(window->GetBackBuffer()->GetHeight(), 150);
}

TEST_F(ZWindowTest, FocusNextViewWraps)
{
    auto window = Make("");
    std::vector<ZRecordingWindowView*> views;
    for (int i = 0; i < 3; ++i) {
        auto v = boost::shared_ptr<ZRecordingWindowView>(
            new ZRecordingWindowView(std::string("v").append(std::to_string(i)).c_str(), ZRect(0, i * 10, 10, i * 10 + 9), &app,
                                     ZView::kNavigable));
        views.push_back(v.get());
        window->GetRootView()->AddSubview(v);
    }
    // Attaches the views without a native window, which this test never creates.
    window->AttachViews();
    views[2]->SetFocus(true);
    // Moving on from the last navigable view wraps to the first.
    window->FocusNextView();
    EXPECT_EQ(window->GetFocusView(), views[0]);
    window->FocusNextView();
    EXPECT_EQ(window->GetFocusView(), views[1]);
}

TEST_F(ZWindowTest, InterruptedDragEndsTheEdit)
{
    struct Case
    {
        const char* name;
        void (*interrupt)(ZNativeWindow&);
    };
    // Each way of losing a drag must end the tracking and close the edit opened on the element.
    const Case cases[] = {
        {"capture lost", [](ZNativeWindow& n) { n.OnCaptureLost(); }},
        {"window hidden", [](ZNativeWindow& n) { n.Show(false); }},
        {"window destroyed", [](ZNativeWindow& n) { n.OnDestroyed(); }},
    };
    // A fresh window for each case, so no tracking state carries over from one case to the next.
    for (const Case& c : cases) {
        app.edits.clear();
        ZRecordingWindowView* view = nullptr;
        auto window = ShownWithView(view);
        view->tracks = true;
        // The element the view edits while it tracks; app.edits records "begin Gain" and "end
        // Gain" for it.
        view->element = boost::shared_ptr<ZElement>(new ZElement(ParseWindowElement("<element name=\"Gain\"/>"), &app));
        window->GetNativeWindow()->OnButton(1, true, ZPoint(20, 20), {}, 0);
        ASSERT_EQ(window->GetTrackingView(), view) << c.name;
        ASSERT_TRUE(window->GetNativeWindow()->HasCapture()) << c.name;
        c.interrupt(*window->GetNativeWindow());
        EXPECT_EQ(window->GetTrackingView(), nullptr) << c.name;
        EXPECT_EQ(app.edits, (std::vector<std::string>{"begin Gain", "end Gain"})) << c.name;
    }
}

TEST_F(ZWindowTest, PointerLeavingTellsTheMouseOverView)
{
    ZRecordingWindowView* view = nullptr;
    auto window = ShownWithView(view);
    // The first motion over the view sends it ZMOUSEENTERED.
    window->GetNativeWindow()->OnMotion(ZPoint(20, 20), {});
    EXPECT_EQ(std::count(view->codes.begin(), view->codes.end(), ZMOUSEENTERED), 1);
    window->GetNativeWindow()->OnPointerLeft();
    EXPECT_EQ(view->codes.back(), ZMOUSELEFT);
    EXPECT_EQ(window->GetMouseOverView(), nullptr);
}

TEST_F(ZWindowTest, DialogSetsTheModalFlagUntilItGoes)
{
    auto plain = Make("");
    auto dialog = Make("dialog=\"true\"");
    // Creating a dialog's native window turns on the app's modal flag.
    dialog->CreateNativeWindow(nullptr, ZWindowHandle{});
    EXPECT_TRUE(app.IsModal());
    // The app is modal, so the close message from another window is dropped and the app gets
    // nothing.
    plain->HandleZMessage(boost::shared_ptr<ZMessage>(new ZMessage(ZCLOSE))); // dropped
    EXPECT_TRUE(app.codes.empty());
    // Destroying the dialog turns the flag off again.
    dialog.reset();
    EXPECT_FALSE(app.IsModal());
    plain->HandleZMessage(boost::shared_ptr<ZMessage>(new ZMessage(ZCLOSE)));
    EXPECT_EQ(app.codes, std::vector<int>{ZWINDOWCLOSED});
}

TEST_F(ZWindowTest, PaintsIntoTheBackBufferAndPresents)
{
    ZRecordingWindowView* view = nullptr;
    auto window = ShownWithView(view);
    ASSERT_NE(window->GetBackBuffer(), nullptr);
    // The drawing context borrows the buffer; the window alone frees it.
    EXPECT_EQ(window->GetDrawingContext()->GetGraphics(), window->GetBackBuffer()->GetGraphics());
    world.backend.PaintPending();
    EXPECT_FALSE(window->GetNativeWindow()->HasDamage());
    // Presenting copies one pixel per point of the 200x100 window to the screen.
    EXPECT_EQ(world.backend.GetScreenPixels(window->GetHandle()).size(), 200u * 100u);
}

TEST_F(ZWindowTest, WindowWithoutBackBufferStillValidatesItsDamage)
{
    // At 0x0 no back buffer is made.
    auto window = Make("", "", 0, 0);
    window->CreateNativeWindow(nullptr, ZWindowHandle{});
    window->Show();
    EXPECT_EQ(window->GetBackBuffer(), nullptr);
    window->SetSize(0, 0);
    // The move damages the window even though there is no buffer to paint from.
    window->GetNativeWindow()->Move(ZRect(0, 0, 30, 30), true);
    world.backend.PaintPending();
    EXPECT_FALSE(window->GetNativeWindow()->HasDamage());
    // The damage was cleared by the paint before, so a second paint finds nothing pending.
    EXPECT_EQ(world.backend.PaintPending(), 0u);
}

TEST_F(ZWindowTest, WithoutNativeWindowNativeStepsDoNothing)
{
    auto window = Make("title=\"T\"");
    // None of these calls needs a native window; each returns without effect.
    window->Show();
    window->Hide();
    window->InvalidateRect(ZRect(0, 0, 5, 5));
    window->UpdateNow();
    window->UpdateTitle(nullptr);
    EXPECT_FALSE(window->IsVisible());
    // Built from the position (10, 20) and the size 200x100.
    EXPECT_EQ(window->GetOuterRect(), ZRect(10, 20, 210, 120));
    // Without a native window the views are still attached.
    EXPECT_TRUE(window->IsAttached());
}

TEST(ZWindowClassTest, RegistrationFollowsAttachAndDetach)
{
    // The module value becomes the instance of the registered classes and is checked in the record
    // below.
    ZWindowClassTable::SetResourceModule(0xabc);
    ZWindow::RegisterWindowClass();
    EXPECT_NE(RegisterHelperWindowClass(), 0);
    ZWindowClassRecord record = ZWindow::GetWindowClass();
    EXPECT_EQ(record.size, 48u);
    EXPECT_EQ(record.style, 11u);
    EXPECT_EQ(record.className, "ZWindowClass");
    EXPECT_EQ(record.instance, 0xabcu);
    // The expected values in the record are fixed by the test.
    EXPECT_EQ(record.icon, 0u); // the module carries no icon resource
    EXPECT_TRUE(ZWindowClassTable::IsRegistered("ZInvisibleWindow", 0xabc));

    ZWindow::UnregisterWindowClass();
    // Unregistering the helper class reports success.
    EXPECT_TRUE(ZWindow::UnregisterHelperWindowClass());
    EXPECT_FALSE(ZWindowClassTable::IsRegistered("ZWindowClass", 0xabc));
    EXPECT_FALSE(ZWindowClassTable::IsRegistered("ZInvisibleWindow", 0xabc));
    ZWindow::RegisterWindowClass(); // a later attach registers again
    EXPECT_TRUE(ZWindowClassTable::IsRegistered("ZWindowClass", 0xabc));
    ZWindow::UnregisterWindowClass();
    // Puts the module value back to 0 so it does not stay set after this test.
    ZWindowClassTable::SetResourceModule(0);
}

TEST_F(ZWindowTest, UnregisteredClassLeavesTheWindowWithoutNativeWindow)
{
    ZWindow::UnregisterWindowClass();
    auto window = Make("");
    // The class is not registered, so no native window is created, and the Show that follows has
    // nothing to show.
    window->CreateNativeWindow(nullptr, ZWindowHandle{});
    EXPECT_EQ(window->GetNativeWindow(), nullptr);
    window->Show();
    EXPECT_FALSE(window->IsVisible());
    // Registers the class again so later windows can still get native windows.
    ZWindow::RegisterWindowClass();
}

} // namespace
} // namespace osmy
