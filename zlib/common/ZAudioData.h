#pragma once

#include "ZLockedVector.h"
#include "ZRange.h"
#include "ZString.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>

namespace osmy {

class ZBuffer;

// Annotations carried by audio data. The model reads only a marker's id and
// position; every other member is carried and copied unchanged.
struct ZAudioMarker
{
    int16_t mId = 0;
    ZString mName;
    int64_t mPosition = 0;
    uint8_t mValue1 = 0;
    uint8_t mValue2 = 0;
    uint16_t mValue3 = 0;
};

struct ZAudioLoop
{
    int16_t mId = 0;
    ZString mName;
    uint16_t mValue1 = 0;
    uint16_t mValue2 = 0;
    int64_t mFrame1 = 0;
    int64_t mFrame2 = 0;
};

class ZAudioRegion
{
public:
    virtual ~ZAudioRegion() = default;
    int16_t mId = 0;
    ZString mName;
    int32_t mValue1 = 0;
    int32_t mValue2 = 0;
    int64_t mFrame1 = 0;
    int64_t mFrame2 = 0;
};

using ZAudioMarkerPtr = boost::shared_ptr<ZAudioMarker>;
using ZAudioLoopPtr = boost::shared_ptr<ZAudioLoop>;
using ZAudioRegionPtr = boost::shared_ptr<ZAudioRegion>;
using ZAudioMarkerList = ZLockedVector<ZAudioMarkerPtr>;
using ZAudioLoopList = ZLockedVector<ZAudioLoopPtr>;
using ZAudioRegionList = ZLockedVector<ZAudioRegionPtr>;

// Base of every piece of audio the framework holds: a sample format, a length
// and a read position in 64-bit frames, reads into one float buffer per
// channel, and the markers, loops and regions that annotate it. The audio
// engine writes into it (bounce, write driver); the model proper (raw files,
// edit lists, overviews) lives in the audiodata library.
//
// Only adding to a list takes its lock: a list must not be added to while
// another thread reads it.
class ZAudioData
{
public:
    ZAudioData();
    ZAudioData(float sampleRate, int channels, int bytesPerSample);
    virtual ~ZAudioData();
    ZAudioData(const ZAudioData&) = delete;
    ZAudioData& operator=(const ZAudioData&) = delete;

    virtual void AddMarker(const ZAudioMarkerPtr& marker);
    virtual int GetMarkerCount() const;
    // The id of the first marker exactly at the position; 0 when none.
    virtual int16_t FindMarkerIdAt(int64_t position) const;
    // The position of the first marker with the id; 0 when none.
    virtual int64_t GetMarkerPosition(int16_t id) const;
    // Empty outside 0 .. count - 1.
    virtual ZAudioMarkerPtr GetMarker(int index) const;
    virtual boost::shared_ptr<ZAudioMarkerList> CopyMarkers() const;
    virtual void AddRegion(const ZAudioRegionPtr& region);
    virtual int GetRegionCount() const;
    virtual ZAudioRegionPtr GetRegion(int index) const;
    virtual boost::shared_ptr<ZAudioRegionList> CopyRegions() const;
    virtual void AddLoop(const ZAudioLoopPtr& loop);
    virtual int GetLoopCount() const;
    virtual ZAudioLoopPtr GetLoop(int index) const;
    virtual boost::shared_ptr<ZAudioLoopList> CopyLoops() const;

    // A new object of the same kind, or null (only edit lists copy themselves).
    virtual boost::shared_ptr<ZAudioData> Clone(int flags);
    // A reader of the same audio for another thread; the base throws ZException -1
    // (raw files and edit lists make one).
    virtual boost::shared_ptr<ZAudioData> ReadOnlyCopy();

    virtual int64_t GetLength() const = 0;
    virtual int64_t GetPosition() const = 0;
    virtual void SetPosition(int64_t frame) = 0;

    virtual float GetSampleRate() const;
    virtual int GetBytesPerSample() const;
    virtual int GetChannels() const;
    virtual void SetSampleRate(float rate);
    virtual void SetChannels(int channels);
    virtual void SetBytesPerSample(int bytes);

    // Fills samples 0 .. frames - 1 of each channel buffer from the start
    // frame (a negative start reads from the current position); returns the
    // frames read.
    virtual int64_t Read(ZBuffer* const* buffers, int channels, int64_t frames, int64_t start) = 0;
    // Appends new copies of the source's loops, markers and regions (in that
    // order); the range neither restricts nor shifts them.
    virtual void CopyListsFrom(const boost::shared_ptr<ZAudioData>& source, const boost::shared_ptr<ZRange>& range);

    // Writes samples 0 .. frames - 1 of each channel buffer at the current
    // position. Read-only data throws ZException -1.
    virtual int64_t Write(ZBuffer* const* buffers, int channels, int64_t frames);
    // Writes out what the backing file buffers; nothing for data without a file.
    virtual void Flush() {}
    // Closes the backing file (flushing it first); nothing for data without a file.
    virtual void CloseFile() {}

    int64_t WriteMono(ZBuffer* buffer, int64_t frames);
    int64_t WriteStereo(ZBuffer* left, ZBuffer* right, int64_t frames);

protected:
    float mSampleRate = 0.0f;
    int mChannels = 0;
    int mBytesPerSample = 0;

private:
    ZAudioMarkerList mMarkers{"Markers list"};
    ZAudioLoopList mLoops{"Loops list"};
    ZAudioRegionList mRegions{"Regions list"};
};

// Audio data that can be written.
class ZRWAudioData : public ZAudioData
{
public:
    using ZAudioData::ZAudioData;
    int64_t Write(ZBuffer* const* buffers, int channels, int64_t frames) override = 0;
    // Nothing to prepare in any class of the model.
    virtual void PrepareForWrite() {}
};

} // namespace osmy
