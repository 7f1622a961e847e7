/*
 * Implements the message's item store: a map from key to an owned typed item, where adding never
 * replaces and every lookup goes through FindRaw. Clone copies the code and each item that can
 * copy itself. ReadXML rebuilds a message from a description element, mapping its id to a code
 * with LookupMessage and each child's tag to one typed Add call, with object items made by a class
 * registry. DemangleTypeName turns the type-information names that items keep into readable names
 * for GetItemTypeName.
 */
#include "ZMessage.h"

#include "ZClassRegistry.h"
#include "ZException.h"
#include "ZHandler.h"
#include "ZMessageRegistry.h"
#include "ZString.h"
#include "ZXMLElement.h"

#include <cstdlib>
#include <cxxabi.h>

namespace osmy {

std::string DemangleTypeName(const char* name)
{
    int status = 0;
    // __cxa_demangle returns a malloc'd buffer the caller must free; on failure it returns null
    // and the raw name is used.
    char* readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    if (readable == nullptr) {
        return name;
    }
    std::string result(readable);
    std::free(readable);
    return result;
}

ZMessage::ZMessage() = default;

ZMessage::ZMessage(int code) : mCode(code) {}

ZMessage::ZMessage(const boost::shared_ptr<ZXMLElement>& element, ZHandler* owner)
{
    // A null owner gives a null registry, so reading succeeds unless the element holds a ZObject
    // item, which then throws.
    ReadXML(element, owner != nullptr ? ZClassRegistry::ForApp(owner->GetApp()) : nullptr);
}

ZMessage::ZMessage(const boost::shared_ptr<ZXMLElement>& element, ZClassRegistry* registry)
{
    ReadXML(element, registry);
}

ZMessage::~ZMessage() = default;

boost::shared_ptr<ZXMLElement> ZMessage::ExtractHeader()
{
    // Always throws kNotImplemented, as does ExtractBody.
    ZTHROW(ZException::kNotImplemented, "Implement ExtractHeader\n");
}

void ZMessage::ExtractBody(boost::shared_ptr<ZXMLElement>)
{
    ZTHROW(ZException::kNotImplemented, "Implement ExtractBody\n");
}

boost::shared_ptr<ZMessage> ZMessage::Clone() const
{
    boost::shared_ptr<ZMessage> copy(new ZMessage(mCode));
    // Null items and items whose Clone answers null, such as a bare ZMsgItem, are left out, so the
    // copy can hold fewer items than the original.
    for (const auto& [key, item] : mItems) {
        if (item) {
            if (std::unique_ptr<ZMsgItem> cloned = item->Clone()) {
                copy->AddRaw(key, std::move(cloned));
            }
        }
    }
    return copy;
}

void ZMessage::ClearItems()
{
    mItems.clear();
}

bool ZMessage::RemoveItem(std::string_view key)
{
    auto found = mItems.find(key);
    // A key present with a null item counts as absent and stays in the map.
    if (found == mItems.end() || !found->second) {
        return false;
    }
    mItems.erase(found);
    return true;
}

std::string ZMessage::GetItemTypeName(std::string_view key) const
{
    ZMsgItem* item = FindRaw(key);
    return item != nullptr ? item->GetTypeName() : std::string();
}

bool ZMessage::AddRaw(std::string_view key, std::unique_ptr<ZMsgItem> item)
{
    // Returns false when the key is already present; AddItem checks FindRaw first, so this is a
    // second guard.
    return mItems.emplace(std::string(key), std::move(item)).second;
}

ZMsgItem* ZMessage::FindRaw(std::string_view key) const
{
    if (mItems.empty()) {
        return nullptr;
    }
    // Most messages carry one item (the element-change notice): skip the tree walk.
    if (mItems.size() == 1) {
        const auto& only = *mItems.begin();
        return only.first == key ? only.second.get() : nullptr;
    }
    // The std::less<> comparator takes the string_view directly, so no std::string is built for
    // the lookup.
    auto found = mItems.find(key);
    return found != mItems.end() ? found->second.get() : nullptr;
}

bool ZMessage::AddString(std::string_view key, const ZString& value)
{
    // Stores a ZString value item, which FindStringPtr never finds because the shared-pointer form
    // is another type.
    return AddItem(key, value);
}

bool ZMessage::FindString(std::string_view key, ZString* out) const
{
    return FindItem(key, out);
}

bool ZMessage::AddStringPtr(std::string_view key, const boost::shared_ptr<ZString>& value)
{
    return AddItem(key, value);
}

bool ZMessage::FindStringPtr(std::string_view key, boost::shared_ptr<ZString>* out) const
{
    return FindItem(key, out);
}

bool ZMessage::AddDocument(std::string_view key, const boost::shared_ptr<ZDocument>& value)
{
    return AddItem(key, value);
}

bool ZMessage::FindDocument(std::string_view key, boost::shared_ptr<ZDocument>* out) const
{
    return FindItem(key, out);
}

bool ZMessage::AddDocumentPtr(std::string_view key, const boost::shared_ptr<ZDocument>& value)
{
    return AddItem(key, value);
}

bool ZMessage::FindDocumentPtr(std::string_view key, boost::shared_ptr<ZDocument>* out) const
{
    return FindItem(key, out);
}

bool ZMessage::AddWindow(std::string_view key, const boost::shared_ptr<ZWindow>& value)
{
    return AddItem(key, value);
}

bool ZMessage::FindWindow(std::string_view key, boost::shared_ptr<ZWindow>* out) const
{
    return FindItem(key, out);
}

bool ZMessage::AddObjectPtr(std::string_view key, const boost::shared_ptr<ZObject>& value)
{
    return AddItem(key, value);
}

bool ZMessage::FindObjectPtr(std::string_view key, boost::shared_ptr<ZObject>* out) const
{
    return FindItem(key, out);
}

namespace {

// A decimal attribute read at full 64 bits (leading blanks, optional sign,
// digits up to the first other character; out of range saturates). False when absent.
bool ReadInt64(const char* text, std::int64_t& value)
{
    if (text == nullptr) {
        return false;
    }
    // Text without digits still counts as present and gives 0: "abc" yields 0 and true.
    value = std::strtoll(text, nullptr, 10);
    return true;
}

bool ReadUInt64(const char* text, std::uint64_t& value)
{
    if (text == nullptr) {
        return false;
    }
    const char* p = text;
    while (*p == ' ' || *p == '\t') {
        ++p;
    }
    // Only spaces and tabs are skipped before checking the sign. Example: "-1" reads as -1 and
    // becomes all ones; a very large negative saturates to the signed minimum, not to the unsigned
    // maximum.
    if (*p == '-') {
        // Negative values keep their two's-complement bits, as a signed read would.
        value = static_cast<std::uint64_t>(std::strtoll(text, nullptr, 10));
    } else {
        value = std::strtoull(text, nullptr, 10);
    }
    return true;
}

} // namespace

void ZMessage::ReadXML(const boost::shared_ptr<ZXMLElement>& element, ZClassRegistry* registry)
{
    // Reset before any check, so a missing element or id leaves code 0 and no items, while a later
    // throw for an unnamed item keeps the code and the items read before it.
    mCode = 0;
    mItems.clear();
    if (!element) {
        ZTHROW(ZException::kFailed, "Message element missing");
    }
    const char* id = element->GetAttribute("id");
    if (id == nullptr) {
        ZTHROW(ZException::kFailed, "Message element without id");
    }
    mCode = LookupMessage(id);

    int count = element->CountChildren();
    for (int i = 0; i < count; ++i) {
        boost::shared_ptr<ZXMLElement> child = element->GetChild(i);
        if (!child) {
            continue;
        }
        const char* name = child->GetAttribute("name");
        if (name == nullptr) {
            ZTHROW(ZException::kFailed, "Message item without name");
        }
        // A repeated name keeps the first item, since the later Add returns false and is ignored.
        std::string_view key(name);
        const char* value = child->GetAttribute("value");
        if (child->IsTag("ZObject")) {
            if (registry == nullptr) {
                ZTHROW(ZException::kFailed, "Message object item without a class registry");
            }
            const char* className = child->GetAttribute("class");
            // A missing class attribute passes an empty class name to the registry.
            AddObjectPtr(key, registry->CreateObject(className != nullptr ? className : "", child));
        } else if (child->IsTag("ZPoint")) {
            AddPoint(key, ZPoint(child));
        } else if (child->IsTag("ZRect")) {
            AddRect(key, ZRect(child));
        } else if (child->IsTag("ZColor")) {
            AddColor(key, ZColor(child));
        } else if (child->IsTag("ZString")) {
            // A ZString child without value still adds its key, holding a null shared pointer.
            AddStringPtr(key, value != nullptr ? boost::shared_ptr<ZString>(new ZString(value))
                                               : boost::shared_ptr<ZString>());
        } else if (child->IsTag("int8")) {
            // Only int8 checks for the value attribute, giving 0 when it is absent; the other
            // integer tags take whatever GetIntAttribute returns.
            AddChar(key, value != nullptr ? static_cast<std::int8_t>(child->GetIntAttribute("value")) : 0);
        } else if (child->IsTag("uint8")) {
            // Unsigned narrowing keeps the low bits: value 300 as uint8 stores 300 - 256 = 44.
            AddUInt8(key, static_cast<std::uint8_t>(child->GetIntAttribute("value")));
        } else if (child->IsTag("int16")) {
            AddInt16(key, static_cast<std::int16_t>(child->GetIntAttribute("value")));
        } else if (child->IsTag("uint16")) {
            AddUInt16(key, static_cast<std::uint16_t>(child->GetIntAttribute("value")));
        } else if (child->IsTag("int32")) {
            AddInt32(key, child->GetIntAttribute("value"));
        } else if (child->IsTag("uint32")) {
            AddUInt32(key, static_cast<std::uint32_t>(child->GetIntAttribute("value")));
        } else if (child->IsTag("int64")) {
            // The defaults -1 and all ones stay when value is absent, because the readers leave
            // the output untouched then; present values are read at full 64 bits.
            std::int64_t v = -1;
            ReadInt64(value, v);
            AddInt64(key, v);
        } else if (child->IsTag("uint64")) {
            std::uint64_t v = ~std::uint64_t(0);
            ReadUInt64(value, v);
            AddUInt64(key, v);
        } else if (child->IsTag("float") || child->IsTag("zfloat")) {
            AddFloat(key, child->GetFloatAttribute("value"));
        } else if (child->IsTag("double")) {
            // Read through the float attribute reader, so the double has only float precision.
            AddDouble(key, static_cast<double>(child->GetFloatAttribute("value")));
        } else if (child->IsTag("bool")) {
            AddBool(key, child->GetBoolAttribute("value"));
        }
        // Other tags carry nothing a message knows.
    }
}

} // namespace osmy
