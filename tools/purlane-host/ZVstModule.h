#pragma once

// A VST module loaded by path: the shared library and its entry ("VSTPluginMain", else "main"),
// both checked to belong to that file. The library stays loaded while the object lives.

#include "AEffect.h"

#include <string>

namespace osmy
{

class ZVstModule
{
public:
    // Throws ZHostError for a missing file, a file that is no loadable library, and a library
    // without a VST entry of its own.
    explicit ZVstModule(const std::string& path);
    ~ZVstModule();
    ZVstModule(const ZVstModule&) = delete;
    ZVstModule& operator=(const ZVstModule&) = delete;

    const std::string& Path() const { return mPath; }
    VstPluginMainProc Entry() const { return mEntry; }
    const std::string& EntryName() const { return mEntryName; }

private:
    std::string mPath;
    void* mHandle = nullptr;
    VstPluginMainProc mEntry = nullptr;
    std::string mEntryName;
    int mProtection = -1; // the module refused as an output while it is loaded
};

} // namespace osmy
