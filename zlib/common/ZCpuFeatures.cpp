#include "ZCpuFeatures.h"

#include <atomic>

namespace osmy {

namespace {
std::atomic<bool> gAvx2Allowed{true};
} // namespace

bool CpuHasAvx2()
{
    static const bool available = __builtin_cpu_supports("avx2");
    return available;
}

bool UseAvx2()
{
    return CpuHasAvx2() && gAvx2Allowed.load(std::memory_order_relaxed);
}

void AllowAvx2(bool allowed)
{
    gAvx2Allowed.store(allowed, std::memory_order_relaxed);
}

} // namespace osmy
