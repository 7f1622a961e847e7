/*
 * Makes random version-4 identifiers from sixteen bytes of system entropy, prints them in the
 * braced upper-case hexadecimal form, and compares them field by field.
 */
#include "ZUniqueId.h"

#include <cstdio>
#include <cstring>
#include <random>

namespace osmy {

ZUniqueId::ZUniqueId()
{
    // Seeded from the system's entropy each time: identifiers never repeat
    // across processes the way a fixed-seed generator's would.
    std::random_device device;
    uint8_t bytes[16];
    for (int i = 0; i < 16; i += 4) {
        const uint32_t v = device();
        std::memcpy(bytes + i, &v, 4);
    }
    // Only the marker bits change: the high nibble of byte 6 becomes 4 and the top two bits of
    // byte 8 become 10, so 122 of the 128 bits stay random.
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40); // version 4
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
    // Bytes are packed most significant first, so bytes 12 34 56 78 give mData1 0x12345678 on any
    // machine byte order.
    mGuid.mData1 = (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | bytes[3];
    mGuid.mData2 = static_cast<uint16_t>((bytes[4] << 8) | bytes[5]);
    mGuid.mData3 = static_cast<uint16_t>((bytes[6] << 8) | bytes[7]);
    std::memcpy(mGuid.mData4, bytes + 8, 8);
}

boost::shared_ptr<ZString> ZUniqueId::ToString() const
{
    char text[256];
    const uint8_t* b = mGuid.mData4;
    // The eight bytes of mData4 print as two pairs, a dash, then six pairs, which splits them
    // across the last two groups.
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(mGuid.mData1), static_cast<unsigned>(mGuid.mData2),
                  static_cast<unsigned>(mGuid.mData3), b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7]);
    return boost::shared_ptr<ZString>(new ZString(text));
}

bool ZUniqueId::Equals(const ZUniqueId& other) const
{
    return mGuid.mData1 == other.mGuid.mData1 && mGuid.mData2 == other.mGuid.mData2 &&
           mGuid.mData3 == other.mGuid.mData3 && std::memcmp(mGuid.mData4, other.mGuid.mData4, 8) == 0;
}

} // namespace osmy
