#pragma once

// The test host's port: what it hands a process as its editor port. Modules
// never look inside; they ask the host's extension library (calls 7 and 7002).

#include <cstdint>

namespace osmy {

struct ZDaePort {
    std::uintptr_t window = 0; // the native window the editor goes into (an X window id)
    std::int16_t top = 0;      // the port's bounds origin
    std::int16_t left = 0;
};

} // namespace osmy
