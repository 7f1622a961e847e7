#include "ControlTestSupport.h"

#include "ZBitmap.h"
#include "ZFloatEdit.h"
#include "ZKeyTable.h"
#include "ZTextEdit.h"

#include <gtest/gtest.h>

namespace osmy {
namespace {

using namespace test;

// An edit at (10, 10), 120x20, whose text runs in (2, 2, 102, 18).
class ZTextEditTest : public ControlTest
{
protected:
    template <class T = ZTextEdit>
    boost::shared_ptr<T> MakeEdit(const std::string& attributes = "", const std::string& inner = "", int top = 10)
    {
        auto edit = boost::shared_ptr<T>(new T(
            ParseWindowElement("<view name=\"t\" class=\"X\" " + attributes +
                               "><rect name=\"bounds\" left=\"10\" top=\"" + std::to_string(top) +
                               "\" width=\"120\" height=\"20\"/>"
                               "<rect name=\"editbounds\" left=\"2\" top=\"2\" width=\"100\" height=\"16\"/>" +
                               inner + "</view>"),
            &app));
        return edit;
    }
    // Window x of the boundary after the first k characters of the edit's text.
    int After(ZTextEdit& edit, int k)
    {
        return 10 + 2 + static_cast<int>(edit.GetTextWidth(ZString(edit.GetText().ToStdString().substr(0, k).c_str())));
    }
    void Key(std::uint32_t keysym, char32_t character = 0, bool shift = false)
    {
        ZNativeModifiers mods;
        mods.shift = shift;
        Native().OnKey(keysym, character, true, mods);
        Native().OnKey(keysym, character, false, mods);
    }
    void Type(const std::string& text)
    {
        for (char c : text)
            Key(static_cast<unsigned char>(c), static_cast<unsigned char>(c));
    }
    static constexpr std::uint32_t kLeft = 0xff51, kRight = 0xff53, kHome = 0xff50, kEnd = 0xff57, kUp = 0xff52,
                                   kBackSpace = 0xff08, kDelete = 0xffff, kReturn = 0xff0d,
                                   kTab = 0xff09;
};

TEST_F(ZTextEditTest, CaretPlacementAndKeys)
{
    auto edit = MakeEdit("nudgeamount=\"1\"", "<initstring text=\"abcd\"/>");
    auto element = MakeElement("Gain", "min=\"0\" max=\"10\" floatvalue=\"5\"");
    Add(edit, element);
    EXPECT_TRUE(edit->GetOptions() & ZView::kNavigable);

    // Left and right halves of a character both put the caret before it; past the end, after the last.
    struct Place {
        int x;
        int caret;
    };
    const Place places[] = {{After(*edit, 1) + 1, 1}, {After(*edit, 2) - 1, 1}, {After(*edit, 4) + 20, 4},
                            {12, 0}};
    for (const Place& p : places) {
        Click(p.x, 20);
        EXPECT_EQ(edit->GetCaret(), p.caret) << p.x;
        EXPECT_EQ(edit->GetSelectionLength(), 0);
    }
    EXPECT_TRUE(edit->HasFocus());

    Click(After(*edit, 2) + 1, 20); // caret 2
    Key(kLeft, 0, true);
    EXPECT_EQ(edit->GetSelectionStart(), 1);
    EXPECT_EQ(edit->GetSelectionEnd(), 2);
    EXPECT_EQ(edit->GetCaret(), 1);
    Type("X"); // replaces the selection
    EXPECT_EQ(edit->GetText().ToStdString(), "aXcd");
    EXPECT_EQ(edit->GetCaret(), 2);

    // Delete (127) is a key, never text; Backspace at 0 and Delete at the end change nothing.
    Key(kDelete, 127);
    EXPECT_EQ(edit->GetText().ToStdString(), "aXd");
    Key(kHome);
    Key(kBackSpace, 8);
    Key(kEnd);
    Key(kDelete, 127);
    EXPECT_EQ(edit->GetText().ToStdString(), "aXd");
    Key(kRight, 0, false);
    EXPECT_EQ(edit->GetCaret(), 3);

    // Up and Down nudge the element instead of moving the caret.
    Key(kUp);
    EXPECT_FLOAT_EQ(element->GetZFloat(), 6.0f);
    EXPECT_EQ(edit->GetCaret(), 3);

    // A shorter text never leaves the caret or the selection beyond its end.
    edit->SetText(ZString("z"));
    EXPECT_EQ(edit->GetCaret(), 1);
    EXPECT_EQ(edit->GetSelectionEnd(), 1);
}

// Text beyond Windows-1252 arrives whole from the keys (legacy and Unicode keysyms alike) and
// edits one character at a time, a character beyond the basic plane included.
TEST_F(ZTextEditTest, EveryCharacterTheKeysTypeIsKeptAndEditedWhole)
{
    auto edit = MakeEdit();
    Add(edit, MakeElement("Gain", "min=\"0\" max=\"1\""));
    Click(20, 20);
    // Cyrillic Zhe, Greek lambda, a CJK ideograph, Polish l-stroke, Hungarian o-double-acute,
    // e-acute, the euro sign, a musical symbol beyond U+FFFF.
    const std::uint32_t keysyms[] = {0x6f6, 0x7eb, 0x10065e5, 0x1b3, 0x1f5, 0xe9, 0x20ac, 0x101d11e};
    for (std::uint32_t keysym : keysyms)
        Key(keysym, ZKeyTable::UnicodeFromKeysym(keysym));
    EXPECT_EQ(edit->GetText().ToUTF8String(), "Жλ日łőé€\U0001D11E");
    EXPECT_EQ(edit->GetCaret(), 8);
    Key(kBackSpace, 8);
    EXPECT_EQ(edit->GetText().ToUTF8String(), "Жλ日łőé€");
    Key(kHome);
    Key(kRight, 0, true);
    EXPECT_EQ(edit->GetSelectionLength(), 1);
    Key(0x6d6, ZKeyTable::UnicodeFromKeysym(0x6d6)); // replaces the selected capital
    EXPECT_EQ(edit->GetText().ToUTF8String(), "жλ日łőé€");
    Key(kDelete, 127);
    EXPECT_EQ(edit->GetText().ToUTF8String(), "ж日łőé€");
    // Text set from UTF-8 comes back as it was set.
    edit->SetText(ZString("Жук.xml", kCodePageUTF8));
    EXPECT_EQ(edit->GetText().ToUTF8String(), "Жук.xml");
    EXPECT_EQ(edit->GetCaret(), 1) << "positions count characters, not bytes";
}

// A text longer than the edit rectangle scrolls so that the caret stays in it, and the mouse
// places the caret on the character drawn under it.
TEST_F(ZTextEditTest, ALongTextKeepsItsCaretInView)
{
    const std::string text = "/home/someone/a/very/deep/folder/of/presets/for/the/hum/tool/p250.xml";
    auto edit = MakeEdit("", "<initstring text=\"" + text + "\"/>");
    Add(edit, MakeElement("Gain", "min=\"0\" max=\"1\""));
    const ZRect rect = edit->GetEditRect();
    auto caretShown = [&] { return edit->TextX(edit->GetCaret()) >= rect.left && edit->TextX(edit->GetCaret()) < rect.right; };
    Click(12, 20);
    EXPECT_EQ(edit->GetScroll(), 0);
    Key(kEnd);
    EXPECT_EQ(edit->GetCaret(), static_cast<int>(text.size()));
    EXPECT_GT(edit->GetScroll(), 0);
    EXPECT_TRUE(caretShown());
    // The end of the text is drawn, no further: the last character ends inside the rectangle.
    EXPECT_LE(edit->TextX(static_cast<int>(text.size())), rect.right);
    // A click near the right edge lands on the characters shown there, the end of the text.
    Click(10 + rect.right - 2, 20);
    EXPECT_GE(edit->GetCaret(), static_cast<int>(text.size()) - 2);
    // Left past the shown part scrolls back; Home shows the beginning again.
    for (int i = 0; i < 40; ++i)
        Key(kLeft);
    EXPECT_TRUE(caretShown());
    Key(kHome);
    EXPECT_EQ(edit->GetScroll(), 0);
    Click(12 + 1, 20);
    EXPECT_EQ(edit->GetCaret(), 0);
    // A short text is never scrolled.
    edit->SetText(ZString("ab"));
    Key(kEnd);
    EXPECT_EQ(edit->GetScroll(), 0);
}

// Tab gives the focus to the next field with its text selected, so typing replaces it; Shift+Tab
// goes back.
TEST_F(ZTextEditTest, TabSelectsTheNextFieldsTextSoTypingReplacesIt)
{
    auto first = MakeEdit<ZFloatEdit>("trailingprecision=\"1\"");
    auto second = MakeEdit<ZFloatEdit>("trailingprecision=\"1\"", "", 40);
    auto frequency = MakeElement("Frequency", "min=\"20\" max=\"196\" floatvalue=\"60\"");
    auto q = MakeElement("Q", "min=\"2\" max=\"50\" floatvalue=\"20\"");
    Add(first, frequency);
    Add(second, q);
    Drain();
    Click(20, 20);
    ASSERT_TRUE(first->HasFocus());
    Key(kTab, 9);
    ASSERT_TRUE(second->HasFocus());
    EXPECT_EQ(second->GetSelectionStart(), 0);
    EXPECT_EQ(second->GetSelectionEnd(), 4);
    Type("44");
    Key(kReturn, 13);
    Drain();
    EXPECT_FLOAT_EQ(q->GetZFloat(), 44.0f);
    EXPECT_EQ(second->GetText().ToStdString(), "44.0");
    Click(20, 50);
    Key(kTab, 9, true);
    ASSERT_TRUE(first->HasFocus());
    Type("61");
    Key(kReturn, 13);
    Drain();
    EXPECT_FLOAT_EQ(frequency->GetZFloat(), 61.0f);
}

TEST_F(ZTextEditTest, DragKeepsItsAnchor)
{
    auto edit = MakeEdit("", "<initstring text=\"abcdef\"/>");
    Add(edit, MakeElement("Gain", "min=\"0\" max=\"1\""));
    Press(After(*edit, 3) + 1, 20);
    Move(After(*edit, 5) + 1, 20);
    EXPECT_EQ(edit->GetSelectionStart(), 3);
    EXPECT_EQ(edit->GetSelectionEnd(), 5);
    // Back across the press point: the selection runs from the mouse to the anchor.
    Move(After(*edit, 1) + 1, 20);
    EXPECT_EQ(edit->GetSelectionStart(), 1);
    EXPECT_EQ(edit->GetSelectionEnd(), 3);
    EXPECT_EQ(edit->GetCaret(), 1);
    Release(After(*edit, 1) + 1, 20);
    EXPECT_EQ(window->GetTrackingView(), nullptr);
}

TEST_F(ZTextEditTest, FocusBlinksTheCaretAndADisabledElementSwapsTheBackground)
{
    auto edit = MakeEdit("", "<initstring text=\"ab\"/><bgbitmap resource=\"TestBackground.png\" "
                             "disabled_resource=\"TestButton_On.png\"/>");
    auto element = MakeElement("Gain", "min=\"0\" max=\"1\"");
    Add(edit, element);
    EXPECT_FALSE(edit->GetDrawsBackground());
    element->Disable(false);
    Click(20, 20);
    EXPECT_FALSE(edit->HasFocus());
    Drain(); // the element's notice swaps in the disabled background
    ASSERT_TRUE(edit->GetCurrentBackground());
    EXPECT_EQ(edit->GetCurrentBackground()->GetWidth(), 4);
    EXPECT_TRUE(edit->IsEnabled()); // the control's own flag stays
    element->Enable(false);
    Drain();
    EXPECT_EQ(edit->GetCurrentBackground()->GetWidth(), 8);
    Click(20, 20);
    ASSERT_TRUE(edit->HasFocus());
    EXPECT_TRUE(edit->IsCaretVisible());
    world.loop.Advance(500);
    EXPECT_FALSE(edit->IsCaretVisible());
    window->SetFocusView(nullptr);
    world.loop.Advance(1500);
    EXPECT_FALSE(edit->IsCaretVisible()); // the timer stopped with the focus
}

// An edit with no disabled image keeps its background while disabled: its text is drawn on it,
// never over its previous picture.
TEST_F(ZTextEditTest, WithoutADisabledImageTheBackgroundStays)
{
    auto edit = MakeEdit<ZFloatEdit>("trailingprecision=\"2\"", "<bgbitmap resource=\"TestBackground.png\"/>");
    auto element = MakeElement("Gain", "min=\"0\" max=\"1\" floatvalue=\"0.25\"");
    Add(edit, element);
    Drain();
    element->Disable(false);
    Drain();
    ASSERT_TRUE(edit->GetCurrentBackground());
    EXPECT_EQ(edit->GetCurrentBackground()->GetWidth(), 8);
    element->Enable(false);
    Drain();
    ASSERT_TRUE(edit->GetCurrentBackground());
}

// An element disabled before the edit binds it shows the disabled background from the start,
// as it does after a change; typing into it changes nothing.
TEST_F(ZTextEditTest, AnElementDisabledAtBindingShowsDisabledFromTheStart)
{
    auto edit = MakeEdit<ZFloatEdit>("trailingprecision=\"1\"", "<bgbitmap resource=\"TestBackground.png\" "
                                                                 "disabled_resource=\"TestButton_On.png\"/>");
    auto element = MakeElement("Gain", "min=\"0\" max=\"10\" floatvalue=\"5\"");
    element->Disable(false);
    Drain();
    Add(edit, element);
    Drain();
    ASSERT_TRUE(edit->GetCurrentBackground());
    EXPECT_EQ(edit->GetCurrentBackground()->GetWidth(), 4) << "the disabled background";
    Click(20, 20);
    Type("7");
    Key(kReturn, 13);
    Drain();
    EXPECT_FLOAT_EQ(element->GetZFloat(), 5.0f);
    element->Enable(false);
    Drain();
    EXPECT_EQ(edit->GetCurrentBackground()->GetWidth(), 8);
}

// Float edit: shows and commits the element's value.
class ZFloatEditTest : public ZTextEditTest
{
protected:
    boost::shared_ptr<ZFloatEdit> MakeFloat(int precision, const std::string& element, float value)
    {
        auto edit = MakeEdit<ZFloatEdit>("trailingprecision=\"" + std::to_string(precision) + "\"");
        mElement = MakeElement("Gain", element);
        Add(edit, mElement);
        mElement->SetZFloat(value, false);
        Drain();
        return edit;
    }
    // A 28-pixel box as the editor has them: the view at (left, 60), 32x20, its text in
    // (2, 2, 30, 18), in the editor's value face.
    boost::shared_ptr<ZFloatEdit> MakeBox(int precision, const boost::shared_ptr<ZElement>& element, int left)
    {
        auto edit = boost::shared_ptr<ZFloatEdit>(new ZFloatEdit(
            ParseWindowElement("<view name=\"box\" class=\"X\" trailingprecision=\"" + std::to_string(precision) +
                               "\"><rect name=\"bounds\" left=\"" + std::to_string(left) +
                               "\" top=\"60\" width=\"32\" height=\"20\"/>"
                               "<rect name=\"editbounds\" left=\"2\" top=\"2\" width=\"28\" height=\"16\"/>"
                               "<font typeface=\"Arial\" height=\"11\"/></view>"),
            &app));
        Add(edit, element);
        Drain();
        return edit;
    }
    void DoubleClick(int x, int y)
    {
        Native().OnButton(1, true, ZPoint(x, y), {}, mClock += 1000);
        Native().OnButton(1, false, ZPoint(x, y), {}, mClock += 10);
        Native().OnButton(1, true, ZPoint(x, y), {}, mClock += 10);
        Native().OnButton(1, false, ZPoint(x, y), {}, mClock += 10);
    }
    // The text drawn from the edit rectangle's left edge and ending inside it.
    static void ExpectWholeFromItsStart(ZFloatEdit& edit)
    {
        const std::string text = edit.GetText().ToStdString();
        EXPECT_EQ(edit.GetScroll(), 0) << text;
        EXPECT_EQ(edit.TextX(0), edit.GetEditRect().left) << text;
        EXPECT_LE(edit.TextX(static_cast<int>(text.size())), edit.GetEditRect().right) << text << " is cut";
    }
    // The back buffer under a box's edit rectangle, the box's view at (left, 60).
    std::vector<std::uint32_t> BoxPixels(int left)
    {
        Pixel(0, 0);
        std::vector<std::uint32_t> pixels;
        for (int y = 62; y < 78; ++y)
            for (int x = left + 2; x < left + 30; ++x)
                pixels.push_back(Pixel(x, y));
        return pixels;
    }
    boost::shared_ptr<ZElement> mElement;
};

TEST_F(ZFloatEditTest, DisplayFollowsThePrecision)
{
    struct Case {
        int precision;
        float value;
        const char* text;
    };
    const Case cases[] = {{1, 1000.0f, "1000.0"}, {0, 59.7f, "60"}, {2, -3.14159f, "-3.14"}, {-1, 2.5f, "2.5"}};
    for (const Case& c : cases) {
        auto edit = MakeFloat(c.precision, "min=\"-10000\" max=\"10000\"", c.value);
        EXPECT_EQ(edit->GetText().ToStdString(), c.text) << c.value;
        window->GetRootView()->RemoveSubview(edit);
    }
}

TEST_F(ZFloatEditTest, EnterCommitsOrRestores)
{
    auto edit = MakeFloat(1, "min=\"-10\" max=\"10\"", 4.0f);
    struct Case {
        const char* typed;
        float value;
        const char* text;
    };
    const Case cases[] = {
        {"2.5", 2.5f, "2.5"},
        {"11", 2.5f, "2.5"}, // above the range: restored, not clamped
        {"0", 0.0f, "0.0"},  // an in-range 0 is a number
        {"-", 0.0f, "0.0"},  // nothing read: restored
        {"1a", 1.0f, "1.0"}, // the letter is refused
        {"12", 1.0f, "1.0"},
        {"1.00", 1.0f, "1.0"}, // the same value: no change notice, still shown in its own form
    };
    for (const Case& c : cases) {
        Click(After(*edit, 0) + 1, 20);
        Key(kEnd);
        for (int i = 0; i < 8; ++i)
            Key(kBackSpace, 8);
        Type(c.typed);
        Key(kReturn, 13);
        Drain();
        EXPECT_FLOAT_EQ(mElement->GetZFloat(), c.value) << c.typed;
        EXPECT_EQ(edit->GetText().ToStdString(), c.text) << c.typed;
        EXPECT_FALSE(edit->HasFocus());
    }
    // Several characters at once insert nothing.
    Click(After(*edit, 0) + 1, 20);
    auto paste = boost::make_shared<ZMessage>(ZTEXTINPUT);
    paste->AddString("Text", ZString("55"));
    edit->HandleZMessage(paste);
    EXPECT_EQ(edit->GetText().ToStdString(), "1.0");
}

// A decimal comma is a decimal mark: never dropped with the rest kept (which read 12,5 as 125).
TEST_F(ZFloatEditTest, ACommaIsTheDecimalMarkAndAnOddEntryIsRefusedWhole)
{
    auto edit = MakeFloat(1, "min=\"-200\" max=\"200\"", 20.0f);
    struct Case {
        const char* typed;
        float value;
        const char* text;
    };
    const Case cases[] = {
        {"12,5", 12.5f, "12.5"},
        {"0,5", 0.5f, "0.5"},
        {"-3,25", -3.25f, "-3.2"},
        {",75", 0.75f, "0.8"},
        {"1,2,5", 0.75f, "0.8"}, // two marks: the whole entry is refused
        {"1,2.5", 0.75f, "0.8"},
        {"1-2", 0.75f, "0.8"},   // a sign inside the number
        {"150", 150.0f, "150.0"},
    };
    for (const Case& c : cases) {
        Click(After(*edit, 0) + 1, 20);
        Key(kEnd);
        for (int i = 0; i < 8; ++i)
            Key(kBackSpace, 8);
        Type(c.typed);
        Key(kReturn, 13);
        Drain();
        EXPECT_FLOAT_EQ(mElement->GetZFloat(), c.value) << c.typed;
        EXPECT_EQ(edit->GetText().ToStdString(), c.text) << c.typed;
    }
    // Leaving the field commits a comma entry the same way.
    Click(After(*edit, 0) + 1, 20);
    Key(kEnd);
    for (int i = 0; i < 8; ++i)
        Key(kBackSpace, 8);
    Type("7,5");
    EXPECT_EQ(edit->GetText().ToStdString(), "7,5");
    window->SetFocusView(nullptr);
    Drain();
    EXPECT_FLOAT_EQ(mElement->GetZFloat(), 7.5f);
}

// Escape cancels the entry: the value shows again, and leaving the field afterwards commits nothing.
TEST_F(ZFloatEditTest, EscapeCancelsTheEntry)
{
    auto edit = MakeFloat(1, "min=\"0\" max=\"200\"", 4.0f);
    Click(After(*edit, 0) + 1, 20);
    Key(kEnd);
    for (int i = 0; i < 8; ++i)
        Key(kBackSpace, 8);
    Type("150");
    Key(0xff1b, 27); // Escape
    EXPECT_EQ(edit->GetText().ToStdString(), "4.0");
    window->SetFocusView(nullptr);
    Drain();
    EXPECT_FLOAT_EQ(mElement->GetZFloat(), 4.0f);
    EXPECT_EQ(edit->GetText().ToStdString(), "4.0");
    // Enter still commits.
    Click(After(*edit, 0) + 1, 20);
    Key(kEnd);
    Type("5");
    Key(kReturn, 13);
    Drain();
    EXPECT_FLOAT_EQ(mElement->GetZFloat(), 4.05f);
}

// While the field is edited the host's changes of the value keep out of the text; the value shows
// when the edit ends: Enter commits what was typed, Escape and leaving unedited show the value
// as it is now. Up and Down step the value and show it.
TEST_F(ZFloatEditTest, AValueChangedDuringAnEditShowsWhenTheEditEnds)
{
    auto edit = MakeFloat(1, "min=\"20\" max=\"196\"", 60.0f);
    auto typeAround = [&](const std::vector<float>& changes, const std::string& typed) {
        for (std::size_t i = 0; i < typed.size(); ++i) {
            Type(typed.substr(i, 1));
            if (i < changes.size()) {
                mElement->SetZFloat(changes[i], false);
                Drain();
            }
        }
    };
    Click(20, 20);
    edit->SelectAll();
    typeAround({109.6f, 57.3f}, "123");
    EXPECT_EQ(edit->GetText().ToStdString(), "123");
    Key(kReturn, 13);
    Drain();
    EXPECT_FLOAT_EQ(mElement->GetZFloat(), 123.0f);
    EXPECT_EQ(edit->GetText().ToStdString(), "123.0");

    Click(20, 20);
    edit->SelectAll();
    typeAround({88.0f}, "9");
    EXPECT_EQ(edit->GetText().ToStdString(), "9");
    Key(0xff1b, 27); // Escape
    EXPECT_FALSE(edit->HasFocus());
    EXPECT_EQ(edit->GetText().ToStdString(), "88.0");
    EXPECT_FLOAT_EQ(mElement->GetZFloat(), 88.0f);

    Click(20, 20);
    mElement->SetZFloat(77.0f, false);
    Drain();
    EXPECT_EQ(edit->GetText().ToStdString(), "88.0");
    window->SetFocusView(nullptr);
    EXPECT_EQ(edit->GetText().ToStdString(), "77.0");
    EXPECT_FLOAT_EQ(mElement->GetZFloat(), 77.0f);

    Click(20, 20);
    Key(kUp);
    EXPECT_EQ(edit->GetText().ToStdString(), "78.0"); // a step of 1 in a range of 176
    EXPECT_TRUE(edit->HasFocus());
}

TEST_F(ZFloatEditTest, FocusLossCommitsOnlyAnEditedText)
{
    auto edit = MakeFloat(1, "min=\"0\" max=\"10\"", 3.14159f);
    EXPECT_EQ(edit->GetText().ToStdString(), "3.1");

    // In and out without typing: the value keeps its precision.
    Click(20, 20);
    window->SetFocusView(nullptr);
    Drain();
    EXPECT_FLOAT_EQ(mElement->GetZFloat(), 3.14159f);

    Click(20, 20);
    Key(kEnd);
    Type("5");
    window->SetFocusView(nullptr);
    Drain();
    EXPECT_FLOAT_EQ(mElement->GetZFloat(), 3.15f);
    EXPECT_EQ(edit->GetText().ToStdString(), "3.2");
}

// A value typed into a 28-pixel box shows from its first digit once the edit ends, as the same
// value given by the host does, not scrolled to where the caret was; values set afterwards (a
// recall, automation) show from their start too.
TEST_F(ZFloatEditTest, ATypedValueShowsFromItsStartWhenTheEditEnds)
{
    auto attack = MakeElement("Attack", "min=\"5\" max=\"150\" floatvalue=\"20\"");
    auto same = MakeElement("Same", "min=\"5\" max=\"150\" floatvalue=\"123.45\"");
    auto typed = MakeBox(2, attack, 10);
    auto given = MakeBox(2, same, 60);
    ExpectWholeFromItsStart(*given);

    DoubleClick(20, 70);
    ASSERT_TRUE(typed->HasFocus());
    EXPECT_EQ(typed->GetSelectionLength(), 5) << "the double-click selects the whole text";
    Type("123.45");
    EXPECT_EQ(typed->GetText().ToStdString(), "123.45");
    EXPECT_GT(typed->GetScroll(), 0) << "while editing, the caret stays in view";
    Key(kReturn, 13);
    Drain();
    EXPECT_FALSE(typed->HasFocus());
    EXPECT_FLOAT_EQ(attack->GetZFloat(), 123.45f);
    const std::string shown = typed->GetText().ToStdString();
    EXPECT_EQ(shown.rfind("123", 0), 0u) << shown << ": a leading digit is lost";
    ExpectWholeFromItsStart(*typed);
    EXPECT_EQ(shown, given->GetText().ToStdString());
    EXPECT_EQ(BoxPixels(10), BoxPixels(60)) << "the typed value looks as the same value given";

    // The host moves the value (a knob, a recall, automation): shown whole from its start.
    const struct {
        float value;
        const char* leading;
    } moves[] = {{150.0f, "150"}, {7.5f, "7.5"}, {149.5f, "149"}};
    for (const auto& m : moves) {
        attack->SetZFloat(m.value, false);
        same->SetZFloat(m.value, false);
        Drain();
        const std::string text = typed->GetText().ToStdString();
        EXPECT_EQ(text.rfind(m.leading, 0), 0u) << text;
        ExpectWholeFromItsStart(*typed);
        EXPECT_EQ(BoxPixels(10), BoxPixels(60)) << m.value;
    }
    // Leaving the field by a click elsewhere ends the edit the same way.
    Click(20, 70);
    Key(kEnd);
    Type("0");
    window->SetFocusView(nullptr);
    Drain();
    EXPECT_EQ(typed->GetText().ToStdString().rfind("149", 0), 0u) << typed->GetText().ToStdString();
    ExpectWholeFromItsStart(*typed);
}

// The field's precision is the preferred form; only a value too wide for the box drops decimals,
// as many as it takes, and a value too wide even without them keeps its leading digits.
TEST_F(ZFloatEditTest, AValueTooWideForTheBoxDropsDecimals)
{
    const struct {
        int precision;
        float value;
        const char* text;
    } cases[] = {
        {2, 20.0f, "20.00"},    {2, 1.0f, "1.00"},     {2, 149.5f, "149.5"}, {2, 150.0f, "150.0"},
        {2, 100.0f, "100.0"},   {1, 1000.0f, "1000"},  {2, -123.456f, "-123"}, {0, 60.0f, "60"},
        {1, -12345.0f, "-12345"}, {-1, 2.5f, "2.5"},
    };
    int n = 0;
    for (const auto& c : cases) {
        auto element = MakeElement("V" + std::to_string(n++), "min=\"-20000\" max=\"20000\"");
        element->SetZFloat(c.value, false);
        auto box = MakeBox(c.precision, element, 10);
        EXPECT_EQ(box->GetText().ToStdString(), c.text) << c.value;
        EXPECT_EQ(box->GetScroll(), 0) << c.value;
        window->GetRootView()->RemoveSubview(box);
    }
    // The same fields in a wide box keep every decimal.
    auto wide = MakeFloat(2, "min=\"0\" max=\"200\"", 149.5f);
    EXPECT_EQ(wide->GetText().ToStdString(), "149.50");
}

} // namespace
} // namespace osmy
