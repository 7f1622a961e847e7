// A pop-up menu of purlane_vst.so's editor left open while a host goes on: the menu waits for
// input on the module's service thread, and the host's calls into the module (idle, chunks,
// names) must return meanwhile; closing the editor or deleting the effect ends the menu at once.

#include <string>

// Xlib's macros come with it: last.
#include "ZVstEditorHost.h"

namespace osmy {
namespace {

using test::kBoundMs;
using test::ZXTestUser;

// The broadband tab in the tab strip, and its "T / R" pop-up menu on that page.
constexpr int kBroadbandTabX = 280, kTabY = 395;
constexpr int kMenuX = 213, kMenuY = 225;

class EditorPopupMenuTest : public test::VstEditorHostTest
{
protected:
    bool IsPopup(Window window)
    {
        XWindowAttributes attributes{};
        return XGetWindowAttributes(mUser->GetDisplay(), window, &attributes) && attributes.override_redirect &&
               attributes.map_state == IsViewable;
    }
    // The open pop-up: a viewable override-redirect top-level window; 0 when none came.
    Window WaitForPopup()
    {
        Window found = 0;
        ZXTestUser::Until(kBoundMs, [&] {
            for (Window window : mUser->Children(mUser->Root()))
                if (IsPopup(window))
                    found = window;
            return found != 0;
        });
        return found;
    }
    Window OpenTheMenu()
    {
        mUser->Click(mHostWindow, kBroadbandTabX, kTabY);
        // The page is shown once the editor's idle after the click is done.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        mUser->Click(mHostWindow, kMenuX, kMenuY);
        return WaitForPopup();
    }
    bool Gone(Window popup)
    {
        return ZXTestUser::Until(2000, [&] { return !IsPopup(popup); });
    }
};

TEST_F(EditorPopupMenuTest, HostCallsGoOnWhileAMenuIsOpenAndClosingTheEditorEndsIt)
{
    const Window popup = OpenTheMenu();
    ASSERT_NE(popup, 0u) << "the \"T / R\" menu did not open";
    // Each of these takes the module's framework lock (a call that cannot have it ends the test).
    ExpectHostCallsGoOn();
    std::string chunk, name;
    mHost.Run([&] { chunk = mEffect->GetChunk(false); }, "effGetChunk");
    mHost.Run([&] { name = mEffect->ParamDisplay(0); }, "effGetParamDisplay");
    EXPECT_FALSE(chunk.empty());
    EXPECT_FALSE(name.empty());
    EXPECT_TRUE(IsPopup(popup)) << "the menu closed by itself";

    CloseEditor();
    EXPECT_TRUE(Gone(popup)) << "the menu outlived the editor";

    // The editor opened again opens its menu again; deleting the effect ends it.
    OpenEditor();
    const Window again = OpenTheMenu();
    ASSERT_NE(again, 0u);
    mAudioRuns.store(false);
    mAudio.join();
    mHost.SetIdle(nullptr);
    mHost.Run([this] { mEffect.reset(); }, "delete the effect");
    EXPECT_TRUE(Gone(again)) << "the menu outlived the effect";
}

} // namespace
} // namespace osmy
