#include "WindowTestSupport.h"

#include "ZTextEdit.h"
#include "ZViewFileDialog.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace osmy {
namespace {

using namespace test;

class RecordingHook : public ZDialogHook
{
public:
    int HandleDialogMessage(ZDialogControls& controls, unsigned message, uintptr_t wparam, intptr_t) override
    {
        messages.push_back({message, static_cast<int>(wparam & 0xFFFF)});
        if (message == kDialogInit)
            controls.SetEnabled(7002, false);
        return 0;
    }
    std::vector<std::pair<unsigned, int>> messages;
};

class ZViewFileDialogTest : public ::testing::Test
{
protected:
    ZWindowWorld world;
    ZWindowTestApp app;
    std::string dir;
    std::uint64_t clock = 0;

    void SetUp() override
    {
        char pattern[] = "/tmp/viewdialogXXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
        for (const char* name : {"a.xml", "b.TXT", "c.wav"})
            std::ofstream(dir + "/" + name) << "x";
        std::filesystem::create_directory(dir + "/sub");
        std::ofstream(dir + "/sub/inner.xml") << "x";
        ZViewFileDialog::SetStartFolder(dir);
        RegisterDialogTemplate(7001, {{7001, "All"}, {7002, "One"}, {7003, "Two"}});
    }
    void TearDown() override
    {
        ZViewFileDialog::SetShownHook(nullptr);
        ZViewFileDialog::SetReplaceHook(nullptr);
        ZViewFileDialog::SetMessageHook(nullptr);
        ZViewFileDialog::SetPromptShownHook(nullptr);
        ZViewFileDialog::SetStartFolder("");
        ZViewFileDialog::SetLastFolder("");
        std::filesystem::remove_all(dir);
    }
    void Type(ZViewFileDialog& dialog, const std::string& text)
    {
        ZNativeWindow* native = dialog.GetWindow()->GetNativeWindow();
        for (char c : text) {
            native->OnKey(static_cast<unsigned char>(c), static_cast<unsigned char>(c), true, {});
            native->OnKey(static_cast<unsigned char>(c), static_cast<unsigned char>(c), false, {});
        }
    }
    void Click(ZViewFileDialog& dialog, int x, int y)
    {
        ZNativeWindow* native = dialog.GetWindow()->GetNativeWindow();
        native->OnButton(1, true, ZPoint(x, y), {}, clock += 1000);
        native->OnButton(1, false, ZPoint(x, y), {}, clock += 10);
    }
    void Key(ZViewFileDialog& dialog, uint32_t keysym, char32_t character = 0, bool shift = false)
    {
        ZNativeWindow* native = dialog.GetWindow()->GetNativeWindow();
        ZNativeModifiers mods;
        mods.shift = shift;
        native->OnKey(keysym, character, true, mods);
        native->OnKey(keysym, character, false, mods);
    }
    // A key pressed and let go in a window (the question before a replace).
    static void Key(ZWindow& window, uint32_t keysym, char32_t character = 0, bool shift = false)
    {
        ZNativeModifiers mods;
        mods.shift = shift;
        window.GetNativeWindow()->OnKey(keysym, character, true, mods);
        window.GetNativeWindow()->OnKey(keysym, character, false, mods);
    }
    // The dialog's picture in a rectangle of its window, its damage painted first.
    static std::vector<uint32_t> Picture(ZViewFileDialog& dialog, const ZRect& r) { return Picture(dialog.GetWindow(), r); }
    static std::vector<uint32_t> Picture(ZWindow* window, const ZRect& r)
    {
        window->UpdateNow();
        std::vector<uint32_t> pixels;
        ZBackBuffer* buffer = window->GetBackBuffer();
        if (!buffer)
            return pixels;
        cairo_surface_flush(buffer->GetSurface());
        const unsigned char* data = cairo_image_surface_get_data(buffer->GetSurface());
        const int stride = cairo_image_surface_get_stride(buffer->GetSurface());
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) {
                uint32_t pixel = 0;
                std::memcpy(&pixel, data + y * stride + x * 4, 4);
                pixels.push_back(pixel);
            }
        return pixels;
    }
    // What the dialog shows is what it shows when drawn whole: nothing it holds is missing.
    static bool ShowsAllItHolds(ZViewFileDialog& dialog)
    {
        const ZRect all(0, 0, 420, 330);
        const std::vector<uint32_t> shown = Picture(dialog, all);
        dialog.GetWindow()->InvalidateAll();
        return !shown.empty() && shown == Picture(dialog, all);
    }
    static std::string FocusName(ZViewFileDialog& dialog)
    {
        ZView* focus = dialog.GetWindow()->GetFocusView();
        return focus ? focus->GetName() : std::string();
    }
    // Runs a dialog in which the user types the text and accepts; `stayed` when it stayed open
    // (it is then cancelled). The dialog's answer.
    bool RunTyped(const ZFileDialogRequest& request, const std::string& typed, ZFileDialogAnswer& answer, bool& stayed)
    {
        stayed = false;
        ZViewFileDialog::SetShownHook([&](ZViewFileDialog& dialog) {
            Type(dialog, typed);
            dialog.Accept();
            stayed = !dialog.IsDone();
            if (stayed)
                dialog.Cancel();
        });
        return ZViewFileDialog(&app).Run(request, answer);
    }
    static ZFileDialogRequest Request() { return MakeOpenRequest("Load Preset", "Settings", {"xml", "txt"}); }
    static ZFileDialogRequest SaveRequest()
    {
        ZFileDialogRequest save = MakeSaveRequest({{"Preset", "xml"}}, 0);
        save.title = "Save Preset";
        return save;
    }
};

// Where the dialog draws the list (in the window) and how tall its rows are.
constexpr int kListTop = 28;
constexpr int kListX = 100;
constexpr int kRowHeight = 16;
constexpr uint32_t kReturn = 0xff0d, kUp = 0xff52, kDown = 0xff54, kPageDown = 0xff56, kHome = 0xff50, kEnd = 0xff57,
                   kTab = 0xff09;
// The name field, in the window.
const ZRect kNameField(80, 230, 410, 252);

// Keys change what the dialog shows as clicks do: the name field follows the list's selection,
// and opening a folder by a typed path keeps the labels.
TEST_F(ZViewFileDialogTest, AfterEachKeyTheDialogShowsAllItHolds)
{
    const std::string one = dir + "/one";
    std::filesystem::create_directory(one);
    std::ofstream(one + "/only.xml") << "x";
    const std::string lots = dir + "/lots";
    std::filesystem::create_directory(lots);
    char name[32];
    for (int i = 1; i <= 40; ++i) {
        std::snprintf(name, sizeof name, "/p%02d.xml", i);
        std::ofstream(lots + name) << "x";
    }
    ZViewFileDialog::SetShownHook([&](ZViewFileDialog& dialog) {
        EXPECT_TRUE(ShowsAllItHolds(dialog));
        const struct Step
        {
            std::string typed; // else the key
            uint32_t key;
        } steps[] = {{one, 0}, {"", kReturn}, {lots, 0}, {"", kReturn}, {"", kDown}, {"", kDown},
                     {"", kDown}, {"", kDown}, {"", kEnd}, {"", kUp}, {"", kPageDown}};
        for (const Step& step : steps) {
            if (step.typed.empty())
                Key(dialog, step.key);
            else
                Type(dialog, step.typed);
            EXPECT_TRUE(ShowsAllItHolds(dialog)) << (step.typed.empty() ? std::to_string(step.key) : step.typed);
        }
        EXPECT_EQ(dialog.GetPathField()->GetText().ToUTF8String(), lots + "/p11.xml"); // End moved the caret of the name field, which has the keys
        // From the list, with typed letters too.
        Click(dialog, kListX, kListTop + 3 * kRowHeight + 8);
        Type(dialog, "p25");
        Key(dialog, kUp);
        EXPECT_EQ(dialog.GetPathField()->GetText().ToUTF8String(), lots + "/p24.xml");
        EXPECT_TRUE(ShowsAllItHolds(dialog));
        dialog.Cancel();
    });
    ZFileDialogAnswer answer;
    ZViewFileDialog(&app).Run(Request(), answer);
}

// A path longer than the name field shows its end, where the caret and the file's name are.
TEST_F(ZViewFileDialogTest, TheNameFieldShowsTheEndOfALongPath)
{
    std::string deep = dir;
    while (deep.size() < 130)
        deep += "/folder";
    std::filesystem::create_directories(deep);
    std::ofstream(deep + "/first.xml") << "x";
    std::ofstream(deep + "/second.xml") << "x";
    ZViewFileDialog::SetShownHook([&](ZViewFileDialog& dialog) {
        ZTextEdit* field = dialog.GetPathField();
        Type(dialog, deep);
        EXPECT_GT(field->GetScroll(), 0);
        const std::vector<uint32_t> typed = Picture(dialog, kNameField);
        Key(dialog, kHome);
        EXPECT_EQ(field->GetScroll(), 0);
        EXPECT_NE(Picture(dialog, kNameField), typed) << "the beginning shows after Home";
        Key(dialog, kEnd);
        EXPECT_EQ(Picture(dialog, kNameField), typed) << "and the end after End";
        Key(dialog, kReturn);
        ASSERT_EQ(dialog.GetFolder(), deep);
        Key(dialog, kDown);
        Key(dialog, kDown);
        Key(dialog, kDown); // first.xml
        const std::vector<uint32_t> first = Picture(dialog, kNameField);
        Key(dialog, kDown); // second.xml
        EXPECT_EQ(field->GetText().ToUTF8String(), deep + "/second.xml");
        EXPECT_NE(Picture(dialog, kNameField), first) << "two files, two names shown";
        dialog.Cancel();
    });
    ZFileDialogAnswer answer;
    ZViewFileDialog(&app).Run(Request(), answer);
}

// A repaint of a strip of the name field (a window dragged over its edge) leaves it as it was: the
// text is drawn only where its white ground was drawn again.
TEST_F(ZViewFileDialogTest, TheNameFieldRepaintedInPartLooksAsBefore)
{
    ZViewFileDialog::SetShownHook([&](ZViewFileDialog& dialog) {
        ZTextEdit* field = dialog.GetPathField();
        Type(dialog, "settings.xml");
        const std::vector<uint32_t> typed = Picture(dialog, kNameField);
        field->InvalidateRect(ZRect(0, 0, field->GetWidth(), 2));
        EXPECT_EQ(Picture(dialog, kNameField), typed);
        dialog.Cancel();
    });
    ZFileDialogAnswer answer;
    ZViewFileDialog(&app).Run(Request(), answer);
}

// Tab moves the keys through the name field, the list, the boxes that are not greyed and the
// buttons (Shift+Tab back); Space toggles a box or presses a button, Enter presses the button that
// has the keys; the control that has them is drawn with a frame.
TEST_F(ZViewFileDialogTest, TheKeyboardReachesEveryControl)
{
    RecordingHook hook;
    auto focusFramed = [](ZViewFileDialog& dialog) { // the left side of the first box's frame
        return (Picture(dialog, ZRect(24, 266, 25, 267)).at(0) & 0xFFFFFF) == 0x3C78D7;
    };
    std::vector<std::string> order;
    ZViewFileDialog::SetShownHook([&](ZViewFileDialog& dialog) {
        Type(dialog, "a.xml");
        order.push_back(FocusName(dialog));
        for (int i = 0; i < 6; ++i) {
            Key(dialog, kTab, 9);
            order.push_back(FocusName(dialog));
            if (i == 1) {
                EXPECT_TRUE(focusFramed(dialog));
                Type(dialog, " ");
                EXPECT_TRUE(dialog.IsChecked(7001));
                Type(dialog, " ");
                EXPECT_FALSE(dialog.IsChecked(7001));
            }
        }
        EXPECT_FALSE(focusFramed(dialog));
        // Tabbed into, the name is selected whole.
        EXPECT_EQ(dialog.GetPathField()->GetSelectionLength(), 5);
        Key(dialog, kTab, 9, true);
        order.push_back(FocusName(dialog));
        Key(dialog, kReturn, U'\r'); // on Cancel: cancels
    });
    ZViewFileDialog dialog(&app);
    ZFileDialogAnswer answer;
    EXPECT_FALSE(dialog.RunWithTemplate(Request(), 7001, hook, answer));
    const std::vector<std::string> expected{"path", "filelist", "checkbox", "checkbox", "ok", "cancel", "path", "cancel"};
    EXPECT_EQ(order, expected);
    const std::vector<std::pair<unsigned, int>> messages{{kDialogInit, 0}, {kDialogCommand, 7001}, {kDialogCommand, 7001}};
    EXPECT_EQ(hook.messages, messages);

    // Space on OK accepts; on Cancel it cancels.
    for (const bool ok : {true, false}) {
        ZViewFileDialog::SetShownHook([&](ZViewFileDialog& d) {
            Type(d, "a.xml");
            Key(d, kTab, 9, true);
            if (ok)
                Key(d, kTab, 9, true);
            Type(d, " ");
        });
        EXPECT_EQ(dialog.Run(Request(), answer), ok);
    }
    EXPECT_EQ(answer.path, dir + "/a.xml");
}

TEST_F(ZViewFileDialogTest, ALongFolderIsPickedByTheRowUnderThePointerAndByKeys)
{
    const std::string lots = dir + "/lots";
    std::filesystem::create_directory(lots);
    std::filesystem::create_directory(lots + "/deeper");
    char name[32];
    for (int i = 1; i <= 500; ++i) {
        std::snprintf(name, sizeof name, "/p%03d.xml", i);
        std::ofstream(lots + name) << "x";
    }
    // Rows: "..", "~", "deeper", then p001.xml at row 3: file n is row n + 2.
    auto fileAt = [&](int row) {
        std::snprintf(name, sizeof name, "/p%03d.xml", row - 2);
        return lots + name;
    };
    ZViewFileDialog::SetShownHook([&](ZViewFileDialog& dialog) {
        ZNativeWindow* native = dialog.GetWindow()->GetNativeWindow();
        Type(dialog, lots);
        Key(dialog, kReturn);
        ASSERT_EQ(dialog.GetFolder(), lots);
        // A notch moves three rows.
        native->OnWheel(ZPoint(kListX, 100), -60, {});
        ASSERT_EQ(dialog.GetFirstShownRow(), 180);
        // The row drawn under the pointer, for the selection and the name field.
        Click(dialog, kListX, kListTop + 5 * kRowHeight + 8);
        EXPECT_EQ(dialog.GetSelected(), 185);
        EXPECT_EQ(dialog.GetPathField()->GetText().ToUTF8String(), fileAt(185));
        // The keys move the selection and keep it in view.
        Key(dialog, kDown);
        EXPECT_EQ(dialog.GetSelected(), 186);
        Key(dialog, kPageDown);
        EXPECT_GT(dialog.GetSelected(), 191);
        EXPECT_LE(dialog.GetFirstShownRow(), dialog.GetSelected());
        EXPECT_LE(dialog.GetSelected(), dialog.GetFirstShownRow() + 11);
        Key(dialog, kEnd);
        EXPECT_EQ(dialog.GetSelected(), 502);
        EXPECT_EQ(dialog.GetPathField()->GetText().ToUTF8String(), lots + "/p500.xml");
        Key(dialog, kHome);
        EXPECT_EQ(dialog.GetSelected(), 0);
        EXPECT_EQ(dialog.GetFirstShownRow(), 0);
        Type(dialog, "p25"); // a name's first letters
        EXPECT_EQ(dialog.GetSelected(), 252);
        EXPECT_EQ(dialog.GetPathField()->GetText().ToUTF8String(), lots + "/p250.xml");
        Key(dialog, kUp);
        EXPECT_EQ(dialog.GetSelected(), 251);
        // Enter on a folder opens it; back up with Enter on "..".
        Type(dialog, "d");
        EXPECT_EQ(dialog.GetSelected(), 2);
        Key(dialog, kReturn);
        EXPECT_EQ(dialog.GetFolder(), lots + "/deeper");
        Key(dialog, kHome);
        Key(dialog, kReturn);
        ASSERT_EQ(dialog.GetFolder(), lots);
        EXPECT_EQ(dialog.GetFirstShownRow(), 0) << "a folder opens at its top";
        // A double click on a row shown after scrolling opens that row's file.
        native->OnWheel(ZPoint(kListX, 100), -10, {});
        const ZPoint row(kListX, kListTop + 2 * kRowHeight + 3);
        native->OnButton(1, true, row, {}, clock += 1000);
        native->OnButton(1, false, row, {}, clock += 10);
        native->OnButton(1, true, row, {}, clock += 100);
        native->OnButton(1, false, row, {}, clock += 10);
    });
    ZViewFileDialog dialog(&app);
    ZFileDialogAnswer answer;
    ASSERT_TRUE(dialog.Run(Request(), answer));
    EXPECT_EQ(answer.path, fileAt(32));
}

TEST_F(ZViewFileDialogTest, WhatCannotBeOpenedOrSavedIsSaidAndTheDialogStays)
{
    std::vector<std::pair<std::string, std::string>> said;
    ZViewFileDialog::SetMessageHook([&](const std::string& title, const std::string& text) { said.push_back({title, text}); });
    ZViewFileDialog::SetReplaceHook([](const std::string&) { return true; });
    // A folder the user cannot write: one of the system's own for root, else one made read-only.
    std::string locked = dir + "/locked";
    if (::geteuid() == 0) {
        locked = "/sys";
    } else {
        std::filesystem::create_directory(locked);
        std::ofstream(locked + "/there.xml") << "x";
        std::filesystem::permissions(locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    }
    std::ofstream(dir + "/kept.xml") << "x";
    std::filesystem::permissions(dir + "/kept.xml", std::filesystem::perms::owner_read);
    const std::string longName(300, 'n');
    struct Case
    {
        bool save;
        std::string typed;
        std::string title;              // the message's; empty: no message, the dialog answers
        std::vector<std::string> words; // in the message (or the question before a replace)
    };
    const Case cases[] = {
        {true, locked + "/new", "Cannot Save", {"new.xml", locked, "permission"}},
        {true, locked + "/there", "Cannot Save", {"there.xml", locked}},
        {true, longName, "Cannot Save", {"too long", "255", "304"}},
        {true, dir + "/none/a", "Cannot Save", {dir + "/none", "does not exist"}},
        {true, ".xml", "Cannot Save", {"name", "\".xml\""}},
        {true, "kept", "Replace File", {"\"kept.xml\"", "read-only"}},
        {false, "missing.xml", "Cannot Open", {dir + "/missing.xml", "not found"}},
    };
    for (const Case& c : cases) {
        if (c.typed.find(locked) == 0 && ::geteuid() == 0 && c.typed != locked + "/new")
            continue; // root can write in any folder it made
        said.clear();
        bool stayed = false;
        ZFileDialogAnswer answer;
        RunTyped(c.save ? SaveRequest() : Request(), c.typed, answer, stayed);
        EXPECT_EQ(stayed, c.title != "Replace File") << c.typed;
        ASSERT_EQ(said.size(), 1u) << c.typed;
        EXPECT_EQ(said[0].first, c.title) << c.typed;
        for (const std::string& word : c.words)
            EXPECT_NE(said[0].second.find(word), std::string::npos) << said[0].second;
    }
    ZViewFileDialog::SetMessageHook(nullptr);
    if (::geteuid() != 0)
        std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
}

TEST_F(ZViewFileDialogTest, TypedPathAndOKAnswerTheFile)
{
    bool modal = false;
    ZViewFileDialog::SetShownHook([&](ZViewFileDialog& dialog) {
        modal = app.IsModal();
        Type(dialog, dir + "/missing.xml");
        EXPECT_EQ(dialog.GetPathField()->GetText().ToUTF8String(), dir + "/missing.xml");
        Click(dialog, 285, 311); // OK on a file that is not there: the dialog stays
        EXPECT_FALSE(dialog.IsDone());
        dialog.GetPathField()->SetText(ZString(""));
        Type(dialog, "a.xml"); // relative to the folder shown
        Click(dialog, 285, 311);
    });
    ZViewFileDialog dialog(&app);
    ZFileDialogAnswer answer;
    ASSERT_TRUE(dialog.Run(Request(), answer));
    EXPECT_EQ(answer.path, dir + "/a.xml");
    EXPECT_TRUE(modal); // the editor takes no input meanwhile
    EXPECT_FALSE(app.IsModal());
    EXPECT_EQ(dialog.GetWindow(), nullptr);
}

TEST_F(ZViewFileDialogTest, EnterAcceptsAndEscapeCancels)
{
    constexpr uint32_t kReturnKey = 0xff0d, kEscapeKey = 0xff1b;
    std::string title;
    ZViewFileDialog::SetShownHook([&](ZViewFileDialog& dialog) {
        title = dialog.GetWindow()->GetNativeWindow()->GetTitle();
        Type(dialog, "a.xml");
        dialog.GetWindow()->GetNativeWindow()->OnKey(kReturnKey, U'\r', true, {});
    });
    ZViewFileDialog dialog(&app);
    ZFileDialogAnswer answer;
    ASSERT_TRUE(dialog.Run(Request(), answer));
    EXPECT_EQ(answer.path, dir + "/a.xml");
    EXPECT_EQ(title, "Load Preset"); // the title, not the window's object name

    ZViewFileDialog::SetShownHook([&](ZViewFileDialog& d) {
        Type(d, "a.xml");
        d.GetWindow()->GetNativeWindow()->OnKey(kEscapeKey, 27, true, {});
    });
    EXPECT_FALSE(dialog.Run(Request(), answer));
}

TEST_F(ZViewFileDialogTest, SaveAddsTheTypesExtensionAndAsksBeforeReplacing)
{
    ZFileDialogRequest save = MakeSaveRequest({{"Preset", "xml"}}, 0);
    save.title = "Save Preset";
    std::vector<std::string> asked;
    bool replace = false;
    ZViewFileDialog::SetReplaceHook([&](const std::string& path) {
        asked.push_back(path);
        return replace;
    });
    struct Case
    {
        std::string typed;
        bool replace;
        std::string saved; // empty: the dialog stays (then cancelled)
        std::vector<std::string> asked;
    };
    const Case cases[] = {
        {"new", false, dir + "/new.xml", {}},                               // no extension: the type's is added
        {dir + "/sub/deep", false, dir + "/sub/deep.xml", {}},              // a full path
        {"a", false, "", {dir + "/a.xml"}},                                 // a.xml is there: kept when declined
        {"a.xml", true, dir + "/a.xml", {dir + "/a.xml"}},                  // replaced when confirmed
        {"missing/x", false, "", {}},                                       // no such folder: the dialog stays
        {"Upper.XML", false, dir + "/Upper.XML", {}},                       // the type's extension in capitals
    };
    for (const Case& c : cases) {
        asked.clear();
        replace = c.replace;
        bool stayed = false;
        ZFileDialogAnswer answer;
        EXPECT_EQ(RunTyped(save, c.typed, answer, stayed), !c.saved.empty()) << c.typed;
        EXPECT_EQ(stayed, c.saved.empty()) << c.typed;
        if (!c.saved.empty()) {
            EXPECT_EQ(answer.path, c.saved) << c.typed;
        }
        EXPECT_EQ(asked, c.asked) << c.typed;
    }
    ZViewFileDialog::SetReplaceHook(nullptr);
    EXPECT_EQ(std::filesystem::file_size(dir + "/a.xml"), 1u); // the dialog itself never writes
}

// The question before a save replaces a file takes the dialog's keyboard: Tab, Shift+Tab and the
// arrows move between Replace and Cancel with the one that has the keys framed, Space and Enter
// press it, Escape keeps the file. Replace has the keys first: Enter alone replaces.
TEST_F(ZViewFileDialogTest, TheReplaceQuestionAnswersTheDialogsKeyboard)
{
    constexpr uint32_t kEscape = 0xff1b, kLeft = 0xff51, kRight = 0xff53, kSpace = 0x20;
    // The left side of each button's focus frame, in the question's window.
    const ZRect replaceFrame(202, 77, 203, 78), keepFrame(290, 77, 291, 78);
    auto framed = [](ZWindow* window, const ZRect& at) { return (Picture(window, at).at(0) & 0xFFFFFF) == 0x3C78D7; };
    struct Press
    {
        uint32_t key;
        char32_t character;
        bool shift;
    };
    const Press enter{kReturn, U'\r', false}, tab{kTab, 9, false}, backTab{kTab, 9, true}, escape{kEscape, 27, false},
        left{kLeft, 0, false}, right{kRight, 0, false}, up{kUp, 0, false}, down{kDown, 0, false},
        space{kSpace, U' ', false};
    struct Case
    {
        const char* name;
        std::vector<Press> keys;
        bool replaced;
        bool keepFramedBeforeLast; // which button is framed before the last key
    };
    const Case cases[] = {
        {"Enter", {enter}, true, false},
        {"Tab Enter", {tab, enter}, false, true},
        {"Tab Tab Enter", {tab, tab, enter}, true, false},
        {"Shift+Tab Enter", {backTab, enter}, false, true},
        {"Escape", {escape}, false, false},
        {"Tab Escape", {tab, escape}, false, true},
        {"Right Space", {right, space}, false, true},
        {"Right Left Enter", {right, left, enter}, true, false},
        {"Down Up Space", {down, up, space}, true, false},
        {"Space", {space}, true, false},
    };
    for (const Case& c : cases) {
        bool asked = false;
        ZViewFileDialog::SetPromptShownHook([&](ZWindow& question) {
            asked = true;
            EXPECT_TRUE(framed(&question, replaceFrame)) << c.name;
            EXPECT_FALSE(framed(&question, keepFrame)) << c.name;
            for (std::size_t i = 0; i < c.keys.size(); ++i) {
                if (i + 1 == c.keys.size()) {
                    EXPECT_EQ(framed(&question, keepFrame), c.keepFramedBeforeLast) << c.name;
                    EXPECT_NE(framed(&question, replaceFrame), c.keepFramedBeforeLast) << c.name;
                }
                Key(question, c.keys[i].key, c.keys[i].character, c.keys[i].shift);
            }
        });
        bool stayed = false;
        ZViewFileDialog::SetShownHook([&](ZViewFileDialog& dialog) {
            Type(dialog, "a.xml");
            Key(dialog, kReturn, U'\r');
            stayed = !dialog.IsDone();
            if (stayed)
                dialog.Cancel();
        });
        ZFileDialogAnswer answer;
        EXPECT_EQ(ZViewFileDialog(&app).Run(SaveRequest(), answer), c.replaced) << c.name;
        EXPECT_TRUE(asked) << c.name;
        EXPECT_EQ(stayed, !c.replaced) << c.name; // kept: the dialog stays for another name
        if (c.replaced) {
            EXPECT_EQ(answer.path, dir + "/a.xml");
        }
    }
}

// A dialog opens in the folder of the file last chosen in any dialog of the process (loading or
// saving), while that folder is there; at first, or when it is gone, in the working folder.
// Leaving a dialog without choosing keeps the last folder.
TEST_F(ZViewFileDialogTest, ADialogOpensInTheFolderOfTheFileLastChosen)
{
    ZViewFileDialog::SetStartFolder("");
    const std::string working = std::filesystem::current_path().string();
    const std::string gone = dir + "/gone";
    std::filesystem::create_directory(gone);
    std::ofstream(gone + "/g.xml") << "x";
    struct Step
    {
        bool save;
        std::string typed; // empty: the dialog is left after moving to the parent folder
        std::string opensIn;
    };
    const Step steps[] = {
        {false, dir + "/sub/inner.xml", working},
        {false, "", dir + "/sub"},
        {true, dir + "/saved", dir + "/sub"},
        {false, gone + "/g.xml", dir},
        {false, "", working}, // the last folder is gone
    };
    for (const Step& step : steps) {
        std::string folder;
        ZViewFileDialog::SetShownHook([&](ZViewFileDialog& dialog) {
            folder = dialog.GetFolder();
            if (step.typed.empty()) {
                dialog.Open(0);
                dialog.Cancel();
                return;
            }
            Type(dialog, step.typed);
            dialog.Accept();
        });
        ZFileDialogAnswer answer;
        EXPECT_EQ(ZViewFileDialog(&app).Run(step.save ? SaveRequest() : Request(), answer), !step.typed.empty());
        EXPECT_EQ(folder, step.opensIn) << step.typed;
        if (step.typed == gone + "/g.xml")
            std::filesystem::remove_all(gone);
    }
}

// A view that opens the installed dialog when clicked, as the editor's SAVE button does.
class ZOpensDialogView : public ZRecordingWindowView
{
public:
    using ZRecordingWindowView::ZRecordingWindowView;
    void MouseUp(const ZPoint&, std::uint32_t) override
    {
        ZFileDialogAnswer answer;
        ZDesktopFileDialog().Run(MakeOpenRequest("Load Preset", "Settings", {"xml"}), answer);
    }
};

TEST_F(ZViewFileDialogTest, TheWindowWhoseClickOpensTheDialogOwnsItAndTakesNoInputMeanwhile)
{
    ZWindowTestApp other; // the current application is another one (several instances)
    const char* old = std::getenv("DISPLAY");
    const std::string saved = old ? old : "";
    // The installed dialog asks for a display before it shows; a desktop chooser on the PATH is
    // not used for an editor's click.
    ::setenv("DISPLAY", ":99", 1);
    auto editor = boost::shared_ptr<ZWindow>(new ZWindow(ParseWindowElement(WindowTypeXML("", "", 400, 300)), &app));
    auto button = boost::shared_ptr<ZOpensDialogView>(new ZOpensDialogView("b", ZRect(0, 0, 50, 20), &app, 0));
    auto behind =
        boost::shared_ptr<ZRecordingWindowView>(new ZRecordingWindowView("v", ZRect(100, 100, 150, 120), &app, 0));
    editor->GetRootView()->AddSubview(button);
    editor->GetRootView()->AddSubview(behind);
    editor->CreateNativeWindow(nullptr, ZWindowHandle{});
    editor->Show();
    bool shown = false;
    ZViewFileDialog::SetShownHook([&](ZViewFileDialog& dialog) {
        shown = true;
        ZWindow* window = dialog.GetWindow();
        EXPECT_EQ(window->GetParentWindow(), editor.get());
        EXPECT_EQ(window->GetApp(), &app);
        EXPECT_TRUE(app.IsModal());
        EXPECT_FALSE(other.IsModal());
        EXPECT_EQ(window->GetNativeWindow()->GetTitle(), "Load Preset");
        // Centred over the editor (at 10, 20, 400 x 300).
        const ZRect r = window->GetNativeWindow()->GetWindowRect();
        EXPECT_EQ((r.left + r.right) / 2, 10 + 200);
        EXPECT_EQ((r.top + r.bottom) / 2, 20 + 150);
        // The editor takes no click meanwhile, nor the keyboard focus.
        behind->codes.clear();
        editor->GetNativeWindow()->OnButton(1, true, ZPoint(110, 110), {}, clock += 1000);
        editor->GetNativeWindow()->OnButton(1, false, ZPoint(110, 110), {}, clock += 10);
        EXPECT_TRUE(behind->codes.empty());
        EXPECT_FALSE(editor->GetNativeWindow()->HasFocus());
        dialog.Cancel();
    });
    editor->GetNativeWindow()->OnButton(1, true, ZPoint(10, 10), {}, clock += 1000);
    editor->GetNativeWindow()->OnButton(1, false, ZPoint(10, 10), {}, clock += 10);
    EXPECT_TRUE(shown);
    EXPECT_FALSE(app.IsModal());
    if (old)
        ::setenv("DISPLAY", saved.c_str(), 1);
    else
        ::unsetenv("DISPLAY");
}

TEST_F(ZViewFileDialogTest, CancelAndClosingAnswerNothing)
{
    ZViewFileDialog::SetShownHook([&](ZViewFileDialog& dialog) { Click(dialog, 370, 311); });
    ZViewFileDialog dialog(&app);
    ZFileDialogAnswer answer;
    answer.path = "kept";
    EXPECT_FALSE(dialog.Run(Request(), answer));
    EXPECT_EQ(answer.path, "kept");

    ZViewFileDialog::SetShownHook([&](ZViewFileDialog& d) { d.GetWindow()->GetNativeWindow()->OnCloseRequest(); });
    EXPECT_FALSE(dialog.Run(Request(), answer));
    ZViewFileDialog::SetShownHook(nullptr); // nobody answers a headless dialog: cancelled
    EXPECT_FALSE(dialog.Run(Request(), answer));
}

TEST_F(ZViewFileDialogTest, FolderListFiltersAndNavigates)
{
    ZViewFileDialog::SetShownHook([&](ZViewFileDialog& dialog) {
        std::vector<std::string> names;
        for (const auto& entry : dialog.GetEntries())
            names.push_back(entry.name);
        EXPECT_EQ(names, (std::vector<std::string>{"..", "~", "sub", "a.xml", "b.TXT"}));
        dialog.Open(2); // into "sub"
        EXPECT_EQ(dialog.GetFolder(), dir + "/sub");
        dialog.Open(0); // parent
        EXPECT_EQ(dialog.GetFolder(), dir);
        dialog.Open(2);
        dialog.Open(2); // inner.xml: chosen at once
    });
    ZViewFileDialog dialog(&app);
    ZFileDialogAnswer answer;
    ASSERT_TRUE(dialog.Run(Request(), answer));
    EXPECT_EQ(answer.path, dir + "/sub/inner.xml");
}

TEST_F(ZViewFileDialogTest, TemplateBoxesReachTheHook)
{
    RecordingHook hook;
    ZViewFileDialog::SetShownHook([&](ZViewFileDialog& dialog) {
        EXPECT_FALSE(dialog.IsBoxEnabled(7002)); // greyed by the hook at init
        dialog.ClickBox(7002);                   // a greyed box takes no click
        dialog.ClickBox(7003);
        EXPECT_TRUE(dialog.IsChecked(7003));
        dialog.Cancel();
    });
    ZViewFileDialog dialog(&app);
    ZFileDialogAnswer answer;
    EXPECT_FALSE(dialog.RunWithTemplate(Request(), 7001, hook, answer));
    const std::vector<std::pair<unsigned, int>> expected{{kDialogInit, 0}, {kDialogCommand, 7003}};
    EXPECT_EQ(hook.messages, expected);
}

TEST_F(ZViewFileDialogTest, WithoutADisplayTheInstalledDialogCancelsAtOnce)
{
    const char* old = std::getenv("DISPLAY");
    const std::string saved = old ? old : "";
    ::unsetenv("DISPLAY");
    bool shown = false;
    ZViewFileDialog::SetShownHook([&](ZViewFileDialog& dialog) {
        shown = true;
        dialog.Cancel();
    });
    ZDesktopFileDialog desktop(&app);
    RecordingHook hook;
    ZFileDialogAnswer answer;
    EXPECT_FALSE(desktop.Run(Request(), answer));
    EXPECT_FALSE(desktop.RunWithTemplate(Request(), 7001, hook, answer));
    EXPECT_FALSE(shown);
    EXPECT_TRUE(hook.messages.empty());
    if (old)
        ::setenv("DISPLAY", saved.c_str(), 1);
}

} // namespace
} // namespace osmy
