/*
 * Reports the emulated major version, taking an atomically stored test override when it is nonzero
 * and the default otherwise.
 */
#include "ZSystem.h"

#include <atomic>

namespace osmy {

namespace {
std::atomic<int> gOverride{0};
}

int ZSystem::GetMajorVersion()
{
    int major = gOverride.load(std::memory_order_relaxed);
    // With no override set, IsWinVista holds and IsWinXP does not.
    return major != 0 ? major : kEmulatedMajorVersion;
}

bool ZSystem::IsWinXP()
{
    return GetMajorVersion() == 5;
}

bool ZSystem::IsWinVista()
{
    return GetMajorVersion() == 6;
}

void ZSystem::SetMajorVersionForTest(int major)
{
    gOverride.store(major, std::memory_order_relaxed);
}

} // namespace osmy
