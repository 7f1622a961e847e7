#include "ZBlockProcessingBay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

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
