// The host's extension library (soname "libDigiExt.so"): its numbered calls
// as "DigiExt<number>", and what the host asks of it.

#include "DAETypes.h"
#include "ZDaePort.h"

#include <atomic>
#include <cstring>
#include <string>

namespace {
std::string gResourcePath;
int gOpenResourceFiles = 0;
int gDrawDepth = 0;
int gDraws = 0;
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

// 521: the host's state (0 until the host sets another), and how often it was asked.
namespace {
std::atomic<std::int32_t> gHostState{0};
std::atomic<int> gHostStatePolls{0};
} // namespace

extern "C" __attribute__((visibility("default"))) std::int32_t DigiExt521()
{
    gHostStatePolls.fetch_add(1);
    return gHostState.load();
}

extern "C" __attribute__((visibility("default"))) void DigiExtSetHostState(std::int32_t state)
{
    gHostState.store(state);
}

extern "C" __attribute__((visibility("default"))) int DigiExtHostStatePolls()
{
    return gHostStatePolls.load();
}

extern "C" __attribute__((visibility("default"))) const char* DigiExtResourcePath()
{
    return gResourcePath.c_str();
}

extern "C" __attribute__((visibility("default"))) int DigiExtOpenResourceFiles()
{
    return gOpenResourceFiles;
}

// 7002: a port's bounds (top, then left).
extern "C" __attribute__((visibility("default"))) std::int32_t DigiExt7002(void* port, std::int16_t* top,
                                                                          std::int16_t* left)
{
    if (!port)
        return -1;
    const auto* p = static_cast<const osmy::ZDaePort*>(port);
    if (top)
        *top = p->top;
    if (left)
        *left = p->left;
    return 0;
}

// 7: the native window of a port.
extern "C" __attribute__((visibility("default"))) std::uintptr_t DigiExt7(void* port)
{
    return port ? static_cast<const osmy::ZDaePort*>(port)->window : 0;
}

// The drawing bracket: 667 and 868 open it, 733 and 456 close it; a draw counts when it closes.
extern "C" __attribute__((visibility("default"))) void DigiExt667() { ++gDrawDepth; }
extern "C" __attribute__((visibility("default"))) void DigiExt868() { ++gDrawDepth; }
extern "C" __attribute__((visibility("default"))) void DigiExt733() { --gDrawDepth; }
extern "C" __attribute__((visibility("default"))) void DigiExt456()
{
    if (--gDrawDepth == 0)
        ++gDraws;
}

// Completed drawing brackets so far (an unbalanced bracket never counts).
extern "C" __attribute__((visibility("default"))) int DigiExtCompletedDraws()
{
    return gDrawDepth == 0 ? gDraws : -1;
}
