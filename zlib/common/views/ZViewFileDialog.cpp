#include "ZViewFileDialog.h"

#include "ZApp.h"
#include "ZDesktopFileChooser.h"
#include "ZDrawingContext.h"
#include "ZFile.h"
#include "ZFont.h"
#include "ZFrameworkLock.h"
#include "ZMessage.h"
#include "ZMessageRegistry.h"
#include "ZNativeMessages.h"
#include "ZModalLoop.h"
#include "ZRunLoop.h"
#include "ZScrollBar.h"
#include "ZScrollView.h"
#include "ZShownText.h"
#include "ZStringView.h"
#include "ZTextEdit.h"
#include "ZView.h"
#include "ZWindow.h"
#include "ZWindowBackend.h"
#include "ZXMLDocument.h"
#include "ZXMLElement.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace osmy {

namespace fs = std::filesystem;

namespace {

ZViewFileDialog::ShownHook gFileDialogShownHook;
std::string gStartFolder;
// The folder of the file last chosen in any dialog of the process: the next one opens there.
std::mutex gLastFolderMutex;
std::string gLastFolder;

constexpr int kWidth = 420;
constexpr int kHeight = 330;
constexpr int kRow = 16;

boost::shared_ptr<ZFont> FileDialogFont() { return boost::shared_ptr<ZFont>(new ZFont(ZString("Arial"), 12)); }

// The colour of the frame around the control that has the keys.
const ZColor kFocusColor(60, 120, 215, 255);

// Space, as typed into a focused button or check box.
bool IsSpace(const boost::shared_ptr<ZMessage>& message)
{
    ZString text;
    return message && message->mCode == ZTEXTINPUT && message->FindString("Text", &text) && text.ToUTF8String() == " ";
}

boost::shared_ptr<ZXMLElement> Parse(const std::string& text)
{
    ZXMLDocument document(text.data(), static_cast<int>(text.size()));
    return document.GetChild(0);
}

std::string Escape(const std::string& text) { return ZXMLDocument::EscapeText(text); }

// "*.xml;*.txt" -> {".xml", ".txt"}; "*" or "*.*" match everything.
std::vector<std::string> Extensions(const std::string& patterns, bool& any)
{
    std::vector<std::string> out;
    std::stringstream in(patterns);
    std::string item;
    any = false;
    while (std::getline(in, item, ';')) {
        if (item == "*" || item == "*.*")
            any = true;
        else if (item.size() > 1 && item[0] == '*')
            out.push_back(item.substr(1));
    }
    return out;
}

// Case is folded by Unicode's simple folding for the Latin, Greek and Cyrillic letters, never
// by the process locale (whose rules differ: a Turkish one does not fold "I" to "i").
char32_t FoldCase(char32_t c)
{
    if ((c >= U'A' && c <= U'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3AB && c != 0x3A2) ||
        (c >= 0x410 && c <= 0x42F))
        return c + 0x20;
    if (c >= 0x400 && c <= 0x40F)
        return c + 0x50;
    if (c == 0x178)
        return 0xFF;
    if (c == 0x17F)
        return U's';
    // Latin Extended-A: capital and small letters in pairs, the capital first.
    const bool evenPairs = (c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177);
    const bool oddPairs = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    if ((evenPairs && c % 2 == 0) || (oddPairs && c % 2 == 1))
        return c + 1;
    return c;
}

// A file name's characters with case folded; a byte that is no UTF-8 stands as itself.
std::u32string Folded(const std::string& name)
{
    std::u32string out;
    const std::u16string wide = ZFile::FileNameString(name).ToWString();
    for (std::size_t i = 0; i < wide.size(); ++i) {
        char32_t c = wide[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (wide[++i] - 0xDC00);
        out.push_back(FoldCase(c));
    }
    return out;
}

bool IsDigit(char32_t c) { return c >= U'0' && c <= U'9'; }

// The order of file choosers: without regard to case, a run of digits by its number (2 before
// 10); names equal so ("a1", "A01") by their bytes, so that the order is always the same.
bool NameBefore(const std::string& a, const std::string& b)
{
    const std::u32string x = Folded(a);
    const std::u32string y = Folded(b);
    std::size_t i = 0, j = 0;
    while (i < x.size() && j < y.size()) {
        if (IsDigit(x[i]) && IsDigit(y[j])) {
            std::size_t endX = i, endY = j;
            while (endX < x.size() && IsDigit(x[endX]))
                ++endX;
            while (endY < y.size() && IsDigit(y[endY]))
                ++endY;
            while (i + 1 < endX && x[i] == U'0')
                ++i;
            while (j + 1 < endY && y[j] == U'0')
                ++j;
            if (endX - i != endY - j)
                return endX - i < endY - j;
            for (; i < endX; ++i, ++j)
                if (x[i] != y[j])
                    return x[i] < y[j];
            continue;
        }
        if (x[i] != y[j])
            return x[i] < y[j];
        ++i;
        ++j;
    }
    if (i < x.size() || j < y.size())
        return j < y.size();
    return a < b;
}

// The name as a row shows it: a control character (a line break would hide the rest) as its
// escape.
std::string ShownName(const std::string& name)
{
    return ZShownText::Of(name);
}

bool EndsWithNoCase(const std::string& text, const std::string& end)
{
    if (end.size() > text.size())
        return false;
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (std::size_t i = 0; i < end.size(); ++i)
        if (lower(text[text.size() - end.size() + i]) != lower(end[i]))
            return false;
    return true;
}

std::string HomeFolder()
{
    const char* home = std::getenv("HOME");
    return home && home[0] == '/' ? std::string(home) : std::string("/");
}

} // namespace

// A push button of the dialog: a framed label that acts on release inside it.
class ZDialogButton : public ZView
{
public:
    ZDialogButton(const char* name, const ZRect& frame, ZLooper* looper, std::string label, std::function<void()> action)
        : ZView(name, frame, looper, 0), mLabel(std::move(label)), mAction(std::move(action))
    {
        SetFont(FileDialogFont());
        SetPenColor(ZColor(0, 0, 0, 255));
    }
    void Draw(const ZRect&) override
    {
        const ZRect b = GetBounds();
        SetBrushColor(mPressed ? ZColor(180, 180, 180, 255) : ZColor(225, 225, 225, 255));
        FillRect(b.left, b.top, b.right, b.bottom);
        SetPenColor(ZColor(0, 0, 0, 255));
        FrameRect(b.left, b.top, b.right - 1, b.bottom - 1);
        if (HasFocus()) {
            SetPenColor(kFocusColor);
            FrameRect(b.left + 2, b.top + 2, b.right - 3, b.bottom - 3);
            SetPenColor(ZColor(0, 0, 0, 255));
        }
        // Centred both ways: the text is drawn from the rectangle's top, over its width + 1.
        const ZString label(mLabel.c_str(), kCodePageUTF8);
        const int top = b.top + std::max(0, (GetHeight() - static_cast<int>(std::ceil(GetTextHeight(label)))) / 2);
        DrawString(label, ZRect(b.left, top, b.right - 1, b.bottom), 1, 0, 1);
    }
    void MouseDown(const ZPoint&, std::uint32_t) override
    {
        mPressed = true;
        SetTracking(true, true);
        Invalidate();
    }
    void MouseUp(const ZPoint& point, std::uint32_t) override
    {
        // A drag the window ended (closed, capture lost) is no click.
        const bool interrupted = GetWindow() && GetWindow()->IsEndingInterruptedTracking();
        const bool inside = mPressed && !interrupted && point.x >= 0 && point.y >= 0 && point.x < GetWidth() &&
                            point.y < GetHeight();
        mPressed = false;
        if (IsTracking())
            SetTracking(false, true);
        Invalidate();
        if (inside && mAction)
            mAction();
    }
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override
    {
        if (IsSpace(message)) {
            Press();
            return;
        }
        ZView::HandleZMessage(message);
    }
    // What a click does, by the keys (Space, or Enter while the button has them).
    void Press()
    {
        if (mAction)
            mAction();
    }

private:
    std::string mLabel;
    std::function<void()> mAction;
    bool mPressed = false;
};

// The name field: a white box with a frame of its own (blue while it has the keys), the text
// inset from the frame and centred in its height. Input is the text field's.
class ZDialogNameField : public ZTextEdit
{
public:
    using ZTextEdit::ZTextEdit;
    void Draw(const ZRect&) override
    {
        const bool focused = HasFocus();
        SetBrushColor(ZColor(255, 255, 255, 255));
        FillRect(0, 0, GetWidth(), GetHeight());
        SetPenColor(focused ? ZColor(60, 120, 215, 255) : ZColor(130, 130, 130, 255));
        FrameRect(0, 0, GetWidth() - 1, GetHeight() - 1);
        const ZRect edit = GetEditRect();
        const int line = static_cast<int>(std::ceil(GetTextHeight(ZString("Ag"))));
        const int top = edit.top + std::max(0, (edit.bottom - edit.top - line) / 2);
        // The text scrolled as the field keeps its caret in view, clipped to the edit rectangle.
        auto context = GetDrawingContext();
        if (!context)
            return;
        ZGraphicsStateScope state(context, 0);
        context->IntersectClipRect(edit);
        const ZRect text = TextRect();
        if (focused && GetSelectionLength() > 0) {
            SetBrushColor(ZColor(173, 216, 230, 255));
            FillRect(TextX(GetSelectionStart()), top, TextX(GetSelectionEnd()), top + line);
        }
        SetPenColor(ZColor(0, 0, 0, 255));
        DrawString(GetText(), ZRect(text.left, top, text.right, std::min(edit.bottom, top + line)), 0, 1, 0);
        if (focused && IsCaretVisible()) {
            const int caret = TextX(GetCaret());
            DrawLine(caret, top, caret, top + line - 1);
        }
    }
};

// An auto check box of a template: a click toggles it when it is enabled.
class ZDialogCheckBox : public ZView
{
public:
    ZDialogCheckBox(const ZRect& frame, ZLooper* looper, int id, std::string text, std::function<void(int)> clicked)
        : ZView("checkbox", frame, looper, 0), mId(id), mText(std::move(text)), mClicked(std::move(clicked))
    {
        SetFont(FileDialogFont());
    }
    void Draw(const ZRect&) override
    {
        SetPenColor(mEnabled ? ZColor(0, 0, 0, 255) : ZColor(150, 150, 150, 255));
        SetBrushColor(ZColor(255, 255, 255, 255));
        FillRect(1, 2, 12, 13);
        FrameRect(1, 2, 12, 13);
        if (mChecked) {
            DrawLine(3, 7, 6, 10);
            DrawLine(6, 10, 10, 4);
        }
        DrawString(ZString(mText.c_str(), kCodePageUTF8), ZRect(16, 0, GetWidth(), GetHeight()), 1, 1, 1);
        if (HasFocus()) {
            SetPenColor(kFocusColor);
            FrameRect(14, 0, GetWidth() - 1, GetHeight() - 1);
        }
    }
    void MouseDown(const ZPoint&, std::uint32_t) override { Toggle(); }
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override
    {
        if (IsSpace(message)) {
            Toggle();
            return;
        }
        ZView::HandleZMessage(message);
    }
    void Toggle()
    {
        if (!mEnabled)
            return;
        mChecked = !mChecked;
        Invalidate();
        if (mClicked)
            mClicked(mId);
    }
    bool checked() const { return mChecked; }
    void SetChecked(bool on)
    {
        mChecked = on;
        Invalidate();
    }
    bool enabled() const { return mEnabled; }
    void SetEnabledState(bool on)
    {
        mEnabled = on;
        Invalidate();
    }

private:
    int mId;
    std::string mText;
    std::function<void(int)> mClicked;
    bool mChecked = false;
    bool mEnabled = true;
};

// The folder's entries, one per row, in the content of the scroll view: its bounds origin is
// the scroll offset, and the pointer's row is counted from there. A click selects and takes
// the keys (arrows, pages, Home/End and a name's first letters move the selection); a double
// click opens.
class ZFileListView : public ZView
{
public:
    ZFileListView(ZLooper* looper, ZViewFileDialog& dialog) : ZView("filelist", ZRect(0, 0, 380, kRow), looper, 0), mDialog(dialog)
    {
        SetFont(FileDialogFont());
        SetBackgroundColor(ZColor(255, 255, 255, 255));
        SetDrawsBackground(true);
    }
    void Draw(const ZRect& update) override
    {
        const auto& entries = mDialog.GetEntries();
        // Only the rows in the damaged part of the content: a long folder draws a screenful.
        const int first = std::max(0, update.top / kRow);
        const int last = std::min(static_cast<int>(entries.size()), update.bottom / kRow + 1);
        for (int i = first; i < last; ++i) {
            const int top = i * kRow;
            if (i == mSelected) {
                SetBrushColor(ZColor(170, 200, 240, 255));
                FillRect(0, top, GetWidth(), top + kRow);
            }
            SetPenColor(ZColor(0, 0, 0, 255));
            const auto& entry = entries[static_cast<std::size_t>(i)];
            std::string text = entry.shown;
            if (entry.folder && text != ".." && text != "~")
                text += "/";
            DrawString(ZString(text.c_str(), kCodePageUTF8), ZRect(4, top + 1, GetWidth(), top + kRow), 1, 1, 1);
        }
        const int problem = static_cast<int>(entries.size());
        if (!mDialog.GetListProblem().empty() && problem >= first && problem <= last) {
            SetPenColor(ZColor(160, 0, 0, 255));
            DrawString(ZString(mDialog.GetListProblem().c_str(), kCodePageUTF8),
                       ZRect(4, problem * kRow + 1, GetWidth(), (problem + 1) * kRow), 1, 1, 1);
        }
        if (HasFocus()) { // around the part shown
            const ZRect shown = GetBounds();
            SetPenColor(kFocusColor);
            FrameRect(shown.left, shown.top, shown.right - 1, shown.bottom - 1);
        }
    }
    // The row under a point of the view's frame (the scroll view's visible part).
    int RowAt(const ZPoint& point) const
    {
        const int y = point.y + GetBoundsOrigin().y;
        return y < 0 ? -1 : y / kRow;
    }
    void MouseDown(const ZPoint& point, std::uint32_t) override
    {
        mDialog.Select(RowAt(point));
        if (GetWindow())
            GetWindow()->SetFocusView(this);
    }
    void MouseDoubleClick(const ZPoint& point) override { mDialog.Open(RowAt(point)); }
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override
    {
        ZString text;
        if (message && message->mCode == ZTEXTINPUT && message->FindString("Text", &text)) {
            mDialog.SelectByTyping(text.ToUTF8String());
            return;
        }
        ZView::HandleZMessage(message);
    }
    void SetSelected(int index)
    {
        mSelected = index;
        Invalidate();
    }
    int GetSelected() const { return mSelected; }

private:
    ZViewFileDialog& mDialog;
    int mSelected = -1;
};

// The list's scroll view: a wheel notch moves three rows, an arrow one.
class ZFileListScroll : public ZScrollView
{
public:
    static constexpr int kWheelRows = 3;

    ZFileListScroll(const ZRect& frame, ZLooper* looper) : ZScrollView("folderlist", frame, looper)
    {
        mVerticalStep = kRow;
    }
    void MouseWheel(const ZPoint&, std::uint32_t, std::uint16_t axis, std::int32_t delta) override
    {
        if (axis == 1)
            ScrollTo(GetTop() - delta * kWheelRows * kRow);
    }
    int GetTop() const { return GetTarget() ? GetTarget()->GetBoundsOrigin().y : 0; }
    int VisibleHeight() const
    {
        const ZRect b = GetTarget() ? GetTarget()->GetBounds() : ZRect();
        return b.bottom - b.top;
    }
    // Scrolls so that the content's y `top` is at the view's top, within the content.
    void ScrollTo(int top)
    {
        ZView* target = GetTarget().get();
        if (!target)
            return;
        top = std::clamp(top, 0, std::max(0, target->GetHeight() - VisibleHeight()));
        if (ZScrollBar* bar = GetVerticalBar()) {
            bar->SetValue(static_cast<float>(top)); // moves the target and the thumb
        } else if (top != GetTop()) {
            target->SetBoundsOrigin(target->GetBoundsOrigin().x, top);
            target->Invalidate();
        }
    }
    // Scrolls as little as shows the whole row.
    void Reveal(int row)
    {
        const int top = GetTop();
        if (row * kRow < top)
            ScrollTo(row * kRow);
        else if ((row + 1) * kRow > top + VisibleHeight())
            ScrollTo((row + 1) * kRow - VisibleHeight());
    }
};

// A dialog's window: Enter accepts; Escape and closing it cancel.
class ZDialogWindow : public ZWindow
{
public:
    ZDialogWindow(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper, std::function<void()> accept,
                  std::function<void()> cancel)
        : ZWindow(element, looper), mAccept(std::move(accept)), mCancel(std::move(cancel))
    {
    }
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override
    {
        if (message && message->mCode == ZCLOSE) {
            mCancel();
            return;
        }
        ZWindow::HandleZMessage(message);
    }
    long WindowProc(ZWindowHandle handle, unsigned message, uintptr_t wParam, intptr_t lParam) override
    {
        const bool keyDown = message == wm::kKeyDown;
        long result = 0;
        if (keyDown && (wParam == vk::kReturn || wParam == vk::kEscape)) {
            // Enter presses the button that has the keys, else accepts.
            auto* button = wParam == vk::kReturn ? dynamic_cast<ZDialogButton*>(GetFocusView()) : nullptr;
            if (button)
                button->Press();
            else if (wParam == vk::kReturn)
                mAccept();
            else
                mCancel();
        } else if (message == wm::kChar && (wParam == vk::kReturn || wParam == vk::kTab)) {
            // the key's character is no text for the field
        } else if (keyDown && wParam == vk::kTab && !mFocusOrder.empty()) {
            MoveFocus(ZNativeWindow::IsKeyDown(vk::kShift));
        } else if (keyDown && mArrowsMoveFocus && IsArrow(wParam)) {
            MoveFocus(wParam == vk::kLeft || wParam == vk::kUp);
        } else if (!(keyDown && mNavigate && mNavigate(static_cast<unsigned>(wParam)))) {
            result = ZWindow::WindowProc(handle, message, wParam, lParam);
        }
        const bool input = message == wm::kLButtonDown || message == wm::kLButtonUp ||
                           message == wm::kLButtonDoubleClick || message == wm::kKeyDown || message == wm::kChar;
        // A click anywhere takes the keyboard focus away: typing always goes to the text field.
        if (mRefocus && !GetFocusView() && GetNativeWindow() && (input || message == wm::kSetFocus))
            mRefocus();
        // Input may change several controls at once (a box greys four others, the field takes
        // the focus): the painter redraws the background over the bounds of all their damage
        // but only the views that changed, so the small window is drawn again whole.
        if (input && GetNativeWindow())
            InvalidateAll();
        return result;
    }
    void SetRefocus(std::function<void()> refocus) { mRefocus = std::move(refocus); }
    // The controls Tab (Shift+Tab: backward) moves the keys through, in order.
    void SetFocusOrder(std::vector<ZView*> order) { mFocusOrder = std::move(order); }
    // A row of buttons: the arrows move the keys along it as Tab does.
    void SetArrowsMoveFocus(bool on) { mArrowsMoveFocus = on; }
    // Keys that move through a list before the focused view sees them; true when taken.
    void SetNavigate(std::function<bool(unsigned key)> navigate) { mNavigate = std::move(navigate); }
    // The next control of the focus order that can take the keys gets them (a greyed box is
    // passed over); from none, the first.
    void MoveFocus(bool backward)
    {
        const int count = static_cast<int>(mFocusOrder.size());
        const auto at = std::find(mFocusOrder.begin(), mFocusOrder.end(), GetFocusView());
        int index = at == mFocusOrder.end() ? (backward ? 0 : count - 1) : static_cast<int>(at - mFocusOrder.begin());
        for (int step = 0; step < count; ++step) {
            index = (index + (backward ? count - 1 : 1)) % count;
            ZView* view = mFocusOrder[static_cast<std::size_t>(index)];
            auto* box = dynamic_cast<ZDialogCheckBox*>(view);
            if (view && (!box || box->enabled())) {
                view->FocusByKey();
                return;
            }
        }
    }

private:
    static bool IsArrow(uintptr_t key)
    {
        return key == vk::kLeft || key == vk::kRight || key == vk::kUp || key == vk::kDown;
    }

    std::function<void()> mAccept;
    std::function<void()> mCancel;
    std::function<void()> mRefocus;
    std::function<bool(unsigned)> mNavigate;
    std::vector<ZView*> mFocusOrder;
    bool mArrowsMoveFocus = false;
};

namespace {

std::function<bool(const std::string&)> gReplaceHook;
std::function<void(const std::string&, const std::string&)> gMessageHook;
std::function<void(ZWindow&)> gPromptShownHook;

boost::shared_ptr<ZWindow> MakeDialogWindow(ZApp* app, const char* name, const std::string& title, int width,
                                            int height, std::function<void()> accept, std::function<void()> cancel)
{
    const std::string xml = std::string("<windowtype name=\"") + name +
                            "\" class=\"ZWindowClass\" dialog=\"true\" resize=\"false\" title=\"" +
                            Escape(title) + "\"><rect left=\"120\" top=\"120\" width=\"" + std::to_string(width) +
                            "\" height=\"" + std::to_string(height) + "\"/></windowtype>";
    boost::shared_ptr<ZWindow> window(new ZDialogWindow(Parse(xml), app, std::move(accept), std::move(cancel)));
    boost::shared_ptr<ZView> root = window->GetRootView();
    root->SetBackgroundColor(ZColor(236, 236, 236, 255));
    root->SetDrawsBackground(true);
    return window;
}

// Shows a dialog window built for the owner (centred over it, above it), focused.
void ShowDialogWindow(ZWindow& window, ZWindow* owner)
{
    window.SetParentWindow(owner);
    window.CreateNativeWindow(owner, ZWindowHandle{});
    window.Show();
    window.AttachViews();
    window.SetFocus();
}

// A name as a message quotes it: a very long one is shortened in the middle.
std::string Quoted(const std::string& name)
{
    constexpr std::size_t kLongest = 60;
    if (name.size() <= kLongest)
        return "\"" + name + "\"";
    // Cut at character starts, never inside a UTF-8 sequence.
    std::size_t head = 28;
    while (head > 0 && (static_cast<unsigned char>(name[head]) & 0xC0) == 0x80)
        --head;
    std::size_t tail = name.size() - 28;
    while (tail < name.size() && (static_cast<unsigned char>(name[tail]) & 0xC0) == 0x80)
        ++tail;
    return "\"" + name.substr(0, head) + "\u2026" + name.substr(tail) + "\"";
}

// Tells the user why the dialog cannot go on, over it; Enter, Escape or OK close the message.
void ShowMessage(ZApp* app, ZWindow* owner, const std::string& title, const std::string& text)
{
    if (gMessageHook) {
        gMessageHook(title, text);
        return;
    }
    bool closed = false;
    boost::shared_ptr<ZWindow> window = MakeDialogWindow(
        app, "dialogmessage", title, 380, 120, [&] { closed = true; }, [&] { closed = true; });
    boost::shared_ptr<ZView> root = window->GetRootView();
    auto line = boost::shared_ptr<ZStringView>(new ZStringView("message", ZRect(12, 12, 368, 80), app));
    line->SetFont(FileDialogFont());
    line->SetText(ZString(text.c_str(), kCodePageUTF8));
    root->AddSubview(line);
    auto ok = boost::shared_ptr<ZView>(new ZDialogButton("ok", ZRect(288, 86, 368, 108), app, "OK", [&] { closed = true; }));
    root->AddSubview(ok);
    static_cast<ZDialogWindow*>(window.get())->SetFocusOrder({ok.get()});
    ShowDialogWindow(*window, owner);
    ok->FocusByKey();
    if (gPromptShownHook)
        gPromptShownHook(*window);
    RunModalLoop(*window, [&] { return closed; });
    window->Hide();
}

// Asks before a save replaces a file; true to replace. Enter replaces, Escape and closing keep it.
bool AskToReplace(ZApp* app, ZWindow* owner, const std::string& path)
{
    // A file without write permission is the user's protection against changes: the question says so.
    struct stat info{};
    const bool readOnly = ::stat(path.c_str(), &info) == 0 && ((info.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0);
    const std::string question = Quoted(fs::path(path).filename().string()) +
                                 (readOnly ? " already exists and is read-only. Replace it anyway?"
                                           : " already exists. Replace it?");
    if (gMessageHook)
        gMessageHook("Replace File", question);
    if (gReplaceHook)
        return gReplaceHook(path);
    bool answered = false;
    bool replace = false;
    auto answer = [&](bool yes) {
        replace = yes;
        answered = true;
    };
    boost::shared_ptr<ZWindow> window = MakeDialogWindow(
        app, "replacequestion", "Replace File", 380, 100, [&] { answer(true); }, [&] { answer(false); });
    boost::shared_ptr<ZView> root = window->GetRootView();
    auto text = boost::shared_ptr<ZStringView>(new ZStringView("question", ZRect(12, 12, 368, 58), app));
    text->SetFont(FileDialogFont());
    text->SetText(ZString(question.c_str(), kCodePageUTF8));
    root->AddSubview(text);
    auto replaceButton = boost::shared_ptr<ZView>(
        new ZDialogButton("replace", ZRect(200, 66, 280, 88), app, "Replace", [&] { answer(true); }));
    auto keep = boost::shared_ptr<ZView>(
        new ZDialogButton("keep", ZRect(288, 66, 368, 88), app, "Cancel", [&] { answer(false); }));
    root->AddSubview(replaceButton);
    root->AddSubview(keep);
    // The file dialog's keyboard: Tab, Shift+Tab and the arrows move between the buttons, Space
    // and Enter press the one that has the keys (Replace at first), Escape keeps the file.
    auto* dialog = static_cast<ZDialogWindow*>(window.get());
    dialog->SetFocusOrder({replaceButton.get(), keep.get()});
    dialog->SetArrowsMoveFocus(true);
    ShowDialogWindow(*window, owner);
    replaceButton->FocusByKey();
    if (gPromptShownHook)
        gPromptShownHook(*window);
    RunModalLoop(*window, [&] { return answered; });
    window->Hide();
    return answered && replace;
}

} // namespace

ZViewFileDialog::ZViewFileDialog(ZApp* app) : mApp(app) {}

ZViewFileDialog::~ZViewFileDialog() { mWindow.reset(); }

void ZViewFileDialog::SetShownHook(ShownHook hook) { gFileDialogShownHook = std::move(hook); }

void ZViewFileDialog::SetStartFolder(const std::string& folder) { gStartFolder = folder; }

void ZViewFileDialog::SetLastFolder(const std::string& folder)
{
    std::lock_guard<std::mutex> lock(gLastFolderMutex);
    gLastFolder = folder;
}

std::string ZViewFileDialog::GetLastFolder()
{
    std::lock_guard<std::mutex> lock(gLastFolderMutex);
    return gLastFolder;
}

void ZViewFileDialog::SetReplaceHook(std::function<bool(const std::string&)> hook) { gReplaceHook = std::move(hook); }

void ZViewFileDialog::SetMessageHook(std::function<void(const std::string&, const std::string&)> hook)
{
    gMessageHook = std::move(hook);
}

void ZViewFileDialog::SetPromptShownHook(std::function<void(ZWindow& prompt)> hook) { gPromptShownHook = std::move(hook); }

bool ZViewFileDialog::Run(const ZFileDialogRequest& request, ZFileDialogAnswer& answer)
{
    return RunPanel(request, {}, nullptr, answer);
}

bool ZViewFileDialog::RunWithTemplate(const ZFileDialogRequest& request, int templateId, ZDialogHook& hook,
                                      ZFileDialogAnswer& answer)
{
    return RunPanel(request, FindDialogTemplate(templateId), &hook, answer);
}

void ZViewFileDialog::Build(const std::vector<ZDialogTemplateItem>& items)
{
    ZApp* app = DialogApp();
    const std::string title = !mRequest.title.empty()                              ? mRequest.title
                              : mRequest.kind == ZFileDialogRequest::Kind::Save ? std::string("Save")
                                                                                 : std::string("Open");
    mWindow = MakeDialogWindow(app, "filedialog", title, kWidth, kHeight, [this] { Accept(); }, [this] { Cancel(); });
    static_cast<ZDialogWindow*>(mWindow.get())->SetRefocus([this] { FocusPath(); });
    boost::shared_ptr<ZView> root = mWindow->GetRootView();

    auto folderLine = boost::shared_ptr<ZStringView>(new ZStringView("folder", ZRect(10, 6, 410, 24), app));
    folderLine->SetFont(FileDialogFont());
    mFolderLine = folderLine.get();
    root->AddSubview(folderLine);

    auto scroll = boost::shared_ptr<ZFileListScroll>(new ZFileListScroll(ZRect(10, 28, 410, 206), app));
    auto list = boost::shared_ptr<ZFileListView>(new ZFileListView(app, *this));
    mList = list.get();
    mScroll = scroll.get();
    static_cast<ZDialogWindow*>(mWindow.get())->SetNavigate([this](unsigned key) { return MoveSelection(key); });
    root->AddSubview(scroll);
    scroll->SetTarget(list);

    const ZFileDialogFilter* filter = nullptr;
    if (mRequest.filterIndex >= 1 && static_cast<std::size_t>(mRequest.filterIndex) <= mRequest.filters.size())
        filter = &mRequest.filters[static_cast<std::size_t>(mRequest.filterIndex - 1)];
    auto filterLine = boost::shared_ptr<ZStringView>(new ZStringView("filter", ZRect(10, 210, 410, 228), app));
    filterLine->SetFont(FileDialogFont());
    filterLine->SetText(ZString(("Files of type: " + (filter ? filter->display : std::string("*"))).c_str(),
                                kCodePageUTF8));
    root->AddSubview(filterLine);

    auto label = boost::shared_ptr<ZStringView>(new ZStringView("namelabel", ZRect(10, 234, 78, 252), app));
    label->SetFont(FileDialogFont());
    label->SetText(ZString("File name:"));
    root->AddSubview(label);
    // The edit rectangle (where the text goes and clicks place the caret) lies inside the frame.
    auto field = boost::shared_ptr<ZTextEdit>(new ZDialogNameField(
        Parse("<view name=\"path\" class=\"ZTextEditClass\"><rect name=\"bounds\" left=\"80\" top=\"230\" "
              "width=\"330\" height=\"22\"/><rect name=\"editbounds\" left=\"5\" top=\"2\" width=\"320\" "
              "height=\"18\"/><font typeface=\"Arial\" height=\"12\"/></view>"),
        app));
    mPathField = field.get();
    root->AddSubview(field);

    mBoxes.clear();
    int x = 10;
    int y = 258;
    for (const ZDialogTemplateItem& item : items) {
        const int width = 22 + static_cast<int>(item.text.size()) * 7;
        if (x + width > kWidth - 10) {
            x = 10;
            y += 18;
        }
        auto box = boost::shared_ptr<ZDialogCheckBox>(new ZDialogCheckBox(
            ZRect(x, y, x + width, y + 16), app, item.id, item.text, [this](int id) {
                if (mHook)
                    mHook->HandleDialogMessage(*this, kDialogCommand, static_cast<uintptr_t>(id), 0);
            }));
        mBoxes[item.id] = box.get();
        root->AddSubview(box);
        x += width + 8;
        if (item.id == items.front().id && items.size() > 1) { // the first box on a line of its own
            x = 10;
            y += 18;
        }
    }
    auto ok = boost::shared_ptr<ZView>(new ZDialogButton("ok", ZRect(250, 300, 320, 322), app, "OK", [this] { Accept(); }));
    auto cancel = boost::shared_ptr<ZView>(
        new ZDialogButton("cancel", ZRect(330, 300, 410, 322), app, "Cancel", [this] { Cancel(); }));
    root->AddSubview(ok);
    root->AddSubview(cancel);

    // The order Tab takes: the name, the list, the boxes as they are laid out, OK, Cancel.
    std::vector<ZView*> order{mPathField, mList};
    for (const ZDialogTemplateItem& item : items)
        order.push_back(mBoxes[item.id]);
    order.push_back(ok.get());
    order.push_back(cancel.get());
    static_cast<ZDialogWindow*>(mWindow.get())->SetFocusOrder(std::move(order));
}

bool ZViewFileDialog::RunPanel(const ZFileDialogRequest& request, const std::vector<ZDialogTemplateItem>& items,
                               ZDialogHook* hook, ZFileDialogAnswer& answer)
{
    mRequest = request;
    mHook = hook;
    // The window whose click opened the dialog owns it; its application takes no input meanwhile.
    mOwner = ZWindow::GetInputWindow();
    // Another editor's dialog is open on this thread: it comes to the front, this one ends as
    // cancelled without showing.
    if (YieldToOpenModalLoop(DialogApp())) {
        mOwner = nullptr;
        return false;
    }
    mDone = false;
    mAccepted = false;
    mChosen.clear();
    mPickedPath.clear();
    Build(items);
    // Where the last file was chosen while it is still there, else the working folder.
    std::error_code error;
    std::string start = gStartFolder;
    if (start.empty())
        start = GetLastFolder();
    if (!start.empty() && !fs::is_directory(start, error))
        start.clear();
    if (start.empty())
        start = fs::current_path(error).string();
    SetFolder(start.empty() ? HomeFolder() : start);

    ShowDialogWindow(*mWindow, mOwner);
    FocusPath();
    if (mHook)
        mHook->HandleDialogMessage(*this, kDialogInit, 0, 0);
    if (gFileDialogShownHook)
        gFileDialogShownHook(*this);

    RunModalLoop(*mWindow, [this] { return mDone; });
    mWindow->Hide();
    mWindow.reset();
    mPathField = nullptr;
    mFolderLine = nullptr;
    mList = nullptr;
    mScroll = nullptr;
    mBoxes.clear();
    mHook = nullptr;
    mOwner = nullptr;
    if (!mDone || !mAccepted)
        return false;
    answer.path = mChosen;
    answer.filterIndex = mRequest.filterIndex;
    return true;
}

bool ZViewFileDialog::Matches(const std::string& name) const
{
    if (mRequest.filterIndex < 1 || static_cast<std::size_t>(mRequest.filterIndex) > mRequest.filters.size())
        return true;
    bool any = false;
    const auto extensions = Extensions(mRequest.filters[static_cast<std::size_t>(mRequest.filterIndex - 1)].patterns, any);
    if (any)
        return true;
    return std::any_of(extensions.begin(), extensions.end(),
                       [&](const std::string& e) { return EndsWithNoCase(name, e); });
}

void ZViewFileDialog::SetFolder(const std::string& folder)
{
    std::error_code error;
    fs::path path = fs::weakly_canonical(fs::path(folder), error);
    if (error || !fs::is_directory(path, error))
        return;
    mFolder = path.string();
    Refresh();
}

void ZViewFileDialog::Refresh()
{
    mEntries.clear();
    mEntries.push_back({"..", true, ".."});
    mEntries.push_back({"~", true, "~"});
    mListProblem.clear();
    std::vector<Entry> folders;
    std::vector<Entry> files;
    std::error_code error;
    for (fs::directory_iterator it(mFolder, error), end; !error && it != end; it.increment(error)) {
        // The name as the folder holds it, bytes that are no UTF-8 too: what is listed opens.
        const std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.')
            continue;
        std::error_code kind;
        if (it->is_directory(kind))
            folders.push_back({name, true, ShownName(name)});
        else if (it->is_regular_file(kind) && Matches(name))
            files.push_back({name, false, ShownName(name)});
    }
    // A folder that cannot be read would look empty: the list says why instead.
    if (error)
        mListProblem = "The folder " + mFolder + " cannot be read: " + std::strerror(error.value()) + ".";
    auto byName = [](const Entry& a, const Entry& b) { return NameBefore(a.name, b.name); };
    std::sort(folders.begin(), folders.end(), byName);
    std::sort(files.begin(), files.end(), byName);
    mEntries.insert(mEntries.end(), folders.begin(), folders.end());
    mEntries.insert(mEntries.end(), files.begin(), files.end());
    if (mFolderLine)
        mFolderLine->SetText(ZString(mFolder.c_str(), kCodePageUTF8));
    mTyped.clear();
    if (mList) {
        mList->SetSelected(-1);
        const int rows = static_cast<int>(mEntries.size()) + (mListProblem.empty() ? 0 : 1);
        mList->SetSize(mList->GetWidth(), std::max(kRow, rows * kRow));
        if (mList->GetParent())
            mList->GetParent()->ChildResized();
        if (mScroll)
            mScroll->ScrollTo(0); // a folder opens at its top
        mList->Invalidate();
    }
}

int ZViewFileDialog::GetSelected() const { return mList ? mList->GetSelected() : -1; }

int ZViewFileDialog::GetFirstShownRow() const { return mScroll ? mScroll->GetTop() / kRow : 0; }

bool ZViewFileDialog::ListHasKeys() const { return mWindow && mList && mWindow->GetFocusView() == mList; }

void ZViewFileDialog::Select(int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= mEntries.size())
        return;
    if (mList)
        mList->SetSelected(index);
    if (mScroll)
        mScroll->Reveal(index);
    const Entry& entry = mEntries[static_cast<std::size_t>(index)];
    if (!entry.folder && mPathField) {
        // Shown at once, by keys as by clicks, with the name at its end in view.
        const std::string path = (fs::path(mFolder) / entry.name).string();
        mPathField->SetText(ZString(ShownName(path).c_str(), kCodePageUTF8));
        mPathField->MoveCaret(ZTextEdit::kEnd, false);
        // The field holds text: the name as the folder holds it (perhaps no UTF-8) is kept beside.
        mPickedText = mPathField->GetText();
        mPickedPath = path;
    }
}

bool ZViewFileDialog::MoveSelection(unsigned key)
{
    if (!mList || !mScroll || mEntries.empty())
        return false;
    const int last = static_cast<int>(mEntries.size()) - 1;
    const int selected = mList->GetSelected();
    const int page = std::max(1, mScroll->VisibleHeight() / kRow - 1);
    int to = 0;
    switch (key) {
    case vk::kUp: to = selected - 1; break;
    case vk::kDown: to = selected + 1; break;
    case vk::kPrior: to = selected - page; break;
    case vk::kNext: to = selected + page; break;
    // In the name field these move its caret.
    case vk::kHome: if (!ListHasKeys()) return false; to = 0; break;
    case vk::kEnd: if (!ListHasKeys()) return false; to = last; break;
    default: return false;
    }
    mTyped.clear(); // typing after a move starts a new name
    Select(selected < 0 && key != vk::kEnd ? 0 : std::clamp(to, 0, last));
    return true;
}

void ZViewFileDialog::SelectByTyping(const std::string& text)
{
    if (text.empty() || static_cast<unsigned char>(text[0]) < 0x20 || mEntries.empty())
        return;
    // Letters typed in quick succession spell one name; a pause starts a new one.
    const auto now = std::chrono::steady_clock::now();
    if (now - mTypedAt > std::chrono::seconds(1))
        mTyped.clear();
    mTypedAt = now;
    mTyped += text;
    std::u32string prefix = Folded(mTyped);
    const int count = static_cast<int>(mEntries.size());
    const int selected = mList ? mList->GetSelected() : -1;
    // A new first letter looks past the selected row, so repeating it steps through the names
    // that begin with it; a longer prefix may still be the selected name.
    int start = mTyped.size() == text.size() ? selected + 1 : std::max(selected, 0);
    if (prefix.find_first_not_of(prefix[0]) == std::string::npos && prefix.size() > 1) {
        prefix.resize(1);
        start = selected + 1;
    }
    for (int i = 0; i < count; ++i) {
        const int index = ((start % count) + count + i) % count;
        const std::string& name = mEntries[static_cast<std::size_t>(index)].name;
        if (name != ".." && name != "~" && Folded(name).starts_with(prefix)) {
            Select(index);
            return;
        }
    }
}

void ZViewFileDialog::Open(int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= mEntries.size())
        return;
    const Entry entry = mEntries[static_cast<std::size_t>(index)];
    if (entry.name == "..")
        SetFolder(fs::path(mFolder).parent_path().string());
    else if (entry.name == "~")
        SetFolder(HomeFolder());
    else if (entry.folder)
        SetFolder((fs::path(mFolder) / entry.name).string());
    else {
        Select(index);
        Accept();
    }
}

void ZViewFileDialog::FocusPath()
{
    // A click anywhere takes the keyboard focus away; typing always goes to the path.
    if (mWindow && mPathField)
        mWindow->SetFocusView(mPathField);
}

void ZViewFileDialog::Accept()
{
    if (!mPathField)
        return;
    // Enter on a folder of the list opens it (from the name field too while that is empty).
    const int selected = GetSelected();
    const bool fromList = ListHasKeys();
    // A name picked from the list is the one the folder holds, UTF-8 or not.
    const ZString field = mPathField->GetText();
    std::string text = !mPickedPath.empty() && field.Equals(mPickedText) ? mPickedPath : field.ToUTF8String();
    if (selected >= 0 && mEntries[static_cast<std::size_t>(selected)].folder && (fromList || text.empty())) {
        Open(selected);
        return;
    }
    FocusPath();
    if (text.empty())
        return;
    if (text == "~" || text.rfind("~/", 0) == 0)
        text = HomeFolder() + text.substr(1);
    fs::path path(text);
    if (path.is_relative())
        path = fs::path(mFolder) / path;
    std::error_code error;
    if (fs::is_directory(path, error)) {
        SetFolder(path.string());
        mPathField->SetText(ZString(""));
        return;
    }
    const bool open = mRequest.kind == ZFileDialogRequest::Kind::Open;
    std::string why = open ? WhyNotOpen(path) : WhyNotSave(path);
    // The owner's own reasons (what the file holds, its choices in the dialog) come next.
    if (why.empty() && mHook)
        why = mHook->WhyNotChosen((open ? path : WithSaveExtension(path)).lexically_normal().string());
    if (!why.empty()) {
        ShowMessage(DialogApp(), mWindow.get(),
                    mRequest.kind == ZFileDialogRequest::Kind::Open ? "Cannot Open" : "Cannot Save", why);
        FocusPath();
        return; // the dialog stays: the user can choose another file or place
    }
    if (mRequest.kind == ZFileDialogRequest::Kind::Save) {
        path = WithSaveExtension(path);
        // A save never replaces a file the user did not mean to replace.
        if (fs::exists(path, error) && !AskToReplace(DialogApp(), mWindow.get(), path.string())) {
            FocusPath();
            return;
        }
    }
    Finish(true, path.lexically_normal().string());
}

std::string ZViewFileDialog::WhyNotOpen(const std::filesystem::path& path) const
{
    const std::string name = path.lexically_normal().string();
    struct stat info{};
    if (::stat(path.c_str(), &info) != 0) {
        const int cause = errno;
        if (cause == ENOENT || cause == ENOTDIR)
            return "The file " + name + " was not found.";
        // Most often the folder keeps the file from being looked at: that is what to say.
        const fs::path folder = path.parent_path().lexically_normal();
        if (::access(folder.c_str(), X_OK) != 0)
            return "The folder " + folder.string() + " cannot be read: " + std::strerror(errno) + ".";
        return "The file " + name + " cannot be read: " + std::strerror(cause) + ".";
    }
    if (!S_ISREG(info.st_mode))
        return name + " is not a file.";
    // Opened as the load will open it: the system's own answer (permissions, ACLs, a lost disk).
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return "The file " + name + " cannot be read: " + std::strerror(errno) + ".";
    ::close(fd);
    return {};
}

std::string ZViewFileDialog::WhyNotSave(const std::filesystem::path& typed) const
{
    const fs::path path = WithSaveExtension(typed);
    // Through a symbolic link the save writes the file the link leads to, in that file's folder.
    std::string target;
    if (ZFile::FollowLinks(path.string(), target) != 0)
        return "Cannot save " + Quoted(path.filename().string()) +
               ": its symbolic links lead round in a loop, never to a file.";
    const fs::path folder = fs::path(target).parent_path().lexically_normal();
    struct stat info{};
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return "The folder " + folder.string() + " does not exist.";
    const std::string name = path.filename().string();
    // ".xml" alone would be a hidden file that the open dialog never lists.
    const std::size_t dot = name.rfind('.');
    if (name.substr(0, dot).find_first_not_of('.') == std::string::npos)
        return "Please type a name for the file: " + Quoted(typed.filename().string()) + " has none.";
    const long longest = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    const std::size_t limit = longest > 0 ? static_cast<std::size_t>(longest) : 255;
    if (name.size() > limit)
        return "The name " + Quoted(name) + " is too long: a file name in " + folder.string() + " may have at most " +
               std::to_string(limit) + " bytes, this one has " + std::to_string(name.size()) + ".";
    if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        return path.lexically_normal().string() + " is a folder.";
    // Asked of the file system itself, as the save will find it (permissions, a read-only disk).
    std::string probe = (folder / ".save-XXXXXX").string();
    const int fd = ::mkstemp(probe.data());
    if (fd < 0) {
        const int cause = errno;
        return "Cannot save " + Quoted(name) + " in the folder " + folder.string() + ": " +
               (cause == EACCES || cause == EPERM ? std::string("you have no permission to write there")
                                                  : std::string(std::strerror(cause))) +
               ". Please choose another folder.";
    }
    ::close(fd);
    ::unlink(probe.c_str());
    return {};
}

std::filesystem::path ZViewFileDialog::WithSaveExtension(const std::filesystem::path& path) const
{
    // The chosen type's extension, as the caller adds it to a name that has another (or none):
    // what the user is asked about is the file that will be written.
    std::string extension = mRequest.defaultExtension;
    if (mRequest.filterIndex >= 1 && static_cast<std::size_t>(mRequest.filterIndex) <= mRequest.filters.size()) {
        bool any = false;
        const auto patterns =
            Extensions(mRequest.filters[static_cast<std::size_t>(mRequest.filterIndex - 1)].patterns, any);
        if (!patterns.empty())
            extension = patterns.front().substr(1);
    }
    if (extension.empty() || extension.find_first_of("*?") != std::string::npos)
        return path;
    const std::string name = path.filename().string();
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && SameExtension(name.substr(dot + 1), extension))
        return path;
    fs::path extended = path;
    extended += "." + extension;
    return extended;
}

ZApp* ZViewFileDialog::DialogApp() const
{
    if (mApp)
        return mApp;
    if (mOwner && mOwner->GetApp())
        return mOwner->GetApp();
    return ZApp::GetCurrentApp();
}

void ZViewFileDialog::Cancel() { Finish(false, {}); }

void ZViewFileDialog::Finish(bool accepted, const std::string& path)
{
    if (accepted)
        SetLastFolder(fs::path(path).parent_path().string());
    mAccepted = accepted;
    mChosen = path;
    mDone = true;
}

void ZViewFileDialog::ClickBox(int id)
{
    auto it = mBoxes.find(id);
    if (it != mBoxes.end())
        it->second->MouseDown(ZPoint(0, 0), 0);
}

bool ZViewFileDialog::IsChecked(int id)
{
    auto it = mBoxes.find(id);
    return it != mBoxes.end() && it->second->checked();
}

bool ZViewFileDialog::IsBoxEnabled(int id) const
{
    auto it = mBoxes.find(id);
    return it != mBoxes.end() && it->second->enabled();
}

void ZViewFileDialog::SetChecked(int id, bool checked)
{
    auto it = mBoxes.find(id);
    if (it != mBoxes.end())
        it->second->SetChecked(checked);
}

void ZViewFileDialog::SetEnabled(int id, bool enabled)
{
    auto it = mBoxes.find(id);
    if (it != mBoxes.end())
        it->second->SetEnabledState(enabled);
}

// ---------------------------------------------------------------------------

bool ZDesktopFileDialog::Run(const ZFileDialogRequest& request, ZFileDialogAnswer& answer)
{
    if (!HasDisplay())
        return false;
    // A desktop chooser is a process of its own: it can neither belong to the editor whose
    // click asked for it nor close with it. An editor gets the project's own dialog.
    const std::string chooser = ZWindow::GetInputWindow() ? std::string() : ZDesktopFileChooser::FindProgram();
    if (!chooser.empty())
        return ZDesktopFileChooser(chooser).Run(request, answer);
    return ZViewFileDialog(mApp).Run(request, answer);
}

bool ZDesktopFileDialog::RunWithTemplate(const ZFileDialogRequest& request, int templateId, ZDialogHook& hook,
                                         ZFileDialogAnswer& answer)
{
    if (!HasDisplay())
        return false;
    return ZViewFileDialog(mApp).RunWithTemplate(request, templateId, hook, answer);
}

void ZDesktopFileDialog::Install(ZApp* app) { SetFileDialog(boost::shared_ptr<ZFileDialog>(new ZDesktopFileDialog(app))); }

} // namespace osmy
