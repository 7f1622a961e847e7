#pragma once

#include "ZFileDialog.h"
#include "ZString.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace osmy {

class ZFile;
class ZFileType;

// The controls a dialog template adds below a file dialog, as the dialog's
// hook sees them: check boxes addressed by their control ids.
class ZDialogControls
{
public:
    virtual ~ZDialogControls() = default;
    virtual bool IsChecked(int id) = 0;
    virtual void SetChecked(int id, bool checked) = 0;
    virtual void SetEnabled(int id, bool enabled) = 0;
};

// Messages a dialog hook receives (the system's codes): the template's
// controls were made, and a control was used (its id in the low 16 bits of
// the first parameter).
inline constexpr unsigned kDialogInit = 0x0110;
inline constexpr unsigned kDialogCommand = 0x0111;

// One control of a dialog template that a file dialog shows below its own
// controls: an auto check box with its id and text.
struct ZDialogTemplateItem
{
    int id = 0;
    std::string text;
};

// Templates by id; the product registers its own. Registering an id again replaces it.
void RegisterDialogTemplate(int templateId, std::vector<ZDialogTemplateItem> items);
// Empty when the id is unknown.
std::vector<ZDialogTemplateItem> FindDialogTemplate(int templateId);

class ZDialogHook
{
public:
    virtual ~ZDialogHook() = default;
    virtual int HandleDialogMessage(ZDialogControls& dialog, unsigned message, uintptr_t wparam, intptr_t lparam) = 0;
    // Asked before the dialog accepts the file at path (as the file system names it): why the
    // owner cannot take it, which the dialog says while it stays open; empty: it can.
    virtual std::string WhyNotChosen(const std::string& path);
};

// A file dialog that can show a template's controls and hand their messages
// to a hook. Dialogs that cannot are run without the template.
class ZTemplateFileDialog : public ZFileDialog
{
public:
    virtual bool RunWithTemplate(const ZFileDialogRequest& request, int templateId, ZDialogHook& hook,
                                 ZFileDialogAnswer& answer) = 0;
};

// The framework's open-file dialog over the process-wide dialog interface:
// a title, a filter made of the filter name and the file types' patterns,
// and a hook that sees every message of a template's controls. A subclass
// sets the template option and the template before Run.
class ZWindowsGetFileDialog : public ZDialogHook
{
public:
    // The flags word's template option.
    static constexpr uint32_t kEnableTemplate = 0x40;

    ZWindowsGetFileDialog(const ZString& title, const ZString& filterName,
                          const std::vector<boost::shared_ptr<ZFileType>>& types);
    ~ZWindowsGetFileDialog() override;

    // Shows the dialog; on success makes the chosen file, opens it for
    // reading and returns true. False and an empty pointer when cancelled.
    virtual bool Run(boost::shared_ptr<ZFile>& file);
    // The base does nothing with the template's messages.
    int HandleDialogMessage(ZDialogControls& dialog, unsigned message, uintptr_t wparam, intptr_t lparam) override;

    uint32_t GetFlags() const { return mFlags; }
    // The system's filter text: "<name> (<patterns>) ", a null, the patterns,
    // and two nulls at the end.
    const std::string& GetFilterText() const { return mFilterText; }
    int GetTemplateId() const { return mTemplateId; }

protected:
    uint32_t mFlags;
    int mTemplateId = 0;

private:
    ZFileDialogRequest mRequest;
    std::string mFilterText;
};

} // namespace osmy
