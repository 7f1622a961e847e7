/*
 * Keeps a sorted set of names beside the items stored in the message base, so an entry can be
 * found by name or by its position in std::set key order.
 */
#include "ZDictionary.h"

#include <iterator>

namespace osmy {

ZDictionary::ZDictionary() = default;

ZDictionary::~ZDictionary() = default;

bool ZDictionary::Add(const std::string& name, const boost::shared_ptr<ZObject>& object)
{
    if (!AddObjectPtr(name, object))
        return false;
    // The name is recorded only after the base has accepted the item, which keeps the keys and the
    // items in step.
    mKeys.insert(name);
    return true;
}

bool ZDictionary::Find(const std::string& name, boost::shared_ptr<ZObject>& object) const
{
    return FindObjectPtr(name, &object);
}

bool ZDictionary::FindAt(int index, boost::shared_ptr<ZObject>& object, ZString& name) const
{
    if (index < 0 || index >= Count())
        return false;
    auto key = std::next(mKeys.begin(), index);
    if (!FindObjectPtr(*key, &object))
        return false;
    name = ZString(key->c_str());
    return true;
}

} // namespace osmy
