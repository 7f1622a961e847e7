#include "ZElementSerial.h"

#include "ZException.h"

#include <atomic>

namespace osmy {

namespace {
std::atomic<uint32_t> gLastSerial{0};
}

int32_t ZElementSerial::Next()
{
    uint32_t last = gLastSerial.load(std::memory_order_relaxed);
    do {
        if (last == UINT32_MAX)
            ZTHROW(-1, "Element serials exhausted");
    } while (!gLastSerial.compare_exchange_weak(last, last + 1, std::memory_order_relaxed));
    // The item is a signed int: the serial's bits travel unchanged.
    return static_cast<int32_t>(last + 1);
}

} // namespace osmy
