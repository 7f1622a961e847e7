/*
 * Renders one edit of an edit decision list. ReadRaw turns timeline frames into source frames,
 * reads the source into scratch buffers and routes them to the outputs through the channel map,
 * padding with silence where the timeline runs before the source's start. ReadWithFades calls
 * ReadRaw over the part of the request that the edit's extended range covers. It then crossfades
 * the head and tail stretches with their blends and copies the body over what the outputs held.
 * The blends are chosen once at construction from the preferences and each edit owns its clones;
 * range getters hand out copies, so changes go through the setters.
 */
#include "ZAudioEdit.h"

#include "ZApp.h"
#include "ZAudioBlend.h"
#include "ZAudioData.h"
#include "ZBuffer.h"
#include "ZException.h"
#include "ZMessage.h"
#include "ZPreferenceManager.h"
#include "ZRedux.h"
#include "ZSemaphore.h"

#include <boost/pointer_cast.hpp>

#include <algorithm>
#include <limits>
#include <memory>

namespace osmy {

namespace {

// The preferences message of the application, or null when any part is missing.
boost::shared_ptr<ZMessage> Preferences(ZApp* app)
{
    // Every missing link yields a null message, and the constructor then keeps the default blend
    // with both blends on.
    if (!app)
        return {};
    ZPreferenceManager* manager = nullptr;
    try {
        manager = app->GetPreferenceManager();
    } catch (const ZException&) {
        return {}; // no preference manager: the defaults hold
    }
    if (!manager)
        return {};
    // A preferences document of another type also gives null.
    auto document = boost::dynamic_pointer_cast<ZPrefsDocument>(manager->GetPreferencesDocument());
    return document ? document->GetPreferences() : nullptr;
}

std::vector<std::unique_ptr<ZBuffer>> MakeBuffers(int count, int64_t frames)
{
    std::vector<std::unique_ptr<ZBuffer>> buffers;
    // The frame count is narrowed to uint32_t for each ZBuffer.
    for (int c = 0; c < count; ++c)
        buffers.emplace_back(new ZBuffer(static_cast<uint32_t>(frames), "ZBuffer"));
    return buffers;
}

std::vector<ZBuffer*> Pointers(const std::vector<std::unique_ptr<ZBuffer>>& buffers)
{
    std::vector<ZBuffer*> pointers;
    for (const auto& b : buffers)
        pointers.push_back(b.get());
    return pointers;
}

void CheckBuffers(ZBuffer* const* out, int count, int64_t frames)
{
    // A null array is allowed only for zero buffers; each buffer must be non-null and hold at
    // least the frames, else ZException -1.
    if (count > 0 && !out)
        ZTHROW(-1, "ZAudioEdit: no output buffers");
    for (int c = 0; c < count; ++c)
        if (!out[c] || out[c]->GetLength() < frames)
            ZTHROW(-1, "ZAudioEdit: output buffer shorter than the frames asked for");
}

} // namespace

ZAudioEdit::ZAudioEdit(const boost::shared_ptr<ZAudioData>& source, const boost::shared_ptr<ZRedux>& redux,
                       const ZRange& editRange, const ZRange& sourceRange, const std::vector<int>& channelMap,
                       ZApp* app)
    : mSource(source), mRedux(redux), mSourceRange(sourceRange), mEditRange(editRange)
{
    for (int entry : channelMap)
        mChannelMap.PushBack(entry);
    boost::shared_ptr<ZMessage> prefs = Preferences(app);
    boost::shared_ptr<ZObject> object;
    boost::shared_ptr<ZAudioBlend> blend;
    // BlendObject is used only when it is a ZAudioBlend; anything else falls back to the default
    // blend.
    if (prefs && prefs->FindObjectPtr("BlendObject", &object))
        blend = boost::dynamic_pointer_cast<ZAudioBlend>(object);
    // Head and tail get separate clones, so changing one blend leaves the other alone.
    mHeadBlend = blend ? blend->Clone(0) : ZAudioBlend::DefaultBlend().Clone(0);
    mTailBlend = blend ? blend->Clone(0) : ZAudioBlend::DefaultBlend().Clone(0);
    bool enabled = true;
    // Without a BlendsEnabled entry both blends stay on from the field defaults.
    if (prefs && prefs->FindBool("BlendsEnabled", &enabled))
        mHeadEnabled = mTailEnabled = enabled;
}

// Calling other.GetRedux() builds the other edit's overview when it has none, so both edits share
// it; the channel map is copied entry by entry.
ZAudioEdit::ZAudioEdit(ZAudioEdit& other)
    : mSource(other.mSource), mRedux(other.GetRedux()), mSourceRange(other.mSourceRange),
      mEditRange(other.mEditRange), mHeadEnabled(other.mHeadEnabled), mTailEnabled(other.mTailEnabled)
{
    // A missing blend on the other edit is replaced by a clone of the default blend.
    mHeadBlend = other.mHeadBlend ? other.mHeadBlend->Clone(0) : ZAudioBlend::DefaultBlend().Clone(0);
    mTailBlend = other.mTailBlend ? other.mTailBlend->Clone(0) : ZAudioBlend::DefaultBlend().Clone(0);
    for (int entry : other.mChannelMap.GetItems())
        mChannelMap.PushBack(entry);
}

ZAudioEdit::~ZAudioEdit() = default;

// The flags are ignored; every clone is made by the copy constructor.
boost::shared_ptr<ZAudioEdit> ZAudioEdit::Clone(int)
{
    return boost::shared_ptr<ZAudioEdit>(new ZAudioEdit(*this));
}

int ZAudioEdit::MapEntry(int index) const
{
    const auto& map = mChannelMap.GetItems();
    // Indices outside the map give -1, which ReadRaw turns into a silent output and ReadWithFades
    // into an untouched one.
    return index >= 0 && static_cast<std::size_t>(index) < map.size() ? map[static_cast<std::size_t>(index)] : -1;
}

int64_t ZAudioEdit::HeadFrames() const
{
    // A disabled blend contributes no frames, and a negative frame count counts as 0.
    return mHeadEnabled && mHeadBlend ? std::max(mHeadBlend->GetFrameCount(), 0) : 0;
}

int64_t ZAudioEdit::TailFrames() const
{
    return mTailEnabled && mTailBlend ? std::max(mTailBlend->GetFrameCount(), 0) : 0;
}

int64_t ZAudioEdit::ReadRaw(ZBuffer* const* out, int count, int64_t frames, int64_t position)
{
    const int channels = mSource ? mSource->GetChannels() : 0;
    // A null source counts as having no channels.
    if (count != channels)
        ZTHROW(-1, "ZAudioEdit: pass one buffer per source channel");
    if (frames <= 0)
        return 0;
    // Nothing is checked or read for zero or negative frames.
    CheckBuffers(out, count, frames);
    // Example: edit start 100, source start 0, position 90, 30 frames: the source position is -10,
    // so 10 frames of silence lead and the source is read from frame 0 for 20 frames, which land
    // at output samples 10 .. 29.
    const int64_t sourcePosition = position - mEditRange.GetStart() + mSourceRange.GetStart();
    // Frames before the source's start are silence; the body stays where it belongs.
    const int64_t lead = sourcePosition < 0 ? std::min(frames, -sourcePosition) : 0;
    int64_t got = 0;
    std::vector<std::unique_ptr<ZBuffer>> scratch = MakeBuffers(channels, frames);
    std::vector<ZBuffer*> pointers = Pointers(scratch);
    if (frames > lead) {
        mSource->SetPosition(std::max<int64_t>(sourcePosition, 0));
        // The count the source reports is held to 0 .. frames - lead.
        got = std::clamp<int64_t>(mSource->Read(pointers.data(), channels, frames - lead, -1), 0, frames - lead);
    }
    for (int j = 0; j < count; ++j) {
        const int m = MapEntry(j);
        // A map entry naming no scratch channel silences the whole output.
        if (m < 0 || m >= count) {
            out[j]->ClearRange(0, frames);
            continue;
        }
        out[j]->ClearRange(0, lead);
        // Scratch channel m holds source audio from its start; it is copied to follow the silent
        // lead.
        out[j]->CopyRange(*scratch[static_cast<std::size_t>(m)], ZRange::FromStartLength(0, frames - lead), lead);
    }
    // The result counts the silent lead as frames given.
    return lead + got;
}

int64_t ZAudioEdit::ReadWithFades(ZBuffer* const* out, int count, const ZRange& requested, const ZRange* limit)
{
    // An explicit limit replaces the extended range; either way only frames inside the request are
    // worked on.
    boost::shared_ptr<ZRange> work = limit ? limit->Intersect(&requested) : GetExtendedRange()->Intersect(&requested);
    if (!work)
        return 0;
    const int channels = mSource ? mSource->GetChannels() : 0;
    if (count != channels)
        ZTHROW(-1, "ZAudioEdit: pass one buffer per source channel");
    // Offsets into the request are passed to ApplyCrossfade as uint32_t, so longer requests are
    // refused.
    if (requested.GetLength() > std::numeric_limits<uint32_t>::max())
        ZTHROW(-1, "ZAudioEdit: range too long for one read");
    CheckBuffers(out, count, requested.GetLength());
    const int64_t editStart = mEditRange.GetStart();
    const int64_t editEnd = mEditRange.GetEnd();
    const ZRange headRange(editStart - HeadFrames(), editStart);
    const ZRange tailRange(editEnd, editEnd + TailFrames());
    // Head and tail stretches exist only for enabled blends; the body is the part of the plain
    // edit range inside the work.
    boost::shared_ptr<ZRange> head = mHeadEnabled ? work->Intersect(&headRange) : nullptr;
    boost::shared_ptr<ZRange> tail = mTailEnabled ? work->Intersect(&tailRange) : nullptr;
    boost::shared_ptr<ZRange> body = mEditRange.Intersect(work.get());

    std::vector<std::unique_ptr<ZBuffer>> scratch = MakeBuffers(count, work->GetLength());
    std::vector<ZBuffer*> pointers = Pointers(scratch);
    // One raw read covers head, body and tail together; because ReadRaw already applied the
    // channel map, scratch buffer i belongs to output i.
    ReadRaw(pointers.data(), count, work->GetLength(), work->GetStart());

    const int64_t r = requested.GetStart();
    const int64_t w = work->GetStart();
    for (int i = 0; i < count; ++i) {
        const int m = MapEntry(i);
        if (m < 0 || m >= channels)
            continue; // this output is left as it is
        ZBuffer& dest = *out[i];
        ZBuffer& edit = *scratch[static_cast<std::size_t>(i)];
        // Example: edit 1000..2000 with 512-frame blends and request 900..1100: the work is
        // 900..1100, the head 900..1000 and the body 1000..1100. The head fades from the buffer's
        // content into the edit at offset 0, from position 900 - 488 = 412 of 512 frames, for 100
        // frames.
        if (head && !mHeadBlend->IsInactive()) {
            const auto at = static_cast<uint32_t>(head->GetStart() - r);
            mHeadBlend->ApplyCrossfade(dest, dest, edit, at, at, static_cast<uint32_t>(head->GetStart() - w),
                                       static_cast<uint32_t>(head->GetStart() - headRange.GetStart()),
                                       static_cast<uint32_t>(head->GetLength()));
        }
        if (tail && !mTailBlend->IsInactive()) {
            const auto at = static_cast<uint32_t>(tail->GetStart() - r);
            // The tail swaps the roles: the edit is the outgoing signal and the buffer's earlier
            // content the incoming one, with the position counted from the edit's end.
            mTailBlend->ApplyCrossfade(dest, edit, dest, at, static_cast<uint32_t>(tail->GetStart() - w), at,
                                       static_cast<uint32_t>(tail->GetStart() - tailRange.GetStart()),
                                       static_cast<uint32_t>(tail->GetLength()));
        }
        // The body overwrites the buffer outright at its offset in the request.
        if (body)
            dest.CopyRange(edit, ZRange::FromStartLength(body->GetStart() - w, body->GetLength()), body->GetStart() - r);
    }
    // The covered frames are the work's length, blend stretches included.
    return work->GetLength();
}

boost::shared_ptr<ZRange> ZAudioEdit::GetSourceRange() const
{
    // Getters return fresh copies; changing them does not change the edit.
    return boost::shared_ptr<ZRange>(new ZRange(mSourceRange));
}

boost::shared_ptr<ZRange> ZAudioEdit::GetEditRange() const
{
    return boost::shared_ptr<ZRange>(new ZRange(mEditRange));
}

boost::shared_ptr<ZRange> ZAudioEdit::GetExtendedRange() const
{
    boost::shared_ptr<ZRange> range(new ZRange(mEditRange));
    // Adjust is given the head and tail frame counts, each 0 for a disabled blend.
    range->Adjust(-HeadFrames(), -TailFrames());
    return range;
}

boost::shared_ptr<ZRedux> ZAudioEdit::GetRedux()
{
    // The overview is built on first request and rebuilt after SetSource clears it.
    if (!mRedux)
        mRedux.reset(new ZRedux(mSource, kFramesPerPoint));
    return mRedux;
}

boost::shared_ptr<ZLockedVector<int>> ZAudioEdit::GetChannelMap() const
{
    boost::shared_ptr<ZLockedVector<int>> copy(new ZLockedVector<int>("vector"));
    copy->GetItems() = mChannelMap.GetItems();
    return copy;
}

boost::shared_ptr<ZRange> ZAudioEdit::EditToSource(const ZRange& range) const
{
    boost::shared_ptr<ZRange> moved(new ZRange(range));
    // The start is shifted by source start - edit start: with edit start 100 and source start
    // 1000, a range starting at 150 starts at 1050.
    moved->SetStart(range.GetStart() + mSourceRange.GetStart() - mEditRange.GetStart());
    return moved;
}

boost::shared_ptr<ZRange> ZAudioEdit::SourceToEdit(const ZRange& range) const
{
    boost::shared_ptr<ZRange> moved(new ZRange(range));
    // The reverse shift, by edit start - source start.
    moved->SetStart(range.GetStart() + mEditRange.GetStart() - mSourceRange.GetStart());
    return moved;
}

void ZAudioEdit::SetSourceRange(const boost::shared_ptr<ZRange>& range)
{
    // A null range is ignored.
    if (range)
        mSourceRange = *range;
}

void ZAudioEdit::SetEditRange(const boost::shared_ptr<ZRange>& range)
{
    // A null range is ignored.
    if (range)
        mEditRange = *range;
}

void ZAudioEdit::SetSource(const boost::shared_ptr<ZAudioData>& source)
{
    if (!source)
        return;
    // The edit reads from a Clone(3) of the source when the source makes one; clearing the
    // overview makes GetRedux rebuild it over the new source.
    boost::shared_ptr<ZAudioData> clone = source->Clone(3);
    mSource = clone ? clone : source;
    mRedux.reset();
}

void ZAudioEdit::OffsetChannelMap(int delta)
{
    // Adds delta to every entry; entries pushed outside the source's channels make ReadRaw silence
    // those outputs.
    for (int& entry : mChannelMap.GetItems()) {
        ZSemaphoreLocker lock(mChannelMap.GetLock());
        entry += delta;
    }
}

void ZAudioEdit::SetChannelMapEntry(int index, int value)
{
    // Out-of-range indices are ignored.
    if (index < 0 || static_cast<std::size_t>(index) >= mChannelMap.Size())
        return;
    ZSemaphoreLocker lock(mChannelMap.GetLock());
    mChannelMap.GetItems()[static_cast<std::size_t>(index)] = value;
}

bool ZAudioEdit::Before(const boost::shared_ptr<ZAudioEdit>& a, const boost::shared_ptr<ZAudioEdit>& b)
{
    // The comparison is strict, so std::stable_sort keeps edits with equal starts in insertion
    // order.
    return a->GetExtendedRange()->GetStart() < b->GetExtendedRange()->GetStart();
}

} // namespace osmy
