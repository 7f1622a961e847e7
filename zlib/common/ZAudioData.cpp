/*
 * Holds the sample format and three locked lists of shared annotation pointers (markers, loops,
 * regions) that every audio data object carries. Adding to a list goes through the list's own
 * PushBack, while counts, index lookups, id searches and copies read the items directly.
 * CopyListsFrom fills these lists with copies taken from another object. The base Write throws, so
 * WriteMono and WriteStereo, which pack their buffers into an array for the virtual Write, only
 * succeed on a subclass that overrides it.
 */
#include "ZAudioData.h"

#include "ZException.h"

namespace osmy {

namespace {

// Narrows the list's size to int for the int-based count getters.
template <class T> int CountOf(const ZLockedVector<T>& list)
{
    return static_cast<int>(list.Size());
}

// Bounds-checked read: a negative or too-large index gives a default T, which is an empty shared
// pointer for these lists. For example, index 3 of a 3-item list returns empty instead of reading
// past the end.
template <class T> T At(const ZLockedVector<T>& list, int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= list.Size())
        return T();
    return list.GetItems()[static_cast<std::size_t>(index)];
}

// The copy holds the same shared pointers, so it shares the annotation objects themselves. Callers
// that need independent objects must copy each entry, as CopyListsFrom does.
template <class T> boost::shared_ptr<ZLockedVector<T>> CopyOf(const ZLockedVector<T>& list)
{
    boost::shared_ptr<ZLockedVector<T>> copy(new ZLockedVector<T>("vector"));
    copy->GetItems() = list.GetItems();
    return copy;
}

} // namespace

ZAudioData::ZAudioData() = default;

ZAudioData::ZAudioData(float sampleRate, int channels, int bytesPerSample)
    : mSampleRate(sampleRate), mChannels(channels), mBytesPerSample(bytesPerSample)
{
}

ZAudioData::~ZAudioData() = default;

void ZAudioData::AddMarker(const ZAudioMarkerPtr& marker)
{
    mMarkers.PushBack(marker);
}

int ZAudioData::GetMarkerCount() const
{
    return CountOf(mMarkers);
}

// Linear scan in insertion order that skips null entries. Because 0 also means not found, a marker
// whose id is 0 gives the same answer as no match.
int16_t ZAudioData::FindMarkerIdAt(int64_t position) const
{
    for (const ZAudioMarkerPtr& m : mMarkers.GetItems())
        if (m && m->mPosition == position)
            return m->mId;
    return 0;
}

// Same scan keyed by id. A missing id and a marker at frame 0 both give 0.
int64_t ZAudioData::GetMarkerPosition(int16_t id) const
{
    for (const ZAudioMarkerPtr& m : mMarkers.GetItems())
        if (m && m->mId == id)
            return m->mPosition;
    return 0;
}

ZAudioMarkerPtr ZAudioData::GetMarker(int index) const
{
    return At(mMarkers, index);
}

boost::shared_ptr<ZAudioMarkerList> ZAudioData::CopyMarkers() const
{
    return CopyOf(mMarkers);
}

void ZAudioData::AddRegion(const ZAudioRegionPtr& region)
{
    mRegions.PushBack(region);
}

int ZAudioData::GetRegionCount() const
{
    return CountOf(mRegions);
}

ZAudioRegionPtr ZAudioData::GetRegion(int index) const
{
    return At(mRegions, index);
}

boost::shared_ptr<ZAudioRegionList> ZAudioData::CopyRegions() const
{
    return CopyOf(mRegions);
}

void ZAudioData::AddLoop(const ZAudioLoopPtr& loop)
{
    mLoops.PushBack(loop);
}

int ZAudioData::GetLoopCount() const
{
    return CountOf(mLoops);
}

ZAudioLoopPtr ZAudioData::GetLoop(int index) const
{
    return At(mLoops, index);
}

boost::shared_ptr<ZAudioLoopList> ZAudioData::CopyLoops() const
{
    return CopyOf(mLoops);
}

// The base ignores the flags and returns an empty pointer, so callers must check for null.
boost::shared_ptr<ZAudioData> ZAudioData::Clone(int)
{
    return {};
}

boost::shared_ptr<ZAudioData> ZAudioData::ReadOnlyCopy()
{
    throw ZException(-1, ZString("Calling unimplemented ZAudioData::ReadOnlyCopy "), ZString("ZAudioData"), 100);
}

float ZAudioData::GetSampleRate() const
{
    return mSampleRate;
}

int ZAudioData::GetBytesPerSample() const
{
    return mBytesPerSample;
}

int ZAudioData::GetChannels() const
{
    return mChannels;
}

void ZAudioData::SetSampleRate(float rate)
{
    mSampleRate = rate;
}

void ZAudioData::SetChannels(int channels)
{
    mChannels = channels;
}

void ZAudioData::SetBytesPerSample(int bytes)
{
    mBytesPerSample = bytes;
}

// The range is not used here. All three lists are snapshotted before anything is appended, so
// copying from this same object walks the snapshots and not the growing lists. Each non-null entry
// is copied by value into a new object, which keeps later edits on either side apart; null entries
// are dropped.
void ZAudioData::CopyListsFrom(const boost::shared_ptr<ZAudioData>& source, const boost::shared_ptr<ZRange>&)
{
    if (!source)
        return;
    boost::shared_ptr<ZAudioLoopList> loops = source->CopyLoops();
    boost::shared_ptr<ZAudioMarkerList> markers = source->CopyMarkers();
    boost::shared_ptr<ZAudioRegionList> regions = source->CopyRegions();
    for (const ZAudioLoopPtr& l : loops->GetItems())
        if (l)
            AddLoop(ZAudioLoopPtr(new ZAudioLoop(*l)));
    for (const ZAudioMarkerPtr& m : markers->GetItems())
        if (m)
            AddMarker(ZAudioMarkerPtr(new ZAudioMarker(*m)));
    for (const ZAudioRegionPtr& r : regions->GetItems())
        if (r)
            AddRegion(ZAudioRegionPtr(new ZAudioRegion(*r)));
}

// Base data is read-only: every write throws, whatever buffers are passed.
int64_t ZAudioData::Write(ZBuffer* const*, int, int64_t)
{
    ZTHROW(-1, "Audio data is read-only");
}

// Wraps the single buffer in a one-element array so the virtual Write gets the same shape as a
// multi-channel call.
int64_t ZAudioData::WriteMono(ZBuffer* buffer, int64_t frames)
{
    ZBuffer* buffers[1] = {buffer};
    return Write(buffers, 1, frames);
}

int64_t ZAudioData::WriteStereo(ZBuffer* left, ZBuffer* right, int64_t frames)
{
    ZBuffer* buffers[2] = {left, right};
    return Write(buffers, 2, frames);
}

} // namespace osmy
