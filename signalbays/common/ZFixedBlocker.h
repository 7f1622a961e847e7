#pragma once

#include "ZBuffer.h"

#include <cstdint>
#include <cstring>
#include <memory>

namespace osmy {

// Re-blocks a stream of any block lengths into fixed blocks, per channel. Each call
// collects input frames into the current input block and answers with the frames at
// the same positions of the previous fixed block's output, so every frame leaves
// exactly one block after it entered. Allocates only in SetBlockSize.
class ZFixedBlocker {
public:
    static constexpr unsigned kMaxChannels = 2;

    ZFixedBlocker() = default;
    ZFixedBlocker(const ZFixedBlocker&) = delete;
    ZFixedBlocker& operator=(const ZFixedBlocker&) = delete;

    // Remakes the blocks (zeroed) and restarts at position 0. Not for the audio thread.
    void SetBlockSize(unsigned channels, int blockSize);
    int GetBlockSize() const { return mBlockSize; }
    unsigned GetChannelCount() const { return mChannels; }
    int GetFillPosition() const { return mFill; }
    bool HasBlocks() const { return mInput[0] != nullptr; }

    // Zeroes the blocks and restarts at position 0.
    void Reset();

    ZBuffer* GetInputBlock(unsigned channel) const { return mInput[channel].get(); }
    ZBuffer* GetOutputBlock(unsigned channel) const { return mOutput[channel].get(); }

    // in[c] and out[c]: n frames of channel c (a null channel reads zeros, writes
    // nothing). fixed() runs each time the input blocks are full and must write
    // the output blocks.
    template <class Fixed>
    void Process(const float* const* in, float* const* out, uint32_t n, Fixed&& fixed)
    {
        if (!HasBlocks() || mBlockSize <= 0) {
            return;
        }
        uint32_t c = 0;
        uint32_t r = n;
        while (r > 0) {
            const uint32_t room = static_cast<uint32_t>(mBlockSize - mFill);
            const uint32_t d = r < room ? r : room;
            for (unsigned ch = 0; ch < mChannels; ++ch) {
                float* inBlock = mInput[ch]->GetData() + mFill;
                const float* outBlock = mOutput[ch]->GetData() + mFill;
                if (in[ch]) {
                    CopyFrames(inBlock, in[ch] + c, d);
                } else {
                    ZeroFrames(inBlock, d);
                }
                if (out[ch]) {
                    CopyFrames(out[ch] + c, outBlock, d);
                }
            }
            mFill += static_cast<int>(d);
            if (mFill == mBlockSize) {
                fixed();
                mFill = 0;
            }
            r -= d;
            c += d;
        }
    }

private:
    // Inline: four of these per channel and host block in every block bay.
    static void CopyFrames(float* dst, const float* src, uint32_t n) { std::memcpy(dst, src, n * sizeof(float)); }
    static void ZeroFrames(float* dst, uint32_t n) { std::memset(dst, 0, n * sizeof(float)); }

    unsigned mChannels = 0;
    int mBlockSize = 0;
    int mFill = 0;
    std::unique_ptr<ZBuffer> mInput[kMaxChannels];
    std::unique_ptr<ZBuffer> mOutput[kMaxChannels];
};

} // namespace osmy
