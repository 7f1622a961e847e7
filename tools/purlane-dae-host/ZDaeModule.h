#pragma once

// A DAE module loaded as a DAE host loads it: the host's extension library
// first, the engine library when the engine hook is wanted, then the module;
// its routine descriptor is asked for (which attaches it), the module opened
// through the procedures it handed to the engine (when it did), and its
// group taken. The module stays loaded while the object lives.

#include "DAETypes.h"

#include <string>

namespace osmy
{

struct ZDaeModuleOptions
{
    bool engineHook = true; // load the engine library, whose hook takes the module's open and close
};

class ZDaeModule
{
public:
    // Throws ZHostError for a missing file, a file that is no loadable library, a library without
    // the DAE entry, and a module that made no plug-in group.
    explicit ZDaeModule(const std::string& path, const ZDaeModuleOptions& options = ZDaeModuleOptions());
    ~ZDaeModule();
    ZDaeModule(const ZDaeModule&) = delete;
    ZDaeModule& operator=(const ZDaeModule&) = delete;

    const std::string& Path() const { return mPath; }
    dae::IDAEGroup& Group() const { return *mGroup; }
    bool OpenedThroughEngine() const { return mOpenedThroughEngine; }
    // The module's other entries.
    std::int16_t WinPlugInOpen(std::int32_t code) const;
    std::int16_t WinPlugInClose() const;

    // The bytes of the module's resource of that type and name (US English); empty when the module
    // carries none such.
    std::string FindResource(const std::string& type, const std::string& name) const;

    // The effect type of that four-character id ("StRT"); null when the group has none.
    dae::IDAEEffectType* FindType(const std::string& id) const;

    // The resource file the module opened through the extension library, and how many are open.
    static std::string ResourceFilePath();
    static int OpenResourceFiles();
    // Custom-view drawings bracketed by the module through the extension library (-1 when a
    // bracket was left open).
    static int CompletedDraws();

private:
    std::string mPath;
    void* mEngine = nullptr;
    void* mExtension = nullptr;
    void* mHandle = nullptr;
    dae::IDAEGroup* mGroup = nullptr;
    const dae::DAERoutineDescriptor* mDescriptor = nullptr;
    DAEPlugInOpenCloseProc mClose = nullptr;
    bool mOpenedThroughEngine = false;
    int mProtection = -1; // the module refused as an output while it is loaded
};

std::string FourCCText(dae::OSType id);
dae::OSType FourCCFromText(const std::string& text);

} // namespace osmy
