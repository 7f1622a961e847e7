#include "ZException.h"
#include "ZHandler.h"
#include "ZMessage.h"
#include "ZXMLDocument.h"
#include "ZXMLElement.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace osmy;

namespace {

boost::shared_ptr<ZXMLElement> ParseObjectXML(const std::string& text)
{
    ZXMLDocument doc(text.data(), static_cast<int>(text.size()));
    return doc.GetChild(0);
}

int ThrownCode(const std::function<void()>& action, std::string* text = nullptr)
{
    try {
        action();
    } catch (const ZException& e) {
        if (text != nullptr) {
            *text = e.GetMessage().ToStdString();
        }
        return e.GetCode();
    }
    return 0;
}

} // namespace

TEST(ZObjectTest, NamesFromConstructorsAndSetName)
{
    EXPECT_STREQ(ZObject().GetName(), "");
    EXPECT_STREQ(ZObject(static_cast<const char*>(nullptr)).GetName(), "");
    ZObject named("gain");
    EXPECT_STREQ(ZObject(named).GetName(), "gain");
    named.SetName(nullptr);
    EXPECT_STREQ(named.GetName(), "gain");
    named.SetName("trim");
    EXPECT_STREQ(named.GetName(), "trim");
    EXPECT_STREQ(ZObject(ParseObjectXML("<e name=\"knob\" />")).GetName(), "knob");
    EXPECT_STREQ(ZObject(ParseObjectXML("<e other=\"x\" />")).GetName(), "");
    EXPECT_STREQ(ZObject(boost::shared_ptr<ZXMLElement>()).GetName(), "");
}

TEST(ZObjectTest, KindTestsAndClassNames)
{
    ZObject object;
    ZHandler handler(nullptr);
    ZMessage message(3);
    struct Case {
        const ZObject& object;
        const char* text;
        bool expected;
    } cases[] = {
        {object, "ZObject", true},          {object, "ZObjectClass", false},
        {object, "zobject", false},         {object, nullptr, false},
        {handler, "ZHandlerClass", true},   {handler, "ZObject", true},
        {handler, "ZHandler", false},       {handler, "ZHandlerClass ", false},
        {message, "ZObject", true},         {message, "ZMessageClass", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.object.IsKindOf(c.text), c.expected) << (c.text ? c.text : "(null)");
    }
    EXPECT_STREQ(object.GetClassName(), "ZObject");
    EXPECT_STREQ(handler.GetClassName(), "ZObject");
    EXPECT_STREQ(message.GetClassName(), "ZObject");
    EXPECT_STREQ(handler.GetName(), "ZHandler");
}

TEST(ZObjectTest, ExtractWritesTheHeader)
{
    ZObject object("x");
    boost::shared_ptr<ZXMLElement> element = object.Extract();
    ASSERT_TRUE(element);
    EXPECT_TRUE(element->IsTag("ZObject"));
    EXPECT_STREQ(element->GetAttribute("name"), "x");
    EXPECT_STREQ(element->GetAttribute("class"), "ZObject");
}

TEST(ZObjectTest, HandlersAndMessagesDoNotWriteThemselves)
{
    ZHandler handler("h", nullptr);
    ZMessage message(1);
    std::string text;
    EXPECT_EQ(ThrownCode([&] { handler.Extract(); }, &text), -2);
    EXPECT_EQ(text, "Implement ExtractHeader\n");
    EXPECT_EQ(ThrownCode([&] { message.ExtractHeader(); }, &text), -2);
    EXPECT_EQ(text, "Implement ExtractHeader\n");
    EXPECT_EQ(ThrownCode([&] { message.ExtractBody(boost::shared_ptr<ZXMLElement>()); }, &text), -2);
    EXPECT_EQ(text, "Implement ExtractBody\n");
    EXPECT_EQ(ThrownCode([&] { handler.ExtractBody(boost::shared_ptr<ZXMLElement>()); }), 0);
}

TEST(ZHandlerTest, WithoutALooperPostingDoesNothing)
{
    ZHandler handler(ParseObjectXML("<h name=\"meter\" />"), nullptr);
    EXPECT_STREQ(handler.GetName(), "meter");
    EXPECT_EQ(handler.GetLooper(), nullptr);
    EXPECT_EQ(handler.GetApp(), nullptr);
    EXPECT_EQ(handler.PostCode(ZMessage().GetCode() + 82), 0);
    EXPECT_EQ(handler.PostMessage(boost::shared_ptr<ZMessage>(new ZMessage(1))), 0);
    handler.SetLooper(nullptr);
    EXPECT_EQ(handler.GetLooper(), nullptr);
}

TEST(ZHandlerTest, SharedObjectsHandOutThemselves)
{
    boost::shared_ptr<ZHandler> handler(new ZHandler("h", nullptr));
    boost::shared_ptr<ZObject> self = handler->shared_from_this();
    EXPECT_EQ(self.get(), handler.get());
    EXPECT_EQ(handler.use_count(), 2);
}
