#pragma once

#include "ZFileDialog.h"

#include <string>
#include <vector>

namespace osmy {

// The desktop's own file chooser (zenity or kdialog), started as a child
// process with an argument list (never through a shell); its answer is the
// path it prints. A chooser that cannot be started, fails or prints nothing
// counts as cancelled. While it is open the calling thread lets go of the
// framework lock, so the host's calls go on.
class ZDesktopFileChooser : public ZFileDialog
{
public:
    // The full path of the first of zenity and kdialog found on PATH, or "".
    static std::string FindProgram();
    // The argument list (program name first) the chooser is started with.
    static std::vector<std::string> MakeArguments(const std::string& program, const ZFileDialogRequest& request);

    explicit ZDesktopFileChooser(std::string program) : mProgram(std::move(program)) {}
    bool Run(const ZFileDialogRequest& request, ZFileDialogAnswer& answer) override;

private:
    std::string mProgram;
};

// True when an X display is named in the environment.
bool HasDisplay();

} // namespace osmy
