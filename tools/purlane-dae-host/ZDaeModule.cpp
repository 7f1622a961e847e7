/*
 * Loads a DAE plug-in module into the process and gives access to its routine descriptor, effect
 * group, resources and open/close entries. The constructor validates the path as a regular file,
 * loads the extension host library and, with the engine hook, the engine library, then opens the
 * module and calls its descriptor entry, found only among the module's own symbols. When the
 * engine supplies an open routine the module is opened through it, then the group is taken from
 * the descriptor and the file is protected. The destructor undoes these steps in reverse. The
 * static helpers query the extension library only when it is already loaded.
 */
#include "ZDaeModule.h"

#include "DAEHostCalls.h"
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
#ifndef DAE_HOST_ENGINE_LIBRARY
#define DAE_HOST_ENGINE_LIBRARY "libDAE.so"
#endif
#ifndef DAE_HOST_EXTENSION_LIBRARY
#define DAE_HOST_EXTENSION_LIBRARY "libDigiExt.so"
#endif

// A host library beside the executable when there is one, else where the build put it.
std::string HostLibrary(const char* built, const char* name)
{
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec)
    {
        const std::filesystem::path beside = self.parent_path() / name;
        if (std::filesystem::exists(beside, ec))
            return beside.string();
    }
    return built;
}

void* LoadHostLibrary(const char* built, const char* name)
{
    const std::string path = HostLibrary(built, name);
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        throw ZHostError("the host library " + path + " cannot be loaded");
    return handle;
}

// dlsym on a handle also searches that library's dependencies, so this compares the link map of
// the object holding addr with the handle's own; any lookup failure counts as not belonging.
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

// Gives nullptr for a null handle, a missing symbol, or a symbol defined in some other library.
template <class T>
T Find(void* handle, const char* name)
{
    void* symbol = handle ? dlsym(handle, name) : nullptr;
    return symbol && BelongsTo(handle, symbol) ? reinterpret_cast<T>(symbol) : nullptr;
}
} // namespace

// Most significant byte first: 0x41424344 gives "ABCD"; bytes are copied as they are, including
// unprintable ones.
std::string FourCCText(dae::OSType id)
{
    std::string text(4, ' ');
    for (int i = 0; i < 4; ++i)
        text[static_cast<std::size_t>(i)] = static_cast<char>((id >> (24 - 8 * i)) & 0xFF);
    return text;
}

// Any text not exactly four bytes long gives 0.
dae::OSType FourCCFromText(const std::string& text)
{
    if (text.size() != 4)
        return 0;
    return dae::FourCC(text[0], text[1], text[2], text[3]);
}

ZDaeModule::ZDaeModule(const std::string& path, const ZDaeModuleOptions& options)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    // A folder the user may not enter, or a name too long, is said as such, not as a missing file.
    if (struct stat info{}; ::stat(path.c_str(), &info) != 0)
        throw ZHostError(ZInputFile::Unreachable(path, errno));
    const fs::file_status status = fs::status(path, ec);
    if (fs::is_directory(status))
        throw ZHostError(path + " is a folder, not a DAE plug-in module");
    // Loading a FIFO would wait for a writer, a device would be read without end.
    if (!fs::is_regular_file(status))
        throw ZHostError(path + " is not a regular file, not a DAE plug-in module");
    // The absolute path is used for dlopen and for protection; if it cannot be formed, the path as
    // given is kept.
    mPath = fs::absolute(path, ec).string();
    if (ec)
        mPath = path;

    mExtension = LoadHostLibrary(DAE_HOST_EXTENSION_LIBRARY, dae::kExtensionLibrary);
    if (options.engineHook)
        mEngine = LoadHostLibrary(DAE_HOST_ENGINE_LIBRARY, dae::kEngineLibrary);
    // When the engine exports DAEEngineForgetProcs it is called before the module is loaded.
    if (mEngine)
        if (auto forget = reinterpret_cast<void (*)()>(dlsym(mEngine, "DAEEngineForgetProcs")))
            forget();

    // Clears any pending error so the message read after a failed dlopen belongs to this call.
    dlerror();
    // Kept mapped until the process ends, as DAE hosts keep their plug-ins: the module's
    // process-wide tables live as long as the code that uses them.
    mHandle = dlopen(mPath.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!mHandle)
    {
        const char* why = dlerror();
        throw ZHostError(path + " is not a DAE plug-in: it cannot be loaded (" + (why ? why : "unknown error") + ")");
    }
    auto descriptorEntry = Find<DAEGetRoutineDescriptorProc>(mHandle, "_PI_GetRoutineDescriptor");
    if (!descriptorEntry)
    {
        dlclose(mHandle);
        mHandle = nullptr;
        throw ZHostError(path + " is not a DAE plug-in: it has no _PI_GetRoutineDescriptor entry");
    }
    // Asking for the descriptor attaches the module; a module without the engine hook opens itself.
    const dae::DAERoutineDescriptor* descriptor = descriptorEntry();
    // The descriptor must exist, match kRoutineDescriptorVersion and supply GetGroup before
    // anything else is taken from it.
    if (!descriptor || descriptor->version != dae::kRoutineDescriptorVersion || !descriptor->GetGroup)
        throw ZHostError(path + " gives no usable routine descriptor");
    if (mEngine)
    {
        auto openProc = reinterpret_cast<DAEPlugInOpenCloseProc (*)()>(dlsym(mEngine, "DAEEngineOpenProc"));
        auto closeProc = reinterpret_cast<DAEPlugInOpenCloseProc (*)()>(dlsym(mEngine, "DAEEngineCloseProc"));
        // The close routine is recorded before the open result is checked; a nonzero result
        // throws, naming the error number.
        DAEPlugInOpenCloseProc open = openProc ? openProc() : nullptr;
        if (open)
        {
            mOpenedThroughEngine = true;
            const std::int16_t result = open();
            mClose = closeProc ? closeProc() : nullptr;
            if (result != 0)
                throw ZHostError(path + " could not be opened (error " + std::to_string(result) + ")");
        }
    }
    mDescriptor = descriptor;
    mGroup = descriptor->GetGroup();
    if (!mGroup)
        throw ZHostError(path + " made no plug-in group");
    mProtection = ZOutputFile::Protect(mPath, "the plug-in module being loaded");
}

// Gives an empty string when the descriptor has no FindResource, no bytes are found or the size is
// not positive; the bytes are copied, so binary data survives.
std::string ZDaeModule::FindResource(const std::string& type, const std::string& name) const
{
    if (!mDescriptor || !mDescriptor->FindResource)
        return std::string();
    std::int32_t size = 0;
    const unsigned char* bytes =
        mDescriptor->FindResource(type.c_str(), name.c_str(), dae::kResourceLanguageUS, &size);
    return bytes && size > 0 ? std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size))
                             : std::string();
}

// Reverse of construction: unprotect, close routine, then the module, engine and extension
// handles.
ZDaeModule::~ZDaeModule()
{
    ZOutputFile::Unprotect(mProtection);
    if (mClose)
        mClose();
    if (mHandle)
        dlclose(mHandle);
    if (mEngine)
        dlclose(mEngine);
    if (mExtension)
        dlclose(mExtension);
}

// Gives -1 when the module itself does not export the entry; the close entry below follows the
// same rule.
std::int16_t ZDaeModule::WinPlugInOpen(std::int32_t code) const
{
    auto entry = Find<DAEWinPlugInOpenProc>(mHandle, "WinPlugInOpen");
    return entry ? entry(code) : static_cast<std::int16_t>(-1);
}

std::int16_t ZDaeModule::WinPlugInClose() const
{
    auto entry = Find<DAEWinPlugInCloseProc>(mHandle, "WinPlugInClose");
    return entry ? entry() : static_cast<std::int16_t>(-1);
}

// Linear scan returning the first type whose id matches; null entries are skipped, and text not
// four bytes long searches for id 0.
dae::IDAEEffectType* ZDaeModule::FindType(const std::string& id) const
{
    const dae::OSType wanted = FourCCFromText(id);
    for (std::int32_t i = 0; i < mGroup->CountEffectTypes(); ++i)
        if (dae::IDAEEffectType* type = mGroup->GetEffectType(i); type && type->GetTypeID() == wanted)
            return type;
    return nullptr;
}

std::string ZDaeModule::ResourceFilePath()
{
    // RTLD_NOLOAD returns a handle only when the library is already loaded, and dlclose drops the
    // reference this dlopen added; the result is empty when it is not loaded or lacks the symbol.
    void* handle = dlopen(dae::kExtensionLibrary, RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        return std::string();
    auto path = reinterpret_cast<const char* (*)()>(dlsym(handle, "DigiExtResourcePath"));
    std::string result = path ? path() : "";
    dlclose(handle);
    return result;
}

int ZDaeModule::OpenResourceFiles()
{
    // Gives 0 when the extension library is not loaded or does not export the counter.
    void* handle = dlopen(dae::kExtensionLibrary, RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        return 0;
    auto count = reinterpret_cast<int (*)()>(dlsym(handle, "DigiExtOpenResourceFiles"));
    const int result = count ? count() : 0;
    dlclose(handle);
    return result;
}

int ZDaeModule::CompletedDraws()
{
    // Gives -1, not 0, when the library or symbol is absent, which tells "unavailable" apart from
    // zero draws.
    void* handle = dlopen(dae::kExtensionLibrary, RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        return -1;
    auto count = reinterpret_cast<int (*)()>(dlsym(handle, "DigiExtCompletedDraws"));
    const int result = count ? count() : -1;
    dlclose(handle);
    return result;
}

} // namespace osmy
