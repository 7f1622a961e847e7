/*
 * Builds and renders an edit decision list of ZAudioEdit entries. Every edit is appended to two
 * locked lists: one in insertion order, where earlier edits lie above later ones, and one ordered
 * by extended start, which the constructors and InsertAudio restore through SortByStart.
 * FindEditAt and InsertAudio use the insertion order to find the topmost edit and the stretch it
 * shows. Read renders the requested frames from mPosition by the mixdown mode, either summing raw
 * edit reads or laying each edit with its blends over the buffers from the bottom up.
 */
#include "ZAudioEDL.h"

#include "ZBuffer.h"
#include "ZException.h"
#include "ZRedux.h"
#include "ZSemaphore.h"
#include "ZUniqueId.h"

#include <algorithm>
#include <limits>
#include <memory>

namespace osmy {

ZAudioEDL::ZAudioEDL(const boost::shared_ptr<ZAudioData>& source, const ZRange& editRange, const ZRange& sourceRange,
                     ZApp* app)
    : mByStart("AudioEdit"), mId(new ZUniqueId)
{
    // Without a source no edit can be made, so construction fails with ZException -1.
    if (!source)
        ZTHROW(-1, "ZAudioEDL: no source");
    // The edit's overview is built here at 256 frames per point and handed to the edit; an
    // identity channel map follows, e.g. {0, 1} for a stereo source.
    boost::shared_ptr<ZRedux> redux(new ZRedux(source, ZAudioEdit::kFramesPerPoint));
    std::vector<int> map;
    for (int c = 0; c < source->GetChannels(); ++c)
        map.push_back(c);
    AddEdit(ZAudioEditPtr(new ZAudioEdit(source, redux, editRange, sourceRange, map, app)));
    SortByStart();
    // The length is the edit range's length, not its end; the format fields come from the source.
    mLength = editRange.GetLength();
    mSampleRate = source->GetSampleRate();
    mChannels = source->GetChannels();
    mBytesPerSample = source->GetBytesPerSample();
}

// Edits are cloned with the given flags, while mId points at the same identifier object, so the
// copy and the original report one identifier.
ZAudioEDL::ZAudioEDL(ZAudioEDL& other, int flags)
    : ZAudioData(other.GetSampleRate(), other.GetChannels(), other.GetBytesPerSample()), mByStart(""),
      mPosition(other.mPosition), mLength(other.mLength), mId(other.mId)
{
    for (const ZAudioEditPtr& edit : other.mByInsertion.GetItems())
        AddEdit(edit->Clone(flags));
    SortByStart();
}

ZAudioEDL::~ZAudioEDL() = default;

boost::shared_ptr<ZAudioData> ZAudioEDL::Clone(int flags)
{
    return boost::shared_ptr<ZAudioData>(new ZAudioEDL(*this, flags));
}

boost::shared_ptr<ZAudioData> ZAudioEDL::ReadOnlyCopy()
{
    // Flags 3 are passed on to every edit clone; each clone then swaps in its source's read-only
    // copy.
    boost::shared_ptr<ZAudioEDL> copy(new ZAudioEDL(*this, 3));
    for (const ZAudioEditPtr& edit : copy->mByInsertion.GetItems()) {
        boost::shared_ptr<ZAudioData> own;
        try {
            own = edit->GetSource() ? edit->GetSource()->ReadOnlyCopy() : nullptr;
        } catch (const ZException&) {
            own.reset(); // the source has no such copy: it stays shared
        }
        if (own)
            edit->SetSource(own);
    }
    return copy;
}

void ZAudioEDL::SetPosition(int64_t frame)
{
    // For a length of 100 the position ends up in 0 .. 99; for an empty list the upper bound
    // max(-1, 0) makes it 0.
    mPosition = std::clamp<int64_t>(frame, 0, std::max<int64_t>(mLength - 1, 0));
}

void ZAudioEDL::UpdateLength()
{
    int64_t length = 0;
    for (const ZAudioEditPtr& edit : mByInsertion.GetItems())
        length = std::max(length, edit->GetEditRange()->GetEnd());
    mLength = length;
}

void ZAudioEDL::AddEdit(const ZAudioEditPtr& edit)
{
    if (!edit)
        return;
    mByStart.PushBack(edit);
    mByInsertion.PushBack(edit);
}

void ZAudioEDL::SortByStart()
{
    ZSemaphoreLocker lock(mByStart.GetLock());
    std::stable_sort(mByStart.GetItems().begin(), mByStart.GetItems().end(), &ZAudioEdit::Before);
}

bool ZAudioEDL::FindEditsInRange(const ZRange& range, std::vector<ZAudioEditPtr>& out, bool useExtended) const
{
    bool found = false;
    for (const ZAudioEditPtr& edit : mByInsertion.GetItems()) {
        boost::shared_ptr<ZRange> r = useExtended ? edit->GetExtendedRange() : edit->GetEditRange();
        // Intersect yields a null pointer when the ranges do not meet, which skips the edit.
        if (r->Intersect(&range)) {
            out.push_back(edit);
            found = true;
        }
    }
    return found;
}

bool ZAudioEDL::FindEditAt(int64_t frame, ZAudioEditPtr& edit, boost::shared_ptr<ZRange>& range) const
{
    // Frames at or past the length give false and leave both outputs untouched.
    if (frame >= mLength)
        return false;
    std::vector<ZAudioEditPtr> found;
    FindEditsInRange(ZRange::FromStartLength(frame, 1), found, false);
    // The scan runs in insertion order, so the first match is the topmost edit at the frame.
    edit = found.empty() ? ZAudioEditPtr() : found.front();
    range = edit ? edit->GetEditRange() : boost::shared_ptr<ZRange>(new ZRange(0, mLength));
    const auto& edits = mByInsertion.GetItems();
    bool below = !edit; // with an edit, only those added before it (lying above) cut its stretch
    // Walking from the last added edit, the loop passes over the edits below the found one, then
    // lets each earlier edit split the stretch, keeping the piece that holds the frame. Example: A
    // (added first) at 10..20 and B at 0..50, frame 30: B is found, A splits 0..50 into 0..10 and
    // 20..50, and 20..50 is kept.
    for (auto it = edits.rbegin(); it != edits.rend(); ++it) {
        if (!below) {
            below = *it == edit;
            continue;
        }
        boost::shared_ptr<ZRange> before, after;
        range->Split(*(*it)->GetEditRange(), before, after);
        if (before && before->Contains(frame))
            range = before;
        else if (after && after->Contains(frame))
            range = after;
    }
    return static_cast<bool>(edit);
}

bool ZAudioEDL::InsertAudio(int64_t position, ZAudioEditPtr& first, ZAudioEditPtr& second)
{
    first.reset();
    second.reset();
    boost::shared_ptr<ZRange> stretch;
    // With no edit under the position, false is returned and both outputs stay empty.
    if (!FindEditAt(position, first, stretch) || !first)
        return false;
    const boost::shared_ptr<ZRange> range = first->GetEditRange();
    // A position on or outside the edit's boundaries needs no split: false is returned, though
    // first still holds the edit.
    if (position <= range->GetStart() || position >= range->GetEnd())
        return false;
    // Example: edit 100..200 showing source from 1000, position 150: first becomes 100..150 and
    // the clone 150..200, with its source start moved to 1050.
    second = first->Clone(3);
    first->SetEditRange(boost::shared_ptr<ZRange>(new ZRange(range->GetStart(), position)));
    second->SetEditRange(boost::shared_ptr<ZRange>(new ZRange(position, range->GetEnd())));
    boost::shared_ptr<ZRange> source = first->GetSourceRange();
    source->SetStart(source->GetStart() + position - range->GetStart());
    second->SetSourceRange(source);
    // The halves join without a fade: the audio plays on as before the cut.
    first->SetTailBlendEnabled(false);
    second->SetHeadBlendEnabled(false);
    AddEdit(second);
    SortByStart();
    return true;
}

int64_t ZAudioEDL::Read(ZBuffer* const* buffers, int count, int64_t frames, int64_t start)
{
    // The checks come before anything else, so a bad call leaves the position and the buffers as
    // they were.
    if (count != mChannels || (count > 0 && !buffers))
        ZTHROW(-1, "please pass a buffer per channel");
    for (int c = 0; c < count; ++c)
        if (!buffers[c] || buffers[c]->GetLength() < std::max<int64_t>(frames, 0))
            ZTHROW(-1, "ZAudioEDL: buffer shorter than the frames asked for");
    // A negative start keeps the current position.
    if (start >= 0)
        SetPosition(start);
    // Buffers are cleared before the zero-frame check, so a read of no frames still leaves them
    // silent.
    for (int c = 0; c < count; ++c)
        buffers[c]->Clear();
    if (frames <= 0)
        return 0;
    // The end stays at the position when adding the frames would overflow int64_t, which gives an
    // empty request.
    const int64_t end = mPosition > std::numeric_limits<int64_t>::max() - frames ? mPosition : mPosition + frames;
    const ZRange requested(mPosition, end);
    if (requested.GetLength() <= 0)
        return 0;
    // Casting to unsigned turns negative modes into huge values, so every mode outside 0 .. 3
    // throws here.
    if (static_cast<unsigned>(mMixdownMode) > 3u)
        throw ZException(-2, ZString("Undefined ZAudioEDL mixdown mode\n"), ZString("ZAudioEDL"), 679);
    switch (mMixdownMode) {
    case kSilent:
        break;
    case kSum:
        for (const ZAudioEditPtr& edit : mByInsertion.GetItems()) {
            boost::shared_ptr<ZRange> part = edit->GetEditRange()->Intersect(&requested);
            if (!part)
                continue;
            std::vector<std::unique_ptr<ZBuffer>> read;
            std::vector<ZBuffer*> pointers;
            for (int c = 0; c < count; ++c) {
                read.emplace_back(new ZBuffer(static_cast<uint32_t>(part->GetLength()), "ZBuffer"));
                pointers.push_back(read.back().get());
            }
            // Each edit is read raw, without blends, into its own scratch buffers, then added at
            // its offset within the request.
            edit->ReadRaw(pointers.data(), count, part->GetLength(), part->GetStart());
            const int64_t at = part->GetStart() - requested.GetStart();
            for (int c = 0; c < count; ++c) {
                float* out = buffers[c]->GetData() + at;
                const float* in = read[static_cast<std::size_t>(c)]->GetData();
                for (int64_t k = 0; k < part->GetLength(); ++k)
                    out[k] += in[k];
            }
        }
        break;
    case kLayered: {
        std::vector<ZAudioEditPtr> edits;
        // Extended ranges bring in edits that reach the request only through their blends.
        FindEditsInRange(requested, edits, true);
        // Going from the back renders later-added edits first, so earlier ones are laid over them
        // and stay on top.
        for (auto it = edits.rbegin(); it != edits.rend(); ++it)
            (*it)->ReadWithFades(buffers, count, requested, nullptr);
        break;
    }
    // Only kByOnset reaches here.
    default:
        throw ZException(-2, ZString("Implement ZAudioEDL BYONSET mixdown\n"), ZString("ZAudioEDL"), 667);
    }
    // The position moves by the frames asked for, not by the frames the edits covered.
    mPosition += frames;
    return frames;
}

} // namespace osmy
