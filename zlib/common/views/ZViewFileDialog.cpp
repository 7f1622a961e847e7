#include "ZViewFileDialog.h"

#include "ZApp.h"
#include "ZDesktopFileChooser.h"
#include "ZFont.h"
#include "ZFrameworkLock.h"
#include "ZMessage.h"
#include "ZMessageRegistry.h"
#include "ZNativeMessages.h"
#include "ZModalLoop.h"
#include "ZRunLoop.h"
#include "ZScrollView.h"
#include "ZStringView.h"
#include "ZTextEdit.h"
#include "ZView.h"
#include "ZWindow.h"
#include "ZWindowBackend.h"
#include "ZXMLDocument.h"
#include "ZXMLElement.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <system_error>
#include <thread>

namespace osmy {

namespace fs = std::filesystem;

namespace {

ZViewFileDialog::ShownHook gShownHook;
std::string gStartFolder;

constexpr int kWidth = 420;
constexpr int kHeight = 330;
constexpr int kRow = 16;

boost::shared_ptr<ZFont> DialogFont() { return boost::shared_ptr<ZFont>(new ZFont(ZString("Arial"), 12)); }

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

bool EndsWithNoCase(const std::string& text, const std::string& end)
{
    if (end.size() > text.size())
        return false;
    for (std::size_t i = 0; i < end.size(); ++i) {
        const char a = static_cast<char>(std::tolower(static_cast<unsigned char>(text[text.size() - end.size() + i])));
        const char b = static_cast<char>(std::tolower(static_cast<unsigned char>(end[i])));
        if (a != b)
            return false;
    }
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
        SetFont(DialogFont());
        SetPenColor(ZColor(0, 0, 0, 255));
    }
    void Draw(const ZRect&) override
    {
        const ZRect b = GetBounds();
        SetBrushColor(mPressed ? ZColor(180, 180, 180, 255) : ZColor(225, 225, 225, 255));
        FillRect(b.left, b.top, b.right, b.bottom);
        FrameRect(b.left, b.top, b.right - 1, b.bottom - 1);
        DrawString(ZString(mLabel.c_str(), kCodePageUTF8), b, 1, 0, 1);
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

private:
    std::string mLabel;
    std::function<void()> mAction;
    bool mPressed = false;
};

// An auto check box of a template: a click toggles it when it is enabled.
class ZDialogCheckBox : public ZView
{
public:
    ZDialogCheckBox(const ZRect& frame, ZLooper* looper, int id, std::string text, std::function<void(int)> clicked)
        : ZView("checkbox", frame, looper, 0), mId(id), mText(std::move(text)), mClicked(std::move(clicked))
    {
        SetFont(DialogFont());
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
    }
    void MouseDown(const ZPoint&, std::uint32_t) override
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

// The folder's entries, one per row; a click selects, a double click opens.
class ZFileListView : public ZView
{
public:
    ZFileListView(ZLooper* looper, ZViewFileDialog& dialog) : ZView("filelist", ZRect(0, 0, 380, kRow), looper, 0), mDialog(dialog)
    {
        SetFont(DialogFont());
        SetBackgroundColor(ZColor(255, 255, 255, 255));
        SetDrawsBackground(true);
    }
    void Draw(const ZRect&) override
    {
        const auto& entries = mDialog.GetEntries();
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const int top = static_cast<int>(i) * kRow;
            if (static_cast<int>(i) == mSelected) {
                SetBrushColor(ZColor(170, 200, 240, 255));
                FillRect(0, top, GetWidth(), top + kRow);
            }
            SetPenColor(ZColor(0, 0, 0, 255));
            std::string text = entries[i].name;
            if (entries[i].folder && text != ".." && text != "~")
                text += "/";
            DrawString(ZString(text.c_str(), kCodePageUTF8), ZRect(4, top, GetWidth(), top + kRow), 1, 1, 1);
        }
    }
    void MouseDown(const ZPoint& point, std::uint32_t) override { mDialog.Select(point.y / kRow); }
    void MouseDoubleClick(const ZPoint& point) override { mDialog.Open(point.y / kRow); }
    void SetSelected(int index)
    {
        mSelected = index;
        Invalidate();
    }

private:
    ZViewFileDialog& mDialog;
    int mSelected = -1;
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
        if (message == wm::kKeyDown && (wParam == vk::kReturn || wParam == vk::kEscape)) {
            if (wParam == vk::kReturn)
                mAccept();
            else
                mCancel();
            return 0;
        }
        if (message == wm::kChar && wParam == vk::kReturn)
            return 0; // the key's character is no text for the field
        const long result = ZWindow::WindowProc(handle, message, wParam, lParam);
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

private:
    std::function<void()> mAccept;
    std::function<void()> mCancel;
    std::function<void()> mRefocus;
};

namespace {

std::function<bool(const std::string&)> gReplaceHook;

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

// Asks before a save replaces a file; true to replace. Enter replaces, Escape and closing keep it.
bool AskToReplace(ZApp* app, ZWindow* owner, const std::string& path)
{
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
    text->SetFont(DialogFont());
    const std::string name = fs::path(path).filename().string();
    text->SetText(ZString(("\"" + name + "\" already exists. Replace it?").c_str(), kCodePageUTF8));
    root->AddSubview(text);
    root->AddSubview(boost::shared_ptr<ZView>(
        new ZDialogButton("replace", ZRect(200, 66, 280, 88), app, "Replace", [&] { answer(true); })));
    root->AddSubview(boost::shared_ptr<ZView>(
        new ZDialogButton("keep", ZRect(288, 66, 368, 88), app, "Cancel", [&] { answer(false); })));
    ShowDialogWindow(*window, owner);
    RunModalLoop(*window, [&] { return answered; });
    window->Hide();
    return answered && replace;
}

} // namespace

ZViewFileDialog::ZViewFileDialog(ZApp* app) : mApp(app) {}

ZViewFileDialog::~ZViewFileDialog() { mWindow.reset(); }

void ZViewFileDialog::SetShownHook(ShownHook hook) { gShownHook = std::move(hook); }

void ZViewFileDialog::SetStartFolder(const std::string& folder) { gStartFolder = folder; }

void ZViewFileDialog::SetReplaceHook(std::function<bool(const std::string&)> hook) { gReplaceHook = std::move(hook); }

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
    folderLine->SetFont(DialogFont());
    mFolderLine = folderLine.get();
    root->AddSubview(folderLine);

    auto scroll = boost::shared_ptr<ZScrollView>(new ZScrollView("folderlist", ZRect(10, 28, 410, 206), app));
    auto list = boost::shared_ptr<ZFileListView>(new ZFileListView(app, *this));
    mList = list.get();
    root->AddSubview(scroll);
    scroll->SetTarget(list);

    const ZFileDialogFilter* filter = nullptr;
    if (mRequest.filterIndex >= 1 && static_cast<std::size_t>(mRequest.filterIndex) <= mRequest.filters.size())
        filter = &mRequest.filters[static_cast<std::size_t>(mRequest.filterIndex - 1)];
    auto filterLine = boost::shared_ptr<ZStringView>(new ZStringView("filter", ZRect(10, 210, 410, 228), app));
    filterLine->SetFont(DialogFont());
    filterLine->SetText(ZString(("Files of type: " + (filter ? filter->display : std::string("*"))).c_str(),
                                kCodePageUTF8));
    root->AddSubview(filterLine);

    auto label = boost::shared_ptr<ZStringView>(new ZStringView("namelabel", ZRect(10, 234, 78, 252), app));
    label->SetFont(DialogFont());
    label->SetText(ZString("File name:"));
    root->AddSubview(label);
    auto field = boost::shared_ptr<ZTextEdit>(new ZTextEdit(
        Parse("<view name=\"path\" class=\"ZTextEditClass\"><rect name=\"bounds\" left=\"80\" top=\"232\" "
              "width=\"330\" height=\"20\"/><rect name=\"editbounds\" left=\"3\" top=\"0\" width=\"324\" "
              "height=\"20\"/><font typeface=\"Arial\" height=\"12\"/></view>"),
        app));
    // Without an edit rectangle the field draws nothing of what is typed.
    field->SetBackgroundColor(ZColor(255, 255, 255, 255));
    field->SetDrawsBackground(true);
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
    root->AddSubview(boost::shared_ptr<ZView>(
        new ZDialogButton("ok", ZRect(250, 300, 320, 322), app, "OK", [this] { Accept(); })));
    root->AddSubview(boost::shared_ptr<ZView>(
        new ZDialogButton("cancel", ZRect(330, 300, 410, 322), app, "Cancel", [this] { Cancel(); })));
}

bool ZViewFileDialog::RunPanel(const ZFileDialogRequest& request, const std::vector<ZDialogTemplateItem>& items,
                               ZDialogHook* hook, ZFileDialogAnswer& answer)
{
    mRequest = request;
    mHook = hook;
    // The window whose click opened the dialog owns it; its application takes no input meanwhile.
    mOwner = ZWindow::GetInputWindow();
    mDone = false;
    mAccepted = false;
    mChosen.clear();
    Build(items);
    std::error_code error;
    std::string start = gStartFolder.empty() ? fs::current_path(error).string() : gStartFolder;
    SetFolder(start.empty() ? HomeFolder() : start);

    ShowDialogWindow(*mWindow, mOwner);
    FocusPath();
    if (mHook)
        mHook->HandleDialogMessage(*this, kDialogInit, 0, 0);
    if (gShownHook)
        gShownHook(*this);

    RunModalLoop(*mWindow, [this] { return mDone; });
    mWindow->Hide();
    mWindow.reset();
    mPathField = nullptr;
    mFolderLine = nullptr;
    mList = nullptr;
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
    mEntries.push_back({"..", true});
    mEntries.push_back({"~", true});
    std::vector<Entry> folders;
    std::vector<Entry> files;
    std::error_code error;
    for (fs::directory_iterator it(mFolder, fs::directory_options::skip_permission_denied, error), end;
         !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.')
            continue;
        std::error_code kind;
        if (it->is_directory(kind))
            folders.push_back({name, true});
        else if (it->is_regular_file(kind) && Matches(name))
            files.push_back({name, false});
    }
    auto byName = [](const Entry& a, const Entry& b) { return a.name < b.name; };
    std::sort(folders.begin(), folders.end(), byName);
    std::sort(files.begin(), files.end(), byName);
    mEntries.insert(mEntries.end(), folders.begin(), folders.end());
    mEntries.insert(mEntries.end(), files.begin(), files.end());
    if (mFolderLine)
        mFolderLine->SetText(ZString(mFolder.c_str(), kCodePageUTF8));
    if (mList) {
        mList->SetSelected(-1);
        mList->SetSize(mList->GetWidth(), std::max(kRow, static_cast<int>(mEntries.size()) * kRow));
        if (mList->GetParent())
            mList->GetParent()->ChildResized();
        mList->Invalidate();
    }
}

void ZViewFileDialog::Select(int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= mEntries.size())
        return;
    if (mList)
        mList->SetSelected(index);
    FocusPath();
    const Entry& entry = mEntries[static_cast<std::size_t>(index)];
    if (!entry.folder && mPathField)
        mPathField->SetText(ZString((fs::path(mFolder) / entry.name).string().c_str(), kCodePageUTF8));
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
    FocusPath();
    std::string text = mPathField->GetText().ToUTF8String();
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
    if (mRequest.kind == ZFileDialogRequest::Kind::Open) {
        if (!fs::is_regular_file(path, error))
            return; // only existing files open; the dialog stays
    } else {
        if (!fs::is_directory(path.parent_path(), error))
            return;
        path = WithSaveExtension(path);
        if (fs::is_directory(path, error))
            return;
        // A save never replaces a file the user did not mean to replace.
        if (fs::exists(path, error) && !AskToReplace(DialogApp(), mWindow.get(), path.string())) {
            FocusPath();
            return;
        }
    }
    Finish(true, path.lexically_normal().string());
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
    if (dot != std::string::npos && name.substr(dot + 1) == extension)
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
