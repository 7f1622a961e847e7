#include "ZBlockProcessingBay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "ZBuffer.h"
#include "ZFifoBuffer.h"
#include "ZInputBay.h"
#include "ZPort.h"
#include "ZXMLElement.h"

using namespace osmy;

// What reaches a bay's processing: finite samples up to +12 dBFS as they are,
// louder ones held at the ceiling, non-finite ones silence.
TEST(ZBlockProcessingBayTest, GuardSamplesBoundsWhatTheBaysSee)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float ceiling = ZBlockProcessingBay::kSampleCeiling;
    struct Row {
        float in, out;
    };
    const Row rows[] = {{0.25f, 0.25f},    {-1.0f, -1.0f},     {ceiling, ceiling}, {1e20f, ceiling},
                        {-1e30f, -ceiling}, {inf, 0.0f},        {-inf, 0.0f},
                        {std::numeric_limits<float>::quiet_NaN(), 0.0f}, {1e-40f, 1e-40f}};
    for (const Row& row : rows) {
        float sample = row.in;
        ZBlockProcessingBay::GuardSamples(&sample, 1);
        EXPECT_EQ(sample, row.out) << row.in;
    }
}

// A held sample comes back at the output: exactly when the processing left it
// alone, with the processing's change added otherwise; a repair (replaced)
// stays. Samples within the ceiling are never touched.
TEST(ZBlockProcessingBayTest, HeldSamplesComeBackAtTheOutput)
{
    const float c = ZBlockProcessingBay::kSampleCeiling;
    struct Row {
        float raw, processed;
        bool replaced;
        float out;
    };
    const Row rows[] = {
        {0.5f, 0.25f, false, 0.25f},          {-c, -3.0f, false, -3.0f},
        {6.0f, c, false, 6.0f},               {-1e30f, -c, false, -1e30f},
        {3e38f, c, false, 3e38f},             {67108872.0f, c, false, 67108872.0f},
        {4.0000005f, c, false, 4.0000005f},   {10.0f, c - 1.0f, false, 9.0f},
        {-10.0f, -c + 0.5f, false, -9.5f},    {10.0f, 0.25f, true, 0.25f},
        {10.0f, c, true, 10.0f},              {-1e20f, -c, true, -1e20f},
    };
    for (const Row& row : rows) {
        float out = row.processed;
        ZBlockProcessingBay::RestoreHeldSamples(&row.raw, &out, 1, row.replaced);
        EXPECT_EQ(out, row.out) << row.raw << " processed to " << row.processed << (row.replaced ? " (repair)" : "");
    }
}

// The input guard as a bay runs it on whole blocks: non-finite samples anywhere
// in a block (in the packed scan's groups of four or in its tail) become
// silence, loud finite ones pass the copying base bay exactly, the rest as
// they came.
TEST(ZBlockProcessingBayTest, InputGuardFindsOddSamplesAnywhereInABlock)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Odd {
        float in, out;
    };
    const Odd odds[] = {{nan, 0.0f}, {-inf, 0.0f}, {inf, 0.0f}, {9.0f, 9.0f}, {-1e30f, -1e30f}, {4.0000005f, 4.0000005f}};
    for (const unsigned block : {4u, 7u, 10u, 64u}) {
        for (unsigned at = 0; at < block; at += (block > 10 ? 5 : 1)) {
            for (const Odd& odd : odds) {
                boost::shared_ptr<ZXMLElement> xml(new ZXMLElement("bay"));
                xml->SetAttribute("name", "guard");
                xml->SetIntAttribute("numchannels", 1);
                ZBlockProcessingBay bay(xml, nullptr);
                bay.SetSampleRate(48000.0f);
                bay.SetMaxBuffer(static_cast<int>(block));
                bay.Prepare();
                bay.SetBlockSize(static_cast<int>(block));
                std::vector<float> in(block);
                for (unsigned k = 0; k < block; ++k)
                    in[k] = 0.001f * static_cast<float>(k) - 0.5f;
                in[at] = odd.in;
                for (int pass = 0; pass < 2; ++pass) {
                    std::copy(in.begin(), in.end(), bay.GetAudioImport(0)->GetBuffer()->GetData());
                    bay.ProcessBlock(static_cast<long>(pass * block), block, 1);
                }
                const float* out = bay.GetAudioExport(0)->GetBuffer()->GetData();
                for (unsigned k = 0; k < block; ++k) {
                    const float want = k == at ? odd.out : in[k];
                    ASSERT_EQ(out[k], want) << "block " << block << " odd " << odd.in << " at " << at << ", sample " << k;
                }
            }
        }
    }
}

namespace {

// Passes its input (PassInput) after an algorithm latency of its own.
class PassingBay : public ZBlockProcessingBay
{
public:
    using ZBlockProcessingBay::ZBlockProcessingBay;
    void ProcessFixedBlock() override { PassInput(); }
};

// Copies like the base bay and notes the loudest (or a non-finite) sample its
// processing was handed.
class WatchingBay : public ZBlockProcessingBay
{
public:
    using ZBlockProcessingBay::ZBlockProcessingBay;
    void ProcessFixedBlock() override
    {
        const ZBuffer* block = GetInputBlock(0);
        for (uint32_t k = 0; k < block->GetLength(); ++k) {
            const float x = block->GetData()[k];
            loudest = std::isfinite(x) ? std::max(loudest, std::fabs(x)) : std::numeric_limits<float>::infinity();
        }
        ZBlockProcessingBay::ProcessFixedBlock();
    }
    float loudest = 0.0f;
};

class CollectingSink : public ZSignalBay
{
public:
    CollectingSink() : ZSignalBay("sink") { PublishImport(new ZSignalPort("in", ZPort::kAudio)); }
    void ProcessBlock(int64_t, uint64_t count, int) override
    {
        const ZSignalPort* in = GetAudioImport(0);
        const float* data = in->GetBuffer()->GetData();
        collected.insert(collected.end(), data, data + std::min<uint64_t>(count, in->GetValidCount()));
    }
    std::vector<float> collected;
};

template <class Bay>
std::unique_ptr<Bay> MakeBlockBay(const char* name, int block, int latency, int maxBuffer)
{
    boost::shared_ptr<ZXMLElement> xml(new ZXMLElement("bay"));
    xml->SetAttribute("name", name);
    xml->SetIntAttribute("numchannels", 1);
    auto bay = std::make_unique<Bay>(xml, nullptr);
    bay->SetSampleRate(48000.0f);
    bay->SetMaxBuffer(maxBuffer);
    bay->Prepare();
    bay->SetBlockSize(block);
    bay->SetLatency(latency);
    return bay;
}

} // namespace

// Host input -> a bay that passes it -> a bay that processes it. A bay's guard
// skips frames an upstream check found safe (finite, within the ceiling): the
// processing downstream must still never see a loud or non-finite sample,
// whichever host block and position brought it and however long the upstream
// bay held it back, and the output must be the input delayed, exactly.
TEST(ZBlockProcessingBayTest, GuardedFramesStaySafeDownAChain)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr int kBlock = 16, kPassLatency = 5, kFrames = 400;
    struct Odd {
        float in, out;
    };
    const Odd odds[] = {{0.0f, 0.0f}, {9.0f, 9.0f}, {-1e30f, -1e30f}, {4.0000005f, 4.0000005f}, {nan, 0.0f}, {-inf, 0.0f}};
    for (const uint32_t host : {7u, 16u, 40u}) {
        for (const int at : {3, 15, 16, 150, 161}) {
            for (const Odd& odd : odds) {
                ZInputBay input("input", 1);
                input.SetMaxBuffer(static_cast<int>(host));
                input.SetFifoSize(1024);
                auto passing = MakeBlockBay<PassingBay>("pass", kBlock, kPassLatency, static_cast<int>(host));
                auto watching = MakeBlockBay<WatchingBay>("watch", kBlock, 0, static_cast<int>(host));
                passing->AddRoute(0, &input, 0);
                watching->AddRoute(0, passing.get(), 0);
                CollectingSink sink;
                sink.SetMaxBuffer(static_cast<int>(host));
                sink.SetSink(true);
                sink.Engage();
                sink.Prepare();
                sink.AddRoute(0, watching.get(), 0);

                std::vector<float> in(kFrames);
                for (int k = 0; k < kFrames; ++k)
                    in[static_cast<std::size_t>(k)] = 0.5f * std::sin(0.05f * static_cast<float>(k));
                in[static_cast<std::size_t>(at)] = odd.in;
                bool passedSafe = false;
                for (uint32_t done = 0; done + host <= kFrames; done += host) {
                    input.GetFifo(0)->Write(in.data() + done, static_cast<int>(host));
                    sink.SetRequestBudget(host);
                    sink.RequestImports();
                    sink.Pull();
                    passedSafe = passedSafe || passing->GetAudioExport(0)->IsSafe();
                }
                const std::string where = "host " + std::to_string(host) + " at " + std::to_string(at) + " odd " +
                                          std::to_string(odd.in);
                EXPECT_LE(watching->loudest, ZBlockProcessingBay::kSampleCeiling) << where;
                // The passing bay's clean stretches reach the next bay as known safe.
                EXPECT_TRUE(passedSafe) << where;
                const std::size_t delay = 2 * kBlock + kPassLatency;
                ASSERT_GT(sink.collected.size(), delay + static_cast<std::size_t>(at)) << where;
                for (std::size_t k = delay; k < sink.collected.size(); ++k) {
                    const std::size_t from = k - delay;
                    const float want = from == static_cast<std::size_t>(at) ? odd.out : in[from];
                    ASSERT_EQ(sink.collected[k], want) << where << ", frame " << k;
                }
            }
        }
    }
}
