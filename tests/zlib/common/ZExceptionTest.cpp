/*
 * Tests for ZException. A copy keeps the code, message, source file and line, and holds its own
 * message buffer. Report sends a fixed caption to the alert sink, with text built from the
 * message, the code and kAdvice. The report text is cut at 1024 characters.
 */
#include "ZException.h"

#include "support/ZAlertCapture.h"

#include <gtest/gtest.h>

#include <string>

using namespace osmy;

namespace
{
// kAdvice follows the code in every report text.
const std::string kAdvice =
    ". You should close the plugin and remove it from any inserts before trying to use it again";
}

TEST(ZExceptionTest, ThrownCopyKeepsAllFields)
{
    int line = 0;
    try
    {
        // ZTHROW sits on the next line, so the line it records equals this value.
        line = __LINE__ + 1;
        ZTHROW(-1, "Message not found");
    }
    catch (const ZException& e)
    {
        const ZException copy(e);
        EXPECT_EQ(copy.GetCode(), -1);
        EXPECT_TRUE(copy.GetMessage().EqualsNarrow("Message not found"));
        EXPECT_NE(copy.GetSourceFile().ToStdString().find("ZExceptionTest.cpp"), std::string::npos);
        EXPECT_EQ(copy.GetLine(), line);
        // The copy has its own message storage, not the original's buffer.
        EXPECT_NE(copy.GetMessage().GetBuffer(), e.GetMessage().GetBuffer());
    }
}

TEST(ZExceptionTest, ReportShowsTheFixedTextThroughTheAlertSink)
{
    ZAlertCapture alerts;
    ZException(-1, ZString("Message not found"), ZString("file.cpp"), 7).Report();
    ASSERT_EQ(alerts.Count(), 1u);
    const ZCapturedAlert shown = alerts.At(0);
    EXPECT_EQ(shown.caption, "An exception has occurred");
    EXPECT_EQ(shown.text, "Message not found\n\rCode -1" + kAdvice);
    EXPECT_EQ(AlertIconForKind(shown.kind), ZAlertIcon::Error);
}

TEST(ZExceptionTest, ReportTextEdgeCases)
{
    struct Case
    {
        ZString message;
        int code;
        std::u16string expectedStart;
    };
    const Case cases[] = {
        {ZString(), 2, u"\n\rCode 2."}, // no buffer reads as empty text
        {ZString(""), 5, u"\n\rCode 5."},
        {ZString("caf\xc3\xa9", 2), -2, u"caf\u00e9\n\rCode -2."},
    };
    for (const Case& c : cases)
    {
        const std::u16string text = ZException(c.code, c.message, ZString("f"), 1).GetReportText().ToWString();
        EXPECT_EQ(text.substr(0, c.expectedStart.size()), c.expectedStart);
    }

    // Cut at 1024 characters, never through a surrogate pair.
    std::u16string longText(1020, u'x');
    for (int i = 0; i < 10; ++i)
        longText += u"\U0001F3B5";
    const ZString cut = ZException(-1, ZString(std::u16string_view(longText)), ZString("f"), 1).GetReportText();
    EXPECT_EQ(cut.Length(), 1024);
    const ZString cutOdd =
        ZException(-1, ZString(std::u16string_view(longText.substr(1))), ZString("f"), 1).GetReportText();
    EXPECT_EQ(cutOdd.Length(), 1023); // the high half at position 1024 is dropped
    EXPECT_EQ(cutOdd.ToWString().back(), 0xDFB5);
}

TEST(ZExceptionTest, ReportWithTheDefaultSinkReturns)
{
    // The default sink logs and returns: nothing waits for a user.
    ZException(-1, ZString("logged only"), ZString("f"), 1).Report();
    SUCCEED();
}
