#pragma once

#include "ZWindowsGetFileDialog.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace osmy {

// The preset-load dialog: the open-file dialog with the module check boxes
// of template 101 below it. "Load All Settings" (1001) checks and greys the
// four module boxes (1002 to 1005, mask bits 1, 2, 4, 8); the caller reads
// the module mask after Run.
class MorvaneWindowsGetFileDialog : public ZWindowsGetFileDialog
{
public:
    static constexpr int kTemplateId = 101;
    static constexpr int kLoadAllBox = 1001;
    static constexpr int kFirstModuleBox = 1002;
    static constexpr int kLastModuleBox = 1005;
    static constexpr uint16_t kAllModules = 15;

    MorvaneWindowsGetFileDialog(const ZString& title, const ZString& filterName,
                                const std::vector<boost::shared_ptr<ZFileType>>& types);
    ~MorvaneWindowsGetFileDialog() override;

    // Always 0.
    int HandleDialogMessage(ZDialogControls& dialog, unsigned message, uintptr_t wparam, intptr_t lparam) override;
    // Before the dialog closes: no module ticked, or a file that is a host's saved state.
    std::string WhyNotChosen(const std::string& path) override;

    // True when the text is a host's saved state ("VST_Chunk" first), not a preset.
    static bool IsHostState(const char* text, std::size_t length);
    // What the user is told about such a file.
    static std::string HostStateText(const std::string& path);

    uint16_t GetModuleMask() const { return mModuleMask; }

private:
    uint16_t mModuleMask = kAllModules;
};

} // namespace osmy
