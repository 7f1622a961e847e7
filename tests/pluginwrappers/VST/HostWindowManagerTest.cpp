// The hosts' editor windows and a window manager, with the product modules in the hosts'
// executables (child processes on an Xvfb of the test's own). A manager's close
// (WM_DELETE_WINDOW, sent as a manager sends it) closes the editor, ending its open "Save
// Preset" dialog, and the host ends with 0; under twm, Escape on that dialog gives the keyboard
// focus back as it was (following the pointer, over the host's window).

#include "support/ZFileTestDir.h"
#include "support/ZHostProcess.h"
#include "zlib/linux/window/ZTwmServer.h"
#include "zlib/linux/window/ZXvfbServer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

// Xlib last: its macros must not reach the headers above.
#include "zlib/linux/window/ZXTestUser.h"

namespace osmy {
namespace {

// SAVE in the editor, which the host's window holds at 0, 0.
constexpr int kSaveX = 85, kSaveY = 62;
// Generous: bounds that catch a hang, not measures of speed.
constexpr int kStartMs = 30000, kExitBoundMs = 20000;

struct Host
{
    const char* title;
    std::vector<std::string> args;
};

const Host kHosts[] = {
    {"purlane-host editor",
     {PURLANE_HOST_EXE, "editor", PURLANE_VST_MODULE, "--cycles", "0", "--hold", "120"}},
    {"purlane-dae-host editor",
     {PURLANE_DAE_HOST_EXE, "editor", PURLANE_RTAS_MODULE, "--opens", "1", "--hold", "120"}},
};

class HostWindowManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
#ifndef PURLANE_EDITOR_BUILT
        GTEST_SKIP() << "the modules are built without their editor";
#endif
        if (mServer.GetDisplay().empty())
            GTEST_SKIP() << "Xvfb did not start";
    }

    // Starts the host (the project's own dialogs, not a desktop chooser that may be installed;
    // settings in a folder of the test's); its window once the editor shows in it, 0 when none.
    Window Open(const Host& host)
    {
        const char* asan = std::getenv("ASAN_OPTIONS");
        const std::vector<std::string> env = {
            "DISPLAY=" + mServer.GetDisplay(), "PATH=/nonexistent", "HOME=" + mDir.Path(""),
            "XDG_CONFIG_HOME=" + mDir.Path("config"),
            std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":detect_leaks=0"};
        mProcess = std::make_unique<test::ZHostProcess>(host.args, env);
        mUser.reset(); // one user at a time: each ignores the errors of its own connection only
        mUser = std::make_unique<test::ZXTestUser>(mServer.GetDisplay());
        if (!mProcess->Started() || !mUser->GetDisplay())
            return 0;
        Window window = 0;
        test::ZXTestUser::Until(kStartMs, [&] { return (window = Managed(host.title)) != 0; });
        if (!window || !test::ZXTestUser::Until(kStartMs, [&] {
                const auto children = mUser->Children(window);
                return !children.empty() && mUser->Viewable(children.front());
            }))
            return 0;
        return window;
    }
    // The viewable window titled so, a top-level one or inside a manager's frame; 0 for none.
    Window Managed(const std::string& title)
    {
        for (Window top : mUser->Children(mUser->Root())) {
            std::vector<Window> candidates = mUser->Children(top);
            candidates.insert(candidates.begin(), top);
            for (Window window : candidates)
                if (mUser->Title(window) == title && mUser->Viewable(window))
                    return window;
        }
        return 0;
    }
    bool KeysReach(Window window)
    {
        const Window focus = mUser->FocusWindow();
        if (focus == window)
            return true;
        if (focus != PointerRoot)
            return false;
        Window root = 0, child = 0;
        int rootX = 0, rootY = 0, x = -1, y = -1;
        unsigned mask = 0;
        const std::vector<int> rect = mUser->ScreenRect(window);
        return rect.size() == 4 &&
               XQueryPointer(mUser->GetDisplay(), window, &root, &child, &rootX, &rootY, &x, &y, &mask) &&
               x >= 0 && y >= 0 && x < rect[2] && y < rect[3];
    }
    // The host's exit status, and what it wrote when that is not 0.
    int ExitStatus()
    {
        const int status = mProcess->WaitForExit(kExitBoundMs);
        if (status != 0)
            for (std::string line; !(line = mProcess->ReadLine(200)).empty();)
                ADD_FAILURE() << "the host said: " << line;
        return status;
    }
    // What a window manager sends when the user closes the window, once the window takes it.
    static void Close(test::ZXTestUser& user, Window window)
    {
        Display* display = user.GetDisplay();
        const Atom deleteAtom = XInternAtom(display, "WM_DELETE_WINDOW", False);
        Atom* protocols = nullptr;
        int count = 0;
        bool takesIt = false;
        if (XGetWMProtocols(display, window, &protocols, &count)) {
            for (int i = 0; i < count; ++i)
                takesIt = takesIt || protocols[i] == deleteAtom;
            XFree(protocols);
        }
        ASSERT_TRUE(takesIt) << "the host's window does not take WM_DELETE_WINDOW";
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(deleteAtom);
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, window, False, NoEventMask, &event);
        XSync(display, False);
    }

    test::ZXvfbServer mServer;
    ZFileTestDir mDir;
    std::unique_ptr<test::ZHostProcess> mProcess;
    std::unique_ptr<test::ZXTestUser> mUser;
};

TEST_F(HostWindowManagerTest, TheManagersCloseEndsTheEditorAndItsDialogAndTheHostWithZero)
{
    for (const Host& host : kHosts) {
        SCOPED_TRACE(host.title);
        const Window window = Open(host);
        ASSERT_NE(window, 0u) << "the host's editor did not come up";
        mUser->Click(window, kSaveX, kSaveY);
        ASSERT_NE(mUser->WaitForWindow("Save Preset", 10000), 0u) << "no \"Save Preset\" dialog came up";

        Close(*mUser, window);
        const int status = ExitStatus();
        EXPECT_EQ(status, 0) << (status == -1 ? "the host went on after the window manager's close" : "");
        EXPECT_TRUE(mUser->WaitUntilNone("Save Preset", 1000));
    }
}

TEST_F(HostWindowManagerTest, UnderTwmEscapeOnTheSaveDialogGivesTheFocusBack)
{
    test::ZTwmServer twm(mServer.GetDisplay());
    ASSERT_TRUE(twm.Started());
    const Window window = Open(kHosts[0]);
    ASSERT_NE(window, 0u) << "the host's editor did not come up";
    // twm leaves the keys to follow the pointer (PointerRoot) into the host's window.
    mUser->MoveTo(window, kSaveX, kSaveY);
    ASSERT_TRUE(test::ZXTestUser::Until(5000, [&] { return mUser->FocusWindow() == PointerRoot; }));

    mUser->Click(window, kSaveX, kSaveY);
    Window dialog = 0;
    ASSERT_TRUE(test::ZXTestUser::Until(10000, [&] { return (dialog = Managed("Save Preset")) != 0; }))
        << "no \"Save Preset\" dialog came up";
    // The keys reach the dialog: it took the focus, or twm, handling the pointer's crossing into
    // the dialog's frame after that, left them to follow the pointer, which is over the dialog.
    ASSERT_TRUE(test::ZXTestUser::Until(5000, [&] { return KeysReach(dialog); }))
        << "the focus is " << mUser->FocusWindow() << ", the dialog " << dialog;
    mUser->Key(XK_Escape);
    ASSERT_TRUE(test::ZXTestUser::Until(5000, [&] { return Managed("Save Preset") == 0; }));
    EXPECT_TRUE(test::ZXTestUser::Until(3000, [&] { return mUser->FocusWindow() == PointerRoot; }))
        << "the focus went to " << mUser->FocusWindow();

    Close(*mUser, window);
    EXPECT_EQ(ExitStatus(), 0);
}

} // namespace
} // namespace osmy
