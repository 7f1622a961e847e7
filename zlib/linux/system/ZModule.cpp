/*
 * Finds the file of the object holding this code, caches its resolved path once, and derives its
 * folder and file name by splitting at the last '/'. The version text comes from build-time
 * macros.
 */
#include "ZModule.h"

#include <cstdlib>
#include <dlfcn.h>
#include <limits.h>

#ifndef PURLANE_VERSION_MAJOR
// Builds without the version macros report "0.0.0".
#define PURLANE_VERSION_MAJOR 0
#define PURLANE_VERSION_MINOR 0
#define PURLANE_VERSION_PATCH 0
#endif

namespace osmy {

namespace {

std::string FindModulePath()
{
    Dl_info info{};
    // Using the address of this very function makes dladdr name the shared object containing it,
    // not the host executable.
    if (dladdr(reinterpret_cast<void*>(&FindModulePath), &info) == 0 || !info.dli_fname ||
        !info.dli_fname[0])
        return std::string();
    char resolved[PATH_MAX];
    // realpath resolves symbolic links and relative names. If it fails, the loader's unresolved
    // name is returned instead.
    if (realpath(info.dli_fname, resolved))
        return resolved;
    return info.dli_fname;
}

} // namespace

std::string ZModule::GetPath()
{
    // Static locals are initialised once, thread-safely.
    static const std::string path = FindModulePath();
    return path;
}

std::string ZModule::GetFolder()
{
    std::string path = GetPath();
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return std::string();
    // A module directly under root, such as "/m.so", has its slash at 0, so the folder is "/"
    // rather than empty.
    return path.substr(0, slash == 0 ? 1 : slash);
}

std::string ZModule::GetFileName()
{
    std::string path = GetPath();
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ZModule::FormatVersion(unsigned major, unsigned minor, unsigned patch)
{
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

std::string ZModule::GetVersionText()
{
    // The version is empty whenever the module's file name could not be found, even though the
    // numbers are known.
    static const std::string text =
        GetFileName().empty()
            ? std::string()
            : FormatVersion(PURLANE_VERSION_MAJOR, PURLANE_VERSION_MINOR, PURLANE_VERSION_PATCH);
    return text;
}

} // namespace osmy
