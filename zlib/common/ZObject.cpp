/*
 * Implements the root object: a name, a class-name kind test, and XML extraction split into a
 * header step and a body step. Extract calls the virtual ExtractHeader and then ExtractBody on the
 * same element. Overriding either one changes what a full extraction produces.
 */
#include "ZObject.h"

#include "ZXMLElement.h"

#include <cstring>

namespace osmy {

ZObject::ZObject() = default;

ZObject::ZObject(const char* name)
{
    SetName(name);
}

// Only the name is copied. The enable_shared_from_this base is built fresh, so the copy shares no
// ownership tracking with the source.
ZObject::ZObject(const ZObject& other) : boost::enable_shared_from_this<ZObject>(), mName(other.mName) {}

ZObject::ZObject(const boost::shared_ptr<ZXMLElement>& element)
{
    if (element) {
        SetName(element->GetAttribute("name"));
    }
}

// Only the name is assigned; the shared-from-this base is left as it is.
ZObject& ZObject::operator=(const ZObject& other)
{
    mName = other.mName;
    return *this;
}

ZObject::~ZObject() = default;

bool ZObject::IsKindOf(const char* className) const
{
    // Only the exact text "ZObject" matches; null matches nothing.
    return className != nullptr && std::strcmp(className, "ZObject") == 0;
}

const char* ZObject::GetClassName() const
{
    return "ZObject";
}

boost::shared_ptr<ZXMLElement> ZObject::ExtractHeader()
{
    boost::shared_ptr<ZXMLElement> element(new ZXMLElement("ZObject"));
    element->SetAttribute("name", GetName());
    // At this level the class attribute is always "ZObject", whatever the dynamic type is.
    element->SetAttribute("class", "ZObject");
    return element;
}

void ZObject::ExtractBody(boost::shared_ptr<ZXMLElement>) {}

void ZObject::Restore(boost::shared_ptr<ZXMLElement>) {}

void ZObject::Dump() {}

void ZObject::SetName(const char* name)
{
    if (name != nullptr) {
        mName = name;
    }
}

boost::shared_ptr<ZXMLElement> ZObject::Extract()
{
    boost::shared_ptr<ZXMLElement> element = ExtractHeader();
    ExtractBody(element);
    return element;
}

} // namespace osmy
