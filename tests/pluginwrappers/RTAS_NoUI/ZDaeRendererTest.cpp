// The DAE renderer against a process made here that misbehaves on purpose: however an offline
// pass fails, it is ended and the process lets go of the host's blocks before they go.

#include "CEffectProcess.h"
#include "ZAudioStreams.h"
#include "ZDaeRenderer.h"
#include "ZHostError.h"
#include "ZHostedDaeProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace osmy;

namespace {

// starts and ends count PrepareOfflinePass(true) and PrepareOfflinePass(false) calls. blocksHeld
// is true while the last SetOfflineBlocks call passed a non-null input or output array.
struct Record {
    int starts = 0;
    int ends = 0;
    bool blocksHeld = false;
};

// Gives back `result` for each block; when that is 0, copies each block through whole.
class FakeOfflineProcess : public dae::CEffectProcessAS {
public:
    // mOutputs belongs to the base process; it is set to 2 here, the number of channels the render
    // loop below reaches.
    FakeOfflineProcess(Record& record, std::int32_t result) : mRecord(record), mResult(result) { mOutputs = 2; }
    void SetOfflineBlocks(dae::DAEOfflineBlock* const* inputs, dae::DAEOfflineBlock* const* outputs) override
    {
        CEffectProcessAS::SetOfflineBlocks(inputs, outputs);
        // The base is given the arrays first; only whether either one is non-null is kept. A later
        // call with both null, as on release, sets blocksHeld back to false.
        mRecord.blocksHeld = inputs || outputs;
    }

protected:
    void InitOfflineEffect() override {}
    // One counter is picked by the flag: a starting pass counts in starts, an ending one in ends.
    void PrepareOfflinePass(bool starting) override { ++(starting ? mRecord.starts : mRecord.ends); }
    std::int32_t RenderOfflineBlock(bool) override
    {
        // A non-zero result is given back for every block unchanged. This is how the -7103 error
        // case and the 257-samples case reach the renderer.
        if (mResult != 0)
            return mResult;
        std::int32_t n = 0;
        // Block indexes run from 1 to 2. The result is the sample count of the last channel
        // copied, and 0 if no channel had both blocks.
        for (std::int32_t k = 1; k <= 2; ++k) {
            dae::DAEOfflineBlock* in = GetInputBlock(k);
            dae::DAEOfflineBlock* out = GetOutputBlock(k);
            if (in && out) {
                n = in->sampleCount;
                std::copy(in->samples, in->samples + n, out->samples);
            }
        }
        return n;
    }
    std::int32_t TrackOfflinePosition(std::int32_t, std::int64_t, std::int64_t*) override { return 0; }
    std::int32_t ReportMeterLevel(std::int32_t) override { return 0; }

private:
    Record& mRecord;
    std::int32_t mResult;
};

class FakeOfflineType : public dae::IDAEEffectType {
public:
    FakeOfflineType(Record& record, std::int32_t result) : mRecord(record), mResult(result) {}
    dae::OSType GetTypeID() override { return dae::FourCC('f', 'k', 'A', 'S'); }
    dae::OSType GetProductID() override { return 0; }
    void GetNames(char* names, std::int32_t size) override
    {
        if (size > 0)
            names[0] = '\0';
    }
    void GetStemFormats(std::int32_t* input, std::int32_t* output) override { *input = *output = 1; }
    bool IsRealTime() override { return false; }
    std::int32_t CountProperties() override { return 0; }
    std::int32_t GetProperty(std::int32_t) override { return 0; }
    void GetPageTableName(char* name, std::int32_t size) override { GetNames(name, size); }
    // Each process made shares this type's Record and result, so what the renderer does to it is
    // seen by the test.
    dae::DAEErr CreateProcess(dae::IDAEProcess** process) override
    {
        *process = new FakeOfflineProcess(mRecord, mResult);
        return dae::kDAENoErr;
    }

private:
    Record& mRecord;
    std::int32_t mResult;
};

class FailingSink : public ZAudioSink {
public:
    // Any write throws, so a sink failure happens on the very first block the renderer passes on.
    void Write(const float* const*, std::int64_t) override { throw ZHostError("the disk is full"); }
};

// There are 2 channels of 1000 samples. Channel 0 is all 0.5 and channel 1 runs 0, 1, ..., 999, so
// a dropped or shifted sample shows in channel 1.
ZAudioClip Clip()
{
    ZAudioClip clip;
    clip.channels.assign(2, std::vector<float>(1000, 0.5f));
    for (std::size_t i = 0; i < 1000; ++i)
        clip.channels[1][i] = static_cast<float>(i);
    return clip;
}

} // namespace

// There are three failures: the process returns error -7103, the process returns 257 from a
// 256-sample block, and the sink throws. Each must come out as a ZHostError with its own text,
// after exactly one start and one end of the pass, and with no blocks still held.
TEST(ZDaeRendererTest, AFailedOfflinePassIsEndedAndItsBlocksLetGo)
{
    const struct {
        std::int32_t result;
        bool failingSink;
        std::string message;
    } cases[] = {
        {-7103, false, "the offline block was refused (error -7103): an offline process takes each block's length "
                       "from its first input, which was left out; only real time does without it"},
        {257, false, "the offline block gave back 257 samples, more than the 256 it holds"},
        {0, true, "the disk is full"},
    };
    for (const auto& c : cases) {
        Record record;
        FakeOfflineType type(record, c.result);
        ZHostedDaeProcess process(type, 0, 44100.0);
        ZDaeRenderOptions options;
        options.blockSize = 256;
        const ZAudioClip clip = Clip();
        ZClipSource source(clip);
        ZAudioClip kept;
        kept.channels.assign(2, {});
        ZClipSink clipSink(kept);
        FailingSink failing;
        try {
            // The cast gives both branches of the conditional the same type, ZAudioSink&.
            ZDaeRenderer::RenderOffline(process, source, c.failingSink ? static_cast<ZAudioSink&>(failing) : clipSink,
                                        options);
            // This is reached only when RenderOffline returns instead of throwing.
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const ZHostError& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
        }
        EXPECT_EQ(record.starts, 1) << c.message;
        EXPECT_EQ(record.ends, 1) << c.message;
        EXPECT_FALSE(record.blocksHeld) << c.message;
    }
}

TEST(ZDaeRendererTest, AnOfflinePassThatGivesEveryBlockBackKeepsTheSourcesLength)
{
    Record record;
    FakeOfflineType type(record, 0);
    ZHostedDaeProcess process(type, 0, 44100.0);
    ZDaeRenderOptions options;
    // 1000 frames in blocks of 300 take 4 blocks. The fake gives back all 300 for each, 1200 in
    // total, yet frames and the clip must stay at the source's 1000.
    options.blockSize = 300;
    const ZDaeOfflineResult result = ZDaeRenderer::RenderOffline(process, Clip(), options);
    ASSERT_EQ(result.clip.channels.size(), 2u);
    // Channel 1's ramp comes back sample for sample, so the blocks were copied in order, with no
    // offset.
    EXPECT_EQ(result.clip.channels[1], Clip().channels[1]);
    EXPECT_EQ(result.frames, 1000);
    EXPECT_EQ(result.blocks, 4);
    EXPECT_EQ(result.dropped, 0);
    EXPECT_EQ(result.blockResults, (std::vector<std::int32_t>{300, 300, 300, 300}));
    EXPECT_EQ(record.ends, 1);
    EXPECT_FALSE(record.blocksHeld);
}
