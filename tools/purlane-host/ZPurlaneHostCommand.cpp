#include "ZPurlaneHostCommand.h"

#include "ZAudioStreams.h"
#include "ZDemo.h"
#include "ZEditorSession.h"
#include "ZEditorSnapshot.h"
#include "ZHostError.h"
#include "ZHostedEffect.h"
#include "ZInputFile.h"
#include "ZModuleMessages.h"
#include "ZOutputFile.h"
#include "ZPngFile.h"
#include "ZRenderer.h"
#include "ZShownText.h"
#include "ZSpectrogramPicture.h"
#include "ZStandardOutput.h"
#include "ZVstModule.h"
#include "ZWavFile.h"
#include "ZXMLProlog.h"

#include <boost/make_shared.hpp>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <optional>
#include <ostream>
#include <sstream>
#include <system_error>

#include <unistd.h>

namespace osmy
{

namespace
{
struct UsageError : ZHostError
{
    using ZHostError::ZHostError;
};

struct Setting
{
    std::string name;
    float value;
};

// Options shared by render and state.
struct Options
{
    std::vector<std::string> positional;
    std::vector<Setting> settings;
    std::optional<std::string> preset;
    std::optional<std::string> save;
    std::optional<std::string> load;
    std::optional<double> learnSeconds;
    VstInt32 block = 512;
};

// A name as the terminal is shown it: a control character in it (an escape sequence that would
// retitle the terminal, a line break) appears as its escape.
std::string Shown(std::string_view name)
{
    return ZShownText::Of(name);
}

// "1 frame", "2 frames".
std::string Frames(std::int64_t n)
{
    return std::to_string(n) + (n == 1 ? " frame" : " frames");
}

std::optional<double> ParseNumber(const std::string& text)
{
    double value = 0.0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// The value after the option at i (i moves onto it); a missing or empty one is a bad command line.
const std::string& OptionValue(const std::vector<std::string>& args, std::size_t& i)
{
    if (i + 1 >= args.size())
        throw UsageError(args[i] + " needs a value");
    if (args[i + 1].empty())
        throw UsageError(args[i] + " needs a value, not an empty one");
    return args[++i];
}

Options ParseOptions(const std::vector<std::string>& args, std::size_t first, bool allowRender, bool allowState)
{
    Options o;
    bool options = true;
    for (std::size_t i = first; i < args.size(); ++i)
    {
        const std::string& a = args[i];
        auto value = [&]() -> const std::string& { return OptionValue(args, i); };
        if (!options || a == "--")
        {
            if (options)
                options = false;
            else
                o.positional.push_back(a);
        }
        else if (a == "--set")
        {
            const std::string& s = value();
            const std::size_t eq = s.find('=');
            if (eq == std::string::npos || eq == 0)
                throw UsageError("--set takes Name=value, not '" + s + "'");
            const std::string name = s.substr(0, eq), text = s.substr(eq + 1);
            const auto number = ParseNumber(text);
            if (!number || *number < 0.0 || *number > 1.0)
                throw UsageError("bad value '" + text + "' for " + name + ": expected a number from 0 to 1");
            o.settings.push_back({name, static_cast<float>(*number)});
        }
        else if (a == "--preset")
            o.preset = value();
        else if (allowRender && a == "--learn")
        {
            const std::string& s = value();
            const auto seconds = ParseNumber(s);
            if (!seconds || *seconds < 0.0)
                throw UsageError("--learn takes a number of seconds, not '" + s + "'");
            o.learnSeconds = *seconds;
        }
        else if (allowRender && a == "--block")
        {
            const std::string& s = value();
            const auto n = ParseNumber(s);
            if (!n || *n != std::floor(*n) || *n < 1 || *n > ZRenderer::kMaxBlockSize)
                throw UsageError("--block takes a whole number from 1 to " +
                                 std::to_string(ZRenderer::kMaxBlockSize) + ", not '" + s + "'");
            o.block = static_cast<VstInt32>(*n);
        }
        else if (allowState && a == "--save")
            o.save = value();
        else if (allowState && a == "--load")
            o.load = value();
        else if (a.size() > 1 && a[0] == '-' && a[1] == '-')
            throw UsageError("unknown option " + a);
        else
            o.positional.push_back(a);
    }
    return o;
}

struct Loaded
{
    boost::shared_ptr<ZVstModule> module;
    std::unique_ptr<ZHostedEffect> effect;
};

Loaded Load(const std::string& path)
{
    Loaded l;
    l.module = boost::make_shared<ZVstModule>(path);
    l.effect = std::make_unique<ZHostedEffect>(l.module);
    return l;
}

std::string ReadChunkFile(const std::string& path)
{
    return ZInputFile::ReadWhole(path);
}

// What keeps a VST state or preset chunk from being read, seen in its text; empty when nothing is.
// A preset the editor saved (its "preset" element alone) is read as a preset, not as a state.
std::string ChunkFault(std::string_view text, bool preset)
{
    // The module reads a preset file the editor saved (a "preset" element) only up to this size,
    // as its editor's LOAD does; a state's VST_Chunk may be larger.
    constexpr std::size_t kMaxPresetFileBytes = 16u << 20;
    const std::size_t size = text.size();
    const auto trim = [](std::string_view t) {
        const std::size_t first = t.find_first_not_of(" \t\r\n");
        if (first == std::string_view::npos)
            return std::string_view();
        return t.substr(first, t.find_last_not_of(std::string_view(" \t\r\n\0", 5)) - first + 1);
    };
    text = trim(text);
    if (text.empty())
        return "it holds only white space";
    if (text.find("<!DOCTYPE") != std::string_view::npos || text.find("<!ENTITY") != std::string_view::npos)
        return "it declares a document type or entities (<!DOCTYPE ...>), which no state holds";
    // A byte-order mark, the declaration and comments before the first element are skipped, as
    // the module skips them.
    text = trim(ZXMLProlog::Skip(text));
    if (text.substr(0, 4) == "<!--")
        return "it is cut short: a comment before its first element is not closed";
    if (text.substr(0, 5) == "<?xml")
        return "its XML declaration is not closed, or comes after a comment";
    if (text.empty() || text.front() != '<')
        return "it is not XML text";
    const std::string_view root = text.substr(1, text.find_first_of(" \t\r\n/>") - 1);
    if (root == "preset" && preset && size > kMaxPresetFileBytes)
        return "it is " + std::to_string(size) + " bytes, more than the 16 MiB (" +
               std::to_string(kMaxPresetFileBytes) + " bytes) the plug-in reads of a preset the editor saved";
    if (root == "preset")
        return preset ? std::string() : "it is a preset, as the editor's SAVE writes one, not a state: give it with --preset";
    if (root != "VST_Chunk")
        return "its XML is a '" + std::string(root) + "', not a state's VST_Chunk";
    if (text.size() < 12 || text.substr(text.size() - 12) != "</VST_Chunk>")
        return "it is cut short: its VST_Chunk element is not closed";
    if (text.find("<preset") == std::string_view::npos)
        return "it holds no preset";
    return {};
}

// The version attribute of the first preset element's start tag, quoted; "none" without one.
// One forward pass: each start tag is looked at once.
std::string PresetVersion(std::string_view text)
{
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    text = ZXMLProlog::Skip(text);
    for (std::size_t at = text.find("<preset"); at != std::string_view::npos; at = text.find("<preset", at))
    {
        const std::size_t end = text.find('>', at);
        if (end == std::string_view::npos)
            break;
        const std::string_view tag = text.substr(at, end - at);
        at = end;
        if (tag.size() > 7 && !space(tag[7]))
            continue; // another element whose name starts so
        for (std::size_t v = tag.find("version="); v != std::string_view::npos; v = tag.find("version=", v + 1))
        {
            const std::size_t open = v + 8;
            if (!space(tag[v - 1]) || open >= tag.size() || (tag[open] != '"' && tag[open] != '\''))
                continue;
            const std::size_t close = tag.find(tag[open], open + 1);
            if (close != std::string_view::npos && close - open - 1 <= 32)
                return "\"" + std::string(tag.substr(open + 1, close - open - 1)) + "\"";
        }
        break;
    }
    return "none";
}

void LoadChunk(ZHostedEffect& effect, const std::string& path, bool preset)
{
    const std::string chunk = ReadChunkFile(path);
    const char* what = preset ? "preset" : "state";
    if (chunk.empty())
        throw ZHostError(effect.Module().Path() + " refused the " + what + " in " + path + ": the file is empty");
    // The module's alerts are worded for a DAW's user: caught, and told here in the host's words.
    ZModuleMessages messages;
    const bool loaded = effect.SetChunk(chunk, preset);
    const std::string said = ZModuleMessages::Said(messages.Take());
    if (loaded)
    {
        // A preset of another version is applied all the same; the module's alert, worded for
        // its editor, would say it was not loaded.
        constexpr std::string_view kVersionAlert = "Could not load preset: Incorrect Preset version.";
        std::string rest = said;
        if (const std::size_t at = rest.find(kVersionAlert); preset && at != std::string::npos)
        {
            const bool before = at >= 2, after = at + kVersionAlert.size() < rest.size();
            // With the "; " that joined it to another alert.
            rest.erase(before ? at - 2 : at, kVersionAlert.size() + (before ? 2 : after ? 2 : 0));
            std::cerr << "purlane-host: note: "
                      << Shown("the preset in " + path + " was applied in full, though its version (" +
                               PresetVersion(chunk) + ") is not one this plug-in writes")
                      << "\n";
        }
        if (!rest.empty())
            std::cerr << "purlane-host: note: " << Shown(effect.Module().Path() + " says: " + rest) << "\n";
        return;
    }
    std::string why = ChunkFault(chunk, preset);
    if (why.empty())
        why = std::string("it is not a ") + what + " this plug-in can read";
    if (!said.empty())
        why += " (the plug-in says: " + said + ")";
    throw ZHostError(effect.Module().Path() + " refused the " + what + " in " + path + ": " + why +
                     "; nothing was changed");
}

// " and N frames of silence" when a stream's header promised more than came.
std::string PaddingNote(const ZWavWriter& writer)
{
    return writer.Padded() > 0 ? " and " + Frames(writer.Padded()) + " of silence" : "";
}

using FileSource = ZWavSource;
using FileSink = ZWavSink;

void ApplySettings(ZHostedEffect& effect, const std::vector<Setting>& settings)
{
    for (const Setting& s : settings)
    {
        const VstInt32 index = effect.FindParameter(s.name);
        if (index < 0)
            throw ZHostError("unknown parameter '" + s.name + "' (purlane-host params MODULE lists them)");
        effect.SetParameter(index, s.value);
    }
}

std::string FormatValue(float v)
{
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, 6);
    return std::string(text, result.ptr);
}

std::string FourCC(VstInt32 id)
{
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8)
    {
        const char c = static_cast<char>((static_cast<std::uint32_t>(id) >> shift) & 0xFF);
        text += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    return text;
}

// Switches that work only while their tool's switch is on: setting one alone changes nothing.
struct ToolSwitch
{
    const char* name;
    const char* tool;       // the tool's own switch
    const char* toolTitle;  // as the editor names the tool
};
constexpr ToolSwitch kToolSwitches[] = {{"Rumble Mode", "Hum Mode", "Hum & Rumble"}};

// A two-way switch's host value: the lower half is its first choice ("Off", "Bypass").
bool IsOff(ZHostedEffect& effect, VstInt32 index)
{
    return effect.GetParameter(index) < 0.5f;
}

// "  (works while Hum Mode is on)" for a switch that depends on its tool's, else empty.
std::string ToolSwitchNote(ZHostedEffect& effect, const std::string& name)
{
    for (const ToolSwitch& s : kToolSwitches)
        if (name == s.name && effect.FindParameter(s.tool) >= 0)
            return std::string("  (works while ") + s.tool + " is on)";
    return {};
}

// A note for each such switch that is on while its tool is off.
void NoteIdleToolSwitches(ZHostedEffect& effect, std::ostream& err)
{
    for (const ToolSwitch& s : kToolSwitches)
    {
        const VstInt32 index = effect.FindParameter(s.name), tool = effect.FindParameter(s.tool);
        if (index >= 0 && tool >= 0 && !IsOff(effect, index) && IsOff(effect, tool))
            err << "purlane-host: note: " << s.name << " is on but " << s.tool << " is off: it works only while the "
                << s.toolTitle << " tool is on (--set \"" << s.tool << "=1\")\n";
    }
}

// A time parameter's value in seconds, read from its display and unit; empty when it shows none.
std::optional<double> DisplayedSeconds(ZHostedEffect& effect, VstInt32 index)
{
    std::string shown = effect.ParamDisplay(index);
    shown.erase(0, shown.find_first_not_of(' '));
    shown.erase(shown.find_last_not_of(' ') + 1);
    const std::optional<double> value = ParseNumber(shown);
    const std::string unit = effect.ParamLabel(index);
    if (!value || (unit != "s" && unit != "ms"))
        return std::nullopt;
    return unit == "s" ? *value : *value / 1000.0;
}

// A learn stretch, averaging or adaptive, learns nothing when no analysis frame lies whole within
// it as it reaches the analysis: the fewest samples that hold one, at the input's rate, and the
// samples the tools ahead of the analysis delay it by. None for a module without the broadband tool.
struct LeastLearn
{
    std::int64_t frames = 0;
    std::int64_t ahead = 0;
    double seconds = 0.0; // rounded up to the microsecond (under half a sample): it holds the frames
};

LeastLearn FindLeastLearn(ZHostedEffect& effect, int rate, VstInt32 block)
{
    if (effect.FindParameter(ZPurlaneHostCommand::kBroadbandModeParameter) < 0)
        return {};
    // The latency the module reports at the input's rate, as the render will set it up.
    effect.SetSampleRate(static_cast<float>(rate));
    effect.SetBlockSize(block);
    const std::int64_t latency = std::max<VstInt32>(effect.InitialDelay(), 0);
    const std::int64_t hop = ZPurlaneHostCommand::kLearnHop;
    LeastLearn least;
    least.ahead = std::max<std::int64_t>(latency - ZPurlaneHostCommand::kLearnLatencyBehind, 0);
    // The stretch reaches the analysis `ahead` samples late: the first frame wholly within it ends
    // on the first grid point a frame after that.
    least.frames = (least.ahead + ZPurlaneHostCommand::kLearnFrame + hop - 1) / hop * hop - least.ahead;
    least.seconds = std::ceil(static_cast<double>(least.frames) / rate * 1e6) / 1e6;
    return least;
}

void CheckLearnHoldsAFrame(const LeastLearn& least, double learnSeconds, std::int64_t learnFrames, int rate)
{
    // The length named is the least taken: one a little shorter would round to as many samples,
    // but it is refused rather than taken below what the message names.
    if (learnFrames >= least.frames && learnSeconds >= least.seconds)
        return;
    std::ostringstream why;
    why << "--learn " << learnSeconds << " learns nothing at " << rate << " Hz: the broadband analysis learns only "
        << "whole frames of " << ZPurlaneHostCommand::kLearnFrame << " samples on its grid of "
        << ZPurlaneHostCommand::kLearnHop << ", and with the tools ahead of it delaying the stretch by " << least.ahead
        << " samples, a stretch holds one only from " << least.frames << " samples on; give --learn "
        << std::setprecision(15) << least.seconds << " or more";
    throw ZHostError(why.str());
}

// With adaptive reduction on, the learn stretch is an adaptive analysis: it learns a profile only
// once it has run for the adapt time, and one ended sooner leaves none (the thresholds stay at
// their floor) and turns adaptive reduction off, so the render would change nothing. The length
// named learns: no shorter than the least that holds a frame either.
void CheckAdaptiveLearn(ZHostedEffect& effect, double learnSeconds, const LeastLearn& least)
{
    const VstInt32 adaptive = effect.FindParameter(ZPurlaneHostCommand::kAdaptiveParameter);
    const VstInt32 time = effect.FindParameter(ZPurlaneHostCommand::kAdaptTimeParameter);
    if (adaptive < 0 || time < 0 || IsOff(effect, adaptive))
        return;
    const std::optional<double> adaptSeconds = DisplayedSeconds(effect, time);
    if (!adaptSeconds || learnSeconds >= *adaptSeconds)
        return;
    std::ostringstream why;
    why << "--learn " << learnSeconds << " is shorter than " << ZPurlaneHostCommand::kAdaptTimeParameter << " ("
        << *adaptSeconds << " s): with " << ZPurlaneHostCommand::kAdaptiveParameter
        << " on, the learn stretch is an adaptive analysis, which learns no profile in less than the adapt time "
           "(and ends with adaptive reduction off, so nothing would be reduced); give --learn "
        << std::max(*adaptSeconds, least.seconds)
        << (least.seconds > *adaptSeconds ? " (the least whose stretch holds a whole analysis frame)" : "")
        << " or more, set a shorter " << ZPurlaneHostCommand::kAdaptTimeParameter
        << ", or leave adaptive off for a learn that averages";
    throw ZHostError(why.str());
}

void ListParameters(ZHostedEffect& effect, std::ostream& out)
{
    std::vector<std::string> names;
    std::size_t width = 4;
    for (VstInt32 i = 0; i < effect.NumParams(); ++i)
    {
        names.push_back(effect.ParamName(i));
        width = std::max(width, names.back().size());
    }
    out << effect.EffectName() << " (" << effect.VendorString() << "), id '" << FourCC(effect.Effect()->uniqueID)
        << "', " << effect.NumInputs() << " inputs, " << effect.NumOutputs() << " outputs, latency "
        << effect.InitialDelay() << " samples\n";
    out << effect.NumParams() << " parameters\n";
    for (VstInt32 i = 0; i < effect.NumParams(); ++i)
    {
        std::string shown = effect.ParamDisplay(i);
        const std::string label = effect.ParamLabel(i);
        if (!label.empty())
            shown += " " + label;
        out << std::setw(3) << i << "  " << std::left << std::setw(static_cast<int>(width)) << names[i]
            << std::right << "  " << FormatValue(effect.GetParameter(i)) << "  " << shown
            << ToolSwitchNote(effect, names[i]) << "\n";
    }
}

class ProgressBar
{
public:
    // On a terminal the bar redraws in place; into a log or pipe it steps by 10% so it
    // does not flood the file.
    ProgressBar(std::ostream& err, bool shown)
        : mErr(err), mShown(shown), mStep(&err == &std::cerr && !isatty(STDERR_FILENO) ? 10 : 1)
    {
    }
    // A render that ends early (an error) leaves the bar's line ended, so its message starts a line.
    ~ProgressBar()
    {
        if (mLast >= 0 && mLast < 100)
            mErr << "\n";
    }
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;
    void operator()(double fraction)
    {
        if (!mShown)
            return;
        const int percent = static_cast<int>(fraction * 100.0) / mStep * mStep;
        if (percent == mLast)
            return;
        mLast = percent;
        const int filled = percent * kWidth / 100;
        mErr << "\rrendering [" << std::string(filled, '#') << std::string(kWidth - filled, '-') << "] "
             << std::setw(3) << percent << "%" << std::flush;
        if (percent >= 100)
            mErr << "\n";
    }

private:
    static constexpr int kWidth = 40;
    std::ostream& mErr;
    bool mShown;
    int mStep;
    int mLast = -1;
};

int Params(const std::vector<std::string>& args, std::ostream& out)
{
    if (args.size() != 2)
        throw UsageError("params takes one MODULE");
    Loaded l = Load(args[1]);
    ListParameters(*l.effect, out);
    return ZPurlaneHostCommand::kOk;
}

int Render(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    const Options o = ParseOptions(args, 1, true, false);
    if (o.positional.size() != 3)
        throw UsageError("render takes MODULE IN.wav OUT.wav");
    const std::string& inPath = o.positional[1];
    const std::string& outPath = o.positional[2];
    Loaded l = Load(o.positional[0]);
    ZHostedEffect& effect = *l.effect;
    ZWavReader reader(inPath);

    if (o.preset)
        LoadChunk(effect, *o.preset, true);
    ApplySettings(effect, o.settings);
    NoteIdleToolSwitches(effect, err);

    ZRenderOptions render;
    render.blockSize = o.block;
    if (o.learnSeconds)
    {
        render.learnParameter = effect.FindParameter(ZPurlaneHostCommand::kLearnParameter);
        if (render.learnParameter < 0)
            throw ZHostError(std::string("--learn needs a parameter named ") + ZPurlaneHostCommand::kLearnParameter +
                             ", which " + o.positional[0] + " does not have");
        // Compared before it is made a whole number: no length beyond the file wraps round to one within it.
        // A stream of unknown length (-1 frames) is measured against the most any file can hold.
        const double learnFrames = std::round(*o.learnSeconds * reader.SampleRate());
        const double limit = reader.Frames() >= 0 ? static_cast<double>(reader.Frames()) : 0x1p53;
        if (learnFrames > limit)
        {
            std::ostringstream why;
            why << "--learn " << *o.learnSeconds << " is longer than ";
            if (reader.Frames() >= 0)
                why << inPath << " (" << static_cast<double>(reader.Frames()) / reader.SampleRate() << " s)";
            else
                why << "any file can hold";
            throw ZHostError(why.str());
        }
        render.learnFrames = static_cast<std::int64_t>(learnFrames);
        const LeastLearn least = FindLeastLearn(effect, reader.SampleRate(), render.blockSize);
        CheckAdaptiveLearn(effect, *o.learnSeconds, least);
        CheckLearnHoldsAFrame(least, *o.learnSeconds, render.learnFrames, reader.SampleRate());
    }
    // A stream of unknown length (-1 frames) shows no bar: there is no end to measure against.
    const double seconds = static_cast<double>(reader.Frames()) / reader.SampleRate();
    ProgressBar bar(err, seconds > ZPurlaneHostCommand::kProgressSeconds);
    // Into standard output itself, the status goes with the messages, not into the audio.
    std::ostream& status = ZStandardOutput::IsStandardOutput(outPath) ? err : out;
    render.progress = [&bar](double f) { bar(f); };
    ZWavWriter writer(outPath, reader.SampleRate(), reader.Channels(), reader.Format(), reader.Frames(),
                      reader.Metadata());
    const std::string change = ZWavFile::FormatChange(reader.Format());
    if (!change.empty())
        err << "purlane-host: note: " << Shown(inPath) << " " << change << "\n";
    FileSource source(reader);
    FileSink sink(writer);
    const std::int64_t frames = ZRenderer::Render(effect, source, sink, render);
    // The output's audio goes out whole before the input is read on for its chunks after its audio:
    // a piped input's writer may hold its pipe open long after. The output holds what those chunks
    // keep, or names it.
    writer.EndAudio();
    writer.TakeFinalMetadata(reader.Finish());
    writer.Commit();
    // Known whole only once the file is: what of the input's metadata it does not hold.
    if (const std::string kept = writer.MetadataNote(); !kept.empty())
        err << "purlane-host: note: " << Shown(outPath) << " " << kept << "\n";
    // A stream's length is known only now: a learn stretch that ran past its end took all of it.
    if (render.learnParameter >= 0 && render.learnFrames > frames)
        err << "purlane-host: warning: --learn " << *o.learnSeconds << " is longer than " << Shown(inPath) << " ("
            << static_cast<double>(frames) / reader.SampleRate()
            << " s): the learn stretch ran past its end, so all of it was taken as noise\n";
    const std::string shortfall = reader.Shortfall();
    if (!shortfall.empty())
        err << "purlane-host: warning: " << Shown(shortfall + "; " + outPath + " " + writer.ShortInputNote()) << "\n";
    status << "rendered " << Frames(frames) << PaddingNote(writer) << " at " << reader.SampleRate() << " Hz through "
        << Shown(o.positional[0]) << " (latency " << std::max<VstInt32>(effect.InitialDelay(), 0)
        << " samples compensated) to " << Shown(outPath) << "\n";
    if (writer.Clipped() > 0)
        err << "purlane-host: " << writer.Clipped() << " samples were beyond full scale and clipped in " << Shown(outPath)
            << "\n";
    return ZPurlaneHostCommand::kOk;
}

int State(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    const Options o = ParseOptions(args, 1, false, true);
    if (o.positional.size() != 1 || o.save.has_value() == o.load.has_value())
        throw UsageError("state takes MODULE and one of --save FILE or --load FILE");
    Loaded l = Load(o.positional[0]);
    ZHostedEffect& effect = *l.effect;
    if (o.load)
        LoadChunk(effect, *o.load, false);
    if (o.preset)
        LoadChunk(effect, *o.preset, true);
    ApplySettings(effect, o.settings);
    NoteIdleToolSwitches(effect, err);
    // Idle time, as a host gives it: settings that move other state (band values onto the
    // broadband curves) are whole before the state is written.
    effect.Idle();
    if (o.save)
    {
        const std::string chunk = effect.GetChunk(false);
        if (chunk.empty())
            throw ZHostError(o.positional[0] + " gave no state");
        ZOutputFile::WriteWhole(*o.save, chunk);
        (ZStandardOutput::IsStandardOutput(*o.save) ? err : out) << "saved " << chunk.size() << " bytes of state to " << Shown(*o.save) << "\n";
        return ZPurlaneHostCommand::kOk;
    }
    out << "loaded the state in " << Shown(*o.load) << "\n";
    ListParameters(effect, out);
    return ZPurlaneHostCommand::kOk;
}

// The module beside this program's build: <build>/tools/purlane-host/purlane-host -> <build>/purlane_vst.so.
std::string DefaultDemoModule()
{
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return "purlane_vst.so";
    return (self.parent_path().parent_path().parent_path() / "purlane_vst.so").string();
}

// Settings that suit the recording: every module on, hum at 50 Hz with five harmonics, clicks
// repaired, broadband reduction against the profile learned from the first seconds. Values are
// the host's 0..1 positions of each parameter's range.
struct DemoSetting
{
    const char* name;
    float value;
    const char* meaning;
};
constexpr DemoSetting kDemoSettings[] = {
    {"Hum Mode", 1.0f, "On"},
    {"Hum Frequency", (50.0f - 20.0f) / (196.0f - 20.0f), "50 Hz"},
    {"Hum Harmonics", 4.0f / 8.0f, "5"},
    {"Hum Depth", 0.5f, "60 dB"},
    {"Click and Crackle Mode", 1.0f, "On"},
    {"Broadband Mode", 1.0f, "On"},
};

// The folders a command makes for its outputs, deepest last. Unless Keep is called, those still
// empty at the end are removed again: a failed run leaves no empty folder of its own behind,
// and never removes one that was there before.
class MadeFolders
{
public:
    explicit MadeFolders(const std::filesystem::path& folder)
    {
        namespace fs = std::filesystem;
        std::error_code ec;
        fs::path p = folder.lexically_normal();
        if (!p.has_filename())
            p = p.parent_path();
        // Only what is surely not there is counted as made here.
        for (; !p.empty() && p.has_relative_path(); p = p.parent_path())
        {
            const fs::file_status status = fs::symlink_status(p, ec);
            if (ec && status.type() != fs::file_type::not_found)
                break;
            if (fs::exists(status))
                break;
            mMade.insert(mMade.begin(), p);
        }
        ec.clear();
        fs::create_directories(folder, ec);
        if (ec)
        {
            Remove();
            throw ZHostError("cannot make the folder " + folder.string() + ": " + ec.message());
        }
    }
    ~MadeFolders()
    {
        if (std::uncaught_exceptions() > 0)
            Remove();
    }
    MadeFolders(const MadeFolders&) = delete;
    MadeFolders& operator=(const MadeFolders&) = delete;

private:
    void Remove()
    {
        // rmdir takes only an empty folder: what the run wrote stays where it is.
        for (auto it = mMade.rbegin(); it != mMade.rend(); ++it)
            if (::rmdir(it->c_str()) != 0)
                break;
    }
    std::vector<std::filesystem::path> mMade;
};

int Demo(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    if (args.size() > 3)
        throw UsageError("demo takes at most MODULE and OUTDIR");
    const std::string module = args.size() > 1 ? args[1] : DefaultDemoModule();
    const std::filesystem::path folder = args.size() > 2 ? args[2] : "demo";
    // The module first: nothing is written when it cannot be loaded.
    Loaded l = Load(module);
    ZHostedEffect& effect = *l.effect;
    const MadeFolders made(folder);

    std::vector<std::int64_t> clicks;
    const ZAudioClip before = ZDemo::MakeRecording(clicks);
    const std::string beforePath = (folder / "before.wav").string();
    const std::string afterPath = (folder / "after.wav").string();
    ZWavFile::Write(beforePath, before);
    out << "Made a " << before.Seconds() << " s test recording (" << before.sampleRate
        << " Hz stereo): tones and a speech-like voice with hiss, 50 Hz hum with harmonics and " << clicks.size()
        << " clicks -> " << Shown(beforePath) << "\n";

    out << "Processing it through " << Shown(module) << " (latency " << effect.InitialDelay() << " samples) with:\n";
    for (const DemoSetting& s : kDemoSettings)
    {
        const VstInt32 index = effect.FindParameter(s.name);
        if (index < 0)
            throw ZHostError(module + " has no parameter '" + s.name + "'");
        effect.SetParameter(index, s.value);
        out << "  " << s.name << " = " << s.meaning << "\n";
    }
    ZRenderOptions render;
    render.blockSize = 512;
    render.learnParameter = effect.FindParameter(ZPurlaneHostCommand::kLearnParameter);
    if (render.learnParameter >= 0)
    {
        render.learnFrames = static_cast<std::int64_t>(ZDemo::kLearnSeconds * before.sampleRate);
        out << "  noise profile learned from the first " << ZDemo::kLearnSeconds << " s (noise only)\n";
    }
    ProgressBar bar(err, true);
    render.progress = [&bar](double f) { bar(f); };
    const ZAudioClip after = ZRenderer::Render(effect, before, render);
    const std::int64_t clipped = ZWavFile::Write(afterPath, after);
    out << "Wrote " << Shown(afterPath);
    if (clipped > 0)
        out << " (" << clipped << " samples clipped)";
    out << "\n";

    const ZDemoMeasures a = ZDemo::Measure(before, clicks);
    const ZDemoMeasures b = ZDemo::Measure(after, clicks);
    auto db = [](double v) { return v > 0.0 ? 20.0 * std::log10(v) : -999.0; };
    out << std::fixed << std::setprecision(1);
    out << "Measured over the noise-only stretch from " << ZDemo::kMeasureStart << " s to the end:\n";
    out << "  noise (hiss) reduction: " << std::setw(6) << ZDemo::ReductionDb(a.hissRms, b.hissRms, false)
        << " dB  (" << db(a.hissRms) << " -> " << db(b.hissRms) << " dBFS rms)\n";
    out << "  hum reduction:          " << std::setw(6) << ZDemo::ReductionDb(a.humAmplitude, b.humAmplitude, false)
        << " dB  (" << db(a.humAmplitude) << " -> " << db(b.humAmplitude) << " dBFS)\n";
    out << "  click reduction:        " << std::setw(6) << ZDemo::ReductionDb(a.clickEnergy, b.clickEnergy, true)
        << " dB  (energy in the click windows)\n";
    out << "Listen: " << Shown(beforePath) << " and " << Shown(afterPath) << "\n";

    out << "Pictures:\n";
    const std::pair<const char*, const ZAudioClip*> clips[] = {{"before", &before}, {"after", &after}};
    for (const auto& [name, clip] : clips)
    {
        const std::string path = (folder / (std::string(name) + "-spectrogram.png")).string();
        ZPngFile::Write(path, ZSpectrogramPicture::Draw(*clip));
        out << "  " << Shown(path) << "  (spectrogram " << name << ")\n";
    }
    if ((effect.Effect()->flags & effFlagsHasEditor) == 0)
    {
        out << "  (" << Shown(module) << " has no editor: no editor pictures)\n";
        return ZPurlaneHostCommand::kOk;
    }
    const int tabs = ZEditorSnapshot::TabCount(effect);
    for (int tab = 0; tab < tabs; ++tab)
    {
        const ZEditorPicture shot = ZEditorSnapshot::Take(effect, tab);
        const std::string path = (folder / ("editor-tab" + std::to_string(tab) + ".png")).string();
        ZPngFile::Write(path, shot.picture);
        out << "  " << Shown(path) << "  (editor, tab " << tab << ": " << shot.tabName << ")\n";
    }
    return ZPurlaneHostCommand::kOk;
}

// The editor's tabs, for a message: "0 to 4"; empty when the module shows none (or cannot be loaded).
std::string TabRange(const std::string& module)
{
    try
    {
        Loaded l = Load(module);
        if ((l.effect->Effect()->flags & effFlagsHasEditor) == 0)
            return {};
        const int tabs = ZEditorSnapshot::TabCount(*l.effect);
        return tabs > 0 ? "0 to " + std::to_string(tabs - 1) : std::string();
    }
    catch (const std::exception&)
    {
        return {};
    }
}

int Snapshot(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    int tab = -1;
    std::optional<std::string> badTab; // a --tab that is no tab number, named once the range is known
    std::vector<std::string> positional;
    bool options = true;
    for (std::size_t i = 1; i < args.size(); ++i)
    {
        if (!options || args[i] == "--")
        {
            if (!options)
                positional.push_back(args[i]);
            options = false;
        }
        else if (args[i] == "--tab")
        {
            const auto n = ParseNumber(OptionValue(args, i));
            if (!n || *n != std::floor(*n) || *n < 0 || *n > 1000)
                badTab = args[i];
            else
                tab = static_cast<int>(*n);
        }
        else if (args[i].rfind("--", 0) == 0)
            throw UsageError("unknown option " + args[i]);
        else
            positional.push_back(args[i]);
    }
    if (badTab)
    {
        const std::string range = positional.empty() ? std::string() : TabRange(positional[0]);
        throw UsageError("--tab takes a tab number from " + (range.empty() ? std::string("0") : range) + ", not '" +
                         *badTab + "'");
    }
    if (positional.size() != 2)
        throw UsageError("snapshot takes MODULE and OUT.png");
    const std::string& outPath = positional[1];
    Loaded l = Load(positional[0]);
    ZOutputFile::RefuseProtected(outPath);
    if (tab >= 0 && (l.effect->Effect()->flags & effFlagsHasEditor) != 0)
        if (const int tabs = ZEditorSnapshot::TabCount(*l.effect); tab >= tabs && tabs > 0)
            throw UsageError("--tab takes a tab number from 0 to " + std::to_string(tabs - 1) + ", not '" +
                             std::to_string(tab) + "'");
    const ZEditorPicture shot = ZEditorSnapshot::Take(*l.effect, tab);
    ZPngFile::Write(outPath, shot.picture);
    std::ostream& status = ZStandardOutput::IsStandardOutput(outPath) ? err : out;
    status << "wrote " << Shown(outPath) << " (" << shot.picture.width << "x" << shot.picture.height << ", ";
    if (tab >= 0)
        status << "tab " << tab << ": " << shot.tabName;
    else
        status << "the tab the editor opens with";
    status << "; tabs 0 to " << shot.tabCount - 1 << ")\n";
    return ZPurlaneHostCommand::kOk;
}
int Editor(const std::vector<std::string>& args, std::ostream& out)
{
    int cycles = 5;
    int holdMs = 0;
    std::vector<std::string> positional;
    bool options = true;
    for (std::size_t i = 1; i < args.size(); ++i)
    {
        if (!options || args[i] == "--")
        {
            if (!options)
                positional.push_back(args[i]);
            options = false;
        }
        else if (args[i] == "--cycles")
        {
            const auto n = ParseNumber(OptionValue(args, i));
            if (!n || *n != std::floor(*n) || *n < 0 || *n > 1000)
                throw UsageError("--cycles takes a whole number from 0 to 1000, not '" + args[i] + "'");
            cycles = static_cast<int>(*n);
        }
        else if (args[i] == "--hold")
        {
            const auto s = ParseNumber(OptionValue(args, i));
            if (!s || *s < 0 || *s > 3600)
                throw UsageError("--hold takes seconds from 0 to 3600, not '" + args[i] + "'");
            holdMs = static_cast<int>(*s * 1000.0);
        }
        else if (args[i].rfind("--", 0) == 0)
            throw UsageError("unknown option " + args[i]);
        else
            positional.push_back(args[i]);
    }
    if (positional.size() != 1)
        throw UsageError("editor takes one MODULE");
    const ZEditorSessionResult result =
        ZEditorSession::Run(boost::make_shared<ZVstModule>(positional[0]), cycles, out, holdMs);
    if (!result.Passed(cycles))
        throw ZHostError("the editor session failed");
    out << "editor session passed\n";
    return ZPurlaneHostCommand::kOk;
}
} // namespace

std::string ZPurlaneHostCommand::Help()
{
    return "usage: purlane-host COMMAND ...\n"
           "\n"
           "  params MODULE\n"
           "      List the plug-in's parameters: index, name, value (0..1) and its display.\n"
           "  render MODULE IN.wav OUT.wav [--set Name=value]... [--preset FILE] [--learn SECONDS] [--block N]\n"
           "      Process IN.wav (mono or stereo, 8000-192000 Hz, 8/16/24/32-bit, 32- or 64-bit float, A-law, u-law)\n"
           "      into OUT.wav in the same format (other encodings: 32-bit float, with a note). The plug-in's latency\n"
           "      is compensated: OUT.wav lines up with IN.wav. OUT.wav replaces its file only when complete; a\n"
           "      device, FIFO or pipe (/dev/null, /dev/stdout) is written through as the render goes, its\n"
           "      header first. An output that may pass 4 GiB is RF64; an RF64 or W64 input keeps its kind.\n"
           "      IN.wav may be a pipe (/dev/stdin; '-' is not taken for it): a WAV stream of unknown length\n"
           "      is read to its end; a WAV file and the same bytes piped are read alike: its chunks walked here\n"
           "      however many, its first audio chunk (empty where its size is 0 and the RIFF size covers a\n"
           "      chunk right after it), and the chunks after it (after an odd-sized chunk, from its pad byte's\n"
           "      place or right after it, where a chunk that fits the input begins; a second audio chunk\n"
           "      passed over; a pipe's once its audio is read, up to 64 MiB of chunks not kept).\n"
           "      A piped IN.wav is read until its writer closes it; a piped OUT.wav gets its whole audio as\n"
           "      soon as the input's audio is read, and only the note waits for that close.\n"
           "      OUT.wav is always a WAV file (RF64 or W64 as above): a name that ends as another kind of\n"
           "      audio file's does (.aiff, .flac, .mp3, ...) is refused.\n"
           "      The input's Broadcast WAV 'bext' and INFO strings are kept as they were, whole (up to 16 MiB\n"
           "      a chunk; in a file after the audio), with its speaker positions and valid bits; a note names\n"
           "      what OUT.wav cannot hold (a pipe's header goes first: not what a piped IN.wav holds after its\n"
           "      audio), or the input held cut short or malformed, or passed over after its audio (bytes where\n"
           "      no chunk begins, unless zeros; a pad byte not 0; a chunk or header the input ends inside).\n"
           "      IMA and MS ADPCM, GSM 6.10 and the other encodings the audio library decodes (G.721, NMS\n"
           "      ADPCM) are read from a pipe as from a file (held in $TMPDIR meanwhile). A float OUT.wav is\n"
           "      the same bytes every time.\n"
           "      An IN.wav that holds less audio than its header announces (cut off, or a header that\n"
           "      claims more), in any encoding, is rendered as far as it goes, with a warning.\n"
           "      When OUT.wav is standard output, the status lines go to standard error.\n"
           "      --set Name=value  set a parameter (value 0..1, as `params` shows it, a choice too: its\n"
           "                        display is beside it); repeatable\n"
           "      --preset FILE     load FILE first: a preset saved with the editor's SAVE (applied as its LOAD\n"
           "                        applies it, every module), or a state or preset chunk (effSetChunk, preset).\n"
           "                        A byte-order mark, the XML declaration and comments may come first. An\n"
           "                        editor's preset of another version is applied in full, with a note.\n"
           "      --learn SECONDS   learn the broadband noise profile from the first SECONDS (noise only):\n"
           "                        BroadBandContinuousAnalyze is 1 for that stretch, then 0, and the\n"
           "                        analysis learns the audio sent meanwhile, all of it and nothing after,\n"
           "                        at every rate (the plug-in holds it on until that audio has passed the\n"
           "                        tools before it). Longer than IN.wav is refused; longer than a stream of\n"
           "                        unknown length, a warning at the end (all of it was learnt from). The\n"
           "                        analysis learns only whole frames of 1024 samples on a grid of 256, and\n"
           "                        the stretch reaches it behind the tools ahead of it: a SECONDS that\n"
           "                        holds no frame (purlane_vst.so: under 1237 samples, about 0.155 s at\n"
           "                        8 kHz, 0.026 s at 48 kHz) is refused, as it would learn nothing, with\n"
           "                        the length that learns. With Enable Adaptive Broadband on the learning\n"
           "                        is adaptive, which takes at least Broadband Adapt Time (5 s by default)\n"
           "                        too: a shorter SECONDS is refused likewise\n"
           "      --block N         host block size in frames (default 512)\n"
           "  state MODULE [--set Name=value]... [--preset FILE] --save FILE\n"
           "      Save the plug-in's whole state (effGetChunk, bank) after the preset and the settings to FILE.\n"
           "  state MODULE --load FILE\n"
           "      Load a saved state into the plug-in (effSetChunk, bank) and list the parameters.\n"
           "      State and preset files must be regular files of at most 64 MiB (16 MiB for a preset saved\n"
           "      with the editor's SAVE, as the plug-in reads one).\n"
           "  demo [MODULE [OUTDIR]]\n"
           "      Make a noisy test recording, clean it with MODULE (default: purlane_vst.so of this\n"
           "      build), write OUTDIR/before.wav and OUTDIR/after.wav (default folder: demo), print\n"
           "      the measured noise, hum and click reduction, and write the before and after\n"
           "      spectrograms and the editor of each tab as PNG pictures there.\n"
           "  editor MODULE [--cycles N] [--hold SECONDS]\n"
           "      Show the plug-in's editor in a window of this program's own on DISPLAY: N open/close\n"
           "      cycles (default 5), then the editor open once more (for SECONDS, default 0), the window\n"
           "      destroyed while it is open and the effect deleted. Fails on any X error and on any\n"
           "      window left behind. Closing the window through the window manager closes the editor\n"
           "      and ends the command there.\n"
           "  snapshot MODULE OUT.png [--tab N]\n"
           "      Paint the plug-in's editor off screen (no display needed) and write it to OUT.png.\n"
           "      N picks the tab, counted from 0 in the tab strip's order: 0 launch area, 1 hum & rumble,\n"
           "      2 click & crackle, 3 broadband, 4 noise gate. Without --tab: the tab the editor opens with.\n"
           "\n"
           "Outputs (OUT.wav, --save FILE, OUT.png, OUTDIR's files): a symbolic link stays and the file it\n"
           "leads to is written (made, where it leads nowhere yet; a loop is refused). A file is replaced only\n"
           "once the new one is whole, keeping its owner, group and mode; a file you may not write is refused,\n"
           "as cp refuses it. A file you may write that cannot be replaced (its folder is not writable by\n"
           "you, or it belongs to another user) is written in place once the output is whole, gathered\n"
           "beside it or in $TMPDIR first, and locked (flock) meanwhile: a second run that would write it\n"
           "in place at the same time is refused. A folder's set-group-id bit does not change the group.\n"
           "An interrupted run (SIGINT, SIGTERM, SIGHUP, SIGQUIT), or one stopped by a file-size limit\n"
           "(ulimit -f), leaves no temporary file and the old output as it was. A signal that comes once\n"
           "a file has begun to be written in place, or is being replaced by its new copy, ends nothing:\n"
           "the file is written whole, the run ends with status 0 and says the signal came (a later\n"
           "output of the run is not written). So a status other than 0 means the old file is as it was. A\n"
           "reader of the messages that goes away ends no run. The module being loaded is never an output; '-' is not taken for\n"
           "standard output (name /dev/stdout). Standard output or another open descriptor (/dev/stdout,\n"
           "/dev/fd/N, the file standard output is open on) is written through at its position, header\n"
           "first, never replaced: >> appends. A descriptor closed at the start (>&-) is an error, as an\n"
           "output or an input. A stream whose input ends before the length its header announced is made\n"
           "up with silence, and the warning says how much. \"--\" ends the options.\n"
           "\n"
           "Inputs: a module, audio, state or preset file that cannot be reached says why (\"Permission\n"
           "denied\", \"File name too long\"); '-' is not taken for standard input (name /dev/stdin). A\n"
           "missing or full $TMPDIR is named with its path. Names are shown with control characters escaped.\n"
           "Settings: with another process holding the plug-in's settings store (a stopped program, a slow\n"
           "network home), a command waits at most briefly, says the setting was not saved and goes on;\n"
           "nothing the other process keeps there is lost. snapshot writes no settings. A demo that fails\n"
           "removes the folders it made once they are empty.\n"
           "\n"
           "Exit status: 0 done; 1 failed (a file, module, state or preset that cannot be used; nothing\n"
           "is changed then; or standard output could not be written); 2 bad command line (unknown\n"
           "command or option, a missing or empty or malformed value, a tab the editor does not have):\n"
           "its reason, and a line pointing at --help.\n";
}

int ZPurlaneHostCommand::Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    const int code = RunCommand(args, out, err);
    // A signal that came once an output was being written in place or replaced ended nothing: say so last.
    if (const std::string note = ZOutputFile::Interruption(); !note.empty())
        err << "purlane-host: " << Shown(note) << "\n";
    return code;
}

int ZPurlaneHostCommand::RunCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    try
    {
        if (args.empty())
            throw UsageError("no command given");
        const std::string& command = args[0];
        if (command == "--help" || command == "-h" || command == "help")
        {
            out << Help();
            return kOk;
        }
        if (command == "params")
            return Params(args, out);
        if (command == "render")
            return Render(args, out, err);
        if (command == "state")
            return State(args, out, err);
        if (command == "demo")
            return Demo(args, out, err);
        if (command == "editor")
            return Editor(args, out);
        if (command == "snapshot")
            return Snapshot(args, out, err);
        throw UsageError("unknown command '" + command + "'");
    }
    catch (const UsageError& e)
    {
        // The reason and where to read more, as coreutils put it: the whole usage would scroll it away.
        err << "purlane-host: " << Shown(e.what()) << "\nTry 'purlane-host --help' for more information.\n";
        return kUsage;
    }
    catch (const ZHostError& e)
    {
        err << "purlane-host: " << Shown(e.what()) << "\n";
        return kFailed;
    }
    catch (const std::exception& e)
    {
        err << "purlane-host: " << Shown(e.what()) << "\n";
        return kFailed;
    }
}

} // namespace osmy
