#pragma once

#include "ZLockedVector.h"
#include "ZRange.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <vector>

namespace osmy {

class ZApp;
class ZAudioBlend;
class ZAudioData;
class ZBuffer;
class ZRedux;

// One entry of an edit decision list: a stretch of source audio placed on
// the list's timeline (timeline frame f plays source frame f - edit start +
// source start), a map from output channels to source channels, and a head
// and a tail blend that fade into the edit before its start and out of it
// after its end. The blends come from the application's preferences
// "BlendObject" and "BlendsEnabled"; without an application, a preference
// manager or the preferences, the default blend is used and both are on.
// One thread at a time.
class ZAudioEdit
{
public:
    static constexpr int kFramesPerPoint = 256;

    ZAudioEdit(const boost::shared_ptr<ZAudioData>& source, const boost::shared_ptr<ZRedux>& redux,
               const ZRange& editRange, const ZRange& sourceRange, const std::vector<int>& channelMap,
               ZApp* app);
    // Shares the source and the overview; clones the blends.
    ZAudioEdit(ZAudioEdit& other);
    virtual ~ZAudioEdit();
    ZAudioEdit& operator=(const ZAudioEdit&) = delete;

    virtual boost::shared_ptr<ZAudioEdit> Clone(int flags);
    // Reads n frames from timeline position p, output j taking source channel
    // map[j]; frames before the source's start are silence and the rest keeps
    // its place. The buffer count must equal the source's channel count
    // (ZException -1). Returns the frames given (silence included).
    virtual int64_t ReadRaw(ZBuffer* const* out, int count, int64_t frames, int64_t position);
    // Lays the edit over what the buffers hold (sample k is timeline frame
    // requested.start + k): the head fades from it into the edit, the body
    // replaces it, the tail fades back. Returns the frames covered.
    virtual int64_t ReadWithFades(ZBuffer* const* out, int count, const ZRange& requested, const ZRange* limit);
    virtual boost::shared_ptr<ZRange> GetSourceRange() const;
    virtual boost::shared_ptr<ZRange> GetEditRange() const;
    // The edit range widened by the frames of each enabled blend.
    virtual boost::shared_ptr<ZRange> GetExtendedRange() const;
    virtual boost::shared_ptr<ZAudioData> GetSource() const { return mSource; }
    // Made over the source (256 frames per point) when first asked for.
    virtual boost::shared_ptr<ZRedux> GetRedux();
    virtual bool IsHeadBlendEnabled() const { return mHeadEnabled; }
    virtual bool IsTailBlendEnabled() const { return mTailEnabled; }
    virtual boost::shared_ptr<ZLockedVector<int>> GetChannelMap() const;
    virtual boost::shared_ptr<ZRange> EditToSource(const ZRange& range) const;
    virtual boost::shared_ptr<ZRange> SourceToEdit(const ZRange& range) const;
    virtual void SetSourceRange(const boost::shared_ptr<ZRange>& range);
    virtual void SetEditRange(const boost::shared_ptr<ZRange>& range);
    // The source's clone where it makes one, else the source itself; the overview is remade.
    virtual void SetSource(const boost::shared_ptr<ZAudioData>& source);
    virtual void SetHeadBlendEnabled(bool enabled) { mHeadEnabled = enabled; }
    virtual void SetTailBlendEnabled(bool enabled) { mTailEnabled = enabled; }
    virtual void OffsetChannelMap(int delta);
    virtual void SetChannelMapEntry(int index, int value);

    ZAudioBlend& GetHeadBlend() { return *mHeadBlend; }
    ZAudioBlend& GetTailBlend() { return *mTailBlend; }

    // Edits are ordered by the start of their extended ranges.
    static bool Before(const boost::shared_ptr<ZAudioEdit>& a, const boost::shared_ptr<ZAudioEdit>& b);

private:
    int MapEntry(int index) const;
    int64_t HeadFrames() const;
    int64_t TailFrames() const;

    boost::shared_ptr<ZAudioData> mSource;
    boost::shared_ptr<ZRedux> mRedux;
    ZRange mSourceRange;
    ZRange mEditRange;
    ZLockedVector<int> mChannelMap{""};
    boost::shared_ptr<ZAudioBlend> mHeadBlend;
    boost::shared_ptr<ZAudioBlend> mTailBlend;
    bool mHeadEnabled = true;
    bool mTailEnabled = true;
};

using ZAudioEditPtr = boost::shared_ptr<ZAudioEdit>;

} // namespace osmy
