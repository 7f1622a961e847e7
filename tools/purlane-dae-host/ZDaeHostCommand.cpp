/*
 * Runs one of six commands over a DAE module: list its effect types, list or set a process's
 * controls, render a WAV file through an effect type, load and save the 'xmlC' state chunk, print
 * its page table, or open and close its editor in an X window. Parse reads the arguments once into
 * Options. Each command then calls Expect to refuse options and file counts it does not take, Load
 * to open the module, Type to find the effect type, and ApplySets to apply --set and then --host
 * values before its own work. RunCommand turns a UsageError into kUsage with a pointer to --help,
 * and any other exception into kFailed. Run adds a note about interrupted output writing after
 * everything else.
 */
#include "ZDaeHostCommand.h"

#include "CPluginControl.h"
#include "ZAudioStreams.h"
#include "ZDaeModule.h"
#include "ZDaeHostWindow.h"
#include "ZDaeRenderer.h"
#include "ZDaeStateChunk.h"
#include "engine/ZDaePort.h"
#include "ZHostError.h"
#include "ZHostedDaeProcess.h"
#include "ZInputFile.h"
#include "ZModuleMessages.h"
#include "ZOutputFile.h"
#include "ZShownText.h"
#include "ZStandardOutput.h"
#include "ZWavFile.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iomanip>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <thread>

namespace osmy
{

namespace
{

// A separate type so RunCommand can tell a bad command line (kUsage, plus the --help line) from a
// module or file that cannot be used (kFailed); it takes ZHostError's constructors as they are.
struct UsageError : ZHostError
{
    using ZHostError::ZHostError;
};

// One Name=value from --set or --host, split at its last '='.
struct Assigned
{
    // The control's name as written, later looked up with FindControl.
    std::string name;
    std::string text; // as given, for messages
    // For --set, the number in the control's own terms; for --host, a whole number already bounded
    // to the host range, kept as a double and cast back when set.
    double value;
};

// Everything Parse read, shared by every command; each command accepts only part of it, which
// Expect enforces.
struct Options
{
    // MODULE first, then the file arguments in order; every argument after "--" lands here, even
    // one that starts with "--".
    std::vector<std::string> positional;
    // Only names starting with "--" seen before a "--" are recorded, not their values, so Expect
    // checks names only; a repeated option appears once per use.
    std::vector<std::string> given; // the options, in order
    // Cleared by --no-engine and handed to ZDaeModuleOptions by Load.
    bool engineHook = true;
    std::string type;
    // 0 means not given: controls, chunk and editor pass 0 to the process, and render picks 512 or
    // 4096 from the type.
    std::int32_t block = 0;
    bool bypass = false;
    // Whether each input gets a buffer, one flag per digit of --inputs: "10" gives {true, false}.
    bool inputs[2] = {true, true};
    std::vector<Assigned> sets;     // control's own value
    std::vector<Assigned> hostSets; // host value
    std::string save, load;
    bool meters = false;
    // How many times editor opens and closes its view; 2 unless --opens says otherwise.
    int opens = 2;
    // The --hold seconds in milliseconds; 0 means the last opening closes at once like the others.
    int holdMs = 0;
};

// A finite number written whole (no trailing text).
std::optional<double> Number(const std::string& text)
{
    // from_chars neither skips spaces nor takes a leading '+', so " 1" and "+1" are refused.
    double value = 0.0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // Refuses empty text, unparsable text, an out-of-range result, trailing text ("1.5x" stops at
    // 'x') and inf or nan, which from_chars does parse.
    if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// A whole number from low to high.
std::optional<std::int64_t> Whole(const std::string& text, double low, double high)
{
    const auto n = Number(text);
    // "3.0" passes as 3 and "3.5" fails the floor test; both bounds are inclusive, and the range
    // test comes before the cast, so the cast only sees values inside low..high.
    if (!n || *n != std::floor(*n) || *n < low || *n > high)
        return std::nullopt;
    return static_cast<std::int64_t>(*n);
}

Assigned Assignment(const std::string& option, const std::string& text, bool host)
{
    // The last '=' splits, so "A=B=3" gives name "A=B" and text "3"; an '=' in first place (no
    // name) is refused, and an empty text after it is refused later by Number.
    const std::size_t eq = text.rfind('=');
    if (eq == std::string::npos || eq == 0)
        throw UsageError(option + " takes Name=value, not '" + text + "'");
    Assigned a{text.substr(0, eq), text.substr(eq + 1), 0.0};
    if (host)
    {
        // The message's range must match kHostValueMin and kHostValueMax, the signed 32-bit limits
        // it quotes.
        const auto n = Whole(a.text, dae::kHostValueMin, dae::kHostValueMax);
        if (!n)
            throw UsageError("bad host value '" + a.text + "' for " + a.name +
                             ": expected a whole number from -2147483648 to 2147483647");
        a.value = static_cast<double>(*n);
    }
    else
    {
        // A --set value is only checked as a number here; its range is checked against the control
        // in HostValue, once the process exists.
        const auto n = Number(a.text);
        if (!n)
            throw UsageError("bad value '" + a.text + "' for " + a.name + ": expected a number");
        a.value = *n;
    }
    return a;
}

// args[0] is the command, read by RunCommand, so the loop starts at index 1.
Options Parse(const std::vector<std::string>& args)
{
    Options o;
    // True until the first "--"; from then on every argument is positional.
    bool options = true;
    for (std::size_t i = 1; i < args.size(); ++i)
    {
        const std::string& a = args[i];
        // A missing or empty value is a bad command line.
        auto next = [&]() -> const std::string& {
            if (i + 1 >= args.size())
                throw UsageError(a + " needs a value");
            if (args[i + 1].empty())
                throw UsageError(a + " needs a value, not an empty one");
            return args[++i];
        };
        // The first "--" is dropped and ends the options; any later "--" is kept as a positional
        // argument because options is already false.
        if (!options || a == "--")
        {
            if (!options)
                o.positional.push_back(a);
            options = false;
            continue;
        }
        // Recorded before its value is read, so given holds option names only, and an unknown name
        // is still recorded before the throw below.
        if (a.rfind("--", 0) == 0)
            o.given.push_back(a);
        if (a == "--no-engine")
            o.engineHook = false;
        else if (a == "--type")
            o.type = next();
        else if (a == "--block")
        {
            const std::string& n = next();
            // The upper bound is the renderer's largest block, so every command can pass the block
            // on unchanged.
            const auto block = Whole(n, 1, ZDaeRenderer::kMaxBlockSize);
            if (!block)
                throw UsageError("--block takes a whole number from 1 to " +
                                 std::to_string(ZDaeRenderer::kMaxBlockSize) + ", not '" + n + "'");
            o.block = static_cast<std::int32_t>(*block);
        }
        else if (a == "--bypass")
            o.bypass = true;
        else if (a == "--inputs")
        {
            const std::string& p = next();
            // Exactly two characters, each 0 or 1; "1" and "012" are refused.
            if (p.size() != 2 || p.find_first_not_of("01") != std::string::npos)
                throw UsageError("--inputs takes two of 0 and 1 (11, 10, 01, 00)");
            o.inputs[0] = p[0] == '1';
            o.inputs[1] = p[1] == '1';
        }
        else if (a == "--set")
            o.sets.push_back(Assignment(a, next(), false));
        else if (a == "--host")
            o.hostSets.push_back(Assignment(a, next(), true));
        else if (a == "--save")
            o.save = next();
        else if (a == "--load")
            o.load = next();
        else if (a == "--meters")
            o.meters = true;
        else if (a == "--opens")
        {
            const std::string& n = next();
            const auto opens = Whole(n, 1, 100);
            if (!opens)
                throw UsageError("--opens takes a whole number from 1 to 100, not '" + n + "'");
            o.opens = static_cast<int>(*opens);
        }
        else if (a == "--hold")
        {
            const std::string& n = next();
            const auto seconds = Number(n);
            if (!seconds || *seconds < 0 || *seconds > 3600)
                throw UsageError("--hold takes seconds from 0 to 3600, not '" + n + "'");
            // 1.5 s gives 1500 ms, and 3600 s gives 3,600,000, which fits an int; a part of a
            // millisecond is dropped, so 0.0005 gives 0.
            o.holdMs = static_cast<int>(*seconds * 1000.0);
        }
        else if (a.rfind("--", 0) == 0)
            throw UsageError("unknown option " + a);
        else
            o.positional.push_back(a);
    }
    // Every command needs MODULE, so this is checked once here: "render" with nothing after it
    // says "no module given", not the render usage.
    if (o.positional.empty())
        throw UsageError("no module given");
    return o;
}

// Refuses what the command does not take: other options, more or fewer files.
void Expect(const Options& o, const std::string& command, std::size_t files, const std::string& usage,
            std::initializer_list<std::string_view> options)
{
    // Each given option must be in the command's list, so "controls M --bypass" is refused even
    // though Parse accepted --bypass.
    for (const std::string& given : o.given)
        if (std::find(options.begin(), options.end(), given) == options.end())
            throw UsageError(given + " is not an option of " + command);
    // The count is exact: render needs 3 (MODULE IN OUT), and every other command needs 1.
    if (o.positional.size() != files)
        throw UsageError(command + " takes " + usage);
}

// Name lists arrive with their names separated by newlines; they are shown on one line as "A|B|C".
std::string Names(const char* names)
{
    std::string text(names);
    for (char& c : text)
        if (c == '\n')
            c = '|';
    return text;
}

// positional[0] always exists here, because Parse refuses an empty positional list.
std::unique_ptr<ZDaeModule> Load(const Options& o)
{
    ZDaeModuleOptions options;
    options.engineHook = o.engineHook;
    return std::make_unique<ZDaeModule>(o.positional[0], options);
}

// An unknown id is a ZHostError, not a UsageError, so it exits with kFailed rather than kUsage.
dae::IDAEEffectType& Type(ZDaeModule& module, const std::string& id)
{
    dae::IDAEEffectType* type = module.FindType(id);
    if (!type)
        throw ZHostError(module.Path() + " has no effect type '" + id + "'");
    return *type;
}

// Default stream formatting, six significant digits: 0.1234567 shows as 0.123457 in range
// messages.
std::string Shown(double value)
{
    std::ostringstream text;
    text << value;
    return text.str();
}

// The host value of a value in the control's own terms; a value outside the control's range or
// choices is refused, never clamped.
std::int32_t HostValue(const ZHostedDaeProcess& process, std::int32_t control, const Assigned& a)
{
    // Kind, range and number of steps, as the process reports them for this control.
    const dae::DAEControlInfo info = process.Info(control);
    const auto bad = [&](const std::string& expected) {
        return UsageError("bad value '" + a.text + "' for " + a.name + ": expected " + expected);
    };
    switch (info.kind)
    {
    case dae::kControlContinuous:
    {
        // Ordered here so a range given with its ends in either order is checked the same way.
        const double low = std::min(info.minimum, info.maximum), high = std::max(info.minimum, info.maximum);
        // The range travels as floats: a value written as its end is taken as that end.
        const double slack = 1e-6 * std::max({1.0, std::fabs(low), std::fabs(high)});
        // For a range of 0..20000 the slack is 0.02, so 20000.01 passes and is clamped to 20000,
        // while 20000.05 is refused.
        if (a.value < low - slack || a.value > high + slack)
            throw bad("a number from " + Shown(low) + " to " + Shown(high));
        return process.HostValueOf(control, std::clamp(a.value, low, high));
    }
    case dae::kControlDiscrete:
    {
        // Choices are indexed from the rounded minimum: a minimum of 0 with 5 steps allows 0..4;
        // steps below 1 refuse every value.
        const double first = std::round(info.minimum), last = first + info.steps - 1;
        if (info.steps < 1 || a.value != std::floor(a.value) || a.value < first || a.value > last)
            throw bad("a whole number from " + Shown(first) + " to " + Shown(last) +
                      " (the choice's index, as `controls` counts it)");
        return process.HostValueOf(control, a.value);
    }
    // Every kind other than continuous and discrete is treated as on/off and takes only 0 or 1.
    default:
        // An exact comparison, so 0.5 and 1.0000001 are refused.
        if (a.value != 0.0 && a.value != 1.0)
            throw bad("0 (off) or 1 (on)");
        return process.HostValueOf(control, a.value);
    }
}

// FindControl returns 0 for an unknown name; controls are numbered from 1.
std::int32_t Control(const ZHostedDaeProcess& process, const std::string& name)
{
    const std::int32_t control = process.FindControl(name);
    if (control == 0)
        throw ZHostError("no control called '" + name + "' (purlane-dae-host controls MODULE lists them)");
    return control;
}

void Set(ZHostedDaeProcess& process, std::int32_t control, const Assigned& a, std::int32_t host)
{
    // Stops at the first refused value, with the module's error code; values set before it stay
    // set.
    if (const dae::DAEErr error = process.SetValue(control, host); error != dae::kDAENoErr)
        throw ZHostError("the module refused " + a.name + "=" + a.text + " (error " + std::to_string(error) + ")");
}

// All --set values first, then all --host values, each in command-line order, so a --host for the
// same control overrides a --set; one Idle call follows once every value is in.
void ApplySets(ZHostedDaeProcess& process, const Options& o)
{
    for (const Assigned& a : o.sets)
    {
        const std::int32_t control = Control(process, a.name);
        Set(process, control, a, HostValue(process, control, a));
    }
    for (const Assigned& a : o.hostSets)
        Set(process, Control(process, a.name), a, static_cast<std::int32_t>(a.value));
    process.Idle();
}

// Needs no process: it reads only the group and its effect types.
int Types(const Options& o, std::ostream& out)
{
    Expect(o, "types", 1, "one MODULE", {"--no-engine"});
    auto module = Load(o);
    // Shared by every name query below; each call is given this buffer's size.
    char text[256];
    module->Group().GetNames(text, sizeof text);
    out << "group: " << Names(text) << "\n";
    module->Group().GetManufacturerNames(text, sizeof text);
    out << "manufacturer: " << Names(text) << " (" << FourCCText(module->Group().GetManufacturerID()) << ")\n";
    out << "opened: " << (module->OpenedThroughEngine() ? "through the engine hook" : "by the module itself")
        << "\n";
    // One line per effect type: type and product IDs, real time or offline, input and output stem
    // formats, properties, page table name and names.
    for (std::int32_t i = 0; i < module->Group().CountEffectTypes(); ++i)
    {
        dae::IDAEEffectType* type = module->Group().GetEffectType(i);
        std::int32_t in = 0, outStem = 0;
        type->GetStemFormats(&in, &outStem);
        type->GetNames(text, sizeof text);
        out << FourCCText(type->GetTypeID()) << "  " << FourCCText(type->GetProductID()) << "  "
            << (type->IsRealTime() ? "real time" : "offline  ") << "  stems " << in << "," << outStem
            << "  properties";
        for (std::int32_t p = 0; p < type->CountProperties(); ++p)
            out << " " << type->GetProperty(p);
        char table[64];
        type->GetPageTableName(table, sizeof table);
        out << "  page tables '" << table << "'  \"" << Names(text) << "\"\n";
    }
    return ZDaeHostCommand::kOk;
}

int Controls(const Options& o, std::ostream& out)
{
    Expect(o, "controls", 1, "one MODULE", {"--type", "--no-engine", "--block", "--set", "--host"});
    auto module = Load(o);
    // StRT unless --type is given, the --block value (0 if not given) and a fixed 44100 Hz rate.
    ZHostedDaeProcess process(Type(*module, o.type.empty() ? "StRT" : o.type), o.block, 44100.0);
    ApplySets(process, o);
    out << "latency: " << process.Latency() << "\n";
    for (std::int32_t c = 1; c <= process.CountControls(); ++c)
    {
        const dae::DAEControlInfo info = process.Info(c);
        // Any kind that is neither continuous nor discrete prints as on/off, matching HostValue's
        // default case.
        const char* kind = info.kind == dae::kControlContinuous ? "continuous"
                           : info.kind == dae::kControlDiscrete ? "discrete"
                                                                : "on/off";
        out << std::setw(2) << c << "  " << FourCCText(info.id == 0 ? 0x20202020u : info.id) << "  "
            << std::left << std::setw(36) << Names(info.names) << std::right << "  " << kind;
        if (info.kind == dae::kControlContinuous)
            out << " " << info.minimum << ".." << info.maximum;
        else // by their index, as --set takes them
            out << " " << info.steps << " choices " << std::lround(info.minimum) << ".."
                << std::lround(info.minimum) + info.steps - 1;
        // The host value, not the value in the control's own terms that --set takes.
        out << "  " << process.GetValue(c) << "\n";
    }
    return ZDaeHostCommand::kOk;
}

int Render(const Options& o, std::ostream& out, std::ostream& err)
{
    Expect(o, "render", 3, "MODULE IN.wav OUT.wav",
           {"--type", "--no-engine", "--block", "--set", "--host", "--bypass", "--inputs", "--meters"});
    const std::string& inPath = o.positional[1];
    const std::string& outPath = o.positional[2];
    // The input is opened before the module, because the default type depends on its channel
    // count.
    ZWavReader reader(inPath);
    auto module = Load(o);
    // --type if given; otherwise StRT for more than one channel and tmRT for mono.
    const std::string typeId = !o.type.empty() ? o.type : reader.Channels() > 1 ? "StRT" : "tmRT";
    dae::IDAEEffectType& type = Type(*module, typeId);
    ZDaeRenderOptions options;
    // --block if given; otherwise 512 for a real-time type and 4096 for an offline one.
    options.blockSize = o.block > 0 ? o.block : type.IsRealTime() ? 512 : 4096;
    options.bypass = o.bypass;
    options.inputPresent[0] = o.inputs[0];
    options.inputPresent[1] = o.inputs[1];
    // A real-time process gets the render block size, and an offline one gets 0.
    ZHostedDaeProcess process(type, type.IsRealTime() ? options.blockSize : 0, reader.SampleRate());
    // A mono type on a stereo file would drop a channel, a stereo one on a mono file invent one.
    const int channels = ZDaeRenderer::Channels(process);
    if (channels != reader.Channels())
    {
        const auto count = [](int n) { return n == 1 ? std::string("mono") : std::to_string(n) + " channels"; };
        throw ZHostError("the effect type " + typeId + " is " + count(channels) + " and " + inPath + " is " +
                         count(reader.Channels()) + "; leave out --type for the file's own (" +
                         (reader.Channels() > 1 ? "StRT" : "tmRT") + ") or give a type of its channels");
    }
    // Values are applied after the channel check and before the writer is made, so a refused value
    // stops the run before any output is opened.
    ApplySets(process, o);
    // Into standard output itself, the status goes with the messages, not into the audio.
    std::ostream& status = ZStandardOutput::IsStandardOutput(outPath) ? err : out;
    status << "type: " << typeId << "\nlatency: " << process.Latency() << "\n";
    // The output takes the input's sample rate, format, frame count and metadata, with the channel
    // count the effect type has, which the check above made equal to the input's.
    ZWavWriter writer(outPath, reader.SampleRate(), channels, reader.Format(), reader.Frames(),
                      reader.Metadata());
    // Non-empty when the output's format differs from the input's; reported only as a note.
    const std::string change = ZWavFile::FormatChange(reader.Format());
    if (!change.empty())
        err << "purlane-dae-host: note: " << ZShownText::Of(inPath) << " " << change << "\n";
    ZWavSource source(reader);
    ZWavSink sink(writer);
    std::int64_t frames = 0;
    // A real-time render returns only its frame count; an offline one also reports dropped frames
    // and the results of its first blocks.
    if (type.IsRealTime())
        frames = ZDaeRenderer::RenderRealTime(process, source, sink, options);
    else
    {
        const ZDaeOfflineResult result = ZDaeRenderer::RenderOffline(process, source, sink, options);
        frames = result.frames;
        status << "dropped: " << result.dropped << "\nblocks:";
        // At most four block results are listed, with " ..." after them when there were more than
        // four blocks.
        for (std::size_t i = 0; i < result.blockResults.size() && i < 4; ++i)
            status << " " << result.blockResults[i];
        status << (result.blocks > 4 ? " ...\n" : "\n");
    }
    if (o.meters)
    {
        // Meters fills clips alongside; each meter is printed with its own clip flag.
        std::vector<std::uint8_t> clips;
        const std::vector<std::int32_t> meters = process.Meters(&clips);
        status << "meters:";
        for (std::size_t i = 0; i < meters.size(); ++i)
            status << " " << meters[i] << (clips[i] ? " (clip)" : "");
        status << "\n";
    }
    // The output's audio goes out whole before the input is read on for its chunks after its audio:
    // a piped input's writer may hold its pipe open long after. The output holds what those chunks
    // keep, or names it.
    writer.EndAudio();
    // Commit comes after the input's trailing chunks are handed to the writer, so what they hold
    // can be in the committed file.
    writer.TakeFinalMetadata(reader.Finish());
    writer.Commit();
    // Known whole only once the file is: what of the input's metadata it does not hold.
    if (const std::string kept = writer.MetadataNote(); !kept.empty())
        err << "purlane-dae-host: note: " << ZShownText::Of(outPath) << " " << kept << "\n";
    // Non-empty when the input held less audio than its header announced; the warning joins it
    // with the writer's note on how the output was made up.
    const std::string shortfall = reader.Shortfall();
    if (!shortfall.empty())
        err << "purlane-dae-host: warning: " << ZShownText::Of(shortfall + "; " + outPath + " " + writer.ShortInputNote())
            << "\n";
    // Singular only for exactly one: "1 frame", "2 frames".
    const auto count = [](std::int64_t n) { return std::to_string(n) + (n == 1 ? " frame" : " frames"); };
    // The silence count is printed only when the writer padded a short input.
    status << "rendered " << count(frames) << (writer.Padded() > 0 ? " and " + count(writer.Padded()) + " of silence" : "")
           << " at " << reader.SampleRate() << " Hz to " << ZShownText::Of(outPath) << "\n";
    if (writer.Clipped() > 0)
        err << "purlane-dae-host: " << writer.Clipped() << " samples were beyond full scale and clipped in "
            << ZShownText::Of(outPath) << "\n";
    return ZDaeHostCommand::kOk;
}

int Chunk(const Options& o, std::ostream& out, std::ostream& err)
{
    Expect(o, "chunk", 1, "one MODULE",
           {"--type", "--no-engine", "--block", "--set", "--host", "--save", "--load"});
    auto module = Load(o);
    // With --save naming standard output, the chunk's bytes go there and the status lines go to
    // err.
    std::ostream& status = !o.save.empty() && ZStandardOutput::IsStandardOutput(o.save) ? err : out;
    ZHostedDaeProcess process(Type(*module, o.type.empty() ? "StRT" : o.type), o.block, 44100.0);
    const dae::OSType xmlC = dae::FourCC('x', 'm', 'l', 'C');
    if (!o.load.empty())
    {
        // Bounded by kMaxStateBytes before anything reaches the module.
        const std::string data = ZInputFile::ReadWhole(o.load, ZInputFile::kMaxStateBytes, "a state chunk");
        const std::vector<unsigned char> chunk(data.begin(), data.end());
        // The module's alerts are worded for a DAW's user: caught, and told here in the host's words.
        ZModuleMessages messages;
        // The messages object exists across this call, so the module's alerts during SetChunk are
        // caught, and Take hands them over afterwards.
        const dae::DAEErr error = process.SetChunk(xmlC, chunk);
        const std::string said = ZModuleMessages::Said(messages.Take());
        if (error != dae::kDAENoErr)
        {
            // Compares the refused chunk with the state the module now gives, to name what is
            // wrong; an empty result falls back to a general reason.
            const std::string fault = ZDaeStateChunk::Fault(chunk, process.GetChunk(xmlC));
            throw ZHostError("the module refused the chunk in " + o.load + ": " +
                             (fault.empty() ? std::string("it is not a state it can read") : fault) + " (error " +
                             std::to_string(error) + (said.empty() ? "" : "; the module says: " + said) +
                             "); nothing was changed");
        }
        if (!said.empty())
            err << "purlane-dae-host: note: the module says: " << ZShownText::Of(said) << "\n";
        // Values from --set and --host are applied after the load, so they override the loaded
        // state.
        process.Idle();
        status << "loaded " << chunk.size() << " bytes\n";
    }
    ApplySets(process, o);
    dae::DAEErr error = dae::kDAENoErr;
    // The error comes back through the pointer; an empty chunk is treated as failure whatever the
    // code says.
    const std::vector<unsigned char> chunk = process.GetChunk(xmlC, &error);
    if (chunk.empty())
        throw ZHostError("the module gave no state chunk (error " + std::to_string(error) + ")");
    // Saved after the values are applied, so the saved state includes them.
    if (!o.save.empty())
    {
        // Replaced only once whole; a device or FIFO is written through.
        ZOutputFile::WriteWhole(o.save, std::string_view(reinterpret_cast<const char*>(chunk.data()), chunk.size()));
    }
    status << "chunk 'xmlC': " << chunk.size() << " bytes\n";
    return ZDaeHostCommand::kOk;
}

// The control-surface page table, as the module carries it.
int PageTable(const Options& o, std::ostream& out)
{
    Expect(o, "pagetable", 1, "one MODULE", {"--no-engine"});
    auto module = Load(o);
    // Looked up by resource type and name; an empty result means the module carries none.
    const std::string text = module->FindResource("DXMLPAGETABLE", "IDR_DXMLPAGETABLE");
    if (text.empty())
        throw ZHostError(module->Path() + " carries no page table (DXMLPAGETABLE IDR_DXMLPAGETABLE)");
    out << text;
    // text is non-empty here, so back() is valid; a final newline is added only when missing.
    if (text.back() != '\n')
        out << "\n";
    return ZDaeHostCommand::kOk;
}

// Idles the process until the host window has the children wanted (the module's own X
// connection makes them); a bounded wait, for a server that answers late.
std::vector<ZDaeHostWindow::Child> AwaitChildren(ZHostedDaeProcess& process, ZDaeHostWindow& window, bool wanted)
{
    // Up to 2000 rounds of Idle and a 2 ms sleep, at least 4 s in all; the last list seen is
    // returned even when the wait ran out, so callers check it themselves.
    std::vector<ZDaeHostWindow::Child> children;
    for (int i = 0; i < 2000; ++i)
    {
        process.Idle();
        children = window.Children();
        // When children are wanted, stops once there is at least one and the first is mapped; when
        // none are wanted, stops once the list is empty.
        if (children.empty() != wanted && (!wanted || children.front().mapped))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return children;
}

// The host's control values, 1 to CountControls.
std::vector<std::int32_t> Values(ZHostedDaeProcess& process)
{
    // Index 0 holds control 1, which ExpectNothingTold relies on when it names a control by index
    // + 1.
    std::vector<std::int32_t> values;
    for (std::int32_t c = 1; c <= process.CountControls(); ++c)
        values.push_back(process.GetValue(c));
    return values;
}

// Throws when the editor told the host anything (values, touches) or a value moved: opening or
// closing an editor changes nothing the host sees.
void ExpectNothingTold(ZHostedDaeProcess& process, const std::vector<std::int32_t>& before, const std::string& when)
{
    // Any event since the last ClearEvents fails, and the message names the first event's control
    // and the total count.
    const auto events = process.Events();
    if (!events.empty())
        throw ZHostError(when + ": the editor told the host of control " + process.Name(events.front().control) +
                         " (" + std::to_string(events.size()) + " notices)");
    const auto after = Values(process);
    for (std::size_t c = 0; c < after.size(); ++c)
        if (after[c] != before[c])
            throw ZHostError("control " + process.Name(static_cast<std::int32_t>(c + 1)) + " changed " + when);
}

int Editor(const Options& o, std::ostream& out)
{
    Expect(o, "editor", 1, "one MODULE", {"--type", "--no-engine", "--block", "--set", "--host", "--opens", "--hold"});
    auto module = Load(o);
    ZHostedDaeProcess process(Type(*module, o.type.empty() ? "StRT" : o.type), o.block, 44100.0);
    // A new instance (its editor application started with it) tells the host nothing either.
    process.Idle();
    // The values passed are read at the same moment they are compared, so only events can fail
    // this first check.
    ExpectNothingTold(process, Values(process), "as the instance was made");
    ApplySets(process, o);
    // The baseline is taken after the sets, and their own notices are cleared, so values set from
    // the command line are not blamed on the editor.
    std::vector<std::int32_t> before = Values(process);
    process.ClearEvents();

    // One host window serves every opening; later openings resize it to the module's rectangle.
    std::unique_ptr<ZDaeHostWindow> window;
    for (int k = 1; k <= o.opens; ++k)
    {
        dae::IDAEView* view = process.Process().GetEditorView();
        if (!view)
            throw ZHostError(module->Path() + " gives no editor view");
        dae::DAERect rect;
        if (process.Process().GetEditorRect(&rect) != dae::kDAENoErr)
            throw ZHostError("the module gives no editor rectangle");
        // A rectangle of 0,0 to 600,400 gives a 600x400 window.
        const int width = rect.right - rect.left, height = rect.bottom - rect.top;
        if (!window)
            window = std::make_unique<ZDaeHostWindow>(width, height);
        else
            window->Resize(width, height);
        ZDaePort port;
        port.window = window->Window();
        // The port carries the host window; the module puts its editor into it as a child window.
        if (process.Process().SetEditorPort(&port) != dae::kDAENoErr)
            throw ZHostError("the module refused the port");
        // CompletedDraws counts finished draws module-wide; exactly one more after Draw means the
        // view drew. It is only reported, never an error.
        const int drawsBefore = ZDaeModule::CompletedDraws();
        view->Draw();
        // Only the module's own custom view (made through its registered factory) brackets a draw.
        const bool drawn = ZDaeModule::CompletedDraws() == drawsBefore + 1;
        const auto children = AwaitChildren(process, *window, true);
        // Exactly one child, and it must be mapped; the wait alone does not check the count.
        if (children.size() != 1 || !children.front().mapped)
            throw ZHostError("opening " + std::to_string(k) + ": the editor window did not appear in the port");
        const auto& child = children.front();
        out << "opening " << k << ": editor " << width << "x" << height << ", child window at " << child.x << ","
            << child.y << " size " << child.width << "x" << child.height << (drawn ? ", view drawn" : "") << "\n";
        // Checked after the line is printed, so the sizes seen stay in the output when this fails.
        if (child.width != width || child.height != height)
            throw ZHostError("the editor window's size differs from its rectangle");
        ExpectNothingTold(process, before, "while the editor opened");
        // Only the last opening is held; earlier ones close at once.
        if (k == o.opens && o.holdMs > 0)
        {
            // The last opening stays for a person to look at and use, given idle time as a DAE
            // host gives it, until the hold ends or the window manager closes the window; what the
            // user changes meanwhile is the user's.
            out << "holding the editor open for " << o.holdMs / 1000.0 << " s\n" << std::flush;
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(o.holdMs);
            while (!window->CloseRequested() && std::chrono::steady_clock::now() < end)
            {
                process.Idle();
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            // After the hold, the values and events are taken as a new baseline, so what the user
            // changed is not a failure.
            process.Idle();
            before = Values(process);
            process.ClearEvents();
        }
        // A null port takes the editor out of the window; the wait after it expects the child
        // window to be gone.
        if (process.Process().SetEditorPort(nullptr) != dae::kDAENoErr)
            throw ZHostError("the module refused to give the port back");
        if (!AwaitChildren(process, *window, false).empty())
            throw ZHostError("closing " + std::to_string(k) + ": the editor window stayed in the port");
        out << "closed " << k << "\n";
        // A close from the window manager ends the openings early, even if fewer than --opens ran.
        if (window->CloseRequested())
        {
            out << "the window manager closed the host window\n";
            break;
        }
    }
    // A final Idle and then the check against the baseline for the whole run, including any late
    // notices.
    process.Idle();
    ExpectNothingTold(process, before, "while the editor opened and closed");
    out << "values kept: " << process.CountControls() << " controls\n";
    return ZDaeHostCommand::kOk;
}

} // namespace

// Printed only for "--help", "-h" or "help" as the command; a usage error prints its reason and a
// pointer here instead.
std::string ZDaeHostCommand::Help()
{
    return "usage: purlane-dae-host COMMAND MODULE [options]\n"
           "\n"
           "  types MODULE [--no-engine]\n"
           "      The group and its effect types.\n"
           "  controls MODULE [--type ID] [--block N] [--set Name=value]... [--host Name=int]...\n"
           "      The controls of a new process and their host values.\n"
           "  render MODULE IN.wav OUT.wav [--type ID] [--block N] [--set ...] [--host ...] [--bypass]\n"
           "         [--inputs PP] [--meters]\n"
           "      Clean IN.wav (mono or stereo, 8000-192000 Hz) into OUT.wav in its format, streamed.\n"
           "      Real time by default (StRT for a stereo file, tmRT for a mono one), the latency\n"
           "      compensated; --type tsAS or tmAS for an offline pass. The type must have the file's\n"
           "      channels. OUT.wav replaces its file only once it is whole; it may be IN.wav. A device,\n"
           "      FIFO or pipe (/dev/stdout) is written through as the render goes, its header first; an\n"
           "      output that may pass 4 GiB is RF64, an RF64 or W64 input keeps its kind; a name of another\n"
           "      kind of audio file (.aiff, .flac, .mp3, ...) is refused. IN.wav may be a pipe (/dev/stdin;\n"
           "      '-' is not taken for it); a WAV file and the same bytes piped are read alike: its chunks\n"
           "      walked here however many, its first audio chunk (empty where its size is 0 and the RIFF\n"
           "      size covers a chunk right after it), and the chunks after it (after an odd-sized chunk,\n"
           "      from its pad byte's place or right after it, where a chunk that fits the input begins; a\n"
           "      second audio chunk passed over; a pipe's once its audio is read, up to 64 MiB of chunks\n"
           "      not kept). A piped IN.wav is read until its writer closes it; a piped OUT.wav gets its\n"
           "      whole audio as soon as the input's audio is read, and only the note waits for that close.\n"
           "      When an output is standard output, the status goes to standard error.\n"
           "      The input's Broadcast WAV 'bext' and INFO strings are kept as they were, whole (up to 16 MiB\n"
           "      a chunk; in a file after the audio), with its speaker positions and valid bits; a note names\n"
           "      what OUT.wav cannot hold (a pipe's header goes first: not what a piped IN.wav holds after\n"
           "      its audio), or the input held cut short or malformed, or passed over after its audio (bytes\n"
           "      where no chunk begins, unless zeros; a pad byte not 0; a chunk or header the input ends\n"
           "      inside). IMA and MS ADPCM, GSM 6.10 and the other encodings the audio library decodes\n"
           "      (G.721, NMS ADPCM) are read from a pipe as from a file (held in $TMPDIR meanwhile, named\n"
           "      with its path when that fails); an IN.wav that holds less audio than its header announces,\n"
           "      in any encoding, renders with a warning; a float OUT.wav is the same bytes every time.\n"
           "  chunk MODULE [--save FILE] [--load FILE] [--set ...] [--host ...]\n"
           "      The 'xmlC' state chunk: loaded from FILE (a regular file of at most 64 MiB), then\n"
           "      the settings, then saved to FILE; a refused chunk is named with what is wrong in it.\n"
           "  pagetable MODULE\n"
           "      The control-surface page table the module carries, as it carries it.\n"
           "  editor MODULE [--opens N] [--hold SECONDS] [--set ...] [--host ...]\n"
           "      Open and close the editor N times (2, at most 100) in an X window (DISPLAY), checking\n"
           "      it appears, goes, keeps every value and tells the host nothing. The last opening stays\n"
           "      on screen for SECONDS (default 0), given idle time, for a person to look at and use.\n"
           "      Closing the window through the window manager closes the editor and ends there.\n"
           "\n"
           "options:\n"
           "  --type ID          effect type: StRT, tmRT, tsAS, tmAS (controls, chunk, editor: StRT)\n"
           "  --no-engine        no engine library: the module opens itself\n"
           "  --block N          host block size, 1 to 65536 (render: real time 512, offline 4096)\n"
           "  --set Name=value   a control in its own terms, within its range: a continuous value,\n"
           "                     a choice by its index from its first to its last (as `controls`\n"
           "                     counts its choices, from 0; a display may count from 1), 0 or 1 for\n"
           "                     on/off; repeatable\n"
           "  --host Name=int    a control's host value (a whole signed 32-bit number); repeatable\n"
           "  --bypass           master bypass on\n"
           "  --inputs PP        channel presence, e.g. 10: no buffer for input 2 (an offline type\n"
           "                     takes each block's length from input 1: it needs 1x)\n"
           "  --meters           print the output meters after rendering\n"
           "  --                 ends the options\n"
           "\n"
           "Outputs: a symbolic link stays and the file it leads to is written (made, where it leads\n"
           "nowhere yet; a loop is refused). A file is replaced only once the new one is whole, keeping its\n"
           "owner, group and mode; a file you may not write is refused, as cp refuses it. A file you may\n"
           "write that cannot be replaced (its folder is not writable by you, or it belongs to another\n"
           "user) is written in place once the output is whole, gathered beside it or in $TMPDIR first,\n"
           "and locked (flock) meanwhile: a second run that would write it in place at the same time is\n"
           "refused. A folder's set-group-id bit does not change the group. An interrupted run, or one\n"
           "stopped by a file-size limit (ulimit -f), leaves no temporary file and the old output as it\n"
           "was. A signal that comes once a file has begun to be written in place, or is being replaced\n"
           "by its new copy, ends nothing: the file is written whole, the run ends with status 0 and says\n"
           "the signal came. So a status other than 0 means the old file is as it was. The module\n"
           "being loaded is never an output; '-' is not taken for standard output (name /dev/stdout).\n"
           "Standard output or another open descriptor (/dev/stdout, /dev/fd/N, the file standard output\n"
           "is open on) is written through at its position, header first, never replaced: >> appends.\n"
           "A descriptor closed at the start (>&-) is an error, as an output or an input. A stream whose\n"
           "input ends before the length its header announced is made up with silence, and says how much.\n"
           "\n"
           "Exit status: 0 done; 1 failed (a module, file, type, control or chunk that cannot be used;\n"
           "no output is changed then; or standard output could not be written); 2 bad command line\n"
           "(unknown command or option, a missing or extra argument, an empty, malformed or out-of-range\n"
           "value): its reason, and a line pointing at --help. A module or chunk file that cannot be\n"
           "reached says why (\"Permission denied\", \"File name too long\"); '-' is not taken for\n"
           "standard input. Names are shown with control characters escaped.\n";
}

// The note comes after RunCommand's own messages, so it is the last line on err; the exit code is
// left unchanged.
int ZDaeHostCommand::Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    const int code = RunCommand(args, out, err);
    // A signal that came once an output was being written in place or replaced ended nothing: say so last.
    if (const std::string note = ZOutputFile::Interruption(); !note.empty())
        err << "purlane-dae-host: " << ZShownText::Of(note) << "\n";
    return code;
}

// Parse runs before the command name is checked, so "foo --bar" reports the unknown option, and
// "foo" alone reports that no module was given.
int ZDaeHostCommand::RunCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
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
        const Options options = Parse(args);
        if (command == "types")
            return Types(options, out);
        if (command == "controls")
            return Controls(options, out);
        if (command == "render")
            return Render(options, out, err);
        if (command == "chunk")
            return Chunk(options, out, err);
        if (command == "editor")
            return Editor(options, out);
        if (command == "pagetable")
            return PageTable(options, out);
        throw UsageError("unknown command '" + command + "'");
    }
    catch (const UsageError& e)
    {
        // The reason and where to read more, as coreutils put it: the whole usage would scroll it away.
        err << "purlane-dae-host: " << ZShownText::Of(e.what())
            << "\nTry 'purlane-dae-host --help' for more information.\n";
        // UsageError is handled before the general catch, so a bad command line exits with kUsage,
        // not kFailed.
        return kUsage;
    }
    catch (const std::exception& e)
    {
        // Every other exception, including ZHostError, prints its message through ZShownText::Of
        // and exits with kFailed.
        err << "purlane-dae-host: " << ZShownText::Of(e.what()) << "\n";
        return kFailed;
    }
}

} // namespace osmy
