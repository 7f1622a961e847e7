// `render --learn SECONDS` with the product module: the broadband analysis learns the input's
// first SECONDS, all of them and nothing after them, at every rate, however far the tools ahead
// of the broadband reducer delay the audio.

#include "ZHostedEffect.h"
#include "ZPurlaneHostCommand.h"
#include "ZRenderer.h"
#include "ZVstModule.h"
#include "ZWavFile.h"

#include "HostTestSupport.h"
#include "quality/QualityMeasures.h"
#include "support/BenchMaterial.h"
#include "support/ZFileTestDir.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <iomanip>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <sys/stat.h>

using namespace osmy;
using namespace osmy::hosttest;

namespace
{
constexpr int kBands = 12;

// Broadband reduction on, everything else at its defaults: the tools ahead of it pass the audio
// unchanged but still delay it by their latency.
const std::vector<std::string> kBroadbandOn = {"--set", "Broadband Mode=1"};

// The lead-in of noise alone, then speech over the same noise, in mono (the measure reads both
// channels of the material, the render gets one).
bench::Material NoisySpeech(float rate, float seconds)
{
    bench::MaterialSpec wanted;
    wanted.rate = rate;
    wanted.seconds = seconds;
    wanted.leadIn = 3.0f;
    wanted.noise = bench::NoiseColour::White;
    bench::Material m = bench::MakeMaterial(wanted);
    m.clean[1] = m.clean[0];
    m.input[1] = m.input[0];
    return m;
}

ZAudioClip Mono(int rate, std::vector<float> samples)
{
    ZAudioClip clip;
    clip.sampleRate = rate;
    clip.format = ZWavFile::WavFormat(-32);
    clip.channels = {std::move(samples)};
    return clip;
}

// The learnt profile, band by band in dB, as the module shows it to the host after a render of
// clip with the learn stretch `learn` frames long (and the parameters `values`, 0..1, set first).
std::vector<double> LearntBands(const ZAudioClip& clip, std::int64_t learn,
                                const std::vector<std::pair<std::string, float>>& values = {})
{
    ZHostedEffect effect(boost::make_shared<ZVstModule>(PURLANE_VST_MODULE));
    effect.SetParameter(effect.FindParameter("Broadband Mode"), 1.0f);
    for (const auto& [name, value] : values)
        effect.SetParameter(effect.FindParameter(name), value);
    ZRenderOptions options;
    options.learnParameter = effect.FindParameter(ZPurlaneHostCommand::kLearnParameter);
    options.learnFrames = learn;
    ZRenderer::Render(effect, clip, options);
    // The band values follow the learnt curve through the module's idle time.
    for (int i = 0; i < 4; ++i)
        effect.Idle();
    std::vector<double> bands;
    for (int band = 1; band <= kBands; ++band)
    {
        const VstInt32 index = effect.FindParameter("BroadBand Threshold " + std::to_string(band));
        EXPECT_GE(index, 0) << band;
        bands.push_back(index < 0 ? 0.0 : -96.0 + 96.0 * effect.GetParameter(index));
    }
    return bands;
}
} // namespace

// An averaging learn of the lead-in's first second, or half second, lowers the noise in the pauses
// after it as a learn of that much noise does, at every rate: before, the analysis got the stretch
// late by the latency of the tools ahead of it (a fixed number of samples), so it learnt the
// silence before the input and missed the stretch's end, which took most of a short learn at a low
// rate (--learn 1 at 8 kHz lowered the noise by 2.4 dB, --learn 0.5 by nothing). A learn renders
// the same samples at any host block size.
TEST(PurlaneHostLearnTest, AveragingLearnTakesTheWholeStretchAtEveryRate)
{
    struct Case
    {
        float rate;
        std::string learn;
        double lowered;     // dB at least, in the pauses after the lead-in
        std::string block;  // also rendered at this block size: the same samples
    };
    const Case cases[] = {
        {8000, "1", 10.0, "1"},     {8000, "0.5", 4.0, ""},  {11025, "1", 10.0, ""},
        {11025, "0.5", 4.0, "4096"}, {16000, "1", 10.0, ""}, {16000, "0.5", 4.0, "300"},
        {44100, "1", 10.0, ""},      {44100, "0.5", 4.0, "441"},
    };
    ZFileTestDir dir;
    float madeRate = 0.0f;
    bench::Material m;
    for (const Case& c : cases)
    {
        const std::string in = dir.Path("in.wav"), out = dir.Path("out.wav");
        if (c.rate != madeRate)
        {
            m = NoisySpeech(c.rate, 6.0f);
            ZWavFile::Write(in, Mono(static_cast<int>(c.rate), m.input[0]));
            madeRate = c.rate;
        }
        const std::string at = std::to_string(static_cast<int>(c.rate)) + " Hz, --learn " + c.learn;
        std::vector<std::string> args = {"render", PURLANE_VST_MODULE, in, out, "--learn", c.learn};
        args.insert(args.end(), kBroadbandOn.begin(), kBroadbandOn.end());
        const Result r = Host(args);
        ASSERT_EQ(r.code, 0) << at << "\n" << r.err;
        const std::vector<float> y = ZWavFile::Read(out).channels[0];
        const double lowered = bench::Score(m, {y, y}, 0.0f, 0, false).pauseAttenuation;
        EXPECT_GE(lowered, c.lowered) << at;
        if (c.block.empty())
            continue;
        args.push_back("--block");
        args.push_back(c.block);
        const Result again = Host(args);
        ASSERT_EQ(again.code, 0) << at << " --block " << c.block << "\n" << again.err;
        EXPECT_TRUE(ZWavFile::Read(out).channels[0] == y) << at << ": --block " << c.block << " renders otherwise";
    }
}

// The stretch ends where a loud tone begins: the profile learnt is the one learnt when silence
// follows, band for band, so no frame of audio after the stretch is learnt (nor is the tone, though
// the tools ahead still hold it when the stretch ends). The same tone over the stretch's last
// 0.1 s is learnt: its band's threshold rises. The stretch's length is no whole number of hops,
// blocks or frames.
TEST(PurlaneHostLearnTest, TheStretchIsLearntToItsEndAndNoFurther)
{
    for (const int rate : {8000, 44100})
    {
        const auto stretch = static_cast<std::size_t>(0.5 * rate) + 37;
        std::mt19937 random(3);
        std::normal_distribution<float> noise(0.0f, 0.03f);
        std::vector<float> silent(stretch + static_cast<std::size_t>(rate));
        for (std::size_t k = 0; k < stretch; ++k)
            silent[k] = noise(random);
        // Bin 36.6 of the 513: in band 6 of 12 (bins 29 to 43), at every rate.
        auto toned = [&](std::size_t from, std::size_t to) {
            std::vector<float> x = silent;
            for (std::size_t k = from; k < to; ++k)
                x[k] += 0.5f * static_cast<float>(std::sin(2.0 * M_PI * static_cast<double>(k) / 28.0));
            return x;
        };
        const auto learn = static_cast<std::int64_t>(stretch);
        const std::vector<double> quiet = LearntBands(Mono(rate, silent), learn);
        const std::vector<double> after = LearntBands(Mono(rate, toned(stretch, silent.size())), learn);
        const std::vector<double> within = LearntBands(Mono(rate, toned(stretch - rate / 10, stretch)), learn);
        for (int band = 0; band < kBands; ++band)
        {
            EXPECT_GT(quiet[band], -90.0) << rate << " Hz, band " << band + 1 << ": the noise was learnt";
            EXPECT_NEAR(after[band], quiet[band], 1.0) << rate << " Hz, band " << band + 1;
        }
        EXPECT_GT(within[5], quiet[5] + 10.0) << rate << " Hz: the stretch's last 0.1 s was learnt";
    }
}

// A stream of unknown length that ends before the stretch ends it there, as the stretch of a file
// of that length ends at its end: the silence after the input that flushes the latency is not
// learnt, and both render the same samples.
TEST(PurlaneHostLearnTest, AStreamShorterThanTheStretchEndsItAtItsEnd)
{
    ZFileTestDir dir;
    const int rate = 8000;
    const std::string file = dir.Path("file.wav"), stream = dir.Path("stream.fifo");
    ASSERT_EQ(::mkfifo(stream.c_str(), 0644), 0);
    ZAudioClip clip = Noise(rate, 1.0, 1, ZWavFile::WavFormat(16));
    for (float& v : clip.channels[0])
        v *= 0.1f;
    ZWavFile::Write(file, clip);
    // As written into a pipe: the data chunk's length left open.
    std::string bytes = Bytes(file);
    const std::size_t data = bytes.find("data");
    ASSERT_NE(data, std::string::npos);
    bytes.replace(data + 4, 4, std::string(4, '\xff'));

    const std::string fromFile = dir.Path("from-file.wav"), fromStream = dir.Path("from-stream.wav");
    std::vector<std::string> args = {"render", PURLANE_VST_MODULE, file, fromFile, "--learn", "1"};
    args.insert(args.end(), kBroadbandOn.begin(), kBroadbandOn.end());
    Result r = Host(args);
    ASSERT_EQ(r.code, 0) << r.err;
    args[2] = stream;
    args[3] = fromStream;
    args[5] = "2";
    std::thread writer([&] { WriteText(stream, bytes); });
    r = Host(args);
    writer.join();
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("the learn stretch ran past its end, so all of it was taken as noise"), std::string::npos)
        << r.err;
    const ZAudioClip expected = ZWavFile::Read(fromFile), got = ZWavFile::Read(fromStream);
    ASSERT_EQ(got.Frames(), clip.Frames());
    EXPECT_TRUE(got.channels == expected.channels);
}

// A stretch within which no analysis frame lies whole, as it reaches the analysis behind the tools
// ahead, learnt nothing and said nothing (--learn 0.1 at 8 kHz lowered the noise by 0 dB, exit 0).
// It is refused, naming the shortest that learns, and nothing shorter is taken: that one lowers the
// noise, and the module itself learns nothing from one sample less, at a low rate and high ones,
// averaging and adaptive (with an adapt time shorter than the stretches, which its own check lets
// pass).
TEST(PurlaneHostLearnTest, AStretchTooShortToLearnIsRefusedNamingTheShortestThatLearns)
{
    struct Case
    {
        int rate;
        std::vector<std::pair<std::string, float>> values;
    };
    const Case cases[] = {
        {8000, {}},
        {44100, {}},
        {48000, {}},
        {8000, {{ZPurlaneHostCommand::kAdaptiveParameter, 1.0f}, {ZPurlaneHostCommand::kAdaptTimeParameter, 0.0f}}},
    };
    ZFileTestDir dir;
    int row = 0;
    for (const Case& c : cases)
    {
        const std::string at = std::to_string(c.rate) + " Hz" + (c.values.empty() ? "" : ", adaptive");
        const std::string in = dir.Path("short-" + std::to_string(row) + ".wav");
        const std::string out = dir.Path("short-out-" + std::to_string(row++) + ".wav");
        const ZAudioClip clip = Noise(c.rate, 0.3, 1, ZWavFile::WavFormat(-32));
        ZWavFile::Write(in, clip);
        auto learn = [&](const std::string& seconds) {
            std::vector<std::string> args = {"render", PURLANE_VST_MODULE, in, out, "--learn", seconds};
            args.insert(args.end(), kBroadbandOn.begin(), kBroadbandOn.end());
            for (const auto& [name, value] : c.values)
            {
                args.push_back("--set");
                args.push_back(name + "=" + std::to_string(value));
            }
            return Host(args);
        };
        const std::string give = "give --learn ", more = " or more";
        const Result tooShort = learn("0.01");
        ASSERT_EQ(tooShort.code, ZPurlaneHostCommand::kFailed) << at << "\n" << tooShort.err;
        const std::size_t from = tooShort.err.find(give), to = tooShort.err.find(' ', from + give.size());
        ASSERT_TRUE(from != std::string::npos && to != std::string::npos) << at << "\n" << tooShort.err;
        const std::string shortest = tooShort.err.substr(from + give.size(), to - from - give.size());
        const std::int64_t frames = std::llround(std::stod(shortest) * c.rate);

        std::ostringstream below;
        below << std::setprecision(17) << static_cast<double>(frames - 1) / c.rate;
        const Result refused = learn(below.str());
        EXPECT_EQ(refused.code, ZPurlaneHostCommand::kFailed) << at << ", --learn " << below.str();
        EXPECT_NE(refused.err.find(give + shortest + more), std::string::npos) << at << "\n" << refused.err;
        EXPECT_FALSE(std::filesystem::exists(out)) << at << ": a refused render wrote " << out;
        // The length named is the least taken: a microsecond less is refused too (it rounds to as
        // many samples, but the message named no less).
        std::ostringstream justBelow;
        justBelow << std::setprecision(17) << std::stod(shortest) - 1e-6;
        const Result under = learn(justBelow.str());
        EXPECT_EQ(under.code, ZPurlaneHostCommand::kFailed) << at << ", --learn " << justBelow.str();
        EXPECT_NE(under.err.find(give + shortest + more), std::string::npos) << at << "\n" << under.err;
        for (const double band : LearntBands(clip, frames - 1, c.values))
            EXPECT_LE(band, -95.0) << at << ": one sample less than " << shortest << " s learnt";

        const Result learnt = learn(shortest);
        ASSERT_EQ(learnt.code, 0) << at << ", --learn " << shortest << "\n" << learnt.err;
        // Past the stretch and the switch's way through the module: the last third.
        auto rms = [&c](const std::vector<float>& x) {
            double sum = 0.0;
            for (std::size_t k = static_cast<std::size_t>(c.rate / 5); k < x.size(); ++k)
                sum += static_cast<double>(x[k]) * x[k];
            return std::sqrt(sum);
        };
        const double lowered = 20.0 * std::log10(rms(clip.channels[0]) / rms(ZWavFile::Read(out).channels[0]));
        EXPECT_GE(lowered, 5.0) << at << ": --learn " << shortest << " lowered the noise by " << lowered << " dB";
    }
}
