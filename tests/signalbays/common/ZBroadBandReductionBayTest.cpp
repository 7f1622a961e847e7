/*
 * Tests for a block-processing bay that delays audio by its block size, and for the broadband
 * noise-reduction bay built on it. BayXml describes a bay, Noise makes repeatable input and Pass
 * feeds host-sized chunks through ProcessBlock, collecting each export. Each processing test calls
 * SetMaxBuffer and then Prepare before audio flows. The tests cover exact delay for any host
 * block, ports, headers and latency arithmetic, the element table and its defaults, and how the
 * analysis switches interact. They also cover Prepare repairing bad values, bypass delay, one-shot
 * learning, curve edits reaching the reducer only when handed over, and class registration.
 */
#include "ZBlockProcessingBay.h"
#include "ZBroadBandReductionBay.h"

#include "ZBuffer.h"
#include "ZClassRegistry.h"
#include "ZElement.h"
#include "ZException.h"
#include "ZMessage.h"
#include "ZMessageRegistry.h"
#include "ZPort.h"
#include "ZSpectralExpander.h"
#include "ZXMLElement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <random>
#include <string>
#include <vector>

namespace osmy::test {
namespace {

// The class attribute is what ExtractHeader reports back, and numchannels decides the port count;
// three channels is rejected.
boost::shared_ptr<ZXMLElement> BayXml(const char* cls, int channels)
{
    boost::shared_ptr<ZXMLElement> e(new ZXMLElement("bay"));
    e->SetAttribute("name", "BroadBandReducerBay");
    e->SetAttribute("class", cls);
    e->SetIntAttribute("numchannels", channels);
    return e;
}

// Drives a bay's pull directly: fills its import buffers, processes, reads its exports.
template <class Bay>
std::vector<std::vector<float>> Pass(Bay& bay, const std::vector<std::vector<float>>& input, uint32_t host)
{
    // Channel 0 sets the length, so every input channel must be at least that long.
    const size_t total = input[0].size();
    std::vector<std::vector<float>> output(input.size(), std::vector<float>(total));
    // The final chunk may be short: 20557 frames at host 4096 gives five full chunks and then n =
    // 77.
    for (size_t at = 0; at < total; at += host) {
        const uint32_t n = static_cast<uint32_t>(std::min<size_t>(host, total - at));
        for (size_t c = 0; c < input.size(); ++c)
            std::copy(input[c].begin() + at, input[c].begin() + at + n, bay.GetAudioImport(c)->GetBuffer()->GetData());
        // Each call passes the absolute frame position, the chunk length and the export count, as
        // a host pull would.
        bay.ProcessBlock(static_cast<int64_t>(at), n, bay.CountExports());
        for (size_t c = 0; c < input.size(); ++c) {
            // The bay must report exactly n valid frames per export whatever its internal block
            // size, or the copy below would take stale frames.
            EXPECT_EQ(bay.GetAudioExport(c)->GetValidCount(), n);
            const float* out = bay.GetAudioExport(c)->GetBuffer()->GetData();
            std::copy(out, out + n, output[c].begin() + at);
        }
    }
    return output;
}

// A fixed seed makes the output identical across runs, so tests can render twice and compare
// exactly; several tests use the host block as the seed.
std::vector<std::vector<float>> Noise(size_t channels, size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-0.5f, 0.5f);
    std::vector<std::vector<float>> v(channels, std::vector<float>(n));
    for (auto& ch : v)
        for (float& x : ch)
            x = dist(rng);
    return v;
}

// ---------------------------------------------------------------------------

class ZBlockProcessingBayTest : public ::testing::TestWithParam<uint32_t> {};

TEST_P(ZBlockProcessingBayTest, DelaysByExactly512Frames)
{
    const uint32_t host = GetParam();
    ZBlockProcessingBay bay(BayXml("ZBlockProcessingBayClass", 2), nullptr);
    // The maximum buffer must be set before Prepare.
    bay.SetMaxBuffer(static_cast<int>(host));
    ASSERT_TRUE(bay.Prepare());
    // Setting the block size after Prepare makes the reported latency equal to it, 512 here.
    bay.SetBlockSize(512);
    EXPECT_EQ(bay.GetLatency(), 512);
    // 5 * 4096 + 77 frames leaves a partial last chunk for most host sizes, which exercises the
    // short-block path.
    const auto input = Noise(2, 5 * 4096 + 77, host);
    const auto output = Pass(bay, input, host);
    // Exact equality: the first 512 frames are silence, then each frame t carries input t - 512,
    // so the bay is a pure delay with no arithmetic on the samples.
    for (size_t c = 0; c < 2; ++c)
        for (size_t t = 0; t < input[c].size(); ++t)
            ASSERT_EQ(output[c][t], t < 512 ? 0.0f : input[c][t - 512]) << "channel " << c << " frame " << t;
}

// Sizes below, at and just around 512, plus 1 and 100, which do not divide 512, so host chunks
// straddle internal block boundaries.
INSTANTIATE_TEST_SUITE_P(HostBlocks, ZBlockProcessingBayTest,
                         ::testing::Values(1u, 64u, 100u, 511u, 512u, 513u, 1024u, 4096u));

TEST(ZBlockProcessingBayBaseTest, PortsHeaderLatencyAndFollowing)
{
    ZBlockProcessingBay bay(BayXml("ZBlockProcessingBayClass", 2), nullptr);
    ASSERT_EQ(bay.CountImports(), 2);
    ASSERT_EQ(bay.CountExports(), 2);
    EXPECT_STREQ(bay.GetImport(1)->GetName(), "input");
    EXPECT_STREQ(bay.GetExport(0)->GetName(), "output");
    auto header = bay.ExtractHeader();
    EXPECT_STREQ(header->GetAttribute("class"), "ZBlockProcessingBayClass");
    EXPECT_EQ(header->GetIntAttribute("numchannels"), 2);
    bay.SetMaxBuffer(256);
    ASSERT_TRUE(bay.Prepare());
    bay.SetMaxBuffer(1024); // following the network's maximum buffer after Prepare
    // After Prepare the block size follows a later SetMaxBuffer.
    EXPECT_EQ(bay.GetBlockSize(), 1024);
    bay.SetBlockSize(512);
    bay.SetLatency(768);
    // The reported latency is the block size plus the added latency: 512 + 768 = 1280.
    EXPECT_EQ(bay.GetLatency(), 1280);
}

// ---------------------------------------------------------------------------

class ZBroadBandReductionBayTest : public ::testing::Test {
protected:
    // Each test starts with a fresh stereo bay; tests that loop call SetUp again to reset it.
    void SetUp() override { mBay.reset(new ZBroadBandReductionBay(BayXml("ZBroadBandReductionBayClass", 2), nullptr)); }

    boost::shared_ptr<ZElement> Find(const char* name)
    {
        boost::shared_ptr<ZElement> found;
        EXPECT_TRUE(mBay->GetElement()->FindChildElement(name, found)) << name;
        return found;
    }

    // What the looper would deliver for a change of the element.
    void Notice(const char* name)
    {
        // Calling HandleZMessage directly runs the bay's change handling synchronously on this
        // thread.
        boost::shared_ptr<ZMessage> message(new ZMessage(ZELEMENTCHANGED));
        message->AddInt32("elementid", static_cast<int32_t>(Find(name)->GetElementId()));
        mBay->HandleZMessage(message);
    }

    void Set(const char* name, int value)
    {
        // The bay sees the new value only when Notice delivers the change message.
        Find(name)->SetDiscrete(value, false);
        Notice(name);
    }

    std::unique_ptr<ZBroadBandReductionBay> mBay;
};

TEST_F(ZBroadBandReductionBayTest, RefusesThreeChannels)
{
    try {
        ZBroadBandReductionBay bay(BayXml("ZBroadBandReductionBayClass", 3), nullptr);
        ADD_FAILURE() << "no exception";
    } catch (const ZException& e) {
        // Three channels throws code -1, while mono below builds with a single import.
        EXPECT_EQ(e.GetCode(), -1);
        EXPECT_EQ(e.GetMessage().ToStdString(), "Noise Reduction does not support that many channels.");
    }
    ZBroadBandReductionBay mono(BayXml("ZBroadBandReductionBayClass", 1), nullptr);
    EXPECT_EQ(mono.CountImports(), 1);
}

// One row per expected child element, in index order; minimum, maximum and value are checked only
// for buffer and float types, and handled means exactly one handler.
struct ElementRow {
    const char* name;
    int type;
    float minimum, maximum, value;
    bool archivable, exposed, handled;
    const char* full;
    const char* medium;
    const char* shortLabel;
};

TEST_F(ZBroadBandReductionBayTest, ElementTableAndDefaults)
{
    const ElementRow rows[] = {
        {"BroadBandThresholds0", ZBUFFER, -96, 0, -96, true, false, false, "", "", ""},
        {"BroadBandThresholds1", ZBUFFER, -96, 0, -96, true, false, false, "", "", ""},
        {"BroadBandReductions", ZBUFFER, 0, 40, 15, true, false, true, "", "", ""},
        {"BroadBandAttack", ZFLOAT, 5, 150, 20, true, true, true, "Broadband Attack", "BrodbndAtck", "BbAk"},
        {"BBAttackTilt", ZFLOAT, 1, 4, 1, true, true, true, "Broadband Attack Tilt", "BrodbndAtckTl", "BbAT"},
        {"BroadBandRelease", ZFLOAT, 5, 150, 50, true, true, true, "Broadband Release", "BrodbndRls", "BbRl"},
        {"BBReleaseTilt", ZFLOAT, 1, 4, 1, true, true, true, "Broadband Release Tilt", "BrodbndRlsTlt", "BbRT"},
        {"BBPreserveAttacks", ZDISCRETE, 0, 0, 0, true, true, true, "Broadband Preserve Attacks", "BrodbndPsvAtk",
         "BbPA"},
        {"BroadBandMode", ZDISCRETE, 0, 0, 0, true, true, false, "Broadband Mode", "BrodbndMod", "BbMd"},
        {"BroadBandAnalyze", ZDISCRETE, 0, 0, 0, false, true, true, "Broadband Analyze", "BrodbndAnlyz", "BbAz"},
        {"BroadBandContinuousAnalyze", ZDISCRETE, 0, 0, 0, false, true, true, "Broadband Continuous Analyze",
         "BrodbndContnusAnlyz", "BbCA"},
        {"BroadBandSpectrumPower", ZBUFFER, -96, 0, 0, false, false, false, "", "", ""},
        {"BroadBandAdaptive", ZDISCRETE, 0, 0, 0, false, true, true, "Enable Adaptive Broadband", "EnAdapBroad",
         "EAB"},
        {"BBAdaptTime", ZFLOAT, 0.1f, 30, 5, true, true, true, "Broadband Adapt Time", "BrodbndAdpTm", "BbTm"},
        {"BBFloorOffset", ZFLOAT, -6, 6, 0, true, true, true, "Broadband Floor Offset", "BrodbndFlrOfst", "BbFO"},
        {"BBHeartbeat", ZFLOAT, 0, 65535, 0, false, false, false, "", "", ""},
    };
    auto group = mBay->GetElement();
    // The count must match exactly, and rows are compared by index, so adding or reordering
    // elements breaks this table.
    ASSERT_EQ(group->CountChildElements(), static_cast<int>(std::size(rows)));
    for (int i = 0; i < group->CountChildElements(); ++i) {
        const ElementRow& row = rows[i];
        SCOPED_TRACE(row.name);
        boost::shared_ptr<ZElement> e;
        ASSERT_TRUE(group->GetChildElement(e, i));
        EXPECT_EQ(std::string(e->GetName()), row.name);
        EXPECT_EQ(e->GetType(), row.type);
        EXPECT_EQ(e->IsArchivable(), row.archivable);
        EXPECT_EQ(e->IsExposed(), row.exposed);
        EXPECT_EQ(e->CountHandlers(), row.handled ? 1 : 0);
        // Without labels an element answers with its name.
        const bool labelled = *row.full != 0;
        EXPECT_EQ(e->GetLabel(kLabelFull).ToStdString(), labelled ? row.full : row.name);
        EXPECT_EQ(e->GetLabel(kLabelMedium).ToStdString(), labelled ? row.medium : row.name);
        EXPECT_EQ(e->GetLabel(kLabelShort).ToStdString(), labelled ? row.shortLabel : row.name);
        if (row.type == ZBUFFER) {
            // Every buffer element holds 513 entries, each initialised to the row's value.
            EXPECT_EQ(e->GetZBuffer()->GetLength(), 513u);
            EXPECT_EQ(e->ZBufferMin(), row.minimum);
            EXPECT_EQ(e->ZBufferMax(), row.maximum);
            for (unsigned k = 0; k < 513; ++k)
                ASSERT_EQ(e->GetZBuffer()->GetData()[k], row.value);
        } else if (row.type == ZFLOAT) {
            EXPECT_EQ(e->Min(), row.minimum);
            EXPECT_EQ(e->Max(), row.maximum);
            EXPECT_EQ(e->GetZFloat(), row.value);
            EXPECT_EQ(e->GetZFloatDefault(), row.value);
        } else {
            // Each discrete element is a two-state switch starting at 0.
            EXPECT_EQ(e->CountDiscreteValues(), 2);
            EXPECT_EQ(e->GetDiscrete(), 0);
        }
    }
    EXPECT_EQ(Find("BroadBandMode")->GetDiscreteString(0)->ToStdString(), "Bypass");
    EXPECT_EQ(Find("BroadBandMode")->GetDiscreteString(1)->ToStdString(), "On");
}

TEST_F(ZBroadBandReductionBayTest, AnalysisSwitchesAndAdaptiveMode)
{
    // Continuous analysis asks the reducer for request 2; a one-shot analysis then takes over with
    // request 1 and switches continuous off.
    Set("BroadBandContinuousAnalyze", 1);
    EXPECT_EQ(mBay->GetReducer().GetRequest(), 2);
    Set("BroadBandAnalyze", 1);
    EXPECT_EQ(mBay->GetReducer().GetRequest(), 1);
    EXPECT_EQ(Find("BroadBandContinuousAnalyze")->GetDiscrete(), 0);
    // A stale notice for the now-off continuous switch leaves the one-shot request in place.
    Notice("BroadBandContinuousAnalyze");
    EXPECT_EQ(mBay->GetReducer().GetRequest(), 1);
    Set("BroadBandAnalyze", 0);
    EXPECT_EQ(mBay->GetReducer().GetRequest(), 0);

    Set("BroadBandContinuousAnalyze", 1);
    // Turning adaptive on clears both analysis switches, disables the threshold curve and sets the
    // mode to On.
    Set("BroadBandAdaptive", 1);
    EXPECT_EQ(Find("BroadBandAnalyze")->GetDiscrete(), 0);
    EXPECT_EQ(Find("BroadBandContinuousAnalyze")->GetDiscrete(), 0);
    EXPECT_FALSE(Find("BroadBandThresholds0")->IsEnabled());
    EXPECT_EQ(Find("BroadBandMode")->GetDiscrete(), 1);
    Notice("BroadBandContinuousAnalyze");
    // Even a late continuous notice cannot bring an analysis request back while adaptive is on.
    EXPECT_EQ(mBay->GetReducer().GetRequest(), 0);
    Set("BroadBandAdaptive", 0);
    EXPECT_TRUE(Find("BroadBandThresholds0")->IsEnabled());
}

TEST_F(ZBroadBandReductionBayTest, PrepareLoadsTheUsersValuesAndReportsLatency)
{
    Find("BroadBandAttack")->SetZFloat(40.0f, true);
    Find("BBAttackTilt")->SetZFloat(2.0f, true);
    // Prepare must restore a NaN to the default of 50 and clamp the tilt of 9 to its maximum of 4,
    // as the checks below show.
    Find("BroadBandRelease")->SetZFloat(std::nanf(""), true); // from a damaged preset
    Find("BBReleaseTilt")->SetZFloat(9.0f, true);
    mBay->SetMaxBuffer(512);
    ASSERT_TRUE(mBay->Prepare());
    // At a maximum buffer of 512 the bay reports 1280 frames of latency.
    EXPECT_EQ(mBay->GetLatency(), 1280);
    ZSpectralExpander* expander = mBay->GetReducer().GetExpander(0);
    EXPECT_NEAR(expander->GetAttack()->GetData()[0], expander->Factor(40.0f), 1e-6f);
    // Tilt divides the time across the curve: attack 40 with tilt 2 gives Factor(40) at bin 0 and
    // Factor(20) at bin 512.
    EXPECT_NEAR(expander->GetAttack()->GetData()[512], expander->Factor(20.0f), 1e-6f);
    EXPECT_EQ(Find("BroadBandRelease")->GetZFloat(), 50.0f);
    EXPECT_EQ(Find("BBReleaseTilt")->GetZFloat(), 4.0f);
    // The repaired release of 50 with tilt 4 gives 50 / 4 = 12.5 at bin 512.
    EXPECT_NEAR(expander->GetRelease()->GetData()[512], expander->Factor(12.5f), 1e-6f);
    // A later change arrives as a notice.
    Find("BroadBandAttack")->SetZFloat(100.0f, true);
    Find("BBAttackTilt")->SetZFloat(1.0f, true);
    // One notice rebuilds the attack curve from both current values: 100 with tilt 1 stays 100 at
    // bin 512.
    Notice("BBAttackTilt");
    EXPECT_NEAR(expander->GetAttack()->GetData()[512], expander->Factor(100.0f), 1e-6f);
}

TEST_F(ZBroadBandReductionBayTest, BypassOutputsTheInputDelayedBy1280)
{
    for (uint32_t host : {64u, 1000u}) {
        // SetUp replaces the bay so each host size starts from a fresh state.
        SetUp();
        mBay->SetMaxBuffer(static_cast<int>(host));
        ASSERT_TRUE(mBay->Prepare());
        const auto input = Noise(2, 12000, host);
        const auto output = Pass(*mBay, input, host);
        for (size_t c = 0; c < 2; ++c)
            for (size_t t = 0; t < input[c].size(); ++t)
                ASSERT_NEAR(output[c][t], t < 1280 ? 0.0f : input[c][t - 1280], 1e-6f) << c << " " << t;
        // Heartbeat: one count per 512-frame block.
        EXPECT_EQ(Find("BBHeartbeat")->GetZFloat(), static_cast<float>(12000 / 512));
    }
}

TEST_F(ZBroadBandReductionBayTest, OneShotLearnThroughTheElements)
{
    mBay->SetMaxBuffer(256);
    ASSERT_TRUE(mBay->Prepare());
    Set("BroadBandAnalyze", 1);
    // Forty 512-frame blocks of input, passed in 256-frame host chunks.
    const auto input = Noise(2, 40 * 512, 5);
    Pass(*mBay, input, 256);
    // After learning, the one-shot switch turns itself off and the mode goes to On, so reduction
    // starts.
    EXPECT_EQ(Find("BroadBandAnalyze")->GetDiscrete(), 0);
    EXPECT_EQ(Find("BroadBandMode")->GetDiscrete(), 1);
    EXPECT_EQ(mBay->GetReducer().GetMode(), ZBroadBandReducer::kReduce);
    // Uniform noise of variance 1/12 windowed and scaled by 1/N: a level far above -96.
    const float* t = Find("BroadBandThresholds0")->GetZBuffer()->GetData();
    EXPECT_GT(t[100], -60.0f);
    EXPECT_LT(t[100], -20.0f);
    // The learned curve is marked changed, so the application side can pick up the new thresholds.
    EXPECT_TRUE(Find("BroadBandThresholds0")->IsChanged());
}

// The reducer works on its own copies of the curves: an edit of the elements reaches it
// whole, at the start of the block after it was handed over, and a write that was never
// handed over does not reach it at all (the audio thread never reads a curve being edited).
TEST_F(ZBroadBandReductionBayTest, CurveEditsReachTheReducerWholeAtTheNextBlock)
{
    // The edit happens before block 6, so frames 0 to 3071 must match the unedited render.
    constexpr size_t kBlock = 512, kBlocks = 16, kEditAt = 6;
    const auto input = Noise(2, kBlocks * kBlock, 9);
    enum Edit { kNone, kUnannounced, kHandedOver };
    auto render = [&](Edit edit) {
        SetUp();
        mBay->SetMaxBuffer(static_cast<int>(kBlock));
        EXPECT_TRUE(mBay->Prepare());
        Set("BroadBandMode", 1);
        for (const char* name : {"BroadBandThresholds0", "BroadBandThresholds1"}) {
            // Filling a curve and then calling NoteBufferWritten is the handover that lets the
            // reducer take a copy of it.
            Find(name)->GetZBuffer()->Fill(-30.0f);
            Find(name)->NoteBufferWritten();
        }
        std::vector<std::vector<float>> output(2);
        for (size_t b = 0; b < kBlocks; ++b) {
            if (b == kEditAt && edit != kNone) {
                Find("BroadBandReductions")->GetZBuffer()->Fill(40.0f);
                if (edit == kHandedOver)
                    Find("BroadBandReductions")->NoteBufferWritten();
            }
            std::vector<std::vector<float>> block(2);
            for (size_t c = 0; c < 2; ++c)
                block[c].assign(input[c].begin() + b * kBlock, input[c].begin() + (b + 1) * kBlock);
            // A host block of 512 makes each Pass call exactly one internal block, so the edit
            // lands on a block boundary.
            const auto out = Pass(*mBay, block, kBlock);
            for (size_t c = 0; c < 2; ++c)
                output[c].insert(output[c].end(), out[c].begin(), out[c].end());
        }
        return output;
    };
    const auto plain = render(kNone);
    // Without a handover the reducer keeps its copy, so the output matches the plain render sample
    // for sample.
    EXPECT_EQ(render(kUnannounced), plain) << "a write never handed over stays on the application side";
    const auto edited = render(kHandedOver);
    for (size_t c = 0; c < 2; ++c) {
        const auto boundary = static_cast<std::ptrdiff_t>(kEditAt * kBlock);
        EXPECT_TRUE(std::equal(plain[c].begin(), plain[c].begin() + boundary, edited[c].begin()))
            << "nothing before the block boundary changes";
        // Reductions of 40 at every bin, against the default of 15, must change at least one
        // sample after the boundary.
        EXPECT_FALSE(std::equal(plain[c].begin() + boundary, plain[c].end(), edited[c].begin() + boundary))
            << "the deeper reduction is heard after it";
    }
}

TEST(ZBroadBandReductionBayClassTest, RegisteredInTheFrameworkClassSet)
{
    // The framework classes must be added before RegisterFrameworkClasses, or the registry would
    // not know the bay classes.
    ZBlockProcessingBay::AddFrameworkClasses();
    ZClassRegistry registry(nullptr);
    RegisterFrameworkClasses(registry);
    EXPECT_TRUE(registry.IsRegistered("ZBlockProcessingBayClass"));
    ASSERT_TRUE(registry.IsRegistered("ZBroadBandReductionBayClass"));
    auto object = registry.CreateObject("ZBroadBandReductionBayClass", BayXml("ZBroadBandReductionBayClass", 2));
    // The cast confirms the registry built the concrete broadband bay from the XML description and
    // not just some object of the base type.
    auto bay = boost::dynamic_pointer_cast<ZBroadBandReductionBay>(object);
    ASSERT_TRUE(bay);
    EXPECT_STREQ(bay->ExtractHeader()->GetAttribute("class"), "ZBroadBandReductionBayClass");
    EXPECT_EQ(bay->ExtractHeader()->GetIntAttribute("numchannels"), 2);
}

} // namespace
} // namespace osmy::test
