#pragma once

#include <string>

namespace osmy {

// Facts about the shared object (or executable) this code is linked into.
// Each plug-in module carries its own copy of the framework, so "the module"
// is always the one holding this very code, found with dladdr.
class ZModule
{
public:
    // Absolute path of the module file; empty when it cannot be had.
    static std::string GetPath();
    // The folder holding the module, without a trailing slash; empty when unknown.
    static std::string GetFolder();
    // File name and extension alone.
    static std::string GetFileName();

    // The product version as three decimal numbers joined by "." (major,
    // minor, patch); empty when the module's file name cannot be had.
    // Computed once per process, safely from any thread.
    static std::string GetVersionText();

    // The formatting rule alone, for any version.
    static std::string FormatVersion(unsigned major, unsigned minor, unsigned patch);
};

} // namespace osmy
