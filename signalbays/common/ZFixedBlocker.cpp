/*
 * Sizes and clears the per-channel fixed blocks that the header's Process fills and empties; call
 * SetBlockSize before Process, and Reset to rewind.
 */
#include "ZFixedBlocker.h"

#include <cstring>

namespace osmy {

void ZFixedBlocker::SetBlockSize(unsigned channels, int blockSize)
{
    // Channel counts are capped at 2, and block sizes of zero or below give 0.
    mChannels = channels > kMaxChannels ? kMaxChannels : channels;
    mBlockSize = blockSize > 0 ? blockSize : 0;
    for (unsigned ch = 0; ch < kMaxChannels; ++ch) {
        // With no blocks, HasBlocks is false and Process returns at once.
        if (ch < mChannels && mBlockSize > 0) {
            mInput[ch] = std::make_unique<ZBuffer>(static_cast<uint32_t>(mBlockSize), "ZBuffer");
            mOutput[ch] = std::make_unique<ZBuffer>(static_cast<uint32_t>(mBlockSize), "ZBuffer");
        } else {
            mInput[ch].reset();
            mOutput[ch].reset();
        }
    }
    // The new blocks start zeroed, so the first fixed block handed out is silence.
    Reset();
}

void ZFixedBlocker::Reset()
{
    for (unsigned ch = 0; ch < kMaxChannels; ++ch) {
        if (mInput[ch]) {
            mInput[ch]->Clear();
        }
        if (mOutput[ch]) {
            mOutput[ch]->Clear();
        }
    }
    mFill = 0;
}

} // namespace osmy
