/*
 * Owns the name as a strdup copy released with free, both on replacement and on destruction.
 */
#include "ZDSPObject.h"

#include <cstdlib>
#include <cstring>

namespace osmy {

ZDSPObject::~ZDSPObject()
{
    std::free(mName);
}

void ZDSPObject::SetName(const char* name)
{
    std::free(mName);
    mName = nullptr;
    if (name != nullptr)
        mName = strdup(name);
}

const char* ZDSPObject::GetName() const
{
    return mName;
}

} // namespace osmy
