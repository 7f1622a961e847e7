/*
 * Drives ZWinDropTarget through scripted drags against a file manager that knows only the wav
 * extension and records the paths it is asked to open. The target keeps a verdict on whether the
 * last entered drag held an openable file, and DragLeave resets it. Drop opens a file only after
 * an accepted drag whose keys ask for an effect the target grants. The static helpers MakeFile and
 * PathsFromUriList are tested directly.
 */
#include "DocumentTestSupport.h"

#include "ZDocumentManager.h"
#include "ZFile.h"
#include "ZWinDropTarget.h"

#include <gtest/gtest.h>

using namespace osmy;
using namespace osmy::test;

namespace {

// A file manager for WAV files that records what it is asked to open.
class RecordingFileManager : public ZFileDocumentManager {
public:
    explicit RecordingFileManager(ZLooper* looper)
        : ZFileDocumentManager(ParseElement("<documentmanager name=\"Media File\" class=\"ZFileDocumentManager\">"
                                            "<filetypes><filetype docclass=\"TestDocumentClass\" winext=\"wav\" />"
                                            "</filetypes></documentmanager>"),
                               looper)
    {
    }
    // Records the path instead of opening a document, so tests can see which file a drop chose.
    void NewMediaDocument(boost::shared_ptr<ZFile> file) override { opened.push_back(file->GetPath().ToUTF8String()); }
    std::vector<std::string> opened;
};

class ZWinDropTargetTest : public ::testing::Test {
protected:
    // Members are built in declaration order. The app must exist before the manager takes it as
    // its looper, and the manager must exist before the target keeps a pointer to it.
    ModulePrepared mModule;
    TestApp mApp;
    RecordingFileManager mManager{&mApp};
    ZWinDropTarget mTarget{ZWindowHandle{7}, &mManager};
};

constexpr uint32_t kAll = kDropEffectCopy | kDropEffectMove | kDropEffectLink;

} // namespace

TEST_F(ZWinDropTargetTest, EffectsFromKeysAndAllowedEffects)
{
    // With no keys, the first allowed effect of copy, move and link is chosen. Control asks for
    // copy and Shift for move, and a request outside the allowed set gives none.
    const struct {
        uint32_t keys;
        uint32_t allowed;
        uint32_t chosen;
    } cases[] = {
        {0, kAll, kDropEffectCopy},
        {0, kDropEffectMove | kDropEffectLink, kDropEffectMove},
        {0, kDropEffectLink, kDropEffectLink},
        {0, kDropEffectNone, kDropEffectNone},
        {kDropKeyControl, kAll, kDropEffectCopy},
        {kDropKeyControl, kDropEffectMove, kDropEffectNone},
        {kDropKeyShift, kAll, kDropEffectMove},
        {kDropKeyShift, kDropEffectCopy, kDropEffectNone},
        {kDropKeyControl | kDropKeyShift, kAll, kDropEffectNone}, // a link is never granted on request
    };
    ZScriptedDropData wav({"/music/a.wav"});
    for (const auto& c : cases) {
        // The effect is both input and output, so it is reset to the allowed set before each call.
        uint32_t effect = c.allowed;
        EXPECT_EQ(mTarget.DragEnter(wav, c.keys, ZPoint(), effect), ZWinDropTarget::kOK);
        EXPECT_EQ(effect, c.chosen) << c.keys << " " << c.allowed;
        effect = c.allowed;
        mTarget.DragOver(c.keys, ZPoint(), effect);
        EXPECT_EQ(effect, c.chosen) << c.keys << " " << c.allowed;
    }
}

TEST_F(ZWinDropTargetTest, OnlyDragsWithAnOpenableFileAreAccepted)
{
    const struct {
        ZScriptedDropData data;
        bool accepted;
    } cases[] = {
        {ZScriptedDropData({"/a/b.txt", "/a/c.WAV"}), true}, // the second, matched without case
        {ZScriptedDropData({"/a/b.txt", "/a/wav"}), false},
        {ZScriptedDropData({"/a.wav/readme"}), false}, // a folder's dot is no extension
        {ZScriptedDropData({}), false},
        {ZScriptedDropData({"/a/c.wav"}, false), false},       // no file list offered
        {ZScriptedDropData({"/a/c.wav"}, true, false), false}, // offered but not delivered
        {ZScriptedDropData({std::string("/a/x\0.wav", 9)}), false},
    };
    // One target serves every case, so each DragEnter must replace the previous drag's verdict. An
    // accepted drag with no keys and every effect allowed gets copy.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        uint32_t effect = kAll;
        mTarget.DragEnter(cases[i].data, 0, ZPoint(), effect);
        EXPECT_EQ(mTarget.IsAcceptable(), cases[i].accepted) << i;
        EXPECT_EQ(effect, cases[i].accepted ? kDropEffectCopy : kDropEffectNone) << i;
    }
    mTarget.DragLeave();
    EXPECT_FALSE(mTarget.IsAcceptable());
}

TEST_F(ZWinDropTargetTest, ADropOpensTheFirstOpenableFileWhole)
{
    // Far beyond the old 260-character limit, with non-ASCII names.
    std::string longPath = "/tmp";
    // Each piece adds 8 ASCII bytes and 5 bytes of two multi-byte UTF-8 characters, so the path
    // ends just past 1500 bytes.
    while (longPath.size() < 1500)
        longPath += "/Ordner-\xC3\xBC\xE2\x82\xAC";
    longPath += "/Aufnahme \xC3\xA4.wav";
    ZScriptedDropData data({"/notes.txt", longPath, "/second.wav"});

    uint32_t effect = kAll;
    mTarget.DragEnter(data, 0, ZPoint(), effect);
    effect = kAll;
    // Only the first openable entry is opened: the text file is skipped and "/second.wav" is
    // ignored. The drop also reports no effect back even when it succeeds.
    EXPECT_EQ(mTarget.Drop(data, 0, ZPoint(), effect), ZWinDropTarget::kOK);
    EXPECT_EQ(effect, kDropEffectNone);
    EXPECT_EQ(mManager.opened, std::vector<std::string>{longPath});

    // MakeFile keeps the full path, takes the last component as the name, and takes the extension
    // without its dot.
    boost::shared_ptr<ZFile> file = ZWinDropTarget::MakeFile(longPath);
    EXPECT_EQ(file->GetPath().ToUTF8String(), longPath);
    EXPECT_EQ(file->GetName().ToUTF8String(), "Aufnahme \xC3\xA4.wav");
    EXPECT_EQ(file->GetExtension().ToUTF8String(), "wav");
}

TEST_F(ZWinDropTargetTest, ADropWithoutAnAcceptedDragFails)
{
    ZScriptedDropData text({"/a.txt"});
    uint32_t effect = kAll;
    mTarget.DragEnter(text, 0, ZPoint(), effect);
    effect = kAll;
    EXPECT_EQ(mTarget.Drop(text, 0, ZPoint(), effect), ZWinDropTarget::kFailed);
    EXPECT_EQ(effect, kDropEffectNone);

    // Accepted, but the keys ask for a link.
    ZScriptedDropData wav({"/a.wav"});
    // effect enters this call as none, left over from the failed drop, and is set to every effect
    // again before the drop.
    mTarget.DragEnter(wav, 0, ZPoint(), effect);
    effect = kAll;
    EXPECT_EQ(mTarget.Drop(wav, kDropKeyControl | kDropKeyShift, ZPoint(), effect), ZWinDropTarget::kFailed);

    // Without a manager nothing is acceptable.
    ZWinDropTarget bare(ZWindowHandle{1}, nullptr);
    effect = kAll;
    bare.DragEnter(wav, 0, ZPoint(), effect);
    EXPECT_FALSE(bare.IsAcceptable());
    EXPECT_EQ(bare.Drop(wav, 0, ZPoint(), effect), ZWinDropTarget::kFailed);
    EXPECT_TRUE(mManager.opened.empty());
}

TEST_F(ZWinDropTargetTest, UriListsGiveLocalPaths)
{
    const struct {
        const char* list;
        std::vector<std::string> paths;
    } cases[] = {
        {"file:///home/u/a%20b.wav\r\nfile:///tmp/c.wav\r\n", {"/home/u/a b.wav", "/tmp/c.wav"}},
        {"# comment\nFILE://localhost/x/%C3%A4.wav", {"/x/\xC3\xA4.wav"}},
        {"file:/plain/path.wav\n", {"/plain/path.wav"}},
        {"http://example.com/a.wav\nfile://otherhost/a.wav\nfile:relative.wav\n\n", {}},
        {"file:///bad%2/%zz%", {"/bad%2/%zz%"}},
        {"file:///nul%00.wav", {}},
        {"file://localhost", {}},
    };
    // Lines may end in CRLF or LF, and the scheme may be in any case. Comment lines, blank lines,
    // other schemes, hosts other than localhost and relative references give nothing. Broken
    // percent escapes stay as written, while an escape decoding to a zero byte drops its path.
    for (const auto& c : cases)
        EXPECT_EQ(ZWinDropTarget::PathsFromUriList(c.list), c.paths) << c.list;
}
