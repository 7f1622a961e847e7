#pragma once

#include "ZObject.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>

namespace osmy {

class ZApp;
class ZBuffer;
class ZEnvelope;
class ZXMLElement;

// A cross-fade over a number of frames between an outgoing and an incoming
// signal, shaped by a fade-in and a fade-out envelope taken through their
// square-root tables (so the default linear power curves make an equal-power
// fade). Every blend owns its envelopes. Registered as "ZAudioBlend".
class ZAudioBlend : public ZObject
{
public:
    static constexpr int kDefaultFrameCount = 512;

    // 512 frames, clones of the default curves.
    ZAudioBlend();
    ZAudioBlend(const ZAudioBlend& other);
    // "framecount" (else 512), the first "fadeoutenv" and "fadeinenv" children (else the default curves).
    ZAudioBlend(const boost::shared_ptr<ZXMLElement>& element, ZApp* app);
    ~ZAudioBlend() override;
    ZAudioBlend& operator=(const ZAudioBlend&) = delete;

    // Module-wide defaults, made on first use.
    static const ZEnvelope& DefaultFadeIn();
    static const ZEnvelope& DefaultFadeOut();
    static const ZAudioBlend& DefaultBlend();

    virtual boost::shared_ptr<ZAudioBlend> Clone(int flags = 0) const;
    // D[d + k] = fade-out(t) A[a + k] + fade-in(t) B[b + k] for k < n, t running
    // from p / frames towards (p + n) / frames. D may be A or B. n is cut so
    // that nothing reads or writes past a buffer.
    virtual void ApplyCrossfade(ZBuffer& destination, const ZBuffer& outgoing, const ZBuffer& incoming,
                                uint32_t destinationOffset, uint32_t outgoingOffset, uint32_t incomingOffset,
                                uint32_t position, uint32_t frames);
    virtual int GetFrameCount() const { return mFrameCount; }
    virtual void SetFrameCount(int frames) { mFrameCount = frames; }
    virtual void Reserved() {}
    // A blend of no frames does nothing.
    virtual bool IsInactive() const { return mFrameCount <= 0; }

    const ZEnvelope& GetFadeIn() const { return *mFadeIn; }
    const ZEnvelope& GetFadeOut() const { return *mFadeOut; }
    ZEnvelope& GetFadeIn() { return *mFadeIn; }
    ZEnvelope& GetFadeOut() { return *mFadeOut; }

private:
    int mFrameCount = kDefaultFrameCount;
    boost::shared_ptr<ZEnvelope> mFadeIn;
    boost::shared_ptr<ZEnvelope> mFadeOut;
};

} // namespace osmy
