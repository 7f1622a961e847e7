/*
 * Tests the file dialog layer with a ZScriptedFileDialog installed through SetFileDialog; it
 * replays queued answers and records each request it receives. RunOpenFileDialog and
 * RunSaveFileDialog build a request from file types, hand it to the installed dialog and turn the
 * answer into a ZDialogChoice holding path, title, extension and type index. TearDown puts the
 * previous dialog back.
 */
#include "ZFileDialog.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

using namespace osmy;

namespace {

class ZFileDialogTest : public ::testing::Test
{
protected:
    void SetUp() override { mPrevious = SetFileDialog(mDialog); }
    void TearDown() override { SetFileDialog(mPrevious); }
    boost::shared_ptr<ZScriptedFileDialog> mDialog = boost::make_shared<ZScriptedFileDialog>();
    boost::shared_ptr<ZFileDialog> mPrevious;
    // Filter indexes in requests and answers count from 1, so filter 1 is Preset (xml) and filter
    // 2 is Text (txt).
    const std::vector<ZDialogFileType> mTypes = {{"Preset", "xml"}, {"Text", "txt"}};
};

} // namespace

TEST_F(ZFileDialogTest, OpenListsAllPatternsInOneFilter)
{
    mDialog->AddAnswer("/home/u/My Presets/hiss.vqp");
    ZDialogChoice choice;
    ASSERT_TRUE(RunOpenFileDialog("Open preset", "Presets", {"vqp", "xml"}, choice));
    EXPECT_EQ(choice.path, "/home/u/My Presets/hiss.vqp");
    EXPECT_EQ(choice.title, "hiss.vqp");
    EXPECT_EQ(choice.extension, "vqp");

    auto requests = mDialog->GetRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, ZFileDialogRequest::Kind::Open);
    EXPECT_EQ(requests[0].title, "Open preset");
    // An open request puts every extension into one filter: label "Presets (*.vqp;*.xml)", pattern
    // "*.vqp;*.xml".
    EXPECT_EQ(requests[0].filters,
              (std::vector<ZFileDialogFilter>{{"Presets (*.vqp;*.xml)", "*.vqp;*.xml"}}));

    mDialog->AddCancel();
    EXPECT_FALSE(RunOpenFileDialog("Open preset", "Presets", {"vqp"}, choice));
    // Once the script is used up, further dialogs also return false.
    EXPECT_FALSE(RunOpenFileDialog("Open preset", "Presets", {"vqp"}, choice)) << "script exhausted";
}

TEST_F(ZFileDialogTest, SaveAppendsTheChosenTypesExtension)
{
    struct Case { const char* typed; int filter; const char* path; int type; const char* extension = nullptr; };
    // Typed "/tmp/a.txt" with filter 1 ends in txt, not the chosen xml type, so ".xml" is
    // appended; filter 2 picks txt and type index 1; an out-of-range filter falls back to the
    // first type; an extension that differs only in case keeps the typed spelling.
    const Case cases[] = {
        {"/tmp/a.txt", 1, "/tmp/a.txt.xml", 0}, // typed txt, chose the xml type
        {"/tmp/a.xml", 1, "/tmp/a.xml", 0},
        {"/tmp/a", 2, "/tmp/a.txt", 1},
        {"/tmp/v1.2/a", 1, "/tmp/v1.2/a.xml", 0}, // a dot in a folder is not an extension
        {"/tmp/a.txt", 9, "/tmp/a.txt.xml", 0},   // impossible filter index: first type
        {"/tmp/Upper.XML", 1, "/tmp/Upper.XML", 0, "XML"}, // the type's extension in other case
    };
    for (const Case& c : cases) {
        mDialog->AddAnswer(c.typed, c.filter);
        ZDialogChoice choice;
        ASSERT_TRUE(RunSaveFileDialog(mTypes, 1, choice)) << c.typed;
        EXPECT_EQ(choice.path, c.path);
        EXPECT_EQ(choice.typeIndex, c.type);
        EXPECT_EQ(choice.extension, c.extension ? c.extension : mTypes[size_t(c.type)].extension);
        // The title is the part of the path after the last slash.
        EXPECT_EQ(choice.title, choice.path.substr(choice.path.rfind('/') + 1));
    }
}

TEST_F(ZFileDialogTest, SaveFiltersPreselectTheCurrentType)
{
    ZFileDialogRequest request = MakeSaveRequest(mTypes, 1);
    EXPECT_EQ(request.kind, ZFileDialogRequest::Kind::Save);
    EXPECT_EQ(request.filters, (std::vector<ZFileDialogFilter>{{"Preset (*.xml)", "*.xml"},
                                                               {"Text (*.txt)", "*.txt"}}));
    // Current type 1, counted from 0, becomes filter index 2, counted from 1; an out-of-range type
    // such as -1 or 5 gives filter index 1.
    EXPECT_EQ(request.filterIndex, 2);
    EXPECT_EQ(request.defaultExtension, "txt");
    EXPECT_EQ(MakeSaveRequest(mTypes, -1).filterIndex, 1);
    EXPECT_EQ(MakeSaveRequest(mTypes, 5).filterIndex, 1);

    ZDialogChoice choice;
    // With no types, the save dialog returns false without sending a request.
    EXPECT_FALSE(RunSaveFileDialog({}, 0, choice)) << "no types: no dialog";
    EXPECT_TRUE(mDialog->GetRequests().empty());
}

TEST_F(ZFileDialogTest, DefaultDialogCancels)
{
    // Passing nullptr installs the default dialog, which cancels; TearDown restores the fixture's
    // saved dialog afterwards.
    SetFileDialog(nullptr);
    ZDialogChoice choice;
    EXPECT_FALSE(RunOpenFileDialog("t", "d", {"xml"}, choice));
}
