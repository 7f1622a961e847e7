#pragma once

#include <boost/shared_ptr.hpp>

#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace osmy {

// One line of a dialog's file-type menu: what the user reads and the patterns it stands for.
struct ZFileDialogFilter
{
    std::string display;  // "Presets (*.xml;*.txt)"
    std::string patterns; // "*.xml;*.txt"
    bool operator==(const ZFileDialogFilter&) const = default;
};

struct ZFileDialogRequest
{
    enum class Kind { Open, Save };
    Kind kind = Kind::Open;
    std::string title;
    std::vector<ZFileDialogFilter> filters;
    int filterIndex = 1; // 1-based
    std::string defaultExtension;
};

struct ZFileDialogAnswer
{
    std::string path;    // full path, as the file system names it (UTF-8 unless the names are not)
    int filterIndex = 1; // the filter in use when the user chose, 1-based
};

// Shows an open or save dialog. Open dialogs answer only existing files;
// save dialogs confirm overwriting themselves.
class ZFileDialog
{
public:
    virtual ~ZFileDialog() = default;
    // False when the user cancelled.
    virtual bool Run(const ZFileDialogRequest& request, ZFileDialogAnswer& answer) = 0;
};

// What the module uses until a windowing backend installs a real dialog: every dialog is cancelled.
class ZNoFileDialog : public ZFileDialog
{
public:
    bool Run(const ZFileDialogRequest&, ZFileDialogAnswer&) override { return false; }
};

// Answers from a script, in order, and records what was asked (tests, batch runs).
// An exhausted script cancels.
class ZScriptedFileDialog : public ZFileDialog
{
public:
    void AddAnswer(const std::string& path, int filterIndex = 1);
    void AddCancel();
    bool Run(const ZFileDialogRequest& request, ZFileDialogAnswer& answer) override;
    std::vector<ZFileDialogRequest> GetRequests() const;

private:
    struct Step
    {
        bool cancel;
        ZFileDialogAnswer answer;
    };
    mutable std::mutex mMutex;
    std::deque<Step> mSteps;
    std::vector<ZFileDialogRequest> mRequests;
};

// The process-wide dialog; null restores ZNoFileDialog. Returns the previous one.
boost::shared_ptr<ZFileDialog> SetFileDialog(boost::shared_ptr<ZFileDialog> dialog);
boost::shared_ptr<ZFileDialog> GetFileDialog();

// A file type as the dialogs list it.
struct ZDialogFileType
{
    std::string description;
    std::string extension; // without the dot
};

struct ZDialogChoice
{
    std::string path;      // full path
    std::string title;     // file name alone
    std::string extension; // text after the last dot of the name
    int typeIndex = 0;     // save: 0-based position of the chosen type
};

// Open: one filter "<description> (*.a;*.b)" over all the extensions.
ZFileDialogRequest MakeOpenRequest(const std::string& title, const std::string& description,
                                   const std::vector<std::string>& extensions);
// Save: one filter per type; the current type (0-based, or -1) is preselected,
// else the first; its extension is the default one.
ZFileDialogRequest MakeSaveRequest(const std::vector<ZDialogFileType>& types, int currentType);

// True when two extensions are the same without regard to case ("XML" is "xml").
bool SameExtension(const std::string& a, const std::string& b);

// Shows the open dialog; false when cancelled.
bool RunOpenFileDialog(const std::string& title, const std::string& description,
                       const std::vector<std::string>& extensions, ZDialogChoice& choice);
// Shows the save dialog; the chosen name gets ".<type extension>" appended
// when its own extension differs from the chosen type's (in more than case). Needs at least one type.
bool RunSaveFileDialog(const std::vector<ZDialogFileType>& types, int currentType, ZDialogChoice& choice,
                       const std::string& title = {});

} // namespace osmy
