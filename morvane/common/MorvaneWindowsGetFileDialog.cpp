#include "MorvaneWindowsGetFileDialog.h"

namespace osmy {

MorvaneWindowsGetFileDialog::MorvaneWindowsGetFileDialog(const ZString& title, const ZString& filterName,
                                                         const std::vector<boost::shared_ptr<ZFileType>>& types)
    : ZWindowsGetFileDialog(title, filterName, types)
{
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
    const int id = static_cast<int>(wparam & 0xFFFF);
    if (id == kLoadAllBox) {
        if (dialog.IsChecked(kLoadAllBox)) {
            for (int box = kFirstModuleBox; box <= kLastModuleBox; ++box) {
                dialog.SetChecked(box, true);
                dialog.SetEnabled(box, false);
            }
            mModuleMask = kAllModules;
        } else {
            for (int box = kFirstModuleBox; box <= kLastModuleBox; ++box)
                dialog.SetEnabled(box, true);
        }
    } else if (id >= kFirstModuleBox && id <= kLastModuleBox) {
        const auto bit = static_cast<uint16_t>(1u << (id - kFirstModuleBox));
        if (dialog.IsChecked(id))
            mModuleMask = static_cast<uint16_t>(mModuleMask | bit);
        else
            mModuleMask = static_cast<uint16_t>(mModuleMask & ~bit);
    }
    return 0;
}

} // namespace osmy
