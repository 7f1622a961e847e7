/*
 * Tests for the document manager, which builds documents from the doctype entries in its XML and
 * keeps an ordered list with a current index. Messages the manager does not handle itself go to
 * the current document. ZFileDocumentManager adds file types, chosen by extension. It builds
 * documents from files and, in SDI mode, replaces the current document instead of appending.
 * RecordingDocument logs its lifecycle hooks and received messages, which is how the tests watch
 * the manager's calls.
 */
#include "DocumentTestSupport.h"

#include "ZDocumentManager.h"
#include "ZException.h"
#include "ZFile.h"
#include "ZFileType.h"

#include <gtest/gtest.h>

using namespace osmy;
using namespace osmy::test;

namespace {

// One document type, named "Media File", made by the test class TestDocumentClass.
const char* const kTypes = "<documenttypes><doctype name=\"Media File\" class=\"TestDocumentClass\" /></documenttypes>";

class ZDocumentManagerTest : public ::testing::Test {
protected:
    // Wraps attributes and body in a documentmanager tag. The body defaults to kTypes.
    std::unique_ptr<ZDocumentManager> Make(const std::string& attributes, const std::string& body = kTypes)
    {
        return std::make_unique<ZDocumentManager>(
            ParseElement("<documentmanager " + attributes + ">" + body + "</documentmanager>"), &mApp);
    }

    // The document type is chosen by the string stored under "filename".
    static boost::shared_ptr<ZMessage> FileNew(const char* name)
    {
        auto message = boost::make_shared<ZMessage>(ZFILENEW);
        message->AddStringPtr("filename", boost::make_shared<ZString>(name));
        return message;
    }

    static boost::shared_ptr<ZMessage> WithDocument(int code, const boost::shared_ptr<ZDocument>& document)
    {
        auto message = boost::make_shared<ZMessage>(code);
        message->AddDocument("Document", document);
        return message;
    }

    // Returns an empty pointer when the index is out of range or the document is not a
    // RecordingDocument.
    static boost::shared_ptr<RecordingDocument> At(ZDocumentManager& manager, int index)
    {
        return boost::dynamic_pointer_cast<RecordingDocument>(manager.GetDocument(index));
    }

    ModulePrepared mModule;
    TestApp mApp;
};

} // namespace

TEST_F(ZDocumentManagerTest, NewDocumentsAreNamedAndAppended)
{
    auto manager = Make("name=\"Media File\" type=\"sdi\"");
    EXPECT_FALSE(manager->IsMDI());
    manager->HandleZMessage(FileNew("Media File"));
    manager->HandleZMessage(FileNew("Media File"));
    ASSERT_EQ(manager->GetDocumentCount(), 2); // NewDocument appends, even in SDI
    EXPECT_EQ(manager->GetCurrentIndex(), 0);
    // Names are built as "Untitled ", the type name and a running count starting at 1.
    EXPECT_EQ(At(*manager, 0)->GetDocumentName().ToUTF8String(), "Untitled Media File 1");
    EXPECT_EQ(At(*manager, 1)->GetDocumentName().ToUTF8String(), "Untitled Media File 2");
    EXPECT_STREQ(At(*manager, 1)->GetDocTypeName(), "Media File");
    // Creation calls only the created hook on the document.
    EXPECT_EQ(At(*manager, 0)->hooks, std::vector<std::string>{"created"});
}

TEST_F(ZDocumentManagerTest, UnmatchedMessagesGoToTheCurrentDocument)
{
    auto manager = Make("name=\"Media File\"");
    manager->HandleZMessage(FileNew("Other")); // no document yet: nothing happens
    EXPECT_EQ(manager->GetDocumentCount(), 0);

    manager->HandleZMessage(FileNew("Media File"));
    // A FileNew for an unknown type is not dropped once a document exists; it goes to the current
    // document.
    manager->HandleZMessage(FileNew("Other"));
    auto next = boost::make_shared<ZMessage>(ZDOCNEXT);
    // A DocNextName naming another manager is also forwarded rather than acted on.
    next->AddItem("DocNextName", std::string("Another Manager"));
    manager->HandleZMessage(next);
    manager->HandleZMessage(boost::make_shared<ZMessage>(ZQUIT));
    // The first document received all three forwarded messages, in order.
    EXPECT_EQ(At(*manager, 0)->received, (std::vector<int>{ZFILENEW, ZDOCNEXT, ZQUIT}));

    // Each message kind throws when its required field is missing, and each error text names the
    // missing field.
    EXPECT_EQ(ExceptionText([&] { manager->HandleZMessage(boost::make_shared<ZMessage>(ZFILENEW)); }),
              "Couldn't find NewFileName in message");
    EXPECT_EQ(ExceptionText([&] { manager->HandleZMessage(boost::make_shared<ZMessage>(ZDOCNEXT)); }),
              "Couldn't find DocNextName in message");
    EXPECT_EQ(ExceptionText([&] { manager->HandleZMessage(boost::make_shared<ZMessage>(ZDOCPREV)); }),
              "Couldn't find DocPrevName in message");
    EXPECT_EQ(ExceptionText([&] { manager->HandleZMessage(boost::make_shared<ZMessage>(ZDOCCLOSE)); }),
              "Couldn't find Document in message");
}

TEST_F(ZDocumentManagerTest, IndexRules)
{
    auto manager = Make("name=\"M\"", "<documenttypes><doctype name=\"M\" class=\"TestDocumentClass\" /></documenttypes>");
    // With no documents, moving next or previous leaves the index at 0.
    manager->NextDocument();
    manager->PreviousDocument();
    EXPECT_EQ(manager->GetCurrentIndex(), 0);
    for (int i = 0; i < 3; ++i)
        manager->HandleZMessage(FileNew("M"));

    // Indexes wrap around: with 3 documents, -1 becomes 2 and 3 becomes 0.
    manager->SetCurrentIndex(-1);
    EXPECT_EQ(manager->GetCurrentIndex(), 2);
    manager->SetCurrentIndex(3);
    EXPECT_EQ(manager->GetCurrentIndex(), 0);
    // Moving previous from 0 wraps to 2, and moving next from 2 wraps back to 0.
    manager->PreviousDocument();
    EXPECT_EQ(manager->GetCurrentIndex(), 2);
    manager->NextDocument();
    EXPECT_EQ(manager->GetCurrentIndex(), 0);

    auto next = boost::make_shared<ZMessage>(ZDOCNEXT);
    next->AddItem("DocNextName", std::string("M"));
    // A DocNextName matching this manager's own name moves the index from 0 to 1.
    manager->HandleZMessage(next);
    EXPECT_EQ(manager->GetCurrentIndex(), 1);

    // After removing the document at index 1, two remain and the index is 0.
    manager->RemoveCurrentDocument();
    EXPECT_EQ(manager->GetDocumentCount(), 2);
    EXPECT_EQ(manager->GetCurrentIndex(), 0);
    // Out-of-range indexes in either direction return an empty pointer.
    EXPECT_FALSE(manager->GetDocument(2));
    EXPECT_FALSE(manager->GetDocument(-1));
}

TEST_F(ZDocumentManagerTest, CloseAndSelect)
{
    mApp.AddAudioManager(nullptr);
    auto manager = Make("name=\"Media File\"");
    manager->HandleZMessage(FileNew("Media File"));
    auto only = At(*manager, 0);
    mApp.DrainQueue();
    mApp.audio->messages.clear();

    // A refused close leaves the document in place and sends it no message.
    only->closable = false; // refusal: nothing changes, nothing is passed on
    manager->HandleZMessage(WithDocument(ZDOCCLOSE, only));
    EXPECT_EQ(manager->GetDocumentCount(), 1);
    EXPECT_TRUE(only->received.empty());

    only->closable = true; // the only document: a close notice and no change notice
    manager->HandleZMessage(WithDocument(ZDOCCLOSE, only));
    mApp.DrainQueue();
    EXPECT_EQ(manager->GetDocumentCount(), 0);
    // Only ZDOCUMENTCLOSED arrives at audio; it carries the closed document under "CloseDocument".
    ASSERT_EQ(mApp.audio->Codes(), std::vector<int>{ZDOCUMENTCLOSED});
    boost::shared_ptr<ZDocument> closed;
    EXPECT_TRUE(mApp.audio->messages[0]->FindDocument("CloseDocument", &closed));
    EXPECT_EQ(closed, only);

    for (int i = 0; i < 3; ++i)
        manager->HandleZMessage(FileNew("Media File"));
    mApp.DrainQueue();
    mApp.audio->messages.clear();
    auto third = At(*manager, 2);
    // Selecting moves the index to the document, passes it the ZDOCSELECT message, and announces
    // the change.
    manager->HandleZMessage(WithDocument(ZDOCSELECT, third));
    mApp.DrainQueue();
    EXPECT_EQ(manager->GetCurrentIndex(), 2);
    EXPECT_EQ(third->received, std::vector<int>{ZDOCSELECT});
    ASSERT_EQ(mApp.audio->Codes(), std::vector<int>{ZDOCUMENTCHANGED});

    // Closing an earlier document keeps the same document current.
    manager->HandleZMessage(WithDocument(ZDOCCLOSE, At(*manager, 0)));
    // Removing index 0 shifts the current index down, so the same document stays current.
    EXPECT_EQ(manager->GetCurrentDocument(), third);
}

TEST_F(ZDocumentManagerTest, TypesAndTags)
{
    // Only the exact lowercase "sdi" selects SDI. "SDI" and a missing type both give MDI.
    EXPECT_TRUE(Make("name=\"A\" type=\"SDI\"")->IsMDI());
    EXPECT_TRUE(Make("name=\"A\"")->IsMDI());
    EXPECT_FALSE(Make("name=\"A\" type=\"sdi\"")->IsMDI());

    // Each constructor checks its root tag and throws a message naming the expected tag.
    EXPECT_EQ(ExceptionText([&] { ZDocumentManager(ParseElement("<manager />"), &mApp); }),
              "ZDocumentManager::ZDocumentManager,  XML tag is not a <documentmanager>.");
    EXPECT_EQ(ExceptionText([&] { Make("name=\"A\"")->AddDocumentTypes(ParseElement("<types />")); }),
              "ZDocumentManager::AddDocumentTypes,  XML tag is not a <documenttypes>.");
    EXPECT_EQ(ExceptionText([&] { ZDocumentType(ParseElement("<type />")); }),
              "ZDocumentType::ZDocumentType,  XML tag is not a <doctype>.");
    EXPECT_EQ(ExceptionText([&] { ZFileType(ParseElement("<type />")); }),
              "ZFileType::ZFileType,  XML tag is not a <filetype>.");
}

TEST_F(ZDocumentManagerTest, FileTypes)
{
    ZFileDocumentManager manager(
        ParseElement("<documentmanager name=\"Media File\" class=\"ZFileDocumentManager\">"
                     "<filetypes>"
                     "<filetype docclass=\"TestDocumentClass\" winext=\"wav\" mactype=\"WAVE\" "
                     "mimetype=\"audio/wav\" description=\"Wave files\" />"
                     "<filetype docclass=\"TestDocumentClass\" winext=\"None\" />"
                     "<filetype docclass=\"Nothing\" winext=\"aif\" mactype=\"AIF\" />"
                     "</filetypes></documentmanager>"),
        &mApp);
    auto types = manager.GetFileTypes();
    // Three entries give two file types; the entry with docclass Nothing is not kept.
    ASSERT_EQ(types.size(), 2u);
    // The four-character mactype "WAVE" is stored as one 32-bit value, one byte per character in
    // order. A missing mactype gives 0.
    EXPECT_EQ(types[0]->GetMacType(), 0x57415645u);
    EXPECT_EQ(types[0]->GetMimeType(), "audio/wav");
    EXPECT_EQ(types[0]->GetDescription().ToUTF8String(), "Wave files");
    EXPECT_EQ(types[1]->GetMacType(), 0u);

    ZFileType made;
    // A mactype of five characters gives 0, and a null mime type gives an empty string.
    made.SetMacType("ABCDE");
    made.SetMimeType(nullptr);
    EXPECT_EQ(made.GetMacType(), 0u);
    EXPECT_EQ(made.GetMimeType(), "");

    auto wav = boost::make_shared<ZFile>(ZString("a"), ZString("/tmp/a.wav"), ZString("wav"));
    auto txt = boost::make_shared<ZFile>(ZString("a"), ZString("/tmp/a.txt"), ZString("txt"));
    // CanOpenFile goes by the file's extension: wav is accepted and txt is not.
    EXPECT_TRUE(manager.CanOpenFile(wav));
    EXPECT_FALSE(manager.CanOpenFile(txt));

    // No file type accepts it, or no document type makes its class: a clear error.
    EXPECT_EQ(ExceptionText([&] { manager.CreateDocument(txt, nullptr); }), "Document type failed to instanciate.");
    // The same error arises when no file type accepts the file, when no doctype exists to build
    // the class, and when the file is null.
    EXPECT_EQ(ExceptionText([&] { manager.CreateDocument(wav, nullptr); }), "Document type failed to instanciate.");
    EXPECT_EQ(ExceptionText([&] { manager.CreateDocument(nullptr, nullptr); }),
              "Document type failed to instanciate.");
}

TEST_F(ZDocumentManagerTest, FileManagerCreatesFromFilesInSDI)
{
    mApp.AddCommandList(ParseElement("<commandlist />"));
    ZFileDocumentManager manager(
        ParseElement("<documentmanager name=\"Media File\" type=\"sdi\">"
                     "<documenttypes><doctype name=\"Media File\" class=\"TestDocumentClass\" /></documenttypes>"
                     "<filetypes><filetype docclass=\"TestDocumentClass\" winext=\"wav\" /></filetypes>"
                     "</documentmanager>"),
        &mApp);
    auto wav = boost::make_shared<ZFile>(ZString("a"), ZString("/tmp/a.wav"), ZString("wav"));
    auto open = boost::make_shared<ZMessage>(ZFILEOPEN);
    open->AddStringPtr("doctype", boost::make_shared<ZString>("Media File"));
    open->AddItem("file", wav);
    // ZFILEOPEN builds a document of the named doctype from the file and attaches the matching
    // file type.
    manager.HandleZMessage(open);
    ASSERT_EQ(manager.GetDocumentCount(), 1);
    auto first = At(manager, 0);
    // A document built from a file gets both the created and the end hooks.
    EXPECT_EQ(first->hooks, (std::vector<std::string>{"created", "end"}));
    EXPECT_TRUE(first->GetFileType());
    EXPECT_STREQ(first->GetDocTypeName(), "Media File");

    // SDI: a new document replaces the current one; BeginChange went to the old one.
    manager.HandleZMessage(FileNew("Media File"));
    // Unlike the plain manager, this SDI file manager replaces the current document instead of
    // appending.
    ASSERT_EQ(manager.GetDocumentCount(), 1);
    EXPECT_NE(At(manager, 0), first);
    // The old document's last hook is begin, called before it was replaced.
    EXPECT_EQ(first->hooks.back(), "begin");
}

TEST_F(ZDocumentManagerTest, MDIFileManagerNeedsAWindowManager)
{
    ZFileDocumentManager manager(
        ParseElement("<documentmanager name=\"Media File\" class=\"ZFileDocumentManager\">"
                     "<documenttypes><doctype name=\"Media File\" class=\"TestDocumentClass\" /></documenttypes>"
                     "</documentmanager>"),
        &mApp);
    // With no type attribute the manager is MDI, and creating a document then needs the app's
    // WindowManager; without one it throws.
    EXPECT_EQ(ExceptionText([&] { manager.HandleZMessage(FileNew("Media File")); }),
              "Unable to open document because there is no WindowManager.");
}
