// purlane_vst.so loaded as a host loads it, through purlane-host's loader.

#include "support/ZAllocationGuard.h"

#include "ZHostError.h"
#include "ZPurlaneHostCommand.h"
#include "support/ZFileTestDir.h"
#include "ZHostedEffect.h"
#include "ZRenderer.h"
#include "VstTestModule.h"
#include "ZVstModule.h"

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <limits>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

using namespace osmy;

namespace {

constexpr VstInt32 kLatency = 7211;
constexpr double kPi = 3.14159265358979323846;

using test::LoadedModule;

std::unique_ptr<ZHostedEffect> MakeEffect(ZHostOptions options = ZHostOptions())
{
    return std::make_unique<ZHostedEffect>(LoadedModule(), options);
}

VstInt32 Param(ZHostedEffect& fx, const char* name)
{
    const VstInt32 index = fx.FindParameter(name);
    EXPECT_GE(index, 0) << name;
    return index;
}

// A 1 kHz tone with 50 Hz hum and two harmonics, per channel.
ZAudioClip HummingTone(int rate, double seconds)
{
    ZAudioClip clip;
    clip.sampleRate = rate;
    const std::size_t frames = static_cast<std::size_t>(seconds * rate);
    clip.channels.assign(2, std::vector<float>(frames));
    for (std::size_t c = 0; c < 2; ++c)
        for (std::size_t i = 0; i < frames; ++i) {
            const double t = static_cast<double>(i) / rate;
            clip.channels[c][i] = static_cast<float>(0.1 * std::sin(2.0 * kPi * 1000.0 * t + c) +
                                                     0.05 * std::sin(2.0 * kPi * 50.0 * t) +
                                                     0.02 * std::sin(2.0 * kPi * 100.0 * t) +
                                                     0.01 * std::sin(2.0 * kPi * 150.0 * t));
        }
    return clip;
}

// The state text with the names of saved buffers left out: a buffer restored from a state keeps
// its own name, which is not part of the state.
std::string StateOf(const std::string& chunk)
{
    std::string text = chunk;
    const std::string tag = "<buffer name=\"";
    for (std::size_t at = text.find(tag); at != std::string::npos; at = text.find(tag, at + 1)) {
        const std::size_t end = text.find('"', at + tag.size());
        if (end == std::string::npos)
            break;
        text.erase(at + tag.size(), end - at - tag.size());
    }
    return text;
}

// The float values of the named buffer element in a state chunk (each value eight hex digits of its bits).
std::vector<float> CurveIn(const std::string& chunk, const std::string& name)
{
    std::vector<float> values;
    const std::size_t at = chunk.find("\"" + name + "\"");
    const std::size_t start = at == std::string::npos ? at : chunk.find("values=\"", at);
    if (start == std::string::npos)
        return values;
    const std::size_t end = chunk.find('"', start + 8);
    for (std::size_t i = start + 8; i + 8 <= end; i += 8) {
        const auto bits = static_cast<std::uint32_t>(std::stoul(chunk.substr(i, 8), nullptr, 16));
        float value;
        std::memcpy(&value, &bits, sizeof value);
        values.push_back(value);
    }
    return values;
}

} // namespace

TEST(VstModuleTest, ABandParameterMovesOnlyItsBandOfTheThresholdCurvesWithNoEditorOpen)
{
    auto fx = MakeEffect();
    const VstInt32 band5 = Param(*fx, "BroadBand Threshold 5");
    EXPECT_EQ(fx->ParamName(band5), "BroadBand Threshold 5");
    const std::string before = fx->GetChunk(false);
    fx->Resume();
    // A host automating an offline render: the value reaches the document with the next block,
    // the curves at the idle call after it.
    fx->SetParameter(band5, 0.5f); // -48 dB
    std::vector<float> left(256, 0.0f), right(256, 0.0f), outLeft(256), outRight(256);
    float* in[] = {left.data(), right.data()};
    float* out[] = {outLeft.data(), outRight.data()};
    fx->Process(in, out, 256);
    fx->Idle();
    const std::string after = fx->GetChunk(false);
    for (const char* name : {"BroadBandThresholds0", "BroadBandThresholds1"}) {
        const std::vector<float> was = CurveIn(before, name);
        const std::vector<float> is = CurveIn(after, name);
        ASSERT_EQ(was.size(), 513u) << name;
        ASSERT_EQ(is.size(), 513u) << name;
        // Band 5 is bins 19 to 28 of 513.
        for (std::size_t i = 0; i < is.size(); ++i) {
            if (i >= 19 && i < 29)
                EXPECT_NEAR(is[i], -48.0f, 1e-3f) << name << " bin " << i;
            else
                EXPECT_EQ(is[i], was[i]) << name << " bin " << i;
        }
    }
}

TEST(VstModuleTest, PurlaneHostSetsABandOfTheCurvesByItsParameterName)
{
    ZFileTestDir dir;
    const std::string saved = dir.Path("band5.xml");
    std::ostringstream out, err;
    ASSERT_EQ(ZPurlaneHostCommand::Run({"state", PURLANE_VST_MODULE, "--set", "BroadBand Threshold 5=0.75", "--save",
                                        saved},
                                       out, err),
              0)
        << err.str();
    std::ifstream in(saved, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::vector<float> curve = CurveIn(text, "BroadBandThresholds0");
    ASSERT_EQ(curve.size(), 513u);
    EXPECT_NEAR(curve[19], -24.0f, 1e-3f);
    EXPECT_NEAR(curve[28], -24.0f, 1e-3f);
    EXPECT_EQ(curve[18], -96.0f);
    EXPECT_EQ(curve[29], -96.0f);
}

TEST(VstModuleTest, AHostWithoutAVersionGetsNoEffect)
{
    ZHostOptions options;
    options.version = 0;
    EXPECT_THROW(MakeEffect(options), ZHostError);
    // The module is still fine for the next host.
    EXPECT_NO_THROW(MakeEffect());
}

TEST(VstModuleTest, IdentityAsTheHostSeesIt)
{
    auto fx = MakeEffect();
    AEffect* e = fx->Effect();
    EXPECT_EQ(e->uniqueID, VstFourCC('P', 'L', 'P', 'r'));
    EXPECT_EQ(e->numInputs, 2);
    EXPECT_EQ(e->numOutputs, 2);
    EXPECT_EQ(e->numPrograms, 1);
    EXPECT_EQ(e->numParams, 52);
    EXPECT_EQ(e->initialDelay, kLatency);
    EXPECT_EQ(fx->VendorString(), "Osmy Inc.");
    EXPECT_EQ(fx->Dispatch(effGetPlugCategory), kPlugCategEffect);
    EXPECT_EQ(e->flags & (effFlagsCanMono | effFlagsCanReplacing | effFlagsProgramChunks),
              effFlagsCanMono | effFlagsCanReplacing | effFlagsProgramChunks);
#ifndef PURLANE_EDITOR_BUILT
    // A processing-only description has no editor: the flag is clear and editor calls answer 0.
    EXPECT_EQ(e->flags & effFlagsHasEditor, 0);
    ERect* rect = nullptr;
    EXPECT_EQ(fx->Dispatch(effEditGetRect, 0, 0, &rect), 0);
    EXPECT_EQ(fx->Dispatch(effEditOpen), 0);
#else
    // The module carries the whole editor: the flag is set and the window is the layout's.
    EXPECT_EQ(e->flags & effFlagsHasEditor, effFlagsHasEditor);
    ERect* rect = nullptr;
    EXPECT_EQ(fx->Dispatch(effEditGetRect, 0, 0, &rect), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->right - rect->left, 450);
    EXPECT_EQ(rect->bottom - rect->top, 452);
#endif
    EXPECT_EQ(fx->EffectName(), "PurlanePro");
    EXPECT_EQ(fx->ProductString(), "PurlanePro");
    EXPECT_EQ(fx->Dispatch(effGetVendorVersion), 1000);

    // Names: the whole label, so that no two read the same; units as labels.
    char name[kVstParamNameRoom + 8];
    std::fill(std::begin(name), std::end(name), 'X');
    fx->Dispatch(effGetParamName, 0, 0, name);
    EXPECT_STREQ(name, "Hum Frequency");
    EXPECT_EQ(fx->ParamName(51), "BroadBand Threshold 12");
    std::set<std::string> names;
    for (VstInt32 i = 0; i < fx->NumParams(); ++i) {
        std::fill(std::begin(name), std::end(name), 'X');
        fx->Dispatch(effGetParamName, i, 0, name);
        EXPECT_TRUE(names.insert(name).second) << name;
    }
    const struct {
        const char* parameter;
        const char* unit;
    } units[] = {{"Hum Frequency", "Hz"},        {"Hum Depth", "dB"},          {"Rumble Frequency", "Hz"},
                 {"Broadband Attack", "ms"},     {"Broadband Adapt Time", "s"}, {"Noise Gate Threshold", "dB"},
                 {"Noise Gate Release", "ms"},   {"Crackle Threshold", "dB"},  {"BroadBand Reduction 3", "dB"},
                 {"Hum Q", ""},                  {"Hum Mode", ""}};
    for (const auto& u : units)
        EXPECT_EQ(fx->ParamLabel(Param(*fx, u.parameter)), u.unit) << u.parameter;
    // The display leaves the unit to the label.
    EXPECT_EQ(fx->ParamDisplay(Param(*fx, "Hum Frequency")), "60.00");
    VstParameterProperties properties{};
    ASSERT_EQ(fx->Dispatch(effGetParameterProperties, Param(*fx, "Hum Mode"), 0, &properties), 1);
    EXPECT_EQ(properties.flags, kVstParameterIsSwitch);
    EXPECT_EQ(properties.maxInteger, 1);
    EXPECT_EQ(fx->Dispatch(effGetParameterProperties, 52, 0, &properties), 0);

    // One program, "Init", never listed by index.
    char program[64] = {};
    fx->Dispatch(effGetProgramName, 0, 0, program);
    EXPECT_STREQ(program, "Init");
    EXPECT_EQ(fx->Dispatch(effGetProgramNameIndexed, 0, 0, program), 0);
    fx->Dispatch(effSetProgram, 0, 5);
    EXPECT_EQ(fx->Dispatch(effGetProgram), 0);
}

TEST(VstModuleTest, HostValuesNormaliseToChoicesAndRanges)
{
    auto fx = MakeEffect();
    // Nine choices ("1" to "9" harmonics): x (n - 1) truncated.
    const VstInt32 harmonics = Param(*fx, "Hum Harmonics");
    const struct {
        float host;
        float readBack;
        const char* shown;
    } choices[] = {{0.99f, 7.0f / 8.0f, "8"}, {1.0f, 1.0f, "9"}, {0.5f, 0.5f, "5"}, {0.0f, 0.0f, "1"}};
    for (const auto& c : choices) {
        fx->SetParameter(harmonics, c.host);
        EXPECT_FLOAT_EQ(fx->GetParameter(harmonics), c.readBack) << c.host;
        EXPECT_EQ(fx->ParamDisplay(harmonics), c.shown) << c.host;
    }
    // A float range (20 .. 196 Hz).
    const VstInt32 frequency = Param(*fx, "Hum Frequency");
    fx->SetParameter(frequency, 0.5f);
    EXPECT_FLOAT_EQ(fx->GetParameter(frequency), 0.5f);
    EXPECT_EQ(fx->ParamDisplay(frequency), "108.00");
    fx->SetParameter(frequency, 3.0f);
    EXPECT_FLOAT_EQ(fx->GetParameter(frequency), 1.0f);
    fx->SetParameter(frequency, std::numeric_limits<float>::quiet_NaN());
    fx->SetParameter(frequency, -1.0f);
    EXPECT_FLOAT_EQ(fx->GetParameter(frequency), 0.0f);
    EXPECT_EQ(fx->GetParameter(-1), 0.0f);
    EXPECT_EQ(fx->GetParameter(52), 0.0f);
    fx->SetParameter(52, 1.0f);
}

TEST(VstModuleTest, HostChangesAreNotEchoed)
{
    auto fx = MakeEffect();
    for (VstInt32 i = 0; i < fx->NumParams(); ++i)
        fx->SetParameter(i, 1.0f);
    // The module's ticks run every 41 ms on its own thread: several have passed after this.
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    for (const ZHostEvent& event : fx->Events())
        EXPECT_NE(event.kind, ZHostEvent::kAutomate) << "parameter " << event.index;
}

TEST(VstModuleTest, NothingIsReportedWithoutACause)
{
    // Start, rate and block-size changes, suspend and resume: the host's own commands. Each idle
    // call runs the module's tick on this thread, so whatever they set off would be reported here.
    auto fx = MakeEffect();
    fx->Idle();
    for (float rate : {48000.0f, 96000.0f, 44100.0f}) {
        fx->SetSampleRate(rate);
        fx->SetBlockSize(rate > 50000.0f ? 1024 : 256);
        fx->Resume();
        fx->Idle();
        fx->Idle();
        fx->Suspend();
        fx->Idle();
    }
    for (const ZHostEvent& event : fx->Events())
        EXPECT_EQ(event.kind, ZHostEvent::kIOChanged) << "parameter " << event.index;
}

TEST(VstModuleTest, InstancesAreIndependent)
{
    auto a = MakeEffect();
    auto b = MakeEffect();
    const VstInt32 depth = Param(*a, "Hum Depth");
    const float before = b->GetParameter(depth);
    a->SetParameter(depth, before > 0.5f ? 0.0f : 1.0f);
    EXPECT_EQ(b->GetParameter(depth), before);
    EXPECT_NE(a->GetParameter(depth), before);
}

TEST(VstChunkTest, AChunkFromOneInstanceRestoresEveryArchivableElementInAnother)
{
    auto a = MakeEffect();
    for (VstInt32 i = 0; i < a->NumParams(); ++i)
        a->SetParameter(i, static_cast<float>((i * 7) % 11) / 10.0f);
    // The broadband band values reach their curves at the idle call: the state is whole after it.
    a->Idle();
    const std::string bank = a->GetChunk(false);
    const std::string preset = a->GetChunk(true);
    EXPECT_EQ(a->GetChunk(false), bank) << "the same state gives the same text";
    // One program: a preset and a bank chunk hold the same.
    EXPECT_EQ(preset, bank);
    EXPECT_EQ(bank.rfind("<VST_Chunk>", 0), 0u);
    EXPECT_NE(bank.find("<VST_Program Number=\"0\">"), std::string::npos);
    EXPECT_NE(bank.find("<preset "), std::string::npos);

    for (bool asPreset : {false, true}) {
        auto b = MakeEffect();
        ASSERT_TRUE(b->SetChunk(asPreset ? preset : bank, asPreset));
        for (VstInt32 i = 0; i < a->NumParams(); ++i)
            EXPECT_NEAR(b->GetParameter(i), a->GetParameter(i), 1e-6) << "parameter " << i;
        // Every archivable element, parameters or not, is in the state it writes back.
        EXPECT_TRUE(StateOf(b->GetChunk(false)) == StateOf(bank)) << (asPreset ? "preset" : "bank");
    }
}

TEST(VstChunkTest, HostileChunksChangeNothing)
{
    auto fx = MakeEffect();
    fx->SetParameter(Param(*fx, "Hum Depth"), 0.75f);
    const std::string state = fx->GetChunk(false);
    const std::string noPreset = "<VST_Chunk><VST_Program Number=\"0\"></VST_Program></VST_Chunk>";
    // The same state from a later version the document does not read.
    std::string future = state;
    const std::size_t version = future.find("version=\"", future.find("<preset "));
    ASSERT_NE(version, std::string::npos);
    future.replace(version, future.find('"', version + 9) + 1 - version, "version=\"99.0\"");
    std::string binary(300, '\0');
    for (std::size_t i = 0; i < binary.size(); ++i)
        binary[i] = static_cast<char>(i * 37);
    const struct {
        const char* what;
        std::string chunk;
    } hostile[] = {
        {"not XML", "this is no state"},
        {"binary", binary},
        {"no program", "<VST_Chunk></VST_Chunk>"},
        {"other root", "<preset name=\"x\"></preset>"},
        {"program without preset", noPreset},
        {"cut mid-tag", state.substr(0, state.size() / 2)},
        {"cut before the end tag", state.substr(0, state.size() - 5)},
        {"only the opening tag", "<VST_Chunk>"},
        {"huge", "<VST_Chunk>" + std::string(17 * 1024 * 1024, ' ') + "</VST_Chunk>"},
        {"unknown version", future},
    };
    for (bool asPreset : {false, true})
        for (const auto& h : hostile) {
            EXPECT_FALSE(fx->SetChunk(h.chunk, asPreset)) << h.what;
            EXPECT_TRUE(fx->GetChunk(false) == state) << h.what;
        }
    // An empty chunk never reaches the effect either.
    EXPECT_EQ(fx->Dispatch(effSetChunk, 0, 0, const_cast<char*>("")), 0);

    // More programs than the effect has: the extras are ignored.
    auto other = MakeEffect();
    const std::string program = state.substr(state.find("<VST_Program"),
                                             state.rfind("</VST_Chunk>") - state.find("<VST_Program"));
    EXPECT_TRUE(other->SetChunk("<VST_Chunk>" + program + program + program + "</VST_Chunk>", false));
    EXPECT_TRUE(StateOf(other->GetChunk(false)) == StateOf(state));
}

// purlane-host with the product: a saved state from a version the product does not read is an
// error that names the file, and nothing is reported as loaded.
TEST(VstChunkTest, TheHostReportsARefusedStateAndLoadsNothing)
{
    ZFileTestDir dir;
    const std::string good = dir.Path("state.xml"), future = dir.Path("future.xml");
    std::ostringstream out, err;
    ASSERT_EQ(ZPurlaneHostCommand::Run({"state", PURLANE_VST_MODULE, "--save", good}, out, err), 0) << err.str();
    std::ifstream in(good, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t version = text.find("version=\"", text.find("<preset "));
    ASSERT_NE(version, std::string::npos);
    const std::string original = text;
    text.replace(version, text.find('"', version + 9) + 1 - version, "version=\"99.0\"");
    std::ofstream(future, std::ios::binary) << text;

    std::ostringstream out2, err2;
    EXPECT_EQ(ZPurlaneHostCommand::Run({"state", PURLANE_VST_MODULE, "--load", future}, out2, err2), 1);
    EXPECT_NE(err2.str().find("refused the state in " + future), std::string::npos) << err2.str();
    EXPECT_NE(err2.str().find("(the plug-in says: Could not load preset: Incorrect Preset version.)"),
              std::string::npos)
        << err2.str();
    EXPECT_TRUE(out2.str().empty()) << out2.str();

    // The module takes a state as large as the host reads (64 MiB), and a refusal says why.
    const std::string large = dir.Path("large.xml"), declared = dir.Path("declared.xml");
    std::ofstream(large, std::ios::binary) << original << std::string(20u << 20, ' ');
    std::ofstream(declared, std::ios::binary) << "<!DOCTYPE VST_Chunk [<!ENTITY big \"x\">]>\n" << original;
    std::ostringstream out3, err3, out4, err4;
    EXPECT_EQ(ZPurlaneHostCommand::Run({"state", PURLANE_VST_MODULE, "--load", large}, out3, err3), 0) << err3.str();
    EXPECT_EQ(ZPurlaneHostCommand::Run({"state", PURLANE_VST_MODULE, "--load", declared}, out4, err4), 1);
    EXPECT_NE(err4.str().find("it declares a document type or entities"), std::string::npos) << err4.str();
}

// Stored values are clamped to each element's range, as the host sees them and as they are saved again.
TEST(VstChunkTest, RestoredValuesStayInRange)
{
    auto fx = MakeEffect();
    std::string state = fx->GetChunk(false);
    const struct {
        std::string from, to;
    } edits[] = {
        {"name=\"HumFrequency\" class=\"ZElementClass\" type=\"ZFLOAT\" floatvalue=\"60\"",
         "name=\"HumFrequency\" class=\"ZElementClass\" type=\"ZFLOAT\" floatvalue=\"1e9\""},
        {"name=\"HumDepth\" class=\"ZElementClass\" type=\"ZFLOAT\" floatvalue=\"20\"",
         "name=\"HumDepth\" class=\"ZElementClass\" type=\"ZFLOAT\" floatvalue=\"-1e30\""},
        // A choice below the first is the first; a text that is no number keeps the value.
        {"name=\"HumHarmonics\" class=\"ZElementClass\" type=\"ZDISCRETE\" int32value=\"2\"",
         "name=\"HumHarmonics\" class=\"ZElementClass\" type=\"ZDISCRETE\" int32value=\"-5\""},
        {"name=\"HumQ\" class=\"ZElementClass\" type=\"ZFLOAT\" floatvalue=\"20\"",
         "name=\"HumQ\" class=\"ZElementClass\" type=\"ZFLOAT\" floatvalue=\"sixty\""},
    };
    for (const auto& e : edits) {
        std::size_t at = state.find(e.from);
        ASSERT_NE(at, std::string::npos) << e.from;
        for (; at != std::string::npos; at = state.find(e.from, at))
            state.replace(at, e.from.size(), e.to);
    }
    ASSERT_TRUE(fx->SetChunk(state, false));
    EXPECT_EQ(fx->GetParameter(Param(*fx, "Hum Frequency")), 1.0f);
    EXPECT_EQ(fx->GetParameter(Param(*fx, "Hum Depth")), 0.0f);
    const std::string saved = fx->GetChunk(false);
    EXPECT_NE(saved.find("name=\"HumFrequency\" class=\"ZElementClass\" type=\"ZFLOAT\" floatvalue=\"196\""),
              std::string::npos);
    EXPECT_EQ(saved.find("e+"), std::string::npos) << "no huge value is saved again";
    EXPECT_NE(saved.find("name=\"HumHarmonics\" class=\"ZElementClass\" type=\"ZDISCRETE\" int32value=\"0\""),
              std::string::npos);
    EXPECT_NE(saved.find("name=\"HumQ\" class=\"ZElementClass\" type=\"ZFLOAT\" floatvalue=\"20\""),
              std::string::npos);
    EXPECT_FALSE(fx->ParamDisplay(Param(*fx, "Hum Harmonics")).empty());
}

// Blocks of every size a host may use, at the common rates: with every module in bypass the
// output is the input exactly; with hum reduction on, the hum is gone and the tone is where it was.
class VstModuleAudioTest : public ::testing::TestWithParam<std::tuple<int, int>>
{
};

TEST_P(VstModuleAudioTest, AudioComesOutAlignedAndCleaned)
{
    const auto [block, rate] = GetParam();
    const ZAudioClip input = HummingTone(rate, 0.9);
    ZRenderOptions options;
    options.blockSize = block;

    auto bypassed = MakeEffect();
    const ZAudioClip through = ZRenderer::Render(*bypassed, input, options);
    ASSERT_EQ(through.Frames(), input.Frames());
    for (std::size_t c = 0; c < 2; ++c) {
        float worst = 0.0f;
        for (std::size_t i = 0; i < input.channels[c].size(); ++i)
            worst = std::max(worst, std::fabs(through.channels[c][i] - input.channels[c][i]));
        EXPECT_LT(worst, 1e-5f) << "channel " << c;
    }

    auto fx = MakeEffect();
    fx->SetParameter(Param(*fx, "Hum Mode"), 1.0f);
    fx->SetParameter(Param(*fx, "Hum Frequency"), (50.0f - 20.0f) / 176.0f);
    fx->SetParameter(Param(*fx, "Hum Depth"), 0.5f); // 60 dB
    const ZAudioClip cleaned = ZRenderer::Render(*fx, input, options);
    // Over the last 0.3 s the output is the tone alone: a sample of misalignment would leave
    // far more of the 1 kHz tone than this, and the hum is 0.05 + 0.02 + 0.01.
    const std::size_t from = static_cast<std::size_t>(0.6 * rate);
    for (std::size_t c = 0; c < 2; ++c) {
        double residual = 0.0, hum = 0.0;
        for (std::size_t i = from; i < input.channels[c].size(); ++i) {
            const double t = static_cast<double>(i) / rate;
            const double tone = 0.1 * std::sin(2.0 * kPi * 1000.0 * t + static_cast<double>(c));
            residual += std::pow(cleaned.channels[c][i] - tone, 2.0);
            hum += std::pow(input.channels[c][i] - tone, 2.0);
        }
        EXPECT_LT(residual, hum / 1000.0) << "channel " << c << ": at least 30 dB of hum removed, in line";
    }
}

INSTANTIATE_TEST_SUITE_P(BlocksAndRates, VstModuleAudioTest,
                         ::testing::Combine(::testing::Values(1, 64, 441, 512, 4096),
                                            ::testing::Values(44100, 48000, 96000)));

TEST(VstModuleTest, ProcessingAllocatesNothingAndRestoresTheFloatingPointMode)
{
    auto fx = MakeEffect();
    const VstInt32 mode = Param(*fx, "Broadband Mode");
    fx->SetParameter(Param(*fx, "Hum Mode"), 1.0f);
    fx->SetParameter(Param(*fx, "Click and Crackle Mode"), 1.0f);
    fx->Resume();
    // Longer than the block size the effect was given: it slices.
    constexpr VstInt32 kFrames = 700;
    std::vector<float> left(kFrames), right(kFrames), outLeft(kFrames), outRight(kFrames);
    for (VstInt32 i = 0; i < kFrames; ++i)
        left[static_cast<std::size_t>(i)] = right[static_cast<std::size_t>(i)] = 0.1f * std::sin(0.05f * i);
    float* in[] = {left.data(), right.data()};
    float* out[] = {outLeft.data(), outRight.data()};
    fx->Process(in, out, kFrames); // the first call may size what it needs

    const unsigned int mxcsr = _mm_getcsr();
    test::ZAllocationGuard guard;
    guard.Arm();
    for (int block = 0; block < 40; ++block) {
        fx->Effect()->setParameter(fx->Effect(), mode, block % 2 ? 1.0f : 0.0f);
        (void)fx->Effect()->getParameter(fx->Effect(), mode);
        fx->Process(in, out, block % 3 ? kFrames : 512);
    }
    guard.Disarm();
    EXPECT_EQ(guard.GetAllocations(), 0u);
    EXPECT_EQ(guard.GetFrees(), 0u);
    EXPECT_EQ(_mm_getcsr(), mxcsr) << "flush-to-zero is the effect's own, for its calls only";
}

// A host that sends longer blocks than it declared (some do, at the end of a loop or a
// bounce) gets the audio that blocks within the declared size give, never silence: every
// slice of at most the block size passes through the scratch buffer.
TEST(VstModuleTest, BlocksLongerThanDeclaredSoundLikeDeclaredOnes)
{
    constexpr VstInt32 kDeclared = 256;
    constexpr std::size_t kFrames = 4 * 44100 / 10;
    const ZAudioClip clip = HummingTone(44100, static_cast<double>(kFrames) / 44100.0);
    auto render = [&](VstInt32 block, bool accumulate) {
        auto fx = MakeEffect();
        fx->SetParameter(Param(*fx, "Hum Mode"), 1.0f);
        fx->SetSampleRate(44100.0f);
        fx->SetBlockSize(kDeclared);
        fx->Resume();
        fx->Idle();
        std::vector<std::vector<float>> out(2, std::vector<float>(kFrames, accumulate ? 0.5f : 0.0f));
        for (std::size_t at = 0; at < kFrames; at += static_cast<std::size_t>(block)) {
            const auto n = static_cast<VstInt32>(std::min<std::size_t>(static_cast<std::size_t>(block), kFrames - at));
            float* in[] = {const_cast<float*>(clip.channels[0].data() + at),
                           const_cast<float*>(clip.channels[1].data() + at)};
            float* o[] = {out[0].data() + at, out[1].data() + at};
            if (accumulate)
                fx->Effect()->process(fx->Effect(), in, o, n);
            else
                fx->Effect()->processReplacing(fx->Effect(), in, o, n);
        }
        return out;
    };
    const auto declared = render(100, false);
    double energy = 0.0;
    for (float v : declared[0])
        energy += static_cast<double>(v) * v;
    ASSERT_GT(energy, 1.0) << "the reference render has sound";
    for (VstInt32 block : {257, 700, 2048}) {
        SCOPED_TRACE(testing::Message() << "blocks of " << block);
        EXPECT_EQ(render(block, false), declared);
        // The accumulating form adds the same samples to what the host's buffer held.
        const auto added = render(block, true);
        for (std::size_t c = 0; c < 2; ++c)
            for (std::size_t i = 0; i < kFrames; i += 97)
                ASSERT_EQ(added[c][i], 0.5f + declared[c][i]) << "channel " << c << " frame " << i;
    }
}

TEST(VstModuleTest, MidiFromTheHostCostsTheAudioThreadNothing)
{
    auto fx = MakeEffect();
    char receive[] = "receiveVstMidiEvent";
    EXPECT_EQ(fx->Dispatch(effCanDo, 0, 0, receive), 0) << "the effect does not ask for MIDI";
    fx->Resume();

    // Every kind of status byte, more events in one list than the effect keeps between ticks.
    const unsigned char kinds[][3] = {{0x93, 60, 100}, {0x92, 61, 0},    {0x80, 62, 40}, {0xA1, 63, 70},
                                      {0xBF, 7, 127},  {0xC4, 12, 99},   {0xD5, 80, 33}, {0xE0, 0x00, 0x40},
                                      {0x7F, 1, 2},    {0xF0, 0x7E, 0},  {0xFF, 0, 0}};
    constexpr std::size_t kCount = 3000;
    std::vector<VstMidiEvent> midi(kCount);
    std::vector<unsigned char> storage(sizeof(VstEvents) + kCount * sizeof(VstEvent*));
    auto* list = reinterpret_cast<VstEvents*>(storage.data());
    list->numEvents = static_cast<VstInt32>(kCount);
    for (std::size_t i = 0; i < kCount; ++i) {
        midi[i].type = kVstMidiType;
        midi[i].byteSize = sizeof(VstMidiEvent);
        for (int b = 0; b < 3; ++b)
            midi[i].midiData[b] = static_cast<char>(kinds[i % std::size(kinds)][b]);
        list->events[i] = reinterpret_cast<VstEvent*>(&midi[i]);
    }

    constexpr VstInt32 kFrames = 512;
    std::vector<float> left(kFrames, 0.05f), right(kFrames, -0.05f), outLeft(kFrames), outRight(kFrames);
    float* in[] = {left.data(), right.data()};
    float* out[] = {outLeft.data(), outRight.data()};
    fx->Process(in, out, kFrames);

    test::ZAllocationGuard guard;
    for (int block = 0; block < 6; ++block) {
        list->numEvents = static_cast<VstInt32>(block % 2 ? kCount : 20);
        guard.Arm();
        const VstIntPtr taken = fx->Dispatch(effProcessEvents, 0, 0, list);
        fx->Process(in, out, kFrames);
        guard.Disarm();
        EXPECT_EQ(taken, 1);
        fx->Idle(); // the messages are made and handled here
    }
    EXPECT_EQ(guard.GetAllocations(), 0u);
    EXPECT_EQ(guard.GetFrees(), 0u);
    for (VstInt32 i = 0; i < kFrames; ++i)
        ASSERT_TRUE(std::isfinite(outLeft[static_cast<std::size_t>(i)]));
}

TEST(VstModuleTest, ProcessingBeforeAnyConfigurationWorks)
{
    // No rate, block size or resume: the effect configured itself for blocks of 1024.
    auto fx = MakeEffect();
    std::vector<float> left(2048, 0.25f), right(2048, 0.25f), outLeft(2048, 1.0f), outRight(2048, 1.0f);
    float* in[] = {left.data(), right.data()};
    float* out[] = {outLeft.data(), outRight.data()};
    fx->Effect()->processReplacing(fx->Effect(), in, out, 2048);
    // Within the latency the output is silence, not what the buffer held.
    EXPECT_EQ(outLeft[0], 0.0f);
    EXPECT_EQ(outRight[2047], 0.0f);
}

TEST(VstModuleTest, InstancesComeAndGoWhileTheServiceThreadTicks)
{
    // Instances are destroyed while the module's ticks run: a tick never reaches an application
    // that is gone.
    for (int i = 0; i < 40; ++i) {
        auto fx = MakeEffect();
        fx->SetParameter(0, static_cast<float>(i % 2));
        std::this_thread::sleep_for(std::chrono::milliseconds(i % 7));
    }
}
