#pragma once

#include "ZMessage.h"
#include "ZString.h"

#include <boost/shared_ptr.hpp>

#include <set>
#include <string>

namespace osmy {

// A small name-to-object table: a message whose named items hold shared
// objects. Audio managers keep drivers by model name in one, drivers their
// devices by device name. Lookups go by name or by position in key order.
class ZDictionary : public ZMessage
{
public:
    ZDictionary();
    ~ZDictionary() override;

    // False when the name is taken (items are never replaced).
    bool Add(const std::string& name, const boost::shared_ptr<ZObject>& object);
    bool Find(const std::string& name, boost::shared_ptr<ZObject>& object) const;
    // The index-th entry in key order; false past the end.
    bool FindAt(int index, boost::shared_ptr<ZObject>& object, ZString& name) const;
    int Count() const { return static_cast<int>(mKeys.size()); }

    template <class T>
    bool FindAs(const std::string& name, boost::shared_ptr<T>& out) const
    {
        boost::shared_ptr<ZObject> object;
        if (!Find(name, object))
            return false;
        out = boost::dynamic_pointer_cast<T>(object);
        return out != nullptr;
    }

private:
    std::set<std::string> mKeys;
};

} // namespace osmy
