#pragma once

// A curve of fixed length that one thread (the audio thread) publishes whole
// and another (the UI thread) reads whole: a triple buffer whose middle frame
// is handed over by one atomic exchange. Publishing copies into the writer's
// own frame and never waits, allocates or frees; the reader always holds a
// complete frame, never one half old, half new. One writer thread and one
// reader thread at a time.

#include <boost/shared_ptr.hpp>

#include <atomic>
#include <cstdint>
#include <memory>

namespace osmy {

class ZElement;

class ZPublishedBuffer
{
public:
    // Every frame starts as `length` copies of `fill`, generation 0.
    explicit ZPublishedBuffer(uint32_t length, float fill = 0.0f);
    ZPublishedBuffer(const ZPublishedBuffer&) = delete;
    ZPublishedBuffer& operator=(const ZPublishedBuffer&) = delete;

    uint32_t GetLength() const { return mLength; }

    // Writer: copies the first min(length, GetLength()) values (the rest keep
    // what that frame held) and makes them the newest frame. The basis is the
    // writer's own tag, carried with the frame (ZBufferHandover: the edit the
    // curve was made from).
    void Publish(const float* data, uint32_t length, uint64_t basis = 0);
    // Writer: how many frames it published.
    uint64_t GetPublishedCount() const { return mPublished; }

    // Reader: takes the newest frame when one was published since the last
    // take; true if it did. The frame read stays the reader's until its next take.
    bool Take();
    const float* Read() const { return mFrames[mFront].data.get(); }
    // How many publishes the frame read is the result of (0: never published).
    uint64_t GetGeneration() const { return mFrames[mFront].generation; }
    uint64_t GetBasis() const { return mFrames[mFront].basis; }

    // Which buffer element a publisher shadows, so that the views bound to the
    // element find it. Attached and detached by the element's owner, off the audio thread.
    static void Attach(const ZElement* element, const boost::shared_ptr<ZPublishedBuffer>& published);
    static void Detach(const ZElement* element);
    static boost::shared_ptr<ZPublishedBuffer> Find(const ZElement* element);

private:
    struct Frame
    {
        std::unique_ptr<float[]> data;
        uint64_t generation = 0;
        uint64_t basis = 0;
    };
    static constexpr int kIndex = 3;
    static constexpr int kFresh = 4;

    const uint32_t mLength;
    Frame mFrames[3];
    int mBack = 0;               // the writer's
    std::atomic<int> mMiddle{1}; // index, with kFresh while the reader has not taken it
    int mFront = 2;              // the reader's
    uint64_t mPublished = 0;     // the writer's count
};

} // namespace osmy
