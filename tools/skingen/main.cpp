// skingen: draws every skin image of the editor from the inventory
// (resources/skin/images.txt) at its exact size, and a contact sheet of them.
//
// Usage: skingen INVENTORY OUTDIR [--labels FILE] [--sheet FILE]
// The labels file (resources/skin/labels.txt) names the texts drawn into images.
// The output depends only on the inventory, this program and its font files:
// no clock, no environment, fixed antialiasing.
#include "SkinPainter.h"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <memory>
#include <set>
#include <sstream>
#include <vector>

namespace {

using skingen::ImageSpec;

std::vector<ImageSpec> ReadInventory(const std::string& path)
{
    std::ifstream in(path);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::vector<ImageSpec> specs;
    std::set<std::string> seen;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream words(line);
        ImageSpec entry;
        if (!(words >> entry.file >> entry.width >> entry.height >> entry.kind) || entry.width <= 0 ||
            entry.height <= 0 || entry.width > 4096 || entry.height > 4096)
            throw std::runtime_error(path + ":" + std::to_string(number) + ": expected FILE WIDTH HEIGHT KIND");
        std::string upper = entry.file;
        std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
        if (!seen.insert(upper).second)
            throw std::runtime_error(path + ":" + std::to_string(number) + ": " + entry.file + " listed twice");
        std::string word;
        while (words >> word) {
            auto eq = word.find('=');
            if (eq == std::string::npos)
                throw std::runtime_error(path + ":" + std::to_string(number) + ": bad parameter " + word);
            entry.params[word.substr(0, eq)] = word.substr(eq + 1);
        }
        specs.push_back(std::move(entry));
    }
    return specs;
}

// One label a line: FILE X Y WIDTH HEIGHT ALIGN INK TEXT (the rest of the line).
std::vector<skingen::LabelSpec> ReadLabels(const std::string& path, const std::vector<ImageSpec>& specs)
{
    std::ifstream in(path);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::set<std::string> files;
    for (const auto& entry : specs)
        files.insert(entry.file);
    std::vector<skingen::LabelSpec> labels;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (line.empty() || line[0] == '#')
            continue;
        const std::string where = path + ":" + std::to_string(number) + ": ";
        std::istringstream words(line);
        skingen::LabelSpec label;
        std::string align, ink;
        if (!(words >> label.file >> label.x >> label.y >> label.width >> label.height >> align >> ink))
            throw std::runtime_error(where + "expected FILE X Y WIDTH HEIGHT ALIGN INK TEXT");
        std::getline(words >> std::ws, label.text);
        if (label.text.empty())
            throw std::runtime_error(where + "a label without text");
        if (!files.count(label.file))
            throw std::runtime_error(where + label.file + " is not in the inventory");
        if (align != "left" && align != "centre" && align != "right")
            throw std::runtime_error(where + "ALIGN is left, centre or right");
        if (ink != "light" && ink != "dark")
            throw std::runtime_error(where + "INK is light or dark");
        label.align = align == "left" ? -1 : align == "right" ? 1 : 0;
        label.darkInk = ink == "dark";
        labels.push_back(std::move(label));
    }
    return labels;
}

// Every image on a neutral ground with its name under it, in inventory order.
void WriteSheet(const std::vector<ImageSpec>& specs, const std::vector<cairo_surface_t*>& images,
                const skingen::Fonts& fonts, const std::string& path)
{
    const int width = 1400, pad = 10, label = 12;
    struct Cell
    {
        int x, y;
    };
    std::vector<Cell> cells;
    int x = pad, y = pad, rowHeight = 0;
    for (const auto& entry : specs) {
        int w = std::max(entry.width, 90), h = entry.height + label;
        if (x + w + pad > width) {
            x = pad;
            y += rowHeight + pad;
            rowHeight = 0;
        }
        cells.push_back({x, y});
        x += w + pad;
        rowHeight = std::max(rowHeight, h);
    }
    skingen::Canvas sheet(width, y + rowHeight + pad, fonts);
    cairo_t* cr = sheet.cr();
    sheet.SetColour({0.5, 0.5, 0.52});
    cairo_paint(cr);
    for (size_t i = 0; i < specs.size(); ++i) {
        cairo_set_source_surface(cr, images[i], cells[i].x, cells[i].y);
        cairo_paint(cr);
        sheet.Text(specs[i].file, cells[i].x, cells[i].y + specs[i].height + 1, 200, label - 2,
                   skingen::Face::Sans, 9, {0, 0, 0}, -1);
    }
    sheet.WritePNG(path);
}

} // namespace

int main(int argc, char** argv)
{
    std::string labelsPath, sheetPath;
    bool usage = argc < 3;
    for (int i = 3; i < argc && !usage; i += 2) {
        const std::string option = argv[i];
        if (i + 1 >= argc)
            usage = true;
        else if (option == "--labels")
            labelsPath = argv[i + 1];
        else if (option == "--sheet")
            sheetPath = argv[i + 1];
        else
            usage = true;
    }
    if (usage) {
        std::cerr << "usage: skingen INVENTORY OUTDIR [--labels FILE] [--sheet FILE]\n";
        return 2;
    }
    try {
        auto specs = ReadInventory(argv[1]);
        const auto labels = labelsPath.empty() ? std::vector<skingen::LabelSpec>() : ReadLabels(labelsPath, specs);
        skingen::Fonts fonts;
        std::vector<std::unique_ptr<skingen::Canvas>> canvases;
        std::vector<cairo_surface_t*> surfaces;
        for (const auto& entry : specs) {
            auto canvas = std::make_unique<skingen::Canvas>(entry.width, entry.height, fonts);
            skingen::DrawImage(*canvas, entry);
            for (const auto& label : labels)
                if (label.file == entry.file)
                    skingen::DrawLabel(*canvas, label);
            if (cairo_status(canvas->cr()) != CAIRO_STATUS_SUCCESS)
                throw std::runtime_error(entry.file + ": " + cairo_status_to_string(cairo_status(canvas->cr())));
            surfaces.push_back(canvas->Surface());
            canvases.push_back(std::move(canvas));
        }
        // Written only once every image drew: a bad line leaves no half set behind.
        for (size_t i = 0; i < specs.size(); ++i)
            canvases[i]->WritePNG(std::string(argv[2]) + "/" + specs[i].file);
        if (!sheetPath.empty())
            WriteSheet(specs, surfaces, fonts, sheetPath);
    } catch (const std::exception& e) {
        std::cerr << "skingen: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
