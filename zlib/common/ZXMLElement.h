#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "ZXMLDocument.h"

namespace osmy
{

class ZString;

// One tag as the reader found it.
struct ZXMLTag
{
    // Longer tag names are cut. Attribute names and values are kept whole, however long: a
    // saved buffer's "values" text runs to eight characters per sample.
    static constexpr size_t kMaxName = 63;

    enum Kind
    {
        kEnd = -1,   // "</name>"
        kEmpty = 0,  // "<name ... />", also an unblanked comment
        kStart = 1,  // "<name ...>"
    };

    char mName[kMaxName + 1] = {};
    int mKind = kEmpty;
    // Pairs in order of appearance; a name may occur more than once.
    std::vector<std::pair<std::string, std::string>> mAttributes;

    void Reset();
};

// One element: a tag and its raw inner text, which holds the element's own children.
class ZXMLElement : public ZXMLDocument
{
public:
    ZXMLElement();
    // A writer's starting point: no attributes, empty text.
    explicit ZXMLElement(const char* tagName);
    explicit ZXMLElement(const ZXMLTag& tag);
    explicit ZXMLElement(ZXMLTag&& tag);
    ~ZXMLElement() override;

    void Dump() const override;

    const char* GetTagName() const { return mTag.mName; }
    int GetKind() const { return mTag.mKind; }
    bool IsTag(const char* text) const;

    int CountAttributes() const { return static_cast<int>(mTag.mAttributes.size()); }
    bool HasAttribute(const char* name) const;
    // Value of the first pair of that name; null when absent.
    const char* GetAttribute(const char* name) const;
    const char* GetAttributeName(int index) const;
    const char* GetAttributeValue(int index) const;
    bool AttributeEquals(const char* name, const char* text) const;

    // The last pair of that name, decoded as ANSI text; empty when absent.
    boost::shared_ptr<ZString> GetStringAttribute(const char* name) const;

    // Typed getters read the first pair of the name as C-locale decimal text.
    bool GetBoolAttribute(const char* name) const;          // "true" only; absent: false
    int8_t GetInt8Attribute(const char* name) const;        // absent: 0
    uint8_t GetUInt8Attribute(const char* name) const;      // absent: 255
    int16_t GetInt16Attribute(const char* name) const;      // absent: -1
    uint16_t GetUInt16Attribute(const char* name) const;    // absent: 65535
    int32_t GetIntAttribute(const char* name) const;        // absent: -1
    int64_t GetInt64Attribute(const char* name) const;      // absent: -1
    uint64_t GetUInt64Attribute(const char* name) const;    // absent: all bits set
    float GetFloatAttribute(const char* name) const;        // absent: 0
    // The attribute as ParseNumber reads it: nothing when absent or not a number.
    std::optional<double> GetNumberAttribute(const char* name) const;

    // Each setter appends a pair; none replaces one of the same name.
    void SetAttribute(const char* name, const char* text);
    void SetIntAttribute(const char* name, int32_t value);
    void SetInt64Attribute(const char* name, int64_t value);
    void SetFloatAttribute(const char* name, float value);
    void SetStringAttribute(const char* name, const ZString& value);
    void SetStringAttribute(const char* name, const boost::shared_ptr<ZString>& value);

    // Appends the child, its attributes and its whole text, indented by `depth` tabs, to this
    // element's text. Attribute values are escaped (EscapeText), so they read back as set.
    void WriteChild(const boost::shared_ptr<ZXMLElement>& child, int depth);
    // Appends text as character data, escaped, so that GetCharacterData reads it back whole.
    void WriteCharacterData(std::string_view text);
    // The element's text with references decoded: what WriteCharacterData wrote.
    std::string GetCharacterData() const;

    // Decimal conversions of the C library in the C locale: leading white space, optional sign,
    // digits up to the first other character; out-of-range values clamp.
    static int32_t ParseInt32(const char* text);
    static int64_t ParseInt64(const char* text);
    static uint64_t ParseUInt64(const char* text);
    static double ParseDouble(const char* text);
    // A decimal number and nothing else, white space around it allowed ("60", " -1e3 ", "nan",
    // "inf"); nothing for any other text ("", "sixty", "0x3C", "100abc") or a value beyond a double.
    static std::optional<double> ParseNumber(const char* text);

private:
    ZXMLTag mTag;
};

} // namespace osmy
