// purlane_rtas.so loaded as a DAE host loads it, through purlane-dae-host's loader (with the engine
// hook), and beside purlane_vst.so for the same audio.

#include "support/ZAllocationGuard.h"

#include "CPluginControl.h"
#include "ZDaeModule.h"
#include "ZDaeRenderer.h"
#include "ZHostError.h"
#include "ZHostedDaeProcess.h"
#include "ZHostedEffect.h"
#include "ZRenderer.h"
#include "ZVstModule.h"
#include "ZXMLDocument.h"
#include "ZXMLElement.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace osmy;

namespace {

constexpr std::int32_t kLatency = 7211;
constexpr double kPi = 3.14159265358979323846;
const dae::OSType kStateChunk = dae::FourCC('x', 'm', 'l', 'C');

ZDaeModule& Module()
{
    // Loaded for the whole run and never unloaded, as in a host.
    static auto* module = new ZDaeModule(PURLANE_RTAS_MODULE);
    return *module;
}

boost::shared_ptr<ZVstModule> VstModule()
{
    // Never unloaded either: its process-wide tables stay mapped until the process ends.
    static auto* module = new boost::shared_ptr<ZVstModule>(boost::make_shared<ZVstModule>(PURLANE_VST_MODULE));
    return *module;
}

std::unique_ptr<ZHostedDaeProcess> Make(const char* type, std::int32_t maxBlock = 512)
{
    dae::IDAEEffectType* found = Module().FindType(type);
    if (!found)
        throw ZHostError(std::string("no type ") + type);
    return std::make_unique<ZHostedDaeProcess>(*found, maxBlock, 44100.0);
}

// A tone with hum and two harmonics and a little noise, per channel.
ZAudioClip HummingTone(int channels, double seconds, int rate = 44100)
{
    ZAudioClip clip;
    clip.sampleRate = rate;
    const std::size_t frames = static_cast<std::size_t>(seconds * rate);
    clip.channels.assign(static_cast<std::size_t>(channels), std::vector<float>(frames));
    unsigned seed = 7;
    for (int c = 0; c < channels; ++c)
        for (std::size_t i = 0; i < frames; ++i) {
            const double t = static_cast<double>(i) / rate;
            seed = seed * 1664525u + 1013904223u;
            const double noise = (static_cast<double>(seed >> 8) / 16777216.0 - 0.5) * 0.01;
            clip.channels[static_cast<std::size_t>(c)][i] =
                static_cast<float>(0.1 * std::sin(2.0 * kPi * 1000.0 * t + c) + 0.05 * std::sin(2.0 * kPi * 60.0 * t) +
                                   0.02 * std::sin(2.0 * kPi * 120.0 * t) + noise);
        }
    return clip;
}

double MaxDifference(const std::vector<float>& a, const std::vector<float>& b, std::size_t from = 0)
{
    double worst = 0.0;
    for (std::size_t i = from; i < std::min(a.size(), b.size()); ++i)
        worst = std::max(worst, std::fabs(static_cast<double>(a[i]) - b[i]));
    return worst;
}

std::string StateText(const std::vector<unsigned char>& chunk)
{
    return chunk.size() > 56 ? std::string(chunk.begin() + 56, chunk.end()) : std::string();
}

// The state text with the names of saved buffers left out: a buffer restored from a state keeps
// its own name, which is not part of the state.
std::string StateOf(const std::vector<unsigned char>& chunk)
{
    std::string text = StateText(chunk);
    const std::string tag = "<buffer name=\"";
    for (std::size_t at = text.find(tag); at != std::string::npos; at = text.find(tag, at + 1)) {
        const std::size_t end = text.find('"', at + tag.size());
        if (end == std::string::npos)
            break;
        text.erase(at + tag.size(), end - at - tag.size());
    }
    return text;
}

// The 513 values of a saved curve (eight hex digits per float) in a state text.
std::vector<float> CurveIn(const std::string& state, const std::string& name)
{
    std::vector<float> values;
    const std::size_t at = state.find("\"" + name + "\"");
    const std::size_t start = at == std::string::npos ? at : state.find("values=\"", at);
    if (start == std::string::npos)
        return values;
    const std::size_t end = state.find('"', start + 8);
    for (std::size_t i = start + 8; i + 8 <= end; i += 8) {
        const auto bits = static_cast<std::uint32_t>(std::stoul(state.substr(i, 8), nullptr, 16));
        float value;
        std::memcpy(&value, &bits, sizeof value);
        values.push_back(value);
    }
    return values;
}

} // namespace

TEST(DaeModuleTest, ModuleExportsOnlyTheDaeEntries)
{
    FILE* pipe = popen((std::string("nm -D --defined-only '") + PURLANE_RTAS_MODULE + "' 2>/dev/null").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::set<std::string> symbols;
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
        std::string s(line);
        s.erase(s.find_last_not_of(" \n") + 1);
        symbols.insert(s.substr(s.find_last_of(' ') + 1));
    }
    if (pclose(pipe) != 0 && symbols.empty())
        GTEST_SKIP() << "nm is not available";
    EXPECT_EQ(symbols, (std::set<std::string>{"NewPlugIn", "WinPlugInOpen", "WinPlugInClose", "_PI_GetRoutineDescriptor"}));
}

// Each module's applications add the user-interface typeface from "fonts/Vosk 5pt.ttf" beside the
// module (the face inside is a free stand-in under its own name): the build must put it there for
// both, or every small text of the editor stays blank.
TEST(DaeModuleTest, PixelFaceLiesBesideBothModulesUnderTheLayoutsName)
{
    if (!std::filesystem::exists("/usr/share/fonts/truetype/fonts-atarismall/AtariSmall.ttf"))
        GTEST_SKIP() << "fonts-atarismall is not installed";
    for (const char* module : {PURLANE_RTAS_MODULE, PURLANE_VST_MODULE}) {
        const std::filesystem::path face = std::filesystem::path(module).parent_path() / "fonts" / "Vosk 5pt.ttf";
        std::FILE* file = std::fopen(face.c_str(), "rb");
        ASSERT_NE(file, nullptr) << face;
        unsigned char version[4] = {};
        EXPECT_EQ(std::fread(version, 1, 4, file), 4u);
        std::fclose(file);
        EXPECT_EQ(std::vector<unsigned char>(version, version + 4), (std::vector<unsigned char>{0, 1, 0, 0}))
            << face << " is no TrueType file";
    }
}

// Both modules carry FFTW inside, out of sight: none of its symbols is exported or imported and no
// FFTW library is needed, so the module's planner and wisdom are its own and a host's FFTW (or
// another module's) is never touched. The archive is position-independent: no text relocations.
TEST(DaeModuleTest, ModulesKeepTheirFftwToThemselves)
{
    const auto output = [](const std::string& command) {
        std::string text;
        if (FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r")) {
            char buffer[512];
            while (std::fgets(buffer, sizeof buffer, pipe))
                text += buffer;
            pclose(pipe);
        }
        return text;
    };
    for (const std::string module : {PURLANE_RTAS_MODULE, PURLANE_VST_MODULE}) {
        SCOPED_TRACE(module);
        const std::string symbols = output("nm -D '" + module + "'");
        const std::string dynamic = output("readelf -d '" + module + "'");
        if (symbols.empty() || dynamic.empty())
            GTEST_SKIP() << "nm or readelf is not available";
        EXPECT_EQ(symbols.find("fftw"), std::string::npos);
        EXPECT_NE(dynamic.find("(NEEDED)"), std::string::npos);
        EXPECT_EQ(dynamic.find("fftw"), std::string::npos);
        EXPECT_EQ(dynamic.find("TEXTREL"), std::string::npos);
    }
}

TEST(DaeModuleTest, GroupHoldsFourEffectTypes)
{
    char text[128];
    Module().Group().GetNames(text, sizeof text);
    EXPECT_STREQ(text, "Osmy Purlane Pro\nPurlanePro\nPL Pro\nPLP");
    Module().Group().GetManufacturerNames(text, sizeof text);
    EXPECT_STREQ(text, "Osmy, Inc.\nosmy\n");
    EXPECT_EQ(Module().Group().GetManufacturerID(), dae::FourCC('O', 'S', 'M', 'Y'));
    EXPECT_TRUE(Module().OpenedThroughEngine());
    EXPECT_EQ(ZDaeModule::ResourceFilePath(), std::string(Module().Path()) + ".rsr");

    const struct {
        const char* id;
        bool realTime;
        const char* names;
        std::int32_t stem;
        const char* pageTable;
        std::vector<std::int32_t> properties;
    } types[] = {
        {"tmAS", false, "Osmy Purlane Pro Mono\nPLP", 0, "", {8, 30, 2, 61}},
        {"tsAS", false, "Osmy Purlane Pro Stereo\nPLP", 1, "", {8, 30, 2, 61}},
        {"tmRT", true, "Osmy Purlane Pro\nPLP", 0, "MonoPageTables", {8, 30, 48}},
        {"StRT", true, "Osmy Purlane Pro\nPLP", 1, "StereoPageTables", {8, 30, 48}},
    };
    ASSERT_EQ(Module().Group().CountEffectTypes(), 4);
    for (std::int32_t i = 0; i < 4; ++i) {
        dae::IDAEEffectType* type = Module().Group().GetEffectType(i);
        SCOPED_TRACE(types[i].id);
        EXPECT_EQ(FourCCText(type->GetTypeID()), types[i].id);
        EXPECT_EQ(type->GetProductID(), dae::FourCC('p', 'l', 'P', 'R'));
        EXPECT_EQ(type->IsRealTime(), types[i].realTime);
        type->GetNames(text, sizeof text);
        EXPECT_STREQ(text, types[i].names);
        std::int32_t in = -1, out = -1;
        type->GetStemFormats(&in, &out);
        EXPECT_EQ(in, types[i].stem);
        EXPECT_EQ(out, types[i].stem);
        type->GetPageTableName(text, sizeof text);
        EXPECT_STREQ(text, types[i].pageTable);
        std::vector<std::int32_t> properties;
        for (std::int32_t p = 0; p < type->CountProperties(); ++p)
            properties.push_back(type->GetProperty(p));
        EXPECT_EQ(properties, types[i].properties);
    }
}

// The control-surface page table, read back as the host finds it in the module: the real-time
// types, eight tables of their sizes and page counts filled in the host's order of the controls
// (a blank after the last), and every control's short names within their sizes.
TEST(DaeModuleTest, PageTablePlacesEveryControlInTheHostsOrder)
{
    const std::string text = Module().FindResource("DXMLPAGETABLE", "IDR_DXMLPAGETABLE");
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(Module().FindResource("dxmlpagetable", "idr_dxmlpagetable"), text) << "names compare without case";
    EXPECT_TRUE(Module().FindResource("DXMLPAGETABLE", "IDR_OTHER").empty());
    // The types' page-table names are the host's to look up; the text does not hold them.
    EXPECT_EQ(text.find("MonoPageTables"), std::string::npos);
    EXPECT_EQ(text.find("StereoPageTables"), std::string::npos);
    auto process = Make("StRT");
    std::vector<std::string> controls;
    std::set<std::string> discrete;
    for (std::int32_t c = 1; c <= process->CountControls(); ++c) {
        const dae::DAEControlInfo info = process->Info(c);
        const std::string names = info.names;
        controls.push_back(names.substr(0, names.find('\n')));
        if (info.kind != dae::kControlContinuous)
            discrete.insert(controls.back());
    }

    ZXMLDocument document(text.data(), static_cast<int>(text.size()));
    boost::shared_ptr<ZXMLElement> root = document.FindFirstChild("PageTables");
    ASSERT_TRUE(root);
    EXPECT_STREQ(root->GetAttribute("vers"), "0.0.0.8");
    boost::shared_ptr<ZXMLElement> layouts = root->FindFirstChild("PageTableLayouts");
    ASSERT_TRUE(layouts);
    ASSERT_EQ(layouts->CountChildrenWithTag("Plugin"), 2);
    std::map<std::string, std::string> plugins;
    for (int k = 0; k < 2; ++k) {
        boost::shared_ptr<ZXMLElement> plugin = layouts->FindChild("Plugin", k);
        EXPECT_STREQ(plugin->GetAttribute("manID"), "OSMY");
        EXPECT_STREQ(plugin->GetAttribute("prodID"), "plPR");
        EXPECT_EQ(plugin->FindFirstChild("Layout")->GetCharacterData(), "PageTable 1");
        plugins[plugin->GetAttribute("plugID")] = plugin->FindFirstChild("Desc")->GetCharacterData();
    }
    EXPECT_EQ(plugins, (std::map<std::string, std::string>{{"StRT", "Osmy Purlane Pro 2 -> 2 by Osmy, Inc."},
                                                          {"tmRT", "Osmy Purlane Pro 1 -> 1 by Osmy, Inc."}}));

    boost::shared_ptr<ZXMLElement> layout = layouts->FindFirstChild("PTLayout");
    ASSERT_TRUE(layout);
    EXPECT_STREQ(layout->GetAttribute("name"), "PageTable 1");
    const struct {
        const char* type;
        int size;
        int pages;
    } tables[] = {{"BkCS", 12, 8}, {"FrTL", 24, 2}, {"HgTL", 8, 8}, {"MkTL", 8, 11},
                  {"PcTL", 16, 8}, {"PgTL", 1, 49}, {"PgTL", 8, 8}, {"PgTL", 12, 5}};
    ASSERT_EQ(layout->CountChildrenWithTag("PageTable"), 8);
    for (int t = 0; t < 8; ++t) {
        boost::shared_ptr<ZXMLElement> table = layout->FindChild("PageTable", t);
        SCOPED_TRACE(std::string(tables[t].type) + " " + std::to_string(tables[t].size));
        EXPECT_STREQ(table->GetAttribute("type"), tables[t].type);
        EXPECT_EQ(table->GetIntAttribute("pgsz"), tables[t].size);
        ASSERT_EQ(table->CountChildrenWithTag("Page"), tables[t].pages);
        std::size_t next = 0;
        for (int p = 0; p < tables[t].pages; ++p) {
            boost::shared_ptr<ZXMLElement> page = table->FindChild("Page", p);
            EXPECT_EQ(page->GetIntAttribute("num"), p + 1);
            ASSERT_EQ(page->CountChildrenWithTag("ID"), tables[t].size);
            for (int slot = 0; slot < tables[t].size; ++slot, ++next) {
                const std::string id = page->FindChild("ID", slot)->GetCharacterData();
                EXPECT_EQ(id, next < controls.size() ? controls[next] : " ") << "page " << p + 1 << " slot " << slot;
            }
        }
    }

    boost::shared_ptr<ZXMLElement> variations = root->FindFirstChild("ControlNamesVariations");
    ASSERT_TRUE(variations);
    ASSERT_EQ(variations->CountChildrenWithTag("Ctrl"), static_cast<int>(controls.size()));
    for (int c = 0; c < static_cast<int>(controls.size()); ++c) {
        boost::shared_ptr<ZXMLElement> control = variations->FindChild("Ctrl", c);
        EXPECT_EQ(std::string(control->GetAttribute("ID")), controls[static_cast<std::size_t>(c)]);
        EXPECT_GT(control->CountChildrenWithTag("name"), 0) << controls[static_cast<std::size_t>(c)];
        for (int k = 0; k < control->CountChildrenWithTag("name"); ++k) {
            boost::shared_ptr<ZXMLElement> name = control->FindChild("name", k);
            const std::string shortName = name->GetCharacterData();
            EXPECT_STREQ(name->GetAttribute("typ"), "PgTL");
            EXPECT_FALSE(shortName.empty());
            EXPECT_EQ(name->GetIntAttribute("sz"), static_cast<int>(shortName.size())) << shortName;
            EXPECT_LT(shortName.size(), controls[static_cast<std::size_t>(c)].size()) << shortName;
        }
    }
    // One control in full: its long and its four-letter short name.
    const std::string gate = "<Ctrl ID=\"Noise Gate Threshold\"><name typ=\"PgTL\" sz=\"11\">NosGatThrsh</name>"
                             "<name typ=\"PgTL\" sz=\"4\">NsGT</name></Ctrl>";
    EXPECT_NE(text.find(gate), std::string::npos);

    boost::shared_ptr<ZXMLElement> editor = root->FindFirstChild("Editor");
    ASSERT_TRUE(editor);
    EXPECT_STREQ(editor->GetAttribute("vers"), "1.0.8.0");
    boost::shared_ptr<ZXMLElement> rtas = editor->FindFirstChild("PluginList")->FindFirstChild("RTAS");
    ASSERT_TRUE(rtas);
    ASSERT_EQ(rtas->CountChildrenWithTag("PluginID"), 2);
    std::set<std::string> menus;
    for (int k = 0; k < 2; ++k)
        menus.insert(rtas->FindChild("PluginID", k)->FindFirstChild("MenuStr")->GetCharacterData());
    EXPECT_EQ(menus, (std::set<std::string>{"RTAS: Osmy Purlane Pro, 1 in X 1 out",
                                            "RTAS: Osmy Purlane Pro, 2 in X 2 out"}));
    boost::shared_ptr<ZXMLElement> listed = editor->FindFirstChild("DiscCtrls");
    ASSERT_TRUE(listed);
    std::set<std::string> discreteListed;
    for (int k = 0; k < listed->CountChildrenWithTag("ID"); ++k)
        discreteListed.insert(listed->FindChild("ID", k)->GetCharacterData());
    EXPECT_EQ(discreteListed, discrete);
}

TEST(DaeModuleTest, OpenCountingThroughWinPlugInOpen)
{
    EXPECT_EQ(Module().WinPlugInOpen(72), -1);
    EXPECT_EQ(Module().WinPlugInOpen(73), 0);
    EXPECT_EQ(Module().WinPlugInClose(), 0);
    // The host's own open is still counted: the group lives on.
    auto process = Make("StRT");
    EXPECT_EQ(process->CountControls(), 53);
}

TEST(DaeModuleTest, ControlsAreTheBypassThenTheParameters)
{
    auto process = Make("StRT");
    ASSERT_EQ(process->CountControls(), 53);
    const dae::DAEControlInfo bypass = process->Info(1);
    EXPECT_EQ(bypass.id, dae::FourCC('b', 'y', 'p', 'a'));
    EXPECT_STREQ(bypass.names, "Master Bypass\nBypass");
    EXPECT_EQ(process->Process().GetMasterBypassControl(), 1);
    EXPECT_EQ(process->GetValue(1), dae::kHostValueMin);
    EXPECT_EQ(process->Name(1, 31), "Master Bypass");
    EXPECT_EQ(process->Name(1, 8), "Bypass");

    // Controls and the VST module's parameters are the same list in the same order.
    ZHostedEffect vst(VstModule());
    ASSERT_EQ(vst.NumParams(), 52);
    for (std::int32_t c = 2; c <= 53; ++c)
        EXPECT_EQ(process->Name(c, 255), vst.ParamName(c - 2)) << "control " << c;
    // A short name is cut to the length asked, with its terminator.
    EXPECT_LE(process->Name(2, 4).size(), 4u);
    EXPECT_EQ(process->Process().GetControlName(54, 31, std::vector<char>(32).data()), dae::kDAEErrBadIndex);
}

TEST(DaeModuleTest, ABandControlMovesOnlyItsBandOfTheThresholdCurvesWithNoEditorOpen)
{
    auto process = Make("StRT");
    const std::int32_t band5 = process->FindControl("BroadBand Threshold 5");
    ASSERT_GT(band5, 0);
    const std::string before = StateText(process->GetChunk(kStateChunk));
    ASSERT_EQ(process->SetValue(band5, process->HostValueOf(band5, -48.0)), dae::kDAENoErr);
    process->Idle();
    const std::string after = StateText(process->GetChunk(kStateChunk));
    for (const char* name : {"BroadBandThresholds0", "BroadBandThresholds1"}) {
        const std::vector<float> was = CurveIn(before, name);
        const std::vector<float> is = CurveIn(after, name);
        ASSERT_EQ(was.size(), 513u) << name;
        ASSERT_EQ(is.size(), 513u) << name;
        // Band 5 is bins 19 to 28 of 513.
        for (std::size_t i = 0; i < is.size(); ++i) {
            if (i >= 19 && i < 29)
                EXPECT_NEAR(is[i], -48.0f, 1e-2f) << name << " bin " << i;
            else
                EXPECT_EQ(is[i], was[i]) << name << " bin " << i;
        }
    }
}

TEST(DaeModuleTest, HostValuesReachTheElements)
{
    auto process = Make("StRT");
    const std::int32_t harmonics = process->FindControl("Hum Harmonics");
    const std::int32_t frequency = process->FindControl("Hum Frequency");
    ASSERT_GT(harmonics, 0);
    ASSERT_GT(frequency, 0);
    // Nine choices: the host's extremes and middle give the first, middle and last.
    const struct {
        std::int32_t host;
        const char* value;
    } cases[] = {{dae::kHostValueMin, "int32value=\"0\""}, {-1, "int32value=\"4\""}, {dae::kHostValueMax, "int32value=\"8\""}};
    for (const auto& c : cases) {
        ASSERT_EQ(process->SetValue(harmonics, c.host), dae::kDAENoErr);
        process->Idle();
        const std::string state = StateText(process->GetChunk(kStateChunk));
        const std::size_t at = state.find("name=\"HumHarmonics\"");
        ASSERT_NE(at, std::string::npos);
        EXPECT_NE(state.substr(at, 80).find(c.value), std::string::npos) << c.host;
    }
    process->SetValue(frequency, process->HostValueOf(frequency, 50.0));
    process->Idle();
    const std::string state = StateText(process->GetChunk(kStateChunk));
    const std::string tag = "name=\"HumFrequency\" class=\"ZElementClass\" type=\"ZFLOAT\" floatvalue=\"";
    const std::size_t at = state.find(tag);
    ASSERT_NE(at, std::string::npos);
    EXPECT_NEAR(std::stod(state.substr(at + tag.size(), 12)), 50.0, 1e-4);
    // The host's own changes are not reported back to it.
    for (const ZDaeHostEvent& e : process->Events())
        EXPECT_TRUE(e.control != harmonics && e.control != frequency) << "echo of control " << e.control;
}

TEST(DaeModuleTest, StateChunkRoundTripsBetweenInstancesAndReportsToTheHost)
{
    auto first = Make("StRT");
    const std::int32_t frequency = first->FindControl("Hum Frequency");
    first->SetValue(frequency, first->HostValueOf(frequency, 50.0));
    first->Idle();
    std::int32_t size = 0;
    ASSERT_EQ(first->Process().GetChunkSize(kStateChunk, &size), dae::kDAENoErr);
    const std::vector<unsigned char> chunk = first->GetChunk(kStateChunk);
    ASSERT_EQ(static_cast<std::int32_t>(chunk.size()), size);
    std::int32_t sizeField = 0;
    std::memcpy(&sizeField, chunk.data(), 4);
    EXPECT_EQ(sizeField, size);
    EXPECT_EQ(StateText(chunk).rfind("<preset", 0), 0u);

    // The chunk is listed beside the SDK's own.
    dae::OSType id = 0;
    char name[32];
    bool listed = false;
    for (std::int32_t i = 0; i < first->Process().CountChunks(); ++i)
        if (first->Process().GetChunkInfo(i, &id, name) == dae::kDAENoErr && id == kStateChunk)
            listed = std::strcmp(name, "Complete Plugins Settings") == 0;
    EXPECT_TRUE(listed);

    auto second = Make("StRT");
    ASSERT_EQ(second->SetChunk(kStateChunk, chunk), dae::kDAENoErr);
    EXPECT_TRUE(StateOf(second->GetChunk(kStateChunk)) == StateOf(chunk)) << "the state differs";
    // The loaded value reaches the host's control at the next idle call.
    second->Idle();
    bool told = false;
    for (const ZDaeHostEvent& e : second->Events())
        told = told || (e.kind == ZDaeHostEvent::kValue && e.control == frequency &&
                        e.value == second->HostValueOf(frequency, 50.0));
    EXPECT_TRUE(told);
    EXPECT_EQ(second->GetValue(frequency), second->HostValueOf(frequency, 50.0));
}

TEST(DaeModuleTest, HostileChunksAreRefusedAndChangeNothing)
{
    auto process = Make("StRT");
    const std::vector<unsigned char> good = process->GetChunk(kStateChunk);
    const std::string before = StateText(good);
    auto withText = [&](const std::string& text) {
        std::vector<unsigned char> chunk(56 + text.size());
        std::copy_n(good.begin(), 56, chunk.begin());
        std::copy(text.begin(), text.end(), chunk.begin() + 56);
        const std::int32_t size = static_cast<std::int32_t>(chunk.size());
        std::memcpy(chunk.data(), &size, 4);
        return chunk;
    };
    auto withSize = [&](std::int32_t size, std::size_t keep) {
        std::vector<unsigned char> chunk(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(keep));
        std::memcpy(chunk.data(), &size, 4);
        return chunk;
    };
    std::string otherVersion = before, otherProduct = before;
    otherVersion.replace(otherVersion.find("version=\"2.0\""), 13, "version=\"9.0\"");
    otherProduct.replace(otherProduct.find("name=\"Morvane\""), 14, "name=\"Others\"");
    const struct {
        const char* what;
        std::vector<unsigned char> chunk;
    } cases[] = {
        {"size beyond the bytes held", withSize(static_cast<std::int32_t>(good.size()) + 1, good.size())},
        {"cut in half", withSize(static_cast<std::int32_t>(good.size()), good.size() / 2)},
        {"size below the header", withSize(20, good.size())},
        {"header only", withSize(56, 56)},
        {"shorter than a header", std::vector<unsigned char>(good.begin(), good.begin() + 30)},
        {"not XML", withText("\x01\x02 garbage \xff")},
        {"no preset", withText("<document name=\"Morvane\"></document>")},
        {"another version", withText(otherVersion)},
        {"another product", withText(otherProduct)},
        {"truncated XML", withText(before.substr(0, before.size() / 3))},
    };
    for (const auto& c : cases) {
        EXPECT_NE(process->SetChunk(kStateChunk, c.chunk), dae::kDAENoErr) << c.what;
        EXPECT_TRUE(StateText(process->GetChunk(kStateChunk)) == before) << c.what;
    }
}

TEST(DaeModuleTest, RealTimeMatchesTheVstModuleAndOfflineDropsItsLatency)
{
    const ZAudioClip clip = HummingTone(2, 1.0);
    const std::vector<std::pair<const char*, float>> settings = {{"Hum Mode", 1.0f}, {"Hum Frequency", 60.0f}};

    auto rt = Make("StRT");
    for (const auto& [name, value] : settings)
        rt->SetValue(rt->FindControl(name), rt->HostValueOf(rt->FindControl(name), value));
    EXPECT_EQ(rt->Latency(), kLatency);
    const ZAudioClip realTime = ZDaeRenderer::RenderRealTime(*rt, clip, ZDaeRenderOptions());

    ZHostedEffect vst(VstModule());
    vst.SetParameter(vst.FindParameter("Hum Mode"), 1.0f);
    const VstInt32 hz = vst.FindParameter("Hum Frequency");
    vst.SetParameter(hz, static_cast<float>((60.0 - 20.0) / (196.0 - 20.0)));
    ZRenderOptions vstOptions;
    vstOptions.blockSize = 512;
    const ZAudioClip viaVst = ZRenderer::Render(vst, clip, vstOptions);

    // The real-time process takes up settings made after its initialisation during its first
    // block (the VST renderer configures the engine after them); from the second block on the
    // audio is the same.
    ASSERT_EQ(realTime.channels.size(), 2u);
    for (std::size_t c = 0; c < 2; ++c) {
        EXPECT_LT(MaxDifference(realTime.channels[c], viaVst.channels[c], 512), 1e-5) << "channel " << c;
        EXPECT_GT(MaxDifference(realTime.channels[c], clip.channels[c]), 0.01) << "the hum was processed";
    }

    auto offline = Make("tsAS", 0);
    for (const auto& [name, value] : settings)
        offline->SetValue(offline->FindControl(name), offline->HostValueOf(offline->FindControl(name), value));
    ZDaeRenderOptions options;
    options.blockSize = 4096;
    const ZDaeOfflineResult pass = ZDaeRenderer::RenderOffline(*offline, clip, options);
    EXPECT_EQ(pass.dropped, kLatency);
    ASSERT_GE(pass.blockResults.size(), 3u);
    EXPECT_EQ(pass.blockResults[0], 0);
    EXPECT_EQ(pass.blockResults[1], 981);
    EXPECT_EQ(pass.blockResults[2], 4096);
    // The offline pass, its dropped samples allowed for, is the VST module's audio from the start.
    for (std::size_t c = 0; c < 2; ++c) {
        ASSERT_EQ(pass.clip.channels[c].size(), clip.channels[c].size());
        EXPECT_LT(MaxDifference(pass.clip.channels[c], viaVst.channels[c]), 1e-6) << "channel " << c;
        EXPECT_LT(MaxDifference(pass.clip.channels[c], realTime.channels[c], 512), 1e-6) << "channel " << c;
    }

}

TEST(DaeModuleTest, OfflineWithoutTheFirstInputIsRefused)
{
    auto offline = Make("tsAS", 0);
    ZDaeRenderOptions options;
    options.blockSize = 4096;
    options.inputPresent[0] = false;
    try {
        ZDaeRenderer::RenderOffline(*offline, HummingTone(2, 0.2), options);
        FAIL() << "no error";
    } catch (const ZHostError& error) {
        EXPECT_NE(std::string(error.what()).find("-7103"), std::string::npos) << error.what();
    }
}

TEST(DaeModuleTest, BypassCopiesOnlyTheOutputsThatExist)
{
    auto process = Make("StRT", 64);
    process->SetBypass(true);
    std::vector<float> in0(64, 0.25f), out0(64, 9.0f), out1(64, 9.0f);
    in0[10] = -1.0f;
    float* inputs[2] = {in0.data(), nullptr};
    float* outputs[2] = {out0.data(), out1.data()};
    process->Process().RenderAudio(inputs, outputs, 64);
    EXPECT_EQ(out0, in0);
    EXPECT_EQ(out1, std::vector<float>(64, 9.0f)) << "an output without input is left alone";
    // Input 2 without an output 2 (mono layout): nothing is written anywhere.
    float* monoOut[2] = {out0.data(), nullptr};
    float* secondOnly[2] = {nullptr, in0.data()};
    std::fill(out0.begin(), out0.end(), 3.0f);
    process->Process().RenderAudio(secondOnly, monoOut, 64);
    EXPECT_EQ(out0, std::vector<float>(64, 3.0f));

    // Meters: the block's largest magnitude; a peak of 1.0 is the largest value, never an overflow.
    process->Process().RenderAudio(inputs, outputs, 64);
    std::vector<std::uint8_t> clips;
    std::vector<std::int32_t> meters = process->Meters(&clips);
    ASSERT_EQ(meters.size(), 2u);
    EXPECT_EQ(meters[0], 0x7FFFFFFF);
    EXPECT_EQ(clips[0], 0);
    // The held peak decays by 0.7 per report.
    meters = process->Meters();
    EXPECT_NEAR(meters[0], 0.7 * 2147483648.0, 256.0);
    in0.assign(64, 1.5f);
    process->Process().RenderAudio(inputs, outputs, 64);
    meters = process->Meters(&clips);
    EXPECT_EQ(meters[0], -1);
    EXPECT_EQ(clips[0], 1);
}

TEST(DaeModuleTest, MissingChannelsAndOversizedBlocks)
{
    auto process = Make("StRT", 256);
    std::vector<float> in(256, 0.1f), out0(256, 5.0f), out1(256, 5.0f);
    float* outputs[2] = {out0.data(), out1.data()};
    // Input 1 missing: channel 0 gets nothing this block; the outputs are read as usual, and
    // the next whole blocks come out on both channels.
    float* secondOnly[2] = {nullptr, in.data()};
    process->Process().RenderAudio(secondOnly, outputs, 256);
    float* both[2] = {in.data(), in.data()};
    for (int b = 0; b < 4; ++b)
        process->Process().RenderAudio(both, outputs, 256);
    EXPECT_NE(out0, std::vector<float>(256, 5.0f));
    EXPECT_NE(out1, std::vector<float>(256, 5.0f));
    // A block larger than the host's maximum is not taken: the outputs keep what they held.
    std::vector<float> big(1024, 0.1f), bigOut(1024, 7.0f);
    float* bigIn[2] = {big.data(), big.data()};
    float* bigOuts[2] = {bigOut.data(), bigOut.data()};
    process->Process().RenderAudio(bigIn, bigOuts, 1024);
    EXPECT_EQ(bigOut, std::vector<float>(1024, 7.0f));
    // Mono: only input and output 1.
    auto mono = Make("tmRT", 256);
    EXPECT_EQ(mono->Process().CountInputs(), 1);
    const ZAudioClip clip = HummingTone(1, 0.3);
    const ZAudioClip result = ZDaeRenderer::RenderRealTime(*mono, clip, ZDaeRenderOptions());
    ASSERT_EQ(result.channels.size(), 1u);
    EXPECT_EQ(result.channels[0].size(), clip.channels[0].size());
}

TEST(DaeModuleTest, SampleRatesAndLatency)
{
    auto process = Make("StRT");
    EXPECT_NE(process->SetSampleRate(0.0), dae::kDAENoErr);
    EXPECT_EQ(process->SetSampleRate(48000.0), dae::kDAENoErr);
    EXPECT_EQ(process->Latency(), kLatency);
    const ZAudioClip result = ZDaeRenderer::RenderRealTime(*process, HummingTone(2, 0.3, 48000), ZDaeRenderOptions());
    for (const auto& channel : result.channels)
        for (float x : channel)
            ASSERT_TRUE(std::isfinite(x));
}

TEST(DaeModuleTest, InstancesProcessOnTwoThreadsAtOnceWithoutAllocating)
{
    auto a = Make("StRT", 512);
    auto b = Make("StRT", 512);
    const ZAudioClip clip = HummingTone(2, 0.5);
    const std::int32_t mode = a->FindControl("Hum Mode");
    auto run = [&](ZHostedDaeProcess& process, std::size_t* allocations) {
        std::vector<float> out0(512), out1(512);
        std::vector<float> in0(512), in1(512);
        float* inputs[2] = {in0.data(), in1.data()};
        float* outputs[2] = {out0.data(), out1.data()};
        test::ZAllocationGuard guard;
        // The first blocks take up the settings (unguarded), as a host's first blocks would.
        for (int b = 0; b < 4; ++b)
            process.Process().RenderAudio(inputs, outputs, 512);
        for (std::size_t at = 0; at + 512 <= clip.channels[0].size(); at += 512) {
            std::copy_n(clip.channels[0].begin() + static_cast<std::ptrdiff_t>(at), 512, in0.begin());
            std::copy_n(clip.channels[1].begin() + static_cast<std::ptrdiff_t>(at), 512, in1.begin());
            guard.Arm();
            // Host automation from the audio thread, then the block.
            process.Process().SetControlValue(mode, (at / 512) % 2 ? dae::kHostValueMax : dae::kHostValueMin);
            process.Process().RenderAudio(inputs, outputs, 512);
            guard.Disarm();
        }
        *allocations = guard.GetAllocations() + guard.GetFrees();
    };
    std::size_t countA = 1, countB = 1;
    std::thread other([&] { run(*b, &countB); });
    run(*a, &countA);
    other.join();
    EXPECT_EQ(countA, 0u);
    EXPECT_EQ(countB, 0u);
}

// A fresh host thread's very first render and control change allocate nothing: the module
// keeps no thread-locals on the render path (glibc allocates a loaded module's thread-local
// block on a thread's first touch).
TEST(DaeModuleTest, FirstRenderOnAFreshThreadAllocatesNothing)
{
    auto process = Make("StRT", 256);
    const std::int32_t mode = process->FindControl("Hum Mode");
    std::vector<float> in0(256, 0.05f), in1(256, -0.05f), out0(256), out1(256);
    float* inputs[2] = {in0.data(), in1.data()};
    float* outputs[2] = {out0.data(), out1.data()};
    // The settings are taken up on the creating thread first.
    for (int b = 0; b < 4; ++b)
        process->Process().RenderAudio(inputs, outputs, 256);
    for (const bool controlFirst : {false, true}) {
        std::size_t counted = 1;
        std::thread audio([&] {
            test::ZAllocationGuard guard;
            guard.Arm();
            if (controlFirst)
                process->Process().SetControlValue(mode, dae::kHostValueMax);
            process->Process().RenderAudio(inputs, outputs, 256);
            process->Process().SetControlValue(mode, dae::kHostValueMin);
            guard.Disarm();
            counted = guard.GetAllocations() + guard.GetFrees();
        });
        audio.join();
        EXPECT_EQ(counted, 0u) << (controlFirst ? "control change first" : "render first");
    }
}
