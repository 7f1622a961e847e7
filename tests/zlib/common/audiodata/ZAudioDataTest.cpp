/*
 * Checks the list handling of audio data held in memory. It covers markers looked up by position
 * and by id, and bounds-checked access to markers, loops and regions. It also compares list copies
 * that share their records with CopyListsFrom, which makes new records, and covers the calls that
 * plain data refuses.
 */
#include "AudioDataTestSupport.h"

#include "zlib/common/ExpectZException.h"

#include <gtest/gtest.h>

using namespace osmy;
using namespace osmy::test;

namespace {

// Builds a marker record with the given id, position and name, ready for AddMarker.
ZAudioMarkerPtr Marker(int16_t id, int64_t position, const char* name = "m")
{
    ZAudioMarkerPtr m(new ZAudioMarker);
    m->mId = id;
    m->mPosition = position;
    m->mName = ZString(name);
    return m;
}

} // namespace

TEST(ZAudioDataTest, MarkersAreFoundInTheOrderTheyWereAdded)
{
    MemoryAudio audio(1, 10);
    audio.AddMarker(Marker(3, 100));
    audio.AddMarker(Marker(4, 100)); // same place: the first added answers
    audio.AddMarker(Marker(5, 0));
    // Markers 3 and 4 share position 100, and the test expects the one added earlier, 3.
    EXPECT_EQ(audio.FindMarkerIdAt(100), 3);
    EXPECT_EQ(audio.FindMarkerIdAt(101), 0) << "0 stands for no marker";
    EXPECT_EQ(audio.GetMarkerPosition(4), 100);
    EXPECT_EQ(audio.GetMarkerPosition(5), 0);
    // An unknown id gives position 0, the same answer as marker 5 at position 0, so a 0 result
    // alone does not prove that the marker exists.
    EXPECT_EQ(audio.GetMarkerPosition(9), 0);
    EXPECT_EQ(audio.GetMarkerCount(), 3);
}

TEST(ZAudioDataTest, GetChecksItsIndexForEveryList)
{
    MemoryAudio audio(1, 10);
    audio.AddMarker(Marker(1, 1));
    audio.AddLoop(ZAudioLoopPtr(new ZAudioLoop));
    audio.AddRegion(ZAudioRegionPtr(new ZAudioRegion));
    // With one record in each list, index 1 is already past the end; -1 and 1000 check both sides.
    for (int index : {-1, 1, 1000}) {
        EXPECT_FALSE(audio.GetMarker(index));
        EXPECT_FALSE(audio.GetLoop(index));
        EXPECT_FALSE(audio.GetRegion(index));
    }
    EXPECT_TRUE(audio.GetMarker(0) && audio.GetLoop(0) && audio.GetRegion(0));
}

TEST(ZAudioDataTest, CopiesShareRecordsButCopyListsFromMakesNewOnes)
{
    auto source = boost::shared_ptr<MemoryAudio>(new MemoryAudio(1, 10));
    source->AddMarker(Marker(7, 70, "seven"));
    ZAudioLoopPtr loop(new ZAudioLoop);
    loop->mFrame1 = 11;
    loop->mFrame2 = int64_t{1} << 40;
    source->AddLoop(loop);
    ZAudioRegionPtr region(new ZAudioRegion);
    region->mValue2 = -9;
    source->AddRegion(region);

    // CopyMarkers gives a new list whose lock is named "vector", holding the same marker pointers
    // as the source.
    auto copy = source->CopyMarkers();
    EXPECT_EQ(copy->GetLock().GetName(), "vector");
    EXPECT_EQ(copy->GetItems()[0], source->GetMarker(0));
    EXPECT_EQ(MemoryAudio(1, 1).CopyLoops()->Size(), 0u);

    MemoryAudio target(1, 10);
    boost::shared_ptr<ZRange> range(new ZRange(0, 5)); // neither restricts nor shifts
    // Called twice, CopyListsFrom appends each time, so every list ends with two records; the
    // range 0-5 does not drop the marker at 70.
    target.CopyListsFrom(source, range);
    target.CopyListsFrom(source, range);
    ASSERT_EQ(target.GetMarkerCount(), 2);
    EXPECT_EQ(target.GetLoopCount(), 2);
    EXPECT_EQ(target.GetRegionCount(), 2);
    // The copied record is a new object with equal fields. The 2^40 loop frame shows that 64-bit
    // values survive, and changing the copy's position leaves the source at 70.
    EXPECT_NE(target.GetMarker(0), source->GetMarker(0));
    EXPECT_EQ(target.GetMarker(1)->mPosition, 70);
    EXPECT_EQ(target.GetMarker(1)->mName.ToUTF8String(), "seven");
    EXPECT_EQ(target.GetLoop(0)->mFrame2, int64_t{1} << 40);
    EXPECT_EQ(target.GetRegion(0)->mValue2, -9);
    target.GetMarker(0)->mPosition = 1;
    EXPECT_EQ(source->GetMarker(0)->mPosition, 70);
}

TEST(ZAudioDataTest, ReadOnlyCopyCloneAndWriteOfPlainData)
{
    MemoryAudio audio(2, 10);
    // ReadOnlyCopy throws a ZException with code -1, Clone returns an empty pointer and Write
    // throws, so MemoryAudio can only be read.
    ExpectZException([&] { audio.ReadOnlyCopy(); }, -1, "Calling unimplemented ZAudioData::ReadOnlyCopy ");
    EXPECT_FALSE(audio.Clone(3));
    Channels buffers(2, 4);
    EXPECT_THROW(audio.Write(buffers.get(), 2, 4), ZException) << "data that cannot be written says so";
    // The format setters store the values as given: channel count, bytes per sample and sample
    // rate read back unchanged.
    audio.SetChannels(1);
    audio.SetBytesPerSample(3);
    audio.SetSampleRate(8000.0f);
    EXPECT_EQ(audio.GetChannels(), 1);
    EXPECT_EQ(audio.GetBytesPerSample(), 3);
    EXPECT_EQ(audio.GetSampleRate(), 8000.0f);
}
