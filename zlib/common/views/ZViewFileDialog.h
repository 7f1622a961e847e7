#pragma once

#include "ZWindowsGetFileDialog.h"

#include <boost/shared_ptr.hpp>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace osmy {

class ZApp;
class ZDialogCheckBox;
class ZFileListView;
class ZStringView;
class ZTextEdit;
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
        std::string name; // ".." parent, "~" home, else a file or folder name
        bool folder = false;
    };

    explicit ZViewFileDialog(ZApp* app = nullptr);
    ~ZViewFileDialog() override;

    bool Run(const ZFileDialogRequest& request, ZFileDialogAnswer& answer) override;
    bool RunWithTemplate(const ZFileDialogRequest& request, int templateId, ZDialogHook& hook,
                         ZFileDialogAnswer& answer) override;

    // Called once the dialog is shown (tests drive the dialog from here).
    using ShownHook = std::function<void(ZViewFileDialog&)>;
    static void SetShownHook(ShownHook hook);
    // Where the dialog starts; the working folder when empty.
    static void SetStartFolder(const std::string& folder);
    // Answers the question before a save replaces a file instead of asking (tests).
    static void SetReplaceHook(std::function<bool(const std::string& path)> hook);

    ZWindow* GetWindow() const { return mWindow.get(); }
    ZTextEdit* GetPathField() const { return mPathField; }
    const std::string& GetFolder() const { return mFolder; }
    const std::vector<Entry>& GetEntries() const { return mEntries; }
    bool IsDone() const { return mDone; }

    // What the controls do.
    void Accept();
    void Cancel();
    void Select(int index);
    void Open(int index);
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
    bool Matches(const std::string& name) const;
    std::filesystem::path WithSaveExtension(const std::filesystem::path& path) const;
    ZApp* DialogApp() const;
    void Finish(bool accepted, const std::string& path);

    ZApp* mApp;
    ZWindow* mOwner = nullptr; // the window whose input opened the dialog, while it runs
    boost::shared_ptr<ZWindow> mWindow;
    ZTextEdit* mPathField = nullptr;
    ZStringView* mFolderLine = nullptr;
    ZFileListView* mList = nullptr;
    std::map<int, ZDialogCheckBox*> mBoxes;
    ZDialogHook* mHook = nullptr;
    ZFileDialogRequest mRequest;
    std::string mFolder;
    std::vector<Entry> mEntries;
    bool mDone = false;
    bool mAccepted = false;
    std::string mChosen;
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
