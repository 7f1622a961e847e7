#pragma once

// The module-wide side of purlane_rtas.so: attach and detach, the counted
// opening of the module with its resource file, the group, and the bodies of
// the exported entries. Attach, detach, opens and closes run on host threads
// one at a time.

#include "DAETypes.h"

#include <cstdint>
#include <string>

namespace osmy {

namespace dae {
class CEffectGroup;
}

class ZDAEModule
{
public:
    static constexpr std::int32_t kWinPlugInOpenCode = 73;

    // Reason 1 attaches (lazily, once per load), 0 detaches; 1 for success, 0 for a failure.
    static int ModuleEntry(int reason);
    // Attaches when not yet attached. The first call of every export.
    static void EnsureAttached();

    // Counted open: the first builds the group and opens the resource file. A failed first open
    // is undone (the count stays 0) and its error returned.
    static std::int16_t OpenModule();
    // The count never falls below 0; the last close deletes the group and closes the resource file.
    static std::int16_t CloseModule();

    // The exports.
    static std::int16_t NewPlugIn();
    static std::int16_t WinPlugInOpen(std::int32_t code);
    static std::int16_t WinPlugInClose();
    static dae::IDAEGroup* GetGroup();
    // The routine descriptor's resource lookup: the module's own resources are the US English
    // (1033) ones, also given for language 0; null and size 0 for anything else.
    static const unsigned char* FindResource(const char* type, const char* name, std::int32_t language,
                                             std::int32_t* size);

    // Byte order of the resources the host reads from the resource file.
    static std::int32_t SwapResourceBytes(dae::OSType type, void* data, std::int32_t length);
    static std::uint64_t Swap64(std::uint64_t value);

    // The module's file with ".rsr" appended.
    static std::string ResourceFilePath();
    static int GetOpenCount();
    static bool IsOpenedThroughWinPlugInOpen();
    static bool HasEngineHook();
};

} // namespace osmy
