/*
 * Extends the open-file dialog with module check boxes and records, as a four-bit mask, which
 * tools' settings a preset load should apply. HandleDialogMessage keeps the boxes and the mask in
 * step as the user clicks. WhyNotChosen then objects when no tool is ticked, or when the file's
 * opening bytes show a host's saved state rather than a preset.
 */
#include "MorvaneWindowsGetFileDialog.h"

#include <cctype>
#include <fstream>
#include <string_view>

namespace osmy {

MorvaneWindowsGetFileDialog::MorvaneWindowsGetFileDialog(const ZString& title, const ZString& filterName,
                                                         const std::vector<boost::shared_ptr<ZFileType>>& types)
    : ZWindowsGetFileDialog(title, filterName, types)
{
    // The template flag and id ask the base dialog to include template 101's controls.
    mFlags |= kEnableTemplate;
    mTemplateId = kTemplateId;
    // The module check boxes, for dialogs that draw the template themselves.
    RegisterDialogTemplate(kTemplateId, {{kLoadAllBox, "Load All Settings"},
                                         {1002, "Hum & Rumble"},
                                         {1003, "Click & Crackle"},
                                         {1004, "Broadband"},
                                         {1005, "NoiseGate"}});
}

MorvaneWindowsGetFileDialog::~MorvaneWindowsGetFileDialog() = default;

int MorvaneWindowsGetFileDialog::HandleDialogMessage(ZDialogControls& dialog, unsigned message, uintptr_t wparam,
                                                     intptr_t)
{
    if (message == kDialogInit) {
        // The mask starts at all four modules, so a fresh dialog opens with every box ticked and
        // the module boxes greyed.
        if (mModuleMask == kAllModules) {
            for (int id = kLoadAllBox; id <= kLastModuleBox; ++id)
                dialog.SetChecked(id, true);
            for (int id = kFirstModuleBox; id <= kLastModuleBox; ++id)
                dialog.SetEnabled(id, false);
        }
        return 0;
    }
    if (message != kDialogCommand)
        return 0;
    // The control id is taken from the low 16 bits of wparam.
    const int id = static_cast<int>(wparam & 0xFFFF);
    if (id == kLoadAllBox) {
        if (dialog.IsChecked(kLoadAllBox)) {
            for (int box = kFirstModuleBox; box <= kLastModuleBox; ++box) {
                dialog.SetChecked(box, true);
                dialog.SetEnabled(box, false);
            }
            mModuleMask = kAllModules;
        } else {
            // Unticking Load All only re-enables the module boxes. They stay ticked, and the mask
            // stays at 15, until a module box itself is clicked.
            for (int box = kFirstModuleBox; box <= kLastModuleBox; ++box)
                dialog.SetEnabled(box, true);
        }
    } else if (id >= kFirstModuleBox && id <= kLastModuleBox) {
        // Box 1002 maps to bit 1, 1003 to 2, 1004 to 4 and 1005 to 8. For example, unticking 1004
        // when the mask is 15 leaves 11.
        const auto bit = static_cast<uint16_t>(1u << (id - kFirstModuleBox));
        if (dialog.IsChecked(id))
            mModuleMask = static_cast<uint16_t>(mModuleMask | bit);
        else
            mModuleMask = static_cast<uint16_t>(mModuleMask & ~bit);
    }
    return 0;
}

std::string MorvaneWindowsGetFileDialog::WhyNotChosen(const std::string& path)
{
    // An empty result means the choice stands; any text is the reason against it.
    if ((mModuleMask & kAllModules) == 0)
        return "No tool was chosen: tick the tools whose settings to load, or Load All Settings.";
    // The start of the file tells a host's state from a preset.
    char head[4096];
    std::ifstream in(path, std::ios::binary);
    in.read(head, sizeof head);
    // gcount is the number of bytes actually read, so a short file is checked only over its own
    // length. A file that cannot be opened reads zero bytes and gets no objection.
    if (IsHostState(head, static_cast<std::size_t>(in.gcount())))
        return HostStateText(path);
    return {};
}

bool MorvaneWindowsGetFileDialog::IsHostState(const char* text, std::size_t length)
{
    std::string_view rest(text, length);
    auto skipBlanks = [&] {
        while (!rest.empty() && std::isspace(static_cast<unsigned char>(rest.front())))
            rest.remove_prefix(1);
    };
    skipBlanks();
    // A leading XML declaration is skipped; if it is never closed, the text is not treated as a
    // host state.
    if (rest.starts_with("<?")) {
        const std::size_t end = rest.find("?>");
        if (end == std::string_view::npos)
            return false;
        rest.remove_prefix(end + 2);
        skipBlanks();
    }
    constexpr std::string_view kState = "<VST_Chunk";
    // The tag must be followed by '>' or a blank, so a longer tag name that shares the prefix does
    // not match. Text that ends right after the tag name fails too, because the remainder must be
    // longer than kState.
    return rest.starts_with(kState) && rest.size() > kState.size() &&
           (rest[kState.size()] == '>' || std::isspace(static_cast<unsigned char>(rest[kState.size()])));
}

std::string MorvaneWindowsGetFileDialog::HostStateText(const std::string& path)
{
    return path + " is a host's saved state, not a preset. Load it in the host, or choose a preset saved with SAVE.";
}

} // namespace osmy
