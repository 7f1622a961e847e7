/*
 * Checks the edit list, which plays a timeline made of edits over source audio. Read copies source
 * frames, pads with silence past the end and moves the position on by the frames asked. FindEditAt
 * picks the topmost edit, which is the first one added, and the stretch that edit alone covers.
 * The length only changes on UpdateLength, so tests that add edits call it before reading or
 * searching. Further cases cover mixdown modes, clones that keep the identifier, and InsertAudio
 * splitting an edit without changing what is read.
 */
#include "AudioDataTestSupport.h"

#include "zlib/common/ExpectZException.h"

#include "ZAudioEDL.h"
#include "ZAudioEdit.h"
#include "ZException.h"
#include "ZUniqueId.h"

#include <gtest/gtest.h>

using namespace osmy;
using namespace osmy::test;

namespace {

// Makes an edit over the given timeline range that reads the same number of frames from
// sourceStart, with channel c mapped to source channel c.
ZAudioEditPtr Edit(const boost::shared_ptr<ZAudioData>& source, ZRange edit, int64_t sourceStart)
{
    std::vector<int> map;
    for (int c = 0; c < source->GetChannels(); ++c)
        map.push_back(c);
    return ZAudioEditPtr(
        new ZAudioEdit(source, nullptr, edit, ZRange::FromStartLength(sourceStart, edit.GetLength()), map, nullptr));
}

} // namespace

TEST(ZAudioEDLTest, ReadsTheSourceThenSilenceAndAdvancesByTheFramesAsked)
{
    auto source = Audio(2, 1000);
    // A single edit maps timeline 0-1000 onto source 0-1000, so frame f reads Ramp(f).
    ZAudioEDL list(source, ZRange(0, 1000), ZRange(0, 1000));
    EXPECT_EQ(list.GetLength(), 1000);
    EXPECT_EQ(list.GetChannels(), 2);
    EXPECT_EQ(list.GetSampleRate(), 48000.0f);
    EXPECT_EQ(list.GetMixdownMode(), ZAudioEDL::kLayered);
    Channels out(2, 100, 9.0f);
    // Reading 100 frames from 950 gives 50 source frames, 950 to 999, then 50 zeros over the 9.0
    // fill. The return is 100, the frames asked, not the frames found.
    EXPECT_EQ(list.Read(out.get(), 2, 100, 950), 100);
    for (int c = 0; c < 2; ++c) {
        EXPECT_EQ(out.at(c, 0), Ramp(950, c));
        EXPECT_EQ(out.at(c, 49), Ramp(999, c));
        EXPECT_EQ(out.at(c, 50), 0.0f);
        EXPECT_EQ(out.at(c, 99), 0.0f);
    }
    // The position moves on by the frames asked, 950 + 100, even past the length.
    EXPECT_EQ(list.GetPosition(), 1050);
    // SetPosition clamps to the range 0 to length - 1: 5000 becomes 999 and -3 becomes 0.
    list.SetPosition(5000);
    EXPECT_EQ(list.GetPosition(), 999);
    list.SetPosition(-3);
    EXPECT_EQ(list.GetPosition(), 0);

    ZAudioEDL empty(source, ZRange(0, 0), ZRange(0, 0));
    empty.SetPosition(5);
    EXPECT_EQ(empty.GetPosition(), 0) << "an empty list stays at 0, never -1";
}

TEST(ZAudioEDLTest, BufferCountsAndLengthsAreChecked)
{
    ZAudioEDL list(Audio(2, 1000), ZRange(0, 1000), ZRange(0, 1000));
    Channels one(1, 100);
    // One buffer for a two-channel list throws, and so do buffers of 10 frames asked for 100.
    EXPECT_THROW(list.Read(one.get(), 1, 100, 0), ZException);
    Channels shortOnes(2, 10);
    EXPECT_THROW(list.Read(shortOnes.get(), 2, 100, 0), ZException);
    // A request for zero frames is not rejected, even with the short buffers.
    EXPECT_EQ(list.Read(shortOnes.get(), 2, 0, 0), 0);
}

TEST(ZAudioEDLTest, FindEditAtGivesTheTopmostEditAndItsUncoveredStretch)
{
    auto source = Audio(1, 5000);
    // Each row builds a list from its ranges, then asks which edit covers frame and which stretch
    // that answer holds for.
    struct Row
    {
        const char* what;
        std::vector<ZRange> edits; // the first made by the constructor, added first, lies on top
        int64_t frame;
        int expectedEdit; // index into edits, -1 for none
        ZRange stretch;
    };
    // In the overlap rows, 500-1000 belongs to the top edit, so the lower edit's stretch is what
    // is left, 1000-1500. In the last two rows the top edit splits the lower one, and the stretch
    // is the side that holds the frame: 600-1000 for 800 and 0-400 for 100. In the gap row no edit
    // answers, but the stretch 100-300 is still given.
    const Row rows[] = {
        {"single", {ZRange(0, 1000)}, 10, 0, ZRange(0, 1000)},
        {"overlap, top", {ZRange(0, 1000), ZRange(500, 1500)}, 700, 0, ZRange(0, 1000)},
        {"overlap, below", {ZRange(0, 1000), ZRange(500, 1500)}, 1200, 1, ZRange(1000, 1500)},
        {"gap", {ZRange(0, 100), ZRange(300, 400)}, 200, -1, ZRange(100, 300)},
        {"inside, after the top edit", {ZRange(400, 600), ZRange(0, 1000)}, 800, 1, ZRange(600, 1000)},
        {"inside, before the top edit", {ZRange(400, 600), ZRange(0, 1000)}, 100, 1, ZRange(0, 400)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ZAudioEDL list(source, row.edits[0], ZRange::FromStartLength(0, row.edits[0].GetLength()));
        // The constructor's edit is taken from the insertion list so that the indices in edits
        // match those in the rows.
        std::vector<ZAudioEditPtr> edits = {list.GetEditsByInsertion().GetItems()[0]};
        for (std::size_t i = 1; i < row.edits.size(); ++i) {
            edits.push_back(Edit(source, row.edits[i], 0));
            list.AddEdit(edits.back());
        }
        // AddEdit leaves the length as it was, so the length is updated before searching.
        list.UpdateLength();
        ZAudioEditPtr edit;
        boost::shared_ptr<ZRange> stretch;
        EXPECT_EQ(list.FindEditAt(row.frame, edit, stretch), row.expectedEdit >= 0);
        EXPECT_EQ(edit, row.expectedEdit >= 0 ? edits[static_cast<std::size_t>(row.expectedEdit)] : nullptr);
        ASSERT_TRUE(stretch);
        EXPECT_EQ(*stretch, row.stretch);
    }
    ZAudioEDL list(source, ZRange(0, 1000), ZRange(0, 1000));
    ZAudioEditPtr untouched;
    boost::shared_ptr<ZRange> none;
    // Frame 1000 is past the end of the only edit: the call fails and leaves stretch empty rather
    // than giving a gap.
    EXPECT_FALSE(list.FindEditAt(1000, untouched, none));
    EXPECT_FALSE(none);
}

TEST(ZAudioEDLTest, LengthIsTheGreatestEndWhateverTheOrder)
{
    auto source = Audio(1, 5000);
    ZAudioEDL list(source, ZRange(0, 1000), ZRange(0, 1000));
    list.AddEdit(Edit(source, ZRange(2000, 2500), 0));
    EXPECT_EQ(list.GetLength(), 1000) << "adding does not change the length";
    list.AddEdit(Edit(source, ZRange(100, 200), 0));
    // The length is the greatest edit end, 2500, even though the last edit added ends at 200.
    list.UpdateLength();
    EXPECT_EQ(list.GetLength(), 2500);
}

TEST(ZAudioEDLTest, ClonesShareTheIdentifierAndReadAlike)
{
    auto source = Audio(1, 3000);
    // The first edit plays source 500-2500 over timeline 0-2000; the added edit plays source
    // 0-1000 over timeline 1500-2500.
    ZAudioEDL list(source, ZRange(0, 2000), ZRange(500, 2500));
    list.AddEdit(Edit(source, ZRange(1500, 2500), 0));
    list.UpdateLength();
    // Clone(3) gives an edit list holding copies of its edits; the lock name of the start-sorted
    // list is not carried over.
    auto clone = boost::dynamic_pointer_cast<ZAudioEDL>(list.Clone(3));
    ASSERT_TRUE(clone);
    EXPECT_EQ(clone->GetUniqueId(), list.GetUniqueId());
    EXPECT_EQ(clone->GetEditsByStart().GetLock().GetName(), "");
    EXPECT_EQ(list.GetEditsByStart().GetLock().GetName(), "AudioEdit");
    EXPECT_NE(clone->GetEditsByInsertion().GetItems()[0], list.GetEditsByInsertion().GetItems()[0]);
    // A list built anew gets an identifier of its own, unlike the clone.
    EXPECT_FALSE(ZAudioEDL(source, ZRange(0, 1), ZRange(0, 1)).GetUniqueId()->Equals(*list.GetUniqueId()));

    // Both reads run 100 frames past the length of 2500 and must agree frame by frame; frame 1000
    // reads source 500 + 1000.
    Channels a(1, 2600), b(1, 2600);
    list.Read(a.get(), 1, 2600, 0);
    clone->Read(b.get(), 1, 2600, 0);
    for (int i = 0; i < 2600; ++i)
        ASSERT_EQ(a.at(0, i), b.at(0, i)) << i;
    EXPECT_EQ(a.at(0, 1000), Ramp(1500)) << "the first edit lies on top";
}

TEST(ZAudioEDLTest, MixdownModes)
{
    // Every source frame is 0.25, so sums and silence are easy to see; edits 0-1000 and 500-1500
    // overlap over 500-1000.
    auto source = Audio(1, 5000, [](int, int64_t) { return 0.25f; });
    ZAudioEDL list(source, ZRange(0, 1000), ZRange(0, 1000));
    list.AddEdit(Edit(source, ZRange(500, 1500), 0));
    list.UpdateLength();
    Channels out(1, 100, 9.0f);

    list.SetMixdownMode(ZAudioEDL::kSum);
    // Reading from 950, out frame 0 lies in the overlap and sums both edits to 0.5. Out frame 60
    // is timeline 1010, where only the second edit remains.
    EXPECT_EQ(list.Read(out.get(), 1, 100, 950), 100);
    EXPECT_EQ(out.at(0, 0), 0.5f) << "both edits, no blends";
    EXPECT_EQ(out.at(0, 60), 0.25f);

    list.SetMixdownMode(ZAudioEDL::kSilent);
    // kSilent zeros the output whatever the edits hold.
    list.Read(out.get(), 1, 100, 0);
    EXPECT_EQ(out.at(0, 10), 0.0f);

    struct Row
    {
        int mode;
        const char* message;
    };
    // Mode 3 and the undefined modes 7 and -1 each throw a ZException with code -2 and their own
    // message. The position stays at 20, and the 9.0 fill has already been cleared to 0.
    for (Row row : {Row{3, "Implement ZAudioEDL BYONSET mixdown\n"}, Row{7, "Undefined ZAudioEDL mixdown mode\n"},
                    Row{-1, "Undefined ZAudioEDL mixdown mode\n"}}) {
        list.SetMixdownMode(row.mode);
        list.SetPosition(20);
        out[0].Fill(9.0f);
        ExpectZException([&] { list.Read(out.get(), 1, 100, -1); }, -2, row.message);
        EXPECT_EQ(list.GetPosition(), 20);
        EXPECT_EQ(out.at(0, 0), 0.0f);
    }
}

TEST(ZAudioEDLTest, InsertAudioSplitsAnEditWithoutChangingWhatIsHeard)
{
    auto source = Audio(2, 1000);
    ZAudioEDL list(source, ZRange(0, 1000), ZRange(0, 1000));
    Channels before(2, 1600), after(2, 1600);
    // The whole output before any split is kept to compare with the output after, including 600
    // frames past the end.
    list.Read(before.get(), 2, 1600, 0);

    ZAudioEditPtr first, second;
    // Frame 5000 lies in no edit, so the call returns false and first stays empty.
    EXPECT_FALSE(list.InsertAudio(5000, first, second));
    EXPECT_FALSE(first);
    // At frame 0, first is set to the edit found there, but with nothing cut, second stays empty.
    EXPECT_FALSE(list.InsertAudio(0, first, second)) << "at an edit's start nothing is cut";
    EXPECT_TRUE(first);
    EXPECT_FALSE(second);

    // Splitting at 1 gives edits 0-1 and 1-1000, and the second reads from source frame 1, so the
    // timeline still maps frame f to Ramp(f).
    ASSERT_TRUE(list.InsertAudio(1, first, second));
    EXPECT_EQ(*first->GetEditRange(), ZRange(0, 1));
    EXPECT_EQ(*second->GetEditRange(), ZRange(1, 1000));
    EXPECT_EQ(second->GetSourceRange()->GetStart(), 1);
    EXPECT_EQ(list.GetEditsByInsertion().Size(), 2u);
    // The split must leave every sample in both channels exactly as it was.
    list.Read(after.get(), 2, 1600, 0);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 1600; ++i)
            ASSERT_EQ(after.at(c, i), before.at(c, i)) << c << " " << i;
}
