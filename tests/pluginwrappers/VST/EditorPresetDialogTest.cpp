// The editor's preset dialogs in purlane_vst.so as a host runs them, on an Xvfb server of the
// test's own: the host's window thread opens the editor and calls its idle, an audio thread
// processes, and a user clicks and types through XTest on a connection of its own. The module
// pumps its X events on its service thread, so a click may open a dialog there; the host's
// calls must go on meanwhile, and closing the editor or the effect must end the dialog.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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
// The file dialog's list, in the dialog: its top, its rows' height, a point right of the names.
constexpr int kListTop = 28, kListBottom = 206, kRowHeight = 16, kListX = 100, kBlankX = 350;
// How the list draws the selected row.
constexpr unsigned long kSelectedRowPixel = 0xAAC8F0;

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

// The preset dialogs by keyboard alone: Shift+Tab reaches Cancel and Space presses it; Tab reaches
// the module boxes and Space sets them; Shift+Tab goes back to the name field.
TEST_F(EditorPresetDialogTest, TheLoadDialogAnswersTheKeyboardAlone)
{
    SetParameter("Hum Mode", 1.0f);
    SetParameter("Noise Gate Mode", 1.0f);
    mUser->Click(mHostWindow, kSaveX, kSaveY);
    const Window save = mUser->WaitForWindow("Save Preset");
    ASSERT_NE(save, 0u);
    ASSERT_TRUE(ZXTestUser::Until(kBoundMs, [&] { return mUser->FocusWindow() == save; }));
    mUser->Type((mDir / "keys").string());
    mUser->Key(XK_Return);
    ASSERT_TRUE(mUser->WaitUntilNone("Save Preset"));
    ASSERT_TRUE(ZXTestUser::Until(kBoundMs, [&] { return std::filesystem::exists(mDir / "keys.xml"); }));
    SetParameter("Hum Mode", 0.0f);
    SetParameter("Noise Gate Mode", 0.0f);
    ASSERT_TRUE(ZXTestUser::Until(kBoundMs, [&] { return Parameter("Noise Gate Mode") < 0.5f; }));

    auto openLoad = [&] {
        mUser->Click(mHostWindow, kLoadX, kLoadY);
        const Window load = mUser->WaitForWindow("Load Preset");
        if (load != 0)
            ZXTestUser::Until(kBoundMs, [&] { return mUser->FocusWindow() == load; });
        return load;
    };
    ASSERT_NE(openLoad(), 0u);
    mUser->Type((mDir / "keys.xml").string());
    mUser->Key(XK_Tab, true);
    mUser->Key(XK_space);
    ASSERT_TRUE(mUser->WaitUntilNone("Load Preset")) << "Space on Cancel did not close the dialog";
    // (Had it loaded, Hum Mode would stay on after the load below, which leaves the hum tool out.)
    // LOAD clicked again within the double-click time would be a double click.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));

    ASSERT_NE(openLoad(), 0u);
    mUser->Key(XK_Tab);   // the list
    mUser->Key(XK_Tab);   // "Load All Settings"
    mUser->Key(XK_space); // cleared: the module boxes can be set
    mUser->Key(XK_Tab);   // "Hum & Rumble"
    mUser->Key(XK_space); // cleared
    for (int i = 0; i < 3; ++i)
        mUser->Key(XK_Tab, true);
    mUser->Type((mDir / "keys.xml").string());
    mUser->Key(XK_Return);
    ASSERT_TRUE(mUser->WaitUntilNone("Load Preset"));
    EXPECT_TRUE(ZXTestUser::Until(kBoundMs, [&] { return Parameter("Noise Gate Mode") > 0.5f; }));
    EXPECT_LT(Parameter("Hum Mode"), 0.5f);
}

// The list's rows drawn with the selection's colour, as [top, bottom) in the dialog (0, 0: none).
std::pair<int, int> SelectedBand(Display* display, Window dialog)
{
    XImage* image = XGetImage(display, dialog, kBlankX, kListTop, 1, kListBottom - kListTop, AllPlanes, ZPixmap);
    if (!image)
        return {0, 0};
    int top = 0, bottom = 0;
    for (int y = 0; y < kListBottom - kListTop; ++y) {
        if ((XGetPixel(image, 0, y) & 0xFFFFFF) != kSelectedRowPixel)
            continue;
        if (bottom == 0)
            top = kListTop + y;
        bottom = kListTop + y + 1;
    }
    XDestroyImage(image);
    return {top, bottom};
}

// The box {left, top, right, bottom} around the dark (text) pixels inside the rectangle of a
// window; all zero when there are none.
std::vector<int> DarkBox(Display* display, Window window, int left, int top, int right, int bottom)
{
    std::vector<int> box{0, 0, 0, 0};
    XImage* image = XGetImage(display, window, left, top, right - left, bottom - top, AllPlanes, ZPixmap);
    if (!image)
        return box;
    bool any = false;
    for (int y = 0; y < bottom - top; ++y)
        for (int x = 0; x < right - left; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            if (((pixel >> 16) & 0xFF) >= 90 || ((pixel >> 8) & 0xFF) >= 90 || (pixel & 0xFF) >= 90)
                continue;
            if (!any)
                box = {left + x, top + y, left + x + 1, top + y + 1};
            any = true;
            box = {std::min(box[0], left + x), std::min(box[1], top + y), std::max(box[2], left + x + 1),
                   std::max(box[3], top + y + 1)};
        }
    XDestroyImage(image);
    return box;
}

TEST_F(EditorPresetDialogTest, ALongFolderScrolledByTheWheelGivesTheRowDrawnUnderThePointer)
{
    namespace fs = std::filesystem;
    const fs::path lots = mDir / "lots";
    fs::create_directory(lots);
    auto file = [&](int n) {
        char name[32];
        std::snprintf(name, sizeof name, "p%03d.xml", n);
        return lots / name;
    };
    for (int n = 1; n <= 500; ++n)
        std::ofstream(file(n)) << "x";
    // The file a save replaced: the one no longer one byte long.
    auto replaced = [&] {
        for (int n = 1; n <= 500; ++n)
            if (fs::file_size(file(n)) != 1)
                return n;
        return 0;
    };
    // SAVE, into the long folder, the wheel turned 60 notches down over the list.
    auto openScrolled = [&] {
        mUser->Click(mHostWindow, kSaveX, kSaveY);
        const Window save = mUser->WaitForWindow("Save Preset");
        if (save == 0)
            return Window(0);
        mUser->Focus(save);
        mUser->Type(lots.string());
        mUser->Key(XK_Return);
        mUser->MoveTo(save, kListX, kListTop + 40);
        for (int notch = 0; notch < 60; ++notch) {
            XTestFakeButtonEvent(mUser->GetDisplay(), 5, True, CurrentTime);
            XTestFakeButtonEvent(mUser->GetDisplay(), 5, False, CurrentTime);
        }
        XSync(mUser->GetDisplay(), False);
        return save;
    };
    // Replace confirmed with Enter, the file written once the dialog is gone.
    auto confirmReplace = [&] {
        const Window ask = mUser->WaitForWindow("Replace File");
        ASSERT_NE(ask, 0u) << "no question before replacing";
        mUser->Focus(ask);
        mUser->Key(XK_Return);
        ASSERT_TRUE(mUser->WaitUntilNone("Save Preset"));
        ASSERT_TRUE(ZXTestUser::Until(kBoundMs, [&] { return replaced() != 0; }));
    };

    // A click selects the row drawn under the pointer, and Enter saves over that row's file.
    const Window save = openScrolled();
    ASSERT_NE(save, 0u);
    const int y = kListTop + 5 * kRowHeight + 8;
    mUser->Click(save, kListX, y);
    std::pair<int, int> band;
    EXPECT_TRUE(ZXTestUser::Until(kBoundMs, [&] {
        band = SelectedBand(mUser->GetDisplay(), save);
        return band.second > band.first;
    }));
    EXPECT_LE(band.first, y);
    EXPECT_GT(band.second, y);
    EXPECT_EQ(band.second - band.first, kRowHeight);
    mUser->Key(XK_Return);
    confirmReplace();
    const int first = replaced();
    // 60 notches moved the list by about three rows each, not by a few pixels.
    EXPECT_GE(first, 150);
    EXPECT_LE(first, 210);
    std::ofstream(file(first)) << "x";
    // SAVE clicked again within the double-click time would be a double click.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));

    // A double click three rows lower takes the file three rows on.
    const Window again = openScrolled();
    ASSERT_NE(again, 0u);
    mUser->Click(again, kListX, y + 3 * kRowHeight);
    mUser->Click(again, kListX, y + 3 * kRowHeight);
    confirmReplace();
    EXPECT_EQ(replaced(), first + 3);
}

TEST_F(EditorPresetDialogTest, APlaceThatCannotBeUsedIsSaidAndTheDialogStays)
{
    namespace fs = std::filesystem;
    // A folder the user cannot write: a system one for root, else one made read-only.
    fs::path locked = mDir / "locked";
    if (::geteuid() == 0) {
        locked = "/sys";
    } else {
        fs::create_directory(locked);
        fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    }
    mUser->Click(mHostWindow, kSaveX, kSaveY);
    const Window save = mUser->WaitForWindow("Save Preset");
    ASSERT_NE(save, 0u);
    ASSERT_TRUE(ZXTestUser::Until(kBoundMs, [&] { return mUser->FocusWindow() == save; }));
    const std::string there = (locked / "mine").string();
    mUser->Type(there);
    // What is typed lies inside the name field's frame, centred in its height; the buttons'
    // labels are centred in them. (Field 80, 230 - 410, 252; OK 250, 300 - 320, 322.)
    std::vector<int> text;
    EXPECT_TRUE(ZXTestUser::Until(kBoundMs, [&] {
        text = DarkBox(mUser->GetDisplay(), save, 81, 231, 409, 251);
        return text[2] > 110;
    }));
    EXPECT_GE(text[0], 83);
    EXPECT_GE(text[1], 233);
    EXPECT_LE(text[3], 249);
    EXPECT_NEAR((text[1] + text[3]) / 2.0, 241.0, 2.5);
    const std::vector<int> label = DarkBox(mUser->GetDisplay(), save, 251, 301, 319, 321);
    EXPECT_NEAR((label[0] + label[2]) / 2.0, 285.0, 2.0);
    EXPECT_NEAR((label[1] + label[3]) / 2.0, 311.0, 2.5);
    mUser->Key(XK_Return);
    const Window message = mUser->WaitForWindow("Cannot Save");
    ASSERT_NE(message, 0u) << "no word on a folder that cannot be written";
    EXPECT_EQ(mUser->TransientFor(message), save);
    ASSERT_TRUE(ZXTestUser::Until(kBoundMs, [&] { return mUser->FocusWindow() == message; }));
    mUser->Key(XK_Return);
    EXPECT_TRUE(mUser->WaitUntilNone("Cannot Save"));
    // The dialog is still there for another place.
    ASSERT_TRUE(mUser->Viewable(save));
    mUser->Focus(save);
    mUser->Key(XK_End);
    for (std::size_t i = 0; i < there.size(); ++i)
        mUser->Key(XK_BackSpace);
    mUser->Type((mDir / "mine").string());
    mUser->Key(XK_Return);
    ASSERT_TRUE(mUser->WaitUntilNone("Save Preset"));
    EXPECT_TRUE(ZXTestUser::Until(kBoundMs, [&] { return fs::exists(mDir / "mine.xml"); }));

    // Loading a file that is not there says so; Escape closes the message, then the dialog.
    mUser->Click(mHostWindow, kLoadX, kLoadY);
    const Window load = mUser->WaitForWindow("Load Preset");
    ASSERT_NE(load, 0u);
    ASSERT_TRUE(ZXTestUser::Until(kBoundMs, [&] { return mUser->FocusWindow() == load; }));
    mUser->Type((mDir / "gone.xml").string());
    mUser->Key(XK_Return);
    const Window missing = mUser->WaitForWindow("Cannot Open");
    ASSERT_NE(missing, 0u) << "no word on a file that is not there";
    ASSERT_TRUE(ZXTestUser::Until(kBoundMs, [&] { return mUser->FocusWindow() == missing; }));
    mUser->Key(XK_Escape);
    EXPECT_TRUE(mUser->WaitUntilNone("Cannot Open"));
    ASSERT_TRUE(mUser->Viewable(load));
    mUser->Focus(load);
    mUser->Key(XK_Escape);
    EXPECT_TRUE(mUser->WaitUntilNone("Load Preset"));
    if (::geteuid() != 0)
        fs::permissions(locked, fs::perms::owner_all);
}

// A name beyond Windows-1252, typed on a layout that has its letters (Cyrillic, Greek, Polish,
// Hungarian; a CJK ideograph from a Unicode keysym), is saved under that name and loads back.
TEST_F(EditorPresetDialogTest, ANameInAnyScriptIsSavedUnderItAndLoadsBack)
{
    const std::vector<KeySym> name = {0x6f6 /* Zhe */, 0x6d5 /* u */, 0x6cb /* ka */, 0x7eb /* lambda */,
                                      0x10065e5 /* U+65E5 */, 0x1b3 /* l-stroke */, 0x1f5 /* o-double-acute */};
    const std::filesystem::path file = mDir / "Жукλ日łő.xml";
    SetParameter("Hum Mode", 1.0f);
    mUser->Click(mHostWindow, kSaveX, kSaveY);
    const Window save = mUser->WaitForWindow("Save Preset");
    ASSERT_NE(save, 0u);
    ASSERT_TRUE(ZXTestUser::Until(kBoundMs, [&] { return mUser->FocusWindow() == save; }));
    mUser->Type(mDir.string() + "/");
    mUser->TypeKeysyms(name);
    mUser->Key(XK_Return);
    ASSERT_TRUE(mUser->WaitUntilNone("Save Preset"));
    ASSERT_TRUE(ZXTestUser::Until(kBoundMs, [&] { return std::filesystem::exists(file); }))
        << "saved as: " << (std::filesystem::is_empty(mDir) ? std::string("nothing")
                                                             : std::filesystem::directory_iterator(mDir)->path().string());

    SetParameter("Hum Mode", 0.0f);
    ASSERT_TRUE(ZXTestUser::Until(kBoundMs, [&] { return Parameter("Hum Mode") < 0.5f; }));
    mUser->Click(mHostWindow, kLoadX, kLoadY);
    const Window load = mUser->WaitForWindow("Load Preset");
    ASSERT_NE(load, 0u);
    ASSERT_TRUE(ZXTestUser::Until(kBoundMs, [&] { return mUser->FocusWindow() == load; }));
    mUser->Type(mDir.string() + "/");
    mUser->TypeKeysyms(name);
    mUser->Type(".xml");
    mUser->Key(XK_Return);
    ASSERT_TRUE(mUser->WaitUntilNone("Load Preset"));
    EXPECT_TRUE(ZXTestUser::Until(kBoundMs, [&] { return Parameter("Hum Mode") > 0.5f; }));
}

// SAVE over a file that is there, then the keyboard alone on the question: Tab reaches Cancel (as
// in the dialog itself) and Enter presses it, keeping the file; Enter alone replaces it.
TEST_F(EditorPresetDialogTest, TheReplaceQuestionByKeyboardKeepsTheFileUnlessReplaceIsPressed)
{
    std::ofstream(mDir / "mine.xml") << "0123456789";
    Window save = 0;
    auto saveOver = [&] {
        mUser->Click(mHostWindow, kSaveX, kSaveY);
        save = mUser->WaitForWindow("Save Preset");
        if (save == 0)
            return Window(0);
        ZXTestUser::Until(kBoundMs, [&] { return mUser->FocusWindow() == save; });
        mUser->Type((mDir / "mine").string());
        mUser->Key(XK_Return);
        const Window ask = mUser->WaitForWindow("Replace File");
        if (ask != 0)
            ZXTestUser::Until(kBoundMs, [&] { return mUser->FocusWindow() == ask; });
        return ask;
    };
    ASSERT_NE(saveOver(), 0u) << "saving over a file did not ask";
    mUser->Key(XK_Tab);
    mUser->Key(XK_Return);
    EXPECT_TRUE(mUser->WaitUntilNone("Replace File"));
    // Nothing is written, and the dialog stays for another name (a replace would have ended it
    // and written the file by then).
    EXPECT_FALSE(ZXTestUser::Until(1000, [&] {
        return ReadFile(mDir / "mine.xml") != "0123456789" || !mUser->Viewable(save);
    })) << "the file was replaced";
    mUser->Focus(save);
    mUser->Key(XK_Escape);
    ASSERT_TRUE(mUser->WaitUntilNone("Save Preset"));
    EXPECT_EQ(ReadFile(mDir / "mine.xml"), "0123456789");
    // SAVE clicked again within the double-click time would be a double click.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));

    ASSERT_NE(saveOver(), 0u);
    mUser->Key(XK_Return);
    ASSERT_TRUE(mUser->WaitUntilNone("Save Preset"));
    EXPECT_TRUE(ZXTestUser::Until(kBoundMs, [&] { return ReadFile(mDir / "mine.xml").find("<preset") != std::string::npos; }));
}

// The host's window low and right on the 640 x 480 screen: the dialogs and the messages over
// them lie on the screen whole.
TEST_F(EditorPresetDialogTest, OnASmallScreenTheDialogsLieOnIt)
{
    XMoveWindow(mHostDisplay, mHostWindow, 400, 220);
    XSync(mHostDisplay, False);
    ASSERT_TRUE(ZXTestUser::Until(kBoundMs, [&] { return mUser->ScreenRect(mHostWindow)[0] == 400; }));
    auto onScreen = [&](Window window, const char* what) {
        const std::vector<int> r = mUser->ScreenRect(window);
        ASSERT_EQ(r.size(), 4u) << what;
        EXPECT_GE(r[0], 0) << what;
        EXPECT_GE(r[1], 0) << what;
        EXPECT_LE(r[0] + r[2], 640) << what << " reaches " << r[0] + r[2];
        EXPECT_LE(r[1] + r[3], 480) << what << " reaches " << r[1] + r[3];
    };
    mUser->Click(mHostWindow, kLoadX, kLoadY);
    const Window load = mUser->WaitForWindow("Load Preset");
    ASSERT_NE(load, 0u);
    onScreen(load, "the load dialog");
    ASSERT_TRUE(ZXTestUser::Until(kBoundMs, [&] { return mUser->FocusWindow() == load; }));
    mUser->Type((mDir / "gone.xml").string());
    mUser->Key(XK_Return);
    const Window missing = mUser->WaitForWindow("Cannot Open");
    ASSERT_NE(missing, 0u);
    onScreen(missing, "the message");
    ASSERT_TRUE(ZXTestUser::Until(kBoundMs, [&] { return mUser->FocusWindow() == missing; }));
    mUser->Key(XK_Escape);
    ASSERT_TRUE(mUser->WaitUntilNone("Cannot Open"));
    mUser->Focus(load);
    mUser->Key(XK_Escape);
    ASSERT_TRUE(mUser->WaitUntilNone("Load Preset"));
}

// A host that hides its plug-in window (closing it, as Ardour does, without closing the editor)
// hides an open dialog with it, and the question over it: nothing is saved or loaded into the
// hidden editor. Shown again, the editor opens its dialogs as before.
TEST_F(EditorPresetDialogTest, HidingThePluginWindowCancelsItsDialog)
{
    std::ofstream(mDir / "mine.xml") << "0123456789";
    mUser->Click(mHostWindow, kSaveX, kSaveY);
    const Window save = mUser->WaitForWindow("Save Preset");
    ASSERT_NE(save, 0u);
    ASSERT_TRUE(ZXTestUser::Until(kBoundMs, [&] { return mUser->FocusWindow() == save; }));
    mUser->Type((mDir / "mine").string());
    mUser->Key(XK_Return);
    ASSERT_NE(mUser->WaitForWindow("Replace File"), 0u);
    XUnmapWindow(mHostDisplay, mHostWindow);
    XSync(mHostDisplay, False);
    EXPECT_TRUE(mUser->WaitUntilNone("Replace File"));
    EXPECT_TRUE(mUser->WaitUntilNone("Save Preset")) << "the dialog stayed without its editor";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(ReadFile(mDir / "mine.xml"), "0123456789");
    EXPECT_EQ(OtherWindows(), 0);

    XMapWindow(mHostDisplay, mHostWindow);
    XSync(mHostDisplay, False);
    ASSERT_TRUE(ZXTestUser::Until(kBoundMs, [&] { return mUser->Viewable(mUser->Children(mHostWindow)[0]); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(600)); // no double click
    mUser->Click(mHostWindow, kLoadX, kLoadY);
    const Window load = mUser->WaitForWindow("Load Preset");
    ASSERT_NE(load, 0u) << "the editor shown again opens no dialog";
    XUnmapWindow(mHostDisplay, mHostWindow);
    XSync(mHostDisplay, False);
    EXPECT_TRUE(mUser->WaitUntilNone("Load Preset")) << "the dialog stayed without its editor";
    XMapWindow(mHostDisplay, mHostWindow);
    XSync(mHostDisplay, False);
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
