/*
 * Checks ZAlert through a ZAlertCapture sink: how the caption and text are chosen from its two
 * strings, and that a fatal alert sets a flag and returns false rather than ending the process.
 */
#include "ZAlert.h"

#include "support/ZAlertCapture.h"

#include <gtest/gtest.h>

using namespace osmy;

TEST(ZAlertTest, CaptionAndTextFollowTheSecondText)
{
    ZAlertCapture alerts(true);
    EXPECT_TRUE(ZAlert(kAlertNotice, false, ZString("File Error"), ZString("Problem when writing file")));
    // With an empty second string, the first string becomes the alert text and the caption falls
    // back to kDefaultAlertCaption.
    EXPECT_TRUE(ZAlert(kAlertWarning, false, ZString("Only a text"), ZString()));
    ASSERT_EQ(alerts.Count(), 2u);
    EXPECT_EQ(alerts.At(0).caption, "File Error");
    EXPECT_EQ(alerts.At(0).text, "Problem when writing file");
    EXPECT_EQ(alerts.At(0).kind, kAlertNotice);
    EXPECT_EQ(alerts.At(1).caption, kDefaultAlertCaption);
    EXPECT_EQ(alerts.At(1).text, "Only a text");
    EXPECT_FALSE(IsFatalAlertRaised());
}

TEST(ZAlertTest, FatalAlertFailsInsteadOfEndingTheProcess)
{
    // The fatal flag is process-wide state, so it is cleared before and after the test to keep
    // other tests unaffected.
    ClearFatalAlertForTest();
    ZAlertCapture alerts(true);
    // Reaching the next line at all shows the process was not ended.
    EXPECT_FALSE(ZAlert(kAlertError, true, ZString("Error"), ZString("The description could not be loaded")));
    // The fatal alert still reaches the sink as an ordinary captured alert.
    EXPECT_TRUE(IsFatalAlertRaised());
    ASSERT_EQ(alerts.Count(), 1u);
    EXPECT_EQ(alerts.At(0).caption, "Error");
    EXPECT_EQ(alerts.At(0).kind, kAlertError);
    ClearFatalAlertForTest();
}
