#include "ZClassRegistry.h"
#include "ZException.h"
#include "ZMessage.h"
#include "ZMessageRegistry.h"
#include "ZString.h"
#include "ZXMLDocument.h"
#include "ZXMLElement.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

using namespace osmy;

namespace {

boost::shared_ptr<ZXMLElement> ParseMessageXML(const std::string& text)
{
    ZXMLDocument doc(text.data(), static_cast<int>(text.size()));
    return doc.GetChild(0);
}

std::string ThrownMessage(const std::function<void()>& action)
{
    try {
        action();
    } catch (const ZException& e) {
        return e.GetMessage().ToStdString();
    }
    return "no exception";
}

// A small class a description can name in an object item.
class Probe : public ZObject {
public:
    Probe(const boost::shared_ptr<ZXMLElement>& element, ZApp*) : ZObject(element) {}
};

} // namespace

TEST(ZMessageTest, ItemsAreNeverReplaced)
{
    ZMessage message(ZELEMENTCHANGED);
    EXPECT_EQ(message.GetCode(), 29);
    EXPECT_TRUE(message.AddInt32("Position", 1));
    EXPECT_FALSE(message.AddInt32("Position", 2));
    EXPECT_FALSE(message.AddFloat("Position", 2.0f)); // another type does not replace either
    int32_t value = 0;
    EXPECT_TRUE(message.FindInt32("Position", &value));
    EXPECT_EQ(value, 1);
    EXPECT_EQ(message.CountItems(), 1u);
}

TEST(ZMessageTest, FindsOnOneAndManyItems)
{
    ZMessage message(29);
    int32_t value = -5;
    EXPECT_FALSE(message.FindInt32("elementid", &value)); // no items
    EXPECT_EQ(value, -5);
    message.AddInt32("elementid", 42);
    EXPECT_TRUE(message.FindInt32("elementid", &value));
    EXPECT_EQ(value, 42);
    EXPECT_FALSE(message.FindInt32("Position", &value));
    EXPECT_FALSE(message.FindInt32("elementi", &value));
    message.AddInt32("Position", 7);
    message.AddBool("shift", true);
    EXPECT_TRUE(message.FindInt32("Position", &value));
    EXPECT_EQ(value, 7);
    EXPECT_TRUE(message.FindInt32("elementid", &value));
    EXPECT_EQ(value, 42);
    EXPECT_FALSE(message.FindInt32("missing", &value));
    EXPECT_EQ(value, 42);
}

// A find answers only for the type the item was added with, so a description
// cannot make code read a point as an int or a pointer as a string.
TEST(ZMessageTest, FindOfAnotherTypeFails)
{
    ZMessage message(1);
    message.AddPoint("ClickPoint", ZPoint(3, 4));
    message.AddStringPtr("filename", boost::shared_ptr<ZString>(new ZString("a.wav")));
    message.AddUInt32("MouseMods", 5);
    message.AddHWND("CmdWindow", ZWindowHandle{77});

    int32_t i32 = 9;
    uint32_t u32 = 9;
    ZString text;
    ZPoint point;
    ZMenuHandle menu{};
    EXPECT_FALSE(message.FindInt32("ClickPoint", &i32));
    EXPECT_FALSE(message.FindString("filename", &text)); // added as a shared ZString
    EXPECT_FALSE(message.FindInt32("MouseMods", &i32));
    EXPECT_FALSE(message.FindPoint("MouseMods", &point));
    EXPECT_FALSE(message.FindHMENU("CmdWindow", &menu));
    EXPECT_EQ(i32, 9);
    EXPECT_TRUE(message.FindUInt32("MouseMods", &u32));
    EXPECT_EQ(u32, 5u);
    EXPECT_TRUE(message.FindPoint("ClickPoint", &point));
    EXPECT_EQ(point, ZPoint(3, 4));
    ZWindowHandle window{};
    EXPECT_TRUE(message.FindHWND("CmdWindow", &window));
    EXPECT_EQ(window, ZWindowHandle{77});
}

TEST(ZMessageTest, EveryTypeRoundTrips)
{
    ZMessage m(2);
    ASSERT_TRUE(m.AddInt16("i16", -3) && m.AddUInt16("WheelAxis", 65535) && m.AddChar("c", -8) &&
                m.AddUInt8("u8", 200) && m.AddInt64("Framecount", int64_t(1) << 40) &&
                m.AddUInt64("u64", ~uint64_t(0)) && m.AddDouble("d", 0.25) &&
                m.AddRect("ResizeRect", ZRect(1, 2, 3, 4)) && m.AddColor("c2", ZColor::Red()) &&
                m.AddString("Text", ZString("hello")));
    int16_t i16 = 0;
    uint16_t u16 = 0;
    int8_t c = 0;
    uint8_t u8 = 0;
    int64_t i64 = 0;
    uint64_t u64 = 0;
    double d = 0;
    ZRect rect;
    ZColor color;
    ZString text;
    EXPECT_TRUE(m.FindInt16("i16", &i16) && i16 == -3);
    EXPECT_TRUE(m.FindUInt16("WheelAxis", &u16) && u16 == 65535);
    EXPECT_TRUE(m.FindChar("c", &c) && c == -8);
    EXPECT_TRUE(m.FindUInt8("u8", &u8) && u8 == 200);
    EXPECT_TRUE(m.FindInt64("Framecount", &i64) && i64 == int64_t(1) << 40);
    EXPECT_TRUE(m.FindUInt64("u64", &u64) && u64 == ~uint64_t(0));
    EXPECT_TRUE(m.FindDouble("d", &d) && d == 0.25);
    EXPECT_TRUE(m.FindRect("ResizeRect", &rect) && rect == ZRect(1, 2, 3, 4));
    EXPECT_TRUE(m.FindColor("c2", &color) && color == ZColor(255, 0, 0, 255));
    EXPECT_TRUE(m.FindString("Text", &text) && text.EqualsNarrow("hello"));
    EXPECT_EQ(m.GetItemTypeName("i16"), "short");
    EXPECT_EQ(m.GetItemTypeName("ResizeRect"), "osmy::ZRect");
    EXPECT_EQ(m.GetItemTypeName("missing"), "");
    EXPECT_EQ(ZMsgItem().GetTypeName(), "none");
}

TEST(ZMessageTest, SharedItemsHoldAReferenceUntilRemoved)
{
    boost::shared_ptr<ZObject> object(new ZObject("o"));
    auto message = boost::make_shared<ZMessage>(1);
    EXPECT_TRUE(message->AddObjectPtr("Object", object));
    EXPECT_EQ(object.use_count(), 2);
    boost::shared_ptr<ZObject> found;
    EXPECT_TRUE(message->FindObjectPtr("Object", &found));
    EXPECT_EQ(found, object);
    EXPECT_EQ(object.use_count(), 3);
    found.reset();
    EXPECT_TRUE(message->RemoveItem("Object"));
    EXPECT_FALSE(message->RemoveItem("Object"));
    EXPECT_EQ(object.use_count(), 1);

    message->AddObjectPtr("Object", object);
    message->AddInt32("n", 1);
    message->ClearItems();
    EXPECT_EQ(message->CountItems(), 0u);
    EXPECT_EQ(object.use_count(), 1);
    message->AddObjectPtr("Object", object);
    message.reset();
    EXPECT_EQ(object.use_count(), 1);
}

class ZMessageXMLTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CreateMessageRegistry();
        mRegistry.RegisterStandard<Probe>("ProbeClass");
    }
    void TearDown() override { DestroyMessageRegistry(); }

    boost::shared_ptr<ZMessage> Read(const std::string& children, const char* id = "ZFILENEW")
    {
        std::string text = std::string("<message id=\"") + id + "\">" + children + "</message>";
        return boost::shared_ptr<ZMessage>(new ZMessage(ParseMessageXML(text), &mRegistry));
    }

    ZClassRegistry mRegistry{nullptr};
};

TEST_F(ZMessageXMLTest, ReadsEveryItemType)
{
    auto m = Read("<int32 name=\"x\" value=\"7\" />"
                  "<uint32 name=\"u32\" value=\"-1\" />"
                  "<int16 name=\"i16\" value=\"70000\" />"
                  "<uint16 name=\"u16\" value=\"65537\" />"
                  "<int8 name=\"i8\" value=\"300\" />"
                  "<uint8 name=\"u8\" />"
                  "<int64 name=\"i64\" value=\"-5000000000\" />"
                  "<uint64 name=\"u64\" value=\"18446744073709551615\" />"
                  "<float name=\"f\" value=\"2.5\" />"
                  "<zfloat name=\"zf\" value=\"-1.5\" />"
                  "<double name=\"d\" value=\"0.1\" />"
                  "<bool name=\"yes\" value=\"true\" />"
                  "<bool name=\"no\" value=\"TRUE\" />"
                  "<ZPoint name=\"p\" x=\"3\" />"
                  "<ZRect name=\"r\" left=\"10\" top=\"1\" width=\"5\" bottom=\"9\" />"
                  "<ZColor name=\"c\" red=\"256\" green=\"1\" />"
                  "<ZString name=\"s\" value=\"Hum &amp; Rumble\" />"
                  "<ZObject name=\"o\" class=\"ProbeClass\" />"
                  "<unknown name=\"skipped\" value=\"1\" />");
    EXPECT_EQ(m->GetCode(), 33);
    int32_t i32 = 0;
    uint32_t u32 = 0;
    int16_t i16 = 0;
    uint16_t u16 = 0;
    int8_t i8 = 0;
    uint8_t u8 = 0;
    int64_t i64 = 0;
    uint64_t u64 = 0;
    float f = 0;
    double d = 0;
    bool b = false;
    ZPoint p;
    ZRect r;
    ZColor c;
    boost::shared_ptr<ZString> s;
    boost::shared_ptr<ZObject> o;
    EXPECT_TRUE(m->FindInt32("x", &i32) && i32 == 7);
    EXPECT_TRUE(m->FindUInt32("u32", &u32) && u32 == 4294967295u);
    EXPECT_TRUE(m->FindInt16("i16", &i16) && i16 == 4464);
    EXPECT_TRUE(m->FindUInt16("u16", &u16) && u16 == 1);
    EXPECT_TRUE(m->FindChar("i8", &i8) && i8 == 44);
    EXPECT_TRUE(m->FindUInt8("u8", &u8) && u8 == 255);
    EXPECT_TRUE(m->FindInt64("i64", &i64) && i64 == -5000000000LL); // read at 64 bits
    EXPECT_TRUE(m->FindUInt64("u64", &u64) && u64 == 18446744073709551615ULL);
    EXPECT_TRUE(m->FindFloat("f", &f) && f == 2.5f);
    EXPECT_TRUE(m->FindFloat("zf", &f) && f == -1.5f);
    EXPECT_TRUE(m->FindDouble("d", &d) && d == static_cast<double>(0.1f));
    EXPECT_TRUE(m->FindBool("yes", &b) && b);
    EXPECT_TRUE(m->FindBool("no", &b) && !b);
    EXPECT_TRUE(m->FindPoint("p", &p) && p == ZPoint(3, -1));
    EXPECT_TRUE(m->FindRect("r", &r) && r == ZRect(10, 1, 15, 9));
    EXPECT_TRUE(m->FindColor("c", &c) && c == ZColor(0, 1, 255, 255));
    EXPECT_TRUE(m->FindStringPtr("s", &s) && s && s->EqualsNarrow("Hum & Rumble")); // the reference decoded
    ZString byValue;
    EXPECT_FALSE(m->FindString("s", &byValue));
    ASSERT_TRUE(m->FindObjectPtr("o", &o) && o);
    EXPECT_STREQ(o->GetName(), "o");
    EXPECT_NE(dynamic_cast<Probe*>(o.get()), nullptr);
    EXPECT_FALSE(m->HasItem("skipped"));
    EXPECT_EQ(m->CountItems(), 18u);
}

TEST_F(ZMessageXMLTest, DefaultsForAbsentValuesAndFirstDuplicateWins)
{
    auto m = Read("<int8 name=\"i8\" /><int16 name=\"i16\" /><uint16 name=\"u16\" /><int32 name=\"i32\" />"
                  "<uint32 name=\"u32\" /><int64 name=\"i64\" /><uint64 name=\"u64\" /><float name=\"f\" />"
                  "<double name=\"d\" /><bool name=\"b\" /><ZString name=\"s\" />"
                  "<int32 name=\"n\" value=\"1\" /><int32 name=\"n\" value=\"2\" />"
                  "<ZRect name=\"r\" left=\"10\" right=\"20\" width=\"5\" />");
    int8_t i8 = 1;
    int16_t i16 = 0;
    uint16_t u16 = 0;
    int32_t i32 = 0;
    uint32_t u32 = 0;
    int64_t i64 = 0;
    uint64_t u64 = 0;
    float f = 1;
    double d = 1;
    bool b = true;
    boost::shared_ptr<ZString> s(new ZString("x"));
    ZRect r;
    EXPECT_TRUE(m->FindChar("i8", &i8) && i8 == 0);
    EXPECT_TRUE(m->FindInt16("i16", &i16) && i16 == -1);
    EXPECT_TRUE(m->FindUInt16("u16", &u16) && u16 == 65535);
    EXPECT_TRUE(m->FindInt32("i32", &i32) && i32 == -1);
    EXPECT_TRUE(m->FindUInt32("u32", &u32) && u32 == 4294967295u);
    EXPECT_TRUE(m->FindInt64("i64", &i64) && i64 == -1);
    EXPECT_TRUE(m->FindUInt64("u64", &u64) && u64 == ~uint64_t(0));
    EXPECT_TRUE(m->FindFloat("f", &f) && f == 0);
    EXPECT_TRUE(m->FindDouble("d", &d) && d == 0);
    EXPECT_TRUE(m->FindBool("b", &b) && !b);
    EXPECT_TRUE(m->FindStringPtr("s", &s) && !s);
    EXPECT_TRUE(m->FindInt32("n", &i32) && i32 == 1);
    EXPECT_TRUE(m->FindRect("r", &r) && r.right == 20);
}

TEST_F(ZMessageXMLTest, BadDescriptionsThrow)
{
    EXPECT_EQ(ThrownMessage([&] { Read("", "ZNOSUCHMESSAGE"); }), "Message not found");
    EXPECT_EQ(ThrownMessage([&] { Read("", "zfilenew"); }), "Message not found");
    EXPECT_EQ(ThrownMessage([&] { Read("<ZObject name=\"o\" class=\"Nope\" />"); }),
              "Unregistered Class Nope found in xml\n");
    EXPECT_EQ(ThrownMessage([&] { Read("<ZObject name=\"o\" />"); }),
              "Unregistered Class  found in xml\n");
    EXPECT_EQ(ThrownMessage([&] { ZMessage(ParseMessageXML("<message />"), &mRegistry); }),
              "Message element without id");
    EXPECT_EQ(ThrownMessage([&] { Read("<int32 value=\"1\" />"); }), "Message item without name");
    EXPECT_EQ(ThrownMessage([&] { ZMessage(ParseMessageXML("<message id=\"ZQUIT\"><ZObject name=\"o\" class=\"ProbeClass\" /></message>"),
                                        static_cast<ZClassRegistry*>(nullptr)); }),
              "Message object item without a class registry");
    // An owner without an application has no registry for objects, but plain items read.
    auto plain = ZMessage(ParseMessageXML("<message id=\"ZQUIT\"><int32 name=\"q\" value=\"3\" /></message>"),
                          static_cast<ZHandler*>(nullptr));
    EXPECT_EQ(plain.GetCode(), 82);
}
