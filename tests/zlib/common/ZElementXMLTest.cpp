/*
 * Tests that turn XML text into ZElement objects and turn elements back into XML. Parse reads text
 * into a ZXMLDocument and returns its first child tag. Build wraps that tag in a ZElement with no
 * application. Written extracts an element's tag, writes it into a holder tag at depth 0 and
 * returns the holder's text, so the expected strings have no indentation. ThrownText builds from
 * XML and returns the ZException message, checking that the code is -1, or returns an empty string
 * when building succeeds. Round trips chain these helpers, as in Build(Written(*e)).
 */
#include "ZBuffer.h"
#include "ZClassRegistry.h"
#include "ZElement.h"
#include "ZException.h"
#include "ZLooper.h"
#include "ZXMLElement.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace osmy {
namespace {

using ElementPtr = boost::shared_ptr<ZElement>;
using Tag = boost::shared_ptr<ZXMLElement>;

// The first child of a text, as the reader makes it.
Tag Parse(const std::string& text)
{
    ZXMLDocument doc(text.data(), static_cast<int>(text.size()));
    // Only the first child is returned, so any sibling tags in the text are ignored.
    return doc.GetChild(0);
}

ElementPtr Build(const std::string& text)
{
    // With a null application, a ZElementClass child in a group is still built, while any other
    // class throws (see GroupBuildsItsSubtreeWithoutAnApplication).
    return ElementPtr(new ZElement(Parse(text), nullptr));
}

// The element's XML as the writer puts it into a parent at depth 0.
std::string Written(ZElement& element)
{
    Tag holder(new ZXMLElement("holder"));
    holder->WriteChild(element.Extract(), 0);
    // The text is copied with its explicit length, so the string holds exactly the written bytes.
    return std::string(holder->GetText(), static_cast<size_t>(holder->GetTextLength()));
}

std::string ThrownText(const std::string& xml)
{
    try {
        // The built element is discarded; only whether building throws matters here.
        Build(xml);
    } catch (const ZException& e) {
        EXPECT_EQ(e.GetCode(), -1);
        return e.GetMessage().ToStdString();
    }
    // An empty result means nothing was thrown; ConstructorErrors relies on this for the
    // default-group case.
    return "";
}

TEST(ZElementXMLTest, DiscreteElementFromDescription)
{
    // Three discrete children give choices 0 to 2, and int32value 1 selects "T / R". There are no
    // archivable, exposed or units attributes, so those read false, false and generic. The full
    // label falls back to the element name.
    ElementPtr e = Build("<element name=\"ThresholdVsReduction\" class=\"ZElementClass\" type=\"ZDISCRETE\" "
                         "int32value=\"1\">\n"
                         "<discrete name=\"Threshold\"/>\n<discrete name=\"T / R\"/>\n<discrete name=\"Reduction\"/>\n"
                         "<label text=\"Mode\" type=\"short\"/>\n"
                         "</element>");
    EXPECT_STREQ(e->GetName(), "ThresholdVsReduction");
    EXPECT_EQ(e->GetType(), ZDISCRETE);
    EXPECT_EQ(e->CountDiscreteValues(), 3);
    EXPECT_EQ(e->GetDiscreteString(2)->ToStdString(), "Reduction");
    EXPECT_EQ(e->GetDiscrete(), 1);
    EXPECT_FALSE(e->IsArchivable());
    EXPECT_FALSE(e->IsExposed());
    EXPECT_EQ(e->GetUnits(), kUnitsGeneric);
    EXPECT_EQ(e->GetLabel(kLabelShort).ToStdString(), "Mode");
    EXPECT_EQ(e->GetLabel(kLabelFull).ToStdString(), "ThresholdVsReduction");
    EXPECT_FALSE(e->IsChanged()); // building notifies nobody
}

TEST(ZElementXMLTest, DiscreteValueFromDescriptionAndRestoreClamp)
{
    // Five choices make 0 to 4 the valid indices; construction keeps the stored -1 as it is.
    ElementPtr e = Build("<element name=\"Tab\" type=\"ZDISCRETE\" int32value=\"-1\" int32default=\"3\">"
                         "<discrete name=\"a\"/><discrete name=\"b\"/><discrete name=\"c\"/>"
                         "<discrete name=\"d\"/><discrete name=\"e\"/></element>");
    EXPECT_EQ(e->GetDiscrete(), -1); // kept: no choice yet
    EXPECT_EQ(e->GetDiscreteDefault(), 3);

    // Every restored index lands on a choice; a text that is no number keeps the one before.
    const struct {
        const char* stored; // null: attribute absent
        int value;
    } cases[] = {{"7", 4},           {"2", 2},        {"-5", 0},    {"3", 3},     {nullptr, 3},
                 {"-2147483648", 0}, {"1", 1},        {"sixty", 1}, {"", 1},      {"0x3", 1},
                 {"2abc", 1},        {"99999999999", 4}, {"-1", 0}, {" 2 ", 2}};
    // Every case restores into the same element, so the order matters: a refused text shows the
    // value that the previous case left.
    for (const auto& c : cases) {
        Tag tag(new ZXMLElement("element"));
        // Restore acts only on a stored tag whose name matches; RestoreFindsByNameDepthFirst shows
        // that another name is ignored.
        tag->SetAttribute("name", "Tab");
        if (c.stored) {
            tag->SetAttribute("int32value", c.stored);
        }
        e->Restore(tag);
        EXPECT_EQ(e->GetDiscrete(), c.value) << (c.stored ? c.stored : "absent");
    }
}

TEST(ZElementXMLTest, FloatElementWritesSixSignificantDigits)
{
    // The units, default, archivable and exposed attributes are read, but the expected text at the
    // end shows that none of them is written back.
    ElementPtr e = Build("<element name=\"Gain\" type=\"ZFLOAT\" floatvalue=\"0.1234567\" floatdefault=\"0.5\" "
                         "min=\"-2\" max=\"3.5\" units=\"Decibels\" archivable=\"true\" exposed=\"true\"/>");
    EXPECT_FLOAT_EQ(e->GetZFloatDefault(), 0.5f);
    EXPECT_EQ(e->GetUnits(), kUnitsDecibels);
    EXPECT_TRUE(e->IsArchivable());
    EXPECT_TRUE(e->IsExposed());
    // 0.1234567 is written with six significant digits as 0.123457.
    EXPECT_EQ(Written(*e), "<element name=\"Gain\" class=\"ZElementClass\" type=\"ZFLOAT\" floatvalue=\"0.123457\" "
                           "min=\"-2\" max=\"3.5\">\n</element>\n");
}

TEST(ZElementXMLTest, OtherTypesWriteByteExact)
{
    // -2^40 does not fit in 32 bits, so the int64value text checks the full 64-bit write.
    ElementPtr pos(new ZElement("Play", ZPOS, nullptr));
    pos->SetZPos(-(int64_t(1) << 40));
    EXPECT_EQ(Written(*pos), "<element name=\"Play\" class=\"ZElementClass\" type=\"ZPOS\" "
                             "int64value=\"-1099511627776\">\n</element>\n");

    ElementPtr mode(new ZElement("Mode", ZDISCRETE, nullptr));
    mode->AddDiscreteValue(ZString("a"));
    mode->AddDiscreteValue(ZString("b"));
    mode->SetDiscrete(1, true);
    // A discrete element writes only the selected index, not its list of choices.
    EXPECT_EQ(Written(*mode), "<element name=\"Mode\" class=\"ZElementClass\" type=\"ZDISCRETE\" "
                              "int32value=\"1\">\n</element>\n");

    ElementPtr message(new ZElement("Msg", ZMESSAGE, nullptr));
    // A message element writes no value attribute, although ConstructorErrors shows that it cannot
    // be built from XML.
    EXPECT_EQ(Written(*message), "<element name=\"Msg\" class=\"ZElementClass\" type=\"ZMESSAGE\">\n</element>\n");

    // The type 9 is an integer that Extract does not handle, so Extract throws instead of
    // returning a tag.
    ElementPtr odd(new ZElement("Odd", 9, nullptr));
    try {
        odd->Extract();
        ADD_FAILURE() << "no exception";
    } catch (const ZException& e) {
        EXPECT_EQ(e.GetMessage().ToStdString(), "Trying to extract a non XML specified type.");
    }
}

TEST(ZElementXMLTest, RangeWritesInclusiveEndAndReadsBack)
{
    ElementPtr e(new ZElement("Selection", ZRANGE, nullptr));
    e->SetZRange(boost::shared_ptr<ZRange>(new ZRange(ZRange::FromStartLength(10, 5))));
    e->SetZRangeLimit(boost::shared_ptr<ZRange>(new ZRange(ZRange::FromStartLength(0, 100))));
    std::string text = Written(*e);
    // Start 10 with length 5 covers 10 to 14, so the end is written inclusive as 14; the limit
    // 0+100 becomes rangeMax 99.
    EXPECT_EQ(text, "<element name=\"Selection\" class=\"ZElementClass\" type=\"ZRANGE\" rangeStart=\"10\" "
                    "rangeEnd=\"14\" rangeMin=\"0\" rangeMax=\"99\">\n</element>\n");
    ElementPtr back = Build(text);
    // Reading converts back with length = end - start + 1, so 14 - 10 + 1 = 5.
    EXPECT_EQ(*back->GetZRange(), ZRange::FromStartLength(10, 5));
    EXPECT_EQ(*back->GetZRangeLimit(), ZRange::FromStartLength(0, 100));

    // An end before the start reads as an empty range; absent attributes as -1.
    ElementPtr odd = Build("<element name=\"r\" type=\"ZRANGE\" rangeStart=\"20\" rangeEnd=\"5\"/>");
    EXPECT_EQ(*odd->GetZRange(), ZRange::FromStartLength(20, 0));
    // Both limit attributes are absent and read as -1, so the length is -1 - (-1) + 1 = 1.
    EXPECT_EQ(*odd->GetZRangeLimit(), ZRange::FromStartLength(-1, 1));
}

TEST(ZElementXMLTest, SixtyFourBitValuesRoundTrip)
{
    const int64_t big = (int64_t(1) << 40) + 7; // beyond 32 bits
    ElementPtr pos(new ZElement("Pos", ZPOS, nullptr));
    pos->SetZPos(big);
    ElementPtr range(new ZElement("Sel", ZRANGE, nullptr));
    range->SetZRange(boost::shared_ptr<ZRange>(new ZRange(ZRange::FromStartLength(big, big))));
    // Start -big with length 3*big gives an inclusive end of 2*big - 1, so both a negative and a
    // positive 64-bit number are written.
    range->SetZRangeLimit(boost::shared_ptr<ZRange>(new ZRange(ZRange::FromStartLength(-big, 3 * big))));

    ElementPtr pos2 = Build(Written(*pos));
    EXPECT_EQ(pos2->GetZPos(), big);
    ElementPtr range2 = Build(Written(*range));
    EXPECT_EQ(*range2->GetZRange(), ZRange::FromStartLength(big, big));
    EXPECT_EQ(*range2->GetZRangeLimit(), ZRange::FromStartLength(-big, 3 * big));

    // Restore takes the same 64-bit values.
    ElementPtr pos3(new ZElement("Pos", ZPOS, nullptr));
    // Restore takes the tag straight from Extract, with no text in between.
    pos3->Restore(pos->Extract());
    EXPECT_EQ(pos3->GetZPos(), big);
    ElementPtr range3(new ZElement("Sel", ZRANGE, nullptr));
    range3->Restore(range->Extract());
    EXPECT_EQ(*range3->GetZRangeLimit(), ZRange::FromStartLength(-big, 3 * big));
}

TEST(ZElementXMLTest, GroupWritesOnlyArchivableChildren)
{
    ElementPtr group(new ZElement("Bay", ZGROUP, nullptr));
    ElementPtr kept(new ZElement("Kept", ZFLOAT, nullptr));
    ElementPtr skipped(new ZElement("Skipped", ZGROUP, nullptr));
    skipped->AddChildElement(ElementPtr(new ZElement("Inner", ZFLOAT, nullptr)));
    // Archivable is turned off after the child is added; the whole group, including Inner, is then
    // left out.
    skipped->SetArchivable(false);
    group->AddChildElement(kept);
    group->AddChildElement(skipped);
    // An element built with only a name and a type writes floatvalue 0 and the range -1 to 1.
    EXPECT_EQ(Written(*group), "<element name=\"Bay\" class=\"ZElementClass\" type=\"ZGROUP\">\n"
                               "<subelements>\n"
                               "<element name=\"Kept\" class=\"ZElementClass\" type=\"ZFLOAT\" floatvalue=\"0\" "
                               "min=\"-1\" max=\"1\">\n</element>\n"
                               "</subelements>\n"
                               "</element>\n");
}

TEST(ZElementXMLTest, GroupBuildsItsSubtreeWithoutAnApplication)
{
    // "g" has no type attribute, so it becomes a group (see the last ConstructorErrors case) and
    // holds b one level down.
    ElementPtr root = Build("<element name=\"doc\" type=\"ZGROUP\"><subelements>"
                            "<element name=\"a\" class=\"ZElementClass\" type=\"ZFLOAT\" floatvalue=\"0.5\"/>"
                            "<element name=\"g\" class=\"ZElementClass\"><subelements>"
                            "<element name=\"b\" class=\"ZElementClass\" type=\"ZPOS\" int64value=\"9\"/>"
                            "</subelements></element>"
                            "</subelements></element>");
    // Only the direct children a and g are counted, not b.
    ASSERT_EQ(root->CountChildElements(), 2);
    ElementPtr b;
    // FindChildElement looks inside nested groups, because b sits under g.
    ASSERT_TRUE(root->FindChildElement("b", b));
    EXPECT_EQ(b->GetZPos(), 9);
    EXPECT_EQ(b->GetParent()->GetType(), ZGROUP);

    // Without an application, any class other than ZElementClass is refused, and the message names
    // both the class and the element.
    EXPECT_EQ(ThrownText("<element name=\"doc\"><subelements>"
                         "<element name=\"v\" class=\"ZViewClass\"/></subelements></element>"),
              "ERROR (ZElement::AddChildElements) 'ZViewClass' class (name='v') found in XML, unable to make "
              "instance!\n");
}

TEST(ZElementXMLTest, ConstructorErrors)
{
    // Type names must match exactly, so lowercase "zfloat" is refused.
    EXPECT_EQ(ThrownText("<element name=\"x\" type=\"zfloat\"/>"), "Unrecognized Element Type.");
    // "Decibels" is accepted (see FloatElementWritesSixSignificantDigits), but "dB" is not.
    EXPECT_EQ(ThrownText("<element name=\"x\" type=\"ZFLOAT\" units=\"dB\"/>"), "Unrecognized Units Type.");
    EXPECT_EQ(ThrownText("<element name=\"x\" type=\"ZMESSAGE\"/>"), "Unknown element type!");
    EXPECT_EQ(ThrownText("<element name=\"x\" type=\"ZBUFFER\"/>"), "Buffer element without a buffer.");
    // A buffer element needs a buffer child, and a negative length is refused.
    EXPECT_EQ(ThrownText("<element name=\"x\" type=\"ZBUFFER\"><buffer length=\"-3\"/></element>"),
              "Buffer element with an invalid buffer length.");
    EXPECT_EQ(ThrownText("<element name=\"x\"/>"), ""); // a group by default
}

TEST(ZElementXMLTest, LabelsFromDescription)
{
    // A label without a type counts as full, and each later full label replaces the earlier one,
    // so "Odd" wins. A key with no matching string keeps the label text, while key 101 swaps in
    // the module's string.
    ElementPtr e = Build("<element name=\"x\" type=\"ZFLOAT\">"
                         "<label text=\"First\"/>"
                         "<label text=\"Replaced\" type=\"full\"/>"
                         "<label text=\"Med\" type=\"medium\"/>"
                         "<label text=\"Odd\" type=\"tiny\"/>" // any other type is full
                         "<label text=\"Kept\" key=\"424242\" type=\"short\"/>" // no such string
                         "<label text=\"Loaded\" key=\"101\" type=\"medium\"/>"
                         "</element>");
    EXPECT_EQ(e->GetLabel(kLabelFull).ToStdString(), "Odd");
    EXPECT_EQ(e->GetLabel(kLabelShort).ToStdString(), "Kept");
    EXPECT_EQ(e->GetLabel(kLabelMedium).ToStdString(), "Noise reduction"); // the module's string 101
}

TEST(ZElementXMLTest, RestoreFindsByNameDepthFirst)
{
    // The tree is doc → sub → x (grand), followed by x (direct) and y, all under doc. A
    // depth-first search reaches grand before direct.
    ElementPtr root(new ZElement("doc", ZGROUP, nullptr));
    ElementPtr sub(new ZElement("sub", ZGROUP, nullptr));
    ElementPtr grand(new ZElement("x", ZFLOAT, nullptr));
    ElementPtr direct(new ZElement("x", ZFLOAT, nullptr));
    ElementPtr other(new ZElement("y", ZFLOAT, nullptr));
    root->AddChildElement(sub);
    sub->AddChildElement(grand);
    root->AddChildElement(direct);
    root->AddChildElement(other);
    other->SetZFloat(0.25f, true);

    // The default range is -1 to 1, which would clamp the stored 7, so the range is widened first.
    grand->SetRange(0.0f, 10.0f, true);
    root->Restore(Parse("<element name=\"doc\" type=\"ZGROUP\"><subelements>"
                        "<element name=\"x\" floatvalue=\"7\"/>"
                        "<element name=\"missing\" floatvalue=\"1\"/>"
                        "</subelements></element>"));
    EXPECT_FLOAT_EQ(grand->GetZFloat(), 7.0f); // the first x depth first
    EXPECT_FLOAT_EQ(direct->GetZFloat(), 0.0f);
    EXPECT_FLOAT_EQ(other->GetZFloat(), 0.25f); // no stored child: kept

    // Another name does nothing; a stored NaN keeps the value.
    grand->Restore(Parse("<element name=\"X\" floatvalue=\"3\"/>"));
    EXPECT_FLOAT_EQ(grand->GetZFloat(), 7.0f);
    grand->Restore(Parse("<element name=\"x\" floatvalue=\"nan\"/>"));
    EXPECT_FLOAT_EQ(grand->GetZFloat(), 7.0f);
    grand->Restore(Parse("<element name=\"x\"/>"));
    EXPECT_FLOAT_EQ(grand->GetZFloat(), 7.0f); // absent: kept
}

// Stored values are untrusted: each lands inside the element's range, and a value that is no
// number keeps the one before.
TEST(ZElementXMLTest, RestoredFloatsAreClampedToTheRange)
{
    ElementPtr e(new ZElement("f", ZFLOAT, nullptr));
    // The range is 20 to 196, so every restored number is clamped into it.
    e->SetRange(20.0f, 196.0f, true);
    const struct {
        const char* stored;
        float expected;
    } cases[] = {{"60", 60.0f},     {"inf", 60.0f},  {"-inf", 60.0f}, {"nan", 60.0f},
                 {"1e9", 196.0f},   {"-1e30", 20.0f}, {"196", 196.0f}, {"-2147483648", 20.0f},
                 {"60", 60.0f},     {"sixty", 60.0f}, {"", 60.0f},    {"0x3C", 60.0f},
                 {"100abc", 60.0f}, {"1e99999", 60.0f}, {"1e300", 196.0f}, {"1e-45", 20.0f},
                 {" 100 ", 100.0f}, {"+50", 50.0f},  {"--50", 50.0f}};
    // Starting at 20 makes the first "60" a visible change.
    e->SetZFloat(20.0f, true);
    for (const auto& c : cases) {
        e->Restore(Parse(std::string("<element name=\"f\" floatvalue=\"") + c.stored + "\"/>"));
        EXPECT_FLOAT_EQ(e->GetZFloat(), c.expected) << c.stored;
    }
}

TEST(ZElementXMLTest, BufferLengthFromTextIsBounded)
{
    // A length of 1073741824 is refused with the same message as a negative length.
    EXPECT_EQ(ThrownText("<element name=\"b\" type=\"ZBUFFER\"><buffer length=\"1073741824\"></buffer></element>"),
              "Buffer element with an invalid buffer length.");
}

TEST(ZElementXMLTest, BufferElementRoundTrip)
{
    // The fourth argument sets the buffer length to 3 samples.
    ElementPtr e(new ZElement("Spectrum", ZBUFFER, nullptr, 3));
    float* data = e->GetZBuffer()->GetData();
    data[0] = 1.0f;
    data[1] = -0.5f;
    data[2] = 0.0f;
    e->SetZBufferRange(-96.0f, 6.0f);
    Tag tag = e->Extract();
    Tag holder(new ZXMLElement("holder"));
    holder->WriteChild(tag, 0);
    std::string text(holder->GetText(), static_cast<size_t>(holder->GetTextLength()));
    // rfind with position 0 can only match at 0, so this checks that the text starts with the
    // given prefix.
    EXPECT_EQ(text.rfind("<element name=\"Spectrum\" class=\"ZElementClass\" type=\"ZBUFFER\" buffermin=\"-96\" "
                         "buffermax=\"6\">\n<buffer name=\"ElementBuffer\" length=\"3\"",
                         0),
              0u)
        << text;
    // The sample data is written as one hex run inside the buffer tag.
    EXPECT_NE(text.find("3f800000bf00000000000000"), std::string::npos) << text;

    ElementPtr back = Build(text);
    EXPECT_FLOAT_EQ(back->ZBufferMin(), -96.0f);
    EXPECT_FLOAT_EQ(back->GetZBuffer()->GetData()[1], -0.5f);

    // A stored buffer of another length is refused.
    ElementPtr shorter(new ZElement("Spectrum", ZBUFFER, nullptr, 2));
    // The tag holds 3 samples and this element holds 2, so Restore throws.
    EXPECT_THROW(shorter->Restore(tag), ZException);
}


// An application looper in all but name (an application is its own looper).
struct RegistryAppLooper : ZLooper {
    // The looper passes itself as its own application pointer, and App returns the same pointer,
    // so the registry and the element refer to one object.
    RegistryAppLooper() : ZLooper("app", reinterpret_cast<ZApp*>(this)) {}
    ~RegistryAppLooper() override = default;
    ZApp* App() { return reinterpret_cast<ZApp*>(this); }
};

TEST(ZElementXMLTest, ChildrenAreMadeByTheApplicationsRegistry)
{
    RegistryAppLooper app;
    ZClassRegistry registry(app.App());
    ZElement::AddFrameworkClasses();
    RegisterFrameworkClasses(registry);
    // The registration calls must come before any element is built through the application.
    ASSERT_TRUE(registry.IsRegistered("ZElementClass"));

    // Passing &app makes children go through the registry instead of the built-in ZElementClass
    // path.
    ElementPtr root(new ZElement(Parse("<element name=\"doc\" type=\"ZGROUP\"><subelements>"
                                       "<element name=\"a\" class=\"ZElementClass\" type=\"ZFLOAT\"/>"
                                       "</subelements></element>"),
                                 &app));
    ElementPtr a;
    ASSERT_TRUE(root->FindChildElement("a", a));
    EXPECT_EQ(a->GetType(), ZFLOAT);

    // An unregistered class: the registry's own error.
    try {
        root->AddChildElements(Parse("<subelements><element name=\"v\" class=\"NoSuchClass\"/></subelements>"));
        ADD_FAILURE() << "no exception";
    } catch (const ZException& e) {
        EXPECT_EQ(e.GetMessage().ToStdString(), "Unregistered Class NoSuchClass found in xml\n");
    }
    // The failed call left the children unchanged: only "a" remains.
    EXPECT_EQ(root->CountChildElements(), 1);
}

} // namespace
} // namespace osmy
