#pragma once

#include "ZColor.h"
#include "ZObject.h"
#include "ZPoint.h"
#include "ZRect.h"

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>

namespace osmy {

class ZClassRegistry;
class ZDocument;
class ZHandler;
class ZString;
class ZWindow;

// Native handles carried by messages, as distinct types so that a find of one
// never reads the other.
enum class ZWindowHandle : std::uintptr_t {};
enum class ZMenuHandle : std::uintptr_t {};

// One named item of a message.
class ZMsgItem {
public:
    virtual ~ZMsgItem() = default;
    // The run-time type name of the value; "none" for the base class.
    virtual std::string GetTypeName() const { return "none"; }
    // A copy of the item (object values stay shared); null for the base class.
    virtual std::unique_ptr<ZMsgItem> Clone() const { return nullptr; }
};

template <class T>
class ZMsgTemplateItem : public ZMsgItem {
public:
    explicit ZMsgTemplateItem(const T& value) : mValue(value), mTypeName(typeid(T).name()) {}
    std::string GetTypeName() const override;
    std::unique_ptr<ZMsgItem> Clone() const override { return std::make_unique<ZMsgTemplateItem<T>>(mValue); }
    const T& GetValue() const { return mValue; }

private:
    T mValue;
    const char* mTypeName; // from the type information; lives for the program
};

// Demangles a type-information name; the raw name when it cannot.
std::string DemangleTypeName(const char* name);

template <class T>
std::string ZMsgTemplateItem<T>::GetTypeName() const
{
    return DemangleTypeName(mTypeName);
}

// A code and named, typed items. Items are never replaced: adding under an
// existing key fails. A find succeeds only for the type the item was added
// with, so outside text cannot make code read one type as another.
class ZMessage : public ZObject {
public:
    ZMessage();
    explicit ZMessage(int code);
    // Builds the message a "message" element describes. Object items are made
    // by the class registry of the owner's application.
    ZMessage(const boost::shared_ptr<ZXMLElement>& element, ZHandler* owner);
    ZMessage(const boost::shared_ptr<ZXMLElement>& element, ZClassRegistry* registry);
    ~ZMessage() override;

    ZMessage(const ZMessage&) = delete;
    ZMessage& operator=(const ZMessage&) = delete;

    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;

    // A new message with the same code and copies of the items, so a
    // receiver can be given items the original never carries.
    boost::shared_ptr<ZMessage> Clone() const;

    int GetCode() const { return mCode; }
    void SetCode(int code) { mCode = code; }

    void ClearItems();
    bool RemoveItem(std::string_view key);
    bool HasItem(std::string_view key) const { return FindRaw(key) != nullptr; }
    std::size_t CountItems() const { return mItems.size(); }
    // The item's type name, or an empty string when absent.
    std::string GetItemTypeName(std::string_view key) const;

    // Generic forms, for item types that belong to other classes' code.
    template <class T>
    bool AddItem(std::string_view key, const T& value);
    template <class T>
    bool FindItem(std::string_view key, T* out) const;

    bool AddInt32(std::string_view key, std::int32_t value) { return AddItem(key, value); }
    bool FindInt32(std::string_view key, std::int32_t* out) const { return FindItem(key, out); }
    bool AddUInt32(std::string_view key, std::uint32_t value) { return AddItem(key, value); }
    bool FindUInt32(std::string_view key, std::uint32_t* out) const { return FindItem(key, out); }
    bool AddInt16(std::string_view key, std::int16_t value) { return AddItem(key, value); }
    bool FindInt16(std::string_view key, std::int16_t* out) const { return FindItem(key, out); }
    bool AddUInt16(std::string_view key, std::uint16_t value) { return AddItem(key, value); }
    bool FindUInt16(std::string_view key, std::uint16_t* out) const { return FindItem(key, out); }
    bool AddChar(std::string_view key, std::int8_t value) { return AddItem(key, value); }
    bool FindChar(std::string_view key, std::int8_t* out) const { return FindItem(key, out); }
    bool AddUInt8(std::string_view key, std::uint8_t value) { return AddItem(key, value); }
    bool FindUInt8(std::string_view key, std::uint8_t* out) const { return FindItem(key, out); }
    bool AddBool(std::string_view key, bool value) { return AddItem(key, value); }
    bool FindBool(std::string_view key, bool* out) const { return FindItem(key, out); }
    bool AddInt64(std::string_view key, std::int64_t value) { return AddItem(key, value); }
    bool FindInt64(std::string_view key, std::int64_t* out) const { return FindItem(key, out); }
    bool AddUInt64(std::string_view key, std::uint64_t value) { return AddItem(key, value); }
    bool FindUInt64(std::string_view key, std::uint64_t* out) const { return FindItem(key, out); }
    bool AddFloat(std::string_view key, float value) { return AddItem(key, value); }
    bool FindFloat(std::string_view key, float* out) const { return FindItem(key, out); }
    bool AddDouble(std::string_view key, double value) { return AddItem(key, value); }
    bool FindDouble(std::string_view key, double* out) const { return FindItem(key, out); }
    bool AddPoint(std::string_view key, const ZPoint& value) { return AddItem(key, value); }
    bool FindPoint(std::string_view key, ZPoint* out) const { return FindItem(key, out); }
    bool AddRect(std::string_view key, const ZRect& value) { return AddItem(key, value); }
    bool FindRect(std::string_view key, ZRect* out) const { return FindItem(key, out); }
    bool AddColor(std::string_view key, const ZColor& value) { return AddItem(key, value); }
    bool FindColor(std::string_view key, ZColor* out) const { return FindItem(key, out); }
    bool AddHWND(std::string_view key, ZWindowHandle value) { return AddItem(key, value); }
    bool FindHWND(std::string_view key, ZWindowHandle* out) const { return FindItem(key, out); }
    bool AddHMENU(std::string_view key, ZMenuHandle value) { return AddItem(key, value); }
    bool FindHMENU(std::string_view key, ZMenuHandle* out) const { return FindItem(key, out); }

    // A ZString by value (FindString); a shared ZString is a different item (FindStringPtr).
    bool AddString(std::string_view key, const ZString& value);
    bool FindString(std::string_view key, ZString* out) const;
    bool AddStringPtr(std::string_view key, const boost::shared_ptr<ZString>& value);
    bool FindStringPtr(std::string_view key, boost::shared_ptr<ZString>* out) const;

    // Framework objects travel as shared pointers, so a queued message keeps
    // them alive. AddDocument and AddDocumentPtr make the same item type.
    bool AddDocument(std::string_view key, const boost::shared_ptr<ZDocument>& value);
    bool FindDocument(std::string_view key, boost::shared_ptr<ZDocument>* out) const;
    bool AddDocumentPtr(std::string_view key, const boost::shared_ptr<ZDocument>& value);
    bool FindDocumentPtr(std::string_view key, boost::shared_ptr<ZDocument>* out) const;
    bool AddWindow(std::string_view key, const boost::shared_ptr<ZWindow>& value);
    bool FindWindow(std::string_view key, boost::shared_ptr<ZWindow>* out) const;
    bool AddObjectPtr(std::string_view key, const boost::shared_ptr<ZObject>& value);
    bool FindObjectPtr(std::string_view key, boost::shared_ptr<ZObject>* out) const;

    // Read and written directly by senders and handlers.
    int mCode = 0;

private:
    using ItemMap = std::map<std::string, std::unique_ptr<ZMsgItem>, std::less<>>;

    void ReadXML(const boost::shared_ptr<ZXMLElement>& element, ZClassRegistry* registry);
    bool AddRaw(std::string_view key, std::unique_ptr<ZMsgItem> item);
    ZMsgItem* FindRaw(std::string_view key) const;

    ItemMap mItems;
};

template <class T>
bool ZMessage::AddItem(std::string_view key, const T& value)
{
    if (FindRaw(key) != nullptr) {
        return false;
    }
    return AddRaw(key, std::make_unique<ZMsgTemplateItem<T>>(value));
}

template <class T>
bool ZMessage::FindItem(std::string_view key, T* out) const
{
    auto* item = dynamic_cast<ZMsgTemplateItem<T>*>(FindRaw(key));
    if (item == nullptr) {
        return false;
    }
    if (out != nullptr) {
        *out = item->GetValue();
    }
    return true;
}

} // namespace osmy
