#pragma once

#include "ZAudioData.h"
#include "ZAudioEdit.h"
#include "ZLockedVector.h"

#include <boost/shared_ptr.hpp>

namespace osmy {

class ZApp;
class ZUniqueId;

// Audio assembled from edits: each places a stretch of a source on the
// list's timeline; reading renders the edits that cover the frames asked
// for, by the mixdown mode (0 silent, 1 sum, 2 layered with blends, the
// first-added edit on top). The list keeps its edits in insertion order and
// by the start of their extended ranges, and carries an identifier that its
// copies share. One thread at a time.
class ZAudioEDL : public ZAudioData
{
public:
    enum MixdownMode
    {
        kSilent = 0,
        kSum = 1,
        kLayered = 2,
        kByOnset = 3
    };

    // One edit showing the source range of the source at the edit range; the
    // application (may be null) gives the blend preferences.
    ZAudioEDL(const boost::shared_ptr<ZAudioData>& source, const ZRange& editRange, const ZRange& sourceRange,
              ZApp* app = nullptr);
    // Clones of the other's edits; the same identifier object.
    ZAudioEDL(ZAudioEDL& other, int flags);
    ~ZAudioEDL() override;

    boost::shared_ptr<ZAudioData> Clone(int flags) override;
    // A copy whose edits read their own read-only copies of their sources
    // (where the sources make them), so another thread may read it meanwhile.
    boost::shared_ptr<ZAudioData> ReadOnlyCopy() override;
    int64_t GetLength() const override { return mLength; }
    int64_t GetPosition() const override { return mPosition; }
    // Limited to 0 .. length - 1 (0 for an empty list).
    void SetPosition(int64_t frame) override;
    // One buffer per channel, each holding the frames asked for (ZException -1
    // otherwise). Renders by the mixdown mode; the position advances by the frames.
    int64_t Read(ZBuffer* const* buffers, int count, int64_t frames, int64_t start) override;

    // The greatest end of the edit ranges (0 without edits); blends do not count.
    virtual void UpdateLength();

    // Appends to both lists; neither sorts nor changes the length.
    void AddEdit(const ZAudioEditPtr& edit);
    // Appends, in insertion order, the edits whose (extended) range meets the range.
    bool FindEditsInRange(const ZRange& range, std::vector<ZAudioEditPtr>& out, bool useExtended) const;
    // The topmost edit at the frame and the stretch around the frame where no
    // edit above covers it; between edits, the gap around the frame.
    bool FindEditAt(int64_t frame, ZAudioEditPtr& edit, boost::shared_ptr<ZRange>& range) const;
    // Splits the edit under the position when the position lies inside it (the
    // two halves play on without a blend at the cut) and hands back the edits
    // concerned: the one at the position and the new second half (or empty).
    bool InsertAudio(int64_t position, ZAudioEditPtr& first, ZAudioEditPtr& second);

    int GetMixdownMode() const { return mMixdownMode; }
    // Every constructor sets kLayered; the other modes are for tests.
    void SetMixdownMode(int mode) { mMixdownMode = mode; }
    boost::shared_ptr<ZUniqueId> GetUniqueId() const { return mId; }
    ZLockedVector<ZAudioEditPtr>& GetEditsByStart() { return mByStart; }
    ZLockedVector<ZAudioEditPtr>& GetEditsByInsertion() { return mByInsertion; }

private:
    void SortByStart();

    ZLockedVector<ZAudioEditPtr> mByStart;
    ZLockedVector<ZAudioEditPtr> mByInsertion{""};
    int64_t mPosition = 0;
    int64_t mLength = 0;
    int mMixdownMode = kLayered;
    boost::shared_ptr<ZUniqueId> mId;
};

} // namespace osmy
