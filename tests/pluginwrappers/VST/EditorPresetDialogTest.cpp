// The editor's preset dialogs in purlane_vst.so as a host runs them, on an Xvfb server of the
// test's own: the host's window thread opens the editor and calls its idle, an audio thread
// processes, and a user clicks and types through XTest on a connection of its own. The module
// pumps its X events on its service thread, so a click may open a dialog there; the host's
// calls must go on meanwhile, and closing the editor or the effect must end the dialog.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// Xlib's macros come with it: last.
#include "ZVstEditorHost.h"

namespace osmy {
namespace {

using test::kBoundMs;
using test::ZXTestUser;

class EditorPresetDialogTest : public test::VstEditorHostTest
{
};

// Where the preset buttons lie in the editor (the host window holds the editor at 0, 0).
constexpr int kSaveX = 85, kSaveY = 62;
constexpr int kLoadX = 140, kLoadY = 62;
constexpr int kSaveTopY = 56;
// The file dialog's Cancel button, in the dialog.
constexpr int kCancelX = 370, kCancelY = 311;
// The load dialog's boxes "Load All Settings" and "Hum & Rumble", in the dialog.
constexpr int kLoadAllBoxX = 16, kLoadAllBoxY = 265;
constexpr int kHumBoxX = 16, kHumBoxY = 283;

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_F(EditorPresetDialogTest, AClickOpensADialogThatKeysAndClicksAnswerWhileTheHostGoesOn)
{
    SetParameter("Hum Mode", 1.0f);
    SetParameter("Noise Gate Mode", 1.0f);
    mUser->Click(mHostWindow, kSaveX, kSaveY);
    const Window save = mUser->WaitForWindow("Save Preset");
    ASSERT_NE(save, 0u) << "no \"Save Preset\" dialog came up";
    ExpectOwnedModalDialog(save, "Save Preset");
    ExpectHostCallsGoOn();
    // The editor takes no input meanwhile: a second click on SAVE (at its top edge, which the
    // dialog does not cover) opens nothing more.
    mUser->Click(mHostWindow, kSaveX, kSaveTopY);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(OtherWindows(), 1);

    // A name without extension in a typed full path, then Enter: saved there as .xml. The
    // name field has the keys from the start.
    ASSERT_TRUE(ZXTestUser::Until(kBoundMs, [&] { return mUser->FocusWindow() == save; }));
    mUser->Type((mDir / "mine").string());
    mUser->Key(XK_Return);
    ASSERT_TRUE(mUser->WaitUntilNone("Save Preset"));
    // Written once the dialog is gone (whole: it is renamed into place).
    ASSERT_TRUE(ZXTestUser::Until(kBoundMs, [&] { return std::filesystem::exists(mDir / "mine.xml"); }));
    const std::string saved = ReadFile(mDir / "mine.xml");
    EXPECT_NE(saved.find("<preset"), std::string::npos) << saved;

    // Saving again over it asks first; Escape on the question keeps the file as it is.
    std::filesystem::resize_file(mDir / "mine.xml", 10);
    mUser->Click(mHostWindow, kSaveX, kSaveY);
    const Window again = mUser->WaitForWindow("Save Preset");
    ASSERT_NE(again, 0u);
    mUser->Focus(again);
    mUser->Type((mDir / "mine.xml").string());
    mUser->Key(XK_Return);
    const Window ask = mUser->WaitForWindow("Replace File");
    ASSERT_NE(ask, 0u) << "saving over a file did not ask";
    mUser->Focus(ask);
    mUser->Key(XK_Escape);
    EXPECT_TRUE(mUser->WaitUntilNone("Replace File"));
    EXPECT_EQ(std::filesystem::file_size(mDir / "mine.xml"), 10u);
    // The save dialog is still there: Escape cancels it.
    mUser->Focus(again);
    mUser->Key(XK_Escape);
    ASSERT_TRUE(mUser->WaitUntilNone("Save Preset"));
    std::ofstream(mDir / "mine.xml") << saved;

    // Load it back after a change: a typed path and Enter, with the hum module's box cleared
    // (first "Load All Settings", which greys the four, then "Hum & Rumble").
    SetParameter("Hum Mode", 0.0f);
    SetParameter("Noise Gate Mode", 0.0f);
    ASSERT_TRUE(ZXTestUser::Until(kBoundMs, [&] { return Parameter("Hum Mode") < 0.5f; }));
    mUser->Click(mHostWindow, kLoadX, kLoadY);
    const Window load = mUser->WaitForWindow("Load Preset");
    ASSERT_NE(load, 0u) << "no \"Load Preset\" dialog came up";
    ExpectOwnedModalDialog(load, "Load Preset");
    ExpectHostCallsGoOn();
    ASSERT_TRUE(ZXTestUser::Until(kBoundMs, [&] { return mUser->FocusWindow() == load; }));
    mUser->Click(load, kLoadAllBoxX, kLoadAllBoxY);
    mUser->Click(load, kHumBoxX, kHumBoxY);
    mUser->Type((mDir / "mine.xml").string()); // the keys still go to the name field
    mUser->Key(XK_Return);
    ASSERT_TRUE(mUser->WaitUntilNone("Load Preset"));
    EXPECT_TRUE(ZXTestUser::Until(kBoundMs, [&] { return Parameter("Noise Gate Mode") > 0.5f; }));
    EXPECT_LT(Parameter("Hum Mode"), 0.5f);
    EXPECT_EQ(OtherWindows(), 0);
}

TEST_F(EditorPresetDialogTest, ClosingTheEditorOrTheEffectWithADialogOpenCancelsIt)
{
    mUser->Click(mHostWindow, kSaveX, kSaveY);
    ASSERT_NE(mUser->WaitForWindow("Save Preset"), 0u);
    CloseEditor(); // returns (else the process ends)
    EXPECT_TRUE(mUser->WaitUntilNone("Save Preset"));
    // Closing ended no gesture by running SAVE's command again.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(OtherWindows(), 0);
    EXPECT_TRUE(std::filesystem::is_empty(mDir));

    OpenEditor();
    mUser->Click(mHostWindow, kLoadX, kLoadY);
    ASSERT_NE(mUser->WaitForWindow("Load Preset"), 0u);
    mAudioRuns.store(false);
    mAudio.join();
    mHost.SetIdle(nullptr);
    mHost.Run([this] { mEffect.reset(); }, "delete the effect");
    EXPECT_TRUE(mUser->WaitUntilNone("Load Preset"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(OtherWindows(), 0);
}

TEST_F(EditorPresetDialogTest, ClosingWhileAButtonIsHeldRunsNoCommand)
{
    mUser->Press(mHostWindow, kSaveX, kSaveY);
    // The press has reached the button when the editor's next idle is done with it.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    CloseEditor();
    mUser->Release();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(OtherWindows(), 0) << "a dialog opened although no click was completed";

    // The editor opened again takes a whole click as before; the dialog's Cancel button ends it.
    OpenEditor();
    mUser->Click(mHostWindow, kSaveX, kSaveY);
    const Window save = mUser->WaitForWindow("Save Preset");
    ASSERT_NE(save, 0u);
    mUser->Click(save, kCancelX, kCancelY);
    EXPECT_TRUE(mUser->WaitUntilNone("Save Preset"));
    EXPECT_TRUE(std::filesystem::is_empty(mDir));
}

} // namespace
} // namespace osmy
