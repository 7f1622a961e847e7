/*
 * Tests a ZPreferenceManager built from XML: it picks a document type, makes the preferences
 * document on a new-file message, and throws set texts on bad XML or messages. The fixture
 * prepares the module before it builds the TestApp.
 */
#include "DocumentTestSupport.h"

#include "ZDocumentManager.h"
#include "ZException.h"
#include "ZPreferenceManager.h"

#include <gtest/gtest.h>

using namespace osmy;
using namespace osmy::test;

namespace {

// The inner document manager serves the Preferences document; the outer list has First and Last,
// and the first test shows Last is the one picked.
const char* const kPreferences =
    "<preferencemanager>"
    "<documentmanager name=\"Preferences\" type=\"sdi\">"
    "<documenttypes><doctype name=\"Preferences\" class=\"ZPrefsDocumentClass\" /></documenttypes>"
    "</documentmanager>"
    "<documenttypes><doctype name=\"First\" class=\"A\" /><doctype name=\"Last\" class=\"B\" /></documenttypes>"
    "</preferencemanager>";

class ZPreferenceManagerTest : public ::testing::Test {
protected:
    ModulePrepared mModule;
    TestApp mApp;
};

} // namespace

TEST_F(ZPreferenceManagerTest, MakesAnEmptyPreferencesDocument)
{
    mApp.AddCommandList(ParseElement("<commandlist />"));
    mApp.AddPreferenceManager(ParseElement(kPreferences));
    ZPreferenceManager* preferences = mApp.GetPreferenceManager();
    EXPECT_STREQ(preferences->GetDocumentType()->GetName().c_str(), "Last");
    // No preferences document exists until a new-file message arrives.
    EXPECT_FALSE(preferences->GetPreferencesDocument());

    // Messages other than the new-file ones are ignored.
    preferences->HandleZMessage(boost::make_shared<ZMessage>(ZDOCSELECT)); // ignored, no throw

    auto create = boost::make_shared<ZMessage>(ZFILENEW);
    // The filename entry is required; without it the message throws.
    create->AddStringPtr("filename", boost::make_shared<ZString>("Preferences"));
    preferences->HandleZMessage(create);
    auto document = boost::dynamic_pointer_cast<ZPrefsDocument>(preferences->GetPreferencesDocument());
    ASSERT_TRUE(document);
    EXPECT_TRUE(document->IsKindOf("ZPrefsDocumentClass"));
    EXPECT_EQ(document->GetPreferences()->CountItems(), 0u);
}

TEST_F(ZPreferenceManagerTest, ErrorTexts)
{
    // XML without the inner documentmanager throws during construction.
    EXPECT_EQ(ExceptionText([&] { ZPreferenceManager(ParseElement("<preferencemanager />"), &mApp); }),
              "Couldn't find preferences document manager XML");
    ZPreferenceManager preferences(ParseElement(kPreferences), &mApp);
    // Both ZFILENEW and ZDOCUMENTNEW without a filename give the same text.
    EXPECT_EQ(ExceptionText([&] { preferences.HandleZMessage(boost::make_shared<ZMessage>(ZFILENEW)); }),
              "Couldn't find NewFileName in message");
    EXPECT_EQ(ExceptionText([&] { preferences.HandleZMessage(boost::make_shared<ZMessage>(ZDOCUMENTNEW)); }),
              "Couldn't find NewFileName in message");
    // Asking the application for a manager it was never given throws.
    EXPECT_EQ(ExceptionText([&] { mApp.GetPreferenceManager(); }),
              "Unable to return ZPreferenceManager because it doesn't exist.");
}
