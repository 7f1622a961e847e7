#include "WindowTestSupport.h"

#include "ZCommand.h"
#include "ZCommandList.h"
#include "ZDocumentManager.h"
#include "ZException.h"
#include "ZMenu.h"
#include "ZMDICaption.h"
#include "ZMenuBarModel.h"
#include "ZNativeMessages.h"
#include "ZPopupMenuModel.h"

#include <gtest/gtest.h>

namespace osmy {
namespace {

using namespace test;

constexpr uint32_t kAltL = 0xffe9, kRight = 0xff53, kReturnKey = 0xff0d, kEscape = 0xff1b;

// Answers a scripted native id and records what was opened where.
class BarTracker : public ZMenuTracker
{
public:
    int Track(ZMenu& menu, int x, int y, ZWindowHandle owner) override
    {
        opened.push_back(&menu);
        at = ZPoint(x, y);
        this->owner = owner;
        entries = menu.GetEntries();
        return answer;
    }
    int answer = 0;
    std::vector<ZMenu*> opened;
    ZPoint at{0, 0};
    ZWindowHandle owner{};
    std::vector<ZMenuEntry> entries;
};

class ZFrameWindowTest : public ::testing::Test
{
protected:
    ZWindowWorld world;
    ZMDITestApp app;
    BarTracker tracker;
    ZMenuTracker* previous = nullptr;
    ZWindowManager* manager = nullptr;

    ZFrameWindowTest() { ZWindowManager::InstallMaker(); }
    ~ZFrameWindowTest() override
    {
        ZMenu::SetTracker(previous);
        ZApp::SetWindowManagerMaker(nullptr);
    }
    void SetUp() override
    {
        previous = ZMenu::SetTracker(&tracker);
        app.Start();
        ASSERT_TRUE(app.IsBuilt());
        manager = dynamic_cast<ZWindowManager*>(app.GetWindowManager());
        ASSERT_NE(manager, nullptr);
    }
    boost::shared_ptr<ZWindow> Make(const std::string& attributes)
    {
        return boost::shared_ptr<ZWindow>(new ZWindow(ParseWindowElement(WindowTypeXML(attributes)), &app));
    }
    boost::shared_ptr<ZDocument> AddDocument(const char* type, const char* name)
    {
        boost::shared_ptr<ZDocument> document = MakeDocument(&app, type, name);
        app.GetDocumentManager()->AddDocument(document);
        app.DrainQueue();
        return document;
    }
    static void Key(ZWindow& window, uint32_t keysym, bool alt = false)
    {
        ZNativeModifiers mods;
        mods.alt = alt;
        window.GetNativeWindow()->OnKey(keysym, 0, true, mods);
        window.GetNativeWindow()->OnKey(keysym, 0, false, mods);
    }
    static std::vector<std::string> Texts(const std::vector<ZMenuEntry>& entries)
    {
        std::vector<std::string> texts;
        for (const ZMenuEntry& entry : entries)
            texts.push_back(entry.separator ? "-" : entry.text.ToStdString());
        return texts;
    }
};

using ZMenuBarTest = ZFrameWindowTest;
using ZMDITest = ZFrameWindowTest;

// Records the codes of the messages a window routes.
class ZCodeLog : public ZMessageHook
{
public:
    void HandleMessage(boost::shared_ptr<ZMessage> message) override { codes.push_back(message->mCode); }
    std::vector<int> codes;
};

// An MDI frame with children for "One" and "Two", and a pointer as the server gives it: a press
// on a child's caption reaches the child; the frame then holds the pointer, so the moves and the
// release reach the frame, in its window coordinates.
class ZMDICaptionTest : public ZFrameWindowTest
{
protected:
    void SetUp() override
    {
        ZFrameWindowTest::SetUp();
        AddDocument("Frame", "F");
        frame = manager->GetWindow(0);
        for (const char* name : {"One", "Two"})
            documents.push_back(AddDocument("Media File", name));
        ASSERT_EQ(frame->GetMDIChildren().size(), 2u);
        one = frame->GetMDIChildren()[0];
        two = frame->GetMDIChildren()[1];
        holder = frame->GetNativeWindow();
    }
    // A child's window point in the frame's window coordinates.
    ZPoint OnFrame(ZWindow& child, const ZPoint& point) const
    {
        const ZRect r = child.GetNativeWindow()->GetWindowRect();
        return ZPoint(r.left + point.x, r.top + point.y + holder->GetFrameTop());
    }
    void Press(ZWindow& child, const ZPoint& point)
    {
        child.GetNativeWindow()->OnButton(1, true, point, {}, time += 1000);
    }
    void Release(const ZPoint& framePoint) { holder->OnButton(1, false, framePoint, {}, time += 10); }
    void ClickBox(ZWindow& child, ZMDICaption::Part part)
    {
        const ZRect box = child.GetMDICaption()->GetPartRect(part);
        const ZPoint at((box.left + box.right) / 2, (box.top + box.bottom) / 2);
        const ZPoint release = OnFrame(child, at);
        Press(child, at);
        Release(release);
    }
    static ZRect RectOf(ZWindow* child) { return child->GetNativeWindow()->GetWindowRect(); }
    // The application's plain window "editor", beside the frame.
    boost::shared_ptr<ZWindow> OpenEditor()
    {
        boost::shared_ptr<ZMessage> open(new ZMessage(ZWINNEW));
        open->AddDocument("Document", boost::shared_ptr<ZDocument>());
        open->AddString("WindowName", ZString("editor"));
        manager->HandleZMessage(open);
        return manager->GetWindow(manager->GetWindowCount() - 1);
    }
    // The frame sized from outside (the user, through the window manager) to a client area of
    // the given size below its menu bar.
    void SizeFrame(int width, int height)
    {
        const ZRect r = holder->GetWindowRect();
        holder->OnConfigure(ZRect(r.left, r.top, r.left + width, r.top + holder->GetFrameTop() + height));
    }

    boost::shared_ptr<ZWindow> frame;
    std::vector<boost::shared_ptr<ZDocument>> documents;
    ZWindow* one = nullptr;
    ZWindow* two = nullptr;
    ZNativeWindow* holder = nullptr;
    uint64_t time = 0;
};

// Frame and plain windows show the application's menu bar above the client area; the other
// kinds do not.
TEST_F(ZMenuBarTest, FrameAndPlainWindowsShowTheBarAboveTheClient)
{
    struct Case
    {
        const char* attributes;
        bool bar;
    };
    const Case cases[] = {{"", true},  {"resize=\"false\"", true}, {"tool=\"true\"", false},
                          {"dialog=\"true\"", false}, {"mdiframe=\"true\"", true}};
    for (const Case& c : cases) {
        auto window = Make(c.attributes);
        EXPECT_EQ(window->GetOuterRect(), ZRect(10, 20, 210, 120)) << "before the native window: " << c.attributes;
        window->CreateNativeWindow(nullptr, ZWindowHandle{});
        ASSERT_NE(window->GetNativeWindow(), nullptr);
        EXPECT_EQ(window->GetMenuBarModel() != nullptr, c.bar) << c.attributes;
        const int bar = c.bar ? ZMenuBarModel::kHeight : 0;
        EXPECT_EQ(window->GetOuterRect(), ZRect(10, 20, 210, 120 + bar)) << c.attributes;
        EXPECT_EQ(window->GetNativeWindow()->GetWindowRect(), window->GetOuterRect()) << c.attributes;
        EXPECT_EQ(window->GetNativeWindow()->GetClientRect(), ZRect(0, 0, 200, 100)) << c.attributes;
        EXPECT_EQ(window->GetScreenOrigin(), ZPoint(10, 20 + bar)) << c.attributes;
    }
    // An application without a menu bar: nothing above the client.
    ZWindowTestApp plain;
    auto window = boost::shared_ptr<ZWindow>(new ZWindow(ParseWindowElement(WindowTypeXML("")), &plain));
    window->CreateNativeWindow(nullptr, ZWindowHandle{});
    EXPECT_EQ(window->GetMenuBarModel(), nullptr);
    EXPECT_EQ(window->GetOuterRect(), ZRect(10, 20, 210, 120));
}

TEST_F(ZMenuBarTest, ClicksOnTheBarOpenItsSubmenusAndPicksReachTheCommandList)
{
    auto window = Make("");
    auto view = boost::shared_ptr<ZRecordingWindowView>(new ZRecordingWindowView("v", ZRect(0, 0, 200, 100), &app, 0));
    window->GetRootView()->AddSubview(view);
    window->CreateNativeWindow(nullptr, ZWindowHandle{});
    window->Show();
    ZNativeWindow* native = window->GetNativeWindow();
    ZMenuBarModel* bar = window->GetMenuBarModel();
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->CountItems(), 4);

    // The pointer moving from the client onto the bar leaves the client's views.
    native->OnMotion(ZPoint(50, ZMenuBarModel::kHeight + 10), {});
    EXPECT_EQ(window->GetMouseOverView(), view.get());
    native->OnMotion(ZPoint(50, 5), {});
    EXPECT_EQ(window->GetMouseOverView(), nullptr);
    EXPECT_EQ(view->codes.back(), ZMOUSELEFT);

    // Below the bar, the client gets client points.
    struct Hook : ZMessageHook
    {
        void HandleMessage(boost::shared_ptr<ZMessage> message) override { message->FindPoint("ClickPoint", &point); }
        ZPoint point{-1, -1};
    };
    auto hook = boost::make_shared<Hook>();
    window->AddMessageHook(ZMOUSEDOWN, hook);
    native->OnButton(1, true, ZPoint(5, ZMenuBarModel::kHeight + 7), {}, 1000);
    native->OnButton(1, false, ZPoint(5, ZMenuBarModel::kHeight + 7), {}, 1010);
    EXPECT_EQ(hook->point, ZPoint(5, 7));
    EXPECT_TRUE(tracker.opened.empty());

    // The command's label changed: the application refreshes the submenu before it opens.
    boost::shared_ptr<ZCommand> mark;
    ASSERT_TRUE(app.GetCommandManager()->FindCommand(ZString("Mark"), mark));
    mark->SetLabel("Re&mark");
    tracker.answer = 300;
    const ZRect file = bar->GetItemRect(0);
    native->OnButton(1, true, ZPoint(file.left + 3, 5), {}, 2000);
    ASSERT_EQ(tracker.opened.size(), 1u);
    EXPECT_EQ(tracker.opened[0], window->GetMenuBarModel()->GetEntry(0)->submenu.get());
    EXPECT_EQ(tracker.at, ZPoint(10 + file.left, 20 + ZMenuBarModel::kHeight)); // below the item, on the screen
    EXPECT_EQ(tracker.owner, window->GetHandle());
    EXPECT_EQ(Texts(tracker.entries), std::vector<std::string>{"Re&mark\t"});
    EXPECT_EQ(app.marks, 1);
    EXPECT_EQ(app.markWindow, window->GetHandle());
    EXPECT_EQ(bar->GetHighlight(), -1);

    // Dismissed: nothing is sent. A top item without a submenu is its own command.
    tracker.answer = 0;
    native->OnButton(1, true, ZPoint(bar->GetItemRect(1).left + 2, 5), {}, 3000);
    EXPECT_EQ(tracker.opened.size(), 2u);
    EXPECT_EQ(app.marks, 1);
    native->OnButton(1, true, ZPoint(bar->GetItemRect(2).left + 2, 5), {}, 4000);
    EXPECT_EQ(tracker.opened.size(), 2u);
    EXPECT_EQ(app.marks, 2);
    // Right of the last item: nothing.
    native->OnButton(1, true, ZPoint(bar->GetItemRect(3).right + 2, 5), {}, 5000);
    EXPECT_EQ(tracker.opened.size(), 2u);
    EXPECT_EQ(app.marks, 2);
}

TEST_F(ZMenuBarTest, AltAndMnemonicsReachTheBar)
{
    auto window = Make("");
    window->CreateNativeWindow(nullptr, ZWindowHandle{});
    window->Show();
    ZMenuBarModel* bar = window->GetMenuBarModel();
    ASSERT_NE(bar, nullptr);
    auto submenu = [&](int index) { return bar->GetEntry(index)->submenu.get(); };

    // Alt+W opens the first "&Windows" item.
    window->GetNativeWindow()->OnKey(kAltL, 0, true, {});
    Key(*window, 'w', true);
    window->GetNativeWindow()->OnKey(kAltL, 0, false, {});
    ASSERT_EQ(tracker.opened.size(), 1u);
    EXPECT_EQ(tracker.opened[0], submenu(1));
    EXPECT_FALSE(window->MenuBarHasKeys()); // Alt went up after another key: no tap

    // A tap of Alt gives the bar the keys: Right moves along, Return opens.
    Key(*window, kAltL);
    EXPECT_TRUE(window->MenuBarHasKeys());
    EXPECT_EQ(bar->GetHighlight(), 0);
    Key(*window, kRight);
    EXPECT_EQ(bar->GetHighlight(), 1);
    Key(*window, kReturnKey);
    ASSERT_EQ(tracker.opened.size(), 2u);
    EXPECT_EQ(tracker.opened[1], submenu(1));
    EXPECT_FALSE(window->MenuBarHasKeys());
    EXPECT_EQ(bar->GetHighlight(), -1);

    // A mnemonic letter while the bar has the keys; Escape and Alt give them back.
    Key(*window, kAltL);
    Key(*window, 'f');
    ASSERT_EQ(tracker.opened.size(), 3u);
    EXPECT_EQ(tracker.opened[2], submenu(0));
    for (uint32_t leave : {kEscape, kAltL}) {
        Key(*window, kAltL);
        ASSERT_TRUE(window->MenuBarHasKeys());
        Key(*window, leave);
        EXPECT_FALSE(window->MenuBarHasKeys());
        EXPECT_EQ(bar->GetHighlight(), -1);
    }
    // A letter no item has leaves the bar as it is; Alt+letter without a match is a key command.
    Key(*window, 'q', true);
    EXPECT_EQ(tracker.opened.size(), 3u);
}

// The popup's own mnemonics: a letter picks its item; one shared by two moves between them.
TEST(ZPopupMenuModelMnemonicTest, LettersPickTheirItems)
{
    ZMenu menu("m", true);
    menu.InsertItem(ZString("&Cascade"), 10, 0);
    menu.InsertItem(ZString("&Tile"), 11, 0);
    menu.InsertItem(ZString("&Top"), 12, 0);
    ZPopupMenuModel pick(menu);
    pick.OnKey('C');
    EXPECT_EQ(pick.GetState(), ZPopupMenuModel::kPicked);
    EXPECT_EQ(pick.GetPickedId(), 11);
    ZPopupMenuModel shared(menu);
    shared.OnKey('T');
    EXPECT_EQ(shared.GetHighlight(), 1);
    shared.OnKey('T');
    EXPECT_EQ(shared.GetHighlight(), 2);
    shared.OnKey('X');
    EXPECT_EQ(shared.GetState(), ZPopupMenuModel::kOpen);
}

TEST_F(ZMDITest, FrameListsActivatesArrangesAndDestroysItsChildren)
{
    AddDocument("Frame", "F");
    ASSERT_EQ(manager->GetWindowCount(), 1u);
    boost::shared_ptr<ZWindow> frame = manager->GetWindow(0);
    ASSERT_TRUE(frame->IsMDIFrame());
    ASSERT_NE(frame->GetMenuBarModel(), nullptr);
    // Of the two "&Windows" items the one at the lowest position is the window menu.
    boost::shared_ptr<ZMenu> bar = boost::dynamic_pointer_cast<ZMenu>(app.GetMenuBar());
    ASSERT_EQ(frame->GetWindowMenu(), bar->GetSubmenu(1));
    ZWindowManager* children = frame->GetWindowManager(0);
    ASSERT_NE(children, nullptr);

    std::vector<boost::shared_ptr<ZDocument>> documents;
    for (const char* name : {"One", "Two", "Three"})
        documents.push_back(AddDocument("Media File", name));
    ASSERT_EQ(children->GetWindowCount(), 3u);
    ASSERT_EQ(frame->GetMDIChildren().size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        ZWindow* child = frame->GetMDIChildren()[i];
        EXPECT_EQ(child, children->GetWindow(i).get()) << "creation order";
        EXPECT_EQ(child->GetMDIFrame(), frame.get());
        ASSERT_NE(child->GetNativeWindow(), nullptr);
        EXPECT_EQ(child->GetNativeWindow()->GetKind(), ZNativeKind::kMDIChild);
        EXPECT_EQ(child->GetNativeWindow()->GetParent(), frame->GetHandle());
        EXPECT_TRUE(child->IsVisible());
    }
    ZWindow* one = frame->GetMDIChildren()[0];
    ZWindow* two = frame->GetMDIChildren()[1];
    ZWindow* three = frame->GetMDIChildren()[2];
    // A child lies in the frame's client area, below the bar; its own client area below its caption.
    EXPECT_EQ(one->GetScreenOrigin(), ZPoint(10, 10 + ZMenuBarModel::kHeight + ZMDICaption::kHeight));
    // The newest child is the active one; the window menu lists them all after its own items.
    EXPECT_EQ(frame->GetActiveMDIChild(), three);
    const std::vector<std::string> listed{"&Cascade\t", "Tile &Horizontally\t", "Tile &Vertically\t", "-",
                                          "&1 One", "&2 Two", "&3 Three"};
    EXPECT_EQ(Texts(frame->GetWindowMenu()->GetEntries()), listed);
    for (int i = 0; i < 3; ++i) {
        const ZMenuEntry* entry = frame->GetWindowMenu()->FindEntry(ZWindow::kFirstMDIChildId + i);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->checked, i == 2);
    }

    // Choosing "&1 One" from the window menu activates it: its document is selected.
    tracker.answer = ZWindow::kFirstMDIChildId;
    frame->OpenMenuBarItem(1);
    EXPECT_EQ(Texts(tracker.entries), listed);
    EXPECT_EQ(frame->GetActiveMDIChild(), one);
    EXPECT_EQ(app.GetCurrentDocument(), documents[0]);
    EXPECT_TRUE(frame->GetWindowMenu()->FindEntry(ZWindow::kFirstMDIChildId)->checked);
    // A click in a child activates it.
    two->GetNativeWindow()->OnButton(1, true, ZPoint(5, 5), {}, 100);
    two->GetNativeWindow()->OnButton(1, false, ZPoint(5, 5), {}, 110);
    EXPECT_EQ(frame->GetActiveMDIChild(), two);
    EXPECT_EQ(app.GetCurrentDocument(), documents[1]);

    // A child's minimize goes nowhere (another window's would reach the window manager).
    two->HandleZMessage(boost::shared_ptr<ZMessage>(new ZMessage(ZWINMINIMIZE)));
    EXPECT_TRUE(frame->IsVisible());
    EXPECT_TRUE(two->IsVisible());

    // Cascade and tile through the commands of the window menu: the children share the
    // frame's 400 x 300 client area.
    struct Arrangement
    {
        int id;
        std::vector<ZRect> rects;
    };
    const Arrangement arrangements[] = {
        {301, {ZRect(0, 0, 352, 252), ZRect(24, 24, 376, 276), ZRect(48, 48, 400, 300)}},
        {302, {ZRect(0, 0, 400, 100), ZRect(0, 100, 400, 200), ZRect(0, 200, 400, 300)}},
        {303, {ZRect(0, 0, 133, 300), ZRect(133, 0, 266, 300), ZRect(266, 0, 400, 300)}},
    };
    for (const Arrangement& a : arrangements) {
        tracker.answer = a.id;
        frame->OpenMenuBarItem(1);
        for (size_t i = 0; i < 3; ++i) {
            ZWindow* child = frame->GetMDIChildren()[i];
            EXPECT_EQ(child->GetNativeWindow()->GetWindowRect(), a.rects[i]) << a.id << " child " << i;
            EXPECT_EQ(child->GetLocalBounds().right, a.rects[i].right - a.rects[i].left) << a.id << " child " << i;
        }
    }

    // A child whose document closes leaves the frame; the next one up becomes active.
    boost::shared_ptr<ZMessage> close(new ZMessage(ZDOCCLOSE));
    close->AddDocument("Document", documents[1]);
    app.GetDocumentManager()->HandleZMessage(close);
    app.DrainQueue();
    ASSERT_EQ(frame->GetMDIChildren(), (std::vector<ZWindow*>{one, three}));
    EXPECT_EQ(frame->GetActiveMDIChild(), three);
    EXPECT_EQ(app.GetCurrentDocument(), documents[2]);
    EXPECT_EQ(Texts(frame->GetWindowMenu()->GetEntries()),
              (std::vector<std::string>{"&Cascade\t", "Tile &Horizontally\t", "Tile &Vertically\t", "-", "&1 One",
                                        "&2 Three"}));

    // A child made without a frame has nowhere to go; one made for the frame starts untitled.
    auto orphan = Make("mdichild=\"true\"");
    orphan->CreateNativeWindow(nullptr, ZWindowHandle{});
    EXPECT_EQ(orphan->GetNativeWindow(), nullptr);
    auto untitled = Make("mdichild=\"true\"");
    untitled->SetParentWindow(frame.get());
    untitled->CreateNativeWindow(frame.get(), ZWindowHandle{});
    ASSERT_NE(untitled->GetNativeWindow(), nullptr);
    EXPECT_EQ(untitled->GetNativeWindow()->GetTitle(), "[Untitled]");
    EXPECT_EQ(Texts(frame->GetWindowMenu()->GetEntries()).back(), "&3 [Untitled]");

    // The frame's window goes: its children's go with it, and the window menu lists none.
    const size_t before = world.backend.GetWindowCount();
    frame->DestroyNativeWindow();
    EXPECT_EQ(world.backend.GetWindowCount(), before - 4);
    EXPECT_EQ(one->GetNativeWindow(), nullptr);
    EXPECT_EQ(untitled->GetNativeWindow(), nullptr);
    EXPECT_EQ(one->GetMDIFrame(), nullptr);
    EXPECT_TRUE(frame->GetMDIChildren().empty());
    EXPECT_EQ(Texts(bar->GetSubmenu(1)->GetEntries()),
              (std::vector<std::string>{"&Cascade\t", "Tile &Horizontally\t", "Tile &Vertically\t"}));
}

// Windows that are not MDI frames arrange the top-level windows they own over the work area.
TEST_F(ZMDITest, OtherWindowsArrangeTheTopLevelWindowsTheyOwn)
{
    world.backend.SetWorkArea(ZRect(0, 30, 800, 630));
    auto owner = boost::shared_ptr<ZWindow>(new ZWindow(
        ParseWindowElement("<windowtype name=\"owner\" class=\"ZWindowClass\"><rect left=\"0\" top=\"0\" width=\"100\" "
                           "height=\"100\"/><windowmanagers><windowmanager name=\"tools\"><windowtypes>"
                           "<windowtype name=\"tool\" class=\"ZWindowClass\" tool=\"true\"><rect left=\"0\" top=\"0\" "
                           "width=\"50\" height=\"50\"/></windowtype></windowtypes></windowmanager></windowmanagers>"
                           "</windowtype>"),
        &app));
    owner->CreateNativeWindow(nullptr, ZWindowHandle{});
    ZWindowManager* tools = owner->GetWindowManager(0);
    for (int i = 0; i < 2; ++i) {
        boost::shared_ptr<ZMessage> open(new ZMessage(ZWINNEW));
        open->AddDocument("Document", boost::shared_ptr<ZDocument>());
        open->AddString("WindowName", ZString("tool"));
        tools->HandleZMessage(open);
    }
    ASSERT_EQ(tools->GetWindowCount(), 2u);
    owner->Tile(false);
    EXPECT_EQ(tools->GetWindow(0)->GetNativeWindow()->GetWindowRect(), ZRect(0, 30, 400, 630));
    EXPECT_EQ(tools->GetWindow(1)->GetNativeWindow()->GetWindowRect(), ZRect(400, 30, 800, 630));
    owner->Cascade();
    EXPECT_EQ(tools->GetWindow(1)->GetNativeWindow()->GetWindowRect(), ZRect(24, 54, 800, 630));
    // A hidden one is left where it is.
    tools->GetWindow(0)->Hide();
    owner->Tile(true);
    EXPECT_EQ(tools->GetWindow(1)->GetNativeWindow()->GetWindowRect(), ZRect(0, 30, 800, 630));
    EXPECT_EQ(tools->GetWindow(0)->GetNativeWindow()->GetWindowRect(), ZRect(0, 30, 776, 630 - 24));
}

// A drag on a child's caption moves the child, never past the edges of the frame's client area.
TEST_F(ZMDICaptionTest, ADragOnTheCaptionMovesTheChildWithinTheClientArea)
{
    const int caption = ZMDICaption::kHeight;
    ASSERT_EQ(one->GetNativeWindow()->GetFrameTop(), caption);
    ASSERT_EQ(RectOf(one), ZRect(0, 0, 160, 100 + caption));
    Press(*one, ZPoint(30, 8));
    EXPECT_TRUE(holder->HasCapture());
    EXPECT_EQ(frame->GetActiveMDIChild(), one);
    const ZPoint start = OnFrame(*one, ZPoint(30, 8));
    struct Move
    {
        ZPoint by;
        ZRect rect;
    };
    // The frame's client area is 400 x 300.
    for (const Move& move : {Move{ZPoint(50, 40), ZRect(50, 40, 210, 158)},
                             Move{ZPoint(900, 900), ZRect(240, 300 - 100 - caption, 400, 300)},
                             Move{ZPoint(-900, -900), ZRect(0, 0, 160, 118)},
                             Move{ZPoint(20, 10), ZRect(20, 10, 180, 128)}}) {
        holder->OnMotion(ZPoint(start.x + move.by.x, start.y + move.by.y), {});
        EXPECT_EQ(RectOf(one), move.rect) << move.by.x << ", " << move.by.y;
    }
    EXPECT_EQ(one->GetPosition(), ZPoint(20, 10));
    Release(ZPoint(start.x + 20, start.y + 10));
    EXPECT_FALSE(holder->HasCapture());
    // The pointer is the frame's own again.
    holder->OnMotion(ZPoint(300, 200), {});
    EXPECT_EQ(RectOf(one), ZRect(20, 10, 180, 128));
}

// The boxes minimise a child to a strip of its caption at the bottom of the client area (it keeps
// its size, and its ZWINMINIMIZE goes no further), maximise it over the client area (its title
// joins the frame's), give it its place back (the restore before its size), and close it.
TEST_F(ZMDICaptionTest, TheBoxesMinimiseMaximiseRestoreAndCloseTheChild)
{
    const int caption = ZMDICaption::kHeight;
    auto log = boost::make_shared<ZCodeLog>();
    for (unsigned code : {ZWINMINIMIZE, ZWINRESTORE, ZSIZED})
        one->AddMessageHook(code, log);
    const ZRect normal = RectOf(one);
    ASSERT_EQ(holder->GetTitle(), "Media");

    ClickBox(*one, ZMDICaption::kMinimizeBox);
    EXPECT_EQ(RectOf(one), ZRect(0, 300 - caption, ZMDICaption::kStripWidth, 300));
    EXPECT_EQ(one->GetMDICaption()->GetState(), ZMDICaption::kMinimized);
    EXPECT_EQ(one->GetLocalBounds(), ZRect(0, 0, 160, 100));
    EXPECT_EQ(log->codes, std::vector<int>{ZWINMINIMIZE});
    EXPECT_TRUE(one->IsVisible());
    EXPECT_TRUE(frame->IsVisible());
    ClickBox(*two, ZMDICaption::kMinimizeBox);
    EXPECT_EQ(RectOf(two), ZRect(ZMDICaption::kStripWidth, 300 - caption, 2 * ZMDICaption::kStripWidth, 300));
    // Arranging the children leaves the strips where they are.
    frame->Cascade();
    EXPECT_EQ(RectOf(two).top, 300 - caption);
    log->codes.clear();
    ClickBox(*one, ZMDICaption::kMinimizeBox);
    EXPECT_EQ(RectOf(one), normal);
    EXPECT_EQ(log->codes, (std::vector<int>{ZWINRESTORE, ZSIZED}));
    EXPECT_EQ(one->GetLocalBounds(), ZRect(0, 0, 160, 100));

    ClickBox(*one, ZMDICaption::kMaximizeBox);
    EXPECT_EQ(RectOf(one), ZRect(0, 0, 400, 300));
    EXPECT_EQ(one->GetLocalBounds(), ZRect(0, 0, 400, 300 - caption));
    EXPECT_EQ(holder->GetTitle(), "Media - [One]");
    // A release away from the box it was pressed on does nothing; a maximised child does not move.
    const ZRect box = one->GetMDICaption()->GetPartRect(ZMDICaption::kMaximizeBox);
    Press(*one, ZPoint(box.left + 2, 8));
    holder->OnMotion(OnFrame(*one, ZPoint(20, 30)), {});
    Release(OnFrame(*one, ZPoint(20, 8)));
    EXPECT_EQ(RectOf(one), ZRect(0, 0, 400, 300));
    ClickBox(*one, ZMDICaption::kMaximizeBox);
    EXPECT_EQ(RectOf(one), normal);
    EXPECT_EQ(holder->GetTitle(), "Media");

    // Close: WM_CLOSE to the child, whose "doc" close style closes its document.
    ClickBox(*one, ZMDICaption::kCloseBox);
    app.DrainQueue();
    EXPECT_EQ(frame->GetMDIChildren(), std::vector<ZWindow*>{two});
    EXPECT_FALSE(holder->HasCapture());
}

// A minimised child is a strip in its frame: neither its box nor a ZWINMINIMIZE sent to it reaches
// the application's window manager, which would iconify the frame and the other windows. Another
// window's does.
TEST_F(ZMDICaptionTest, MinimisingAChildLeavesTheApplicationsWindowsAsTheyAre)
{
    auto editor = OpenEditor();
    ASSERT_TRUE(editor->IsVisible());
    ClickBox(*one, ZMDICaption::kMinimizeBox);
    ASSERT_EQ(one->GetMDICaption()->GetState(), ZMDICaption::kMinimized);
    two->HandleZMessage(boost::shared_ptr<ZMessage>(new ZMessage(ZWINMINIMIZE)));
    EXPECT_FALSE(holder->IsIconic());
    EXPECT_FALSE(editor->GetNativeWindow()->IsIconic());
    // Restored, the child comes back to its place; nothing else moves.
    ClickBox(*one, ZMDICaption::kMinimizeBox);
    EXPECT_EQ(one->GetMDICaption()->GetState(), ZMDICaption::kNormal);
    EXPECT_FALSE(holder->IsIconic());

    editor->HandleZMessage(boost::shared_ptr<ZMessage>(new ZMessage(ZWINMINIMIZE)));
    EXPECT_TRUE(holder->IsIconic());
    EXPECT_TRUE(editor->GetNativeWindow()->IsIconic());
    // Nor does a child's restore bring the application's windows back.
    two->HandleZMessage(boost::shared_ptr<ZMessage>(new ZMessage(ZWINRESTORE)));
    EXPECT_TRUE(holder->IsIconic());
    EXPECT_TRUE(editor->GetNativeWindow()->IsIconic());
}

// Sized from outside, the frame refits its maximised child to the new client area and keeps its
// minimised children's strips along the bottom; a child in its normal state stays where it is.
TEST_F(ZMDICaptionTest, ResizingTheFrameRefitsTheMaximisedChildAndKeepsStripsAtTheBottom)
{
    const int caption = ZMDICaption::kHeight;
    auto third = AddDocument("Media File", "Three");
    ASSERT_EQ(frame->GetMDIChildren().size(), 3u);
    ZWindow* three = frame->GetMDIChildren()[2];
    const ZRect normal = RectOf(three);
    ClickBox(*two, ZMDICaption::kMinimizeBox);
    ClickBox(*one, ZMDICaption::kMaximizeBox);
    struct Size
    {
        int width, height;
    };
    for (const Size size : {Size{600, 450}, Size{250, 200}}) {
        SizeFrame(size.width, size.height);
        EXPECT_EQ(RectOf(one), ZRect(0, 0, size.width, size.height)) << size.width;
        EXPECT_EQ(one->GetLocalBounds(), ZRect(0, 0, size.width, size.height - caption)) << size.width;
        EXPECT_EQ(RectOf(two), ZRect(0, size.height - caption, ZMDICaption::kStripWidth, size.height)) << size.width;
        EXPECT_EQ(two->GetLocalBounds(), ZRect(0, 0, 160, 100)) << "a strip keeps the child's size";
        EXPECT_EQ(RectOf(three), normal) << size.width;
    }
    EXPECT_EQ(one->GetMDICaption()->GetState(), ZMDICaption::kMaximized);
    EXPECT_EQ(holder->GetTitle(), "Media - [One]");
    // Restored, the child takes its own place back.
    ClickBox(*one, ZMDICaption::kMaximizeBox);
    EXPECT_EQ(RectOf(one), ZRect(0, 0, 160, 100 + caption));
}

// Cascading or tiling arranges a maximised child as the others: it is in its normal state after,
// so the frame's title is its own again, its box maximises it again, and the frame's size no
// longer refits it.
TEST_F(ZMDICaptionTest, ArrangingTheChildrenEndsTheMaximisedState)
{
    const int caption = ZMDICaption::kHeight;
    for (const int command : {301, 302, 303}) {
        SCOPED_TRACE(command);
        SizeFrame(400, 300);
        ClickBox(*one, ZMDICaption::kMaximizeBox);
        ASSERT_EQ(one->GetMDICaption()->GetState(), ZMDICaption::kMaximized);
        ASSERT_EQ(holder->GetTitle(), "Media - [One]");
        tracker.answer = command;
        frame->OpenMenuBarItem(1);
        EXPECT_EQ(one->GetMDICaption()->GetState(), ZMDICaption::kNormal);
        EXPECT_EQ(holder->GetTitle(), "Media");
        const ZRect arranged = RectOf(one);
        EXPECT_NE(arranged, ZRect(0, 0, 400, 300));
        SizeFrame(500, 400);
        EXPECT_EQ(RectOf(one), arranged);
        ClickBox(*one, ZMDICaption::kMaximizeBox);
        EXPECT_EQ(RectOf(one), ZRect(0, 0, 500, 400));
        EXPECT_EQ(one->GetLocalBounds(), ZRect(0, 0, 500, 400 - caption));
        // Its restore gives the arranged place back.
        ClickBox(*one, ZMDICaption::kMaximizeBox);
        EXPECT_EQ(RectOf(one), arranged);
    }
}

// The frame's size only lays out its client area: it sends itself neither ZSIZED nor ZWINRESTORE,
// so its resize or its coming back from its icon brings none of the application's other windows
// back from theirs, and its own iconify iconifies none of them. A plain window's iconify still
// iconifies the frame with it. Shown again, the frame keeps the size the user gave it.
TEST_F(ZMDICaptionTest, TheFramesSizeAndIconConcernOnlyItsClientArea)
{
    auto log = boost::make_shared<ZCodeLog>();
    for (unsigned code : {ZWINMINIMIZE, ZWINRESTORE, ZSIZED})
        frame->AddMessageHook(code, log);
    auto editor = OpenEditor();
    ZNativeWindow* other = editor->GetNativeWindow();
    ClickBox(*one, ZMDICaption::kMaximizeBox);

    SizeFrame(500, 350);
    EXPECT_EQ(RectOf(one), ZRect(0, 0, 500, 350));
    EXPECT_EQ(frame->GetLocalBounds(), ZRect(0, 0, 500, 350));

    holder->Minimize();
    ASSERT_TRUE(holder->IsIconic());
    EXPECT_FALSE(other->IsIconic()) << "the frame's iconify iconified the editor";
    holder->RestoreFromIcon();
    EXPECT_FALSE(holder->IsIconic());
    EXPECT_EQ(RectOf(one), ZRect(0, 0, 500, 350));

    editor->Minimize();
    ASSERT_TRUE(other->IsIconic());
    EXPECT_TRUE(holder->IsIconic()) << "the editor's iconify takes the frame with it";
    holder->RestoreFromIcon();
    EXPECT_TRUE(other->IsIconic()) << "the frame's restore restored the editor";
    SizeFrame(450, 320);
    EXPECT_TRUE(other->IsIconic()) << "the frame's resize restored the editor";
    EXPECT_EQ(RectOf(one), ZRect(0, 0, 450, 320));
    EXPECT_EQ(log->codes, std::vector<int>{});

    const ZRect sized = holder->GetWindowRect();
    frame->Show();
    EXPECT_EQ(holder->GetWindowRect(), sized);
}

} // namespace
} // namespace osmy
