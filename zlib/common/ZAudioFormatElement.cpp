/*
 * Converts an audio format to and from a message: GetValue packs the four atomic fields into a new
 * message, while SetValue reads three of them back and stores each with release order, pairing
 * with the acquire loads of the header's getters.
 */
#include "ZAudioFormatElement.h"

#include "ZException.h"
#include "ZMessage.h"

namespace osmy {

ZAudioFormatElement::ZAudioFormatElement(const char* name, ZLooper* looper) : ZElement(name, ZMESSAGE, looper) {}

ZAudioFormatElement::~ZAudioFormatElement() = default;

// Every incoming message is ignored; the format changes only through SetValue.
void ZAudioFormatElement::HandleZMessage(boost::shared_ptr<ZMessage>) {}

boost::shared_ptr<ZMessage> ZAudioFormatElement::GetValue()
{
    boost::shared_ptr<ZMessage> message(new ZMessage(0));
    message->AddInt32("Framerate", GetFrameRate());
    message->AddInt32("Numchannels", GetNumChannels());
    message->AddInt32("Bitspersample", GetBitsPerSample());
    // Frame count is the only 64-bit item, matching its int64 field.
    message->AddInt64("Framecount", GetFrameCount());
    return message;
}

void ZAudioFormatElement::SetValue(boost::shared_ptr<ZMessage> message, bool silent)
{
    int32_t rate = 0;
    int32_t channels = 0;
    int64_t frames = 0;
    // Everything is read first, so a bad message never leaves half a format.
    if (!message || !message->FindInt32("Framerate", &rate)) {
        ZTHROW(ZException::kFailed, "Couldn't find frame rate in Message");
    }
    if (!message->FindInt32("Numchannels", &channels)) {
        ZTHROW(ZException::kFailed, "Couldn't find snumber of channels in Message");
    }
    if (!message->FindInt64("Framecount", &frames)) {
        ZTHROW(ZException::kFailed, "Couldn't find bits per channel in Message");
    }
    mFrameRate.store(rate, std::memory_order_release);
    mNumChannels.store(channels, std::memory_order_release);
    mFrameCount.store(frames, std::memory_order_release);
    // A silent set still stores all three values; only the change notice is skipped.
    if (!silent) {
        NotifyChanged(nullptr, true);
    }
}

} // namespace osmy
