#include "ZAudioData.h"

namespace osmy {

int64_t ZAudioData::WriteMono(ZBuffer* buffer, int64_t frames)
{
    ZBuffer* buffers[1] = {buffer};
    return Write(buffers, 1, frames);
}

int64_t ZAudioData::WriteStereo(ZBuffer* left, ZBuffer* right, int64_t frames)
{
    ZBuffer* buffers[2] = {left, right};
    return Write(buffers, 2, frames);
}

} // namespace osmy
