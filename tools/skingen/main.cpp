// skingen: draws every skin image of the editor from the inventory
// (resources/skin/images.txt) at its exact size, and a contact sheet of them.
//
// Usage: skingen INVENTORY OUTDIR [--sheet FILE]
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

// Returns one ImageSpec per line, in file order. Blank lines and lines starting with # are
// skipped; each other line is FILE WIDTH HEIGHT KIND followed by key=value words.
std::vector<ImageSpec> ReadInventory(const std::string& path)
{
    std::ifstream in(path);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::vector<ImageSpec> specs;
    std::set<std::string> seen;
    std::string line;
    // Counts every physical line, skipped ones included, so messages name the line as it stands in
    // the file.
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream words(line);
        ImageSpec entry;
        // Both sizes must be 1..4096. A missing or non-numeric field fails the extraction and
        // gives the same message.
        if (!(words >> entry.file >> entry.width >> entry.height >> entry.kind) || entry.width <= 0 ||
            entry.height <= 0 || entry.width > 4096 || entry.height > 4096)
            throw std::runtime_error(path + ":" + std::to_string(number) + ": expected FILE WIDTH HEIGHT KIND");
        // Duplicates are found by the upper-cased name, so "a.png" and "A.PNG" clash.
        std::string upper = entry.file;
        std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
        if (!seen.insert(upper).second)
            throw std::runtime_error(path + ":" + std::to_string(number) + ": " + entry.file + " listed twice");
        std::string word;
        while (words >> word) {
            auto eq = word.find('=');
            if (eq == std::string::npos)
                throw std::runtime_error(path + ":" + std::to_string(number) + ": bad parameter " + word);
            // Splits at the first =, so "label=a=b" stores value "a=b". A key repeated on one line
            // keeps its last value.
            entry.params[word.substr(0, eq)] = word.substr(eq + 1);
        }
        specs.push_back(std::move(entry));
    }
    return specs;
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
    // Flows cells left to right in rows 1400 wide; each cell is at least 90 wide and 12 taller
    // than its image, for the label. Widths 600, 600 and 300 place the first two at x 10 and 620.
    // The third wraps, since 1230 + 300 + 10 exceeds 1400, and starts below the tallest cell of
    // the row.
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
    // The height is known only after layout: the last row's top plus its height and a margin.
    skingen::Canvas sheet(width, y + rowHeight + pad, fonts);
    cairo_t* cr = sheet.cr();
    sheet.SetColour({0.5, 0.5, 0.52});
    cairo_paint(cr);
    for (size_t i = 0; i < specs.size(); ++i) {
        // images[i] must be the surface drawn for specs[i]; both vectors follow inventory order.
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
    // Accepts two arguments, or two plus --sheet FILE. Anything else prints usage and exits with
    // 2; errors during the run exit with 1.
    if (argc != 3 && !(argc == 5 && std::string(argv[3]) == "--sheet")) {
        std::cerr << "usage: skingen INVENTORY OUTDIR [--sheet FILE]\n";
        return 2;
    }
    try {
        auto specs = ReadInventory(argv[1]);
        skingen::Fonts fonts;
        // Canvases live until the end so the surfaces copied into surfaces stay valid for the
        // sheet.
        std::vector<std::unique_ptr<skingen::Canvas>> canvases;
        std::vector<cairo_surface_t*> surfaces;
        for (const auto& entry : specs) {
            auto canvas = std::make_unique<skingen::Canvas>(entry.width, entry.height, fonts);
            skingen::DrawImage(*canvas, entry);
            // cairo records errors in the context instead of failing calls, so the status is
            // checked after each image.
            if (cairo_status(canvas->cr()) != CAIRO_STATUS_SUCCESS)
                throw std::runtime_error(entry.file + ": " + cairo_status_to_string(cairo_status(canvas->cr())));
            surfaces.push_back(canvas->Surface());
            canvases.push_back(std::move(canvas));
        }
        // Written only once every image drew: a bad line leaves no half set behind.
        for (size_t i = 0; i < specs.size(); ++i)
            canvases[i]->WritePNG(std::string(argv[2]) + "/" + specs[i].file);
        if (argc == 5)
            WriteSheet(specs, surfaces, fonts, argv[4]);
    } catch (const std::exception& e) {
        std::cerr << "skingen: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
