#pragma once

#include "ZString.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>

namespace osmy {

// A globally unique identifier (random, version 4), made when the object is
// constructed; edit lists and their copies share one.
class ZUniqueId
{
public:
    struct Guid
    {
        uint32_t mData1 = 0;
        uint16_t mData2 = 0;
        uint16_t mData3 = 0;
        uint8_t mData4[8] = {};
    };

    ZUniqueId();
    explicit ZUniqueId(const Guid& guid) : mGuid(guid) {}
    virtual ~ZUniqueId() = default;

    // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case hexadecimal.
    virtual boost::shared_ptr<ZString> ToString() const;
    virtual bool Equals(const ZUniqueId& other) const;
    virtual void Assign(const ZUniqueId& other) { CopyFrom(other); }
    virtual void CopyFrom(const ZUniqueId& other) { mGuid = other.mGuid; }

    const Guid& GetGuid() const { return mGuid; }

private:
    Guid mGuid;
};

} // namespace osmy
