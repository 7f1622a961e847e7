#include "ZVstModule.h"

#include "ZHostError.h"
#include "ZInputFile.h"
#include "ZOutputFile.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <link.h>

#include <filesystem>
#include <system_error>

namespace osmy
{

namespace
{
// True when addr lies in the object that handle opened (not in one of its dependencies).
bool BelongsTo(void* handle, void* addr)
{
    link_map* module = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &module) != 0 || !module)
        return false;
    Dl_info info{};
    link_map* owner = nullptr;
    if (dladdr1(addr, &info, reinterpret_cast<void**>(&owner), RTLD_DL_LINKMAP) == 0)
        return false;
    return owner == module;
}
} // namespace

ZVstModule::ZVstModule(const std::string& path)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    // A folder the user may not enter, or a name too long, is said as such, not as a missing file.
    if (struct stat info{}; ::stat(path.c_str(), &info) != 0)
        throw ZHostError(ZInputFile::Unreachable(path, errno));
    const fs::file_status status = fs::status(path, ec);
    if (fs::is_directory(status))
        throw ZHostError(path + " is a folder, not a plug-in module");
    // Loading a FIFO would wait for a writer, a device would be read without end.
    if (!fs::is_regular_file(status))
        throw ZHostError(path + " is not a regular file, not a plug-in module");
    // Always a path with a slash, so dlopen never searches the library path for a bare name.
    mPath = fs::absolute(path, ec).string();
    if (ec)
        mPath = path;

    dlerror();
    mHandle = dlopen(mPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!mHandle)
    {
        const char* why = dlerror();
        throw ZHostError(path + " is not a VST plug-in: it cannot be loaded (" + (why ? why : "unknown error") +
                         ")");
    }
    for (const char* name : {"VSTPluginMain", "main"})
    {
        void* symbol = dlsym(mHandle, name);
        if (symbol && BelongsTo(mHandle, symbol))
        {
            mEntry = reinterpret_cast<VstPluginMainProc>(symbol);
            mEntryName = name;
            mProtection = ZOutputFile::Protect(mPath, "the plug-in module being loaded");
            return;
        }
    }
    dlclose(mHandle);
    mHandle = nullptr;
    throw ZHostError(path + " is not a VST plug-in: it exports neither VSTPluginMain nor main");
}

ZVstModule::~ZVstModule()
{
    ZOutputFile::Unprotect(mProtection);
    if (mHandle)
        dlclose(mHandle);
}

} // namespace osmy
