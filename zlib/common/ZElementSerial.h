#pragma once

#include <cstdint>

namespace osmy {

// Element identities carried by change notices (the int item "elementid").
// Each element takes a serial that is unique in the process and never reused,
// so a notice can never name a different, newer element; receivers resolve it
// against the elements they hold. 0 is never given.
class ZElementSerial
{
public:
    // Thread-safe. Throws ZException (-1) once all 2^32 - 1 serials are spent.
    static int32_t Next();
};

} // namespace osmy
