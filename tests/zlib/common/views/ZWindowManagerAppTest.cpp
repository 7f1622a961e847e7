#include "WindowTestSupport.h"

#include "ZCommand.h"
#include "ZException.h"
#include "ZCommandList.h"
#include "ZDocumentManager.h"
#include "ZLooper.h"

#include <gtest/gtest.h>

namespace osmy {
namespace {

using namespace test;

// An application loaded from its signed description, with the window
// library's manager maker installed.
class ZWindowsTestApp : public ZApp
{
public:
    ZWindowsTestApp()
    {
        GetClassRegistry()->RegisterStandard<ZWindow>("ZWindowClass");
        GetClassRegistry()->RegisterStandard<ZTestWindowDocument>("TestWindowDocumentClass");
        SetAppResourceName(ZString("windows_app.xml"));
        SetQuitOnLastWindow(false);
    }
    ~ZWindowsTestApp() override = default;
    void AddAudioManager(const boost::shared_ptr<ZXMLElement>&) override {}
    void Start()
    {
        PostCode(ZLOOPERSTART);
        DrainQueue();
    }
};

class ZWindowManagerAppTest : public ::testing::Test
{
protected:
    ZWindowWorld world;
    ZWindowManagerAppTest() { ZWindowManager::InstallMaker(); }
    ~ZWindowManagerAppTest() override { ZApp::SetWindowManagerMaker(nullptr); }
};

TEST_F(ZWindowManagerAppTest, MDIAddDocumentOpensItsWindowAndCommandsReachTheManager)
{
    ZWindowsTestApp app;
    try {
        app.Start();
    } catch (const ZException& e) {
        FAIL() << e.GetMessage().ToUTF8String();
    }
    ASSERT_TRUE(app.IsBuilt());
    auto* manager = dynamic_cast<ZWindowManager*>(app.GetWindowManager());
    ASSERT_NE(manager, nullptr);
    ASSERT_EQ(app.GetWindowManagerLink(), manager);

    for (const char* name : {"One", "Two"})
        app.GetDocumentManager()->AddDocument(MakeDocument(&app, "Media File", name));
    app.DrainQueue();
    ASSERT_EQ(manager->GetWindowCount(), 2u);
    EXPECT_EQ(manager->GetWindow(1)->GetTitle().ToUTF8String(), "Windows Test App - Two");
    EXPECT_TRUE(manager->GetWindow(1)->IsVisible());
    EXPECT_EQ(app.GetCurrentWindow(), manager->GetWindow(0));
    EXPECT_EQ(app.GetMainWindow(), manager->GetWindow(0)->GetHandle());

    // Closing a window of close style "doc" closes its document; the window goes after the message.
    boost::weak_ptr<ZWindow> closing = manager->GetWindow(1);
    manager->GetWindow(1)->GetNativeWindow()->OnCloseRequest();
    app.DrainQueue();
    EXPECT_TRUE(closing.expired());
    EXPECT_EQ(manager->GetWindowCount(), 1u);
    EXPECT_EQ(app.GetDocumentManager()->GetDocumentCount(), 1);

    // The "win" command target is the window manager.
    boost::shared_ptr<ZCommand> next;
    ASSERT_TRUE(app.GetCommandManager()->FindCommand(ZString("Next Window"), next));
    EXPECT_TRUE(next->Dispatch());
    EXPECT_EQ(manager->GetCurrentIndex(), 0); // one window left: next wraps to it
}

} // namespace
} // namespace osmy

#include "zlib/linux/window/ZXOpenCounter.h"

#include <cstdlib>

namespace osmy {
namespace {

// Scanners, headless hosts and CI run without a display: the module's
// application, its document and its editor all work, and nothing opens X.
TEST_F(ZWindowManagerAppTest, WithoutDisplayNothingTouchesX)
{
    const char* saved = std::getenv("DISPLAY");
    std::string display = saved ? saved : "";
    unsetenv("DISPLAY");
    ZWindowBackend::SetCurrent(nullptr); // the module's own choice
    int before = test::GetXOpenDisplayCalls();
    {
        ZWindowsTestApp app;
        app.Start();
        ASSERT_TRUE(app.IsBuilt());
        EXPECT_STREQ(ZWindowBackend::Get().GetName(), "headless");
        app.GetDocumentManager()->AddDocument(MakeDocument(&app, "Media File", "Scan"));
        app.DrainQueue();
        auto* manager = dynamic_cast<ZWindowManager*>(app.GetWindowManager());
        ASSERT_NE(manager, nullptr);
        ASSERT_EQ(manager->GetWindowCount(), 1u);
        boost::shared_ptr<ZWindow> editor = manager->GetWindow(0);
        ASSERT_NE(editor->GetNativeWindow(), nullptr);
        EXPECT_TRUE(editor->IsVisible());
        ZWindowBackend::Get().PaintPending();
        EXPECT_FALSE(editor->GetNativeWindow()->HasDamage());
    }
    EXPECT_EQ(test::GetXOpenDisplayCalls(), before);
    ZWindowBackend::SetCurrent(&world.backend);
    if (saved)
        setenv("DISPLAY", display.c_str(), 1);
}

} // namespace
} // namespace osmy
