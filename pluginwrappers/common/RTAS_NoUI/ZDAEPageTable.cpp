/*
 * Builds the control-surface page table in two steps. Read questions a group as a host would,
 * collecting its names, IDs and real-time effect types, then creates, initialises and releases one
 * instance of the first real-time type to list its controls and their short names. Write turns
 * that Source into XML text: it fills every layout in kLayouts from the same control list in
 * order, gives each control's short-name variants, and lists the real-time types and the discrete
 * controls for the editor. Read throws std::runtime_error when any step fails, so nothing is
 * written from a partial source.
 */
#include "ZDAEPageTable.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace osmy {

// Each entry is a table type, the slots per page and the page count; a type may appear with
// several page sizes, as PgTL does with 1x49, 8x8 and 12x5, each written as its own PageTable
// element.
const std::array<ZDAEPageTable::Layout, 8> ZDAEPageTable::kLayouts = {{
    {"BkCS", 12, 8},
    {"FrTL", 24, 2},
    {"HgTL", 8, 8},
    {"MkTL", 8, 11},
    {"PcTL", 16, 8},
    {"PgTL", 1, 49},
    {"PgTL", 8, 8},
    {"PgTL", 12, 5},
}};

namespace {

constexpr const char* kTableVersion = "0.0.0.8";
constexpr const char* kEditorVersion = "1.0.8.0";

// The first line of a newline-separated list, or the whole text when there is no newline.
std::string FirstName(const char* names)
{
    const char* end = std::strchr(names, '\n');
    return end ? std::string(names, end) : std::string(names);
}

// Most significant byte first: bits 24 to 31 become the first character and bits 0 to 7 the last.
std::string FourCC(dae::OSType id)
{
    std::string text(4, ' ');
    for (int k = 0; k < 4; ++k)
        text[static_cast<std::size_t>(k)] = static_cast<char>((id >> (24 - 8 * k)) & 0xFF);
    return text;
}

// Replaces the four characters that would break element text or a double-quoted attribute; every
// other character is copied unchanged.
std::string Escaped(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// The process is released however Read leaves.
struct ReleasedProcess {
    dae::IDAEProcess* process = nullptr;
    ~ReleasedProcess()
    {
        if (process)
            process->Release();
    }
};

// True only when part is strictly shorter and whole starts with it: "Gain" against "Gain L" is
// true, "Gain" against "Gain" is false.
bool IsProperPrefix(const std::string& part, const std::string& whole)
{
    return part.size() < whole.size() && whole.compare(0, part.size(), part) == 0;
}

} // namespace

ZDAEPageTable::Source ZDAEPageTable::Read(dae::IDAEGroup& group)
{
    Source source;
    char names[256] = {};
    group.GetNames(names, sizeof names);
    source.product = FirstName(names);
    // Cleared between the two calls so the product names cannot show through after a shorter
    // manufacturer name.
    std::memset(names, 0, sizeof names);
    group.GetManufacturerNames(names, sizeof names);
    source.manufacturer = FirstName(names);
    source.manufacturerID = group.GetManufacturerID();
    dae::IDAEEffectType* first = nullptr;
    // Types that are null or not real-time are skipped; the product ID comes from the first
    // real-time type, which is also the one instantiated below.
    for (std::int32_t i = 0; i < group.CountEffectTypes(); ++i) {
        dae::IDAEEffectType* type = group.GetEffectType(i);
        if (!type || !type->IsRealTime())
            continue;
        std::int32_t in = 0, out = 0;
        type->GetStemFormats(&in, &out);
        source.types.push_back({type->GetTypeID(), out == 1 ? 2 : 1});
        if (!first) {
            first = type;
            source.productID = type->GetProductID();
        }
    }
    if (!first)
        throw std::runtime_error("the group has no real-time effect type");
    // The holder releases the instance on every exit path, including the throws below.
    ReleasedProcess made;
    const dae::DAEErr created = first->CreateProcess(&made.process);
    if (created != dae::kDAENoErr || !made.process)
        throw std::runtime_error("the real-time type refused an instance (error " + std::to_string(created) + ")");
    // Started with a null first argument, a block size of 512 and a rate of 44100, so that it can
    // report its controls.
    const dae::DAEErr started = made.process->Initialize(nullptr, 512, 44100.0);
    if (started != dae::kDAENoErr)
        throw std::runtime_error("the instance could not start (error " + std::to_string(started) + ")");
    source.controls = ReadControls(*made.process);
    if (source.controls.empty())
        throw std::runtime_error("the instance has no controls");
    return source;
}

std::vector<ZDAEPageTable::Control> ZDAEPageTable::ReadControls(dae::IDAEProcess& process)
{
    std::vector<Control> controls;
    // Control indices here run from 1 up to and including CountControls.
    for (std::int32_t c = 1; c <= process.CountControls(); ++c) {
        dae::DAEControlInfo info;
        if (process.GetControlInfo(c, &info) != dae::kDAENoErr)
            throw std::runtime_error("control " + std::to_string(c) + " has no description");
        Control control;
        control.name = FirstName(info.names);
        control.discrete = info.kind != dae::kControlContinuous;
        // The names the module gives for each length below the full name's. A name cut to a
        // length (a prefix of a longer one) is no name of its own.
        char name[256];
        // Asks for every length from one below the full name's down to 1; for a 6-character name
        // that is 5, 4, 3, 2, 1. A reply is kept only if it is non-empty, no longer than asked,
        // not a proper prefix of the full name and not already listed, so the list runs from
        // longest request to shortest.
        for (int length = static_cast<int>(control.name.size()) - 1; length >= 1; --length) {
            std::memset(name, 0, sizeof name);
            if (process.GetControlName(c, length, name) != dae::kDAENoErr)
                continue;
            const std::string text(name);
            if (text.empty() || static_cast<int>(text.size()) > length || IsProperPrefix(text, control.name))
                continue;
            if (std::find(control.shortNames.begin(), control.shortNames.end(), text) == control.shortNames.end())
                control.shortNames.push_back(text);
        }
        auto& shorts = control.shortNames;
        shorts.erase(std::remove_if(shorts.begin(), shorts.end(),
                                    [&](const std::string& s) {
                                        return std::any_of(shorts.begin(), shorts.end(), [&](const std::string& other) {
                                            return IsProperPrefix(s, other);
                                        });
                                    }),
                     shorts.end());
        controls.push_back(std::move(control));
    }
    return controls;
}

std::string ZDAEPageTable::Write(const Source& source)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    xml += std::string("<PageTables vers=\"") + kTableVersion + "\">\n";
    xml += "  <PageTableLayouts>\n";
    // The manufacturer and product IDs are shared by every Plugin and PluginID entry.
    const std::string ids = "manID=\"" + FourCC(source.manufacturerID) + "\" prodID=\"" + FourCC(source.productID) + "\"";
    for (const RealTimeType& type : source.types) {
        // The same channel count is written on both sides, so 2 gives "2 -> 2".
        const std::string n = std::to_string(type.channels);
        xml += "    <Plugin " + ids + " plugID=\"" + FourCC(type.id) + "\">\n";
        xml += "      <Desc>" + Escaped(source.product + " " + n + " -> " + n + " by " + source.manufacturer) + "</Desc>\n";
        xml += std::string("      <Layout>") + kLayoutName + "</Layout>\n";
        xml += "    </Plugin>\n";
    }
    xml += std::string("    <PTLayout name=\"") + kLayoutName + "\">\n";
    for (const Layout& layout : kLayouts) {
        xml += std::string("      <PageTable type=\"") + layout.type + "\" pgsz=\"" + std::to_string(layout.pageSize) +
               "\">\n";
        // next runs across all pages of one table and restarts for each layout, so every table
        // starts at the first control. For BkCS (12 per page, 8 pages) the 96 slots take controls
        // 0 to 95; with 40 controls, slots 40 to 95 hold a blank, and with 100 controls the last
        // four are absent from that table.
        std::size_t next = 0;
        for (int page = 1; page <= layout.pages; ++page) {
            xml += "        <Page num=\"" + std::to_string(page) + "\">";
            for (int slot = 0; slot < layout.pageSize; ++slot, ++next)
                xml += "<ID>" + (next < source.controls.size() ? Escaped(source.controls[next].name) : " ") + "</ID>";
            xml += "</Page>\n";
        }
        xml += "      </PageTable>\n";
    }
    xml += "    </PTLayout>\n";
    xml += "  </PageTableLayouts>\n";
    xml += "  <ControlNamesVariations>\n";
    for (const Control& control : source.controls) {
        xml += "    <Ctrl ID=\"" + Escaped(control.name) + "\">";
        for (const std::string& name : control.shortNames)
            xml += "<name typ=\"PgTL\" sz=\"" + std::to_string(name.size()) + "\">" + Escaped(name) + "</name>";
        xml += "</Ctrl>\n";
    }
    xml += "  </ControlNamesVariations>\n";
    xml += std::string("  <Editor vers=\"") + kEditorVersion + "\">\n";
    xml += "    <PluginList>\n      <TDM></TDM>\n      <RTAS>\n";
    for (const RealTimeType& type : source.types) {
        const std::string n = std::to_string(type.channels);
        xml += "        <PluginID " + ids + " plugID=\"" + FourCC(type.id) + "\"><MenuStr>" +
               Escaped("RTAS: " + source.product + ", " + n + " in X " + n + " out") + "</MenuStr></PluginID>\n";
    }
    xml += "      </RTAS>\n    </PluginList>\n";
    std::vector<std::string> discrete;
    for (const Control& control : source.controls)
        if (control.discrete)
            discrete.push_back(control.name);
    // Discrete controls are listed in sorted byte order, not in the host's order.
    std::sort(discrete.begin(), discrete.end());
    xml += "    <DiscCtrls>";
    for (const std::string& name : discrete)
        xml += "<ID>" + Escaped(name) + "</ID>";
    xml += "</DiscCtrls>\n";
    xml += "  </Editor>\n";
    xml += "</PageTables>\n";
    return xml;
}

} // namespace osmy
