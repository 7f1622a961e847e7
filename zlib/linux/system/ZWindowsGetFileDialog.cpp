/*
 * Keeps a process-wide registry of dialog templates keyed by id, and runs an open-file dialog
 * through the object GetFileDialog returns. The constructor turns the file types into a request
 * and a filter text. Run shows the dialog with the template, and with this object as its hook,
 * only when mFlags holds kEnableTemplate and the dialog is a ZTemplateFileDialog. It then builds a
 * ZFile for the chosen path and opens it. The base hook answers every message with 0 and accepts
 * every file.
 */
#include "ZWindowsGetFileDialog.h"

#include "ZFile.h"
#include "ZFileType.h"

#include <filesystem>
#include <map>
#include <mutex>

namespace osmy {

namespace {

// Explorer style, hooked, only existing files.
constexpr uint32_t kBaseFlags = 0x00080000 | 0x00000020 | 0x00001000;

// Guards every access to the map Templates returns.
std::mutex gTemplateMutex;
std::map<int, std::vector<ZDialogTemplateItem>>& Templates()
{
    // Built on the first call, so a registration made during another static initializer still
    // finds it constructed.
    static std::map<int, std::vector<ZDialogTemplateItem>> templates;
    return templates;
}

} // namespace

void RegisterDialogTemplate(int templateId, std::vector<ZDialogTemplateItem> items)
{
    std::lock_guard<std::mutex> lock(gTemplateMutex);
    Templates()[templateId] = std::move(items);
}

std::vector<ZDialogTemplateItem> FindDialogTemplate(int templateId)
{
    std::lock_guard<std::mutex> lock(gTemplateMutex);
    auto it = Templates().find(templateId);
    // Returns a copy, so the caller can use it after the lock is released; an unknown id gives an
    // empty list.
    return it == Templates().end() ? std::vector<ZDialogTemplateItem>{} : it->second;
}

std::string ZDialogHook::WhyNotChosen(const std::string&)
{
    return {};
}

ZWindowsGetFileDialog::ZWindowsGetFileDialog(const ZString& title, const ZString& filterName,
                                             const std::vector<boost::shared_ptr<ZFileType>>& types)
    : mFlags(kBaseFlags)
{
    std::vector<std::string> extensions;
    for (const auto& type : types)
        if (type)
            extensions.push_back(type->GetWinExt());
    mRequest = MakeOpenRequest(title.ToUTF8String(), filterName.ToUTF8String(), extensions);
    std::string patterns;
    // Example: filter name Docs with extensions txt and rtf gives "Docs (*.txt;*.rtf) ", a null,
    // "*.txt;*.rtf" and two nulls. With no types, the patterns are empty.
    for (const std::string& extension : extensions) {
        if (!patterns.empty())
            patterns += ';';
        patterns += "*." + extension;
    }
    mFilterText = filterName.ToUTF8String() + " (" + patterns + ") ";
    mFilterText += '\0';
    mFilterText += patterns;
    mFilterText += '\0';
    mFilterText += '\0';
}

ZWindowsGetFileDialog::~ZWindowsGetFileDialog() = default;

bool ZWindowsGetFileDialog::Run(boost::shared_ptr<ZFile>& file)
{
    // Cleared first, so every false return leaves the caller an empty pointer.
    file.reset();
    boost::shared_ptr<ZFileDialog> dialog = GetFileDialog();
    if (!dialog)
        return false;
    ZFileDialogAnswer answer;
    bool chosen = false;
    auto* templated = dynamic_cast<ZTemplateFileDialog*>(dialog.get());
    if ((mFlags & kEnableTemplate) && templated)
        chosen = templated->RunWithTemplate(mRequest, mTemplateId, *this, answer);
    else
        chosen = dialog->Run(mRequest, answer);
    if (!chosen || answer.path.empty())
        return false;
    const std::filesystem::path path(answer.path);
    // extension() keeps the dot: "/a/b.txt" gives ".txt", which is stored as "txt". A name without
    // an extension gives an empty one.
    std::string extension = path.extension().string();
    if (!extension.empty())
        extension.erase(0, 1);
    // The name as the folder holds it, even when it is no UTF-8.
    file.reset(new ZFile(ZFile::FileNameString(path.filename().string()), ZFile::FileNameString(answer.path),
                         ZFile::FileNameString(extension)));
    file->Open(kFileModeRead, false);
    return true;
}

int ZWindowsGetFileDialog::HandleDialogMessage(ZDialogControls&, unsigned, uintptr_t, intptr_t)
{
    return 0;
}

} // namespace osmy
