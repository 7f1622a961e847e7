// Two instances of purlane_vst.so in one host process, each editor in a host window of its own.
// The module's one service thread reads the X input of both editors, so a click in the second
// editor arrives while the first one's dialog runs its loop on that thread.

#include <algorithm>
#include <vector>

// Xlib's macros come with it: last.
#include "ZVstEditorHost.h"

namespace osmy {
namespace {

using test::kBoundMs;
using test::ZXTestUser;

// LOAD and "?" in an editor (the host window holds the editor at 0, 0).
constexpr int kLoadX = 140, kLoadY = 62;
constexpr int kHelpX = 346, kHelpY = 62;

class EditorDialogsOfTwoInstancesTest : public test::VstEditorHostTest
{
protected:
    void SetUp() override
    {
        VstEditorHostTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        mHost.Run([this] { mSecond = std::make_unique<ZHostedEffect>(mModule); }, "second instance");
        // Beside the first host window, overlapping it: the screen is small.
        mSecondWindow = XCreateSimpleWindow(mHostDisplay, DefaultRootWindow(mHostDisplay), 180, 20, 450, 452, 0, 0, 0);
        XStoreName(mHostDisplay, mSecondWindow, "second host");
        XMapWindow(mHostDisplay, mSecondWindow);
        XSync(mHostDisplay, False);
        void* parent = reinterpret_cast<void*>(static_cast<uintptr_t>(mSecondWindow));
        mHost.Run([&] { ASSERT_NE(mSecond->Dispatch(effEditOpen, 0, 0, parent), 0); }, "second editor open");
        mHost.SetIdle([this] {
            mEffect->Dispatch(effEditIdle);
            mSecond->Dispatch(effEditIdle);
        });
        ASSERT_TRUE(ZXTestUser::Until(kBoundMs, [&] {
            const std::vector<Window> editor = mUser->Children(mSecondWindow);
            return editor.size() == 1 && mUser->Viewable(editor[0]);
        }));
    }
    void TearDown() override
    {
        mHost.SetIdle(nullptr);
        mHost.Run([this] {
            if (mSecond)
                mSecond->Dispatch(effEditClose);
            mSecond.reset();
        }, "delete the second instance");
        VstEditorHostTest::TearDown();
    }
    // The topmost of the root's children.
    Window Top()
    {
        const std::vector<Window> children = mUser->Children(mUser->Root());
        return children.empty() ? 0 : children.back();
    }
    int Shown(const std::string& title)
    {
        const std::vector<Window> windows = mUser->WindowsTitled(title);
        return static_cast<int>(std::count_if(windows.begin(), windows.end(), [&](Window w) { return mUser->Viewable(w); }));
    }

    std::unique_ptr<ZHostedEffect> mSecond;
    Window mSecondWindow = 0;
};

TEST_F(EditorDialogsOfTwoInstancesTest, ASecondEditorsDialogRaisesTheOpenOneWhichStillAnswers)
{
    mUser->Click(mHostWindow, kLoadX, kLoadY);
    const Window first = mUser->WaitForWindow("Load Preset");
    ASSERT_NE(first, 0u);
    // Put below the host windows, so that the second editor's LOAD can be clicked.
    XLowerWindow(mUser->GetDisplay(), first);
    XRaiseWindow(mUser->GetDisplay(), mSecondWindow);
    XSync(mUser->GetDisplay(), False);
    ASSERT_NE(Top(), first);
    mUser->Click(mSecondWindow, kLoadX, kLoadY);
    // The open dialog comes to the front; the second one does not open.
    ASSERT_TRUE(ZXTestUser::Until(kBoundMs, [&] { return Top() == first; })) << "the open dialog was not raised";
    EXPECT_EQ(Shown("Load Preset"), 1);
    ExpectHostCallsGoOn();

    // The open dialog answers its keys at once.
    mUser->Focus(first);
    mUser->Key(XK_Escape);
    EXPECT_TRUE(mUser->WaitUntilNone("Load Preset")) << "the first dialog ignored Escape";

    // Alone, the second editor's dialog opens, and closes with its editor. (LOAD clicked again
    // within the double-click time would be a double click.)
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    mUser->Click(mSecondWindow, kLoadX, kLoadY);
    ASSERT_NE(mUser->WaitForWindow("Load Preset"), 0u);
    mHost.SetIdle([this] { mEffect->Dispatch(effEditIdle); });
    mHost.Run([this] { mSecond->Dispatch(effEditClose); }, "second editor close");
    EXPECT_TRUE(mUser->WaitUntilNone("Load Preset"));
}

// A message is the instance's that raised it, whichever editor was opened last or closed: help
// that cannot open (no xdg-open on PATH) in the first editor shows over the first, belongs to its
// host window and goes only with it.
TEST_F(EditorDialogsOfTwoInstancesTest, AMessageOfAnEditorShowsOverThatEditorAndGoesWithIt)
{
    auto expectOverTheFirst = [&](Window message) {
        EXPECT_EQ(mUser->TransientFor(message), mHostWindow);
        const std::vector<int> rect = mUser->ScreenRect(message);
        const std::vector<int> editor = mUser->ScreenRect(mHostWindow);
        ASSERT_EQ(rect.size(), 4u);
        EXPECT_NEAR(rect[0] + rect[2] / 2, editor[0] + editor[2] / 2, 1);
        EXPECT_NEAR(rect[1] + rect[3] / 2, editor[1] + editor[3] / 2, 1);
    };
    // The first host window on top, so that its "?" can be clicked (the second overlaps it).
    XRaiseWindow(mUser->GetDisplay(), mHostWindow);
    XSync(mUser->GetDisplay(), False);
    mUser->Click(mHostWindow, kHelpX, kHelpY);
    Window message = mUser->WaitForWindow("Help");
    ASSERT_NE(message, 0u) << "no message over the first editor";
    expectOverTheFirst(message);

    // The second editor closes: the first one's message stays.
    mHost.SetIdle([this] { mEffect->Dispatch(effEditIdle); });
    mHost.Run([this] { mSecond->Dispatch(effEditClose); }, "second editor close");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ExpectHostCallsGoOn();
    EXPECT_TRUE(mUser->Viewable(message)) << "the message went with the other editor";
    EXPECT_EQ(Shown("Help"), 1);
    mUser->Focus(message);
    mUser->Key(XK_Return);
    ASSERT_TRUE(mUser->WaitUntilNone("Help")) << "Enter did not close the message";

    // With the second editor closed, "?" in the first shows its message again; the first
    // editor's close takes it away. ("?" clicked again within the double-click time would be a
    // double click.)
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    mUser->Click(mHostWindow, kHelpX, kHelpY);
    message = mUser->WaitForWindow("Help");
    ASSERT_NE(message, 0u) << "no message with the other editor closed";
    expectOverTheFirst(message);
    CloseEditor();
    EXPECT_TRUE(mUser->WaitUntilNone("Help")) << "the message stayed after its editor closed";
}

} // namespace
} // namespace osmy
