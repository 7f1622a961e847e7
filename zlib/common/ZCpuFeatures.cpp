#include "ZCpuFeatures.h"

#include <atomic>

namespace osmy {

namespace {
std::atomic<bool> gAvx2Allowed{true};
// 0 not asked yet, 1 no, 2 yes. No function-local static: its guard could
// block an audio thread that asks first while another thread does too.
std::atomic<int> gAvx2{0};
} // namespace

bool CpuHasAvx2()
{
    int known = gAvx2.load(std::memory_order_relaxed);
    if (known == 0) {
        // Concurrent first calls compute the same answer.
        known = __builtin_cpu_supports("avx2") ? 2 : 1;
        gAvx2.store(known, std::memory_order_relaxed);
    }
    return known == 2;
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
