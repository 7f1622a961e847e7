/*
 * Tests a document built from a parsed XML doctype: its element tree, its document managers, its
 * class kinds and which element-change messages it records. The fixture turns the XML text into a
 * RecordingDocument tied to a TestApp, and ChangeNotice builds the message a changed element would
 * carry. Each test reads back the document's `changed` list, its element lookups or its manager
 * list.
 */
#include "DocumentTestSupport.h"

#include "ZDocumentManager.h"
#include "ZException.h"
#include "ZFile.h"
#include "ZFileType.h"
#include "ZTransactionManager.h"

#include <gtest/gtest.h>

using namespace osmy;
using namespace osmy::test;

namespace {

class ZDocumentTest : public ::testing::Test {
protected:
    boost::shared_ptr<RecordingDocument> Make(const std::string& text)
    {
        return boost::make_shared<RecordingDocument>(ParseElement(text), &mApp);
    }

    // Declared before mApp, so it is constructed first and destroyed last.
    ModulePrepared mModule;
    TestApp mApp;
};

// The id travels as a signed int32, so an id above INT32_MAX arrives negative; for example,
// 0xFFFFFFF0 is stored as -16.
boost::shared_ptr<ZMessage> ChangeNotice(int code, uint32_t id)
{
    auto message = boost::make_shared<ZMessage>(code);
    message->AddInt32("elementid", static_cast<int32_t>(id));
    return message;
}

} // namespace

TEST_F(ZDocumentTest, BareDocument)
{
    auto document = Make("<doctype name=\"Plain\" class=\"TestDocumentClass\" />");
    EXPECT_EQ(document->CountChildElements(), 0);
    EXPECT_EQ(document->GetDocumentManagerCount(), 0);
    EXPECT_TRUE(document->GetTransactionManager());
    // A new document comes with a transaction manager whose undo limit is 4096.
    EXPECT_EQ(document->GetTransactionManager()->GetUndoLimit(), 4096);
    EXPECT_TRUE(document->GetDocumentName().IsEmpty());
    EXPECT_STREQ(document->GetDocTypeName(), "");
    EXPECT_FALSE(document->IsModified());
    EXPECT_FALSE(document->GetFileType());
    // A null name leaves the type name empty rather than failing.
    document->SetDocTypeName(nullptr);
    EXPECT_STREQ(document->GetDocTypeName(), "");

    EXPECT_TRUE(document->IsKindOf("ZDocumentClass"));
    EXPECT_TRUE(document->IsKindOf("ZHandlerClass"));
    EXPECT_TRUE(document->IsKindOf("ZObject"));
    EXPECT_FALSE(document->IsKindOf("ZElementClass"));
}

TEST_F(ZDocumentTest, ElementsAndManagersFromXML)
{
    // Only the first <elements> block is read, so "Ignored" never exists. Only the exact class
    // name "ZFileDocumentManager" gives a file manager; the lower-case name, the name with a
    // trailing space and the missing class each still create some other manager.
    auto document = Make(
        "<doctype name=\"Doc\">"
        "<elements>"
        "<element class=\"ZElementClass\" name=\"Gain\" type=\"ZFLOAT\" />"
        "<element class=\"ZElementClass\" name=\"Group\"><subelements>"
        "<element class=\"ZElementClass\" name=\"Mode\" type=\"ZDISCRETE\" />"
        "</subelements></element>"
        "</elements>"
        "<elements><element class=\"ZElementClass\" name=\"Ignored\" /></elements>"
        "<documentmanagers>"
        "<documentmanager name=\"Files\" class=\"ZFileDocumentManager\" />"
        "<documentmanager name=\"Lower\" class=\"zfiledocumentmanager\" />"
        "<documentmanager name=\"Blank\" class=\"ZFileDocumentManager \" />"
        "<documentmanager name=\"None\" />"
        "</documentmanagers>"
        "</doctype>");
    // Two top-level elements, yet "Mode" is found below "Group", so FindChildElement searches the
    // subtree.
    EXPECT_EQ(document->CountChildElements(), 2);
    boost::shared_ptr<ZElement> found;
    EXPECT_TRUE(document->FindChildElement("Mode", found));
    EXPECT_FALSE(document->FindChildElement("Ignored", found));

    ASSERT_EQ(document->GetDocumentManagerCount(), 4);
    EXPECT_TRUE(dynamic_cast<ZFileDocumentManager*>(document->GetDocumentManager(0)));
    for (int i = 1; i < 4; ++i) {
        EXPECT_FALSE(dynamic_cast<ZFileDocumentManager*>(document->GetDocumentManager(i))) << i;
        EXPECT_TRUE(document->GetDocumentManager(i));
    }
    // An index past the count gives null rather than throwing.
    EXPECT_EQ(document->GetDocumentManager(4), nullptr);

    // Managers added after construction are expected to change nothing here, so the count stays 4.
    document->AddDocumentManagers(ParseElement("<managers><documentmanager name=\"x\" /></managers>"));
    EXPECT_EQ(document->GetDocumentManagerCount(), 4);
}

TEST_F(ZDocumentTest, UnregisteredElementClassFailsTheConstruction)
{
    // The exception from the unknown class leaves the constructor, so no document is returned.
    EXPECT_THROW(Make("<doctype><elements><element class=\"NoSuchClass\" name=\"x\" /></elements></doctype>"),
                 ZException);
}

// Notices name elements by identity; the document resolves them against its own tree only.
TEST_F(ZDocumentTest, ElementChangedResolvesOnlyItsOwnElements)
{
    auto document = Make("<doctype><elements>"
                         "<element class=\"ZElementClass\" name=\"Group\"><subelements>"
                         "<element class=\"ZElementClass\" name=\"Deep\" type=\"ZFLOAT\" />"
                         "</subelements></element>"
                         "</elements></doctype>");
    boost::shared_ptr<ZElement> deep;
    ASSERT_TRUE(document->FindChildElement("Deep", deep));
    ZElement stranger("Stranger", ZFLOAT, &mApp);

    // Only this first message may be recorded. The stranger's id is not in the tree, 0xFFFFFFF0
    // names nothing, ZELEMENTUPDATED has the wrong code and the last message carries no id.
    document->HandleZMessage(ChangeNotice(ZELEMENTCHANGED, deep->GetElementId()));
    document->HandleZMessage(ChangeNotice(ZELEMENTCHANGED, stranger.GetElementId()));
    document->HandleZMessage(ChangeNotice(ZELEMENTCHANGED, 0xFFFFFFF0u));
    document->HandleZMessage(ChangeNotice(ZELEMENTUPDATED, deep->GetElementId()));
    document->HandleZMessage(boost::make_shared<ZMessage>(ZELEMENTCHANGED));
    ASSERT_EQ(document->changed.size(), 1u);
    EXPECT_EQ(document->changed[0], deep.get());
}

TEST_F(ZDocumentTest, RealNoticeReachesTheDocumentThroughItsLooper)
{
    auto document = Make("<doctype><elements>"
                         "<element class=\"ZElementClass\" name=\"Gain\" type=\"ZFLOAT\" />"
                         "</elements></doctype>");
    boost::shared_ptr<ZElement> gain;
    ASSERT_TRUE(document->FindChildElement("Gain", gain));
    // The real path: the element tells its handlers, the non-silent set marks it, PostMarkedChange
    // queues the notice and DrainQueue delivers it.
    gain->AddHandler(document.get());
    gain->SetZFloat(0.5f, false);
    gain->PostMarkedChange();
    mApp.DrainQueue();
    // The handler is removed before the ASSERT, which could return early and leave the element
    // pointing at the document.
    gain->RemoveHandler(document.get());
    ASSERT_EQ(document->changed.size(), 1u);
    EXPECT_EQ(document->changed[0], gain.get());
}
