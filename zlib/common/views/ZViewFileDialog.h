#pragma once

#include "ZWindowsGetFileDialog.h"

#include <boost/shared_ptr.hpp>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace osmy {

class ZApp;
class ZDialogCheckBox;
class ZFileListScroll;
class ZFileListView;
class ZStringView;
class ZTextEdit;
class ZView;
class ZWindow;

// The project's own file dialog: a window of framework views (folder line,
// folder list with parent and home entries, the file-type filter, a path
// field, OK and Cancel, and the check boxes of a template) run modally to the
// editor: the editor takes no input while it is open, and the framework lock
// is let go while it waits so the host's calls go on.
class ZViewFileDialog : public ZTemplateFileDialog, private ZDialogControls
{
public:
    struct Entry
    {
        std::string name; // ".." parent, "~" home, else a file or folder name, as the folder holds it
        bool folder = false;
        std::string shown; // the name as the list draws it: control characters marked
    };

    explicit ZViewFileDialog(ZApp* app = nullptr);
    ~ZViewFileDialog() override;

    bool Run(const ZFileDialogRequest& request, ZFileDialogAnswer& answer) override;
    bool RunWithTemplate(const ZFileDialogRequest& request, int templateId, ZDialogHook& hook,
                         ZFileDialogAnswer& answer) override;

    // Called once the dialog is shown (tests drive the dialog from here).
    using ShownHook = std::function<void(ZViewFileDialog&)>;
    static void SetShownHook(ShownHook hook);
    // Where the dialog starts whatever was chosen before (tests); empty: the last folder.
    static void SetStartFolder(const std::string& folder);
    // The folder of the file last chosen in a dialog of the process, where the next one starts
    // (the working folder while it is empty or gone).
    static void SetLastFolder(const std::string& folder);
    static std::string GetLastFolder();
    // Answers the question before a save replaces a file instead of asking (tests).
    static void SetReplaceHook(std::function<bool(const std::string& path)> hook);
    // Sees every message and question the dialog shows (title, text); a message then shows no window (tests).
    static void SetMessageHook(std::function<void(const std::string& title, const std::string& text)> hook);
    // Called once a message or the question before a replace is shown, with its window (tests
    // answer it from here).
    static void SetPromptShownHook(std::function<void(ZWindow& prompt)> hook);

    ZWindow* GetWindow() const { return mWindow.get(); }
    ZTextEdit* GetPathField() const { return mPathField; }
    const std::string& GetFolder() const { return mFolder; }
    const std::vector<Entry>& GetEntries() const { return mEntries; }
    // Why the folder shown could not be listed (empty: it was); the list says it below its entries.
    const std::string& GetListProblem() const { return mListProblem; }
    bool IsDone() const { return mDone; }
    // The selected row of the list (-1: none) and the row shown at its top.
    int GetSelected() const;
    int GetFirstShownRow() const;

    // What the controls do.
    void Accept();
    void Cancel();
    void Select(int index);
    void Open(int index);
    // A navigation key (arrows, pages, Home/End): moves the selection; false when not one.
    bool MoveSelection(unsigned key);
    // Typed text while the list has the keys: selects the next name that begins with it.
    void SelectByTyping(const std::string& text);
    void SetFolder(const std::string& folder);
    void ClickBox(int id);
    bool IsChecked(int id) override;
    bool IsBoxEnabled(int id) const;

private:
    void SetChecked(int id, bool checked) override;
    void SetEnabled(int id, bool enabled) override;
    bool RunPanel(const ZFileDialogRequest& request, const std::vector<ZDialogTemplateItem>& items, ZDialogHook* hook,
                  ZFileDialogAnswer& answer);
    void Build(const std::vector<ZDialogTemplateItem>& items);
    void Refresh();
    void FocusPath();
    bool ListHasKeys() const;
    bool Matches(const std::string& name) const;
    std::filesystem::path WithSaveExtension(const std::filesystem::path& path) const;
    // Why the path cannot be opened, or saved as the type asks (empty: it can).
    std::string WhyNotOpen(const std::filesystem::path& path) const;
    std::string WhyNotSave(const std::filesystem::path& typed) const;
    ZApp* DialogApp() const;
    void Finish(bool accepted, const std::string& path);

    ZApp* mApp;
    ZWindow* mOwner = nullptr; // the window whose input opened the dialog, while it runs
    boost::shared_ptr<ZWindow> mWindow;
    ZTextEdit* mPathField = nullptr;
    ZStringView* mFolderLine = nullptr;
    ZFileListView* mList = nullptr;
    ZFileListScroll* mScroll = nullptr;
    std::map<int, ZDialogCheckBox*> mBoxes;
    ZDialogHook* mHook = nullptr;
    ZFileDialogRequest mRequest;
    std::string mFolder;
    std::vector<Entry> mEntries;
    std::string mListProblem;
    bool mDone = false;
    bool mAccepted = false;
    std::string mChosen;
    ZString mPickedText;     // what the field said when a row was picked
    std::string mPickedPath; // that row's path, as the file system names it
    std::string mTyped; // the name typed into the list so far
    std::chrono::steady_clock::time_point mTypedAt;
};

// The dialog the modules install: "cancelled" at once without a display; the
// desktop's chooser where one is installed and no template is asked for;
// else the project's own dialog.
class ZDesktopFileDialog : public ZTemplateFileDialog
{
public:
    explicit ZDesktopFileDialog(ZApp* app = nullptr) : mApp(app) {}
    bool Run(const ZFileDialogRequest& request, ZFileDialogAnswer& answer) override;
    bool RunWithTemplate(const ZFileDialogRequest& request, int templateId, ZDialogHook& hook,
                         ZFileDialogAnswer& answer) override;
    // Makes it the process-wide dialog.
    static void Install(ZApp* app = nullptr);

private:
    ZApp* mApp;
};

} // namespace osmy
