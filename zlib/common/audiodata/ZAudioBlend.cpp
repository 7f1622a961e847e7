/*
 * Holds a crossfade: a frame count and a fade-in and fade-out envelope. These come from an XML
 * element or, where the element or a part of it is missing, from process-wide defaults that run
 * from 0 to 1 and from 1 to 0. Each blend keeps the result of Clone(), not the static default
 * objects themselves. ApplyCrossfade turns a position within the fade into a range of the
 * envelopes, weights the incoming and outgoing frames by them and writes their sum.
 */
#include "ZAudioBlend.h"

#include "ZBuffer.h"
#include "ZEnvelope.h"
#include "ZXMLElement.h"

#include <algorithm>

namespace osmy {

namespace {

ZEnvelope* MakeCurve(float y0, float y1)
{
    ZEnvelope* e = new ZEnvelope;
    e->AddPoint(0.0f, y0);
    e->AddPoint(1.0f, y1);
    return e;
}

} // namespace

const ZEnvelope& ZAudioBlend::DefaultFadeIn()
{
    // Built on the first call and never deleted, so the returned reference stays valid until the
    // process ends.
    static const ZEnvelope* curve = MakeCurve(0.0f, 1.0f);
    return *curve;
}

const ZEnvelope& ZAudioBlend::DefaultFadeOut()
{
    static const ZEnvelope* curve = MakeCurve(1.0f, 0.0f);
    return *curve;
}

const ZAudioBlend& ZAudioBlend::DefaultBlend()
{
    static const ZAudioBlend* blend = new ZAudioBlend;
    return *blend;
}

ZAudioBlend::ZAudioBlend()
    : ZObject(""), mFadeIn(DefaultFadeIn().Clone()), mFadeOut(DefaultFadeOut().Clone())
{
}

ZAudioBlend::ZAudioBlend(const ZAudioBlend& other)
    : ZObject(""), mFrameCount(other.mFrameCount), mFadeIn(other.mFadeIn->Clone()), mFadeOut(other.mFadeOut->Clone())
{
}

ZAudioBlend::ZAudioBlend(const boost::shared_ptr<ZXMLElement>& element, ZApp*) : ZObject("")
{
    // A null element, or one without "framecount", takes the default blend's frame count; each
    // envelope falls back on its own, so a blend may read one curve from the XML and take the
    // other default.
    mFrameCount = element && element->HasAttribute("framecount") ? element->GetIntAttribute("framecount")
                                                                   : DefaultBlend().GetFrameCount();
    boost::shared_ptr<ZXMLElement> out = element ? element->FindFirstChild("fadeoutenv") : nullptr;
    mFadeOut = out ? boost::shared_ptr<ZEnvelope>(new ZEnvelope(out)) : DefaultFadeOut().Clone();
    boost::shared_ptr<ZXMLElement> in = element ? element->FindFirstChild("fadeinenv") : nullptr;
    mFadeIn = in ? boost::shared_ptr<ZEnvelope>(new ZEnvelope(in)) : DefaultFadeIn().Clone();
}

ZAudioBlend::~ZAudioBlend() = default;

boost::shared_ptr<ZAudioBlend> ZAudioBlend::Clone(int) const
{
    return boost::shared_ptr<ZAudioBlend>(new ZAudioBlend(*this));
}

void ZAudioBlend::ApplyCrossfade(ZBuffer& destination, const ZBuffer& outgoing, const ZBuffer& incoming,
                                 uint32_t d, uint32_t a, uint32_t b, uint32_t position, uint32_t frames)
{
    auto room = [](const ZBuffer& buffer, uint32_t offset) {
        return offset < buffer.GetLength() ? buffer.GetLength() - offset : 0u;
    };
    // Each buffer limits the count to the frames left after its offset, and an offset at or past
    // the end leaves none, so nothing is read or written beyond any buffer.
    const uint32_t n = std::min({frames, room(destination, d), room(outgoing, a), room(incoming, b)});
    // A non-positive frame count would divide by zero in t0 and t1, so such a blend writes
    // nothing.
    if (n == 0 || mFrameCount <= 0)
        return;
    ZBuffer in(n, "ZBuffer");
    ZBuffer out(n, "ZBuffer");
    const float t0 = static_cast<float>(position) / static_cast<float>(mFrameCount);
    // Widened so that position + n cannot wrap in 32 bits; with a frame count of 1000, position
    // 250 and n 100, the envelopes are rendered from 0.25 to 0.35.
    const float t1 = static_cast<float>(static_cast<uint64_t>(position) + n) / static_cast<float>(mFrameCount);
    mFadeIn->Render(in, t0, t1, false, false);
    mFadeOut->Render(out, t0, t1, false, false);
    float* pi = in.GetData();
    float* po = out.GetData();
    const float* pa = outgoing.GetData() + a;
    const float* pb = incoming.GetData() + b;
    // Both inputs are read before the destination (which may be one of them) is written.
    for (uint32_t k = 0; k < n; ++k) {
        pi[k] *= pb[k];
        po[k] *= pa[k];
    }
    float* pd = destination.GetData() + d;
    for (uint32_t k = 0; k < n; ++k)
        pd[k] = 0.0f + pi[k] + po[k];
}

} // namespace osmy
