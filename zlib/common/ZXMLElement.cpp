/*
 * Implements the element side of the reader and writer: the stored tag, lookups on its attribute
 * pairs, typed conversions of their values, and the appending of children and character data to
 * the element's text. Readers scan the pairs in order and return raw text or a parsed number.
 * Integers go through one saturating magnitude parser, so out-of-range text clamps instead of
 * wrapping, and the narrower getters then keep the low bits of the clamped 32-bit value. Setters
 * always append a new pair and format numbers with to_chars, so the host locale has no effect.
 * Doubles are read with strtod_l in a C locale created once per process.
 */
#include "ZXMLElement.h"

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>
#include <utility>
#include <vector>

#include "ZString.h"
#include "ZTrace.h"

namespace osmy
{

namespace
{

// Skips exactly the six ASCII white-space bytes that isspace accepts in the C locale, whatever the
// host locale is, and stops at the terminating zero.
const char* SkipSpace(const char* p)
{
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r')
        ++p;
    return p;
}

// Sign and magnitude of a decimal integer; the magnitude saturates at the largest 64-bit value.
uint64_t ParseMagnitude(const char* text, bool& negative)
{
    // A single sign is allowed after leading white space; reading stops at the first byte that is
    // not a digit, so "12px" gives 12 and "abc" gives 0.
    const char* p = SkipSpace(text);
    negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    uint64_t magnitude = 0;
    constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
    for (; *p >= '0' && *p <= '9'; ++p)
    {
        const unsigned digit = static_cast<unsigned>(*p - '0');
        // If the next step would pass 2^64-1, the magnitude sticks at kMax and keeps that value
        // for every later digit, so "99999999999999999999" gives 18446744073709551615.
        magnitude = magnitude > (kMax - digit) / 10 ? kMax : magnitude * 10 + digit;
    }
    return magnitude;
}

// Created on the first call and kept for the process; a null result, meaning newlocale failed,
// sends ParseDouble back to plain strtod.
locale_t XmlCLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// 32 bytes hold any 64-bit integer with its sign (at most 20 characters), and to_chars writes no
// decimal point or grouping that depends on the locale.
template <typename T> std::string Decimal(T value)
{
    char text[32];
    const std::to_chars_result result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

} // namespace

// Returns the tag to its default-constructed state, an empty name of kind kEmpty with no pairs, so
// one ZXMLTag can be reused for the next ReadTag.
void ZXMLTag::Reset()
{
    std::memset(mName, 0, sizeof mName);
    mKind = kEmpty;
    mAttributes.clear();
}

ZXMLElement::ZXMLElement() : ZXMLDocument(TextOnly{})
{
}

ZXMLElement::ZXMLElement(const char* tagName) : ZXMLDocument(TextOnly{})
{
    if (tagName != nullptr)
    {
        // Names longer than kMaxName (63) bytes are cut, and the terminator at [length] stays
        // inside the 64-byte array.
        const size_t length = std::min(std::strlen(tagName), ZXMLTag::kMaxName);
        std::memcpy(mTag.mName, tagName, length);
        mTag.mName[length] = '\0';
    }
}

ZXMLElement::ZXMLElement(const ZXMLTag& tag) : ZXMLDocument(TextOnly{}), mTag(tag)
{
    // Writes the last byte of the name array as zero, so the name stays terminated even when the
    // copied tag filled every byte.
    mTag.mName[ZXMLTag::kMaxName] = '\0';
}

ZXMLElement::ZXMLElement(ZXMLTag&& tag) : ZXMLDocument(TextOnly{}), mTag(std::move(tag))
{
    // Does the same for a moved tag; the attribute vector is moved, not copied.
    mTag.mName[ZXMLTag::kMaxName] = '\0';
}

ZXMLElement::~ZXMLElement() = default;

void ZXMLElement::Dump() const
{
    ZTRACE("ZXMLElement <%s>, %d attributes, %d bytes\n", mTag.mName, CountAttributes(), GetTextLength());
}

bool ZXMLElement::IsTag(const char* text) const
{
    return text != nullptr && std::strcmp(mTag.mName, text) == 0;
}

bool ZXMLElement::HasAttribute(const char* name) const
{
    return GetAttribute(name) != nullptr;
}

const char* ZXMLElement::GetAttribute(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    // A linear scan in order of appearance, so with duplicate names the first pair answers; the
    // returned pointer lives only as long as the pair is kept.
    for (const auto& pair : mTag.mAttributes)
        if (pair.first == name)
            return pair.second.c_str();
    return nullptr;
}

const char* ZXMLElement::GetAttributeName(int index) const
{
    if (index < 0 || index >= CountAttributes())
        return nullptr;
    return mTag.mAttributes[static_cast<size_t>(index)].first.c_str();
}

const char* ZXMLElement::GetAttributeValue(int index) const
{
    if (index < 0 || index >= CountAttributes())
        return nullptr;
    return mTag.mAttributes[static_cast<size_t>(index)].second.c_str();
}

bool ZXMLElement::AttributeEquals(const char* name, const char* text) const
{
    const char* value = GetAttribute(name);
    return value != nullptr && text != nullptr && std::strcmp(value, text) == 0;
}

boost::shared_ptr<ZString> ZXMLElement::GetStringAttribute(const char* name) const
{
    if (name == nullptr)
        return {};
    const char* value = nullptr;
    for (const auto& pair : mTag.mAttributes)
        if (pair.first == name)
            value = pair.second.c_str(); // the last pair of the name wins here
    if (value == nullptr)
        return {};
    return boost::shared_ptr<ZString>(new ZString(value, 0));
}

// Compares case-sensitively and exactly: "TRUE", "1" and "yes" all give false.
bool ZXMLElement::GetBoolAttribute(const char* name) const
{
    return AttributeEquals(name, "true");
}

int8_t ZXMLElement::GetInt8Attribute(const char* name) const
{
    const char* value = GetAttribute(name);
    // The value is clamped to 32 bits first and only then cut to its low byte: "300" gives 44,
    // "-1" gives -1, and "5000000000" clamps to 0x7fffffff, whose low byte 0xff reads as -1.
    return value == nullptr ? 0 : static_cast<int8_t>(static_cast<uint8_t>(ParseInt32(value) & 0xff));
}

uint8_t ZXMLElement::GetUInt8Attribute(const char* name) const
{
    const char* value = GetAttribute(name);
    // Same masking: "256" gives 0 and "-1" gives 255, which is also the value for an absent
    // attribute.
    return value == nullptr ? 255 : static_cast<uint8_t>(ParseInt32(value) & 0xff);
}

int16_t ZXMLElement::GetInt16Attribute(const char* name) const
{
    const char* value = GetAttribute(name);
    return value == nullptr ? -1 : static_cast<int16_t>(static_cast<uint16_t>(ParseInt32(value) & 0xffff));
}

uint16_t ZXMLElement::GetUInt16Attribute(const char* name) const
{
    const char* value = GetAttribute(name);
    return value == nullptr ? 65535 : static_cast<uint16_t>(ParseInt32(value) & 0xffff);
}

int32_t ZXMLElement::GetIntAttribute(const char* name) const
{
    const char* value = GetAttribute(name);
    return value == nullptr ? -1 : ParseInt32(value);
}

int64_t ZXMLElement::GetInt64Attribute(const char* name) const
{
    const char* value = GetAttribute(name);
    return value == nullptr ? -1 : ParseInt64(value);
}

uint64_t ZXMLElement::GetUInt64Attribute(const char* name) const
{
    const char* value = GetAttribute(name);
    return value == nullptr ? std::numeric_limits<uint64_t>::max() : ParseUInt64(value);
}

float ZXMLElement::GetFloatAttribute(const char* name) const
{
    const char* value = GetAttribute(name);
    return value == nullptr ? 0.0f : static_cast<float>(ParseDouble(value));
}

int32_t ZXMLElement::ParseInt32(const char* text)
{
    if (text == nullptr)
        return 0;
    bool negative = false;
    const uint64_t magnitude = ParseMagnitude(text, negative);
    // "-2147483648" has magnitude 0x80000000 and gives INT32_MIN exactly, and anything larger
    // saturates there; below that the magnitude fits in int32 before it is negated.
    if (negative)
        return magnitude >= 0x80000000u ? std::numeric_limits<int32_t>::min()
                                        : -static_cast<int32_t>(magnitude);
    return magnitude > 0x7fffffffu ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(magnitude);
}

int64_t ZXMLElement::ParseInt64(const char* text)
{
    if (text == nullptr)
        return 0;
    bool negative = false;
    const uint64_t magnitude = ParseMagnitude(text, negative);
    // 2^63 is one past INT64_MAX and exactly the magnitude of INT64_MIN, so the same limit serves
    // both sides.
    constexpr uint64_t kLimit = uint64_t(1) << 63;
    if (negative)
        return magnitude >= kLimit ? std::numeric_limits<int64_t>::min() : -static_cast<int64_t>(magnitude);
    return magnitude >= kLimit ? std::numeric_limits<int64_t>::max() : static_cast<int64_t>(magnitude);
}

uint64_t ZXMLElement::ParseUInt64(const char* text)
{
    if (text == nullptr)
        return 0;
    bool negative = false;
    // The text is parsed once here for the sign; for negative text ParseInt64 parses it again, so
    // "-99999999999999999999" clamps to INT64_MIN, which is 0x8000000000000000 as unsigned.
    const uint64_t magnitude = ParseMagnitude(text, negative);
    // Negative text is the signed form of the same bits ("-1" is all bits set), as the writer
    // produces it for 64-bit values.
    return negative ? static_cast<uint64_t>(ParseInt64(text)) : magnitude;
}

double ZXMLElement::ParseDouble(const char* text)
{
    if (text == nullptr)
        return 0.0;
    const char* start = SkipSpace(text);
    // Looks past one optional sign only to find a hex prefix; strtod itself still reads the sign
    // from start.
    const char* digits = start + ((*start == '+' || *start == '-') ? 1 : 0);
    // Decimal only: "0x10" reads as 0 as the C runtime's decimal conversion has it.
    if (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
        return *start == '-' ? -0.0 : 0.0;
    // With the C locale the decimal point is always '.', so "1,5" reads as 1 even under a host
    // locale that uses commas.
    const locale_t c = XmlCLocale();
    return c != static_cast<locale_t>(nullptr) ? strtod_l(start, nullptr, c) : std::strtod(start, nullptr);
}

std::optional<double> ZXMLElement::ParseNumber(const char* text)
{
    if (text == nullptr)
        return std::nullopt;
    const char* p = SkipSpace(text);
    // The sign is taken off here and applied to the result at the end: " -1e3 " leaves p at "1e3
    // ", from_chars gives 1000, and the result is -1000.
    const bool negative = *p == '-';
    if (*p == '+' || *p == '-')
        ++p;
    // from_chars takes no sign of its own and, in this format, no hexadecimal.
    if (*p == '+' || *p == '-')
        return std::nullopt;
    const char* end = p + std::strlen(p);
    double value = 0.0;
    const std::from_chars_result result = std::from_chars(p, end, value, std::chars_format::general);
    // Rejects an out-of-range value such as "1e400" (ec is set), text with no number at its start
    // ("sixty"), and anything other than white space after the number ("100abc"; "0x3C" stops
    // after the 0).
    if (result.ec != std::errc() || result.ptr == p || *SkipSpace(result.ptr) != '\0')
        return std::nullopt;
    return negative ? -value : value;
}

std::optional<double> ZXMLElement::GetNumberAttribute(const char* name) const
{
    return ParseNumber(GetAttribute(name));
}

// Null name or value become empty strings; an existing pair with the same name is left in place,
// so GetAttribute keeps returning the older value.
void ZXMLElement::SetAttribute(const char* name, const char* text)
{
    mTag.mAttributes.emplace_back(name != nullptr ? name : "", text != nullptr ? text : "");
}

void ZXMLElement::SetIntAttribute(const char* name, int32_t value)
{
    SetAttribute(name, Decimal(value).c_str());
}

void ZXMLElement::SetInt64Attribute(const char* name, int64_t value)
{
    SetAttribute(name, Decimal(value).c_str());
}

void ZXMLElement::SetFloatAttribute(const char* name, float value)
{
    // "%g" of the widened value, in the C locale whatever the host's locale is.
    char text[64];
    // General format with precision 6: 0.1f widens to 0.100000001490116 and is written as "0.1",
    // and 1e7f is written as "1e+07".
    const std::to_chars_result result =
        std::to_chars(text, text + sizeof text, static_cast<double>(value), std::chars_format::general, 6);
    SetAttribute(name, std::string(text, result.ptr).c_str());
}

void ZXMLElement::SetStringAttribute(const char* name, const ZString& value)
{
    // Windows-1252 needs at most one byte per code unit, so the capacity is room enough.
    std::vector<char> narrow(static_cast<size_t>(std::max(value.GetCapacity(), 1)), '\0');
    // If the conversion fails, the attribute is still added, with an empty value.
    if (!value.ToNarrow(narrow.data(), narrow.size()))
        narrow.assign(1, '\0');
    SetAttribute(name, narrow.data());
}

void ZXMLElement::SetStringAttribute(const char* name, const boost::shared_ptr<ZString>& value)
{
    if (value)
        SetStringAttribute(name, *value);
    else
        SetAttribute(name, "");
}

// The escaped form is appended in one piece, after whatever the element's text already holds, such
// as earlier children.
void ZXMLElement::WriteCharacterData(std::string_view text)
{
    const std::string escaped = EscapeText(text);
    AppendText(escaped.data(), escaped.size());
}

// Decodes the whole text, so an element that also holds children gets their markup back too, with
// the references inside it decoded.
std::string ZXMLElement::GetCharacterData() const
{
    return DecodeText(GetTextView());
}

void ZXMLElement::WriteChild(const boost::shared_ptr<ZXMLElement>& child, int depth)
{
    if (!child)
        return;
    // A negative depth gives no indentation; depth 2 gives two tabs before the opening tag and two
    // before the closing one.
    const std::string tabs(depth > 0 ? static_cast<size_t>(depth) : 0, '\t');
    std::string out;
    out.reserve(tabs.size() * 2 + child->GetTextLength() + 64);
    out += tabs;
    out += '<';
    out += child->mTag.mName;
    for (const auto& pair : child->mTag.mAttributes)
    {
        out += ' ';
        out += pair.first;
        out += "=\"";
        out += EscapeText(pair.second);
        out += '"';
    }
    out += ">\n";
    // The child's text is copied raw, without escaping, because it is already markup: a child "p"
    // with a="1" and text "x" at depth 1 appends "\t<p a=\"1\">\nx\t</p>\n".
    const std::string_view text = child->GetTextView();
    out.append(text.data(), text.size());
    out += tabs;
    out += "</";
    out += child->mTag.mName;
    out += ">\n";
    // The whole child is built first and appended with one call, so this element's text grows in a
    // single step.
    AppendText(out.data(), out.size());
}

} // namespace osmy
