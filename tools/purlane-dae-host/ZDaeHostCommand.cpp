#include "ZDaeHostCommand.h"

#include "CPluginControl.h"
#include "ZDaeModule.h"
#include "ZDaeHostWindow.h"
#include "ZDaeRenderer.h"
#include "engine/ZDaePort.h"
#include "ZHostError.h"
#include "ZHostedDaeProcess.h"
#include "ZWavFile.h"

#include <charconv>
#include <chrono>
#include <thread>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <iterator>
#include <memory>
#include <stdexcept>

namespace osmy
{

namespace
{

struct UsageError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

struct Options
{
    std::vector<std::string> positional;
    bool engineHook = true;
    std::string type;
    std::int32_t block = 0;
    bool bypass = false;
    bool inputs[2] = {true, true};
    std::vector<std::pair<std::string, std::string>> sets;      // control's own value
    std::vector<std::pair<std::string, std::string>> hostSets;  // host value
    std::string save, load;
    bool meters = false;
    int opens = 2;
};

double Number(const std::string& text, const std::string& what)
{
    double value = 0.0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size())
        throw ZHostError("'" + text + "' is not a number (" + what + ")");
    return value;
}

std::pair<std::string, std::string> Assignment(const std::string& text)
{
    const std::size_t eq = text.rfind('=');
    if (eq == std::string::npos || eq == 0)
        throw UsageError("expected Name=value, got '" + text + "'");
    return {text.substr(0, eq), text.substr(eq + 1)};
}

Options Parse(const std::vector<std::string>& args)
{
    Options o;
    for (std::size_t i = 1; i < args.size(); ++i)
    {
        const std::string& a = args[i];
        auto next = [&]() -> const std::string& {
            if (i + 1 >= args.size())
                throw UsageError(a + " needs a value");
            return args[++i];
        };
        if (a == "--no-engine")
            o.engineHook = false;
        else if (a == "--type")
            o.type = next();
        else if (a == "--block")
            o.block = static_cast<std::int32_t>(Number(next(), "block size"));
        else if (a == "--bypass")
            o.bypass = true;
        else if (a == "--inputs")
        {
            const std::string& p = next();
            if (p.size() != 2 || p.find_first_not_of("01") != std::string::npos)
                throw UsageError("--inputs takes two of 0 and 1 (11, 10, 01, 00)");
            o.inputs[0] = p[0] == '1';
            o.inputs[1] = p[1] == '1';
        }
        else if (a == "--set")
            o.sets.push_back(Assignment(next()));
        else if (a == "--host")
            o.hostSets.push_back(Assignment(next()));
        else if (a == "--save")
            o.save = next();
        else if (a == "--load")
            o.load = next();
        else if (a == "--meters")
            o.meters = true;
        else if (a == "--opens")
        {
            const double n = Number(next(), "openings");
            if (n < 1 || n > 100)
                throw UsageError("--opens takes 1 to 100");
            o.opens = static_cast<int>(n);
        }
        else if (a.rfind("--", 0) == 0)
            throw UsageError("unknown option " + a);
        else
            o.positional.push_back(a);
    }
    if (o.positional.empty())
        throw UsageError("no module given");
    return o;
}

std::string Names(const char* names)
{
    std::string text(names);
    for (char& c : text)
        if (c == '\n')
            c = '|';
    return text;
}

std::unique_ptr<ZDaeModule> Load(const Options& o)
{
    ZDaeModuleOptions options;
    options.engineHook = o.engineHook;
    return std::make_unique<ZDaeModule>(o.positional[0], options);
}

dae::IDAEEffectType& Type(ZDaeModule& module, const std::string& id)
{
    dae::IDAEEffectType* type = module.FindType(id);
    if (!type)
        throw ZHostError(module.Path() + " has no effect type '" + id + "'");
    return *type;
}

void ApplySets(ZHostedDaeProcess& process, const Options& o)
{
    for (const auto& [name, value] : o.sets)
    {
        const std::int32_t control = process.FindControl(name);
        if (control == 0)
            throw ZHostError("no control called '" + name + "'");
        process.SetValue(control, process.HostValueOf(control, Number(value, name)));
    }
    for (const auto& [name, value] : o.hostSets)
    {
        const std::int32_t control = process.FindControl(name);
        if (control == 0)
            throw ZHostError("no control called '" + name + "'");
        const double host = Number(value, name);
        if (host < dae::kHostValueMin || host > dae::kHostValueMax)
            throw ZHostError("host value " + value + " is outside the signed 32-bit range");
        process.SetValue(control, static_cast<std::int32_t>(host));
    }
    process.Idle();
}

int Types(const Options& o, std::ostream& out)
{
    auto module = Load(o);
    char text[256];
    module->Group().GetNames(text, sizeof text);
    out << "group: " << Names(text) << "\n";
    module->Group().GetManufacturerNames(text, sizeof text);
    out << "manufacturer: " << Names(text) << " (" << FourCCText(module->Group().GetManufacturerID()) << ")\n";
    out << "opened: " << (module->OpenedThroughEngine() ? "through the engine hook" : "by the module itself")
        << "\n";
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
    auto module = Load(o);
    ZHostedDaeProcess process(Type(*module, o.type.empty() ? "StRT" : o.type), o.block, 44100.0);
    ApplySets(process, o);
    out << "latency: " << process.Latency() << "\n";
    for (std::int32_t c = 1; c <= process.CountControls(); ++c)
    {
        const dae::DAEControlInfo info = process.Info(c);
        const char* kind = info.kind == dae::kControlContinuous ? "continuous"
                           : info.kind == dae::kControlDiscrete ? "discrete"
                                                                : "on/off";
        out << std::setw(2) << c << "  " << FourCCText(info.id == 0 ? 0x20202020u : info.id) << "  "
            << std::left << std::setw(36) << Names(info.names) << std::right << "  " << kind;
        if (info.kind == dae::kControlContinuous)
            out << " " << info.minimum << ".." << info.maximum;
        else
            out << " " << info.steps << " choices";
        out << "  " << process.GetValue(c) << "\n";
    }
    return ZDaeHostCommand::kOk;
}

int Render(const Options& o, std::ostream& out)
{
    if (o.positional.size() != 3)
        throw UsageError("render takes a module, an input and an output file");
    const ZAudioClip input = ZWavFile::Read(o.positional[1]);
    auto module = Load(o);
    const bool stereo = input.channels.size() > 1;
    const std::string typeId = !o.type.empty() ? o.type : stereo ? "StRT" : "tmRT";
    dae::IDAEEffectType& type = Type(*module, typeId);
    ZDaeRenderOptions options;
    options.blockSize = o.block > 0 ? o.block : type.IsRealTime() ? 512 : 4096;
    options.bypass = o.bypass;
    options.inputPresent[0] = o.inputs[0];
    options.inputPresent[1] = o.inputs[1];
    ZHostedDaeProcess process(type, type.IsRealTime() ? options.blockSize : 0, input.sampleRate);
    ApplySets(process, o);
    out << "type: " << typeId << "\nlatency: " << process.Latency() << "\n";
    ZAudioClip output;
    if (type.IsRealTime())
        output = ZDaeRenderer::RenderRealTime(process, input, options);
    else
    {
        ZDaeOfflineResult result = ZDaeRenderer::RenderOffline(process, input, options);
        out << "dropped: " << result.dropped << "\nblocks:";
        for (std::size_t i = 0; i < result.blockResults.size() && i < 4; ++i)
            out << " " << result.blockResults[i];
        out << (result.blockResults.size() > 4 ? " ...\n" : "\n");
        output = std::move(result.clip);
    }
    if (o.meters)
    {
        std::vector<std::uint8_t> clips;
        const std::vector<std::int32_t> meters = process.Meters(&clips);
        out << "meters:";
        for (std::size_t i = 0; i < meters.size(); ++i)
            out << " " << meters[i] << (clips[i] ? " (clip)" : "");
        out << "\n";
    }
    ZWavFile::Write(o.positional[2], output);
    return ZDaeHostCommand::kOk;
}

int Chunk(const Options& o, std::ostream& out)
{
    auto module = Load(o);
    ZHostedDaeProcess process(Type(*module, o.type.empty() ? "StRT" : o.type), o.block, 44100.0);
    const dae::OSType xmlC = dae::FourCC('x', 'm', 'l', 'C');
    if (!o.load.empty())
    {
        std::ifstream file(o.load, std::ios::binary);
        if (!file)
            throw ZHostError("cannot read " + o.load);
        std::vector<unsigned char> chunk((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        const dae::DAEErr error = process.SetChunk(xmlC, chunk);
        if (error != dae::kDAENoErr)
            throw ZHostError("the module refused the chunk (error " + std::to_string(error) + ")");
        process.Idle();
        out << "loaded " << chunk.size() << " bytes\n";
    }
    ApplySets(process, o);
    dae::DAEErr error = dae::kDAENoErr;
    const std::vector<unsigned char> chunk = process.GetChunk(xmlC, &error);
    if (chunk.empty())
        throw ZHostError("the module gave no state chunk (error " + std::to_string(error) + ")");
    if (!o.save.empty())
    {
        std::ofstream file(o.save, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(chunk.data()), static_cast<std::streamsize>(chunk.size()));
        if (!file)
            throw ZHostError("cannot write " + o.save);
    }
    out << "chunk 'xmlC': " << chunk.size() << " bytes\n";
    return ZDaeHostCommand::kOk;
}

// The control-surface page table, as the module carries it.
int PageTable(const Options& o, std::ostream& out)
{
    auto module = Load(o);
    const std::string text = module->FindResource("DXMLPAGETABLE", "IDR_DXMLPAGETABLE");
    if (text.empty())
        throw ZHostError(module->Path() + " carries no page table (DXMLPAGETABLE IDR_DXMLPAGETABLE)");
    out << text;
    if (text.back() != '\n')
        out << "\n";
    return ZDaeHostCommand::kOk;
}

// Idles the process until the host window has the children wanted (the module's own X
// connection makes them); a bounded wait, for a server that answers late.
std::vector<ZDaeHostWindow::Child> AwaitChildren(ZHostedDaeProcess& process, ZDaeHostWindow& window, bool wanted)
{
    std::vector<ZDaeHostWindow::Child> children;
    for (int i = 0; i < 2000; ++i)
    {
        process.Idle();
        children = window.Children();
        if (children.empty() != wanted && (!wanted || children.front().mapped))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return children;
}

int Editor(const Options& o, std::ostream& out)
{
    auto module = Load(o);
    ZHostedDaeProcess process(Type(*module, o.type.empty() ? "StRT" : o.type), o.block, 44100.0);
    ApplySets(process, o);
    process.Idle();
    std::vector<std::int32_t> before;
    for (std::int32_t c = 1; c <= process.CountControls(); ++c)
        before.push_back(process.GetValue(c));

    std::unique_ptr<ZDaeHostWindow> window;
    for (int k = 1; k <= o.opens; ++k)
    {
        dae::IDAEView* view = process.Process().GetEditorView();
        if (!view)
            throw ZHostError(module->Path() + " gives no editor view");
        dae::DAERect rect;
        if (process.Process().GetEditorRect(&rect) != dae::kDAENoErr)
            throw ZHostError("the module gives no editor rectangle");
        const int width = rect.right - rect.left, height = rect.bottom - rect.top;
        if (!window)
            window = std::make_unique<ZDaeHostWindow>(width, height);
        else
            window->Resize(width, height);
        ZDaePort port;
        port.window = window->Window();
        if (process.Process().SetEditorPort(&port) != dae::kDAENoErr)
            throw ZHostError("the module refused the port");
        const int drawsBefore = ZDaeModule::CompletedDraws();
        view->Draw();
        // Only the module's own custom view (made through its registered factory) brackets a draw.
        const bool drawn = ZDaeModule::CompletedDraws() == drawsBefore + 1;
        const auto children = AwaitChildren(process, *window, true);
        if (children.size() != 1 || !children.front().mapped)
            throw ZHostError("opening " + std::to_string(k) + ": the editor window did not appear in the port");
        const auto& child = children.front();
        out << "opening " << k << ": editor " << width << "x" << height << ", child window at " << child.x << ","
            << child.y << " size " << child.width << "x" << child.height << (drawn ? ", view drawn" : "") << "\n";
        if (child.width != width || child.height != height)
            throw ZHostError("the editor window's size differs from its rectangle");
        if (process.Process().SetEditorPort(nullptr) != dae::kDAENoErr)
            throw ZHostError("the module refused to give the port back");
        if (!AwaitChildren(process, *window, false).empty())
            throw ZHostError("closing " + std::to_string(k) + ": the editor window stayed in the port");
        out << "closed " << k << "\n";
    }
    process.Idle();
    for (std::int32_t c = 1; c <= process.CountControls(); ++c)
        if (process.GetValue(c) != before[static_cast<std::size_t>(c - 1)])
            throw ZHostError("control " + std::to_string(c) + " changed while the editor opened and closed");
    out << "values kept: " << process.CountControls() << " controls\n";
    return ZDaeHostCommand::kOk;
}

} // namespace

std::string ZDaeHostCommand::Help()
{
    return "usage: purlane-dae-host COMMAND MODULE [options]\n"
           "  types MODULE                      the group and its effect types\n"
           "  controls MODULE [--type ID]       the controls of a new process and their host values\n"
           "  render MODULE IN.wav OUT.wav      clean a file (real time StRT/tmRT by default; --type tsAS\n"
           "                                    or tmAS for an offline pass)\n"
           "  chunk MODULE [--save F] [--load F] the 'xmlC' state chunk\n"
           "  pagetable MODULE                  the control-surface page table the module carries\n"
           "  editor MODULE [--opens N]         open and close the editor N times (2) in an X window\n"
           "                                    (DISPLAY), checking it appears, goes and keeps every value\n"
           "options:\n"
           "  --type ID          effect type: StRT, tmRT, tsAS, tmAS\n"
           "  --no-engine        no engine library: the module opens itself\n"
           "  --block N          host block size (real time 512, offline 4096)\n"
           "  --set Name=value   a control in its own terms (a value or a choice index)\n"
           "  --host Name=int    a control's host value (signed 32-bit)\n"
           "  --bypass           master bypass on\n"
           "  --inputs PP        channel presence, e.g. 10: no buffer for input 2\n"
           "  --meters           print the output meters after rendering\n";
}

int ZDaeHostCommand::Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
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
            return Render(options, out);
        if (command == "chunk")
            return Chunk(options, out);
        if (command == "editor")
            return Editor(options, out);
        if (command == "pagetable")
            return PageTable(options, out);
        throw UsageError("unknown command '" + command + "'");
    }
    catch (const UsageError& e)
    {
        err << "purlane-dae-host: " << e.what() << "\n\n" << Help();
        return kUsage;
    }
    catch (const std::exception& e)
    {
        err << "purlane-dae-host: " << e.what() << "\n";
        return kFailed;
    }
}

} // namespace osmy
