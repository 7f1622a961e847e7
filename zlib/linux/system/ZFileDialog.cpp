/*
 * Routes every file dialog through one process-wide ZFileDialog and turns its answer into a
 * ZDialogChoice. SetFileDialog and GetFileDialog swap or copy the shared pointer under
 * gDialogMutex. RunOpenFileDialog and RunSaveFileDialog build a request, call Run on the current
 * dialog outside that lock, and split the returned path into folder-free title and extension.
 * Saving also appends the chosen type's extension when the name lacks it. ZScriptedFileDialog
 * replays queued answers and records each request it receives.
 */
#include "ZFileDialog.h"

#include <boost/make_shared.hpp>

#include <cctype>

namespace osmy {

namespace {

// Guards only the slot holding the current dialog. GetFileDialog returns a shared_ptr copy, so Run
// executes unlocked, and a concurrent SetFileDialog cannot destroy a dialog that is still running.
std::mutex gDialogMutex;

boost::shared_ptr<ZFileDialog>& CurrentDialog()
{
    // A function-local static, so the slot exists on first use. It starts as ZNoFileDialog, so
    // every dialog cancels until a real one is installed.
    static boost::shared_ptr<ZFileDialog> dialog = boost::make_shared<ZNoFileDialog>();
    return dialog;
}

// Takes the extension only from the name after the last '/', so dots in folder names are ignored:
// "/a.b/readme" gives title "readme" and an empty extension, and "x.tar.gz" gives "gz".
void SplitPath(const std::string& path, ZDialogChoice& choice)
{
    choice.path = path;
    size_t slash = path.rfind('/');
    choice.title = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = choice.title.rfind('.');
    choice.extension = dot == std::string::npos ? std::string() : choice.title.substr(dot + 1);
}

} // namespace

bool SameExtension(const std::string& a, const std::string& b)
{
    // Comparing lengths first keeps the loop below from indexing past the shorter string.
    if (a.size() != b.size())
        return false;
    // The cast to unsigned char matters, because std::tolower has undefined behaviour for negative
    // char values, such as bytes of UTF-8 names.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

void ZScriptedFileDialog::AddAnswer(const std::string& path, int filterIndex)
{
    std::lock_guard<std::mutex> lock(mMutex);
    // Steps are consumed front first, in the order they were added.
    mSteps.push_back(Step{false, ZFileDialogAnswer{path, filterIndex}});
}

void ZScriptedFileDialog::AddCancel()
{
    std::lock_guard<std::mutex> lock(mMutex);
    mSteps.push_back(Step{true, {}});
}

bool ZScriptedFileDialog::Run(const ZFileDialogRequest& request, ZFileDialogAnswer& answer)
{
    std::lock_guard<std::mutex> lock(mMutex);
    // The request is recorded before the step checks, so GetRequests also lists calls that were
    // cancelled or found the script exhausted.
    mRequests.push_back(request);
    if (mSteps.empty())
        return false;
    Step step = mSteps.front();
    mSteps.pop_front();
    if (step.cancel)
        return false;
    answer = step.answer;
    return true;
}

std::vector<ZFileDialogRequest> ZScriptedFileDialog::GetRequests() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mRequests;
}

boost::shared_ptr<ZFileDialog> SetFileDialog(boost::shared_ptr<ZFileDialog> dialog)
{
    // Null is replaced before locking, so the slot never holds an empty pointer.
    if (!dialog)
        dialog = boost::make_shared<ZNoFileDialog>();
    std::lock_guard<std::mutex> lock(gDialogMutex);
    // After the swap, the new dialog is in the slot and the old one is in dialog, which is
    // returned.
    CurrentDialog().swap(dialog);
    return dialog;
}

boost::shared_ptr<ZFileDialog> GetFileDialog()
{
    std::lock_guard<std::mutex> lock(gDialogMutex);
    return CurrentDialog();
}

ZFileDialogRequest MakeOpenRequest(const std::string& title, const std::string& description,
                                   const std::vector<std::string>& extensions)
{
    // Extensions {"xml","txt"} with description "Presets" give patterns "*.xml;*.txt" and display
    // "Presets (*.xml;*.txt)".
    std::string patterns;
    for (const std::string& extension : extensions) {
        if (!patterns.empty())
            patterns += ';';
        patterns += "*." + extension;
    }
    ZFileDialogRequest request;
    request.kind = ZFileDialogRequest::Kind::Open;
    request.title = title;
    request.filters.push_back(ZFileDialogFilter{description + " (" + patterns + ")", patterns});
    request.filterIndex = 1;
    return request;
}

ZFileDialogRequest MakeSaveRequest(const std::vector<ZDialogFileType>& types, int currentType)
{
    ZFileDialogRequest request;
    request.kind = ZFileDialogRequest::Kind::Save;
    for (const ZDialogFileType& type : types) {
        std::string pattern = "*." + type.extension;
        request.filters.push_back(ZFileDialogFilter{type.description + " (" + pattern + ")", pattern});
    }
    // With three types, currentType 2 preselects filter 3 with default extension
    // types[2].extension. A currentType of -1 or 3 preselects filter 1 and leaves the default
    // extension empty.
    bool known = currentType >= 0 && size_t(currentType) < types.size();
    request.filterIndex = known ? currentType + 1 : 1;
    if (known)
        request.defaultExtension = types[size_t(currentType)].extension;
    return request;
}

bool RunOpenFileDialog(const std::string& title, const std::string& description,
                       const std::vector<std::string>& extensions, ZDialogChoice& choice)
{
    ZFileDialogAnswer answer;
    // An empty path is treated the same as a cancel.
    if (!GetFileDialog()->Run(MakeOpenRequest(title, description, extensions), answer) ||
        answer.path.empty())
        return false;
    SplitPath(answer.path, choice);
    choice.typeIndex = 0;
    return true;
}

bool RunSaveFileDialog(const std::vector<ZDialogFileType>& types, int currentType, ZDialogChoice& choice,
                       const std::string& title)
{
    // Checked before the dialog is shown, because types[index] below needs at least one entry.
    if (types.empty())
        return false;
    ZFileDialogRequest request = MakeSaveRequest(types, currentType);
    request.title = title;
    ZFileDialogAnswer answer;
    if (!GetFileDialog()->Run(request, answer) || answer.path.empty())
        return false;
    // A filter index the dialog should never give falls back to the first type.
    size_t index = answer.filterIndex >= 1 && size_t(answer.filterIndex) <= types.size()
                       ? size_t(answer.filterIndex - 1)
                       : 0;
    const ZDialogFileType& type = types[index];
    SplitPath(answer.path, choice);
    // With type "xml", "/tmp/song" becomes "/tmp/song.xml", "/tmp/song.XML" is kept as is, and
    // "/tmp/a.txt" becomes "/tmp/a.txt.xml".
    if (!SameExtension(choice.extension, type.extension)) {
        choice.path += "." + type.extension;
        choice.title += "." + type.extension;
        choice.extension = type.extension;
    }
    choice.typeIndex = int(index);
    return true;
}

} // namespace osmy
