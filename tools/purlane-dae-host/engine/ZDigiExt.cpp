// The host's extension library (soname "libDigiExt.so"): its numbered calls
// as "DigiExt<number>", and what the host asks of it.

#include "DAETypes.h"

#include <cstring>
#include <string>

namespace {
std::string gResourcePath;
int gOpenResourceFiles = 0;
} // namespace

// 6562: opens a module's resource file. The host keeps its path; the file itself is optional.
extern "C" __attribute__((visibility("default"))) std::int32_t DigiExt6562(const char* path, DAESwapResourceProc)
{
    if (!path)
        return -1;
    gResourcePath = path;
    ++gOpenResourceFiles;
    return 0;
}

// 6563: closes it.
extern "C" __attribute__((visibility("default"))) std::int32_t DigiExt6563(const char* path)
{
    if (!path || gOpenResourceFiles == 0 || gResourcePath != path)
        return -1;
    --gOpenResourceFiles;
    return 0;
}

// 521: the host's state (0: nothing to tell).
extern "C" __attribute__((visibility("default"))) std::int32_t DigiExt521()
{
    return 0;
}

extern "C" __attribute__((visibility("default"))) const char* DigiExtResourcePath()
{
    return gResourcePath.c_str();
}

extern "C" __attribute__((visibility("default"))) int DigiExtOpenResourceFiles()
{
    return gOpenResourceFiles;
}
