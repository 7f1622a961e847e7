/*
 * Tests how the window manager turns its XML description into windows and routes messages to them.
 * Each test goes through one path: document messages build or remove windows, name messages select
 * windows, and resource loading builds a dialog window. The fixture owns the manager and the
 * documents. It registers a counting window class, so every window the manager builds records the
 * codes it receives and the tests can check how often each code arrived. Documents go in only
 * through ZDOCUMENTNEW messages, and the manager builds its windows at that point.
 */
#include "WindowTestSupport.h"

#include "ZException.h"

#include <gtest/gtest.h>

namespace osmy {
namespace {

using namespace test;

// A window that counts the messages of each code it is handed.
class ZCountingWindow : public ZWindow
{
public:
    ZCountingWindow(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper) : ZWindow(element, looper) {}
    // Counts the code before passing the message on to ZWindow, so the window's own handling still
    // runs. A null message is forwarded without being counted.
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override
    {
        if (message)
            ++counts[message->mCode];
        ZWindow::HandleZMessage(message);
    }
    std::map<int, int> counts;
};

// Two window types share the name "editor", and one document type maps to "editor". The tests
// below expect this to give one window per "editor" type, so a "Media File" document gets three
// windows. "plugin" is a child type; its window gets no native window until it has a host.
const char* kManagerXML = R"(<windowmanager name="main">
  <documenttypes>
    <documenttype docname="Media File" winname="editor" show="true"/>
    <documenttype docname="Media File" winname="meters"/>
    <documenttype docname="Other" winname="plugin" show="true"/>
  </documenttypes>
  <windowtypes>
    <windowtype name="editor" class="CountingWindowClass"><rect left="0" top="0" width="451" height="300"/></windowtype>
    <windowtype name="editor" class="CountingWindowClass"><rect left="0" top="0" width="100" height="50"/></windowtype>
    <windowtype name="meters" class="CountingWindowClass"><rect left="0" top="0" width="60" height="60"/></windowtype>
    <windowtype name="plugin" class="CountingWindowClass" child="true"><rect left="0" top="0" width="60" height="60"/></windowtype>
  </windowtypes>
</windowmanager>)";

class ZWindowManagerTest : public ::testing::Test
{
protected:
    // world and app are declared before manager, so they are built before it and destroyed after
    // it. The manager keeps &app.
    ZWindowWorld world;
    ZWindowTestApp app;
    // Documents outlive the windows that show them, as in the application.
    std::vector<boost::shared_ptr<ZDocument>> documents;
    // Declared last, so it is destroyed first. Its windows therefore go before the documents they
    // show.
    ZWindowManager manager{ParseWindowElement(kManagerXML), &app};

    // The manager is built before this body runs. This works because the manager only creates
    // windows on ZDOCUMENTNEW, after the class is registered.
    ZWindowManagerTest() { app.GetClassRegistry()->RegisterStandard<ZCountingWindow>("CountingWindowClass"); }

    // Keeps a reference in documents so the document stays alive, then announces it under the item
    // name "Document", which the manager reads.
    void NewDocument(const boost::shared_ptr<ZDocument>& document)
    {
        documents.push_back(document);
        auto message = boost::shared_ptr<ZMessage>(new ZMessage(ZDOCUMENTNEW));
        message->AddDocument("Document", document);
        manager.HandleZMessage(message);
    }
    // Builds a message that names its target under "WindowName". This is the item the sizing,
    // ZSHOW and next/previous handlers look up.
    boost::shared_ptr<ZMessage> Named(int code, const char* name)
    {
        auto message = boost::shared_ptr<ZMessage>(new ZMessage(code));
        message->AddString("WindowName", ZString(name));
        return message;
    }
    // Returns null if the window is not a ZCountingWindow.
    ZCountingWindow* Counting(size_t index) { return dynamic_cast<ZCountingWindow*>(manager.GetWindow(index).get()); }
};

TEST_F(ZWindowManagerTest, NewDocumentBuildsTheMappedWindows)
{
    auto media = MakeDocument(&app, "Media File", "Take");
    NewDocument(media);
    // Two types named "editor" and the "meters" type: three windows, shown as their maps say.
    ASSERT_EQ(manager.GetWindowCount(), 3u);
    EXPECT_TRUE(manager.GetWindow(0)->IsVisible());
    EXPECT_TRUE(manager.GetWindow(1)->IsVisible());
    // "meters" has no show="true" in its document type, so it stays hidden.
    EXPECT_FALSE(manager.GetWindow(2)->IsVisible());
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(manager.GetWindow(i)->GetDocument(), media.get());
        EXPECT_EQ(Counting(i)->counts[ZDOCUMENTNEW], 1);
    }

    // A child window waits for its host: no native window, and Show does nothing.
    NewDocument(MakeDocument(&app, "Other", "x"));
    ASSERT_EQ(manager.GetWindowCount(), 4u);
    EXPECT_EQ(manager.GetWindow(3)->GetNativeWindow(), nullptr);
    EXPECT_FALSE(manager.GetWindow(3)->IsVisible());
}

TEST_F(ZWindowManagerTest, NextAndPreviousWrap)
{
    struct Case
    {
        int code;
        int from;
        int expected;
    };
    NewDocument(MakeDocument(&app, "Media File", "Take"));
    ASSERT_EQ(manager.GetWindowCount(), 3u);
    // Wrap-around cases for a three-window list: next from 2 gives 0, and previous from 0 gives 2.
    // The other two cases cover the steps that do not wrap.
    const Case cases[] = {{ZWINNEXT, 2, 0}, {ZWINNEXT, 0, 1}, {ZWINPREV, 0, 2}, {ZWINPREV, 2, 1}};
    for (const Case& c : cases) {
        // Steps forward with NextWindow until the current index equals the starting index of the
        // case. The message sent next is the only change the case measures.
        while (manager.GetCurrentIndex() != c.from)
            manager.NextWindow();
        // "main" is the manager's own name from kManagerXML.
        manager.HandleZMessage(Named(c.code, "main"));
        EXPECT_EQ(manager.GetCurrentIndex(), c.expected) << c.code << " from " << c.from;
    }
    // A manager with no window types: next and previous must leave its index at 0 instead of
    // wrapping into an empty list.
    ZWindowManager empty(ParseWindowElement("<windowmanager name=\"e\"/>"), &app);
    empty.HandleZMessage(Named(ZWINNEXT, "e"));
    EXPECT_EQ(empty.GetCurrentIndex(), 0);
    empty.HandleZMessage(Named(ZWINPREV, "e"));
    EXPECT_EQ(empty.GetCurrentIndex(), 0);
    // With no "WindowName" item, the lookup throws.
    EXPECT_THROW(empty.HandleZMessage(boost::shared_ptr<ZMessage>(new ZMessage(ZWINNEXT))), ZException);
}

TEST_F(ZWindowManagerTest, HalfDoubleAndNormalSize)
{
    NewDocument(MakeDocument(&app, "Media File", "Take"));
    auto window = manager.GetWindow(0);
    // The new name makes this window the only target of the sizing messages that follow.
    window->SetName("sized");
    manager.HandleZMessage(Named(ZWINHALFNORMALSIZE, "sized"));
    // Half of the type's 451x300 gives 225x150, because 225.5 is truncated. The back buffer is
    // resized along with the window.
    EXPECT_EQ(window->GetLocalBounds(), ZRect(0, 0, 225, 150));
    EXPECT_EQ(window->GetBackBuffer()->GetWidth(), 225);
    manager.HandleZMessage(Named(ZWINDOUBLENORMALSIZE, "sized"));
    // Double is taken from the type's normal size, not the current one: 451*2=902 and 300*2=600,
    // not 450x300.
    EXPECT_EQ(window->GetLocalBounds(), ZRect(0, 0, 902, 600));
    manager.HandleZMessage(Named(ZWINNORMALSIZE, "sized"));
    EXPECT_EQ(window->GetLocalBounds(), ZRect(0, 0, 451, 300));
    EXPECT_EQ(manager.GetWindow(1)->GetLocalBounds(), ZRect(0, 0, 100, 50)); // another name: untouched
}

TEST_F(ZWindowManagerTest, ClosedDocumentRemovesAllItsWindows)
{
    auto media = MakeDocument(&app, "Media File", "Take");
    NewDocument(media);
    NewDocument(MakeDocument(&app, "Other", "x"));
    // A weak_ptr, so it does not keep the window alive on its own.
    boost::weak_ptr<ZWindow> first = manager.GetWindow(0);
    auto closed = boost::shared_ptr<ZMessage>(new ZMessage(ZDOCUMENTCLOSED));
    // The manager reads the closing document under "CloseDocument", not "Document".
    closed->AddDocument("CloseDocument", media);
    manager.HandleZMessage(closed);
    // The three "Media File" windows are gone and only the "Other" document's window is left.
    ASSERT_EQ(manager.GetWindowCount(), 1u);
    EXPECT_STREQ(manager.GetWindow(0)->GetName(), "plugin");
    EXPECT_TRUE(first.expired()); // the manager held the last reference
}

TEST_F(ZWindowManagerTest, UnknownCodeReachesEveryWindowOnce)
{
    NewDocument(MakeDocument(&app, "Media File", "Take"));
    // 9999 is a code the manager does not handle itself, so it is passed to each window once.
    manager.HandleZMessage(boost::shared_ptr<ZMessage>(new ZMessage(9999)));
    for (size_t i = 0; i < manager.GetWindowCount(); ++i)
        EXPECT_EQ(Counting(i)->counts[9999], 1);
}

// Enabling and disabling name a document: only its windows hear of it.
TEST_F(ZWindowManagerTest, EnableAndDisableReachOnlyTheWindowsOfTheirDocument)
{
    auto first = MakeDocument(&app, "Media File", "One");
    auto second = MakeDocument(&app, "Media File", "Two");
    NewDocument(first);
    NewDocument(second);
    // Two documents with three windows each.
    ASSERT_EQ(manager.GetWindowCount(), 6u);
    for (int code : {ZENABLE, ZDISABLE}) {
        auto message = boost::shared_ptr<ZMessage>(new ZMessage(code));
        message->AddDocument("Document", second);
        manager.HandleZMessage(message);
        int reached = 0;
        for (size_t i = 0; i < manager.GetWindowCount(); ++i) {
            const bool ofSecond = manager.GetWindow(i)->GetDocument() == second.get();
            EXPECT_EQ(Counting(i)->counts[code], ofSecond ? 1 : 0) << code << ", window " << i;
            reached += Counting(i)->counts[code];
        }
        // Exactly the three windows of the second document received the code.
        EXPECT_EQ(reached, 3) << code;
    }
}

// ZSHOW shows the windows of the name it gives, and no other.
TEST_F(ZWindowManagerTest, ShowShowsTheNamedWindowsOnly)
{
    NewDocument(MakeDocument(&app, "Media File", "Take"));
    ASSERT_EQ(manager.GetWindowCount(), 3u);
    ZWindow* meters = manager.GetWindow(2).get();
    ASSERT_STREQ(meters->GetName(), "meters");
    ASSERT_FALSE(meters->IsVisible());
    // With the editor hidden first, it would show up as visible if ZSHOW reached windows with
    // other names.
    manager.GetWindow(0)->Hide();
    manager.HandleZMessage(Named(ZSHOW, "meters"));
    EXPECT_TRUE(meters->IsVisible());
    ASSERT_NE(meters->GetNativeWindow(), nullptr);
    EXPECT_TRUE(meters->GetNativeWindow()->IsVisible());
    EXPECT_FALSE(manager.GetWindow(0)->IsVisible()) << "an \"editor\" window was shown too";
}

TEST_F(ZWindowManagerTest, MissingItemsThrowTheirTexts)
{
    // The expected texts are matched exactly, including the "msg" wording for ZDOCUMENTCHANGED.
    const std::pair<int, const char*> cases[] = {
        {ZDOCUMENTCHANGED, "Couldn't find NewDocument in msg"},
        {ZDOCUMENTCLOSED, "Couldn't find CloseDocument in message"},
        {ZWINHALFNORMALSIZE, "Couldn't find WindowName in message"},
        {ZSHOW, "Couldn't find WindowName or WindowTitle in message"},
    };
    for (auto [code, text] : cases) {
        try {
            manager.HandleZMessage(boost::shared_ptr<ZMessage>(new ZMessage(code)));
            // Reached only when no exception is thrown, which makes the case fail.
            ADD_FAILURE() << code;
        } catch (const ZException& e) {
            EXPECT_EQ(e.GetMessage().ToUTF8String(), text);
        }
    }
}

TEST_F(ZWindowManagerTest, InvalidatesEveryWindowAndNestedManager)
{
    // The single document type has no docname. The test expects it to match the "Any" document.
    // The frame type declares an inner manager whose owner must be the frame window.
    const char* nested = R"(<windowmanager name="outer"><documenttypes>
        <documenttype winname="frame" show="true"/></documenttypes><windowtypes>
        <windowtype name="frame" class="CountingWindowClass"><rect left="0" top="0" width="40" height="40"/>
          <windowmanagers><windowmanager name="inner"/></windowmanagers></windowtype>
        </windowtypes></windowmanager>)";
    documents.push_back(MakeDocument(&app, "Any", "a"));
    ZWindowManager outer(ParseWindowElement(nested), &app);
    auto message = boost::shared_ptr<ZMessage>(new ZMessage(ZDOCUMENTNEW));
    message->AddDocument("Document", documents.back());
    outer.HandleZMessage(message);
    ASSERT_EQ(outer.GetWindowCount(), 1u);
    ZWindow* window = outer.GetWindow(0).get();
    ASSERT_EQ(window->GetWindowManagerCount(), 1u);
    EXPECT_EQ(window->GetWindowManager(0)->GetOwnerWindow(), window);
    // Painting first clears any pending damage, so the damage checked below can only come from
    // InvalidateAllWindows.
    world.backend.PaintPending();
    outer.InvalidateAllWindows();
    EXPECT_TRUE(window->GetNativeWindow()->HasDamage());
    // Called with nesting level 1 just to make sure dumping a nested tree runs without failing.
    outer.DumpWindows(1);
}

TEST_F(ZWindowManagerTest, LoadViewResourceRefusesWhatItCannotTrust)
{
    struct Case
    {
        const char* resource;
        int code;
        const char* text;
        int line;
    };
    // Each case checks the code, text, source name and line that its refusal reports. A missing
    // file reports kFailed.
    const Case cases[] = {
        {"no_such_view.xml", ZException::kFailed, "WindowManager failed to load XML dialog resource.", 983},
        {"view_no_declaration.xml", 4, "A resource file does not begin with a valid XML document declaration.", 1023},
        {"view_unsigned.xml", 5, "XML setup file does not contain a valid signature.", 1029},
    };
    for (const Case& c : cases) {
        try {
            manager.LoadViewResource(ZString("Settings"), ZString(c.resource), ZWindowHandle{});
            ADD_FAILURE() << c.resource << " opened";
        } catch (const ZException& e) {
            EXPECT_EQ(e.GetCode(), c.code) << c.resource;
            EXPECT_EQ(e.GetMessage().ToUTF8String(), c.text) << c.resource;
            EXPECT_EQ(e.GetSourceFile().ToUTF8String(), "ZWindowMgr") << c.resource;
            EXPECT_EQ(e.GetLine(), c.line) << c.resource;
        }
    }
    // Even a refused resource must not leave a native window open or a resource window set.
    EXPECT_EQ(world.backend.GetWindowCount(), 0u) << "nothing opened";
    EXPECT_EQ(manager.GetResourceWindow(), nullptr);
}

TEST_F(ZWindowManagerTest, LoadViewResourceOpensOnlyTheWindowItNames)
{
    // Another window name in a good resource: nothing opens, and the dialog message goes on.
    EXPECT_FALSE(manager.LoadViewResource(ZString("Other"), ZString("view_resource.xml"), ZWindowHandle{}));
    EXPECT_EQ(world.backend.GetWindowCount(), 0u);

    // The resource name in upper case still opens it, so the name is matched without regard to
    // case.
    ASSERT_TRUE(manager.LoadViewResource(ZString("Settings"), ZString("VIEW_RESOURCE.XML"), ZWindowHandle(7)));
    boost::shared_ptr<ZWindow> window = manager.GetResourceWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_STREQ(window->GetName(), "Settings");
    ASSERT_NE(window->GetNativeWindow(), nullptr);
    EXPECT_TRUE(window->IsVisible());
    // The window rect comes from the resource, not from any window type of this manager.
    EXPECT_EQ(window->GetNativeWindow()->GetWindowRect(), ZRect(5, 6, 125, 86));
    // The resource window is kept apart from the manager's own window list.
    EXPECT_EQ(manager.GetWindowCount(), 0u) << "not one of the manager's window instances";

    // The same through the dialog message, whose items the manager reads by name.
    auto message = boost::shared_ptr<ZMessage>(new ZMessage(ZSHOWDIALOG));
    message->AddString("DialogName", ZString("Settings"));
    message->AddString("SourceXML", ZString("view_resource.xml"));
    // The command window is passed under "CmdWindow" as an HWND item.
    message->AddHWND("CmdWindow", ZWindowHandle(7));
    manager.HandleZMessage(message);
    // Each request builds a new window instead of reusing the one already open.
    EXPECT_NE(manager.GetResourceWindow(), window) << "a second window opened";
    EXPECT_TRUE(manager.GetResourceWindow()->IsVisible());
}

TEST_F(ZWindowManagerTest, OpenByNameUsesTheSystemParentAndKeepsHiddenTypesHidden)
{
    const char* xml = R"(<windowmanager name="byname"><windowtypes>
        <windowtype name="panel" class="CountingWindowClass" child="true"><rect left="3" top="4" width="60" height="40"/></windowtype>
        <windowtype name="tools" class="CountingWindowClass" hidden="true"><rect left="0" top="0" width="30" height="30"/></windowtype>
        <windowtype name="shown" class="CountingWindowClass" hidden="false"><rect left="0" top="0" width="30" height="30"/></windowtype>
      </windowtypes></windowmanager>)";
    // Has window types but no document types, so windows open only through ZWINNEW by name.
    ZWindowManager byName(ParseWindowElement(xml), &app);
    documents.push_back(MakeDocument(&app, "Any", "a"));
    // The host's window the panel goes into.
    ZNativeCreateParams hostParams;
    hostParams.className = "ZWindowClass";
    hostParams.instance = 0x5eed;
    hostParams.rect = ZRect(0, 0, 300, 200);
    hostParams.visible = true;
    // The host window is created straight from the backend. It acts as the system parent that the
    // "panel" child is placed into.
    std::unique_ptr<ZNativeWindow> host = world.backend.CreateNativeWindow(hostParams);
    ASSERT_NE(host, nullptr);

    // Builds a ZWINNEW with the last document and the window name. Only when asked does it add the
    // host under "SysParent".
    auto open = [&](const char* name, bool withParent) {
        auto message = boost::shared_ptr<ZMessage>(new ZMessage(ZWINNEW));
        message->AddDocument("Document", documents.back());
        message->AddString("WindowName", ZString(name));
        if (withParent)
            message->AddHWND("SysParent", host->GetHandle());
        byName.HandleZMessage(message);
    };
    open("panel", true);
    ASSERT_EQ(byName.GetWindowCount(), 1u);
    ZWindow* panel = byName.GetWindow(0).get();
    ASSERT_NE(panel->GetNativeWindow(), nullptr);
    // A child type opened with "SysParent" is placed into that handle as a child-kind native
    // window.
    EXPECT_EQ(panel->GetNativeWindow()->GetParent(), host->GetHandle());
    EXPECT_EQ(panel->GetNativeWindow()->GetKind(), ZNativeKind::kChild);
    EXPECT_TRUE(panel->IsVisible());
    EXPECT_EQ(panel->GetDocument(), documents.back().get());
    EXPECT_TRUE(panel->IsAttached());

    open("tools", false);
    ASSERT_EQ(byName.GetWindowCount(), 2u);
    ZWindow* tools = byName.GetWindow(1).get();
    ASSERT_NE(tools->GetNativeWindow(), nullptr);
    EXPECT_FALSE(tools->IsVisible()) << "hidden=\"true\" is not shown";
    // A hidden type still gets its native window and attached views; only showing is skipped.
    EXPECT_TRUE(tools->IsAttached()) << "its views are attached all the same";
    EXPECT_EQ(tools->GetDocument(), documents.back().get());

    open("shown", false);
    ASSERT_EQ(byName.GetWindowCount(), 3u);
    // hidden="false" is not read as hidden.
    EXPECT_TRUE(byName.GetWindow(2)->IsVisible()) << "only \"true\" hides";

    // A name no type has goes to the current window's managers, and opens nothing.
    open("nobody", false);
    EXPECT_EQ(byName.GetWindowCount(), 3u);

    // First pass leaves out "Document", second leaves out "WindowName". The first error names
    // "NewDocument" even though the item key is "Document".
    for (const char* missing : {"Document", "WindowName"}) {
        auto message = boost::shared_ptr<ZMessage>(new ZMessage(ZWINNEW));
        if (std::string(missing) != "Document")
            message->AddDocument("Document", documents.back());
        try {
            byName.HandleZMessage(message);
            ADD_FAILURE() << missing;
        } catch (const ZException& e) {
            EXPECT_EQ(e.GetMessage().ToUTF8String(), std::string(missing) == "Document"
                                                         ? "Couldn't find NewDocument in message"
                                                         : "Couldn't find WindowName in message");
        }
    }
}

} // namespace
} // namespace osmy
