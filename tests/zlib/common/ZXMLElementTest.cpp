/*
 * Tests that pin down how ZXMLElement writes and reads its XML text: the exact bytes WriteChild
 * produces, escaping of attribute values and character data, the text buffer's growth steps, the
 * typed getters' conversions, duplicate attribute names, tag name length and locale-independent
 * number formatting. Elements are built with Make and combined innermost first, each child written
 * into its parent at an absolute tab depth. The text is then read back through the same element's
 * child lookups or through a ZXMLDocument. ScopedLocale switches the C runtime's locale for one
 * test and sets "C" again on destruction.
 */
#include "ZXMLElement.h"
#include "ZString.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace osmy
{
namespace
{

using Element = boost::shared_ptr<ZXMLElement>;

Element Make(const char* name)
{
    return Element(new ZXMLElement(name));
}

std::string DocumentText(const ZXMLDocument& doc)
{
    // Uses the stored length rather than the terminator, so character data with an embedded zero
    // byte survives the copy.
    return std::string(doc.GetText(), static_cast<size_t>(doc.GetTextLength()));
}

// The first element of a text, as the reader makes it.
Element ParseFirst(const std::string& text)
{
    ZXMLDocument doc(text.data(), static_cast<int>(text.size()));
    // Only the first top-level child is returned; any further elements in the text are ignored.
    return doc.GetChild(0);
}

// Switches the C locale for one test and puts "C" back afterwards.
class ScopedLocale
{
public:
    // setlocale returns null and leaves the locale unchanged when the name is unknown, so a test
    // must check Ok before trusting the switch.
    explicit ScopedLocale(const char* name) { mOk = std::setlocale(LC_ALL, name) != nullptr; }
    ~ScopedLocale() { std::setlocale(LC_ALL, "C"); }
    bool Ok() const { return mOk; }

private:
    bool mOk = false;
};

TEST(ZXMLElementTest, WriterOutputIsByteExact)
{
    Element preset = Make("preset");
    preset->SetAttribute("name", "Vinyl & Shellac");
    preset->SetIntAttribute("version", 2);
    Element element = Make("element");
    element->SetAttribute("name", "Threshold");
    element->SetFloatAttribute("value", -12.5f);
    element->SetInt64Attribute("position", int64_t(1) << 40);
    Element buffer = Make("buffer");
    buffer->SetIntAttribute("length", 2);
    // Built innermost first. The expected text shows buffer's lines inside element carrying their
    // own two tabs, so each depth is the absolute indent, not one relative to the parent.
    element->WriteChild(buffer, 2);
    preset->WriteChild(element, 1);
    preset->WriteChild(Make("empty"), 1);
    Element top = Make("top");
    top->WriteChild(preset, 0);

    // The ampersand in the value is escaped, the float prints as %g would, and the 64-bit position
    // prints all its digits.
    EXPECT_EQ(DocumentText(*top), "<preset name=\"Vinyl &amp; Shellac\" version=\"2\">\n"
                            "\t<element name=\"Threshold\" value=\"-12.5\" position=\"1099511627776\">\n"
                            "\t\t<buffer length=\"2\">\n"
                            "\t\t</buffer>\n"
                            "\t</element>\n"
                            "\t<empty>\n"
                            "\t</empty>\n"
                            "</preset>\n");

    // And it reads back.
    Element read = top->FindFirstChild("preset");
    ASSERT_TRUE(read);
    EXPECT_STREQ(read->GetAttribute("name"), "Vinyl & Shellac");
    Element readElement = read->FindFirstChild("element");
    ASSERT_TRUE(readElement);
    EXPECT_FLOAT_EQ(readElement->GetFloatAttribute("value"), -12.5f);
    EXPECT_EQ(readElement->GetInt64Attribute("position"), int64_t(1) << 40);
    ASSERT_TRUE(readElement->FindFirstChild("buffer"));
    EXPECT_EQ(readElement->FindFirstChild("buffer")->GetIntAttribute("length"), 2);
    // Only element and empty count; buffer is a grandchild, so child lookups see direct children
    // only.
    EXPECT_EQ(read->CountChildren(), 2);
}

TEST(ZXMLElementTest, WriteChildEdges)
{
    Element parent = Make("p");
    parent->WriteChild(Element(), 3); // nothing to write
    // A null child writes nothing at all, not even an empty element.
    EXPECT_EQ(parent->GetTextLength(), 0);
    parent->WriteChild(Make("c"), -2); // no tabs for a negative depth
    EXPECT_EQ(DocumentText(*parent), "<c>\n</c>\n");
    parent->WriteChild(parent, 0); // its own text is taken before it grows
    // The result is the old text followed by p's tags around that same old text, with no tabs at
    // depth 0.
    EXPECT_EQ(DocumentText(*parent), "<c>\n</c>\n<p>\n<c>\n</c>\n</p>\n");
    // Attribute values are escaped, so the reader takes them back whole.
    Element quoted = Make("q");
    quoted->SetAttribute("v", "a<b&c\"d>");
    Element holder = Make("h");
    holder->WriteChild(quoted, 0);
    EXPECT_EQ(DocumentText(*holder), "<q v=\"a&lt;b&amp;c&quot;d&gt;\">\n</q>\n");
    // Reading back through GetChild turns the four references into the original bytes.
    EXPECT_STREQ(holder->GetChild(0)->GetAttribute("v"), "a<b&c\"d>");
}

// Any bytes set as an attribute value or written as character data read back as they were, at
// any depth; texts that already look like references included.
TEST(ZXMLElementTest, WrittenTextReadsBackAsWritten)
{
    // A fixed seed gives the same 300 random texts on every run, so a failure can be reproduced
    // from the printed text.
    std::mt19937 random(20261212);
    std::vector<std::string> texts = {"",        "Hum & Rumble", "&amp;",    "&#60;",     "&lt;&gt;",
                                      "\"\"\"", "<!-- x -->",   "</q><q>",  "a=\"b\" c", "&#xZZ;&#;&"};
    const std::string alphabet = "&<>\"';#x0123456789abAB /=!-\t\n\r";
    for (int k = 0; k < 300; ++k) {
        std::string t(random() % 24, ' ');
        for (char& c : t)
            c = random() % 2 ? alphabet[random() % alphabet.size()] : static_cast<char>(1 + random() % 255);
        texts.push_back(t);
    }
    for (const std::string& text : texts) {
        Element inner = Make("q");
        inner->SetAttribute("v", text.c_str());
        // A second attribute after v shows that the end of v's value was found correctly.
        inner->SetAttribute("w", "after");
        Element data = Make("d");
        // The zero byte in the middle checks that character data is kept by length, not by
        // terminator.
        data->WriteCharacterData(text + std::string(1, '\0') + text);
        // Depth 1 is why the reader sees a tab before d's end tag.
        inner->WriteChild(data, 1);
        Element outer = Make("o");
        outer->WriteChild(inner, 0);
        const std::string written = DocumentText(*outer);
        ZXMLDocument doc(written.data(), static_cast<int>(written.size()));
        const Element q = doc.GetChild(0);
        ASSERT_TRUE(q && q->IsTag("q")) << written;
        EXPECT_EQ(std::string(q->GetAttribute("v")), text) << written;
        EXPECT_STREQ(q->GetAttribute("w"), "after") << written;
        const Element d = q->FindFirstChild("d");
        ASSERT_TRUE(d) << written;
        // Within the writer's own line break after the start tag and indent before the end tag.
        EXPECT_EQ(d->GetCharacterData(), "\n" + text + std::string(1, '\0') + text + "\t") << written;
    }
}

TEST(ZXMLElementTest, TextGrowsInSteps)
{
    Element parent = Make("p");
    // A fresh element starts with 256 bytes of capacity.
    EXPECT_EQ(parent->GetTextCapacity(), 256);
    // Each child "x" with a value of k bytes writes 14 + k bytes at depth 0.
    auto child = [](size_t k) {
        Element c = Make("x");
        c->SetAttribute("v", std::string(k, 'v').c_str());
        return c;
    };
    // <x v=" is 6 bytes, the closing quote and > are 2, then a line break, </x> and another line
    // break are 6: 14 + 241 = 255.
    parent->WriteChild(child(241), 0);
    EXPECT_EQ(parent->GetTextLength(), 255);
    EXPECT_EQ(parent->GetTextCapacity(), 256); // still room for the terminator
    // 14 more bytes make 269. With the terminator, 270 no longer fits in 256, and capacity becomes
    // 384, the smallest multiple of 128 that holds it.
    parent->WriteChild(child(0), 0);
    EXPECT_EQ(parent->GetTextCapacity(), 384);
    // 1014 more bytes make 1283. With the terminator that is 1284, just past 1280, so capacity
    // lands on 1408.
    parent->WriteChild(child(1000), 0);
    EXPECT_EQ(parent->GetTextLength(), 1283);
    EXPECT_EQ(parent->GetTextCapacity(), 1408);
    EXPECT_EQ(parent->GetText()[parent->GetTextLength()], '\0');
}

// One row of expected results: the same attribute value read through every typed getter.
struct GetterCase
{
    const char* value; // null: the attribute is absent
    bool asBool;
    int8_t asInt8;
    uint8_t asUInt8;
    int16_t asInt16;
    uint16_t asUInt16;
    int32_t asInt;
    int64_t asInt64;
    uint64_t asUInt64;
    float asFloat;
};

TEST(ZXMLElementTest, TypedGettersConvertTheFirstPair)
{
    constexpr int32_t kMin32 = std::numeric_limits<int32_t>::min();
    constexpr int32_t kMax32 = std::numeric_limits<int32_t>::max();
    constexpr int64_t kMin64 = std::numeric_limits<int64_t>::min();
    constexpr int64_t kMax64 = std::numeric_limits<int64_t>::max();
    constexpr uint64_t kAll = std::numeric_limits<uint64_t>::max();
    // The narrow getters keep the low bits of the 32-bit result. In 8 bits, 300 gives 44 (300 -
    // 256) and 70000 gives 112; in 16 bits, 70000 gives 4464 (70000 - 65536). A value past the
    // 32-bit range clamps to 2147483647 first, whose low bytes read as -1 and 255. The 64-bit
    // minimum clamps to -2147483648, whose low bytes are zero. An absent attribute reads as -1 at
    // every integer width and as 0 as a float.
    const std::vector<GetterCase> cases = {
        {nullptr, false, 0, 255, -1, 65535, -1, -1, kAll, 0.0f},
        {"true", true, 0, 0, 0, 0, 0, 0, 0, 0.0f},
        {"True", false, 0, 0, 0, 0, 0, 0, 0, 0.0f},
        {"42", false, 42, 42, 42, 42, 42, 42, 42, 42.0f},
        {" \t42abc", false, 42, 42, 42, 42, 42, 42, 42, 42.0f},
        {"+7", false, 7, 7, 7, 7, 7, 7, 7, 7.0f},
        {"-1", false, -1, 255, -1, 65535, -1, -1, kAll, -1.0f},
        {"300", false, 44, 44, 300, 300, 300, 300, 300, 300.0f},
        {"70000", false, 112, 112, 4464, 4464, 70000, 70000, 70000, 70000.0f},
        // 64-bit getters read 64 bits; the 32-bit conversion clamps.
        {"4294967296", false, -1, 255, -1, 65535, kMax32, 4294967296LL, 4294967296ULL, 4294967296.0f},
        {"-9223372036854775808", false, 0, 0, 0, 0, kMin32, kMin64, uint64_t(1) << 63, -9.2233720e18f},
        {"18446744073709551615", false, -1, 255, -1, 65535, kMax32, kMax64, kAll, 1.8446744e19f},
        {"99999999999999999999999", false, -1, 255, -1, 65535, kMax32, kMax64, kAll, 1e23f},
        {"-99999999999999999999999", false, 0, 0, 0, 0, kMin32, kMin64, uint64_t(1) << 63, -1e23f},
        // Decimal only, C-library style.
        {"0x10", false, 0, 0, 0, 0, 0, 0, 0, 0.0f},
        {"2.5", false, 2, 2, 2, 2, 2, 2, 2, 2.5f},
        {".5", false, 0, 0, 0, 0, 0, 0, 0, 0.5f},
        {"1e3", false, 1, 1, 1, 1, 1, 1, 1, 1000.0f},
        {"-0.25x", false, 0, 0, 0, 0, 0, 0, 0, -0.25f},
        {"abc", false, 0, 0, 0, 0, 0, 0, 0, 0.0f},
        {"", false, 0, 0, 0, 0, 0, 0, 0, 0.0f},
    };
    for (const GetterCase& c : cases)
    {
        SCOPED_TRACE(c.value ? c.value : "(absent)");
        Element e = Make("e");
        if (c.value != nullptr)
        {
            e->SetAttribute("v", c.value);
            e->SetAttribute("v", "99"); // a second pair of the name is never read by these
        }
        // Only the exact lowercase "true" is true, as the True row shows.
        EXPECT_EQ(e->GetBoolAttribute("v"), c.asBool);
        EXPECT_EQ(e->GetInt8Attribute("v"), c.asInt8);
        EXPECT_EQ(e->GetUInt8Attribute("v"), c.asUInt8);
        EXPECT_EQ(e->GetInt16Attribute("v"), c.asInt16);
        EXPECT_EQ(e->GetUInt16Attribute("v"), c.asUInt16);
        EXPECT_EQ(e->GetIntAttribute("v"), c.asInt);
        EXPECT_EQ(e->GetInt64Attribute("v"), c.asInt64);
        EXPECT_EQ(e->GetUInt64Attribute("v"), c.asUInt64);
        EXPECT_FLOAT_EQ(e->GetFloatAttribute("v"), c.asFloat);
    }
    Element e = Make("e");
    e->SetAttribute("v", "1e999");
    // The float getter overflows to infinity instead of clamping like the integer getters.
    EXPECT_TRUE(std::isinf(e->GetFloatAttribute("v")));
}

TEST(ZXMLElementTest, DuplicateNamesAndIndexedAccess)
{
    // The reader keeps all three pairs in text order, the duplicate name included.
    Element e = ParseFirst("<e v=\"1\" w=\"x\" v=\"2\"></e>");
    ASSERT_TRUE(e);
    ASSERT_EQ(e->CountAttributes(), 3);
    // GetAttribute, the int getter and AttributeEquals all see the first v.
    EXPECT_STREQ(e->GetAttribute("v"), "1");
    EXPECT_EQ(e->GetIntAttribute("v"), 1);
    EXPECT_TRUE(e->AttributeEquals("v", "1"));
    EXPECT_FALSE(e->AttributeEquals("v", "2"));
    // The string getter takes the last pair.
    boost::shared_ptr<ZString> last = e->GetStringAttribute("v");
    ASSERT_TRUE(last);
    EXPECT_TRUE(last->EqualsNarrow("2"));

    // Indexed access is zero-based over all pairs. Indexes 3 and -1 fall outside 0..2 and give
    // null.
    EXPECT_STREQ(e->GetAttributeName(2), "v");
    EXPECT_STREQ(e->GetAttributeValue(1), "x");
    EXPECT_EQ(e->GetAttributeName(3), nullptr);
    EXPECT_EQ(e->GetAttributeValue(-1), nullptr);

    // Names and tags compare case-sensitively. A null or absent name gives null or false and never
    // matches.
    EXPECT_FALSE(e->HasAttribute("V"));
    EXPECT_EQ(e->GetAttribute("missing"), nullptr);
    EXPECT_FALSE(e->AttributeEquals("missing", ""));
    EXPECT_FALSE(e->GetStringAttribute("missing"));
    EXPECT_EQ(e->GetAttribute(nullptr), nullptr);

    EXPECT_TRUE(e->IsTag("e"));
    EXPECT_FALSE(e->IsTag("E"));
    EXPECT_FALSE(e->IsTag(nullptr));
}

TEST(ZXMLElementTest, TagNamesAreCutAt63Characters)
{
    const std::string longName(100, 'n');
    // A 100-character name keeps only its first 63 characters.
    EXPECT_EQ(std::string(Make(longName.c_str())->GetTagName()), longName.substr(0, 63));
    // A null name and the default constructor both give an empty tag.
    EXPECT_STREQ(Make(nullptr)->GetTagName(), "");
    EXPECT_STREQ(ZXMLElement().GetTagName(), "");
}

TEST(ZXMLElementTest, SettersFormatNumbersInTheCLocale)
{
    struct FloatCase
    {
        float value;
        const char* text;
    };
    const std::vector<FloatCase> floats = {
        {0.5f, "0.5"},      {-12.5f, "-12.5"},    {44100.0f, "44100"},         {100000.0f, "100000"},
        {1e6f, "1e+06"},    {1e-5f, "1e-05"},     {0.1f, "0.1"},               {1234567.0f, "1.23457e+06"},
        {-0.0f, "-0"},      {0.0f, "0"},          {std::numeric_limits<float>::infinity(), "inf"},
    };
    // This locale uses a comma as its decimal mark, so a setter that formatted through the
    // runtime's locale would write 2,5.
    ScopedLocale comma("de_DE.UTF-8");
    ASSERT_TRUE(comma.Ok()) << "the de_DE.UTF-8 locale is missing (package locales-all)";
    char probe[16];
    // The probe confirms that snprintf really switched; without it the test could pass without
    // proving anything.
    std::snprintf(probe, sizeof probe, "%g", 2.5);
    ASSERT_STREQ(probe, "2,5") << "locale did not switch the C runtime's decimal mark";

    for (const FloatCase& c : floats)
    {
        Element e = Make("e");
        e->SetFloatAttribute("v", c.value);
        // Each float prints as %g in the C locale: six significant digits, exponent form from 1e6
        // up or below 1e-4, and signed zero and infinity spelled out.
        EXPECT_STREQ(e->GetAttribute("v"), c.text) << c.value;
    }
    Element e = Make("e");
    e->SetIntAttribute("i", std::numeric_limits<int32_t>::min());
    e->SetInt64Attribute("l", std::numeric_limits<int64_t>::min());
    e->SetAttribute("f", "1.5");
    e->SetAttribute("c", "1,5");
    EXPECT_STREQ(e->GetAttribute("i"), "-2147483648");
    EXPECT_STREQ(e->GetAttribute("l"), "-9223372036854775808");
    EXPECT_EQ(e->GetFloatAttribute("f"), 1.5f);
    EXPECT_EQ(e->GetFloatAttribute("c"), 1.0f); // a comma is not a decimal mark
}

// The writer's "%g" must match the C runtime's for every float a preset may hold.
TEST(ZXMLElementTest, FloatTextMatchesPrintfG)
{
    // A linear congruential step gives the same 2000 values on every run.
    uint32_t state = 12345;
    for (int i = 0; i < 2000; ++i)
    {
        state = state * 1664525u + 1013904223u;
        float value;
        // Keeps the sign and mantissa bits and sets the exponent field to 100..163. After the bias
        // of 127 that is -27 up to 36, so no value is zero, subnormal, infinite or NaN.
        const uint32_t bits = (state & 0x807fffffu) | ((state >> 8 & 0x3f) + 100) << 23; // 2^-27..2^36
        std::memcpy(&value, &bits, sizeof value);
        char expected[64];
        // Widening to double matches what %g receives when a float is passed through varargs.
        std::snprintf(expected, sizeof expected, "%g", static_cast<double>(value));
        Element e = Make("e");
        e->SetFloatAttribute("v", value);
        ASSERT_STREQ(e->GetAttribute("v"), expected);
    }
}

TEST(ZXMLElementTest, StringAttributesUseTheANSICodePage)
{
    ZString text("Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac", kCodePageUTF8); // "Grüße €"
    Element e = Make("e");
    // The reference and shared pointer overloads both store the ANSI code page bytes checked
    // below.
    e->SetStringAttribute("s", text);
    e->SetStringAttribute("p", boost::shared_ptr<ZString>(new ZString(text)));
    // A null pointer and an empty string both store an empty value. The attribute is still set,
    // since GetAttribute returns "" rather than null.
    e->SetStringAttribute("n", boost::shared_ptr<ZString>());
    e->SetStringAttribute("z", ZString());
    EXPECT_STREQ(e->GetAttribute("s"), "Gr\xfc\xdf" "e \x80");
    EXPECT_STREQ(e->GetAttribute("p"), "Gr\xfc\xdf" "e \x80");
    EXPECT_STREQ(e->GetAttribute("n"), "");
    EXPECT_STREQ(e->GetAttribute("z"), "");
    boost::shared_ptr<ZString> back = e->GetStringAttribute("s");
    ASSERT_TRUE(back);
    // Reading back converts from the ANSI code page, so these characters come back equal to the
    // UTF-8 original.
    EXPECT_TRUE(back->Equals(text));
}

} // namespace
} // namespace osmy
