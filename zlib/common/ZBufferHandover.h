#pragma once

// A curve that the application side edits whole while a processing thread works
// on it (reads it every hop, and may write it: a learnt noise profile). Each side
// keeps its own copy; whole curves cross in both directions through triple
// buffers (ZPublishedBuffer), so the processing side never waits, allocates or
// frees, and neither side ever reads a curve half written.
//
// The application side's copy is the element's buffer: the truth for saved
// states. Its edits go to the processing side, which takes the newest at a block
// boundary. What the processing side writes comes back tagged with the last edit
// it had taken, and the application side folds it into its copy unless an edit
// was handed over since: that edit is newer, and the processing side takes it
// before anything else. So the newest edit is never lost, and the two copies
// end equal.
//
// Threads: one application-side thread at a time (the framework lock), one
// processing thread at a time (the audio thread, or a reconfiguring thread while
// audio is held out).

#include <boost/shared_ptr.hpp>

#include <cstdint>

namespace osmy {

class ZPublishedBuffer;

class ZBufferHandover
{
public:
    // Both directions start as `length` copies of `fill`, as both copies must.
    ZBufferHandover(uint32_t length, float fill);
    ZBufferHandover(const ZBufferHandover&) = delete;
    ZBufferHandover& operator=(const ZBufferHandover&) = delete;
    ~ZBufferHandover();

    uint32_t GetLength() const { return mLength; }

    // Application side: the whole curve after an edit (the first min(length,
    // GetLength()) values).
    void HandOver(const float* data, uint32_t length);
    // Application side: copies the processing side's newest curve into data when
    // one came that was not folded yet and no edit was handed over after the one
    // it was made from. True when it copied.
    bool Fold(float* data, uint32_t length);

    // Processing side: copies the newest edit into data; true when one came
    // since the last take. A pointer test and an atomic load when none came.
    bool TakeEdit(float* data, uint32_t length);
    // Processing side: the curve it wrote, whole.
    void Publish(const float* data, uint32_t length);

    // What the processing side publishes, for views that read it themselves
    // (ZPublishedBuffer::Attach): one more application-side reader.
    const boost::shared_ptr<ZPublishedBuffer>& GetPublished() const { return mResults; }

private:
    const uint32_t mLength;
    boost::shared_ptr<ZPublishedBuffer> mEdits;   // application -> processing
    boost::shared_ptr<ZPublishedBuffer> mResults; // processing -> application
    uint64_t mTaken = 0;  // processing side: generation of the last edit taken
    uint64_t mFolded = 0; // application side: generation of the last result looked at
};

} // namespace osmy
